// Matching records against a content filter, and the sentences that describe a filter.

#include "framework/ContentFilter.h"

#include "database/DBTaskItem.h"
#include "database/GlobalRelationsCtrl.h"
#include "database/Item.h"
#include "database/RelationIds.h"
#include "framework/Focusable.h"
#include "framework/FocusableLink.h"

namespace {
// The code point that ends just before index, or starts at it.
char32_t CodePointBefore(const QString& text, qsizetype index)
{
    // The index must be at least 1, since the unit before it is read. Both search loops test for
    // position 0 first and so never call this there.
    const QChar last = text[index - 1];
    // A surrogate pair is joined so that a letter outside the 16-bit range is judged as a letter.
    // An unpaired surrogate is returned as it is, and IsBoundary then counts it as a separator.
    if (last.isLowSurrogate() && index >= 2 && text[index - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[index - 2], last);
    return last.unicode();
}

char32_t CodePointAt(const QString& text, qsizetype index)
{
    // The index must be below text.size(). The callers treat an end at or past the size as a
    // boundary before they get here.
    const QChar first = text[index];
    if (first.isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(first, text[index + 1]);
    return first.unicode();
}

// Letters and digits of every script belong to words, and so do combining marks; all
// else separates words.
bool IsBoundary(char32_t code)
{
    // An underscore is a separator, so "foo" is a whole word in "foo_bar". A combining mark is
    // not, so "cafe" is no whole word when U+0301 follows its last letter.
    return !QChar::isLetterOrNumber(code) && !QChar::isMark(code);
}

char16_t FoldAscii(char16_t c)
{
    // Units outside A to Z come back unchanged, so a non-ASCII unit of the text can never equal a
    // unit of an ASCII word.
    return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
}

bool IsAscii(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

bool HasLowersToAscii(QStringView text)
{
    for (QChar c : text) {
        // Looking at single UTF-16 units is enough because both characters that LowersToAscii
        // names, U+0130 and U+212A, fit in one unit.
        if (c.unicode() >= 0x80 && ContentFilter::LowersToAscii(c.unicode()))
            return true;
    }
    return false;
}

// Where the ASCII word occurs from index on, ASCII letters compared without case.
qsizetype IndexOfFolded(QStringView text, QStringView word, qsizetype from)
{
    // This is the last start at which the word still fits: a text of 5 and a word of 3 give 2. It
    // is negative for a word longer than the text, and the loop then never runs and the result is
    // -1.
    const qsizetype last = text.size() - word.size();
    // An empty word is found at every position up to and including the end of the text. Past the
    // end the result is -1, which is what stops the loop in SearchFoldedWord.
    if (word.isEmpty())
        return from <= text.size() ? from : -1;
    const char16_t first = FoldAscii(word[0].unicode());
    for (qsizetype at = from; at <= last; ++at) {
        if (FoldAscii(text[at].unicode()) != first)
            continue;
        qsizetype i = 1;
        while (i < word.size() && FoldAscii(text[at + i].unicode()) == FoldAscii(word[i].unicode()))
            ++i;
        if (i == word.size())
            return at;
    }
    return -1;
}

// SearchWord in the lower-cased text and word, for an ASCII word and a text without
// characters whose lower case is ASCII: the positions are the same, and word boundaries
// are judged on the lower case of the neighbouring characters.
int SearchFoldedWord(const QString& text, const QString& word, int wholeWords)
{
    // With text "cart art" and word "Art", the first hit at 1 fails because "c" stands before it.
    // The next hit at 5 has a space before it and ends at 8, the text size, so the result is 1.
    qsizetype at = IndexOfFolded(text, word, 0);
    if (!wholeWords)
        return at >= 0 ? 1 : 0;
    while (at >= 0) {
        const qsizetype end = at + word.size();
        const bool left = at == 0 || IsBoundary(QChar::toLower(CodePointBefore(text, at)));
        const bool right = end >= text.size() || IsBoundary(QChar::toLower(CodePointAt(text, end)));
        if (left && right)
            return 1;
        // The search goes on one unit further, not after the hit, so that an overlapping
        // occurrence is tried as well.
        at = IndexOfFolded(text, word, at + 1);
    }
    return 0;
}

// Body, title, author and category of the post kinds, in the order the sentences list them.
struct PostFieldName {
    int iField;
    const char* szName;
};
constexpr PostFieldName PostFieldNames[] = {
    { POST_DESC, "body" },
    { POST_TITLE, "title" },
    { POST_AUTHORS, "author" },
    { POST_CATEGORIES, "category" },
};

constexpr const char* LongDate = "%B %d, %Y";
} // namespace

// ---- matching ---------------------------------------------------------------------------

int ContentFilter::CheckFocusableStatus(Focusable* record) const
{
    // The full mask passes before the record is asked for its status, so a trashed record passes
    // too although MASK_ALL has no 0x10 bit.
    if (m_iFilterMask == MASK_ALL)
        return 1;
    const int status = record ? record->GetFocusableStatus() : 0;
    // An equal status passes for any mask, including a combined one. Mask 0x6 accepts status 0x6,
    // but status 0x2 reaches the default below and fails.
    if (status == m_iFilterMask)
        return 1;
    // A mask of one status only needs its bit to be set among others: status 0x6, unread and
    // flagged, passes mask 0x4.
    switch (m_iFilterMask) {
    case MASK_UNREAD:
    case MASK_READ:
    case MASK_FLAGGED:
    case MASK_TRASHED:
        return (status & m_iFilterMask) ? 1 : 0;
    default:
        return 0;
    }
}

int ContentFilter::IsDateTimeValid(const OleDateTime& date) const
{
    if (!m_bDateFilter)
        return 1;
    // With a date filter on, a record without a valid date is rejected, even if both bounds are
    // open.
    if (date.GetStatus() != OleDateTime::valid)
        return 0;
    // A bound that is not valid leaves its side of the interval open. Both bounds are inclusive.
    const bool afterFrom = m_dtFrom.GetStatus() != OleDateTime::valid || date >= m_dtFrom;
    const bool beforeTo = m_dtTo.GetStatus() != OleDateTime::valid || date <= m_dtTo;
    return afterFrom && beforeTo ? 1 : 0;
}

int ContentFilter::IsDateValid(const OleDateTime& date) const
{
    if (!m_bDateFilter)
        return 1;
    if (date.GetStatus() != OleDateTime::valid)
        return 0;
    // The time of day is dropped before comparing, so a record of 14:30 on the last day still
    // passes when m_dtTo is the midnight that starts that day.
    return IsDateTimeValid(OleDateTime(date.GetYear(), date.GetMonth(), date.GetDay(), 0, 0, 0));
}

int ContentFilter::SearchWord(const QString& text, const QString& word) const
{
    // The comparison respects case whatever the filter's case flag says. TextMatches lower-cases
    // both strings beforehand when case is to be ignored.
    qsizetype at = text.indexOf(word, 0, Qt::CaseSensitive);
    if (!(m_iFilterStatus & FILTER_WHOLE_WORDS))
        return at >= 0 ? 1 : 0;
    while (at >= 0) {
        const qsizetype end = at + word.size();
        const bool left = at == 0 || IsBoundary(CodePointBefore(text, at));
        const bool right = end >= text.size() || IsBoundary(CodePointAt(text, end));
        if (left && right)
            return 1;
        // Moving on by one unit keeps looking after a hit inside a longer word, so a later whole
        // word in the same text is still found.
        at = text.indexOf(word, at + 1, Qt::CaseSensitive);
    }
    return 0;
}

int ContentFilter::TextMatches(const QString& text, const QString& word) const
{
    // Ignoring case is the default, because the initial status holds only FILTER_WHOLE_WORDS.
    const bool foldCase = !(m_iFilterStatus & FILTER_CASE_SENSITIVE);
    if (!(m_iFilterStatus & FILTER_EXACT_MATCH)) {
        if (!foldCase)
            return SearchWord(text, word);
        // An ASCII keyword is matched in place: lower-casing the text changes none of
        // its other characters into ASCII ones, nor its length.
        if (IsAscii(word) && !HasLowersToAscii(text))
            return SearchFoldedWord(text, word, m_iFilterStatus & FILTER_WHOLE_WORDS);
    }
    // This point is reached for an exact match, or when case is ignored and either the keyword is
    // not plain ASCII or the text holds U+0130 or U+212A. The Kelvin sign U+212A lowers to "k",
    // which the in-place search would miss.
    const QString lowerText = foldCase ? text.toLower() : text;
    const QString lowerWord = foldCase ? word.toLower() : word;
    // The whole field has to equal the keyword apart from outer white space, so the whole-words
    // flag plays no part. Without case sensitivity, "  News " equals "news".
    if (m_iFilterStatus & FILTER_EXACT_MATCH)
        return lowerText.trimmed() == lowerWord.trimmed() ? 1 : 0;
    return SearchWord(lowerText, lowerWord);
}

int ContentFilter::ValueMatches(Focusable* record, int field, Item* value)
{
    if (!value)
        return 0;
    if (field == AnyField) {
        const int count = record->GetFieldCount(0);
        if (value->IsString()) {
            const QString word = value->GetItemString();
            // GUID, status and the two dates are never searched.
            for (int position = POST_TITLE; position < count; ++position) {
                // Fields of other types are passed over here; a string value for any field is only
                // sought in string fields.
                if (record->GetFieldType(position) != FIELD_STRING)
                    continue;
                const QString text = record->GetFieldString(position, 0);
                if (!text.isEmpty() && TextMatches(text, word))
                    return 1;
            }
            return 0;
        }
        // A value that is not a string is compared with every field from position 0, so the
        // leading fields that the text search skips take part here.
        for (int position = 0; position < count; ++position) {
            if (record->IsFieldItemSame(position, value))
                return 1;
        }
        return 0;
    }
    // Only string fields from POST_TITLE on are searched as text, under the filter's case and word
    // flags. Earlier fields and other types are compared as items, where those flags are not
    // applied.
    if (field >= POST_TITLE && record->GetFieldType(field) == FIELD_STRING) {
        const QString text = record->GetFieldString(field, 0);
        // An empty field never matches, not even an empty keyword.
        return !text.isEmpty() && TextMatches(text, value->GetItemString()) ? 1 : 0;
    }
    return record->IsFieldItemSame(field, value) ? 1 : 0;
}

// The record passes: it ends fully loaded and held once more for the caller when asked.
int ContentFilter::PassAndLoad(Focusable* record, int load)
{
    // A nonzero result of IsFullyLoaded(1) already leaves the record held, so LoadFocusable is
    // called only otherwise. Calling both would leave one hold too many.
    if (load && !record->IsFullyLoaded(1))
        record->LoadFocusable(nullptr, 1);
    return 1;
}

// The fields a record of this kind must have read before it can be matched; built once
// per record kind and kept.
DBTaskItem* ContentFilter::LoadTaskFor(Focusable* record)
{
    const int relation = record->GetFocusableRelation();
    // Tasks are built only from conditions set for any record kind. Without these the result is
    // whatever is stored for the kind, normally null, the same argument PassAndLoad gives for a
    // full load.
    const auto anyKind = m_mResourceFields.constFind(AnyRelation);
    if (anyKind == m_mResourceFields.cend())
        return m_mLoadTasks.value(relation, nullptr);
    if (DBTaskItem* task = m_mLoadTasks.value(relation, nullptr))
        return task;
    auto* task = new DBTaskItem();
    const GlobalRelationsCtrl* relations = GlobalRelationsCtrl::GetGlobalRelationsCtrl();
    for (auto field = anyKind->cbegin(); field != anyKind->cend(); ++field) {
        // A named field is read as it is; a value for any field reads every field of its
        // kind.
        if (field.key() != AnyField) {
            task->DefineFieldTaskType(field.key(), FIELDTASK_READ);
            continue;
        }
        for (Item* value : field.value()) {
            if (relations && value)
                relations->LoadRelationFields(relation, value->GetItemTypeID(), task);
        }
    }
    // A stored task is returned as it is from now on and not compared with the conditions again,
    // so code that changes the conditions under AnyRelation must also drop the stored tasks.
    m_mLoadTasks.insert(relation, task);
    return task;
}

int ContentFilter::CheckFocusable(Focusable* record, int load)
{
    // From here on the link's target is tested, loaded and released, not the link itself. A link
    // without a target fails like a null record.
    if (auto* link = dynamic_cast<FocusableLink*>(record))
        record = link->GetLinkedFocusable();
    if (!record)
        return 0;
    // An inactive filter passes every record without asking the cascade filter.
    if (!IsFilterActive())
        return PassAndLoad(record, load);
    // Status, record kind and date are tested before anything is loaded, so that records failing
    // them cost no read.
    if (!CheckFocusableStatus(record))
        return 0;
    const FieldMap* fields = nullptr;
    if (!m_mResourceFields.isEmpty()) {
        // Conditions for any kind take precedence: when they exist, those stored for the record's
        // own kind are not looked at. If there are only conditions for other kinds, say
        // RELATION_RSSPOST for an Atom post, the record fails.
        auto found = m_mResourceFields.constFind(AnyRelation);
        if (found == m_mResourceFields.cend())
            found = m_mResourceFields.constFind(record->GetFocusableRelation());
        if (found == m_mResourceFields.cend())
            return 0;
        fields = &found.value();
    }
    if (m_bDateFilter) {
        const OleDateTime date = (m_iFilterStatus & FILTER_RECEIVED_DATE)
            ? record->GetReceiveDateTime()
            : record->GetPublicationDateTime();
        if (!IsDateValid(date))
            return 0;
    }
    // A record passing this filter must pass the cascade too.
    auto pass = [this, record, load]() {
        // The cascade receives the caller's load flag and does the final loading itself, so the
        // caller gets one hold and not one per filter.
        return m_pCascadeFilter ? m_pCascadeFilter->CheckFocusable(record, load)
                                : PassAndLoad(record, load);
    };
    if (!fields)
        return pass();

    // Read what the conditions need; the hold taken here is given back last, after the
    // caller's own hold (if any) was taken.
    bool held = record->IsFullyLoaded(1) != 0;
    if (!held && !fields->isEmpty()) {
        record->LoadFocusable(LoadTaskFor(record), 1);
        held = true;
    }
    // In done(pass()) the argument is evaluated first, so the caller's hold exists before this one
    // is released. Releasing first could give up the last hold on a record about to be handed
    // over.
    auto done = [record, held](int result) {
        if (held)
            record->Release(nullptr);
        return result;
    };

    // Take the values "rain" and "wind" for one field and a record holding only "rain". In
    // all-words mode "wind" fails and the record is rejected; otherwise "rain" is enough and
    // "wind" is not tried.
    const bool allWords = IsWordDependent() != 0;
    bool matched = false;
    // QMap iterates by ascending key, so an AnyField entry, key -1, comes first and is the one
    // that decides in all-words mode.
    for (auto field = fields->cbegin(); field != fields->cend(); ++field) {
        // In all-words mode the first field entry decides.
        if (allWords && field->isEmpty())
            return done(pass());
        for (Item* value : field.value()) {
            const int match = ValueMatches(record, field.key(), value);
            if (allWords && !match)
                return done(0);
            if (match && !allWords)
                return done(pass());
            matched = matched || match;
        }
        if (allWords)
            break;
    }
    // In any-word mode this rejects a record when no value matched, including when all value lists
    // are empty. A kind with no field entries at all sets no condition and passes.
    if (!fields->isEmpty() && !matched)
        return done(0);
    return done(pass());
}

// ---- descriptions -----------------------------------------------------------------------

QString ContentFilter::JoinWords(const QStringList& words) const
{
    const QString conj = IsWordDependent() ? QStringLiteral("and") : QStringLiteral("or");
    const qsizetype n = words.size();
    QString text;
    for (qsizetype j = 0; j < n; ++j) {
        // The joint before the last word depends on its index. Two words give "a", and "b"; three
        // give "a", "b" and "c"; four give "a", "b", "c", and "d".
        if (j == n - 1 && j == 2)
            text += u' ' + conj + u' ';
        else if (j == n - 1 && j > 0)
            text += QStringLiteral(", ") + conj + u' ';
        else if (j > 0 && j < n - 1 && n > 2)
            text += QStringLiteral(", ");
        text += u'"' + words[j] + u'"';
    }
    return text;
}

QString ContentFilter::ListPostFields()
{
    QStringList names;
    for (const PostFieldName& name : PostFieldNames) {
        // A field is listed once if either post kind has values for it, whichever kind that is.
        if (GetFilteredFieldItems(RELATION_RSSPOST, name.iField)
            || GetFilteredFieldItems(RELATION_ATOMPOST, name.iField))
            names.append(QLatin1String(name.szName));
    }
    QString text;
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Title alone gives " in title field of ", and body, title and author give " in body,
        // title, and author fields of ". The text ends in a space so that the caller can append
        // the noun.
        text += i == 0 ? QStringLiteral(" in ") : QStringLiteral(", ");
        if (i == names.size() - 1 && names.size() >= 2)
            text += QStringLiteral("and ");
        text += names[i];
    }
    if (names.size() >= 2)
        text += QStringLiteral(" fields of ");
    else if (names.size() == 1)
        text += QStringLiteral(" field of ");
    return text;
}

QString ContentFilter::GetFilterDefinition()
{
    QString text = m_bNotificationFilter ? QStringLiteral("Notify me when ")
                                         : QStringLiteral("Message related when ");
    // Only one kind is described: the RSS conditions if there are any, otherwise the Atom ones.
    // Without either the result is empty, and the opening words are dropped.
    auto fields = m_mResourceFields.constFind(RELATION_RSSPOST);
    if (fields == m_mResourceFields.cend())
        fields = m_mResourceFields.constFind(RELATION_ATOMPOST);
    if (fields == m_mResourceFields.cend())
        return QString();
    QStringList texts;
    for (const ValueArray& values : *fields) {
        for (Item* value : values) {
            const QString word = value ? value->GetItemString() : QString();
            // The same word is often set for several fields, so it is listed once: "rain" for both
            // title and body counts as one word.
            if (value && !texts.contains(word))
                texts.append(word);
        }
    }
    text += texts.size() < 2 ? QStringLiteral("word ") : QStringLiteral("words ");
    text += JoinWords(texts);
    if (texts.size() >= 2) {
        text += QStringLiteral(" occur ");
        if (IsWordDependent())
            text += QStringLiteral(" together");
        text += u'.';
    } else if (texts.size() == 1) {
        text += QStringLiteral(" occurs.");
    }
    return text;
}

QString ContentFilter::CreateStringDefinition()
{
    QStringList keywords;
    GetFilterKeywords(&keywords);
    if (keywords.isEmpty())
        return QString();
    // A value for any field takes precedence over named fields, and the field list is then left
    // out of the sentence.
    const bool anyField = GetFilteredFieldItems(RELATION_RSSPOST, AnyField)
        || GetFilteredFieldItems(RELATION_ATOMPOST, AnyField);
    const QString wordOrWords
        = keywords.size() == 1 ? QStringLiteral("word ") : QStringLiteral("words ");

    // For the single keyword "rain" in any field, with the unread mask and no dates, this builds:
    // Searching word "rain" in unread posts.
    if (IsSearchFilter()) {
        QString text = QStringLiteral("Searching ") + wordOrWords + JoinWords(keywords);
        text += anyField ? QStringLiteral(" in ") : ListPostFields();
        // MASK_ALL contains all three bits tested below, so without this check an unrestricted
        // search would be described as unread, read and starred.
        if (m_iFilterMask != MASK_ALL) {
            if (m_iFilterMask & MASK_UNREAD)
                text += QStringLiteral("unread ");
            if (m_iFilterMask & MASK_READ)
                text += QStringLiteral("read ");
            if (m_iFilterMask & MASK_FLAGGED)
                text += QStringLiteral("starred ");
        }
        text += QStringLiteral("posts ");
        // The interval is mentioned only when both ends are valid; with one end open the sentence
        // says nothing about dates.
        if (m_dtFrom.GetStatus() == OleDateTime::valid
            && m_dtTo.GetStatus() == OleDateTime::valid) {
            text += IsFilteringReceivedDate() ? QStringLiteral("received ")
                                              : QStringLiteral("published ");
            const QString format = QLatin1String(LongDate);
            // Year, month and day are compared without the time, so an interval from 00:00 to
            // 23:59 of one day reads as "on" that day and not as two equal dates.
            if (m_dtFrom.GetYear() == m_dtTo.GetYear() && m_dtFrom.GetMonth() == m_dtTo.GetMonth()
                && m_dtFrom.GetDay() == m_dtTo.GetDay())
                text += QStringLiteral("on ") + m_dtFrom.Format(format);
            else
                text += QStringLiteral("between dates ") + m_dtFrom.Format(format)
                    + QStringLiteral(" and ") + m_dtTo.Format(format);
        }
        return text;
    }

    // For "rain" and "wind" in all-words mode, set for the title only, the accepting form ends:
    // occur together in title field of the post.
    QString text = IsFilterOut() ? QStringLiteral("Filter out retrieved post when ")
                                 : QStringLiteral("Accept retrieved post only when ");
    text += wordOrWords + JoinWords(keywords);
    if (keywords.size() >= 2) {
        text += QStringLiteral(" occur");
        if (IsWordDependent())
            text += QStringLiteral(" together");
    } else {
        text += QStringLiteral(" occurs");
    }
    if (anyField)
        return text + QStringLiteral(" in any part of it.");
    // The list already ends in "of ", so only the noun and the full stop are added. With no named
    // post field the sentence stays as it is.
    const QString fieldList = ListPostFields();
    return fieldList.isEmpty() ? text : text + fieldList + QStringLiteral("the post.");
}
