// Operations on posts of any store: status changes, deletion with copies to the Trash
// Bin, moves and copies into another bin, and the conversion of parsed posts into
// episodes. The records are grouped by the stores that hold them, and each store gets
// one change record.
#include "controller/ControllerCommands.h"
#include "database/RelationIds.h"
#include "framework/FocusableLink.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "items/BinItem.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "media/SoundCtrl.h"
#include "posts/PostConstants.h"
#include "posts/PostCtrl.h"
#include "posts/PostStoreServices.h"

#include <QMutexLocker>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

// Maps the key of a record being deleted to the number of the DeleteFocusables call that claimed
// it. A call adds its keys while it scans its entries and takes them out at its very end, under
// m_csDeletedPosts.
QHash<QString, int> PostCtrl::m_mDeletedPostsGUIDs;
QMutex PostCtrl::m_csDeletedPosts;

namespace {
// Incremented before use, so the first call gets 1. DeleteFocusables relies on 0 not being a call
// number when it looks up a key that may be missing.
std::atomic<int> s_nDeletionCall { 0 };

bool IsLink(Focusable* record)
{
    return record->GetFocusableRelation() == RELATION_LINK;
}

// The record a link stands for; the record itself otherwise. Null for a link whose
// target is gone.
Focusable* Resolved(Focusable* record)
{
    if (!record || !IsLink(record))
        return record;
    return static_cast<FocusableLink*>(record)->GetLinkedFocusable();
}

// The selection of a call: the single record first, then the array's entries, links
// resolved, nulls and repeats left out.
QList<Focusable*> Selection(Focusable* record, QList<Focusable*>* records)
{
    QList<Focusable*> selection;
    const auto add = [&selection](Focusable* entry) {
        Focusable* target = Resolved(entry);
        // The comparison is by pointer after links are resolved, so a post and two links to it
        // give one entry.
        if (target && !selection.contains(target))
            selection.append(target);
    };
    add(record);
    if (records) {
        for (Focusable* entry : std::as_const(*records))
            add(entry);
    }
    return selection;
}

// Loads each record fully and keeps one reservation on it until the hold goes.
class LoadedRecords {
public:
    explicit LoadedRecords(const QList<Focusable*>& records)
        : m_aRecords(records)
    {
        // There is no separate Reserve here, although the destructor releases each record once
        // whichever branch ran. The balance rests on the two calls made with 1.
        for (Focusable* record : std::as_const(m_aRecords)) {
            if (!record->IsFullyLoaded(1))
                record->LoadFocusable(nullptr, 1);
        }
    }
    ~LoadedRecords()
    {
        for (Focusable* record : std::as_const(m_aRecords))
            record->Release(nullptr);
    }
    // A copied hold would release the same records a second time.
    LoadedRecords(const LoadedRecords&) = delete;
    LoadedRecords& operator=(const LoadedRecords&) = delete;

private:
    QList<Focusable*> m_aRecords;
};

// One change record per controller, in the order the controllers were first met.
class ChangeRecords {
public:
    // The kind counts only when the controller is met for the first time; a later call gets the
    // existing record with its kind unchanged. The returned pointer stays valid while more
    // controllers are added, because the map holds the record through a unique_ptr.
    _struct_RESCTRLNOTIFMSG* For(int controllerID, int kind)
    {
        auto& message = m_mMessages[controllerID];
        if (!message) {
            message = std::make_unique<_struct_RESCTRLNOTIFMSG>();
            message->m_iChangeKind = kind;
            // The map iterates by ascending ID, so the order of meeting is kept apart: controllers
            // met as 7, 3, 7 give 7, 3.
            m_aOrder.append(controllerID);
        }
        return message.get();
    }
    const QList<int>& Order() const { return m_aOrder; }
    _struct_RESCTRLNOTIFMSG* Get(int controllerID) const
    {
        const auto it = m_mMessages.find(controllerID);
        return it == m_mMessages.end() ? nullptr : it->second.get();
    }

private:
    std::map<int, std::unique_ptr<_struct_RESCTRLNOTIFMSG>> m_mMessages;
    QList<int> m_aOrder;
};

// The copy a deleted record leaves in the Trash Bin: its values without the file, which
// stays with the deleted record, and without download state.
Focusable* TrashCopy(Focusable* record)
{
    auto* copy = new PodcastItem(nullptr);
    copy->CopyFocusable(record, 0);
    copy->SetFullyLoaded(1);
    // Records other than episodes are done here; the steps below deal with the download state and
    // the saved file.
    if (record->GetFocusableRelation() != RELATION_EPISODE)
        return copy;
    copy->ReSetFocusableStatus(0, EPISODE_STATUS_DELETE_CLEARS);
    copy->SetValueStr(PODCAST_SAVEDFILE, QString(), 1);
    if (auto* episode = dynamic_cast<PodcastItem*>(record))
        episode->SetEpisodeFileDeletable(0);
    return copy;
}

// The store's ID is part of the key, so the same GUID in stores 12 and 15 gives two keys, and
// deleting one record does not block deleting the other.
QString DeletionKey(Focusable* record)
{
    return QStringLiteral("%1:%2")
        .arg(record->GetOriginedResourceControllerID())
        .arg(record->GetGUID());
}

// The target bin's store, created when missing; null for a bin without one.
PostCtrl* TargetStore(BinItem* target)
{
    return target ? target->GetPostCtrl(0) : nullptr;
}
}

// ---- status changes -----------------------------------------------------------------------------

void PostCtrl::UpdateFocusables(
    Focusable* record, QList<Focusable*>* records, int setMask, int clearMask)
{
    if (!record && !records)
        return;
    // An entry takes part when it has none of the bits to set and at least one of the bits to
    // clear; a zero mask sets no condition. With set mask 4 and clear mask 2, status 2 passes,
    // while 6 fails on the first test and 0 on the second. The entry itself is asked, before a
    // link is resolved.
    const auto takesPart = [setMask, clearMask](Focusable* entry) {
        const int status = entry->GetFocusableStatus();
        return (setMask == 0 || !(status & setMask)) && (clearMask == 0 || (status & clearMask));
    };
    QList<Focusable*> selected;
    if (records) {
        for (Focusable* entry : std::as_const(*records)) {
            if (entry && takesPart(entry))
                selected.append(entry);
        }
    }
    if (record && takesPart(record))
        selected.append(record);

    ChangeRecords changes;
    QList<int> origins;
    QList<std::pair<Focusable*, int>> reserved;
    for (Focusable* entry : std::as_const(selected)) {
        Focusable* target = Resolved(entry);
        if (!target)
            continue;
        // Read before any controller gets its message, since m_mPrevStatus has to carry the status
        // from before the change.
        const int previous = target->GetFocusableStatus();
        // A record counts as newly unread only if it was read before, and as newly read only if it
        // was unread and the call also clears that bit. Otherwise neither counter moves, so
        // setting a state twice does not shift the totals.
        const bool unread
            = (setMask & FOCUSABLE_STATUS_UNREAD) && (previous & FOCUSABLE_STATUS_READ);
        const bool read = (setMask & POST_STATUS_READ_BITS) && (previous & FOCUSABLE_STATUS_UNREAD)
            && (clearMask & FOCUSABLE_STATUS_UNREAD);
        QList<int> ids;
        if (const QList<qint16>* holders = target->GetHeaderPossessors()) {
            for (qint16 id : *holders)
                ids.append(id);
        }
        const int origin = target->GetOriginedResourceControllerID();
        ids.append(origin);
        if (!origins.contains(origin))
            origins.append(origin);
        for (int id : std::as_const(ids)) {
            // The hold is a temporary that ends with this condition, so it only tests that the
            // controller can be held now. Delivery below takes a fresh hold and skips a controller
            // that has gone by then.
            if (id < 0 || !GlobalResourceCtrl::ControllerHold(id))
                continue;
            _struct_RESCTRLNOTIFMSG* message = changes.For(id, POSTCHANGE_UPDATE);
            // The record may have been selected twice, directly or through a link, or its own
            // store may be among the holders. Skipping it keeps the unread counters and the
            // reservations at one per message.
            if (message->m_aFocusables.contains(target))
                continue;
            message->m_iSetMask = setMask;
            message->m_iClearMask = clearMask;
            message->m_aFocusables.append(target);
            message->m_mPrevStatus.insert(target, previous);
            if (read)
                ++message->m_iUnreadRemoved;
            else if (unread)
                ++message->m_iUnreadAdded;
            // One reservation for each message that carries the record: a post in three messages
            // gets three. They are released after the last UpdateMsg, so no controller is handed a
            // record that an earlier one let go.
            target->Reserve();
            reserved.append({ target, id });
        }
        if (target->GetFocusableRelation() == RELATION_EPISODE)
            SoundCtrl::CheckForPlayableUpdate(target);
    }
    // The holders first, the records' own stores last.
    QList<int> order;
    for (int id : changes.Order()) {
        if (!origins.contains(id))
            order.append(id);
    }
    // With controllers met as 5, 2, 9 and only 2 being the own store of a changed record, the
    // messages go to 5, 9, 2.
    for (int id : changes.Order()) {
        if (origins.contains(id))
            order.append(id);
    }
    for (int id : std::as_const(order)) {
        if (const GlobalResourceCtrl::ControllerHold controller { id })
            controller->UpdateMsg(changes.Get(id));
    }
    for (const auto& [target, id] : std::as_const(reserved))
        target->Release(nullptr);
}

// ---- deletion -----------------------------------------------------------------------------------

bool PostCtrl::IsDeletionRunningElsewhere(const QString& key, int call)
{
    // Takes the lock itself, so a caller must not hold m_csDeletedPosts already. A key claimed by
    // the asking call does not count as running elsewhere.
    QMutexLocker lock(&m_csDeletedPosts);
    const auto it = m_mDeletedPostsGUIDs.constFind(key);
    return it != m_mDeletedPostsGUIDs.constEnd() && it.value() != call;
}

// Groups the records by their own stores, sends each store one delete message and then puts the
// copies into the Trash Bin. The caller's array is edited on the way: links are replaced by their
// targets, and repeats drop out. A nonzero unmarked skips the claim in m_mDeletedPostsGUIDs, as
// MoveFocusables does for posts it has just copied.
void PostCtrl::DeleteFocusables(
    Focusable* record, QList<Focusable*>* records, int toTrash, int unmarked)
{
    toTrash = toTrash && Preferences::GetCurrentPreferencesBoolValue(Setting::TrashBinActivity);
    if (!record && !records)
        return;
    const int call = ++s_nDeletionCall;
    // The array takes precedence: the single record is used only when the array is null or empty.
    QList<Focusable*>* list = records && !records->isEmpty() ? records : nullptr;
    QList<Focusable*> single;
    if (!list && record)
        single.append(record);
    QList<Focusable*>& entries = list ? *list : single;

    // A record deleted already, or whose deletion another call runs, is left out; with
    // the Trash Bin every other record is read whole for its copy.
    std::vector<std::unique_ptr<LoadedRecords>> held;
    // The holds last until the copies have been handed over, so a record stays loaded while
    // TrashCopy reads it and survives its store's DeleteMsg. The index does not advance after a
    // removal, because the next entry has moved into the same place.
    if (toTrash) {
        for (qsizetype i = 0; i < entries.size();) {
            Focusable* target = Resolved(entries[i]);
            if (target
                && (IsDeletionRunningElsewhere(DeletionKey(target), call)
                    || target->IsFocusableDeleted())) {
                entries.removeAt(i);
                continue;
            }
            if (target)
                held.push_back(std::make_unique<LoadedRecords>(QList<Focusable*> { target }));
            ++i;
        }
    }

    ChangeRecords deletions;
    QList<Focusable*> handled;
    QStringList keys;
    QList<Focusable*> trashCopies;
    for (qsizetype i = 0; i < entries.size();) {
        Focusable* entry = entries[i];
        Focusable* target = Resolved(entry);
        if (!target) {
            ++i;
            continue;
        }
        // From here on the caller's array names the record itself and no longer the link.
        entries[i] = target;
        if (target->IsFocusableDeleted()) {
            ++i;
            continue;
        }
        // An array of a link, its post and a second link to that post shrinks to the post alone,
        // which gets one message entry and one copy.
        if (handled.contains(target)) {
            entries.removeAt(i);
            continue;
        }
        if (!unmarked) {
            const QString key = DeletionKey(target);
            if (IsDeletionRunningElsewhere(key, call)) {
                ++i;
                continue;
            }
            // The locker ends with this block, so the next round can call
            // IsDeletionRunningElsewhere, which takes the same mutex.
            QMutexLocker lock(&m_csDeletedPosts);
            m_mDeletedPostsGUIDs.insert(key, call);
            keys.append(key);
        }
        handled.append(target);
        const int relation = target->GetFocusableRelation();
        // A record that already carries the trashed status is deleted without another copy,
        // otherwise emptying the Trash Bin would fill it again. Tracks and outlines leave no copy
        // either.
        if (toTrash && !(target->GetFocusableStatus() & FOCUSABLE_STATUS_TRASHED)
            && relation != RELATION_ITUNESTRACK && relation != RELATION_OUTLINE)
            trashCopies.append(TrashCopy(target));
        deletions.For(target->GetOriginedResourceControllerID(), POSTCHANGE_DELETE)
            ->m_aFocusables.append(target);
        ++i;
    }
    // Done for the whole selection before the first DeleteMsg, while the records can still be
    // read.
    for (Focusable* target : std::as_const(handled)) {
        if (target->GetFocusableRelation() == RELATION_EPISODE)
            SoundCtrl::DeleteAssociatedPlayable(target);
    }
    for (int id : deletions.Order()) {
        if (const GlobalResourceCtrl::ControllerHold controller { id })
            controller->DeleteMsg(deletions.Get(id));
    }
    if (!trashCopies.isEmpty()) {
        BinItem* trash = PostStoreServices::Get()->GetBin_wID(BIN_TRASH);
        // Without a bin or a store nobody takes the copies over, so they are freed below.
        if (PostCtrl* store = trash ? trash->GetPostCtrl(0) : nullptr) {
            _struct_RESCTRLNOTIFMSG insert;
            insert.m_iChangeKind = POSTCHANGE_INSERT;
            insert.m_iFlags = POSTFLAG_REPLACE;
            insert.m_aFocusables = trashCopies;
            store->InsertOrFree(&insert);
        } else {
            qDeleteAll(trashCopies);
        }
    }
    // The holds go before the mutex is taken, so releasing a record does not run under the lock,
    // and the keys still mark the deletion until the records have been let go.
    held.clear();
    QMutexLocker lock(&m_csDeletedPosts);
    for (const QString& key : std::as_const(keys)) {
        // A missing key gives 0, which matches no call, so a call removes only the claims it made.
        if (m_mDeletedPostsGUIDs.value(key) == call)
            m_mDeletedPostsGUIDs.remove(key);
    }
}

// Deletes the links themselves: unlike in DeleteFocusables, they are not resolved, and the posts
// they stand for are not put into any message.
void PostCtrl::DeletePostLinks(Focusable* record, QList<Focusable*>* records)
{
    ChangeRecords deletions;
    const auto add = [&deletions](Focusable* link) {
        _struct_RESCTRLNOTIFMSG* message
            = deletions.For(link->GetOriginedResourceControllerID(), POSTCHANGE_DELETE);
        message->m_iFlags = POSTFLAG_LINKS;
        if (!message->m_aFocusables.contains(link))
            message->m_aFocusables.append(link);
    };
    if (records) {
        for (qsizetype i = 0; i < records->size();) {
            Focusable* entry = records->at(i);
            // Also cleans the caller's array. A repeat is found by its first position: in A, B, A
            // the entry at 2 has index 0 and is removed.
            if (!entry || !IsLink(entry) || records->indexOf(entry) != i) {
                records->removeAt(i);
                continue;
            }
            add(entry);
            ++i;
        }
    }
    if (record && IsLink(record))
        add(record);
    for (int id : deletions.Order()) {
        if (const GlobalResourceCtrl::ControllerHold controller { id })
            controller->DeleteMsg(deletions.Get(id));
    }
}

// ---- moving and copying -------------------------------------------------------------------------

void PostCtrl::MoveFocusables(BinItem* target, Focusable* record, QList<Focusable*>* records)
{
    // Also covers a null bin, so target can be used without a check further down.
    PostCtrl* store = TargetStore(target);
    if (!store)
        return;
    const int storeID = store->GetResourceControllerID();
    const bool toTrash = target->GetFocusableID() == BIN_TRASH;
    QList<Focusable*> sources;
    for (Focusable* source : Selection(record, records)) {
        // A post of the target store, or one the target holds already, stays where it is.
        if (source->GetOriginedResourceControllerID() == storeID
            || store->CheckFocusable(source->GetGUID(), 0))
            continue;
        sources.append(source);
    }
    if (sources.isEmpty())
        return;
    // Lives to the end of the method, so the sources stay loaded for copying and remain valid
    // through RepointLinks and the final deletion.
    const LoadedRecords hold(sources);

    // One entry per source, at the same index as its copy in the insert message; this is how a
    // refusal is matched to its post. Once the insert is evaluated, a null m_pCopy marks a refused
    // move, and the later loops skip it.
    struct Move {
        Focusable* m_pSource;
        Focusable* m_pCopy;
        QString m_sSavedFile;
        bool m_bHandOver;
    };
    std::vector<Move> moves;
    _struct_RESCTRLNOTIFMSG insert;
    insert.m_iChangeKind = POSTCHANGE_INSERT;
    insert.m_iFlags = POSTFLAG_COPY_OR_MOVE;
    for (Focusable* source : std::as_const(sources)) {
        Focusable* copy = source->CreateCopyFocusable(1);
        copy->ResetUsageCounter();
        // The slot, the controller ID and the database come from the source's store; they are
        // reset so that the copy enters the target store without ties to the old one.
        copy->SetDBSlotIndex(-1);
        copy->SetOriginedResourceControllerID(-1, 0);
        copy->SetDB(nullptr);
        copy->SetFullyLoaded(1);
        copy->UpdateNeeded();
        if (toTrash)
            copy->ReSetFocusableStatus(FOCUSABLE_STATUS_TRASHED, 0);
        else
            copy->ReSetFocusableStatus(0, FOCUSABLE_STATUS_TRASHED);
        // The downloaded file belongs to the copy from now on.
        const QString saved = source->GetFieldString(PODCAST_SAVEDFILE, 0);
        // Cleared only after the copy was created, so the copy could still take the value. The
        // saved string is kept in the Move entry to undo this on a refusal.
        source->SetValueStr(PODCAST_SAVEDFILE, QString(), 1);
        const bool handOver = source->GetFocusableStatus() & FOCUSABLE_STATUS_IN_DOWNLOADS;
        if (handOver)
            source->ReSetFocusableStatus(0, FOCUSABLE_STATUS_IN_DOWNLOADS);
        insert.m_aFocusables.append(copy);
        moves.push_back({ source, copy, saved, handOver });
    }
    // Nothing is taken once the program closes: every post then stays where it was.
    const bool taken = store->InsertMsg(&insert) != 0;

    QList<Focusable*> moved;
    for (qsizetype i = 0; i < qsizetype(moves.size()); ++i) {
        Move& move = moves[size_t(i)];
        // A zero result refuses the whole insert; a null entry refuses one copy. If three posts
        // come back as copy, null, copy, the second gets its file back and only the first and
        // third are deleted at the end.
        if (!taken || !insert.m_aFocusables.value(i)) {
            // The target refused the copy: the post stays where it was, with its file.
            move.m_pSource->SetValueStr(PODCAST_SAVEDFILE, move.m_sSavedFile, 1);
            if (move.m_bHandOver)
                move.m_pSource->ReSetFocusableStatus(FOCUSABLE_STATUS_IN_DOWNLOADS, 0);
            // A copy refused one by one was freed by the store; one of a refused insert is
            // nobody's but this.
            if (!taken)
                delete move.m_pCopy;
            move.m_pCopy = nullptr;
            continue;
        }
        moved.append(move.m_pSource);
    }
    for (const Move& move : moves) {
        if (!move.m_pCopy || !move.m_bHandOver)
            continue;
        // The download controller points its request at the copy; a request it does not
        // have leaves the copy attached, and the activity controller re-links the activity.
        PANELVIEWMESSAGE handOver;
        handOver.m_nCommand = CMD_COM_REPLACE_FOCUSABLE;
        handOver.m_pFocusable = move.m_pSource;
        handOver.m_nAttachedObject = reinterpret_cast<quintptr>(move.m_pCopy);
        handOver.m_sFirstText = move.m_pCopy->GetFieldString(PODCAST_ENCLOSURE, 0);
        GlobalResourceCtrl::InterpretGUICommand(&handOver, nullptr);
        // The same message goes out again with just the command changed, so the second receiver
        // sees the same source, copy and enclosure.
        if (handOver.m_nAttachedObject) {
            handOver.m_nCommand = RC_COMMAND_RELINK_ACTIVITY;
            GlobalResourceCtrl::InterpretGUICommand(&handOver, nullptr);
        }
    }
    for (const Move& move : moves) {
        if (!move.m_pCopy)
            continue;
        const QString saved = move.m_pCopy->GetFieldString(PODCAST_SAVEDFILE, 0);
        auto* episode = dynamic_cast<PodcastItem*>(move.m_pCopy);
        // Asks the copy, because the source's value was blanked above. An empty value means there
        // is no file to move.
        if (episode && !saved.isEmpty() && !saved.startsWith(QStringLiteral("0:")))
            episode->MoveFinishedDownload();
    }
    // Has to come before the deletion below, or the links in other stores would still stand for a
    // record that is being deleted.
    for (const Move& move : moves) {
        if (move.m_pCopy)
            RepointLinks(move.m_pSource, move.m_pCopy);
    }
    // No Trash Bin copies, since the posts live on in the target store. If every copy was refused,
    // the list is empty and nothing is deleted.
    DeleteFocusables(nullptr, &moved, 0, 1);
}

// Finds, in each holder and in the source's own store, the link filed under the source's GUID and
// makes it stand for the copy.
void PostCtrl::RepointLinks(Focusable* source, Focusable* copy)
{
    const QString guid = source->GetGUID();
    const int origin = source->GetOriginedResourceControllerID();
    // Copied into a list of its own, because ReleaseHeader is called on the source while the last
    // loop still walks these IDs.
    QList<int> holders;
    if (const QList<qint16>* possessors = source->GetHeaderPossessors()) {
        for (qint16 id : *possessors)
            holders.append(id);
    }
    QList<int> ids = holders;
    ids.append(origin);
    for (int id : std::as_const(ids)) {
        // Keeps the store alive while its link is changed and saved. A controller that is gone or
        // is not a PostCtrl is passed over.
        const GlobalResourceCtrl::ControllerHold held(id);
        auto* holder = dynamic_cast<PostCtrl*>(held.Get());
        if (!holder)
            continue;
        Focusable* found = holder->CheckFocusable(guid, 0);
        // The lookup can also return the source itself, or a separate post with the same GUID;
        // neither is a link to repoint.
        if (!found || found == source || !IsLink(found))
            continue;
        auto* link = static_cast<FocusableLink*>(found);
        if (link->GetLinkedFocusable() != source)
            continue;
        link->SetLinkedFocusable(copy);
        // The hold the holder's link had on the moved record is now on the copy.
        source->Release(nullptr);
        holder->SaveLink(link);
        link->BroadCastUpdate(0, PVNM_ITEM_UPDATED);
    }
    // The holders keep the copy; the moved record's deletion no longer reaches them.
    for (int id : std::as_const(holders)) {
        if (id != origin)
            source->ReleaseHeader(id);
    }
}

// Leaves the sources and their files as they are and appends to copies, when given, those that
// ended up in the store. Unlike MoveFocusables, it does not leave out posts the target store
// already has.
void PostCtrl::CopyFocusables(
    BinItem* target, Focusable* record, QList<Focusable*>* records, QList<Focusable*>* copies)
{
    PostCtrl* store = TargetStore(target);
    if (!store)
        return;
    const bool toTrash = target->GetFocusableID() == BIN_TRASH;
    const QList<Focusable*> sources = Selection(record, records);
    _struct_RESCTRLNOTIFMSG insert;
    insert.m_iChangeKind = POSTCHANGE_INSERT;
    insert.m_iFlags = POSTFLAG_COPY_OR_MOVE;
    for (Focusable* source : sources) {
        // Each source is held only while its own copy is made, so a long selection is not kept
        // loaded as a whole.
        const LoadedRecords hold({ source });
        Focusable* copy = source->CreateCopyFocusable(0);
        copy->SetFullyLoaded(1);
        // The file stays the original's: two records owning one file would delete it for
        // each other.
        copy->ReSetFocusableStatus(0, EPISODE_STATUS_DELETE_CLEARS);
        if (!toTrash)
            copy->ReSetFocusableStatus(0, FOCUSABLE_STATUS_TRASHED);
        copy->SetValueStr(PODCAST_SAVEDFILE, QString(), 1);
        // Keeps the copy valid through InsertMsg, whatever the store does with it. The matching
        // Release below then tells through gone whether anyone else still holds it.
        copy->Reserve();
        insert.m_aFocusables.append(copy);
    }
    store->InsertMsg(&insert);
    // The result of InsertMsg is not needed: a null entry was refused, and a copy nobody kept goes
    // with its last reservation and is not reported.
    for (Focusable* copy : std::as_const(insert.m_aFocusables)) {
        if (!copy)
            continue;
        int gone = 0;
        copy->Release(&gone);
        if (copies && !gone)
            copies->append(copy);
    }
}

// ---- conversion ---------------------------------------------------------------------------------

namespace {
// The first address in the text, from "http://" or "https://" to the nearest blank,
// quote, apostrophe or ">", that the media-link test accepts. An address with nothing
// after it is not taken: the text may have been cut inside it.
QString MediaAddressIn(const QString& text)
{
    static const QString Schemes[] = { QStringLiteral("http://"), QStringLiteral("https://") };
    qsizetype from = 0;
    for (;;) {
        qsizetype start = -1;
        for (const QString& scheme : Schemes) {
            const qsizetype at = text.indexOf(scheme, from);
            if (at >= 0 && (start < 0 || at < start))
                start = at;
        }
        if (start < 0)
            return QString();
        qsizetype end = -1;
        for (QChar stop : { u' ', u'"', u'\'', u'>' }) {
            const qsizetype at = text.indexOf(stop, start);
            if (at >= 0 && (end < 0 || at < end))
                end = at;
        }
        // Ends the whole search, not just this address: with no stop character after start, a
        // later address could not have one either.
        if (end < 0)
            return QString();
        const QString candidate = text.mid(start, end - start);
        if (IsPodcastFileURL(candidate))
            return candidate;
        // Goes on behind the stop character. As end lies after start, from grows in each round and
        // the loop comes to an end.
        from = end + 1;
    }
}
}

// On success the post is freed and the caller must use the episode instead. On null the post is
// untouched and still the caller's.
PodcastItem* PostCtrl::ConvertToPodcastItem(Focusable* post)
{
    PodcastItem* episode = EpisodeFromPost(post, true);
    if (!episode)
        return nullptr;
    // The episode takes the post's place, with the hold its caller had on the post.
    if (post->IsInUse())
        episode->Reserve();
    delete post;
    return episode;
}

// Returns a new episode that the caller owns, or null for a null post or one that is neither RSS
// nor Atom. The post survives, but may gain an enclosure.
PodcastItem* PostCtrl::EpisodeFromPost(Focusable* post, bool takeTexts)
{
    if (!post)
        return nullptr;
    const int relation = post->GetFocusableRelation();
    if (relation != RELATION_RSSPOST && relation != RELATION_ATOMPOST)
        return nullptr;
    // An enclosure the post already has is kept. Otherwise the GUID, the link, the description and
    // the encoded content are tried in this order, and the first media address wins.
    if (post->GetFieldString(POST_ENCLOSURE, 0).isEmpty()) {
        QString enclosure;
        const QString guid = post->GetGUID();
        const QString link = post->GetFieldString(POST_LINK, 0);
        const QString description = post->GetFieldString(POST_DESC, 0);
        const QString content = post->GetFieldString(POST_ENCODEDCONTENT, 0);
        if (IsPodcastFileURL(guid))
            enclosure = guid;
        else if (!link.isEmpty() && IsPodcastFileURL(link))
            enclosure = link;
        if (enclosure.isEmpty() && !description.isEmpty())
            enclosure = MediaAddressIn(description);
        if (enclosure.isEmpty() && !content.isEmpty())
            enclosure = MediaAddressIn(content);
        // Written into the post before the conversion, because ConvertPost gets its values from
        // the post alone.
        if (!enclosure.isEmpty())
            post->SetValueStr(POST_ENCLOSURE, enclosure, 1);
    }
    auto* episode = new PodcastItem(nullptr);
    episode->ConvertPost(post, EPISODE_STATUS_NEW, takeTexts);
    return episode;
}
