#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstring>

// A 64-bit digest of a body's bytes, to tell whether an answer is the very document seen
// before. Nothing is at stake against a server that chooses its bytes: it controls the
// document anyway, and a document made to collide would only hide itself. What counts is
// that a changed document is told apart, and fast: four lanes, each a bijection of its
// state per 8-byte word (add, multiply by an odd constant, rotate), so a document that
// differs from another in one word always differs in that lane; the lanes and the length
// are mixed at the end. Some half an instruction a byte.
inline quint64 BodyDigest(const void* data, size_t length)
{
    constexpr quint64 Prime1 = 0x9E3779B185EBCA87ULL;
    constexpr quint64 Prime2 = 0xC2B2AE3D27D4EB4FULL;
    constexpr quint64 Prime3 = 0x165667B19E3779F9ULL;
    const auto rotate
        = [](quint64 value, int bits) { return (value << bits) | (value >> (64 - bits)); };
    const auto* bytes = static_cast<const unsigned char*>(data);
    const auto word = [bytes](size_t at) {
        quint64 value;
        std::memcpy(&value, bytes + at, sizeof value);
        return value;
    };
    const auto step
        = [rotate](quint64 lane, quint64 value) { return rotate((lane + value) * Prime1, 31); };
    quint64 lanes[4] = { Prime1 + Prime2, Prime2, 0, Prime3 };
    size_t at = 0;
    for (; at + 32 <= length; at += 32) {
        lanes[0] = step(lanes[0], word(at));
        lanes[1] = step(lanes[1], word(at + 8));
        lanes[2] = step(lanes[2], word(at + 16));
        lanes[3] = step(lanes[3], word(at + 24));
    }
    for (; at + 8 <= length; at += 8)
        lanes[0] = step(lanes[0], word(at));
    for (; at < length; ++at)
        lanes[1] = step(lanes[1], bytes[at]);
    quint64 digest = quint64(length) * Prime3;
    for (const quint64 lane : lanes)
        digest = rotate((digest ^ lane) * Prime2, 29) + Prime1;
    digest ^= digest >> 33;
    digest *= Prime2;
    digest ^= digest >> 29;
    return digest;
}
