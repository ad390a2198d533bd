#include "feeds/ReadStream.h"

#include "feeds/FeedConstants.h"

#include <QStringView>

using namespace FeedConstants;

namespace {

bool IsMarkupWhiteSpace(QChar c)
{
    return c == u' ' || c == u'\n' || c == u'\r' || c == u'\t';
}

} // namespace

qsizetype ReadStream::Finder::Find(const QString& text, qsizetype from)
{
    // No occurrence lies in [m_nLastFrom, m_nLastFound), so the answer holds for any
    // start up to it; "none" holds for any later start.
    if (m_nLastFound != -2 && from >= m_nLastFrom && (m_nLastFound == -1 || from <= m_nLastFound))
        return m_nLastFound;
    m_nLastFrom = from;
    m_nLastFound = from > text.size() ? -1 : text.indexOf(m_sPattern, from);
    return m_nLastFound;
}

ReadStream::ReadStream(const QString& text)
    : m_sText(text)
    , m_nLength(text.size())
{
}

QChar ReadStream::At(qsizetype index) const
{
    return index < m_nLength ? m_sText.at(index) : QChar();
}

bool ReadStream::Fail(int code)
{
    m_nError = code;
    return false;
}

bool ReadStream::getNextToken(QString& out)
{
    // Emptied but not freed: a tag token that nothing else shares is written into the
    // space the last one left.
    out.resize(0);
    m_bSpaceBefore = false;
    int budget = TokenStepBudget;
    for (;;) {
        const qsizetype before = m_nPosition;
        while (m_nPosition < m_nLength && IsMarkupWhiteSpace(m_sText.at(m_nPosition)))
            ++m_nPosition;
        if (out.isEmpty() && m_nPosition > before)
            m_bSpaceBefore = true;

        if (At(m_nPosition) == u'<') {
            if (At(m_nPosition + 1) == u'!') {
                const QStringView rest = QStringView(m_sText).mid(m_nPosition);
                if (rest.startsWith(u"<!--")) {
                    if (!ScanSection(m_findCommentOpen, m_findCommentClose, 4, nullptr))
                        return false;
                } else if (rest.startsWith(u"<![CDATA[")) {
                    if (!ScanSection(m_findCDataOpen, m_findCDataClose, 8, &out))
                        return false;
                } else {
                    // A declaration such as <!DOCTYPE ...> is dropped.
                    const qsizetype close = m_findTagClose.Find(m_sText, m_nPosition + 2);
                    if (close < 0)
                        return Fail(ReaderBrokenMarkup);
                    m_nPosition = close + 1;
                }
            } else {
                if (!out.isEmpty())
                    return true; // the tag is the next call's token
                const qsizetype close = m_findTagClose.Find(m_sText, m_nPosition + 1);
                if (close < 0)
                    return Fail(ReaderBrokenMarkup);
                out.append(QStringView(m_sText).mid(m_nPosition, close - m_nPosition + 1));
                m_nPosition = close + 1;
                return true;
            }
        } else {
            if (m_nPosition >= m_nLength)
                return true;
            const qsizetype open = m_findTagOpen.Find(m_sText, m_nPosition + 1);
            if (open < 0)
                return Fail(ReaderBrokenMarkup);
            out += QStringView(m_sText).mid(m_nPosition, open - m_nPosition);
            m_nPosition = open;
        }

        --budget;
        if (m_nPosition >= m_nLength)
            return Fail(ReaderUnexpectedEnd);
        if (budget <= 0)
            return true;
    }
}

bool ReadStream::ScanSection(Finder& openers, Finder& closers, qsizetype searchOffset, QString* out)
{
    int nesting = 0;
    for (int passes = SectionPassBudget; passes > 0; --passes) {
        const qsizetype open = openers.Find(m_sText, m_nPosition + searchOffset);
        const qsizetype close = closers.Find(m_sText, m_nPosition + searchOffset);
        const bool openerFirst = open >= 0 && close >= 0 && open < close;
        const qsizetype pieceEnd = openerFirst ? open : close;
        if (!openerFirst && close < 0)
            return Fail(ReaderUnexpectedEnd);
        if (out)
            *out += QStringView(m_sText).mid(m_nPosition, pieceEnd - m_nPosition);
        if (openerFirst) {
            ++nesting;
            m_nPosition = open;
            continue;
        }
        m_nPosition = close + 3;
        if (nesting == 0)
            return true;
        --nesting;
        // A later opener means the section ends at the closer just consumed; a CDATA
        // section also ends once its nesting is undone, a comment looks for one more closer.
        if (open >= 0 || (out && nesting == 0))
            return true;
    }
    return true;
}
