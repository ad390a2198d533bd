// The change records of a post store: inserting, updating and deleting its posts, and
// passing deletions on to the other controllers that hold them.
#include "controller/ControllerCommands.h"
#include "database/ABrixDB.h"
#include "database/DBTaskItem.h"
#include "database/RelationIds.h"
#include "framework/FocusableLink.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "items/BinItem.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "posts/PostConstants.h"
#include "posts/PostCtrl.h"
#include "posts/PostStoreServices.h"
#include "utilities/Utility.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <optional>
#include <vector>

namespace {
using KindCounts = std::array<int, POSTKIND_COUNT>;
// Counters are changed for video, then audio, then other posts.
constexpr int KindOrder[] = { POSTKIND_VIDEO, POSTKIND_AUDIO, POSTKIND_OTHER };

bool IsPost(int relation)
{
    return relation == RELATION_RSSPOST || relation == RELATION_ATOMPOST;
}

bool IsStoredKind(int relation)
{
    return relation == RELATION_EPISODE || relation == RELATION_LINK || relation == RELATION_OUTLINE
        || relation == RELATION_ITUNESTRACK;
}

bool IsLink(Focusable* record)
{
    return record->GetFocusableRelation() == RELATION_LINK;
}

// Gives back the hold taken on a record the store refused or did not take: it is gone when
// nobody else holds it. A link gives its holds to its target, so the link itself, which
// nobody else took, is deleted here. True when the record is gone.
bool DropHeld(Focusable* record)
{
    int gone = 0;
    record->Release(&gone);
    if (!gone && IsLink(record) && !record->IsInUse()) {
        delete record;
        gone = 1;
    }
    return gone;
}

Focusable* Resolved(Focusable* record)
{
    if (!IsLink(record))
        return record;
    return static_cast<FocusableLink*>(record)->GetLinkedFocusable();
}

int EpisodeKind(Focusable* record)
{
    auto* episode = dynamic_cast<PodcastItem*>(record ? Resolved(record) : nullptr);
    if (!episode)
        return POSTKIND_OTHER;
    if (episode->IsVideoEpisode())
        return POSTKIND_VIDEO;
    return episode->IsAudioEpisode() ? POSTKIND_AUDIO : POSTKIND_OTHER;
}

// The downloaded file's name: field 21 after its first ":".
QString SavedFileName(Focusable* record)
{
    const QString saved = record->GetFieldString(PODCAST_SAVEDFILE, 0);
    const qsizetype colon = saved.indexOf(u':');
    return colon < 0 ? QString() : saved.mid(colon + 1);
}

// The local time of the current second as a generated GUID writes it. Turning the clock
// into local time looks up the time zone each time, and one refresh generates hundreds of
// GUIDs within a second.
const QString& CurrentSecondText()
{
    thread_local qint64 second = -1;
    thread_local QString text;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (now != second) {
        text = QDateTime::fromSecsSinceEpoch(now).toString(
            QString::fromUtf16(POST_GENERATED_GUID_TIME));
        second = now;
    }
    return text;
}

// The most digits a generated GUID's drawn number has.
constexpr qsizetype DigitsOf(int number)
{
    qsizetype digits = 1;
    for (; number >= 10; number /= 10)
        ++digits;
    return digits;
}
constexpr qsizetype NumberDigits = DigitsOf(POST_GENERATED_NUMBER_BOUND - 1);

// Loads the record fully and keeps one reservation on it while in scope.
class LoadedHold {
public:
    explicit LoadedHold(Focusable* record)
        : m_pRecord(record)
    {
        if (!record->IsFullyLoaded(1))
            record->LoadFocusable(nullptr, 1);
    }
    ~LoadedHold() { m_pRecord->Release(nullptr); }
    LoadedHold(const LoadedHold&) = delete;
    LoadedHold& operator=(const LoadedHold&) = delete;

private:
    Focusable* m_pRecord;
};
}

// ---- what the store's owner is, for the counters
// -------------------------------------------------

struct PostCtrl::OwnerCounting {
    bool m_bOwner = false;
    bool m_bTrash = false;
    bool m_bBuiltIn = false;
    // An iTunes playlist node or the Trash Bin counts nowhere.
    bool m_bExcluded = false;
    bool m_bWatchdog = false;
    int m_iTreeType = -1;
};

PostCtrl::OwnerCounting PostCtrl::CountingOfOwner()
{
    OwnerCounting counting;
    BinItem* owner = m_pOwnerItem;
    if (!owner)
        return counting;
    const int id = owner->GetFocusableID();
    counting.m_bOwner = true;
    counting.m_bTrash = id == BIN_TRASH;
    counting.m_bBuiltIn = PostStoreServices::Get()->IsBuildInBin(id) != 0;
    counting.m_bExcluded = counting.m_bTrash || owner->GetParentFocusableID() == BIN_MY_IPOD;
    counting.m_iTreeType = owner->GetTreeItemType();
    counting.m_bWatchdog = counting.m_iTreeType == TREETYPE_WATCHDOG;
    return counting;
}

void PostCtrl::OpenForChange()
{
    EnsureLoaded();
    if (!m_pDB)
        LoadDB();
}

bool PostCtrl::AcceptsChange(_struct_RESCTRLNOTIFMSG* message, int kind)
{
    if (!message || message->m_iChangeKind != kind || !GlobalResourceCtrl::IsGlobalResourceValid())
        return false;
    OpenForChange();
    return true;
}

Focusable* PostCtrl::HeldObjectFor(Focusable* record)
{
    // A plain bin may hold two records of one GUID: the record itself wins over a GUID
    // lookup that would find the other.
    if (HoldsRecord(record))
        return record;
    Focusable* own = CheckFocusable(record->GetGUID(), 0);
    return own ? own : record;
}

// ---- inserting --------------------------------------------------------------------------------

QString PostCtrl::GeneratePostGUID()
{
    // A feed's post keeps its own GUID as its postguid and takes one of these as its key
    // in the store, so a refresh makes one for each new post: the text is formed in one
    // buffer, and a number drawn again rewrites only its own place.
    char id[16];
    const char* idEnd = std::to_chars(id, id + sizeof id, GetResourceControllerID()).ptr;
    const QString& second = CurrentSecondText();
    const QStringView prefix(POST_GENERATED_GUID_PREFIX);
    const qsizetype numberAt = prefix.size() + (idEnd - id) + 1 + second.size() + 1;
    QString guid(numberAt + NumberDigits, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(guid.data());
    out = std::copy(prefix.utf16(), prefix.utf16() + prefix.size(), out);
    out = std::copy(std::cbegin(id), idEnd, out);
    *out++ = u'_';
    out = std::copy(second.utf16(), second.utf16() + second.size(), out);
    *out = u'_';
    for (;;) {
        char number[16];
        const char* numberEnd = std::to_chars(number, number + sizeof number,
            QRandomGenerator::global()->bounded(POST_GENERATED_NUMBER_BOUND))
                                    .ptr;
        // Within the room made above: the text is not shared, so nothing is allocated.
        guid.resize(numberAt + (numberEnd - number));
        std::copy(
            std::cbegin(number), numberEnd, reinterpret_cast<char16_t*>(guid.data()) + numberAt);
        // Posts of one second may draw the same number: draw again until it is unused.
        StoreLock lock(this);
        if (!ResourceController::CheckFocusable(guid, m_bListOnly)
            && !m_mGUIDCacheStates.EntryOrKey(guid))
            return guid;
    }
}

bool PostCtrl::KeepsGUIDUnique(Focusable* record, std::optional<QSet<QString>>& listed)
{
    if (!listed) {
        listed.emplace();
        for (Focusable* held : std::as_const(*GetFocusablesPtr()))
            listed->insert(held->GetGUID());
    }
    if (listed->contains(record->GetGUID())) {
        // A link's GUID is its target's: the bin holds that target already.
        if (IsLink(record))
            return false;
        // A second post of one GUID could never be found by it: it takes a key of its
        // own, as a channel's store gives one, and keeps its feed GUID.
        if (record->GetFocusableRelation() == RELATION_EPISODE
            && record->GetFieldString(PODCAST_POSTGUID, 0).isEmpty())
            record->SetValueStr(PODCAST_POSTGUID, record->GetGUID(), 1);
        record->SetGUID(GeneratePostGUID());
    }
    listed->insert(record->GetGUID());
    return true;
}

// Answers 0 when nothing was taken (the program closing, or no insert): the records stay
// the caller's. Else each record left in the change record is the store's and written (or
// the store's error shown), and a refused one is nulled there.
int PostCtrl::InsertMsg(_struct_RESCTRLNOTIFMSG* message)
{
    if (!message || GlobalResourceCtrl::IsRavlinClosing()
        || message->m_iChangeKind != POSTCHANGE_INSERT)
        return 0;
    OpenForChange();
    const OwnerCounting owner = CountingOfOwner();
    const int flags = message->m_iFlags;
    const bool highlight = !owner.m_bBuiltIn && !(flags & POSTFLAG_COPY_OR_MOVE);
    const bool counted = owner.m_bOwner && !owner.m_bExcluded;
    const int replace = (flags & POSTFLAG_REPLACE) ? 1 : 0;
    const qsizetype incoming = message->m_aFocusables.size();
    QList<Focusable*> inserted;
    inserted.reserve(incoming);
    {
        // A refresh brings its new posts in one change record: the store's list, index and
        // highlights grow once for all of them.
        StoreLock lock(this);
        if (!m_bListOnly)
            ReserveFocusables(incoming);
        if (highlight) {
            m_aHighlights.reserve(m_aHighlights.size() + incoming);
            m_mHighlightGUIDs.reserve(m_mHighlightGUIDs.size() + incoming);
        }
    }
    KindCounts added {};
    KindCounts addedUnread {};
    // A plain bin's records are listed, not indexed: the GUIDs it holds, once asked.
    std::optional<QSet<QString>> listedGUIDs;
    for (Focusable*& entry : message->m_aFocusables) {
        if (!entry)
            continue;
        // A post of a feed is stored as an episode made from it; the post itself stays
        // with its sender, who may still read it and releases it when done.
        if (IsPost(entry->GetFocusableRelation()))
            entry = EpisodeFromPost(entry);
        Focusable* record = entry;
        if (!record || !IsStoredKind(record->GetFocusableRelation()))
            continue;
        const bool episode = record->GetFocusableRelation() == RELATION_EPISODE;
        if (episode && m_pOwnerItem && record->GetFieldString(PODCAST_SOURCECHANNEL, 0).isEmpty())
            record->SetValueStr(PODCAST_SOURCECHANNEL, m_pOwnerItem->GetFocusableTitle(), 1);
        if (owner.m_bTrash)
            record->ReSetFocusableStatus(FOCUSABLE_STATUS_TRASHED, 0);
        if (record->GetGUID().isEmpty())
            record->SetGUID(GeneratePostGUID());
        // The feed GUID the post is mapped under, when it is given here.
        QString postGUID;
        if (episode && record->GetFieldString(PODCAST_POSTGUID, 0).isEmpty()) {
            postGUID = record->GetGUID();
            record->SetValueStr(PODCAST_POSTGUID, postGUID, 1);
            // A postguid generated just above is not mapped yet, so the draw below cannot
            // see it: the key must not come out as the same text.
            QString key;
            do
                key = GeneratePostGUID();
            while (key == postGUID);
            record->SetGUID(key);
        }
        record->Reserve();
        bool registered = false;
        {
            // Registered first, then mapped and highlighted, in one hold of the lock.
            StoreLock lock(this);
            if (!m_bListOnly || KeepsGUIDUnique(record, listedGUIDs))
                registered = RegisterFocusable(record, m_bListOnly, replace) != 0;
            if (registered) {
                if (postGUID.isEmpty())
                    MapPost(record);
                else
                    MapPostHeld(record, postGUID);
                if (highlight) {
                    m_aHighlights.append(record);
                    m_mHighlightGUIDs.insert(record->GetGUID(), record);
                }
            }
        }
        if (!registered) {
            // Refused: the store keeps nothing of it, and a record nobody else holds is
            // gone, so the change record no longer carries it.
            if (DropHeld(record))
                entry = nullptr;
            continue;
        }
        const bool unread = record->GetFocusableStatus() & FOCUSABLE_STATUS_UNREAD;
        if (unread || owner.m_bTrash)
            ++message->m_iUnreadAdded;
        if (episode && counted) {
            const int kind = EpisodeKind(record);
            ++added[kind];
            // Only unread posts raise the unread counter, which only unread posts lower.
            if (unread)
                ++addedUnread[kind];
        }
        inserted.append(record);
    }
    // An insert under way is finished and written also once the closing begins: a caller
    // that moves posts here deletes them where they were once this answers.
    if (!inserted.isEmpty() && m_pDB) {
        DBTaskItem all;
        all.m_bAllFields = 1;
        if (!m_pDB->writeFocusablesSlot(&inserted, nullptr, &all))
            ReportStoreError();
    }
    if (GlobalResourceCtrl::IsRavlinClosing())
        return 1;
    if (owner.m_bOwner && message->m_iUnreadAdded > 0 && !(flags & POSTFLAG_NO_UNREAD_REPORT))
        UpdateParentResourceCtrl(message);
    GlobalResourceCtrl::SendRC2PanelMessage_Multi(this,
        (flags & POSTFLAG_COPY_OR_MOVE) ? PVNM_ITEM_INSERTED : PVNM_ITEM_ADDED, PVNK_ADDED,
        &inserted);
    if (!counted)
        return 1;
    for (int kind : KindOrder) {
        if (highlight && added[kind] > 0)
            PostStoreServices::Get()->UpdateNewCount(added[kind], 0, kind, owner.m_iTreeType);
    }
    for (int kind : KindOrder) {
        if (!owner.m_bWatchdog && addedUnread[kind] > 0)
            PostStoreServices::Get()->UpdateUnreadCount(addedUnread[kind], 0, kind);
    }
    return 1;
}

int PostCtrl::InsertOrFree(_struct_RESCTRLNOTIFMSG* message)
{
    const int taken = InsertMsg(message);
    if (taken || !message)
        return taken;
    for (Focusable*& entry : message->m_aFocusables) {
        if (!entry)
            continue;
        entry->Reserve();
        if (DropHeld(entry))
            entry = nullptr;
    }
    return 0;
}

void PostCtrl::ReleaseNewPosts(const QList<Focusable*>& posts)
{
    // The values a load at start-up reads: the maps, the GUID cache and the counters need
    // no other.
    static constexpr int Kept[] = { FIELD_GUID, FIELD_STATUS, PODCAST_POSTGUID };
    const int ownID = GetResourceControllerID();
    // Which posts the store holds, asked under one hold of the lock; the releases, which
    // may save or free records, come after it.
    std::vector<bool> held(size_t(posts.size()), false);
    if (!m_bListOnly) {
        StoreLock lock(this);
        for (qsizetype i = 0; i < posts.size(); ++i) {
            Focusable* record = posts[i];
            held[size_t(i)] = record && !IsLink(record)
                && record->GetOriginedResourceControllerID() == ownID
                && ResourceController::CheckFocusable(record->GetGUID(), 0) == record;
        }
    }
    for (qsizetype i = 0; i < posts.size(); ++i) {
        Focusable* record = posts[i];
        if (!record)
            continue;
        if (held[size_t(i)])
            record->ReleaseToStoreHold(Kept);
        else
            record->Release(nullptr);
    }
}

// ---- updating ---------------------------------------------------------------------------------

void PostCtrl::UpdateMsg(_struct_RESCTRLNOTIFMSG* message)
{
    if (!AcceptsChange(message, POSTCHANGE_UPDATE))
        return;
    const OwnerCounting owner = CountingOfOwner();
    const int setMask = message->m_iSetMask;
    const int clearMask = message->m_iClearMask;
    KindCounts unreadDecrease {};
    KindCounts newDecrease {};
    int highlightsLeft = 0;
    int readTextPosts = 0;
    for (Focusable* entry : std::as_const(message->m_aFocusables)) {
        if (!entry)
            continue;
        const int kind = EpisodeKind(entry);
        const int previous = message->m_mPrevStatus.value(entry, entry->GetFocusableStatus());
        Focusable* record = HeldObjectFor(entry);
        const LoadedHold hold(record);
        const bool link = IsLink(record);
        const QString fileName = link ? QString() : SavedFileName(record);
        if (!fileName.isEmpty())
            RegisterDownloadingFileName(fileName, record);
        if (!link && record->GetOriginedResourceControllerID() == GetResourceControllerID()) {
            if ((clearMask & FOCUSABLE_STATUS_UNREAD) && (previous & FOCUSABLE_STATUS_UNREAD)) {
                ++unreadDecrease[kind];
                if (record->GetFieldString(PODCAST_ENCLOSURE, 0).isEmpty())
                    ++readTextPosts;
            } else if ((setMask & FOCUSABLE_STATUS_UNREAD) && (previous & FOCUSABLE_STATUS_READ)) {
                --unreadDecrease[kind];
            }
        }
        record->ReSetFocusableStatus(setMask, clearMask);
        const int status = record->GetFocusableStatus();
        if (((status & EPISODE_STATUS_NEW) || link) && (status & FOCUSABLE_STATUS_READ)) {
            if (RemoveHighlight(record)) {
                ++highlightsLeft;
                ++newDecrease[kind];
                if (GetPostCountInHighlights() == 0 && m_pOwnerItem)
                    m_pOwnerItem->BroadCastTreeItemUpdate(nullptr);
            }
            if (!link)
                record->ReSetFocusableStatus(0, EPISODE_STATUS_NEW);
        }
        if (!link && record->IsSavable() && record->NeedToSave() && record->GetDB()
            && !record->SaveFocusable() && m_pOwnerItem)
            m_pOwnerItem->InsertErrorMsg(record->GetDB()->GetLastDBErrorMsgCode(), QString());
    }
    if (owner.m_bTrash) {
        message->m_iUnreadAdded = 0;
        message->m_iUnreadRemoved = 0;
        message->m_iCount = 0;
    } else {
        message->m_iCount = highlightsLeft;
    }
    if (readTextPosts > 0 && !owner.m_bWatchdog)
        PostStoreServices::Get()->UpdateStat(POSTSTAT_READ, readTextPosts);
    if (owner.m_bOwner)
        UpdateParentResourceCtrl(message);
    GlobalResourceCtrl::SendRC2PanelMessage_Multi(
        this, PVNM_ITEM_UPDATED, PVNK_LIST_UPDATED, &message->m_aFocusables);
    if (!owner.m_bOwner || owner.m_bExcluded)
        return;
    for (int kind : KindOrder) {
        if (newDecrease[kind] > 0)
            PostStoreServices::Get()->UpdateNewCount(0, newDecrease[kind], kind, owner.m_iTreeType);
    }
    for (int kind : KindOrder) {
        if (!owner.m_bWatchdog && unreadDecrease[kind] != 0)
            PostStoreServices::Get()->UpdateUnreadCount(0, unreadDecrease[kind], kind);
    }
}

// ---- deleting ---------------------------------------------------------------------------------

void PostCtrl::AskAboutDownloadedFiles(const QList<Focusable*>& records)
{
    const int choice
        = Preferences::GetCurrentPreferencesIntValue(Setting::AutoConfirmedDeleteFiles);
    PANELVIEWMESSAGE confirm;
    confirm.m_nCommand = CMD_DLG_CONFIRM_DELETE_FILES;
    for (Focusable* record : records) {
        if (!record || IsResourceCtrlClosed())
            continue;
        const LoadedHold hold(record);
        const QString saved = record->GetFieldString(PODCAST_SAVEDFILE, 0);
        // A file still in the incomplete-downloads folder is the download's, not the user's.
        if (saved.isEmpty() || saved.startsWith(QStringLiteral("0:")))
            continue;
        if (choice == DELETEFILES_DELETE) {
            if (auto* episode = dynamic_cast<PodcastItem*>(Resolved(record)))
                episode->DeletePodcastFile(1, 1);
        } else if (choice == DELETEFILES_KEEP) {
            record->SetValueStr(PODCAST_SAVEDFILE, QString(), 1);
        } else {
            confirm.m_aSelection.append(record);
        }
    }
    if (!confirm.m_aSelection.isEmpty())
        GlobalResourceCtrl::InterpretGUICommand(&confirm, nullptr);
}

void PostCtrl::DeleteMsg(_struct_RESCTRLNOTIFMSG* message)
{
    if (!AcceptsChange(message, POSTCHANGE_DELETE))
        return;
    const OwnerCounting owner = CountingOfOwner();
    const int ownID = GetResourceControllerID();
    AskAboutDownloadedFiles(message->m_aFocusables);

    struct Deleted {
        Focusable* m_pRecord;
        // The record the change record carried, when the store used its own object.
        Focusable* m_pGiven;
    };
    QList<Deleted> deleted;
    KindCounts unreadDecrease {};
    KindCounts newDecrease {};
    int highlightsLeft = 0;
    int unreadRemoved = 0;
    for (Focusable* entry : std::as_const(message->m_aFocusables)) {
        if (!entry)
            continue;
        const int kind = EpisodeKind(entry);
        Focusable* record = HeldObjectFor(entry);
        if (!IsResourceCtrlClosed()) {
            ForgetDownloadedFile(entry);
            ForgetDownloadedFile(record);
        } else if (auto* episode = dynamic_cast<PodcastItem*>(entry)) {
            // The store goes with its bin: the file goes too, unless it must stay.
            const LoadedHold hold(entry);
            episode->DeletePodcastFile(0, 0);
        }
        const int status = record->GetFocusableStatus();
        if (status & FOCUSABLE_STATUS_UNREAD) {
            ++unreadDecrease[kind];
            ++unreadRemoved;
        } else if (owner.m_bTrash) {
            ++unreadRemoved;
        }
        const bool highlighted = RemoveHighlight(record);
        if ((status & EPISODE_STATUS_NEW) && highlighted) {
            ++highlightsLeft;
            ++newDecrease[kind];
            if (GetPostCountInHighlights() == 0 && m_pOwnerItem)
                m_pOwnerItem->BroadCastTreeItemUpdate(nullptr);
        }
        if ((status & EPISODE_STATUS_NEW) && (status & FOCUSABLE_STATUS_READ))
            record->ReSetFocusableStatus(0, EPISODE_STATUS_NEW);
        if (status & FOCUSABLE_STATUS_IN_DOWNLOADS) {
            PANELVIEWMESSAGE cancel;
            cancel.m_nCommand = CMD_COM_CANCEL;
            cancel.m_pFocusable = record;
            GlobalResourceCtrl::InterpretGUICommand(&cancel, nullptr);
        }
        deleted.append(Deleted { record, entry });
        if (IsLink(record))
            record->ReSetFocusableStatus(FOCUSABLE_STATUS_LINK_DELETED, 0);
        else
            record->SetFocusableDeleted(1);
        UnmapPost(record);
        if (m_pDB && !record->DeleteFocusable())
            ReportStoreError();
        Utility::PeekAndPump();
    }
    if (owner.m_bOwner) {
        message->m_iCount = highlightsLeft;
        message->m_iUnreadRemoved = unreadRemoved;
        UpdateParentResourceCtrl(message);
    }
    if (!deleted.isEmpty()) {
        QList<Focusable*> records;
        for (const Deleted& one : std::as_const(deleted))
            records.append(one.m_pRecord);
        GlobalResourceCtrl::SendRC2PanelMessage_Multi(
            this, PVNM_ITEM_DELETED, PVNK_DELETED, &records);
    }
    if (owner.m_bOwner && !owner.m_bWatchdog && !owner.m_bExcluded) {
        for (int kind : KindOrder) {
            if (!owner.m_bBuiltIn && newDecrease[kind] > 0)
                PostStoreServices::Get()->UpdateNewCount(
                    0, newDecrease[kind], kind, owner.m_iTreeType);
        }
        for (int kind : KindOrder) {
            if (unreadDecrease[kind] > 0)
                PostStoreServices::Get()->UpdateUnreadCount(0, unreadDecrease[kind], kind);
        }
    }

    // The store lets go of each record. What other controllers still hold goes on to them;
    // only the record's own store passes it on, so a deletion never travels in a circle.
    auto passedOn = std::make_unique<QList<Focusable*>>();
    for (const Deleted& one : std::as_const(deleted)) {
        Focusable* record = one.m_pRecord;
        if (!HoldsRecord(record))
            continue;
        const int origin = one.m_pGiven->GetOriginedResourceControllerID();
        bool heldElsewhere = false;
        if (const QList<qint16>* holders = record->GetHeaderPossessors()) {
            for (qint16 id : *holders)
                heldElsewhere = heldElsewhere || (id != ownID && id < RC_HOLDER_ID_BOUND);
        }
        record->Release(nullptr);
        int freed = 0;
        DeRegisterLocked(record, &freed);
        if (freed || origin != ownID || !heldElsewhere) {
            message->m_aFocusables.removeAll(one.m_pGiven);
            message->m_aFocusables.removeAll(record);
            continue;
        }
        passedOn->append(record);
    }
    if (!passedOn->isEmpty())
        ContinueDeletingPost(passedOn.release());
}

void PostCtrl::ContinueDeletingPost(QList<Focusable*>* records)
{
    const std::unique_ptr<QList<Focusable*>> owned(records);
    if (!records)
        return;
    // Each record stays while the other holders let go of it.
    for (Focusable* record : std::as_const(*records))
        record->Reserve();
    QList<int> order;
    QHash<int, std::shared_ptr<_struct_RESCTRLNOTIFMSG>> messages;
    for (Focusable* record : std::as_const(*records)) {
        QList<int> ids;
        if (const QList<qint16>* holders = record->GetHeaderPossessors()) {
            for (qint16 id : *holders)
                ids.append(id);
        }
        ids.append(record->GetOriginedResourceControllerID());
        for (int id : std::as_const(ids)) {
            if (id < 0 || id == GetResourceControllerID())
                continue;
            auto& message = messages[id];
            if (!message) {
                message = std::make_shared<_struct_RESCTRLNOTIFMSG>();
                message->m_iChangeKind = POSTCHANGE_DELETE;
                order.append(id);
            }
            if (!message->m_aFocusables.contains(record))
                message->m_aFocusables.append(record);
        }
    }
    for (int id : std::as_const(order)) {
        if (const GlobalResourceCtrl::ControllerHold controller { id })
            controller->DeleteMsg(messages[id].get());
    }
    for (Focusable* record : std::as_const(*records))
        record->Release(nullptr);
}

// ---- one record ---------------------------------------------------------------------------------

int PostCtrl::DeletePost(const QString& guid)
{
    Focusable* record = CheckFocusable(guid, 0);
    if (!m_pDB)
        LoadDB();
    if (!record)
        return 0;
    const int status = record->GetFocusableStatus();
    RemoveHighlight(record);
    UnmapPost(record);
    ForgetDownloadedFile(record);
    if (m_pDB && !record->DeleteFocusable())
        ReportStoreError();
    if (!IsLink(record))
        record->SetFocusableDeleted(1);
    GlobalResourceCtrl::SendRC2PanelMessage(this, PVNM_ITEM_DELETED, PVNK_DELETED, record);
    record->Release(nullptr);
    DeRegisterLocked(record, nullptr);
    if (m_pOwnerItem) {
        _struct_RESCTRLNOTIFMSG removed;
        removed.m_iChangeKind = POSTCHANGE_DELETE;
        removed.m_iUnreadRemoved
            = (status & FOCUSABLE_STATUS_UNREAD) || IsOwnerBin(BIN_TRASH) ? 1 : 0;
        UpdateParentResourceCtrl(&removed);
    }
    return 1;
}

int PostCtrl::UpdatePost(const QString& guid, int set, int clear)
{
    Focusable* record = CheckFocusable(guid, 0);
    if (!record)
        return 0;
    UpdateFocusables(record, nullptr, set, clear);
    return 1;
}
