#include "feeds/ReadStream.h"

#include "feeds/FeedConstants.h"

#include <QStringView>
#include <QtAlgorithms>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

using namespace FeedConstants;

namespace {

bool IsMarkupWhiteSpace(QChar c)
{
    return c == u' ' || c == u'\n' || c == u'\r' || c == u'\t';
}

} // namespace

// Eight units at a time, then one by one.
qsizetype ReadStream::FindUnit(QStringView text, qsizetype from, char16_t unit)
{
    const char16_t* const begin = text.utf16();
    const qsizetype size = text.size();
    qsizetype at = from;
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi16(short(unit));
    for (; at + 8 <= size; at += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + at));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(units, wanted));
        if (mask)
            return at + qCountTrailingZeroBits(unsigned(mask)) / 2;
    }
#endif
    for (; at < size; ++at) {
        if (begin[at] == unit)
            return at;
    }
    return -1;
}

ReadStream::Finder::Finder(QStringView pattern)
    : m_sPattern(pattern)
{
    while (m_nAnchor + 1 < pattern.size()
        && (pattern.at(m_nAnchor) == u'<' || pattern.at(m_nAnchor) == u'>'))
        ++m_nAnchor;
}

qsizetype ReadStream::Finder::Find(QStringView text, qsizetype from)
{
    // No occurrence lies in [m_nLastFrom, m_nLastFound), so the answer holds for any
    // start up to it; "none" holds for any later start.
    if (m_nLastFound != -2 && from >= m_nLastFrom && (m_nLastFound == -1 || from <= m_nLastFound))
        return m_nLastFound;
    m_nLastFrom = from;
    m_nLastFound = -1;
    if (from > text.size())
        return -1;
    // Candidates come in the order of their anchors, so the first that matches is the
    // first occurrence.
    const char16_t anchor = m_sPattern.at(m_nAnchor).unicode();
    if (m_sPattern.size() == 1) {
        m_nLastFound = FindUnit(text, from, anchor);
        return m_nLastFound;
    }
    for (qsizetype at = from + m_nAnchor; (at = FindUnit(text, at, anchor)) >= 0; ++at) {
        const qsizetype start = at - m_nAnchor;
        if (HasPrefix(text.sliced(start), m_sPattern)) {
            m_nLastFound = start;
            break;
        }
    }
    return m_nLastFound;
}

ReadStream::ReadStream(const QString& text)
    : m_sText(text)
    , m_vText(m_sText)
    , m_nLength(text.size())
{
}

ReadStream::ReadStream(const QString& text, qsizetype from)
    : ReadStream(text)
{
    m_nPosition = qBound<qsizetype>(0, from, m_nLength);
}

QChar ReadStream::At(qsizetype index) const
{
    return index < m_nLength ? m_vText.at(index) : QChar();
}

bool ReadStream::Fail(int code)
{
    m_nError = code;
    return false;
}

void ReadStream::Gather(qsizetype from, qsizetype to)
{
    if (to <= from)
        return;
    if (!m_bBuffered) {
        if (m_nTokenEnd == m_nTokenStart) {
            m_nTokenStart = from;
            m_nTokenEnd = to;
            return;
        }
        if (from == m_nTokenEnd) {
            m_nTokenEnd = to;
            return;
        }
        m_sBuffer.resize(0);
        m_sBuffer.append(m_vText.sliced(m_nTokenStart, m_nTokenEnd - m_nTokenStart));
        m_bBuffered = true;
    }
    m_sBuffer.append(m_vText.sliced(from, to - from));
}

bool ReadStream::getNextToken(QString& out)
{
    QStringView token;
    const bool ok = NextToken(token);
    // Emptied but not freed: a token that nothing else shares is written into the space
    // the last one left.
    out.resize(0);
    out.append(token);
    return ok;
}

bool ReadStream::NextToken(QStringView& token)
{
    m_nTokenStart = m_nTokenEnd = 0;
    m_bBuffered = false;
    const bool ok = Scan();
    token = m_bBuffered ? QStringView(m_sBuffer)
                        : m_vText.sliced(m_nTokenStart, m_nTokenEnd - m_nTokenStart);
    return ok;
}

bool ReadStream::Scan()
{
    m_bSpaceBefore = false;
    m_bHeldSection = false;
    // White space after a CDATA section belongs to the text when more text follows it.
    bool afterSection = false;
    int budget = TokenStepBudget;
    for (;;) {
        const qsizetype before = m_nPosition;
        while (m_nPosition < m_nLength && IsMarkupWhiteSpace(m_vText.at(m_nPosition)))
            ++m_nPosition;
        if (GatheredNothing() && m_nPosition > before)
            m_bSpaceBefore = true;
        if (afterSection && m_nPosition > before && m_nPosition < m_nLength
            && (At(m_nPosition) != u'<' || HasPrefix(m_vText.sliced(m_nPosition), u"<![CDATA[")))
            Gather(before, m_nPosition);
        afterSection = false;

        if (At(m_nPosition) == u'<') {
            if (At(m_nPosition + 1) == u'!') {
                const QStringView rest = m_vText.sliced(m_nPosition);
                if (HasPrefix(rest, u"<!--")) {
                    if (!ScanSection(m_findCommentOpen, m_findCommentClose, 4, false))
                        return false;
                } else if (HasPrefix(rest, u"<![CDATA[")) {
                    if (!ScanSection(m_findCDataOpen, m_findCDataClose, 8, true))
                        return false;
                    m_bHeldSection = true;
                    afterSection = true;
                } else {
                    // A declaration such as <!DOCTYPE ...> is dropped.
                    const qsizetype close = m_findTagClose.Find(m_vText, m_nPosition + 2);
                    if (close < 0)
                        return Fail(ReaderBrokenMarkup);
                    m_nPosition = close + 1;
                }
            } else {
                if (!GatheredNothing())
                    return true; // the tag is the next call's token
                const qsizetype close = m_findTagClose.Find(m_vText, m_nPosition + 1);
                if (close < 0)
                    return Fail(ReaderBrokenMarkup);
                Gather(m_nPosition, close + 1);
                m_nPosition = close + 1;
                return true;
            }
        } else {
            if (m_nPosition >= m_nLength)
                return true;
            const qsizetype open = m_findTagOpen.Find(m_vText, m_nPosition + 1);
            if (open < 0)
                return Fail(ReaderBrokenMarkup);
            Gather(m_nPosition, open);
            m_nPosition = open;
        }

        --budget;
        if (m_nPosition >= m_nLength)
            return Fail(ReaderUnexpectedEnd);
        if (budget <= 0)
            return true;
    }
}

bool ReadStream::SkipPlainContent(QStringView endName)
{
    // Text is one token up to the next "<", whatever it holds; that "<" opening an end
    // tag ends the content. Comments, sections, declarations and elements take the
    // token by token way, as does markup cut short.
    const qsizetype open = m_findTagOpen.Find(m_vText, m_nPosition);
    if (open < 0 || open + 1 >= m_nLength || m_vText.at(open + 1) != u'/')
        return false;
    const qsizetype close = m_findTagClose.Find(m_vText, open + 1);
    if (close < 0)
        return false;
    if (!endName.isEmpty()
        && EndTagName(m_vText.sliced(open, close + 1 - open)).compare(endName, Qt::CaseInsensitive)
            != 0)
        return false;
    m_nPosition = close + 1;
    return true;
}

bool ReadStream::ScanSection(Finder& openers, Finder& closers, qsizetype searchOffset, bool gather)
{
    int nesting = 0;
    for (int passes = SectionPassBudget; passes > 0; --passes) {
        const qsizetype open = openers.Find(m_vText, m_nPosition + searchOffset);
        const qsizetype close = closers.Find(m_vText, m_nPosition + searchOffset);
        const bool openerFirst = open >= 0 && close >= 0 && open < close;
        const qsizetype pieceEnd = openerFirst ? open : close;
        if (!openerFirst && close < 0)
            return Fail(ReaderUnexpectedEnd);
        if (gather)
            Gather(m_nPosition, pieceEnd);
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
        if (open >= 0 || (gather && nesting == 0))
            return true;
    }
    return true;
}
