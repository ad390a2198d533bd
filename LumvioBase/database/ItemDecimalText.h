#pragma once

#include <QString>

#include <algorithm>
#include <array>
#include <charconv>

namespace ItemDecimalTexts {
// The numbers most fields hold (flags, counts, the -1 of "none"), formed once: their text
// is then a shared copy, with nothing allocated.
constexpr int SmallFirst = -1;
constexpr int SmallLast = 99;

inline const QString* SmallNumberText(long long value)
{
    if (value < SmallFirst || value > SmallLast)
        return nullptr;
    static const std::array<QString, SmallLast - SmallFirst + 1> texts = [] {
        std::array<QString, SmallLast - SmallFirst + 1> made;
        for (int number = SmallFirst; number <= SmallLast; ++number)
            made[size_t(number - SmallFirst)] = QString::number(number);
        return made;
    }();
    return &texts[size_t(value - SmallFirst)];
}
}

// Makes the text the decimal form of the number, as QString::number writes it, without
// the locale machinery and the assignment from Latin-1 that cost a few hundred
// instructions a number: a store write asks every int and long field of every record for
// its text. Text that already says the number is kept as it is.
template <class Number> void SetDecimalText(QString& text, Number value)
{
    if (const QString* small = ItemDecimalTexts::SmallNumberText(value)) {
        text = *small;
        return;
    }
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    if (text == QLatin1StringView(digits, end - digits))
        return;
    QString formed(end - digits, Qt::Uninitialized);
    std::copy(static_cast<const char*>(digits), end, reinterpret_cast<char16_t*>(formed.data()));
    text = std::move(formed);
}
