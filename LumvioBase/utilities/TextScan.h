#pragma once

#include <QString>
#include <QStringView>

// Small readers shared by the text and date functions: C-library style number reading,
// the four blank characters, a lower-case copy of the same length, and a scanf-like
// reader of wide-character patterns.
class TextScan {
public:
    // Space, tab, line feed and carriage return.
    static bool IsBlankChar(QChar c);
    // 0-9 for digits, 10-35 for ASCII letters, -1 for anything else.
    static int DigitValue(QChar c);
    // Lower-cases character by character, so indexes of the copy match the original.
    static QString LowerSameLength(const QString& text);
    // Leading white space and a sign allowed, reading stops at the first character that is
    // not a digit of the base; no digits give 0; the value is clamped to 32 bits.
    static long ParseLong(QStringView text, int base, qsizetype* used = nullptr);

    // One field read by Scan: a number or a word.
    struct Field {
        bool m_bIsText = false;
        int m_nValue = 0;
        QString m_sText;
    };

    // Reads text by a pattern of "%d" (a signed decimal number), "%s" (a word up to the next
    // white space), white space (any run, also an empty one) and literal characters, as the
    // C library's scanf does. Returns the number of fields filled before the first mismatch;
    // a word longer than maxWord characters is cut.
    static int Scan(
        QStringView text, QStringView pattern, QList<Field>* fields, qsizetype maxWord = 2047);
};
