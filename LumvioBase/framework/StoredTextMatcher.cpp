#include "framework/StoredTextMatcher.h"

#include "database/Item.h"
#include "database/RelationIds.h"
#include "framework/ContentFilter.h"

#include <QtEndian>

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
#if !defined(__SSE2__)
constexpr quint64 HighBits = 0x8080808080808080ULL;
constexpr quint64 EveryByte = 0x0101010101010101ULL;

// The high bit of every zero byte is set (and of some bytes above one).
quint64 ZeroBytes(quint64 word)
{
    return (word - EveryByte) & ~word & HighBits;
}
#endif

// The place of the first byte from there on that is not ASCII, or size.
inline qsizetype NextHighByte(const unsigned char* bytes, qsizetype at, qsizetype size)
{
#if defined(__SSE2__)
    const auto load = [bytes](qsizetype from) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from));
    };
    for (; at + 64 <= size; at += 64) {
        const __m128i any = _mm_or_si128(
            _mm_or_si128(load(at), load(at + 16)), _mm_or_si128(load(at + 32), load(at + 48)));
        if (_mm_movemask_epi8(any))
            break;
    }
    for (; at + 16 <= size; at += 16) {
        if (const int high = _mm_movemask_epi8(load(at)))
            return at + std::countr_zero(static_cast<unsigned>(high));
    }
#else
    for (; at + 8 <= size; at += 8) {
        if (const quint64 high = qFromLittleEndian<quint64>(bytes + at) & HighBits)
            return at + (std::countr_zero(high) >> 3);
    }
#endif
    while (at < size && bytes[at] < 0x80)
        ++at;
    return at;
}

// The length of the character that starts with the byte above ASCII at i, as the record
// reader reads a wide piece: two or three bytes, with the code in code. 0 for a stray or
// cut sequence (the reader skips or ends there) and an overlong one (it may read as ASCII).
inline int SequenceLength(const unsigned char* bytes, qsizetype i, qsizetype size, char32_t* code)
{
    const unsigned lead = bytes[i];
    int extra = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        *code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        *code = lead & 0x0F;
    } else {
        return 0;
    }
    if (i + extra >= size)
        return 0;
    for (int k = 1; k <= extra; ++k) {
        const unsigned next = bytes[i + k];
        if ((next & 0xC0) != 0x80)
            return 0;
        *code = (*code << 6) | (next & 0x3F);
    }
    if (*code < 0x800 && extra == 2)
        return 0;
    return extra + 1;
}

#if defined(__SSE2__)
// Checks the text sixteen bytes at a time as long as its characters above ASCII all take
// two bytes (accented letters), without a branch for each of them: answers the place from
// which the rest is to be checked character by character, the start of a character (0
// when a block holds anything else, or U+0130 while case is folded).
inline qsizetype CheckedByBlocks(const unsigned char* bytes, qsizetype size, bool fold)
{
    const __m128i tailBits = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i tail = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i leadBase = _mm_set1_epi8(static_cast<char>(0xC2));
    const __m128i leadSpan = _mm_set1_epi8(static_cast<char>(0xDF - 0xC2));
    const __m128i dotLead = _mm_set1_epi8(static_cast<char>(0xC4));
    const __m128i dotTail = _mm_set1_epi8(static_cast<char>(0xB0));
    // A lead byte ending the last block, whose second byte starts this one.
    unsigned carry = 0;
    unsigned dotCarry = 0;
    qsizetype i = 0;
    for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
        const auto tails = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, tailBits), tail)));
        const __m128i offset = _mm_sub_epi8(v, leadBase);
        const auto leads = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(offset, leadSpan), offset)));
        // Every second byte follows a lead, every lead is followed by one, and no byte
        // above ASCII is anything else.
        unsigned wrong = (high & ~(tails | leads)) | (tails ^ (((leads << 1) | carry) & 0xFFFFU));
        if (fold) {
            const auto dots = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, dotLead)));
            wrong |= ((dots << 1) | dotCarry)
                & static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, dotTail)));
            dotCarry = dots >> 15;
        }
        carry = leads >> 15;
        if (wrong)
            return 0;
    }
    return carry ? i - 1 : i;
}
#endif

// Whether the keyword's bytes lie at text (which holds at least as many), ASCII letters
// of the text lower-cased when case is folded.
inline bool MatchesAt(const char* text, const char* word, qsizetype length, bool fold)
{
    for (qsizetype i = 0; i < length; ++i) {
        char c = text[i];
        if (fold && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
        if (c != word[i])
            return false;
    }
    return true;
}
}

std::unique_ptr<StoredTextMatcher> StoredTextMatcher::ForFilter(const ContentFilter* filter)
{
    if (!filter || !filter->IsFilterActive() || filter->m_iFilterMask != ContentFilter::MASK_ALL
        || filter->m_bDateFilter || filter->m_pCascadeFilter)
        return nullptr;
    if (filter->m_iFilterStatus
        & (ContentFilter::FILTER_WHOLE_WORDS | ContentFilter::FILTER_EXACT_MATCH))
        return nullptr;
    // Conditions for any kind read only some fields of a record; those are left to it.
    if (filter->m_mResourceFields.size() != 1)
        return nullptr;
    const int relation = filter->m_mResourceFields.firstKey();
    if (relation == ContentFilter::AnyRelation || filter->m_mLoadTasks.value(relation, nullptr))
        return nullptr;
    const ContentFilter::FieldMap& fields = filter->m_mResourceFields.first();
    if (fields.size() != 1 || fields.firstKey() != ContentFilter::AnyField
        || fields.first().isEmpty())
        return nullptr;

    std::unique_ptr<StoredTextMatcher> matcher(new StoredTextMatcher);
    matcher->m_iRelation = relation;
    matcher->m_bAllWords = filter->IsWordDependent() != 0;
    matcher->m_bFoldCase = !filter->IsFilterCaseSensitive();
    for (Item* value : fields.first()) {
        if (!value || !value->IsString())
            return nullptr;
        const QString word
            = matcher->m_bFoldCase ? value->GetItemString().toLower() : value->GetItemString();
        Keyword keyword;
        for (QChar c : word) {
            if (c.unicode() >= 0x80)
                return nullptr;
            keyword.m_aText.append(static_cast<char>(c.unicode()));
        }
        if (!keyword.m_aText.isEmpty()) {
            const quint8 fold = matcher->m_bFoldCase ? 0x20 : 0;
            keyword.m_iFirst = static_cast<quint8>(keyword.m_aText.front()) | fold;
            keyword.m_iLast = static_cast<quint8>(keyword.m_aText.back()) | fold;
        }
        matcher->m_aKeywords.append(keyword);
    }
    return matcher;
}

int StoredTextMatcher::Check(int relation, const ABrixDB::StoredTexts& texts, bool* plain)
{
    const bool knownPlain = plain && *plain;
    if (plain)
        *plain = false;
    // The filter has conditions for one kind only: a record of another fails unread.
    if (relation != m_iRelation)
        return 0;
    if (texts.m_iRelation != relation)
        return -1;
    for (Keyword& keyword : m_aKeywords)
        keyword.m_bFound = false;
    const qsizetype count = m_aKeywords.size();
    qsizetype missing = count;
    // GUID, status and the two dates are never searched.
    for (int position = POST_TITLE; position < texts.GetFieldCount(); ++position) {
        const int first = texts.m_aFirstPiece[position];
        const int end = texts.m_aFirstPiece[position + 1];
        if (first == end)
            continue;
        const char* text = nullptr;
        qsizetype size = 0;
        if (end - first == 1) {
            const ABrixDB::StoredTextPiece& piece = texts.m_aPieces[first];
            if (!knownPlain && !IsPlain(piece))
                return -1;
            text = piece.m_pBytes;
            size = piece.m_iSize;
        } else {
            // Sized once and copied into: the buffer keeps its room from text to text.
            for (int i = first; i < end; ++i) {
                const ABrixDB::StoredTextPiece& piece = texts.m_aPieces[i];
                if (!knownPlain && !IsPlain(piece))
                    return -1;
                size += piece.m_iSize;
            }
            m_aJoined.resize(size);
            char* into = m_aJoined.data();
            for (int i = first; i < end; ++i) {
                const ABrixDB::StoredTextPiece& piece = texts.m_aPieces[i];
                std::memcpy(into, piece.m_pBytes, size_t(piece.m_iSize));
                into += piece.m_iSize;
            }
            text = m_aJoined.constData();
        }
        if (size == 0)
            continue;
        missing -= MarkKeywords(text, size);
        if (missing == 0 || (!m_bAllWords && missing < count)) {
            if (plain)
                *plain = knownPlain;
            return 1;
        }
    }
    if (plain)
        *plain = true;
    return 0;
}

// The record reader turns a narrow piece into one character per byte. In a wide one,
// ASCII bytes are characters; any other byte must start a sequence of two or three
// bytes that it reads as one character: no stray or cut sequence (the reader skips or
// ends there) and no overlong one (it may read as ASCII).
bool StoredTextMatcher::IsPlain(const ABrixDB::StoredTextPiece& piece) const
{
    if (!piece.m_bWide)
        return true;
    const auto* bytes = reinterpret_cast<const unsigned char*>(piece.m_pBytes);
    const qsizetype size = piece.m_iSize;
    char32_t code = 0;
    // Most texts are ASCII throughout: one look at 64 bytes at a time tells. The checks
    // begin at the first byte above ASCII, the start of a character.
    qsizetype i = NextHighByte(bytes, 0, size);
    if (i >= size)
        return true;
#if defined(__SSE2__)
    i += CheckedByBlocks(bytes + i, size - i, m_bFoldCase);
#endif
    while (i < size) {
        i = NextHighByte(bytes, i, size);
        if (i >= size)
            break;
        const int length = SequenceLength(bytes, i, size, &code);
        if (!length || (m_bFoldCase && ContentFilter::LowersToAscii(code)))
            return false;
        i += length;
    }
    return true;
}

int StoredTextMatcher::MarkKeywords(const char* text, qsizetype size)
{
    int marked = 0;
    qsizetype waiting = 0;
    for (Keyword& keyword : m_aKeywords) {
        if (keyword.m_bFound)
            continue;
        // An empty keyword is in every text that is not empty.
        if (keyword.m_aText.isEmpty()) {
            keyword.m_bFound = true;
            ++marked;
        } else {
            ++waiting;
        }
    }
    if (waiting == 0 || (marked && !m_bAllWords))
        return marked;
    for (Keyword& keyword : m_aKeywords) {
        if (keyword.m_bFound || !Occurs(text, size, keyword))
            continue;
        keyword.m_bFound = true;
        ++marked;
        if (--waiting == 0 || !m_bAllWords)
            break;
    }
    return marked;
}

// Where both the first and the last byte of the keyword lie at the right distance, the
// keyword is compared: a byte alone (a digit, a common letter) starts too many
// comparisons in long texts.
bool StoredTextMatcher::Occurs(const char* text, qsizetype size, const Keyword& keyword) const
{
    const qsizetype length = keyword.m_aText.size();
    const char* word = keyword.m_aText.constData();
    if (length > size)
        return false;
    // The keyword's first byte lies at one of these places.
    const qsizetype places = size - length + 1;
    const qsizetype last = length - 1;
    qsizetype at = 0;
#if defined(__SSE2__)
    const __m128i fold = _mm_set1_epi8(m_bFoldCase ? 0x20 : 0);
    const __m128i first = _mm_set1_epi8(static_cast<char>(keyword.m_iFirst));
    const __m128i end = _mm_set1_epi8(static_cast<char>(keyword.m_iLast));
    for (; at + 16 <= places; at += 16) {
        const __m128i heads
            = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at)), fold);
        const __m128i tails = _mm_or_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + last)), fold);
        unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, end))));
        for (; hits; hits &= hits - 1) {
            if (MatchesAt(text + at + std::countr_zero(hits), word, length, m_bFoldCase))
                return true;
        }
    }
#else
    const quint64 fold = m_bFoldCase ? EveryByte * 0x20 : 0;
    const quint64 first = EveryByte * keyword.m_iFirst;
    const quint64 end = EveryByte * keyword.m_iLast;
    for (; at + 8 <= places; at += 8) {
        const quint64 heads = qFromLittleEndian<quint64>(text + at) | fold;
        const quint64 tails = qFromLittleEndian<quint64>(text + at + last) | fold;
        // Some bytes above a true zero byte may be marked too: MatchesAt decides.
        for (quint64 hits = ZeroBytes(heads ^ first) & ZeroBytes(tails ^ end); hits;
             hits &= hits - 1) {
            if (MatchesAt(text + at + (std::countr_zero(hits) >> 3), word, length, m_bFoldCase))
                return true;
        }
    }
#endif
    for (; at < places; ++at) {
        if (MatchesAt(text + at, word, length, m_bFoldCase))
            return true;
    }
    return false;
}
