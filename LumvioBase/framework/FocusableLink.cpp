/*
 * Implements a record that keeps its identity, the location of its target, its header holds and a
 * link status in FocusableLinkImpl, and passes the rest on through m_pTarget. Filling the fields
 * from the store (SetValue, SetValue_wStr, SetFocusableLink) leaves that pointer alone; PreLoading
 * then turns GUID, store id and slot into a target. While the pointer is null, forwarded getters
 * answer fixed fallbacks and forwarded setters do nothing. Reserve and Release act on the target
 * alone, while ReserveHeader and ReleaseHeader also hold the link, whose last header release
 * deletes it. Either kind of release may make the target delete itself, and the pointer is then
 * cleared.
 */
#include "framework/FocusableLink.h"

#include "database/ABrixDB.h"
#include "database/Item.h"
#include "database/RelationIds.h"
#include "feeds/PrintTemplate.h"
#include "framework/FrameworkConstants.h"
#include "platform/Locks.h"

#include <mutex>
#include <utility>

namespace {
// Positions below this one are the link record's own fields.
constexpr int LinkFieldCount = 4;
// Answers of a link without target, for the views that show it.
constexpr int NoTargetStatusImage = 4;
constexpr int NoTargetFocusableImage = 2;
}

// The link's own state, separate from what the base class holds: the base is constructed with
// relation -1 and no store, and the overrides below read this object instead.
class FocusableLinkImpl {
public:
    // Frees the holder list only; the pending text is freed by ~FocusableLink, and the target is
    // not owned.
    virtual ~FocusableLinkImpl() { delete m_pHeaderPossessors; }

    // One entry per ReserveHeader call, so an id may appear more than once. Null stands for no
    // holds: ReleaseHeader deletes the list when it empties, and IsInUse relies on that by testing
    // the pointer alone.
    QList<qint16>* m_pHeaderPossessors = nullptr;
    QString m_sGUID;
    int m_bSavable = 1;
    // One flag for the link's whole record, not one per field.
    int m_bChanged = 0;
    // Field 1 and field 2 while the store delivers them in pieces.
    std::pair<QString, QString>* m_pPendingText = nullptr;
    // The store that holds the link's own record, needed by DeleteFocusable. The target's store is
    // known by m_iTargetDBID instead.
    ABrixDB* m_pDB = nullptr;
    qint16 m_iRelation = RELATION_LINK;
    qint16 m_iOriginedRCID = -1;
    qint16 m_iUsageCount = 0;
    qint16 m_iLinkStatus = 0;
    qint16 m_iTargetDBID = -1;
    // The slot of the target in its store; the link's own slot is the next member. The two must
    // not be mixed up, since PreLoading looks the target up by this one.
    int m_iTargetSlotIndex = -1;
    int m_iDBSlotIndex = -1;
    // Not owned. It is valid only while someone keeps the target alive, so every release that
    // reports the target gone must set it to null.
    Focusable* m_pTarget = nullptr;
    // Held by ReserveHeader and ReleaseHeader across the call into the target as well, so the
    // order is the link's lock first, then whatever the target takes.
    RecursiveLock m_csLock;
};

// Without keep, only the target's location is copied and GetLinkedFocusable answers null until
// PreLoading or SetLinkedFocusable supplies the pointer. With keep, the caller must see to it that
// the target outlives its use here.
FocusableLink::FocusableLink(Focusable* target, int keep)
    : Focusable(-1, nullptr)
    , m_pLinkImpl(new FocusableLinkImpl)
{
    if (!target)
        return;
    // During construction this runs the link's own SetGUID, so a non-empty GUID also marks the
    // link changed.
    SetGUID(target->GetGUID());
    // A target without a store leaves the store id at -1. A target that is itself a link does so
    // too, because its GetDB answers null.
    if (ABrixDB* database = target->GetDB())
        m_pLinkImpl->m_iTargetDBID = static_cast<qint16>(database->GetDBID());
    m_pLinkImpl->m_iTargetSlotIndex = target->GetDBSlotIndex();
    if (keep)
        m_pLinkImpl->m_pTarget = target;
}

// Does not release the target: a reservation made through SetLinkedFocusable or Reserve has to be
// given back through Release before the link goes.
FocusableLink::~FocusableLink()
{
    if (m_pLinkImpl)
        delete m_pLinkImpl->m_pPendingText;
    delete m_pLinkImpl;
}

// The size of the fixed part only, without the holder list, pending text or string data. It is
// answered here because the type is complete only in this file.
int FocusableLink::GetFocusableLinkImplSize()
{
    return static_cast<int>(sizeof(FocusableLinkImpl));
}

void FocusableLink::SetLinkedFocusable(Focusable* target)
{
    if (!m_pLinkImpl || !target)
        return;
    SetGUID(target->GetGUID());
    if (ABrixDB* database = target->GetDB())
        m_pLinkImpl->m_iTargetDBID = static_cast<qint16>(database->GetDBID());
    m_pLinkImpl->m_pTarget = target;
    m_pLinkImpl->m_iTargetSlotIndex = target->GetDBSlotIndex();
    // Balanced by one Release on the link, which is passed to the target.
    target->Reserve();
}

// Copies the location without looking the target up, so m_pTarget stays as it was until
// PreLoading. The GUID is assigned directly rather than through SetGUID, so m_bChanged is not
// raised by reading a stored link.
void FocusableLink::SetFocusableLink(Focusable* record)
{
    if (!m_pLinkImpl || !record)
        return;
    m_pLinkImpl->m_iTargetSlotIndex = record->GetFieldInt(LINK_TARGETSLOT);
    m_pLinkImpl->m_iTargetDBID = static_cast<qint16>(record->GetFieldInt(LINK_TARGETDBID));
    m_pLinkImpl->m_sGUID = record->GetGUID();
    m_pLinkImpl->m_iDBSlotIndex = record->GetDBSlotIndex();
    m_pLinkImpl->m_iRelation = static_cast<qint16>(record->GetFocusableRelation());
}

Focusable* FocusableLink::GetLinkedFocusable()
{
    return m_pLinkImpl ? m_pLinkImpl->m_pTarget : nullptr;
}

int FocusableLink::GetFocusableLinkStatus()
{
    return m_pLinkImpl ? m_pLinkImpl->m_iLinkStatus : 0;
}

int FocusableLink::LoadFocusable(DBTaskItem* task)
{
    Focusable* target = GetLinkedFocusable();
    return target && target->LoadFocusable(task, 0) ? 1 : 0;
}

// ---- what the link keeps itself ---------------------------------------------------------

QString FocusableLink::GetGUID()
{
    return m_pLinkImpl ? m_pLinkImpl->m_sGUID : QString();
}

void FocusableLink::SetGUID(const QString& guid)
{
    // Setting the same GUID again must not mark the link changed.
    if (!m_pLinkImpl || m_pLinkImpl->m_sGUID == guid)
        return;
    m_pLinkImpl->m_sGUID = guid;
    m_pLinkImpl->m_bChanged = 1;
}

int FocusableLink::GetDBSlotIndex()
{
    return m_pLinkImpl ? m_pLinkImpl->m_iDBSlotIndex : -1;
}

void FocusableLink::SetDBSlotIndex(int slot)
{
    if (m_pLinkImpl)
        m_pLinkImpl->m_iDBSlotIndex = slot;
}

void FocusableLink::SetDB(ABrixDB* database)
{
    if (m_pLinkImpl)
        m_pLinkImpl->m_pDB = database;
}

ABrixDB* FocusableLink::GetDB()
{
    // The link answers no store, so that what it shows is its target's.
    return nullptr;
}

// Removes the link's own record and leaves the target alone. A link that is not savable counts as
// deleted and answers 1 without touching a store; one without a store answers 0.
int FocusableLink::DeleteFocusable()
{
    if (!m_pLinkImpl)
        return 0;
    if (!m_pLinkImpl->m_bSavable)
        return 1;
    if (!m_pLinkImpl->m_pDB)
        return 0;
    // Uses m_pDB directly, since GetDB answers null for a link. On failure the store and slot are
    // kept, so the call can be repeated; only success clears them.
    if (!m_pLinkImpl->m_pDB->deleteFocusableSlot(this, nullptr, nullptr))
        return 0;
    m_pLinkImpl->m_pDB = nullptr;
    m_pLinkImpl->m_iDBSlotIndex = -1;
    return 1;
}

QList<qint16>* FocusableLink::GetHeaderPossessors()
{
    return m_pLinkImpl ? m_pLinkImpl->m_pHeaderPossessors : nullptr;
}

int FocusableLink::IsInUse()
{
    if (!m_pLinkImpl)
        return 0;
    return m_pLinkImpl->m_iUsageCount > 0 || m_pLinkImpl->m_pHeaderPossessors ? 1 : 0;
}

int FocusableLink::GetOriginedResourceControllerID()
{
    return m_pLinkImpl ? m_pLinkImpl->m_iOriginedRCID : -1;
}

void FocusableLink::SetOriginedResourceControllerID(int id, int)
{
    if (!m_pLinkImpl)
        return;
    m_pLinkImpl->m_iOriginedRCID = static_cast<qint16>(id);
    // The origin of the link becomes a header hold on the target, not the target's origin, which
    // GetSourceResourceControllerID still reports.
    if (m_pLinkImpl->m_pTarget)
        m_pLinkImpl->m_pTarget->ReserveHeader(id);
}

void FocusableLink::ReserveHeader(int controllerID)
{
    if (!m_pLinkImpl)
        return;
    // Covers both the target's hold and the link's list, so that a ReleaseHeader on another thread
    // cannot see one without the other.
    RecursiveLockGuard guard(m_pLinkImpl->m_csLock);
    if (m_pLinkImpl->m_pTarget)
        m_pLinkImpl->m_pTarget->ReserveHeader(controllerID);
    if (!m_pLinkImpl->m_pHeaderPossessors)
        m_pLinkImpl->m_pHeaderPossessors = new QList<qint16>;
    m_pLinkImpl->m_pHeaderPossessors->append(static_cast<qint16>(controllerID));
}

// Drops one hold of the controller on the target and on the link, and deletes the link when
// nothing holds it any more. After an answer of 1 the link is gone and the caller must not touch
// it. For example, after ReserveHeader(7) twice with no origin set, the list is [7, 7]: the first
// release leaves [7] and answers 0, the second finds the last hold and answers 1.
int FocusableLink::ReleaseHeader(int controllerID)
{
    FocusableLinkImpl* d = m_pLinkImpl;
    if (!d)
        return 0;
    std::unique_lock<RecursiveLock> lock(d->m_csLock);
    // An answer other than 0 means the target deleted itself, so the pointer would dangle if it
    // were kept.
    if (d->m_pTarget && d->m_pTarget->ReleaseHeader(controllerID))
        d->m_pTarget = nullptr;
    // True when this controller is the sole hold: either the origin with no holder list, or the
    // single list entry with no origin.
    const auto lastHold = [&] {
        if (d->m_iUsageCount != 0)
            return false;
        if (!d->m_pHeaderPossessors)
            return d->m_iOriginedRCID == controllerID;
        return d->m_pHeaderPossessors->size() == 1
            && d->m_pHeaderPossessors->front() == controllerID && d->m_iOriginedRCID == -1;
    };
    if (lastHold()) {
        // The lock is a member of the state that the destructor frees, so it must be let go first;
        // otherwise the guard would unlock freed memory on return.
        lock.unlock();
        delete this;
        return 1;
    }
    if (QList<qint16>* holders = d->m_pHeaderPossessors) {
        // Removes one entry only, so a controller that reserved twice still holds the link once.
        holders->removeOne(static_cast<qint16>(controllerID));
        if (holders->isEmpty()) {
            delete holders;
            d->m_pHeaderPossessors = nullptr;
        }
    }
    if (d->m_iOriginedRCID == controllerID)
        d->m_iOriginedRCID = -1;
    // Reached when this call removed the remaining holds one after the other, for instance an
    // origin of 7 together with the list [7]. It also deletes a link that had no holds to begin
    // with.
    if (!d->m_pHeaderPossessors && d->m_iUsageCount == 0 && d->m_iOriginedRCID == -1) {
        lock.unlock();
        delete this;
        return 1;
    }
    return 0;
}

void FocusableLink::ReSetFocusableStatus(int set, int clear)
{
    if (!m_pLinkImpl)
        return;
    if (set & FOCUSABLE_STATUS_LINK_DELETED) {
        m_pLinkImpl->m_iLinkStatus = static_cast<qint16>(m_pLinkImpl->m_iLinkStatus | set);
        // The deleted mark belongs to this link, so it is taken out before the rest is forwarded;
        // the target, which other links may share, is not marked by it.
        set &= ~FOCUSABLE_STATUS_LINK_DELETED;
    }
    // Handled after the set part, so a deleted bit present in both arguments ends up cleared.
    if (clear & FOCUSABLE_STATUS_LINK_DELETED) {
        m_pLinkImpl->m_iLinkStatus
            = static_cast<qint16>(m_pLinkImpl->m_iLinkStatus & ~FOCUSABLE_STATUS_LINK_DELETED);
        clear &= ~FOCUSABLE_STATUS_LINK_DELETED;
    }
    if (m_pLinkImpl->m_pTarget)
        m_pLinkImpl->m_pTarget->ReSetFocusableStatus(set, clear);
}

void FocusableLink::FocusableSaved()
{
    if (m_pLinkImpl)
        m_pLinkImpl->m_bChanged = 0;
}

// Positions from LinkFieldCount (4) up are ignored here. For positions 0 to 3 the flag is set or
// cleared for the link as a whole.
void FocusableLink::ChangeItemChangeStatus(int position, int flag)
{
    if (m_pLinkImpl && position < LinkFieldCount)
        m_pLinkImpl->m_bChanged = flag;
}

// The change count is not compared, and the flag ends up cleared whichever positions are given,
// even for an empty list.
void FocusableLink::FocusableSavedAt(quint64, const QList<int>& positions)
{
    // A link's own values are its identity and target, which only its owner sets.
    for (int position : positions)
        ChangeItemChangeStatus(position, 0);
    FocusableSaved();
}

// Answers 0 even while m_bChanged is set; that flag is visible through IsItemChanged with link
// set.
int FocusableLink::NeedToSave()
{
    return 0;
}

// With link set, the position makes no difference, because one flag covers all the link's fields.
int FocusableLink::IsItemChanged(int position, int link)
{
    if (!m_pLinkImpl)
        return 0;
    if (link)
        return m_pLinkImpl->m_bChanged;
    return m_pLinkImpl->m_pTarget ? m_pLinkImpl->m_pTarget->IsItemChanged(position, 1) : 0;
}

// With link set, answers the text form of the link's own fields, the numbers in decimal, and an
// empty string for other positions. Otherwise the position is one of the target's fields.
QString FocusableLink::GetFieldString(int position, int link)
{
    if (!m_pLinkImpl)
        return QString();
    if (!link)
        return m_pLinkImpl->m_pTarget ? m_pLinkImpl->m_pTarget->GetFieldString(position, 0)
                                      : QString();
    switch (position) {
    case FIELD_GUID:
        return m_pLinkImpl->m_sGUID;
    case LINK_TARGETDBID:
        return QString::number(m_pLinkImpl->m_iTargetDBID);
    case LINK_TARGETSLOT:
        return QString::number(m_pLinkImpl->m_iTargetSlotIndex);
    default:
        return QString();
    }
}

// With link set the answer is 4, with or without a target; otherwise it is the target's count, or
// 0 without one.
int FocusableLink::GetFieldCount(int link)
{
    if (link)
        return LinkFieldCount;
    return GetLinkedFocusable() ? GetLinkedFocusable()->GetFieldCount(0) : 0;
}

int FocusableLink::IsFieldActive(int position, int link)
{
    if (link)
        return position < LinkFieldCount ? 1 : 0;
    return GetLinkedFocusable() ? GetLinkedFocusable()->IsFieldActive(position, 1) : 0;
}

// Takes a field from the store, whole or in pieces, and leaves m_bChanged alone. The first-piece
// argument is not looked at: GUID pieces are appended to the current GUID, which therefore has to
// be empty before the first of them.
void FocusableLink::SetValue(
    int position, int, const QString& piece, int chunked, int, int lastPiece)
{
    if (!m_pLinkImpl)
        return;
    FocusableLinkImpl* d = m_pLinkImpl;
    if (position == FIELD_GUID) {
        d->m_sGUID = chunked ? d->m_sGUID + piece : piece;
        return;
    }
    if (position != LINK_TARGETDBID && position != LINK_TARGETSLOT)
        return;
    const bool first = position == LINK_TARGETDBID;
    QString text = piece;
    // A number can be parsed only once complete, so its pieces collect in m_pPendingText. For a
    // target slot sent as "12" and then "34" as the last piece, the first call stores "12" and
    // returns; the second makes "1234", empties the pending text and sets the slot to 1234.
    if (chunked) {
        if (!d->m_pPendingText)
            d->m_pPendingText = new std::pair<QString, QString>;
        QString& pending = first ? d->m_pPendingText->first : d->m_pPendingText->second;
        pending += piece;
        if (!lastPiece)
            return;
        text = std::exchange(pending, QString());
        const QString& other = first ? d->m_pPendingText->second : d->m_pPendingText->first;
        // The two fields share one pair, so it is freed only when the other has no pieces waiting;
        // its text would be lost otherwise.
        if (other.isEmpty()) {
            delete d->m_pPendingText;
            d->m_pPendingText = nullptr;
        }
    }
    if (first)
        d->m_iTargetDBID = static_cast<qint16>(Item::ParseInt(text));
    else
        d->m_iTargetSlotIndex = Item::ParseInt(text);
}

// The whole-text counterpart of SetValue: it replaces the value at once, does not mark the link
// changed, and ignores positions other than the three link fields.
void FocusableLink::SetValue_wStr(int position, int, const QString& text)
{
    if (!m_pLinkImpl)
        return;
    if (position == FIELD_GUID)
        m_pLinkImpl->m_sGUID = text;
    else if (position == LINK_TARGETDBID)
        m_pLinkImpl->m_iTargetDBID = static_cast<qint16>(Item::ParseInt(text));
    else if (position == LINK_TARGETSLOT)
        m_pLinkImpl->m_iTargetSlotIndex = Item::ParseInt(text);
}

void FocusableLink::PreSaving() { }

// Turns the stored location into a target pointer. It needs GUID, store id and slot to be filled
// first, and overwrites the earlier pointer even when the lookup finds nothing, in which case it
// answers 0.
int FocusableLink::PreLoading()
{
    if (!m_pLinkImpl)
        return 0;
    m_pLinkImpl->m_pTarget = Focusable::GetFocusable_wDBLocation(
        m_pLinkImpl->m_sGUID, m_pLinkImpl->m_iTargetDBID, m_pLinkImpl->m_iTargetSlotIndex);
    return m_pLinkImpl->m_pTarget ? 1 : 0;
}

int FocusableLink::GetFocusableRelation()
{
    return RELATION_LINK;
}

// Builds the target's tree and marks it as reached through a link, so the same target shown
// directly carries no such mark. Answers null when there is no target or the target gives no tree.
PrintTemplate* FocusableLink::DecorateFocusable(int escape)
{
    Focusable* target = GetLinkedFocusable();
    if (!target)
        return nullptr;
    PrintTemplate* tree = target->DecorateFocusable(escape);
    if (tree) {
        tree->SetAttribute(QStringLiteral("linked"), QStringLiteral("true"));
        // Reads the link's own status, where ReSetFocusableStatus keeps the deleted bit.
        if (m_pLinkImpl->m_iLinkStatus & FOCUSABLE_STATUS_LINK_DELETED)
            tree->SetAttribute(QStringLiteral("deleted"), QStringLiteral("true"));
    }
    return tree;
}

int FocusableLink::IsFocusableDeleted()
{
    Focusable* target = GetLinkedFocusable();
    if (!target)
        return 0;
    return target->IsFocusableDeleted() || (GetFocusableStatus() & FOCUSABLE_STATUS_LINK_DELETED)
        ? 1
        : 0;
}

// ---- forwarded to the target ------------------------------------------------------------

int FocusableLink::ReleaseTarget(int* deleted)
{
    Focusable* target = GetLinkedFocusable();
    if (!target)
        return 0;
    int gone = 0;
    target->Release(&gone);
    if (gone)
        m_pLinkImpl->m_pTarget = nullptr;
    if (deleted)
        *deleted = 0;
    return 0;
}

int FocusableLink::Release(int* deleted)
{
    return ReleaseTarget(deleted);
}

// Counts on the target, not on the link, so it does not keep the link itself alive; ReserveHeader
// does that.
void FocusableLink::Reserve()
{
    if (Focusable* target = GetLinkedFocusable())
        target->Reserve();
}

int FocusableLink::IsFullyLoaded(int reserve)
{
    Focusable* target = GetLinkedFocusable();
    return target ? target->IsFullyLoaded(reserve) : 0;
}

int FocusableLink::SaveFocusable()
{
    Focusable* target = GetLinkedFocusable();
    return target ? target->SaveFocusable() : 0;
}

int FocusableLink::GetFocusableStatus()
{
    Focusable* target = GetLinkedFocusable();
    return target ? target->GetFocusableStatus() : 0;
}

void FocusableLink::SetFocusableStatus(int bits)
{
    if (Focusable* target = GetLinkedFocusable())
        target->SetFocusableStatus(bits);
}

int FocusableLink::IsPostFocusable()
{
    Focusable* target = GetLinkedFocusable();
    return target ? target->IsPostFocusable() : 0;
}

int FocusableLink::IsTreeItemFocusable()
{
    Focusable* target = GetLinkedFocusable();
    return target ? target->IsTreeItemFocusable() : 0;
}

int FocusableLink::GetStatusImage()
{
    Focusable* target = GetLinkedFocusable();
    return target ? target->GetStatusImage() : NoTargetStatusImage;
}

int FocusableLink::GetFocusableImage()
{
    Focusable* target = GetLinkedFocusable();
    return target ? target->GetFocusableImage() : NoTargetFocusableImage;
}

int FocusableLink::GetFlagImage()
{
    Focusable* target = GetLinkedFocusable();
    return target ? target->GetFlagImage() : FOCUSABLE_IMAGE_NONE;
}

// The origin of the target, as opposed to GetOriginedResourceControllerID, which answers the
// link's own.
int FocusableLink::GetSourceResourceControllerID()
{
    Focusable* target = GetLinkedFocusable();
    return target ? target->GetOriginedResourceControllerID() : -1;
}

OleDateTime FocusableLink::GetReceiveDate()
{
    Focusable* target = GetLinkedFocusable();
    return target ? target->GetReceiveDate() : OleDateTime::Invalid();
}

OleDateTime FocusableLink::GetPublicationDate()
{
    Focusable* target = GetLinkedFocusable();
    return target ? target->GetPublicationDate() : OleDateTime::Invalid();
}

OleDateTime FocusableLink::GetReceiveDateTime()
{
    Focusable* target = GetLinkedFocusable();
    return target ? target->GetReceiveDateTime() : OleDateTime::Invalid();
}

OleDateTime FocusableLink::GetPublicationDateTime()
{
    Focusable* target = GetLinkedFocusable();
    return target ? target->GetPublicationDateTime() : OleDateTime::Invalid();
}

OleDateTime FocusableLink::GetFieldDate(int position)
{
    Focusable* target = GetLinkedFocusable();
    return target ? target->GetFieldDate(position) : OleDateTime::Invalid();
}

void FocusableLink::SetReceiveDateTime(const OleDateTime& date)
{
    if (Focusable* target = GetLinkedFocusable())
        target->SetReceiveDateTime(date);
}

void FocusableLink::SetPublicationDateTime(const OleDateTime& date)
{
    if (Focusable* target = GetLinkedFocusable())
        target->SetPublicationDateTime(date);
}

int FocusableLink::GetFieldInt(int position)
{
    Focusable* target = GetLinkedFocusable();
    return target ? target->GetFieldInt(position) : -1;
}

// Without a target this and the GetValue methods after it answer 0 and leave the output untouched,
// so callers must check the result before reading it.
int FocusableLink::GetValueStr(int position, QString* value)
{
    Focusable* target = GetLinkedFocusable();
    return target ? target->GetValueStr(position, value) : 0;
}

int FocusableLink::GetValueInt(int position, int* value)
{
    Focusable* target = GetLinkedFocusable();
    return target ? target->GetValueInt(position, value) : 0;
}

int FocusableLink::GetValueDouble(int position, double* value)
{
    Focusable* target = GetLinkedFocusable();
    return target ? target->GetValueDouble(position, value) : 0;
}

int FocusableLink::GetValueDate(int position, OleDateTime* value)
{
    Focusable* target = GetLinkedFocusable();
    return target ? target->GetValueDate(position, value) : 0;
}

int FocusableLink::GetValueBOOL(int position, int* value)
{
    Focusable* target = GetLinkedFocusable();
    return target ? target->GetValueBOOL(position, value) : 0;
}

// This and the SetValue methods after it, down to SetValueBOOL, write into the target and leave
// the link's fields and changed flag alone. Without a target the value is dropped silently.
void FocusableLink::SetValueStr(int position, const QString& value, int changed)
{
    if (Focusable* target = GetLinkedFocusable())
        target->SetValueStr(position, value, changed);
}

void FocusableLink::SetValueInt(int position, int value, int changed)
{
    if (Focusable* target = GetLinkedFocusable())
        target->SetValueInt(position, value, changed);
}

void FocusableLink::SetValueDouble(int position, double value, int changed)
{
    if (Focusable* target = GetLinkedFocusable())
        target->SetValueDouble(position, value, changed);
}

void FocusableLink::SetValueDate(int position, const OleDateTime& value, int changed)
{
    if (Focusable* target = GetLinkedFocusable())
        target->SetValueDate(position, value, changed);
}

void FocusableLink::SetValueBOOL(int position, int value, int changed)
{
    if (Focusable* target = GetLinkedFocusable())
        target->SetValueBOOL(position, value, changed);
}

int FocusableLink::IsFieldItemSame(int position, Item* value)
{
    Focusable* target = GetLinkedFocusable();
    return target ? target->IsFieldItemSame(position, value) : 0;
}

int FocusableLink::GetFieldType(int position)
{
    Focusable* target = GetLinkedFocusable();
    return target ? target->GetFieldType(position) : 0;
}

// The copy is made by the target, so the caller gets what the target creates rather than a second
// link.
Focusable* FocusableLink::CreateCopyFocusable(int full)
{
    Focusable* target = GetLinkedFocusable();
    return target ? target->CreateCopyFocusable(full) : nullptr;
}

// Overwrites the target's content from the source; the link's GUID and target location stay as
// they are.
void FocusableLink::CopyFocusable(Focusable* source, int full)
{
    if (Focusable* target = GetLinkedFocusable())
        target->CopyFocusable(source, full);
}

void FocusableLink::PerformMaintenance(int key)
{
    if (Focusable* target = GetLinkedFocusable())
        target->PerformMaintenance(key);
}
