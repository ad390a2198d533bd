/*
 * Reads numbers, words and literal characters out of text with plain loops that keep no state
 * between calls. Scan walks a pattern and the text side by side and hands each number to
 * ParseLong, which takes its digits from DigitValue. The count of characters that ParseLong passes
 * back is what moves Scan on in the text.
 */
#include "utilities/TextScan.h"

#include <limits>

bool TextScan::IsBlankChar(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')
        || c == QLatin1Char('\r');
}

int TextScan::DigitValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'Z')
        return u - 'A' + 10;
    return -1;
}

QString TextScan::LowerSameLength(const QString& text)
{
    QString lower = text;
    for (QChar& c : lower)
        c = c.toLower();
    return lower;
}

long TextScan::ParseLong(QStringView text, int base, qsizetype* used)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    constexpr long long limit = std::numeric_limits<qint32>::max();
    long long value = 0;
    qsizetype digits = 0;
    for (; i < n; ++i, ++digits) {
        const int d = DigitValue(text[i]);
        if (d < 0 || d >= base)
            break;
        // Growth stops once the value is past the limit, so a long run of digits cannot overflow;
        // the remaining digits are still consumed. 99999999999 stops growing at 9999999999 and is
        // returned as 2147483647.
        if (value <= limit + 1)
            value = value * base + d;
    }
    // Without a digit the count is 0 even if blanks or a sign were passed, which Scan takes as a
    // mismatch.
    if (used)
        *used = digits > 0 ? i : 0;
    if (digits == 0)
        return 0;
    // The negative side reaches one further, to -2147483648.
    if (negative)
        return static_cast<long>(-qMin(value, limit + 1));
    return static_cast<long>(qMin(value, limit));
}

int TextScan::Scan(QStringView text, QStringView pattern, QList<Field>* fields, qsizetype maxWord)
{
    fields->clear();
    const qsizetype n = text.size();
    qsizetype t = 0;
    qsizetype p = 0;
    int count = 0;
    while (p < pattern.size()) {
        const QChar pc = pattern[p];
        if (pc.isSpace()) {
            while (t < n && text[t].isSpace())
                ++t;
            ++p;
            continue;
        }
        if (pc == QLatin1Char('%') && p + 1 < pattern.size()
            && (pattern[p + 1] == QLatin1Char('d') || pattern[p + 1] == QLatin1Char('s'))) {
            const bool word = pattern[p + 1] == QLatin1Char('s');
            p += 2;
            while (t < n && text[t].isSpace())
                ++t;
            if (t >= n)
                return count;
            Field field;
            if (word) {
                const qsizetype start = t;
                while (t < n && !text[t].isSpace())
                    ++t;
                field.m_bIsText = true;
                // t already stands behind the whole word, so a cut-off tail is dropped and not
                // read by the next field.
                field.m_sText = text.mid(start, qMin(t - start, maxWord)).toString();
            } else {
                qsizetype used = 0;
                field.m_nValue = static_cast<int>(ParseLong(text.mid(t), 10, &used));
                if (used == 0)
                    return count;
                t += used;
            }
            fields->append(field);
            ++count;
            continue;
        }
        // A "%" not followed by d or s also arrives here and must match literally.
        if (t >= n || text[t] != pc)
            return count;
        ++t;
        ++p;
    }
    return count;
}
