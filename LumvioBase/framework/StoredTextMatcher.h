#pragma once

#include "LumvioBaseExport.h"
#include "database/ABrixDB.h"

#include <QByteArray>
#include <QList>

#include <memory>

class ContentFilter;

// The keyword conditions of a content filter, prepared for records that are not in
// memory: a record is matched on its texts as its store holds them
// (ABrixDB::readStoredTexts), ASCII keywords against the stored bytes in place, every
// keyword in one walk over each text. What cannot be decided that way is left to
// reading the record.
class LUMVIOBASE_EXPORT StoredTextMatcher {
public:
    // Null unless the filter's answer for a record rests on its texts alone: an active
    // filter for every status, without dates or cascade, matching inside words, whose
    // conditions are keywords for any text field of one record kind, ASCII once
    // lower-cased (as given when case counts).
    static std::unique_ptr<StoredTextMatcher> ForFilter(const ContentFilter* filter);

    // What ContentFilter::CheckFocusable without the load flag answers for a record of
    // that kind whose slot holds these texts: 1 or 0. -1 when only reading the record can
    // tell: the texts are of another kind, or hold bytes the reader would not turn one
    // to one into characters, or characters whose lower case is ASCII.
    // Plain, when given, tells on the way in that the texts are known to be free of both
    // (their bytes above ASCII are not checked then), and on the way out whether they are
    // known to be: false where the answer came before every text was checked.
    int Check(int relation, const ABrixDB::StoredTexts& texts, bool* plain = nullptr);
    // Texts plain for a matcher that folds case are plain for one that does not.
    bool FoldsCase() const { return m_bFoldCase; }

private:
    struct Keyword {
        QByteArray m_aText;
        // The first and the last byte as the scan compares them (with 0x20 set when case
        // is ignored).
        quint8 m_iFirst = 0;
        quint8 m_iLast = 0;
        bool m_bFound = false;
    };

    StoredTextMatcher() = default;
    // Whether the piece turns into its characters byte by byte as the record reader reads
    // it, and has no character whose lower case is ASCII while case is ignored.
    bool IsPlain(const ABrixDB::StoredTextPiece& piece) const;
    // Marks the keywords not found yet that occur in the text; answers how many.
    int MarkKeywords(const char* text, qsizetype size);
    bool Occurs(const char* text, qsizetype size, const Keyword& keyword) const;

    QList<Keyword> m_aKeywords;
    // A text in several pieces is joined here.
    QByteArray m_aJoined;
    int m_iRelation = -1;
    bool m_bAllWords = false;
    bool m_bFoldCase = true;
};
