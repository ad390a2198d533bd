#pragma once

#include "LumvioBaseExport.h"

#include <QString>
#include <QStringView>

// Cuts one markup document into tokens: tags ("<...>"), text pieces (with any CDATA
// sections still marked by their "<![CDATA[" openers) and, at the end, empty tokens.
// Comments and declarations are dropped. Lenient by design: it validates nothing and
// fails only on a few kinds of truncated markup.
class LUMVIOBASE_EXPORT ReadStream {
public:
    explicit ReadStream(const QString& text);
    // Reads the text from a place an earlier stream over it gave (OffsetOf).
    ReadStream(const QString& text, qsizetype from);
    ReadStream(const ReadStream&) = delete;
    ReadStream& operator=(const ReadStream&) = delete;

    // True with the next token in out; false with m_nError set, where out may still
    // hold text gathered before the failure.
    bool getNextToken(QString& out);
    // The same token as a view, valid until the next call: into the text itself when the
    // token is one stretch of it (every tag, most text), else into a buffer of the stream.
    bool NextToken(QStringView& token);

    // A piece of a token as a text of its own, in a block of its size: made in one step,
    // where growing an empty text first works out a capacity to grow to.
    static QString Keep(QStringView piece) { return QString(piece.data(), piece.size()); }

    // Case-sensitive prefix and suffix tests the reader runs on every token: inline, so
    // that a test against a short literal costs a few compares.
    static bool HasPrefix(QStringView text, QStringView prefix)
    {
        if (text.size() < prefix.size())
            return false;
        for (qsizetype i = 0; i < prefix.size(); ++i) {
            if (text[i] != prefix[i])
                return false;
        }
        return true;
    }
    static bool HasSuffix(QStringView text, QStringView suffix)
    {
        return text.size() >= suffix.size() && HasPrefix(text.last(suffix.size()), suffix);
    }

    // The name an end tag ("</name>") closes, as written.
    static QStringView EndTagName(QStringView token)
    {
        return token.size() < 3 ? QStringView() : token.sliced(2, token.size() - 3).trimmed();
    }

    // The first place at or after from that holds the unit, or -1; made for the short
    // searches of markup, where a general search spends more working out how to search.
    static qsizetype FindUnit(QStringView text, qsizetype from, char16_t unit);

    // Where a token lies in the text, or -1 for a token gathered into the stream's buffer.
    qsizetype OffsetOf(QStringView token) const
    {
        const auto begin = quintptr(m_vText.data());
        const auto at = quintptr(token.data());
        if (!token.data() || at < begin || at > begin + quintptr(m_nLength) * sizeof(QChar))
            return -1;
        return qsizetype((at - begin) / sizeof(QChar));
    }
    const QString& Text() const { return m_sText; }

    // True once only empty tokens are left: the rest of the text is white space.
    bool IsExhausted() const { return m_nPosition >= m_nLength; }

    // Reads the content of an element whose start tag was the last token, when that
    // content is text alone (or nothing) followed by an end tag: moves past the end tag
    // and returns true, where the tokens of the content and the end tag would have taken
    // the stream. Returns false, having read nothing, for any other content.
    // With an end tag name given, only content that ends with an end tag of that name
    // (in any case) is passed over.
    bool SkipPlainContent(QStringView endName = {});

    // Whether white space was dropped right before the last token: markup read for its
    // text puts a blank there.
    bool SpaceBefore() const { return m_bSpaceBefore; }
    // Whether the last token is text that holds a CDATA section, its opener still in it.
    bool HeldSection() const { return m_bHeldSection; }

    // Code of the last failure (FeedConstants::ReaderError); read right after a false result.
    int m_nError = -1;

private:
    // The members below run for every token: hidden from the library's interface, calls
    // to them stay within it, where the compiler may inline them.

    // The first occurrence of a fixed pattern at or after a start. Remembers its last
    // answer, so scans that search again from a later start stay linear.
    class Finder {
    public:
        Q_DECL_HIDDEN explicit Finder(QStringView pattern);
        Q_DECL_HIDDEN qsizetype Find(QStringView text, qsizetype from);

    private:
        QStringView m_sPattern;
        // The pattern's first character that is not "<" or ">": markup is full of those,
        // so the search looks for this one and compares the rest only there.
        qsizetype m_nAnchor = 0;
        qsizetype m_nLastFrom = -1;
        qsizetype m_nLastFound = -2; // -2: nothing remembered yet
    };

    Q_DECL_HIDDEN bool Scan();
    // Skips a comment (gather false) or gathers a CDATA section into the token; searches
    // start searchOffset characters past the current opener.
    Q_DECL_HIDDEN bool ScanSection(
        Finder& openers, Finder& closers, qsizetype searchOffset, bool gather);
    // Adds the text [from, to) to the token: the token stays a stretch of the text while
    // the pieces follow each other there, and is copied into m_sBuffer once they do not.
    Q_DECL_HIDDEN void Gather(qsizetype from, qsizetype to);
    bool GatheredNothing() const
    {
        return m_bBuffered ? m_sBuffer.isEmpty() : m_nTokenEnd == m_nTokenStart;
    }
    Q_DECL_HIDDEN QChar At(qsizetype index) const;
    Q_DECL_HIDDEN bool Fail(int code);

    QString m_sText;
    QStringView m_vText; // of m_sText
    qsizetype m_nTokenStart = 0;
    qsizetype m_nTokenEnd = 0;
    bool m_bBuffered = false;
    QString m_sBuffer;
    qsizetype m_nLength;
    qsizetype m_nPosition = 0;
    bool m_bSpaceBefore = false;
    bool m_bHeldSection = false;

    Finder m_findCommentOpen { u"<!--" };
    Finder m_findCommentClose { u"-->" };
    Finder m_findCDataOpen { u"<![CDATA[" };
    Finder m_findCDataClose { u"]]>" };
    Finder m_findTagOpen { u"<" };
    Finder m_findTagClose { u">" };
};
