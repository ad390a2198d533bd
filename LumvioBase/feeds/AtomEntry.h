#pragma once

#include "LumvioBaseExport.h"
#include "feeds/TagInterpreter.h"
#include "framework/Focusable.h"

#include <QString>

class RSSContentParser;
class Tag;

// A post of an Atom feed (record kind 11) filled from one "entry" element by the
// handlers of the Atom entry table.
class LUMVIOBASE_EXPORT AtomEntry : public Focusable {
public:
    AtomEntry();
    ~AtomEntry() override;

    // Handlers of the Atom entry table.
    void SetTitle(Tag* tag, RSSContentParser* reader);
    void SetURL(Tag* tag, RSSContentParser* reader);
    void SetModifiedDate(Tag* tag, RSSContentParser* reader);
    void SetCreatedDate(Tag* tag, RSSContentParser* reader);
    void SetIssuedDate(Tag* tag, RSSContentParser* reader);
    void SetItemGUID(Tag* tag, RSSContentParser* reader);
    void SetShortDesc(Tag* tag, RSSContentParser* reader);
    void SetCategory(Tag* tag, RSSContentParser* reader);
    void SetEnclosure(Tag* tag, RSSContentParser* reader);
    void SetAuthor(Tag* tag, RSSContentParser* reader);
    void SetContributor(Tag* tag, RSSContentParser* reader);
    void SetTrackBackLink(Tag* tag, RSSContentParser* reader);
    void SetCommentAddress(Tag* tag, RSSContentParser* reader);
    void SetEncodedContent(Tag* tag, RSSContentParser* reader);
    void SetEpisodeDuration(Tag* tag, RSSContentParser* reader);

    // After a full pass: an entry without a creation date takes its issued date, else its
    // update date, as its publication date (Atom 1.0 requires only the update date).
    void CompletePublicationDate();

    static const TagInterpreterTable::Map& GetTagInterpreters();
    static const TagInterpreterTable::Map* GetTagInterpreters_Ptr();
    static void DestoryTagInterpreters();

    static TagInterpreterTable m_mAtomEntryTagInterpreters;
    static const QString m_sAtomEntryGUIDTagName; // "id"

    // The alternate link as the feed wrote it, character references included: the
    // identity of a post without an id was made of it when posts were first stored.
    const QString& GetLinkAsWritten() const { return m_sLinkAsWritten; }

private:
    QString m_sLinkAsWritten;
};
