/*
 * Holds what a content filter tests (values by relation and field, keywords, resource ids, status
 * flags, a state mask and a date interval) and converts it to and from one line of bracketed text.
 * Setters raise m_bFilterChanged, which makes GetFilter build the text from the members; while it
 * is 0 the stored text is returned. SetFilter reads that text back and passes the older
 * square-bracket form to SetFilterOld. The filter owns its Items and load tasks, so copying clones
 * them, while the cascade filter is only pointed to.
 */
#include "framework/ContentFilter.h"

#include "database/DBTaskItem.h"
#include "database/Item.h"
#include "database/RelationIds.h"
#include "utilities/LumtekDateTime.h"

namespace {
// Characters a keyword may not carry as they are in the text form: the keyword separator
// and the group brackets.
struct KeywordEscape {
    QChar cChar;
    const char* szCode;
};
// None of the codes contains a character of this table, so the order of the replacements does not
// matter and no code is escaped again.
constexpr KeywordEscape KeywordEscapes[] = {
    { u':', "&9877;" },
    { u'(', "&9878;" },
    { u')', "&9879;" },
};

// SetFilter ends the keyword group at the first closing bracket and splits it at colons, so "a:b"
// must be written as "a&9877;b" to stay one keyword.
QString EscapeKeyword(QString keyword)
{
    for (const KeywordEscape& escape : KeywordEscapes)
        keyword.replace(escape.cChar, QLatin1String(escape.szCode));
    return keyword;
}

// To be applied to single keywords after the split: a colon restored earlier would cut the keyword
// in two.
QString UnescapeKeyword(QString keyword)
{
    for (const KeywordEscape& escape : KeywordEscapes)
        keyword.replace(QLatin1String(escape.szCode), QString(escape.cChar));
    return keyword;
}

// A date that is not valid becomes empty text, which SetFilter reads as "no date given" and
// CreateTypedItem receives as an empty value.
QString DateText(const OleDateTime& date)
{
    return date.GetStatus() == OleDateTime::valid ? LumtekDateTime::DateTimeToSimpleString(date, 0)
                                                  : QString();
}

bool SameDate(const OleDateTime& a, const OleDateTime& b)
{
    if (a.GetStatus() != b.GetStatus())
        return false;
    // The status is equal here. The value counts only for valid dates, so two dates that are both
    // invalid are the same whatever they hold.
    return a.GetStatus() != OleDateTime::valid || a.GetValue() == b.GetValue();
}

OleDateTime AtTime(const OleDateTime& date, int hour, int minute, int second)
{
    // A date that is not valid has no year, month or day to build from and goes back unchanged.
    if (date.GetStatus() != OleDateTime::valid)
        return date;
    return OleDateTime(date.GetYear(), date.GetMonth(), date.GetDay(), hour, minute, second);
}

// The text between the opening character at start and the next closer; the closer's
// index goes to end (-1 when there is none).
QString GroupAt(const QString& text, qsizetype start, QChar closer, qsizetype* end)
{
    // For "(12)(" with start 0 the closer is at 3 and the result is "12". The next group then
    // opens at end + 1, which is 4, and that is how the parsers step from group to group.
    const qsizetype close = text.indexOf(closer, start + 1);
    *end = close;
    return close < 0 ? QString() : text.mid(start + 1, close - start - 1);
}

// A group whose opening character is not checked: from start + 1 to the next closer or
// to the end of the text.
QString LooseGroup(const QString& text, qsizetype start, QChar closer, qsizetype* end)
{
    // Reached when the text ended with the group before. With 20 characters and the last closer at
    // 19, start is 20: the result is empty and end becomes 20, so a further call with end + 1 ends
    // here as well.
    if (start + 1 > text.size()) {
        *end = text.size();
        return QString();
    }
    qsizetype close = text.indexOf(closer, start + 1);
    if (close < 0)
        close = text.size();
    *end = close;
    return text.mid(start + 1, close - start - 1);
}

bool CharAt(const QString& text, qsizetype index, QChar expected)
{
    // The range test lets the parsers ask for the character after a group even when the text stops
    // there.
    return index >= 0 && index < text.size() && text[index] == expected;
}

// Clones every value, so the copy and the source can be deleted independently. Null values, values
// whose clone is null and fields left without values are dropped.
ContentFilter::FieldMap CopyFieldMap(const ContentFilter::FieldMap& from)
{
    ContentFilter::FieldMap copy;
    for (auto field = from.cbegin(); field != from.cend(); ++field) {
        ContentFilter::ValueArray values;
        for (Item* value : field.value()) {
            if (Item* item = value ? value->CreateCopyItem() : nullptr)
                values.append(item);
        }
        if (!values.isEmpty())
            copy.insert(field.key(), values);
    }
    return copy;
}
} // namespace

ContentFilter::ContentFilter() = default;

ContentFilter::ContentFilter(const ContentFilter* other)
{
    SetContentFilter(other, 0);
}

ContentFilter::~ContentFilter()
{
    RemoveAllFilteredFields();
}

// The maps hold plain pointers, so the values have to be deleted before the map is cleared or
// overwritten.
void ContentFilter::DeleteFieldMap(FieldMap& fields)
{
    for (ValueArray& values : fields)
        qDeleteAll(values);
    fields.clear();
}

// Drops the conditions of every relation together with their load tasks. Keywords and resource ids
// stay; SetContentFilter clears those itself.
void ContentFilter::RemoveAllFilteredFields()
{
    for (FieldMap& fields : m_mResourceFields)
        DeleteFieldMap(fields);
    m_mResourceFields.clear();
    qDeleteAll(m_mLoadTasks);
    m_mLoadTasks.clear();
}

// ---- conditions and keywords ------------------------------------------------------------

void ContentFilter::AddKeyword(const QString& keyword)
{
    // Each spelling once: "News" and "news" are two keywords.
    if (!m_aKeywords.contains(keyword, Qt::CaseSensitive))
        m_aKeywords.append(keyword);
}

// Takes ownership of the value. A non-zero clear first drops the conditions of all relations, not
// only of this one.
void ContentFilter::AddFilteredItem(Item* value, int relation, int field, int clear)
{
    Activate();
    if (clear)
        RemoveAllFilteredFields();
    if (value)
        m_mResourceFields[relation][field].append(value);
    // The field must be read before it can be compared, so it is entered in the relation's load
    // task. The wildcards name no single field and get no entry.
    if (relation != AnyRelation && field != AnyField) {
        // A reference to the map's own slot, which starts as null for a new relation; assigning to
        // it stores the task in the map.
        DBTaskItem*& task = m_mLoadTasks[relation];
        if (!task)
            task = new DBTaskItem();
        task->DefineFieldTaskType(field, FIELDTASK_READ);
    }
    m_bFilterChanged = 1;
}

void ContentFilter::AddFilteredStringItem(const QString& text, int relation, int field, int clear)
{
    AddFilteredItem(Item::CreateTypedItem(FIELD_STRING, text), relation, field, clear);
    // The value goes into the keywords too, because the text form stores only relation, field and
    // kind with a condition and takes the values from the keywords.
    AddKeyword(text);
}

void ContentFilter::AddFilteredIntItem(int value, int relation, int field, int clear)
{
    const QString text = QString::number(value);
    AddFilteredItem(Item::CreateTypedItem(FIELD_INT, text), relation, field, clear);
    AddKeyword(text);
}

void ContentFilter::AddFilteredDateItem(const OleDateTime& date, int relation, int field, int clear)
{
    AddFilteredItem(Item::CreateTypedItem(FIELD_DATE, DateText(date)), relation, field, clear);
}

// Undoes AddFilteredStringItem for one relation and field. Empty text removes every value of the
// field. A relation without conditions is left alone.
void ContentFilter::RemoveFilteredStringItem(const QString& text, int relation, int field)
{
    Activate();
    auto fields = m_mResourceFields.find(relation);
    if (fields == m_mResourceFields.end())
        return;
    m_bFilterChanged = 1;
    auto values = fields->find(field);
    if (values == fields->end())
        return;
    m_aKeywords.removeAll(text);
    // From the end, so that removing an entry does not shift those still to be visited.
    for (qsizetype i = values->size() - 1; i >= 0; --i) {
        Item* value = values->at(i);
        if (text.isEmpty() || (value && value->GetItemString() == text)) {
            values->removeAt(i);
            delete value;
        }
    }
    if (!values->isEmpty())
        return;
    // The last value is gone: the field entry goes, and below it the field's read request, so that
    // IsFieldChecked and the load task keep agreeing.
    fields->erase(values);
    if (relation == AnyRelation)
        return;
    auto task = m_mLoadTasks.find(relation);
    if (task == m_mLoadTasks.end())
        return;
    (*task)->UnDefineFieldTask(field);
    // A load task without any field left is deleted instead of being kept empty.
    if ((*task)->IsDefinedTasksEmpty()) {
        delete *task;
        m_mLoadTasks.erase(task);
    }
}

// Points into the filter's own map: the filter keeps the values, and the pointer is good only
// until the field's conditions are removed or replaced. Null when there is no entry.
ContentFilter::ValueArray* ContentFilter::GetFilteredFieldItems(int relation, int field)
{
    auto fields = m_mResourceFields.find(relation);
    if (fields == m_mResourceFields.end())
        return nullptr;
    auto values = fields->find(field);
    return values == fields->end() ? nullptr : &values.value();
}

// Looks for exactly this pair; an entry under AnyRelation or AnyField does not count for a
// specific one.
int ContentFilter::IsFieldChecked(int relation, int field) const
{
    const auto fields = m_mResourceFields.constFind(relation);
    return fields != m_mResourceFields.cend() && fields->contains(field) ? 1 : 0;
}

int ContentFilter::IsSpecificFieldFilterIsDefined(int relation) const
{
    const auto fields = m_mResourceFields.constFind(relation);
    if (fields == m_mResourceFields.cend())
        return 0;
    // Keys are unique, so of two fields at least one is not AnyField. A single field has to be
    // looked at.
    if (fields->size() >= 2)
        return 1;
    return fields->size() == 1 && fields->firstKey() != AnyField ? 1 : 0;
}

void ContentFilter::GetFilterKeywords(QStringList* keywords) const
{
    if (keywords)
        keywords->append(m_aKeywords);
}

void ContentFilter::AddResourceToFilter(int id)
{
    // Ids are kept once, so that RemoveResourceToFilter, which takes out one entry, removes the id
    // completely.
    if (m_aResources.contains(id))
        return;
    m_aResources.append(id);
    m_bFilterChanged = 1;
}

void ContentFilter::RemoveResourceToFilter(int id)
{
    if (m_aResources.removeOne(id))
        m_bFilterChanged = 1;
}

// ---- flags, mask and dates ----------------------------------------------------------------

int ContentFilter::ReSetFilterStatus(int set, int clear)
{
    // Read before Activate, so that a flag changed by it counts as a change too.
    const int before = m_iFilterStatus;
    Activate();
    m_iFilterStatus |= set;
    // Clearing comes after setting, so a bit given in both ends up clear: flags 1 with set 6 and
    // clear 2 become 7 and then 5.
    m_iFilterStatus &= ~clear;
    if (m_iFilterStatus == before)
        return 0;
    m_bFilterChanged = 1;
    return 1;
}

int ContentFilter::SetFilterActivity(int active)
{
    const int before = m_iFilterStatus;
    // The flag is stored inverted: an active filter is one without FILTER_INACTIVE.
    if (active)
        m_iFilterStatus &= ~FILTER_INACTIVE;
    else
        m_iFilterStatus |= FILTER_INACTIVE;
    if (before == m_iFilterStatus)
        return 0;
    m_bFilterChanged = 1;
    return 1;
}

int ContentFilter::SetFilterOut(int out)
{
    const int before = m_iFilterStatus;
    if (out)
        m_iFilterStatus |= FILTER_OUT;
    else
        m_iFilterStatus &= ~FILTER_OUT;
    if (before == m_iFilterStatus)
        return 0;
    m_bFilterChanged = 1;
    return 1;
}

// Leaves an inactive filter inactive, whereas SetMatchWholeWordOnly calls Activate.
void ContentFilter::SetCaseSensivity(int caseSensitive)
{
    const int before = m_iFilterStatus;
    if (caseSensitive)
        m_iFilterStatus |= FILTER_CASE_SENSITIVE;
    else
        m_iFilterStatus &= ~FILTER_CASE_SENSITIVE;
    if (before != m_iFilterStatus)
        m_bFilterChanged = 1;
}

void ContentFilter::SetMatchWholeWordOnly(int wholeWords)
{
    const int before = m_iFilterStatus;
    Activate();
    if (wholeWords)
        m_iFilterStatus |= FILTER_WHOLE_WORDS;
    else
        m_iFilterStatus &= ~FILTER_WHOLE_WORDS;
    if (before != m_iFilterStatus)
        m_bFilterChanged = 1;
}

int ContentFilter::IsFilterMaskValid(int status) const
{
    // Only a mask equal to MASK_ALL passes every status. Otherwise the status must share at least
    // one of the three state bits with the mask, so a mask of 0 passes none.
    if (m_iFilterMask == MASK_ALL)
        return 1;
    return (status & m_iFilterMask & (MASK_UNREAD | MASK_READ | MASK_FLAGGED)) ? 1 : 0;
}

// Adds mask, then takes away clear, and returns 1 when the mask differs afterwards. A mask of
// exactly one state replaces the other two; a combination such as unread and flagged matches no
// branch and is added to the states already set.
int ContentFilter::ReSetContentFilterMask(int mask, int clear)
{
    const int before = m_iFilterMask;
    Activate();
    // MASK_ALL gives way first, so that choosing a single state narrows the filter.
    if (m_iFilterMask & MASK_ALL)
        m_iFilterMask &= ~MASK_ALL;
    m_iFilterMask |= mask;
    if (mask == MASK_UNREAD)
        m_iFilterMask &= ~(MASK_READ | MASK_FLAGGED);
    else if (mask == MASK_READ)
        m_iFilterMask &= ~(MASK_UNREAD | MASK_FLAGGED);
    else if (mask == MASK_FLAGGED)
        m_iFilterMask &= ~(MASK_READ | MASK_UNREAD);
    else if (mask == MASK_ALL)
        clear &= ~(MASK_READ | MASK_UNREAD);
    m_iFilterMask &= ~clear;
    if (m_iFilterMask == before)
        return 0;
    m_bFilterChanged = 1;
    return 1;
}

int ContentFilter::SetDateInterval(const OleDateTime& from, const OleDateTime& to)
{
    const OleDateTime before[2] = { m_dtFrom, m_dtTo };
    Activate();
    if (m_iFilterStatus & FILTER_EXACT_TIMES) {
        m_dtFrom = from;
        m_dtTo = to;
    } else {
        // Without exact times the interval covers whole days: 3 May 14:20 to 4 May 09:00 becomes 3
        // May 00:00:00 to 4 May 23:59:59.
        m_dtFrom = AtTime(from, 0, 0, 0);
        m_dtTo = AtTime(to, 23, 59, 59);
    }
    // One valid end is enough, so an interval may be open on either side.
    if (from.GetStatus() == OleDateTime::valid || to.GetStatus() == OleDateTime::valid)
        m_bDateFilter = 1;
    // Compares the stored results, so without exact times another hour of the same day is no
    // change.
    if (SameDate(before[0], m_dtFrom) && SameDate(before[1], m_dtTo))
        return 0;
    m_bFilterChanged = 1;
    return 1;
}

int ContentFilter::SetDateInterval(const OleDateTime* from, const OleDateTime* to)
{
    // This form works with whole days whatever the flag says: the flag is taken off for the call
    // and put back afterwards. A null pointer stands for an open end.
    const int exact = m_iFilterStatus & FILTER_EXACT_TIMES;
    m_iFilterStatus &= ~FILTER_EXACT_TIMES;
    const int changed
        = SetDateInterval(from ? *from : OleDateTime::Invalid(), to ? *to : OleDateTime::Invalid());
    m_iFilterStatus |= exact;
    return changed;
}

int ContentFilter::IsFilterDateValuesSet() const
{
    // The test is for the status invalid, not for valid, so one end with another status is enough
    // to return 1.
    return m_dtFrom.GetStatus() == OleDateTime::invalid
            && m_dtTo.GetStatus() == OleDateTime::invalid
        ? 0
        : 1;
}

void ContentFilter::SetCascadeFilter(ContentFilter* filter)
{
    // Refusing itself keeps a walk along the cascade from looping on this filter. The pointer is
    // not owned, so the other filter must outlive its use here.
    m_pCascadeFilter = filter == this ? nullptr : filter;
}

// Resets flags, mask, dates, cascade and text only. Conditions, keywords and resource ids stay. As
// the changed mark is cleared too, GetFilter returns the empty text until a setter marks a change.
void ContentFilter::ResetContentFilter()
{
    m_iFilterMask = 0;
    m_iFilterStatus = FILTER_INACTIVE;
    m_sFilterText.clear();
    m_pCascadeFilter = nullptr;
    m_bDateFilter = 0;
    m_bFilterChanged = 0;
    m_dtFrom = OleDateTime::Invalid();
    m_dtTo = OleDateTime::Invalid();
}

// ---- copy and comparison ------------------------------------------------------------------

void ContentFilter::SetContentFilter(const ContentFilter* other, int merge)
{
    // Copying from itself would delete the conditions before they could be read.
    if (!other || other == this)
        return;
    // Merging keeps what is there and adds the other's keywords and resource ids. For a relation
    // both filters have, the other's fields replace the own ones as a whole, and flags, mask,
    // dates and cascade come from the other filter either way.
    if (!merge) {
        RemoveAllFilteredFields();
        m_aKeywords.clear();
    }
    m_aKeywords.append(other->m_aKeywords);
    for (auto it = other->m_mResourceFields.cbegin(); it != other->m_mResourceFields.cend(); ++it) {
        FieldMap copy = CopyFieldMap(it.value());
        auto own = m_mResourceFields.find(it.key());
        // insert overwrites the old map without deleting the values it points to.
        if (own != m_mResourceFields.end())
            DeleteFieldMap(*own);
        m_mResourceFields.insert(it.key(), copy);
    }
    for (auto it = other->m_mLoadTasks.cbegin(); it != other->m_mLoadTasks.cend(); ++it) {
        DBTaskItem*& own = m_mLoadTasks[it.key()];
        delete own;
        // A task of its own, since both filters delete their tasks.
        own = new DBTaskItem(it.value());
    }
    m_bNotificationFilter = other->m_bNotificationFilter;
    m_bFilterChanged = other->m_bFilterChanged;
    m_bDateFilter = other->m_bDateFilter;
    m_iFilterMask = other->m_iFilterMask;
    m_iFilterStatus = other->m_iFilterStatus;
    m_dtFrom = other->m_dtFrom;
    m_dtTo = other->m_dtTo;
    m_sFilterText = other->m_sFilterText;
    m_pCascadeFilter = other->m_pCascadeFilter;
    if (!merge)
        m_aResources.clear();
    m_aResources.append(other->m_aResources);
    // The other filter may cascade into this one, and copying that pointer would make this filter
    // its own cascade.
    if (m_pCascadeFilter == this)
        m_pCascadeFilter = nullptr;
}

// Whether everything the other filter holds is held alike by this one.
bool ContentFilter::ContainsIn(const ContentFilter* other) const
{
    // The plain members come first, as they are cheap to compare. Keywords, the text and the
    // cascade filter take no part in the comparison.
    if (m_iFilterMask != other->m_iFilterMask || m_bDateFilter != other->m_bDateFilter
        || m_bNotificationFilter != other->m_bNotificationFilter
        || m_iFilterStatus != other->m_iFilterStatus)
        return false;
    if (!SameDate(m_dtFrom, other->m_dtFrom) || !SameDate(m_dtTo, other->m_dtTo))
        return false;
    for (auto theirs = other->m_mResourceFields.cbegin(); theirs != other->m_mResourceFields.cend();
         ++theirs) {
        const auto mine = m_mResourceFields.constFind(theirs.key());
        if (mine == m_mResourceFields.cend() || mine->size() != theirs->size())
            return false;
        for (auto field = theirs->cbegin(); field != theirs->cend(); ++field) {
            const auto own = mine->constFind(field.key());
            if (own == mine->cend() || own->size() != field->size())
                return false;
            // Order does not matter, but repeats can hide a difference: own values a, a against a,
            // b pass here, and only the opposite call made by IsSame finds b missing. A null value
            // matches nothing.
            for (Item* value : *own) {
                bool found = false;
                for (Item* other : *field) {
                    if (value && other && value->IsSame(other)) {
                        found = true;
                        break;
                    }
                }
                if (!found)
                    return false;
            }
        }
    }
    for (int id : m_aResources) {
        if (!other->m_aResources.contains(id))
            return false;
    }
    return true;
}

int ContentFilter::IsSame(const ContentFilter* other) const
{
    if (!other)
        return 0;
    if (other == this)
        return 1;
    // Both ways: a condition or resource only the other filter holds makes them differ too.
    return ContainsIn(other) && other->ContainsIn(this) ? 1 : 0;
}

// ---- the text form ------------------------------------------------------------------------

QString ContentFilter::GetFilter()
{
    if (!m_bFilterChanged)
        return m_sFilterText;
    // The groups are flags, dates, mask, keywords, conditions and resource ids. Flags 0, no dates,
    // mask 1, keyword "news", kind 4 for field 7 of relation 5 and resource 12 give
    // "(0)(:)(1)(news:)(5:7:4:|)(12,)".
    QString text = u'(' + QString::number(m_iFilterStatus) + QStringLiteral(")(");
    text += DateText(m_dtFrom) + u':' + DateText(m_dtTo);
    text += QStringLiteral(")(") + QString::number(m_iFilterMask) + QStringLiteral(")(");
    for (const QString& keyword : std::as_const(m_aKeywords)) {
        if (!keyword.isEmpty())
            text += EscapeKeyword(keyword) + u':';
    }
    text += QStringLiteral(")(");
    for (auto it = m_mResourceFields.cbegin(); it != m_mResourceFields.cend(); ++it) {
        QString fields;
        for (auto field = it->cbegin(); field != it->cend(); ++field) {
            if (field->isEmpty() || !field->first())
                continue;
            // Only the kind of the first value is written for a field; SetFilter makes all values
            // of the field with that kind.
            fields
                += QStringLiteral("%1:%2:").arg(field.key()).arg(field->first()->GetItemTypeID());
        }
        // Keeps the two colons SetFilter demands of a piece: "5:|" would be skipped there,
        // "5:-1:4|" is read.
        if (fields.isEmpty())
            fields = QStringLiteral("-1:4");
        text += QString::number(it.key()) + u':' + fields + u'|';
    }
    text += QStringLiteral(")(");
    for (int id : std::as_const(m_aResources)) {
        if (id > 0)
            text += QString::number(id) + u',';
    }
    text += u')';
    m_sFilterText = text;
    return text;
}

// Returns 0 at the first malformed group among flags, dates, mask and keywords; groups before it
// have been stored by then. The last two groups may be missing. Keywords, values and resource ids
// are added to those the filter already holds.
int ContentFilter::SetFilter(const QString& text)
{
    if (text.startsWith(u'[')) {
        SetFilterOld(text);
        // Makes GetFilter write the filter in the round-bracket form instead of returning the
        // older text.
        m_bFilterChanged = 1;
        return 1;
    }
    if (!text.startsWith(u'('))
        return 0;
    qsizetype end = -1;
    const QString flags = GroupAt(text, 0, u')', &end);
    if (end < 0)
        return 0;
    m_iFilterStatus = Item::ParseInt(flags);

    if (!CharAt(text, end + 1, u'('))
        return 0;
    const QString dates = GroupAt(text, end + 1, u')', &end);
    if (end < 0 || !dates.contains(u':'))
        return 0;
    qsizetype separator = 0;
    // A leading colon means there is no first date. Otherwise the first date may hold a colon
    // itself: in a text ending its first date with "10:30", the second colon is the separator.
    // With only one colon, that one is taken.
    if (!dates.startsWith(u':')) {
        separator = dates.indexOf(u':');
        const qsizetype second = dates.indexOf(u':', separator + 1);
        if (second >= 0)
            separator = second;
    }
    const QString from = dates.left(separator);
    const QString to = dates.mid(separator + 1);
    // An empty side leaves the date as it was.
    if (!from.isEmpty())
        m_dtFrom = LumtekDateTime::StringToDateTime(from, 0);
    if (!to.isEmpty())
        m_dtTo = LumtekDateTime::StringToDateTime(to, 0);

    if (!CharAt(text, end + 1, u'('))
        return 0;
    const QString mask = GroupAt(text, end + 1, u')', &end);
    if (end < 0)
        return 0;
    m_iFilterMask = Item::ParseInt(mask);

    if (!CharAt(text, end + 1, u'('))
        return 0;
    const QString keywords = GroupAt(text, end + 1, u')', &end);
    if (end < 0)
        return 0;
    for (const QString& piece : keywords.split(u':', Qt::SkipEmptyParts))
        m_aKeywords.append(UnescapeKeyword(piece));

    const QString conditions = LooseGroup(text, end + 1, u')', &end);
    for (const QString& piece : conditions.split(u'|')) {
        // A relation and one pair need two colons, as in "5:7:4:". This also skips the empty piece
        // after the last bar.
        if (piece.count(u':') < 2)
            continue;
        const qsizetype colon = piece.indexOf(u':');
        const int relation = Item::ParseInt(piece.left(colon));
        // A copy of the map with the same value pointers. It only grows before it is put back, so
        // the insert below loses no value and nothing has to be deleted.
        FieldMap fields = m_mResourceFields.value(relation);
        const QStringList numbers = piece.mid(colon + 1).split(u':', Qt::SkipEmptyParts);
        // Numbers count in pairs of field and kind; a single one left at the end is ignored.
        for (qsizetype i = 0; i + 1 < numbers.size(); i += 2) {
            const int field = Item::ParseInt(numbers[i]);
            const int kind = Item::ParseInt(numbers[i + 1]);
            ValueArray& values = fields[field];
            // The text does not say which keyword belongs to which field, so each field gets a
            // value for every keyword: "(a:b:)(5:7:4:|)" gives field 7 the two values a and b.
            for (const QString& keyword : std::as_const(m_aKeywords)) {
                if (keyword.isEmpty())
                    continue;
                if (Item* value = Item::CreateTypedItem(kind, keyword))
                    values.append(value);
            }
        }
        m_mResourceFields.insert(relation, fields);
    }

    const QString resources = LooseGroup(text, end + 1, u')', &end);
    for (const QString& piece : resources.split(u',', Qt::SkipEmptyParts)) {
        const int id = Item::ParseInt(piece);
        if (id > 0)
            m_aResources.append(id);
    }
    // Without resource ids GetFilter builds the text anew instead of returning the one given here.
    if (resources.isEmpty())
        m_bFilterChanged = 1;
    m_sFilterText = text;
    CreateFilterDBTaskItem();
    return 1;
}

// Reads "[flags][from:to][mask][relation][field:kind:keyword|...][ids]". Unlike the newer form, it
// names one relation for all conditions, and each condition carries its own keyword. The first
// four groups are required; the last two may be missing.
int ContentFilter::SetFilterOld(const QString& text)
{
    if (!text.startsWith(u'['))
        return 0;
    qsizetype end = -1;
    const QString flags = GroupAt(text, 0, u']', &end);
    if (end < 0)
        return 0;
    m_iFilterStatus = Item::ParseInt(flags);

    if (!CharAt(text, end + 1, u'['))
        return 0;
    const QString dates = GroupAt(text, end + 1, u']', &end);
    if (end < 0 || !dates.contains(u':'))
        return 0;
    // Here the first colon separates the dates; a lone ":" leaves both as they were.
    const qsizetype colon = dates.indexOf(u':');
    if (colon > 0)
        m_dtFrom = LumtekDateTime::StringToDateTime(dates.left(colon), 0);
    if (colon + 1 < dates.size())
        m_dtTo = LumtekDateTime::StringToDateTime(dates.mid(colon + 1), 0);

    if (!CharAt(text, end + 1, u'['))
        return 0;
    const QString mask = GroupAt(text, end + 1, u']', &end);
    if (end < 0)
        return 0;
    m_iFilterMask = Item::ParseInt(mask);

    if (!CharAt(text, end + 1, u'['))
        return 0;
    const QString kind = GroupAt(text, end + 1, u']', &end);
    if (end < 0)
        return 0;
    int relation = kind.isEmpty() ? AnyRelation : Item::ParseInt(kind);

    FieldMap fields;
    const QString conditions = LooseGroup(text, end + 1, u']', &end);
    for (const QString& piece : conditions.split(u'|')) {
        const qsizetype first = piece.indexOf(u':');
        const qsizetype second = first < 0 ? -1 : piece.indexOf(u':', first + 1);
        if (second < 0)
            continue;
        const int field = Item::ParseInt(piece.left(first));
        const int valueKind = Item::ParseInt(piece.mid(first + 1, second - first - 1));
        // Everything after the second colon belongs to the keyword, as this form has no escapes:
        // "7:4:a:b" is field 7, kind 4 and keyword "a:b".
        const QString keyword = piece.mid(second + 1);
        m_aKeywords.append(keyword);
        if (Item* value = Item::CreateTypedItem(valueKind, keyword))
            fields[field].append(value);
    }

    const QString resources = LooseGroup(text, end + 1, u']', &end);
    for (const QString& piece : resources.split(u',', Qt::SkipEmptyParts)) {
        const int id = Item::ParseInt(piece);
        if (id > 0)
            m_aResources.append(id);
    }
    if (resources.isEmpty())
        m_bFilterChanged = 1;
    m_sFilterText = text;

    // The older form knew posts of one kind; Atom posts share their fields.
    if (relation == RELATION_RSSPOST || relation == AnyRelation) {
        relation = RELATION_RSSPOST;
        auto atom = m_mResourceFields.find(RELATION_ATOMPOST);
        if (atom != m_mResourceFields.end())
            DeleteFieldMap(*atom);
        // Cloned, because each relation's entry deletes its own values; one set under both keys
        // would be deleted twice.
        m_mResourceFields.insert(RELATION_ATOMPOST, CopyFieldMap(fields));
    }
    auto own = m_mResourceFields.find(relation);
    // The values in fields are all newly made here, so deleting the replaced entry cannot hit
    // them, unlike in SetFilter, where the map put back still holds the old pointers.
    if (own != m_mResourceFields.end())
        DeleteFieldMap(*own);
    m_mResourceFields.insert(relation, fields);
    CreateFilterDBTaskItem();
    return 1;
}
