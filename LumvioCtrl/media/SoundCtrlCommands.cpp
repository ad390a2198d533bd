/*
 * Carries out the playlist commands that panels and links send: InterpretGUICommand picks the
 * branch, and the helpers gather records from a single record, a selection, tree nodes or the
 * subscribed channels. Records pass through AddPlayable, which builds or takes over an entry and
 * hands it to RegisterEntry for listing, indexing and writing; PlayLink builds its own entry and
 * calls RegisterEntry itself. Announce and AnnounceAll then tell the panels, after the write, with
 * the play bit set in memory. PlayLast turns a recorded action back into a play command, while
 * OpenExternal bypasses the playlist and passes a file or address to the desktop.
 */
#include "media/SoundCtrl.h"

#include "controller/ControllerCommands.h"
#include "controller/ControllerConstants.h"
#include "controller/LumvioStatistics.h"
#include "controller/MainResourcesCtrl.h"
#include "database/RelationIds.h"
#include "framework/Focusable.h"
#include "framework/FocusableLink.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/ResourceController.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/PodcastItem.h"
#include "media/SoundCtrlConstants.h"
#include "platform/OleDateTime.h"
#include "platform/SafeShell.h"
#include "posts/PostCtrl.h"
#include "utilities/LumtekHTMLCtrl.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QUrl>

using namespace SoundCtrlConstants;

namespace {

// Bits tested against a record's status. They are independent, so 0x2102 is downloaded, new and
// unread at once, and a test must mask the one bit it needs.
constexpr int StatusDownloaded = 0x100;
constexpr int StatusNew = 0x2000;
constexpr int StatusUnread = 0x2;

// Guards g_OpenHook. It stays locked while the hook runs and is not recursive, so a hook must not
// call SetOpenExternalHook.
QMutex g_HookLock;
SoundCtrl::OpenExternalHook g_OpenHook;

// A set hook replaces both desktop routes and its result is returned as it is; without one,
// isAddress chooses between the link opener and the local file handler.
bool OpenThroughDesktop(const QString& target, int isAddress)
{
    {
        QMutexLocker locker(&g_HookLock);
        if (g_OpenHook)
            return g_OpenHook(target, isAddress);
    }
    if (isAddress)
        return SafeShell::OpenLink(target);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(target));
}

// A downloaded file that may be handed to the desktop: an existing regular file inside
// the download folders that is neither executable nor a desktop entry (either would run
// rather than open).
bool IsOpenableLocalFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile() || info.isExecutable())
        return false;
    // The suffix is the text after the last dot, compared without case, so both "song.mp3.desktop"
    // and "Tool.DESKTOP" are refused.
    if (info.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0)
        return false;
    // The absolute form is tested because a relative path would depend on the working directory.
    return MainResourcesCtrl::IsInsideDownloadFolders(info.absoluteFilePath()) != 0;
}

} // namespace

// An empty function brings the default desktop route back, since OpenThroughDesktop tests the hook
// before calling it.
void SoundCtrl::SetOpenExternalHook(OpenExternalHook hook)
{
    QMutexLocker locker(&g_HookLock);
    g_OpenHook = std::move(hook);
}

// Returns 1 for a command dealt with here, even when nothing was added, and 0 for a null message
// or a command this controller does not know. OpenExternal can also give 0, for an episode without
// an enclosure.
int SoundCtrl::InterpretGUICommand(PANELVIEWMESSAGE* message, int*)
{
    if (!message)
        return 0;
    Focusable* record = message->m_pFocusable;
    switch (message->m_nCommand) {
    case CMD_PLAYLIST_PLAY:
        if (record) {
            if (Focusable* entry = AddPlayable(record, 0))
                Announce(entry, true);
        } else {
            // Without a single record the whole selection is played: each entry made from it gets
            // the play bit, and the panels get one message.
            AddSelection(message, 1, 1);
        }
        return 1;
    case CMD_PLAYLIST_ADD:
    case CMD_PLAYLIST_ADD_NEW:
        AddNodes(message, message->m_nCommand == CMD_PLAYLIST_ADD_NEW);
        return 1;
    case CMD_PLAYLIST_EXTRACT_DURATIONS:
        // A missing or deleted record falls through to the selection, from which deleted records
        // are left out before queueing.
        if (record && !record->IsFocusableDeleted()) {
            DetermineDuration(record, nullptr);
        } else {
            QList<Focusable*> records;
            for (Focusable* selected : std::as_const(message->m_aSelection)) {
                if (selected && !selected->IsFocusableDeleted())
                    records.append(selected);
            }
            DetermineDuration(nullptr, &records);
        }
        return 1;
    case CMD_PLAYLIST_DELETE:
        // The kind is checked because the same command could arrive with an episode, which must
        // not be deleted from here.
        if (record && record->GetFocusableRelation() == RELATION_PLAYLISTENTRY)
            DeleteFocusable(record, 1);
        return 1;
    case CMD_PLAYLIST_PLAY_LINK:
        PlayLink(message->m_sFirstText);
        return 1;
    case CMD_PLAYLIST_PLAY_PARTIAL:
        if (record) {
            if (Focusable* entry = AddPlayable(record, 1))
                Announce(entry, true);
        }
        return 1;
    case CMD_PLAYLIST_OPEN_EXTERNAL:
        return record ? OpenExternal(record) : 1;
    case CMD_PLAYLIST_PLAY_ALL_IN_BIN:
        // Filter 0 takes the posts whatever their status.
        AddNodeEpisodes(record, 0, false, 1);
        return 1;
    case CMD_PLAYLIST_PLAY_NEW_IN_BIN:
        AddNodeEpisodes(record, StatusNew, false, 1);
        return 1;
    case CMD_PLAYLIST_PLAY_DOWNLOADED_IN_BIN:
        // The downloaded commands ask for the repair step, so that each episode is checked before
        // its downloaded bit is trusted.
        AddNodeEpisodes(record, StatusDownloaded, true, 1);
        return 1;
    case CMD_PLAYLIST_ADD_DOWNLOADED_IN_BIN:
        AddNodeEpisodes(record, StatusDownloaded, true, 0);
        return 1;
    case CMD_PLAYLIST_ADD_NEW_EPISODES:
        AddNewEpisodes();
        return 1;
    case CMD_PLAYLIST_PLAY_LAST_PLAYED:
        return PlayLast(LASTACTION_PLAYED);
    case CMD_PLAYLIST_PLAY_LAST_DOWNLOADED:
        return PlayLast(LASTACTION_DOWNLOADED);
    case CMD_PLAYLIST_PLAY_LAST_RATED:
        return PlayLast(LASTACTION_RATED);
    default:
        return 0;
    }
}

// Works on one source and leaves its reference count as it found it, apart from the hold
// RegisterEntry puts on a record that becomes the entry. No reference is taken for the caller: the
// returned entry lives by the controller's hold.
Focusable* SoundCtrl::AddPlayable(Focusable* source, int usePartialFile)
{
    if (!source)
        return nullptr;
    // A link stands for the record it points to, so everything below, including the reference,
    // concerns the target and not the link.
    if (source->GetFocusableRelation() == RELATION_LINK) {
        auto* link = dynamic_cast<FocusableLink*>(source);
        source = link ? link->GetLinkedFocusable() : nullptr;
        if (!source)
            return nullptr;
    }
    // One reference for this call, taken either way and given back below.
    if (!source->IsFullyLoaded(1))
        source->LoadFocusable(nullptr, 1);
    Focusable* entry = nullptr;
    const bool episode = source->GetFocusableRelation() == RELATION_EPISODE;
    if (episode) {
        auto* item = dynamic_cast<PodcastItem*>(source);
        const QString enclosure = item ? item->GetEnclosureFilePath() : QString();
        // A failed cast leaves the enclosure empty and ends here too, which is why item can be
        // used below without a null test.
        if (enclosure.isEmpty() || Utility::IsImageFile(enclosure)
            || Utility::IsNotPlayableFile(enclosure)) {
            source->Release(nullptr);
            return nullptr;
        }
        entry = new Focusable(RELATION_PLAYLISTENTRY, nullptr);
        // The title is stored HTML-escaped, unlike the fields copied after it.
        entry->SetValueStr(
            PLAYABLE_TITLE, LumtekHTMLCtrl::EscapeHTML(source->GetFocusableTitle()), 1);
        entry->SetValueStr(PLAYABLE_DESC, source->GetFieldString(PODCAST_DESC, 0), 1);
        entry->SetValueStr(PLAYABLE_AUTHOR, source->GetFieldString(PODCAST_AUTHOR, 0), 1);
        entry->SetValueStr(PLAYABLE_LINK, source->GetFieldString(PODCAST_LINK, 0), 1);
        entry->SetValueStr(PLAYABLE_ENCLOSURE, enclosure, 1);
        entry->SetValueStr(PLAYABLE_FOLDER, item->GetSavedFilePath(), 1);
        // The enclosure address and the play target are kept apart: the target may be a local file
        // while PLAYABLE_ENCLOSURE still holds where the episode came from.
        entry->SetValueStr(PLAYABLE_PATH, PlayTargetOf(source, usePartialFile), 1);
        // Negative values become 0, which the end of this method reads as an unknown playing time.
        entry->SetValueInt(PLAYABLE_DURATION, qMax(0, source->GetFieldInt(PODCAST_DURATION)), 1);
        entry->SetValueLong(
            PLAYABLE_SIZE, qMax<qint64>(0, source->GetFieldLong(PODCAST_FILESIZE)), 1);
        entry->SetValueStr(PLAYABLE_CHANNEL, source->GetFieldString(PODCAST_SOURCECHANNEL, 0), 1);
        entry->SetPublicationDateTime(source->GetPublicationDateTime());
        entry->SetValueDouble(PLAYABLE_RATING, source->GetFieldDouble(PODCAST_RATING), 1);
        // This value is also the key under which RegisterEntry indexes the entry, so it must be
        // set before that call.
        entry->SetValueStr(PLAYABLE_EPISODEKEY, source->GetAssocGUID(), 1);
        entry->SetValueStr(PLAYABLE_TAGS, source->GetFocusableTags_InStr(), 1);
    } else if (source->GetFocusableRelation() == RELATION_PLAYLISTENTRY
        && source->GetOriginedResourceControllerID() == -1 && !source->GetHeaderPossessors()) {
        // A new record nobody holds (a dropped file): it becomes the entry itself.
        entry = source;
    } else {
        // Anything else, an entry registered already among it, is not taken over: it
        // would lose its GUID and be listed twice.
        source->Release(nullptr);
        return nullptr;
    }
    // Only the unread bit carries over, as the whole status: a source with 0x2102 gives 2, one
    // with 0x2100 gives 1. Downloaded and new bits do not reach the entry.
    entry->SetFocusableStatus((source->GetFocusableStatus() & StatusUnread) ? 2 : 1);
    entry->SetGUID(QString());
    // The source's reference is given back once the entry is registered: a record taken
    // over lives on through the registration, or goes with that reference when it failed.
    const bool registered
        = RegisterEntry(entry, entry->GetFieldString(PLAYABLE_EPISODEKEY, 0), episode);
    // RegisterEntry leaves a refused entry with its caller, so one built here is deleted, while a
    // source taken over must not be: the release below deals with it.
    if (!registered && entry != source)
        delete entry;
    source->Release(nullptr);
    if (!registered)
        return nullptr;
    const QString path = entry->GetFieldString(PLAYABLE_PATH, 0);
    // Only an existing local file without a known playing time is queued for measuring; a web
    // address is left alone. The entry is registered and written by now, so the controller thread
    // meets a complete record.
    if (entry->GetFieldInt(PLAYABLE_DURATION) < 1 && !Utility::IsValidWebAddress(path)
        && !path.isEmpty() && QFileInfo::exists(path))
        DetermineDuration(entry, nullptr);
    return entry;
}

// Listing and indexing happen under one lock, so no other holder of it sees an entry that is
// listed but not yet indexed. The write follows after the lock is dropped, because the lock must
// not be held across a store write.
bool SoundCtrl::RegisterEntry(Focusable* entry, const QString& indexKey, bool indexed)
{
    {
        ResourceLock lock(this);
        if (!RegisterFocusable(entry, 0, 0))
            return false;
        // The controller's own hold keeps the entry's values in memory while it is listed.
        entry->Reserve();
        // Inserting under a key already present replaces the pointer, so the index names the
        // newest entry of an episode; the older one stays registered.
        if (indexed)
            m_mPlayables.insert(indexKey, entry);
    }
    // The store and the savable and loaded marks are set before the save, which relies on them.
    entry->SetDB(m_pPlaylistDB);
    entry->SetSavable(1);
    entry->SetFullyLoaded(1);
    entry->UpdateNeeded();
    entry->SaveFocusable();
    return true;
}

void SoundCtrl::Announce(Focusable* entry, bool play)
{
    // Set after the write, so the bit never reaches the store with this command.
    if (play)
        SetStatusInMemory(entry, PLAYABLE_STATUS_PLAY, 0);
    GlobalResourceCtrl::SendRC2PanelMessage(this, PVNM_ITEM_ADDED, PVNK_ADDED, entry);
}

// Sends one message for the whole batch instead of one for each entry, and none for an empty list.
// With playFirst only the first entry gets the play bit.
void SoundCtrl::AnnounceAll(QList<Focusable*>& entries, int playFirst)
{
    if (entries.isEmpty())
        return;
    if (playFirst)
        SetStatusInMemory(entries.first(), PLAYABLE_STATUS_PLAY, 0);
    GlobalResourceCtrl::SendRC2PanelMessage_Multi(this, PVNM_ITEM_ADDED, PVNK_ADDED, &entries);
}

// Also trims the message's own selection: a record that gave no entry is removed unless it is an
// episode. For a refused episode A, a folder B and a playable episode C, the selection ends as A,
// C and the entries hold only C's.
void SoundCtrl::AddSelection(PANELVIEWMESSAGE* message, int playFirst, int playAll)
{
    QList<Focusable*> entries;
    QList<Focusable*>& selection = message->m_aSelection;
    for (qsizetype i = 0; i < selection.size();) {
        Focusable* record = selection.at(i);
        const bool episode = record && record->GetFocusableRelation() == RELATION_EPISODE;
        Focusable* entry = record ? AddPlayable(record, 0) : nullptr;
        if (entry) {
            if (playAll)
                SetStatusInMemory(entry, PLAYABLE_STATUS_PLAY, 0);
            entries.append(entry);
        } else if (!episode) {
            selection.removeAt(i);
            // The index stays where it is, because the next record has just moved into this place.
            continue;
        }
        ++i;
    }
    // With playAll the bit is already on each entry, so marking the first again is not needed.
    AnnounceAll(entries, playAll ? 0 : playFirst);
}

// Tree nodes are expanded into their posts first; then either the single record or the rest of the
// selection is added. The newOnly filter applies to the posts of nodes, not to records chosen
// directly.
void SoundCtrl::AddNodes(PANELVIEWMESSAGE* message, bool newOnly)
{
    Focusable* record = message->m_pFocusable;
    QList<Focusable*> nodes;
    if (record && record->GetFocusableRelation() == RELATION_TREEITEM)
        nodes.append(record);
    for (Focusable* selected : std::as_const(message->m_aSelection)) {
        if (selected && selected->GetFocusableRelation() == RELATION_TREEITEM)
            nodes.append(selected);
    }
    for (Focusable* node : std::as_const(nodes)) {
        auto* bin = dynamic_cast<BinItem*>(node);
        PostCtrl* store = bin ? bin->GetPostCtrl(0) : nullptr;
        if (!store)
            continue;
        QList<Focusable*> posts;
        store->GetFocusables_wFilter(&posts, nullptr);
        for (Focusable* post : std::as_const(posts)) {
            if (!newOnly || (post->GetFocusableStatus() & StatusNew)) {
                if (Focusable* entry = AddPlayable(post, 0))
                    Announce(entry, false);
            }
            // Gives back the reference that came with the list; AddPlayable has already balanced
            // its own.
            post->Release(nullptr);
        }
    }
    const int relation = record ? record->GetFocusableRelation() : 0;
    // A single episode or entry takes precedence, and the selection's other records are then not
    // added. With a tree node as the record, the selection is still worked through.
    if (relation == RELATION_EPISODE || relation == RELATION_PLAYLISTENTRY) {
        if (Focusable* entry = AddPlayable(record, 0))
            Announce(entry, false);
    } else if (!message->m_aSelection.isEmpty()) {
        // Tree nodes of the selection give no entry of their own.
        QList<Focusable*> entries;
        QList<Focusable*>& selection = message->m_aSelection;
        for (qsizetype i = 0; i < selection.size();) {
            Focusable* selected = selection.at(i);
            const int kind = selected ? selected->GetFocusableRelation() : 0;
            Focusable* entry
                = selected && kind != RELATION_TREEITEM ? AddPlayable(selected, 0) : nullptr;
            if (entry)
                entries.append(entry);
            else if (kind != RELATION_EPISODE) {
                // Tree nodes leave the selection here along with other records that gave no entry;
                // refused episodes stay in it.
                selection.removeAt(i);
                continue;
            }
            ++i;
        }
        AnnounceAll(entries, 0);
    }
}

// Does nothing unless the node is a tree item with a post store. Entries are collected first and
// announced together, so playFirst concerns the first post accepted, not the first post in the
// store.
void SoundCtrl::AddNodeEpisodes(Focusable* node, int filterStatus, bool repair, int playFirst)
{
    if (!node || node->GetFocusableRelation() != RELATION_TREEITEM)
        return;
    auto* bin = dynamic_cast<BinItem*>(node);
    PostCtrl* store = bin ? bin->GetPostCtrl(0) : nullptr;
    if (!store)
        return;
    QList<Focusable*> posts;
    store->GetFocusables_wFilter(&posts, nullptr);
    QList<Focusable*> entries;
    for (Focusable* post : std::as_const(posts)) {
        // Runs before the status is read, so a bit it changes already counts for the filter.
        if (repair) {
            if (auto* episode = dynamic_cast<PodcastItem*>(post))
                episode->CheckForErroneousCase(0);
        }
        // With filter 0x100 a status of 0x2100 passes and 0x2002 does not.
        if (!filterStatus || (post->GetFocusableStatus() & filterStatus)) {
            if (Focusable* entry = AddPlayable(post, 0))
                entries.append(entry);
        }
        post->Release(nullptr);
    }
    AnnounceAll(entries, playFirst);
}

void SoundCtrl::AddNewEpisodes()
{
    // Without the subscriptions controller there are no channels to ask.
    if (!GlobalResourceCtrl::ControllerHold(RCID_SUBSCRIPTIONS))
        return;
    QList<Focusable*> entries;
    const QList<ChannelItem*> channels = MainResourcesCtrl::GetChannelList(1);
    for (ChannelItem* channel : channels) {
        if (channel->GetNewlyInsertedUnreadPostCount() > 0) {
            QList<Focusable*> posts;
            channel->GetPostsInHighlights(&posts, -1);
            for (Focusable* post : std::as_const(posts)) {
                // Filters by file type before AddPlayable, which itself rejects only known
                // unplayable kinds.
                if (IsValidFileTypeToPlay(post->GetFieldString(PODCAST_ENCLOSURE, 0))) {
                    if (Focusable* entry = AddPlayable(post, 0))
                        entries.append(entry);
                }
            }
            for (Focusable* post : std::as_const(posts))
                post->Release(nullptr);
        }
        // Each channel of the list is released, including those without new posts.
        channel->Release(nullptr);
    }
    AnnounceAll(entries, 0);
}

// Tries to find the recorded item itself first and rebuilds an episode from the recorded fields
// when that fails. Both ways end in an ordinary CMD_PLAYLIST_PLAY, and the result is 1 even when
// nothing was recorded.
int SoundCtrl::PlayLast(int actionKind)
{
    QList<Focusable*> recent;
    LumvioStatistics::GetLastUsedFocusables(actionKind, 1, &recent);
    if (recent.isEmpty())
        return 1;
    Focusable* last = recent.first();
    const QString located = last->GetGUID();
    if (!located.isEmpty()) {
        // The identity has the form database;slot;guid. For "12;3;ab;c" the separators are at 2
        // and 4, giving database 12, slot 3 and guid "ab;c": later semicolons belong to the guid.
        // A missing separator or a part that is no number leaves its flag false and leads to the
        // rebuilt episode.
        const int first = located.indexOf(u';');
        const int second = first < 0 ? -1 : located.indexOf(u';', first + 1);
        bool okDatabase = false;
        bool okSlot = false;
        const int database = first < 0 ? 0 : located.left(first).toInt(&okDatabase);
        const int slot = second < 0 ? 0 : located.mid(first + 1, second - first - 1).toInt(&okSlot);
        if (okDatabase && okSlot) {
            const QString guid = located.mid(second + 1, 10000);
            if (Focusable* found = Focusable::GetFocusable_wDBLocation(guid, database, slot)) {
                PANELVIEWMESSAGE play;
                play.m_nCommand = CMD_PLAYLIST_PLAY;
                play.m_pFocusable = found;
                GlobalResourceCtrl::InterpretGUICommand(&play, nullptr);
                last->Release(nullptr);
                return 1;
            }
        }
    }
    // A temporary episode that carries just enough for AddPlayable to copy; it is not written to a
    // store here.
    auto* episode = new PodcastItem(nullptr);
    episode->SetFocusableStatus(StatusUnread);
    episode->SetValueStr(PODCAST_TITLE, last->GetFieldString(LASTACTION_TITLE, 0), 1);
    episode->SetValueStr(PODCAST_DESC, last->GetFieldString(LASTACTION_DESC, 0), 1);
    episode->SetValueStr(PODCAST_SOURCECHANNEL, last->GetFieldString(LASTACTION_FEEDTITLE, 0), 1);
    episode->SetValueStr(PODCAST_ENCLOSURE, last->GetFieldString(LASTACTION_ENCLOSURE, 0), 1);
    // No date is read from the recorded action, so the current time serves for both.
    const OleDateTime now = OleDateTime::GetCurrentTime();
    episode->SetReceiveDateTime(now);
    episode->SetPublicationDateTime(now);
    episode->SetValueLong(PODCAST_FILESIZE, last->GetFieldLong(LASTACTION_SIZE), 1);
    episode->SetValueInt(PODCAST_DURATION, int(last->GetFieldLong(LASTACTION_DURATION)), 1);
    // The values exist only in memory, so the record is marked loaded to keep AddPlayable from
    // trying to load it.
    episode->SetFullyLoaded(1);
    last->Release(nullptr);
    // Keeps the episode alive while the command runs, since AddPlayable takes and releases a
    // reference of its own; the release below ends its life here.
    episode->Reserve();
    PANELVIEWMESSAGE play;
    play.m_nCommand = CMD_PLAYLIST_PLAY;
    play.m_pFocusable = episode;
    GlobalResourceCtrl::InterpretGUICommand(&play, nullptr);
    episode->Release(nullptr);
    return 1;
}

void SoundCtrl::PlayLink(const QString& link)
{
    if (link.isEmpty())
        return;
    QMap<QString, QString> params;
    Utility::InterpretParams(link, &params);
    const QString url = params.value(QStringLiteral("url"));
    // Decoded once, with the other parameters.
    const QString title = params.value(QStringLiteral("title"));
    // Remote pages carry these links: only a web address becomes an entry.
    if (!url.isEmpty() && !IsHttpAddress(url))
        return;
    auto* entry = new Focusable(RELATION_PLAYLISTENTRY, nullptr);
    entry->SetFocusableStatus(StatusUnread);
    entry->SetValueStr(PLAYABLE_TITLE, title, 1);
    entry->SetValueStr(PLAYABLE_PATH, url, 1);
    // No episode stands behind a link, so the entry is not indexed and lookups by episode do not
    // find it.
    if (!RegisterEntry(entry, QString(), false)) {
        delete entry;
        return;
    }
    // Links naming play_episode.php start playing on arrival; others are only listed.
    Announce(entry, link.contains(QLatin1String("play_episode.php")));
}

// Takes one reference at the start, and each way out gives it back once. Paths are copied out
// before the release, after which the record is not touched.
int SoundCtrl::OpenExternal(Focusable* record)
{
    if (!record->IsFullyLoaded(1))
        record->LoadFocusable(nullptr, 1);
    auto* episode = dynamic_cast<PodcastItem*>(record);
    if (record->GetFocusableRelation() != RELATION_EPISODE || !episode) {
        record->Release(nullptr);
        return 1;
    }
    const QString enclosure = episode->GetEnclosureFilePath();
    if (enclosure.isEmpty()) {
        record->Release(nullptr);
        // An episode with nothing to open is reported as not handled, unlike a record of another
        // kind, which gives 1.
        return 0;
    }
    const QString saved = record->GetFieldString(PODCAST_SAVEDFILE, 0);
    // The status bit alone is not enough: a saved name must exist and must not start with "0:".
    // Otherwise the enclosure address is used.
    const bool downloaded = !saved.isEmpty() && !saved.startsWith(QLatin1String("0:"))
        && (record->GetFocusableStatus() & StatusDownloaded);
    const QString path = downloaded ? episode->GetSavedFileFullPath() : enclosure;
    record->Release(nullptr);
    if (path.isEmpty())
        return 1;
    // A file only when it is one of ours and opens rather than runs; an address only
    // through the desktop's link rules. Anything else is not handed on.
    if (downloaded) {
        if (IsOpenableLocalFile(path))
            OpenThroughDesktop(QFileInfo(path).absoluteFilePath(), 0);
    } else if (SafeShell::IsOpenableLink(path) || IsHttpAddress(path)) {
        OpenThroughDesktop(path, 1);
    }
    // The command counts as handled even when the target was refused or the desktop could not open
    // it.
    return 1;
}
