/*
 * Implements a record whose GUID and typed values sit in a FocusableImpl, the values in a table
 * that gives position p the index p - 1. Loading brings texts in through SetValue and
 * SetValue_wStr, the typed getters turn them into numbers and dates, and the setters store edits
 * together with change marks. Two locks divide the state: m_csLock covers the counting of
 * reservations and header holders, m_csValues covers the GUID, the table and the change marks. A
 * writer takes GetChangeCount first, then the texts from GetFieldsToSave, and reports back through
 * FocusableSavedAt, which clears the marks if the count still agrees. Release stores pending edits
 * and frees the values with the last reservation, or deletes the record once nothing holds it.
 */
#include "framework/Focusable.h"

#include "database/ABrixDB.h"
#include "database/BoolItem.h"
#include "database/DateItem.h"
#include "database/DoubleItem.h"
#include "database/GlobalRelationsCtrl.h"
#include "database/IntItem.h"
#include "database/Item.h"
#include "database/LongItem.h"
#include "framework/FocusableImpl.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/IIPanel.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "platform/Locks.h"
#include "utilities/LumtekDateTime.h"

#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <mutex>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace {
// The typed value classes are final, so a value's exact class answers what a dynamic
// cast would, for a fraction of its cost: each value of every record read passes here.
template <class T> T* ItemAs(Item* item)
{
    // The comparison below matches one exact class, so an object of a subclass would pass for
    // another kind; the build stops before that can happen.
    static_assert(std::is_final_v<T>);
    // The null test has to come first: typeid on a dereferenced null pointer of a polymorphic type
    // throws std::bad_typeid.
    return item && typeid(*item) == typeid(T) ? static_cast<T*>(item) : nullptr;
}

// An int or long field's value as an int; -1 for any other or none.
int IntOf(Item* item)
{
    if (auto* p = ItemAs<IntItem>(item))
        return p->GetInt();
    if (auto* p = ItemAs<LongItem>(item))
        return static_cast<int>(p->GetLong());
    return -1;
}

// The wide counterpart of IntOf: a LongItem gives all its 64 bits and an IntItem is widened. The
// -1 for a missing value or another kind looks the same as a stored -1, so a caller that must tell
// them apart uses GetValueLong.
qint64 LongOf(Item* item)
{
    if (auto* p = ItemAs<LongItem>(item))
        return p->GetLong();
    if (auto* p = ItemAs<IntItem>(item))
        return p->GetInt();
    return -1;
}

// What the typed setters do to a value, present or new; false for a present value of
// another kind, which keeps its kind and is left as it is.
bool ApplyInt(Item* item, int value)
{
    if (auto* p = ItemAs<IntItem>(item))
        p->SetInt(value);
    else if (auto* p = ItemAs<LongItem>(item))
        p->SetLong(value);
    else
        return false;
    // -1 is also the mark of a number not parsed yet (see ResetParsedValue). An older text left
    // beside it could be parsed back into the old number, so the text is emptied to let the -1
    // stand.
    if (value == -1)
        item->SetItemText(QString());
    return true;
}

bool ApplyLong(Item* item, qint64 value)
{
    if (auto* p = ItemAs<LongItem>(item))
        p->SetLong(value);
    else if (auto* p = ItemAs<IntItem>(item))
        p->SetInt(static_cast<int>(value));
    else
        return false;
    return true;
}

// Answers false for an item that is no DateItem, and SetTypedValue then leaves that item and its
// change mark alone. An invalid date doubles as the mark for "not parsed yet", so the text of an
// earlier date is emptied along with it.
bool ApplyDate(Item* item, const OleDateTime& value)
{
    auto* p = ItemAs<DateItem>(item);
    if (!p)
        return false;
    p->SetDateTime(value);
    if (value.GetStatus() == OleDateTime::invalid)
        p->SetItemText(QString());
    return true;
}

using Lock = std::unique_lock<RecursiveLock>;

// The first position whose kind the record kind declares.
constexpr int FirstKindField = 4;
// The value array's length is a 16-bit count.
constexpr int MaxPosition = std::numeric_limits<qint16>::max();

// Separates the entries within one author or category text. A bar that belongs to an entry is held
// as FOCUSABLE_BAR_ESCAPE and comes back through UnescapeBar, which has to run after the split.
const QString Bar = QStringLiteral("|");

// Numbers travel in the C locale whatever the user's locale says.
double ParseDouble(const QString& text)
{
    // Made on the first call and kept for the life of the process. Initialization of a local
    // static is guarded by the language, so threads parsing their first number together still
    // share one locale object.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const QByteArray bytes = text.toUtf8();
    // strtod_l reads the longest leading part that forms a number and reports nothing here about
    // the rest: "1.5abc" gives 1.5, and "abc" or an empty text gives 0.0.
    return strtod_l(bytes.constData(), nullptr, cLocale);
}

// Brings an unparsed double up from its text; 0.0 with a text is the mark for that.
void ParseDoubleItem(DoubleItem* item)
{
    // A text that really means zero, such as "0.0", keeps matching this test and is parsed again
    // on each call, with the same result.
    if (item->m_dValue == 0.0 && !item->GetItemText().isEmpty())
        item->m_dValue = ParseDouble(item->GetItemText());
}

// Reading can write: an unparsed item gets its number stored on the way. Callers therefore hold
// the value lock here although they only want to read.
double DoubleOf(Item* item)
{
    auto* p = ItemAs<DoubleItem>(item);
    if (!p)
        return 0.0;
    ParseDoubleItem(p);
    return p->m_dValue;
}

OleDateTime DateOf(Item* item)
{
    auto* p = ItemAs<DateItem>(item);
    return p ? p->GetDateTime() : OleDateTime::Invalid();
}

bool IsPostRelation(int relation)
{
    return relation == RELATION_RSSPOST || relation == RELATION_ATOMPOST;
}

QString UnescapeBar(QString text)
{
    return text.replace(QString::fromUtf16(FOCUSABLE_BAR_ESCAPE), Bar);
}

// Reads one "%d" of the C library at pos: white space, a sign, at least one digit.
bool ScanInt(const QString& text, qsizetype& pos, int* value)
{
    // Works on a copy of the position, so a failed scan leaves both pos and *value as the caller
    // had them. A sign without a digit after it counts as a failure.
    qsizetype i = pos;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    const qsizetype digits = i;
    long long number = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // Digits past this bound are still consumed but no longer added, so a text of any length
        // cannot overflow the sum: the most it can reach is 2147483647 * 10 + 9 = 21474836479. The
        // limits below then bring it into the int range. For "-99999999999" the sum stops at
        // 9999999999 and ends as -2147483648.
        if (number <= std::numeric_limits<int>::max())
            number = number * 10 + (text[i].unicode() - u'0');
    }
    if (i == digits)
        return false;
    number = negative ? -number : number;
    if (number > std::numeric_limits<int>::max())
        number = std::numeric_limits<int>::max();
    if (number < std::numeric_limits<int>::min())
        number = std::numeric_limits<int>::min();
    *value = static_cast<int>(number);
    pos = i;
    return true;
}

// Moves pos past the character on a match and leaves it in place otherwise, which lets
// ScanGUIDNumbers chain these calls with || and stop at the first mismatch.
bool ScanLiteral(const QString& text, qsizetype& pos, QChar c)
{
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

// An int read as the plain decimal form of its number keeps the number alone: the text
// is made again from it when asked for, and every loaded record has such a status.
void DropPlainIntText(IntItem* item, const QString& text)
{
    // The longest int, -2147483648, takes 11 characters, so the buffer has room and to_chars
    // cannot fail. A text "12" equals the form made from 12 and is dropped, while "012" differs
    // from "12" and is kept, so its spelling is not lost.
    char digits[16];
    const int value = item->GetInt();
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    if (text == QLatin1StringView(digits, end - digits))
        item->SetItemText(QString());
}

// A new value of the kind holding the text; null for kinds outside 0-5 or without pools.
Item* NewItemFromText(int kind, const QString& text)
{
    if (kind < FIELD_INT || kind > FIELD_LONG)
        return nullptr;
    if (kind == FIELD_INT) {
        auto* item = new IntItem(text);
        if (item)
            DropPlainIntText(item, text);
        return item;
    }
    Item* item = Item::CreateTypedItem(kind, text);
    // A text other than "0" means true, the empty text included. SetValue_wStr and SetValue apply
    // the same test to a BoolItem already present. A null item from CreateTypedItem passes
    // through, since ItemAs accepts null.
    if (auto* boolItem = ItemAs<BoolItem>(item))
        boolItem->SetBool(text != QStringLiteral("0"));
    return item;
}

// The value's text as read so far: an int that kept only its number gives that.
QString StoredText(Item* item)
{
    // An empty text on an unchanged IntItem is what DropPlainIntText leaves behind, so the number
    // is written out in its place. -1 is left out because it can also mean that nothing was
    // parsed.
    if (item->GetItemText().isEmpty() && !item->IsItemChanged()) {
        if (auto* p = ItemAs<IntItem>(item); p && p->GetInt() != -1)
            return QString::number(p->GetInt());
    }
    return item->GetItemText();
}

// Replaces an existing value's text and parses its native value from it.
void ReparseItem(Item* item, const QString& text)
{
    // A string item matches none of the branches below and is finished once its text is set.
    // BoolItem values do not get here: both callers deal with them first.
    item->SetItemText(text);
    if (auto* p = ItemAs<IntItem>(item)) {
        // The number has to be set before the drop, because DropPlainIntText compares the text
        // with the item's current number.
        p->SetInt(Item::ParseInt(text));
        DropPlainIntText(p, text);
    } else if (auto* p = ItemAs<LongItem>(item))
        p->SetLong(Item::ParseLong(text));
    else if (auto* p = ItemAs<DoubleItem>(item))
        p->m_dValue = ParseDouble(text);
    else if (auto* p = ItemAs<DateItem>(item))
        p->SetDateTime(LumtekDateTime::StringToDateTime(text, 0));
}

// Sets the native value back to its "not parsed yet" mark.
void ResetParsedValue(Item* item)
{
    // Needed when a text has grown since it was parsed: the number then belongs to the shorter
    // text. The marks are -1 for ints and longs, 0.0 for doubles and an invalid date for dates;
    // strings and bools have none and are left alone.
    if (auto* p = ItemAs<IntItem>(item))
        p->SetInt(-1);
    else if (auto* p = ItemAs<LongItem>(item))
        p->SetLong(-1);
    else if (auto* p = ItemAs<DoubleItem>(item))
        p->m_dValue = 0.0;
    else if (auto* p = ItemAs<DateItem>(item))
        p->SetDateTime(OleDateTime::Invalid());
}

OleDateTime CalendarDate(const OleDateTime& date)
{
    // An invalid date has no usable year, month or day, so it goes back as it came. A valid one
    // keeps its day and loses its time: 17:45 becomes 00:00:00 of the same day.
    if (!date.IsValid())
        return date;
    return OleDateTime(date.GetYear(), date.GetMonth(), date.GetDay(), 0, 0, 0);
}
}

Focusable::Focusable()
    : Focusable(-1, nullptr)
{
}

Focusable::Focusable(int relation, ABrixDB* database)
{
    // A link record starts without an impl, which is why the public methods test m_pImpl and fall
    // back to an empty, zero or -1 answer. HasValues, DropValue and FreeValues use the pointer
    // unchecked, so whoever calls them must have tested it. CopyFocusable gives such a record an
    // impl when it is the target.
    if (relation != RELATION_LINK)
        m_pImpl = new FocusableImpl(relation, database);
}

Focusable::~Focusable()
{
    delete m_pImpl;
}

// ---- lifecycle ----------------------------------------------------------------------

void Focusable::Reserve()
{
    if (!m_pImpl)
        return;
    RecursiveLockGuard guard(m_pImpl->m_csLock);
    ++m_pImpl->m_iUsageCount;
}

// Reserve without the lock. The caller must be the one thread that can reach the record, since an
// unguarded increment running beside another Reserve or Release could lose a count.
void Focusable::ReserveUnshared()
{
    if (m_pImpl)
        ++m_pImpl->m_iUsageCount;
}

// Gives back one reservation. The answer is 1 when the values were freed, when the record deleted
// itself, or when the count was already zero; it is 0 while reservations remain, and for a record
// without an impl or without values. *deleted is written only on deletion, so the caller sets it
// to 0 beforehand and must not touch the record again once it reads 1.
int Focusable::Release(int* deleted)
{
    FocusableImpl* d = m_pImpl;
    if (!d)
        return 0;
    Lock lock(d->m_csLock);
    if (d->m_iUsageCount == 0)
        return 1;
    --d->m_iUsageCount;
    // With no header holder, no reservation and no originating controller, nothing leads to this
    // record any longer, so it deletes itself. Any one of the three keeps the object alive, though
    // the values may still be freed further down.
    if (!d->m_pHeaderPossessors && d->m_iUsageCount == 0 && d->m_iOriginedRCID == -1) {
        if (deleted)
            *deleted = 1;
        // The lock is a member of the impl that the destructor deletes. It has to be let go first,
        // or the guard would unlock a destroyed lock on return.
        lock.unlock();
        delete this;
        return 1;
    }
    if (!HasValues())
        return 0;
    // Changes are written on every release, not only the last, so a holder that keeps
    // its reservation for long still gets its edits stored.
    if (NeedToSave() && !GlobalResourceCtrl::AreDBsCleared())
        SaveFocusable();
    if (d->m_iUsageCount > 0)
        return 0;
    // The object stays behind as an empty shell for its header holders or originating controller,
    // with its GUID intact and its values to be loaded again on the next use.
    FreeValues();
    return 1;
}

void Focusable::ReserveHeader(int controllerID)
{
    if (!m_pImpl)
        return;
    RecursiveLockGuard guard(m_pImpl->m_csLock);
    // The list exists only while somebody is in it: ReleaseHeader deletes it with its last entry.
    // Release and IsInUse depend on that, taking a non-null pointer to mean that a holder remains.
    // The same controller may be entered several times, and each entry needs a ReleaseHeader of
    // its own.
    if (!m_pImpl->m_pHeaderPossessors)
        m_pImpl->m_pHeaderPossessors = new QList<qint16>;
    m_pImpl->m_pHeaderPossessors->append(static_cast<qint16>(controllerID));
}

int Focusable::ReleaseHeader(int controllerID)
{
    // Takes out one entry of the controller and, if it is also the originating one, that hold too.
    // With holders {5, 5} and originating controller 5, the first call for 5 leaves {5} and no
    // originating controller and answers 0. The second empties the list and, if nobody has the
    // record reserved, deletes it and answers 1. A controller that held nothing changes nothing,
    // because released stays false.
    FocusableImpl* d = m_pImpl;
    if (!d)
        return 0;
    Lock lock(d->m_csLock);
    bool released = false;
    if (QList<qint16>* holders = d->m_pHeaderPossessors) {
        const qsizetype at = holders->indexOf(static_cast<qint16>(controllerID));
        if (at >= 0) {
            holders->removeAt(at);
            released = true;
        }
        if (holders->isEmpty()) {
            delete holders;
            d->m_pHeaderPossessors = nullptr;
        }
    }
    if (d->m_iOriginedRCID == controllerID) {
        d->m_iOriginedRCID = -1;
        released = true;
    }
    // Once this was the last hold and nobody reserves the record, nothing can reach it
    // any more: it goes now, also when its originating controller held it as well.
    const bool gone
        = released && d->m_iUsageCount == 0 && !d->m_pHeaderPossessors && d->m_iOriginedRCID == -1;
    // gone was worked out under the lock and the lock is then released before the delete, since it
    // lies inside the impl being destroyed.
    lock.unlock();
    if (gone)
        delete this;
    return gone ? 1 : 0;
}

void Focusable::ResetUsageCounter()
{
    if (!m_pImpl)
        return;
    RecursiveLockGuard guard(m_pImpl->m_csLock);
    // Forgets all reservations without saving or freeing anything. A Release that arrives later
    // finds the count at zero and returns 1 without going further.
    m_pImpl->m_iUsageCount = 0;
}

int Focusable::IsInUse()
{
    if (!m_pImpl)
        return 0;
    // The originating controller is not counted here, although on its own it does keep Release
    // from deleting the record.
    return m_pImpl->m_iUsageCount > 0 || m_pImpl->m_pHeaderPossessors ? 1 : 0;
}

int Focusable::IsFullyLoaded(int reserve)
{
    if (!m_pImpl)
        return 0;
    // Reserve takes this lock a second time, which works because it is recursive. Holding it
    // across both steps keeps a Release on another thread from freeing the values between the test
    // and the reservation.
    RecursiveLockGuard guard(m_pImpl->m_csLock);
    if (reserve && m_pImpl->m_bFullyLoaded)
        Reserve();
    return m_pImpl->m_bFullyLoaded;
}

// Hands out the record's own list, not a copy. It remains the record's property, and ReleaseHeader
// deletes it together with its last entry, so the pointer must not be kept beyond the hold that
// guarantees an entry.
QList<qint16>* Focusable::GetHeaderPossessors()
{
    return m_pImpl ? m_pImpl->m_pHeaderPossessors : nullptr;
}

void Focusable::SetOriginedResourceControllerID(int id, int)
{
    if (m_pImpl)
        m_pImpl->m_iOriginedRCID = static_cast<qint16>(id);
}

int Focusable::GetOriginedResourceControllerID()
{
    return m_pImpl ? m_pImpl->m_iOriginedRCID : -1;
}

int Focusable::GetSourceResourceControllerID()
{
    return m_pImpl ? m_pImpl->m_iOriginedRCID : -1;
}

// ---- identity -----------------------------------------------------------------------

int Focusable::ScanGUIDNumbers(const QString& guid, int* controllerID, int* recordID)
{
    // Reads the form "R<controller>_G<record>" and answers how many of the two numbers it found,
    // as sscanf would. "R12_G345" gives 12 and 345 and answers 2; "R12_X" sets the controller
    // alone and answers 1; a text without the leading R answers 0. An output that was not reached
    // keeps the caller's value, and text after the second number is ignored.
    qsizetype pos = 0;
    if (!ScanLiteral(guid, pos, u'R') || !ScanInt(guid, pos, controllerID))
        return 0;
    if (!ScanLiteral(guid, pos, u'_') || !ScanLiteral(guid, pos, u'G')
        || !ScanInt(guid, pos, recordID))
        return 1;
    return 2;
}

QString Focusable::GetGUID()
{
    if (!m_pImpl)
        return QString();
    ValueLocker values(m_pImpl->m_csValues);
    return m_pImpl->m_sGUID;
}

void Focusable::SetGUID(const QString& guid)
{
    if (!m_pImpl)
        return;
    ValueLocker values(m_pImpl->m_csValues);
    // Setting the GUID the record already has is no change, so it does not cause a save.
    if (m_pImpl->m_sGUID == guid)
        return;
    m_pImpl->m_sGUID = guid;
    m_pImpl->MarkChanged();
}

int Focusable::GetFocusableID()
{
    const QString guid = GetGUID();
    if (guid.isEmpty())
        return -1;
    // Both numbers must be there: a GUID that breaks off after the controller part gives -1, just
    // like an empty one.
    int controllerID = -1;
    int recordID = -1;
    if (ScanGUIDNumbers(guid, &controllerID, &recordID) < 2)
        return -1;
    return recordID;
}

// The id is read out of the GUID on each request, so there is nothing to store here; SetGUID is
// the way to change it.
void Focusable::SetFocusableID(int) { }

// -1 stands for "no parent", and GetParentGUID answers it with an empty string.
int Focusable::GetParentFocusableID()
{
    return -1;
}

void Focusable::SetParentFocusableID(int) { }

QString Focusable::GetParentGUID()
{
    const int parentID = GetParentFocusableID();
    if (parentID == -1)
        return QString();
    const int relation = GetFocusableRelation();
    const bool help = relation == RELATION_HELPSECTION || relation == RELATION_HELPTOPIC;
    // Builds the same form that ScanGUIDNumbers reads. A parent id of 7 becomes "R", the number of
    // the help or subscriptions controller, then "_G7".
    return QStringLiteral("R%1_G%2").arg(help ? RCID_HELP : RCID_SUBSCRIPTIONS).arg(parentID);
}

QString Focusable::GetAssocGUID()
{
    // Puts the database id in front of the GUID, so records with equal GUIDs in databases with
    // different ids can be told apart. A record without a database gets -1, as in "-1;R3_G7".
    ABrixDB* database = GetDB();
    const int databaseID = database ? database->GetDBID() : -1;
    return QStringLiteral("%1;%2").arg(databaseID).arg(GetGUID());
}

int Focusable::GetFocusableRelation()
{
    return m_pImpl ? m_pImpl->m_iRelation : 0;
}

void Focusable::SetFocusableRelation(int relation)
{
    if (m_pImpl)
        m_pImpl->m_iRelation = static_cast<qint16>(relation);
}

int Focusable::IsPostFocusable()
{
    return IsPostRelation(GetFocusableRelation()) ? 1 : 0;
}

int Focusable::IsTreeItemFocusable()
{
    const int relation = GetFocusableRelation();
    return relation == RELATION_TREENODE || relation == RELATION_FOLDER
            || relation == RELATION_TREEITEM
        ? 1
        : 0;
}

void Focusable::SetDB(ABrixDB* database)
{
    if (m_pImpl)
        m_pImpl->m_pDB = database;
}

ABrixDB* Focusable::GetDB()
{
    return m_pImpl ? m_pImpl->m_pDB : nullptr;
}

int Focusable::GetDBSlotIndex()
{
    return m_pImpl ? m_pImpl->m_iDBSlotIndex : -1;
}

void Focusable::SetDBSlotIndex(int slot)
{
    if (m_pImpl)
        m_pImpl->m_iDBSlotIndex = slot;
}

void Focusable::SetSavable(int savable)
{
    if (m_pImpl)
        m_pImpl->m_bSavable = savable ? 1 : 0;
}

int Focusable::IsSavable()
{
    return m_pImpl ? m_pImpl->m_bSavable : 0;
}

int Focusable::IsFocusableDeleted()
{
    return m_pImpl ? m_pImpl->m_bDeleted : 0;
}

void Focusable::SetFocusableDeleted(int deleted)
{
    if (m_pImpl)
        m_pImpl->m_bDeleted = deleted ? 1 : 0;
}

void Focusable::SetFullyLoaded(int loaded)
{
    if (m_pImpl)
        m_pImpl->m_bFullyLoaded = loaded ? 1 : 0;
}

int Focusable::GetFocusableImplSize()
{
    return static_cast<int>(sizeof(FocusableImpl));
}

// ---- status and images ----------------------------------------------------------------

void Focusable::SetFocusableStatus(int bits)
{
    // Replaces the whole status with these bits. To touch some bits and keep the others, use
    // ReSetFocusableStatus.
    SetValueInt(FIELD_STATUS, bits, 1);
}

void Focusable::ReSetFocusableStatus(int set, int clear)
{
    if (!m_pImpl)
        return;
    // Clearing comes before setting, so a bit named in both set and clear ends up set.
    int status = GetFocusableStatus();
    if (clear)
        status &= ~clear;
    // For posts the bits of FOCUSABLE_STATUS_POST_FLAGS exclude one another: setting one first
    // takes out whatever the group held. If A and B belong to the group and U does not, setting A
    // on the status B|U gives A|U. Other kinds of record simply gather the bits.
    if (IsPostRelation(GetFocusableRelation()) && (set & FOCUSABLE_STATUS_POST_FLAGS)
        && (status & FOCUSABLE_STATUS_POST_FLAGS))
        status &= ~FOCUSABLE_STATUS_POST_FLAGS;
    SetValueInt(FIELD_STATUS, set | status, 1);
}

int Focusable::IsBoldFocusable()
{
    return GetFocusableStatus() & FOCUSABLE_STATUS_UNREAD ? 1 : 0;
}

int Focusable::GetFlagImage()
{
    // The order of the rows is the priority, since the loop returns at the first bit found: a post
    // both downloaded and flagged shows the downloaded image. Moving a row changes what users see.
    static constexpr struct {
        int bit;
        int image;
    } flags[] = {
        { FOCUSABLE_STATUS_DOWNLOADED, FOCUSABLE_IMAGE_DOWNLOADED },
        { FOCUSABLE_STATUS_IN_DOWNLOADS, FOCUSABLE_IMAGE_IN_DOWNLOADS },
        { FOCUSABLE_STATUS_DOWNLOADING, FOCUSABLE_IMAGE_DOWNLOADING },
        { FOCUSABLE_STATUS_STOPPED, FOCUSABLE_IMAGE_STOPPED },
        { FOCUSABLE_STATUS_FLAGGED, FOCUSABLE_IMAGE_FLAGGED },
    };
    const int status = GetFocusableStatus();
    for (const auto& flag : flags) {
        if (status & flag.bit)
            return flag.image;
    }
    return FOCUSABLE_IMAGE_NONE;
}

int Focusable::GetStatusImage()
{
    return FOCUSABLE_IMAGE_STATUS;
}

int Focusable::GetFocusableImage()
{
    return IsPostFocusable() ? GetStatusImage() : FOCUSABLE_IMAGE_NONE;
}

void Focusable::GetRemovedStatus(int filter, int status, int& out, int& removed)
{
    // Bits are added to removed and it is not reset here, so the caller has to initialize it. With
    // a filter of UNREAD alone and a status of REMOVAL_SEEN, removed gains UNREAD and out becomes
    // REMOVAL_SEEN|READ. With a filter of READ|FLAGGED and a status of UNREAD, removed gains READ
    // and FLAGGED, and out stays as status.
    out = status;
    if ((status & FOCUSABLE_STATUS_REMOVAL_SEEN) && !(filter & FOCUSABLE_STATUS_READ)
        && (filter & FOCUSABLE_STATUS_UNREAD)) {
        removed |= FOCUSABLE_STATUS_UNREAD;
        out |= FOCUSABLE_STATUS_READ;
    }
    if (out & FOCUSABLE_STATUS_UNREAD) {
        if (filter & FOCUSABLE_STATUS_READ)
            removed |= FOCUSABLE_STATUS_READ;
        if (filter & FOCUSABLE_STATUS_FLAGGED)
            removed |= FOCUSABLE_STATUS_FLAGGED;
    }
}

void Focusable::PreSaving() { }

int Focusable::PreLoading()
{
    return 1;
}

void Focusable::PerformMaintenance(int) { }

// ---- notification and navigation --------------------------------------------------------

int Focusable::BroadCastUpdate(int post, int message)
{
    // The notice goes to the panels of the originating controller, so a record without one answers
    // 0. The controller may have gone since its id was stored, which is why the hold is tested
    // before use.
    const int controllerID = GetOriginedResourceControllerID();
    if (controllerID == -1 || !GlobalResourceCtrl::IsGlobalResourceValid())
        return 0;
    const GlobalResourceCtrl::ControllerHold controller(controllerID);
    if (!controller)
        return 0;
    const auto notice = static_cast<unsigned>(message);
    return post
        ? GlobalResourceCtrl::PostRC2PanelMessage(controller.Get(), notice, PVNK_UPDATED, this)
        : GlobalResourceCtrl::SendRC2PanelMessage(controller.Get(), notice, PVNK_UPDATED, this);
}

// The answer is 1 on each path, also for other kinds of record, an empty link or a missing main
// panel, so it does not tell whether a link was opened.
int Focusable::OpenFocusable()
{
    if (!IsPostFocusable())
        return 1;
    const QString link = GetPostLink();
    if (link.isEmpty())
        return 1;
    PANELVIEWMESSAGE message;
    message.m_nCommand = PVM_OPEN_LINK;
    message.m_sFirstText = link;
    // The message is a local of this call and travels by address, so the panel has to be done with
    // it before SendPanelMessage returns.
    if (IIPanel* panel = GlobalResourceCtrl::GetPanel(PANELID_MAIN_VIEW))
        panel->SendPanelMessage(PVNM_SHOW, 0, reinterpret_cast<LPARAM>(&message));
    return 1;
}

int Focusable::OpenFocusableProperties(QPoint point, IIPanel* panel, int flag, int)
{
    if (!IsPostFocusable())
        return 0;
    PANELVIEWMESSAGE message;
    message.m_nCommand = RC_COMMAND_FOCUSABLE_PROPERTIES;
    message.m_pFocusable = this;
    message.m_ptPoint = point;
    message.m_pPanel = panel;
    message.m_nAttachedObject = flag == 0 ? 1 : 0;
    // InterpretGUICommand needs somewhere to report to, but its verdict is not passed on: a return
    // of 1 says that the record is a post and the command was issued.
    int handled = 0;
    GlobalResourceCtrl::InterpretGUICommand(&message, &handled);
    return 1;
}

// ---- values -----------------------------------------------------------------------------
//
// Every reader and writer below takes the value lock for the values alone: readers hand
// back copies, and nothing virtual, no store and no other record is called under it.

Item* Focusable::GetItem(int position) const
{
    // Position 5 reads index 4; a position below 1, past the end or without a value gives null.
    // The caller holds the value lock for as long as it uses the pointer, because DropValue,
    // FreeValues and the setters may delete the item as soon as the lock is free.
    // GetUnsharedStatus relies on sole access instead.
    if (!m_pImpl || position < 1 || position > m_pImpl->m_aItems.size())
        return nullptr;
    return m_pImpl->m_aItems.Get(position - 1);
}

// Call with the value lock held. On false the table is untouched and the position must not be used
// with Exchange.
bool Focusable::MakeRoom(int position)
{
    if (!m_pImpl || position < 1 || position > MaxPosition)
        return false;
    m_pImpl->m_aItems.Extend(position);
    return true;
}

// Takes ownership whatever happens: the item is either put in the table, where it replaces and
// deletes the earlier value, or deleted because its position is out of range. A null item leaves
// the present value in place. Call with the value lock held.
void Focusable::StoreNewItem(int position, Item* item)
{
    if (!item)
        return;
    if (!MakeRoom(position)) {
        delete item;
        return;
    }
    delete m_pImpl->m_aItems.Exchange(position - 1, item);
}

bool Focusable::HasValues()
{
    ValueLocker values(m_pImpl->m_csValues);
    return !m_pImpl->m_aItems.isEmpty();
}

// Empties one position without touching the record's change marks. The position then counts as
// inactive, so a later GetFieldsToSave leaves it out.
void Focusable::DropValue(int position)
{
    Item* item = nullptr;
    {
        ValueLocker values(m_pImpl->m_csValues);
        if (position < 1 || position > m_pImpl->m_aItems.size())
            return;
        item = m_pImpl->m_aItems.Exchange(position - 1, nullptr);
    }
    delete item;
}

void Focusable::FreeValues()
{
    // The swap empties the record in one short step under the lock, and the deletes follow without
    // it. Nobody can still be using these items, since readers work under the lock and hand back
    // copies.
    FocusableValues items;
    {
        ValueLocker values(m_pImpl->m_csValues);
        items.swap(m_pImpl->m_aItems);
    }
    items.DeleteAll();
    // Without this, IsFullyLoaded would go on reporting values that have just been freed.
    m_pImpl->m_bFullyLoaded = 0;
}

QString Focusable::GetFieldString(int position, int)
{
    if (!m_pImpl)
        return QString();
    ValueLocker values(m_pImpl->m_csValues);
    if (position == FIELD_GUID)
        return m_pImpl->m_sGUID;
    Item* item = GetItem(position);
    return item ? ItemFieldText(item) : QString();
}

QString Focusable::ItemFieldText(Item* item)
{
    // The value's kind picks the class to ask before any type comparison: a store's write
    // asks this of every field of every record, most of them strings, ints and longs, and
    // comparing the exact class against several can fall back to comparing class names
    // across the libraries. The casts still check the class, so a value whose kind says
    // otherwise is asked as a string.
    if (item->IsString() || item->IsInteger() || item->IsLong())
        return item->GetItemString();
    if (item->IsDate()) {
        if (auto* p = ItemAs<DateItem>(item)) {
            // A changed date may still carry the text of its previous value, so the text is made
            // anew from the date. It is kept in the item, which lets later calls on an unchanged
            // date skip the formatting and also means that this read needs the value lock.
            if (p->GetItemText().isEmpty() || p->IsItemChanged()) {
                // A missing date (invalid or null) is stored and shown as the empty text.
                const OleDateTime date = p->GetDateTime();
                p->SetItemText(
                    date.IsValid() ? LumtekDateTime::DateTimeToSimpleString(date, 0) : QString());
            }
            return p->GetItemText();
        }
    } else if (item->IsBoolean()) {
        if (auto* p = ItemAs<BoolItem>(item))
            return p->GetBool() ? QStringLiteral("1") : QStringLiteral("0");
    } else if (auto* p = ItemAs<DoubleItem>(item)) {
        // Until it is parsed, a double read from the store answers its own text.
        if (p->m_dValue == 0.0 && !p->GetItemText().isEmpty() && !p->IsItemChanged())
            return p->GetItemText();
        // %f writes six decimals, so 2.5 becomes "2.500000". A zero that was set by an edit also
        // ends up here, since the test above skips changed items.
        return QString::asprintf("%f", p->m_dValue);
    }
    // Strings answer their text; ints and longs rebuild it from the number when needed.
    return item->GetItemString();
}

// wanted is both question and answer, with count entries like texts: on entry a nonzero flag asks
// for the position, on return a flag still set means its text was filled in and should be written.
// The lock is held throughout, so the texts belong to one moment of the record.
void Focusable::GetFieldsToSave(int count, int onlyChanged, char* wanted, QString* texts)
{
    if (!m_pImpl) {
        std::fill(wanted, wanted + count, char(0));
        return;
    }
    ValueLocker values(m_pImpl->m_csValues);
    // The values by position in one walk of the table: looking each position up costs
    // a search apiece, for every field of every record written.
    QVarLengthArray<Item*, 64> items(count);
    std::fill(items.begin(), items.end(), nullptr);
    m_pImpl->m_aItems.ForEach([&](qsizetype index, Item* item) {
        if (index + 1 < count)
            items[index + 1] = item;
    });
    for (int position = 0; position < count; ++position) {
        if (!wanted[position])
            continue;
        Item* item = items[position];
        const bool active = position < 1 || item;
        // Positions below FIELD_RECEIVEDATE go by the record's own mark and are written with any
        // change to the record; from there on each value's own mark decides. IsItemChanged makes
        // the same division, and the two have to agree.
        const bool changed = !onlyChanged
            || (position < FIELD_RECEIVEDATE ? m_pImpl->m_bChanged != 0
                                             : item && item->IsItemChanged());
        if (!active || !changed) {
            wanted[position] = 0;
            continue;
        }
        texts[position] = position == FIELD_GUID ? m_pImpl->m_sGUID
            : item                               ? ItemFieldText(item)
                                                 : QString();
    }
}

// Gives the answers of GetFieldsToSave by way of the single-field methods instead of the table.
// Each of them takes the lock for itself, so another thread may change the record between two
// fields, and the texts need not belong to one moment.
void Focusable::GetFieldsToSaveOneByOne(int count, int onlyChanged, char* wanted, QString* texts)
{
    for (int position = 0; position < count; ++position) {
        if (!wanted[position])
            continue;
        if (!IsFieldActive(position, 1) || (onlyChanged && !IsItemChanged(position, 1))) {
            wanted[position] = 0;
            continue;
        }
        texts[position] = GetFieldString(position, 1);
    }
}

int Focusable::GetFieldCount(int)
{
    if (!m_pImpl)
        return 0;
    ValueLocker values(m_pImpl->m_csValues);
    // The extra one is the GUID, which is kept outside the table. Empty slots count too: a table
    // of size 3 gives 4 even if one position has no value.
    return static_cast<int>(m_pImpl->m_aItems.size()) + 1;
}

int Focusable::GetFieldInt(int position)
{
    if (!m_pImpl)
        return -1;
    ValueLocker values(m_pImpl->m_csValues);
    return IntOf(GetItem(position));
}

// Reads the status without the value lock, so like ReserveUnshared it is meant for a record that
// no other thread can reach yet.
int Focusable::GetUnsharedStatus()
{
    if (!m_pImpl)
        return 0;
    // A status the load did not read is read on demand, under the locks as always.
    Item* item = GetItem(FIELD_STATUS);
    if (!item)
        return GetFocusableStatus();
    // -1 has every bit set and would pass for a status with all flags on, so a negative number is
    // answered as 0, no flags.
    const int status = IntOf(item);
    return status < 0 ? 0 : status;
}

qint64 Focusable::GetFieldLong(int position)
{
    if (!m_pImpl)
        return -1;
    ValueLocker values(m_pImpl->m_csValues);
    return LongOf(GetItem(position));
}

int Focusable::GetFieldBool(int position)
{
    if (!m_pImpl)
        return 0;
    if (position < 1)
        return -1;
    ValueLocker values(m_pImpl->m_csValues);
    auto* p = ItemAs<BoolItem>(GetItem(position));
    return p ? p->GetBool() : 0;
}

double Focusable::GetFieldDouble(int position)
{
    if (!m_pImpl)
        return 0.0;
    if (position < 1)
        return -1.0;
    ValueLocker values(m_pImpl->m_csValues);
    return DoubleOf(GetItem(position));
}

OleDateTime Focusable::GetFieldDate(int position)
{
    if (!m_pImpl || position < FIELD_RECEIVEDATE)
        return OleDateTime::Invalid();
    ValueLocker values(m_pImpl->m_csValues);
    return DateOf(GetItem(position));
}

void Focusable::ReadFields(std::span<FieldRead> reads)
{
    if (!m_pImpl) {
        // The single getters provide the answers for a record without an impl, so the results are
        // filled in here as well.
        ReadFieldsOneByOne(reads);
        return;
    }
    // One lock for the whole batch: the fields fit together, which a series of single getters
    // cannot promise. What a missing value gives is the same as from the single getter of that
    // kind, for instance -1 for Int and 0.0 for Double.
    ValueLocker values(m_pImpl->m_csValues);
    for (FieldRead& read : reads) {
        const int position = read.m_nPosition;
        Item* item = GetItem(position);
        switch (read.m_eKind) {
        case FieldRead::Active:
            read.m_nValue = position < 1 || item ? 1 : 0;
            break;
        case FieldRead::Int:
            read.m_nValue = IntOf(item);
            break;
        case FieldRead::Long:
            read.m_nValue = LongOf(item);
            break;
        case FieldRead::Double:
            read.m_dValue = position < 1 ? -1.0 : DoubleOf(item);
            break;
        case FieldRead::Date:
            read.m_dtValue = position < FIELD_RECEIVEDATE ? OleDateTime::Invalid() : DateOf(item);
            break;
        }
    }
}

void Focusable::ReadFieldsOneByOne(std::span<FieldRead> reads)
{
    for (FieldRead& read : reads) {
        switch (read.m_eKind) {
        case FieldRead::Active:
            read.m_nValue = IsFieldActive(read.m_nPosition, 0);
            break;
        case FieldRead::Int:
            read.m_nValue = GetFieldInt(read.m_nPosition);
            break;
        case FieldRead::Long:
            read.m_nValue = GetFieldLong(read.m_nPosition);
            break;
        case FieldRead::Double:
            read.m_dValue = GetFieldDouble(read.m_nPosition);
            break;
        case FieldRead::Date:
            read.m_dtValue = GetFieldDate(read.m_nPosition);
            break;
        }
    }
}

// Tells a missing value, answered 0 with *value untouched, from an empty one, answered 1. The text
// comes from StoredText and not from ItemFieldText, so dates and doubles are not formatted from
// their native value here.
int Focusable::GetValueStr(int position, QString* value)
{
    if (!m_pImpl || !value)
        return 0;
    ValueLocker values(m_pImpl->m_csValues);
    if (position == FIELD_GUID) {
        *value = m_pImpl->m_sGUID;
        return 1;
    }
    Item* item = GetItem(position);
    if (!item)
        return 0;
    *value = StoredText(item);
    return 1;
}

// Shared body of the typed GetValue methods. It wants the exact kind and converts nothing:
// GetValueLong on an IntItem answers 0 and leaves *out alone, whereas GetFieldLong would widen the
// number. The reader runs under the value lock.
template <class T, class V, class Read>
int Focusable::ReadTypedValue(int position, V* out, Read read)
{
    if (!m_pImpl || !out)
        return 0;
    ValueLocker values(m_pImpl->m_csValues);
    auto* p = ItemAs<T>(GetItem(position));
    if (!p)
        return 0;
    *out = read(p);
    return 1;
}

int Focusable::GetValueInt(int position, int* value)
{
    return ReadTypedValue<IntItem>(position, value, [](IntItem* p) { return p->GetInt(); });
}

int Focusable::GetValueLong(int position, qint64* value)
{
    return ReadTypedValue<LongItem>(position, value, [](LongItem* p) { return p->GetLong(); });
}

int Focusable::GetValueDouble(int position, double* value)
{
    if (position < FirstKindField)
        return 0;
    return ReadTypedValue<DoubleItem>(position, value, [](DoubleItem* p) { return p->m_dValue; });
}

int Focusable::GetValueDate(int position, OleDateTime* value)
{
    if (position < FIELD_RECEIVEDATE)
        return 0;
    return ReadTypedValue<DateItem>(position, value, [](DateItem* p) { return p->GetDateTime(); });
}

int Focusable::GetValueBOOL(int position, int* value)
{
    if (position < FirstKindField)
        return 0;
    return ReadTypedValue<BoolItem>(position, value, [](BoolItem* p) { return p->GetBool(); });
}

void Focusable::SetValueStr(int position, const QString& value, int changed)
{
    if (!m_pImpl)
        return;
    ValueLocker values(m_pImpl->m_csValues);
    // A zero flag does not lower a mark set by an earlier edit. It says that this write needs no
    // saving, which is how values that come from the store are put in.
    if (changed)
        m_pImpl->MarkChanged();
    if (position == FIELD_GUID) {
        m_pImpl->m_sGUID = value;
        return;
    }
    if (position < FIELD_RECEIVEDATE)
        return;
    if (Item* item = GetItem(position)) {
        item->SetItemText(value);
        item->SetItemChanged(changed);
        return;
    }
    // A position without a value gets one of string kind, whatever kind the record declares for
    // that position.
    Item* item = Item::CreateTypedItem(FIELD_STRING, value);
    if (item)
        item->SetItemChanged(changed);
    StoreNewItem(position, item);
}

void Focusable::ReserveValues(int count)
{
    if (!m_pImpl)
        return;
    ValueLocker values(m_pImpl->m_csValues);
    m_pImpl->m_aItems.Reserve(count);
}

// Moves the plain text values at the given positions out of the record. taken needs room for as
// many entries as positions and follows their order, with null where there was no such value. The
// caller owns what it receives and can hand it back through PutValues. A position listed twice
// fills its first entry only.
void Focusable::TakeTextValues(std::span<const int> positions, Item** taken)
{
    std::fill_n(taken, positions.size(), nullptr);
    if (!m_pImpl)
        return;
    ValueLocker values(m_pImpl->m_csValues);
    // One sweep over the values: taking them one by one would close the gap each leaves.
    m_pImpl->m_aItems.RemoveIf([positions, taken](int index, Item* item) {
        const int position = index + 1;
        // Only a plain text value is what SetValueStr would make.
        if (position < FIELD_RECEIVEDATE || typeid(*item) != typeid(Item) || !item->IsString())
            return false;
        for (size_t i = 0; i < positions.size(); ++i) {
            if (positions[i] == position) {
                taken[i] = item;
                return true;
            }
        }
        return false;
    });
}

// Takes ownership of each item passed in, also when the record has no impl or the position is out
// of range; those items are deleted. Unlike the typed setters it replaces whatever is there, kind
// included. If a position occurs twice, the later entry stays and the earlier one is deleted. A
// null entry is skipped and leaves the present value alone.
void Focusable::PutValues(std::span<const PositionedValue> values, int changed)
{
    if (!m_pImpl) {
        for (const PositionedValue& value : values)
            delete value.m_pValue;
        return;
    }
    // Displaced and unusable items are gathered here and deleted once the lock is free, which
    // keeps the locked stretch short.
    std::vector<Item*> replaced;
    {
        ValueLocker lock(m_pImpl->m_csValues);
        FocusableValues& table = m_pImpl->m_aItems;
        for (const PositionedValue& value : values) {
            Item* item = value.m_pValue;
            if (!item)
                continue;
            // Marked as each setter marks the record.
            if (changed)
                m_pImpl->MarkChanged();
            item->SetItemChanged(changed);
            const int position = value.m_iPosition;
            if (position < 1 || position > MaxPosition) {
                replaced.push_back(item);
                continue;
            }
            table.Extend(position);
            if (Item* previous = table.Exchange(position - 1, item))
                replaced.push_back(previous);
        }
    }
    for (Item* item : replaced)
        delete item;
}

// Shared body of the typed setters. apply(item, existing) puts the value in and answers false if
// it cannot write to that kind of item. T matters only where the position has no value yet:
// SetValueLong on a present IntItem leaves it an IntItem. firstPosition is the lowest position the
// setter will store to.
template <class T, class Apply>
void Focusable::SetTypedValue(int position, int firstPosition, int changed, Apply apply)
{
    if (!m_pImpl)
        return;
    ValueLocker values(m_pImpl->m_csValues);
    if (changed)
        m_pImpl->MarkChanged();
    if (position < firstPosition)
        return;
    if (Item* item = GetItem(position)) {
        // A value keeps its kind: one of another kind is left as it is.
        if (apply(item, true))
            item->SetItemChanged(changed);
        return;
    }
    Item* item = NewTypedValue<T>(apply);
    item->SetItemChanged(changed);
    StoreNewItem(position, item);
}

template <class T, class Apply> Item* Focusable::NewTypedValue(Apply apply)
{
    T* item = new T;
    // The result can be ignored: the item is of the very kind that apply was written for.
    apply(item, false);
    return item;
}

void Focusable::SetValueInt(int position, int value, int changed)
{
    SetTypedValue<IntItem>(position, FIELD_STATUS, changed,
        [value](Item* item, bool) { return ApplyInt(item, value); });
}

void Focusable::SetValueLong(int position, qint64 value, int changed)
{
    SetTypedValue<LongItem>(position, FIELD_STATUS, changed,
        [value](Item* item, bool) { return ApplyLong(item, value); });
}

// This and the makers after it build values outside a record, so no lock is needed, and they treat
// special values as the setters do. The caller owns the item until PutValues takes it.
Item* Focusable::NewIntValue(int value)
{
    return NewTypedValue<IntItem>([value](Item* item, bool) { return ApplyInt(item, value); });
}

Item* Focusable::NewLongValue(qint64 value)
{
    return NewTypedValue<LongItem>([value](Item* item, bool) { return ApplyLong(item, value); });
}

Item* Focusable::NewDateValue(const OleDateTime& value)
{
    return NewTypedValue<DateItem>([&value](Item* item, bool) { return ApplyDate(item, value); });
}

Item* Focusable::NewTextValue(const QString& value)
{
    return Item::CreateTypedItem(FIELD_STRING, value);
}

void Focusable::SetValueDouble(int position, double value, int changed)
{
    SetTypedValue<DoubleItem>(
        position, FirstKindField, changed, [value](Item* item, bool existing) {
            auto* p = ItemAs<DoubleItem>(item);
            if (!p)
                return false;
            // 0.0 beside a text is the mark for "not parsed yet". If the item still held the text
            // "3.5", ParseDoubleItem would bring 3.5 back over the new zero; with "0.0" it parses
            // to zero again. A new item has no text, so it needs no such care.
            if (existing && value == 0.0)
                p->SetItemText(QStringLiteral("0.0"));
            p->m_dValue = value;
            return true;
        });
}

void Focusable::SetValueDate(int position, const OleDateTime& value, int changed)
{
    SetTypedValue<DateItem>(position, FIELD_RECEIVEDATE, changed,
        [&value](Item* item, bool) { return ApplyDate(item, value); });
}

void Focusable::SetValueBOOL(int position, int value, int changed)
{
    SetTypedValue<BoolItem>(position, FirstKindField, changed, [value](Item* item, bool) {
        auto* p = ItemAs<BoolItem>(item);
        if (!p)
            return false;
        p->SetBool(value);
        return true;
    });
}

// Puts in a text as loaded, without calling MarkChanged. The kind is used only where the position
// is still empty; a present value keeps its own kind and parses the text by that. A kind that
// NewItemFromText does not know gives null, which StoreNewItem ignores.
void Focusable::SetValue_wStr(int position, int kind, const QString& text)
{
    if (!m_pImpl)
        return;
    ValueLocker values(m_pImpl->m_csValues);
    if (position == FIELD_GUID) {
        m_pImpl->m_sGUID = text;
        return;
    }
    if (!MakeRoom(position))
        return;
    Item* item = GetItem(position);
    if (!item) {
        StoreNewItem(position, NewItemFromText(kind, text));
        return;
    }
    if (auto* p = ItemAs<BoolItem>(item))
        p->SetBool(text != QStringLiteral("0"));
    else
        ReparseItem(item, text);
}

// Does the work of SetValue_wStr for texts that may arrive in pieces. With chunked set, firstPiece
// begins the text anew and each later piece is added at the end, so the pieces have to come in
// order. Without chunked, the piece is the whole text.
void Focusable::SetValue(
    int position, int kind, const QString& piece, int chunked, int firstPiece, int)
{
    if (!m_pImpl)
        return;
    ValueLocker values(m_pImpl->m_csValues);
    if (position == FIELD_GUID) {
        if (!chunked)
            m_pImpl->m_sGUID = piece;
        else if (firstPiece)
            m_pImpl->m_sGUID = piece;
        else
            m_pImpl->m_sGUID += piece;
        return;
    }
    if (!MakeRoom(position))
        return;
    Item* item = GetItem(position);
    if (!item) {
        StoreNewItem(position, NewItemFromText(kind, piece));
        return;
    }
    if (auto* p = ItemAs<BoolItem>(item)) {
        p->SetBool(piece != QStringLiteral("0"));
        if (!chunked || firstPiece)
            p->SetItemText(piece);
        else
            p->SetItemText(p->GetItemText() + piece);
        return;
    }
    if (!chunked || firstPiece) {
        ReparseItem(item, piece);
        return;
    }
    // Suppose "1234" arrives in an int field as "12" and "34". The first piece became the number
    // 12 with its text dropped, so StoredText writes "12" again before "34" is added. The number
    // still belongs to the first piece, so it goes back to its unparsed mark.
    item->SetItemText(StoredText(item) + piece);
    ResetParsedValue(item);
}

OleDateTime Focusable::GetReceiveDate()
{
    return CalendarDate(GetReceiveDateTime());
}

OleDateTime Focusable::GetPublicationDate()
{
    return CalendarDate(GetPublicationDateTime());
}

void Focusable::SetPublicationDateTime(const OleDateTime& date)
{
    SetValueDate(FIELD_PUBLICATIONDATE, date, 1);
}

void Focusable::SetReceiveDateTime(const OleDateTime& date)
{
    SetValueDate(FIELD_RECEIVEDATE, date, 1);
}

// ---- field kinds and comparison -------------------------------------------------------

int Focusable::GetFieldType(int position)
{
    if (!m_pImpl || position < 0)
        return -1;
    if (position == FIELD_GUID)
        return FIELD_STRING;
    // These positions have the same kind in all records; the others depend on the record kind and
    // are looked up in its template, with -1 if there is none. The answer is the declared kind,
    // which can differ from that of the value stored there.
    if (position == FIELD_STATUS)
        return FIELD_INT;
    if (position == FIELD_RECEIVEDATE || position == FIELD_PUBLICATIONDATE)
        return FIELD_DATE;
    RGDBTemplate* fields = GlobalRelationsCtrl::GetRGDBTemplate(GetFocusableRelation());
    return fields ? fields->GetFieldType(position) : -1;
}

int Focusable::IsFieldActive(int position, int)
{
    if (!m_pImpl)
        return 0;
    ValueLocker values(m_pImpl->m_csValues);
    // The GUID has no slot in the table, so positions below 1 count as active without a lookup.
    return position < 1 || GetItem(position) ? 1 : 0;
}

int Focusable::IsFieldItemSame(int position, Item* value)
{
    if (!m_pImpl || !value)
        return 0;
    ValueLocker values(m_pImpl->m_csValues);
    // The GUID is a bare string without an item of its own, so it is compared with the text of the
    // given value, which must be of string kind. For the other positions IsSame has to answer
    // exactly 1; another number counts as different.
    if (position == FIELD_GUID)
        return value->IsString() && value->GetItemText() == m_pImpl->m_sGUID ? 1 : 0;
    Item* item = GetItem(position);
    return item && item->IsSame(value) == 1 ? 1 : 0;
}

// ---- change tracking --------------------------------------------------------------------

int Focusable::NeedToSave()
{
    if (!m_pImpl)
        return 0;
    ValueLocker values(m_pImpl->m_csValues);
    return m_pImpl->m_bChanged;
}

int Focusable::IsItemChanged(int position, int)
{
    if (!m_pImpl)
        return 0;
    ValueLocker values(m_pImpl->m_csValues);
    if (position < FIELD_RECEIVEDATE)
        return m_pImpl->m_bChanged;
    Item* item = GetItem(position);
    return item ? item->IsItemChanged() : 0;
}

void Focusable::ChangeItemChangeStatus(int position, int flag)
{
    if (!m_pImpl)
        return;
    ValueLocker values(m_pImpl->m_csValues);
    // Raising a mark counts as an edit, so a save that is already running will not clear it in
    // FocusableSavedAt. Lowering one does not count. Past position 0 only the item's mark moves,
    // and NeedToSave keeps its answer.
    if (flag)
        ++m_pImpl->m_iChangeCount;
    if (position < 1) {
        m_pImpl->m_bChanged = flag ? 1 : 0;
        return;
    }
    if (Item* item = GetItem(position))
        item->SetItemChanged(flag);
}

// A writer asks for this before it collects the texts. Asked afterwards, an edit made in between
// would be in the count but not in the texts, and FocusableSavedAt would clear its mark unsaved.
quint64 Focusable::GetChangeCount()
{
    if (!m_pImpl)
        return 0;
    ValueLocker values(m_pImpl->m_csValues);
    return m_pImpl->m_iChangeCount;
}

void Focusable::FocusableSavedAt(quint64 changeCount, const QList<int>& positions)
{
    if (!m_pImpl)
        return;
    ValueLocker values(m_pImpl->m_csValues);
    // The record has moved on since the writer took its count, for instance through a copy into
    // it: taken at 7, now 8. What was written is no longer what is held, so the marks stay and the
    // next save writes the record again.
    if (m_pImpl->m_iChangeCount != changeCount)
        return;
    if (std::is_sorted(positions.cbegin(), positions.cend())) {
        // Rising positions (a store's write lists them so) meet the table's values in
        // one walk of both.
        const int* position = positions.constData();
        const int* const end = position + positions.size();
        // The position pointer only moves forward, which is why the list must be sorted. With
        // positions {2, 5} and values at 1, 2, 3 and 5, value 1 finds no match, 2 is cleared, 3
        // moves the pointer on to 5, and 5 is cleared.
        m_pImpl->m_aItems.ForEach([&](qsizetype index, Item* item) {
            while (position != end && *position < index + 1)
                ++position;
            if (position != end && *position == index + 1)
                item->SetItemChanged(0);
        });
    } else {
        for (int position : positions) {
            if (Item* item = GetItem(position))
                item->SetItemChanged(0);
        }
    }
    m_pImpl->m_bChanged = 0;
}

void Focusable::FocusableSaved()
{
    if (!m_pImpl)
        return;
    ValueLocker values(m_pImpl->m_csValues);
    // Lowers the record's mark alone; the marks of the single values and the change count stay as
    // they are.
    m_pImpl->m_bChanged = 0;
}

void Focusable::UpdateNeeded()
{
    if (!m_pImpl)
        return;
    ValueLocker values(m_pImpl->m_csValues);
    m_pImpl->MarkChanged();
    // Once an item is marked changed, ItemFieldText trusts its native value over its text. A
    // double still unparsed with the text "3.5" would then be written as "0.000000", so each value
    // is brought up before its mark is set.
    m_pImpl->m_aItems.ForEach([](qsizetype, Item* item) {
        // The native value must be known before the text is rebuilt from it.
        if (auto* p = ItemAs<IntItem>(item))
            p->GetInt();
        else if (auto* p = ItemAs<LongItem>(item))
            p->GetLong();
        else if (auto* p = ItemAs<DoubleItem>(item))
            ParseDoubleItem(p);
        else if (auto* p = ItemAs<DateItem>(item))
            p->GetDateTime();
        item->SetItemChanged(1);
    });
}

// ---- persistence and XML forms ----------------------------------------------------------

PrintTemplate* Focusable::PrintFocusableBackup()
{
    GlobalRelationsCtrl* relations = GlobalRelationsCtrl::GetGlobalRelationsCtrl();
    // The record's relation does the printing. Without the global relations or a relation of this
    // kind the answer is null, so callers have to test it.
    Relation* relation = relations ? relations->GetRelation(GetFocusableRelation()) : nullptr;
    return relation ? relation->PrintFocusableBackup(this) : nullptr;
}

PrintTemplate* Focusable::DecorateFocusable(int escape)
{
    GlobalRelationsCtrl* relations = GlobalRelationsCtrl::GetGlobalRelationsCtrl();
    Relation* relation = relations ? relations->GetRelation(GetFocusableRelation()) : nullptr;
    return relation ? relation->DecorateFocusable(this, escape) : nullptr;
}

// ---- copies -------------------------------------------------------------------------------

Focusable* Focusable::CreateCopyFocusable(int full)
{
    // The copy belongs to no database and is the caller's to delete. If this record has no impl,
    // CopyFocusable finds nothing to take and the copy stays empty.
    auto* copy = new Focusable(GetFocusableRelation(), nullptr);
    copy->CopyFocusable(this, full);
    return copy;
}

void Focusable::CopyFocusable(Focusable* source, int full)
{
    if (!m_pImpl)
        m_pImpl = new FocusableImpl(-1, nullptr);
    // Copying a record onto itself has nothing to do, and a full copy would add its list of header
    // holders to itself.
    if (!source || !source->m_pImpl || source == this)
        return;
    FocusableImpl& from = *source->m_pImpl;
    FocusableImpl& to = *m_pImpl;
    // Both value locks at once, taken so that two copies crossing each other never wait
    // on one another.
    std::scoped_lock values(from.m_csValues, to.m_csValues);
    // A save running on this record now wrote values that are not these.
    ++to.m_iChangeCount;
    // A plain copy takes the GUID, the relation and the values. A full one also takes the record's
    // standing: slot, originating controller, header holders, reservation count and change mark.
    // The source's holders are added to those the target already has. The database is not copied
    // in either case.
    if (full) {
        if (from.m_iDBSlotIndex != -1)
            to.m_iDBSlotIndex = from.m_iDBSlotIndex;
        to.m_iOriginedRCID = from.m_iOriginedRCID;
        if (from.m_pHeaderPossessors) {
            if (!to.m_pHeaderPossessors)
                to.m_pHeaderPossessors = new QList<qint16>;
            to.m_pHeaderPossessors->append(*from.m_pHeaderPossessors);
        }
        if (from.m_iUsageCount != -1)
            to.m_iUsageCount = from.m_iUsageCount;
        to.m_bChanged = from.m_bChanged;
    }
    to.m_sGUID = from.m_sGUID;
    if (from.m_iRelation != -1)
        to.m_iRelation = from.m_iRelation;
    if (from.m_aItems.isEmpty())
        return;
    // A target table smaller than the source's is emptied and extended to the same size, so the
    // loop at the end finds a slot for each source value.
    if (to.m_aItems.size() < from.m_aItems.size()) {
        to.m_aItems.DeleteAll();
        to.m_aItems.Extend(from.m_aItems.size());
    }
    if (full) {
        // A full copy leaves no value the source lacks.
        std::vector<qsizetype> absent;
        // The positions are gathered first and emptied afterwards, because taking values out
        // during the walk would change the table that ForEach is going through.
        to.m_aItems.ForEach([&](qsizetype i, Item*) {
            if (i < from.m_aItems.size() && !from.m_aItems.Get(i))
                absent.push_back(i);
        });
        for (qsizetype i : absent)
            delete to.m_aItems.Exchange(i, nullptr);
    }
    // A value the target already has is updated in place; an empty slot gets a fresh copy and not
    // the source's pointer, since each record deletes its own items.
    from.m_aItems.ForEach([&](qsizetype i, Item* value) {
        if (Item* own = to.m_aItems.Get(i))
            own->SetItem(value);
        else
            to.m_aItems.Exchange(i, value->CreateCopyItem());
    });
}

// Takes over the source's entire state, locks and reservation count included, and copies nothing.
// The source is left without an impl and then answers like a link record; the target's former
// state is deleted. No lock is taken, so neither record may be in use on another thread.
void Focusable::MoveFocusableImpl(Focusable* source)
{
    if (!source || source == this)
        return;
    FocusableImpl* previous = m_pImpl;
    m_pImpl = source->m_pImpl;
    source->m_pImpl = nullptr;
    delete previous;
}

// ---- post fields ----------------------------------------------------------------------

QString Focusable::GetPostField(int position, bool withHelpKinds)
{
    // The same position can hold another field in other kinds of record, so a kind that is not
    // allowed gets an empty text and not some unrelated value. withHelpKinds lets in the help
    // sections and topics, which share the title position with posts.
    const int relation = GetFocusableRelation();
    const bool post = IsPostRelation(relation) || relation == RELATION_LINK;
    const bool help = relation == RELATION_HELPSECTION || relation == RELATION_HELPTOPIC;
    if (!post && !(withHelpKinds && help))
        return QString();
    return GetFieldString(position, 0);
}

void Focusable::SetPostField(int position, const QString& text, bool withHelpKinds)
{
    // Applies the same test of kinds as GetPostField. A record of another kind is left as it is
    // and is not marked changed.
    const int relation = GetFocusableRelation();
    const bool post = IsPostRelation(relation) || relation == RELATION_LINK;
    const bool help = relation == RELATION_HELPSECTION || relation == RELATION_HELPTOPIC;
    if (post || (withHelpKinds && help))
        SetValueStr(position, text, 1);
}

QString Focusable::GetPostTitle()
{
    return GetPostField(POST_TITLE, true);
}

void Focusable::SetPostTitle(const QString& title)
{
    SetPostField(POST_TITLE, title, true);
}

QString Focusable::GetFocusableTitle()
{
    return GetPostTitle();
}

QString Focusable::GetPostLink()
{
    return GetPostField(POST_LINK, false);
}

QString Focusable::GetPostDescription()
{
    return GetPostField(POST_DESC, false);
}

QString Focusable::GetPostEncodedContent()
{
    return GetPostField(POST_ENCODEDCONTENT, false);
}

QString Focusable::GetPostAuthorName()
{
    return GetPostField(POST_AUTHORS, false);
}

QString Focusable::GetPostCategory()
{
    return GetPostField(POST_CATEGORIES, false);
}

QString Focusable::GetPostPublishedChannel()
{
    return GetPostField(POST_SOURCECHANNEL, false);
}

void Focusable::SetPostPublishedChannel(const QString& channel)
{
    SetPostField(POST_SOURCECHANNEL, channel, false);
}

OleDateTime Focusable::GetPostPublicationDate()
{
    const int relation = GetFocusableRelation();
    if (!IsPostRelation(relation) && relation != RELATION_LINK)
        return OleDateTime::Invalid();
    return GetFieldDate(FIELD_PUBLICATIONDATE);
}

OleDateTime Focusable::GetPostReceivedDate()
{
    const int relation = GetFocusableRelation();
    if (!IsPostRelation(relation) && relation != RELATION_LINK)
        return OleDateTime::Invalid();
    return GetFieldDate(FIELD_RECEIVEDATE);
}

QString Focusable::GetFocusableTags_InStr()
{
    // RSS and Atom posts keep their tags at different positions, so the kind has to pick the
    // position here; GetPostField takes one position for both.
    switch (GetFocusableRelation()) {
    case RELATION_RSSPOST:
        return GetFieldString(RSSPOST_TAGS, 0);
    case RELATION_ATOMPOST:
        return GetFieldString(ATOMPOST_TAGS, 0);
    default:
        return QString();
    }
}

void Focusable::SetFocusableTags_InStr(const QString& tags)
{
    switch (GetFocusableRelation()) {
    case RELATION_RSSPOST:
        SetValueStr(RSSPOST_TAGS, tags, 1);
        break;
    case RELATION_ATOMPOST:
        SetValueStr(ATOMPOST_TAGS, tags, 1);
        break;
    default:
        break;
    }
}

void Focusable::GetPostAuthorNames(QStringList* names, const QString&)
{
    const int relation = GetFocusableRelation();
    if (!names || !IsPostRelation(relation))
        return;
    // The split comes before the unescaping, so a bar within a name does not cut it in two. For an
    // Atom post "Ann;x|Bob;y" gives Ann and Bob. Names are added to what the list already holds,
    // and empty ones are left out.
    const QStringList entries = GetFieldString(POST_AUTHORS, 0).split(Bar);
    for (const QString& entry : entries) {
        // An Atom entry is the name followed by further parts after ";".
        const QString name
            = UnescapeBar(relation == RELATION_ATOMPOST ? entry.section(u';', 0, 0) : entry);
        if (!name.isEmpty())
            names->append(name);
    }
}

void Focusable::GetPostCategories(QStringList* categories, const QString& separators)
{
    if (!categories)
        return;
    QString text = IsPostFocusable() ? GetFieldString(POST_CATEGORIES, 0) : QString();
    // Each character of separators ends a category, in addition to the bar. They are all rewritten
    // as bars so that one split can do the rest: with "," the text "a,b|c" becomes "a|b|c|" and
    // gives a, b and c.
    if (!separators.isEmpty() && separators != Bar) {
        QString own = separators;
        own.remove(u'|');
        QString rebuilt;
        qsizetype start = 0;
        // The index runs one past the last character, so that the piece after the final separator
        // is added too.
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i < text.size() && !own.contains(text[i]))
                continue;
            rebuilt += text.mid(start, i - start) + Bar;
            start = i + 1;
        }
        text = rebuilt;
    }
    // SkipEmptyParts drops the empty piece behind the closing bar of the rebuilt text, as well as
    // those between two separators in a row.
    for (const QString& piece : text.split(Bar, Qt::SkipEmptyParts))
        categories->append(piece);
}
