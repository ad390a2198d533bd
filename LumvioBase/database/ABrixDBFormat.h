#pragma once

// Shared by the parts of the record store: the digits and layout constants of the store
// file, and the image of a free slot.

#include <QByteArray>

#include <charconv>
#include <climits>
#include <cstring>
#include <initializer_list>

namespace ABrixDBFormat {

enum SlotStatus : int {
    SLOT_FREE = 0,
    SLOT_HEAD = 1,
    SLOT_CONTINUATION = 2,
};

enum FieldStatus : char {
    PART_EMPTY = 0,
    PART_ENDS = 1,
    PART_CONTINUES = 2,
};

enum PlanMode : int {
    MODE_SKIP = 0,
    MODE_PLAIN = 1,
    MODE_STRING = 2,
};

// Bytes a sub-table description adds besides one digit per slot and six per field.
constexpr int DescriptionExtra = 45;
// Bytes a slot adds to its field widths besides one status digit per field.
constexpr int SlotExtra = 28;
// A string field this wide can place any character: the two bytes of its marker and the
// most one character takes with its NUL.
constexpr int AnyCharacterWidth = 6;
constexpr int MaxSubTableID = 65535;
constexpr qint64 MaxFileOffset = INT_MAX;

inline QByteArray FreeSlotImage(int slotSize)
{
    QByteArray slot(slotSize, '\0');
    const QByteArray header = QByteArrayLiteral("[-1:-1:-1:-1]");
    std::memcpy(slot.data(), header.constData(), header.size());
    slot[slotSize - 1] = '\n';
    return slot;
}

// "[a:b:...]" into out (a slot header, a sub-table description); answers its length.
inline int BracketedNumbers(char (&out)[64], std::initializer_list<int> numbers)
{
    // Five ints take at most 5 * 11 characters, the brackets and colons 6 more.
    static_assert(sizeof out > 5 * 11 + 6);
    int length = 0;
    out[length++] = '[';
    for (const int number : numbers) {
        if (length > 1)
            out[length++] = ':';
        length = static_cast<int>(std::to_chars(out + length, out + 62, number).ptr - out);
    }
    out[length++] = ']';
    return length;
}

} // namespace ABrixDBFormat
