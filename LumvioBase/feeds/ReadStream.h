#pragma once

#include "LumvioBaseExport.h"

#include <QString>

// Cuts one markup document into tokens: tags ("<...>"), text pieces (with any CDATA
// sections still marked by their "<![CDATA[" openers) and, at the end, empty tokens.
// Comments and declarations are dropped. Lenient by design: it validates nothing and
// fails only on a few kinds of truncated markup.
class LUMVIOBASE_EXPORT ReadStream {
public:
    explicit ReadStream(const QString& text);

    // True with the next token in out; false with m_nError set, where out may still
    // hold text gathered before the failure.
    bool getNextToken(QString& out);

    // True once only empty tokens are left: the rest of the text is white space.
    bool IsExhausted() const { return m_nPosition >= m_nLength; }

    // Whether white space was dropped right before the last token: markup read for its
    // text puts a blank there.
    bool SpaceBefore() const { return m_bSpaceBefore; }

    // Code of the last failure (FeedConstants::ReaderError); read right after a false result.
    int m_nError = -1;

private:
    // The first occurrence of a fixed pattern at or after a start. Remembers its last
    // answer, so scans that search again from a later start stay linear.
    class Finder {
    public:
        explicit Finder(const QString& pattern)
            : m_sPattern(pattern)
        {
        }
        qsizetype Find(const QString& text, qsizetype from);

    private:
        QString m_sPattern;
        qsizetype m_nLastFrom = -1;
        qsizetype m_nLastFound = -2; // -2: nothing remembered yet
    };

    // Skips a comment (out null) or gathers a CDATA section into out; searches start
    // searchOffset characters past the current opener.
    bool ScanSection(Finder& openers, Finder& closers, qsizetype searchOffset, QString* out);
    QChar At(qsizetype index) const;
    bool Fail(int code);

    QString m_sText;
    qsizetype m_nLength;
    qsizetype m_nPosition = 0;
    bool m_bSpaceBefore = false;

    Finder m_findCommentOpen { QStringLiteral("<!--") };
    Finder m_findCommentClose { QStringLiteral("-->") };
    Finder m_findCDataOpen { QStringLiteral("<![CDATA[") };
    Finder m_findCDataClose { QStringLiteral("]]>") };
    Finder m_findTagOpen { QStringLiteral("<") };
    Finder m_findTagClose { QStringLiteral(">") };
};
