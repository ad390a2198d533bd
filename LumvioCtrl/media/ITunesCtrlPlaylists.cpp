/*
 * Mirrors the user playlists of the iTunes library as in-memory nodes with track records, and
 * carries edits of both back to the application. LoadCurrentPlayLists walks the library, registers
 * a node for each accepted playlist through AddPlayList, then converts its tracks and hands them
 * to the node's store. UpdateFocusable and UpdateTrack go the other way: they find the library
 * object again by its iTunes ID and write to it, after which the iPod may be updated. The lookup
 * maps are shared state, used here under ResourceLock, which is released before panels or the
 * application are called. RemoveAllPlayLists clears the loaded flag, so a later load starts
 * afresh.
 */
#include "media/ITunesCtrl.h"

#include "database/RelationIds.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/Preferences.h"
#include "items/PlayListItem.h"
#include "media/ITunesCtrlRecords.h"
#include "media/itunes/IITPlaylist.h"
#include "media/itunes/IITSource.h"
#include "media/itunes/IITTrack.h"
#include "media/itunes/IITUserPlaylist.h"
#include "media/itunes/ITunesTrackItem.h"
#include "media/itunes/IiTunes.h"
#include "platform/MessageBox.h"
#include "posts/PostCtrl.h"

using namespace ITunesConstants;

namespace {

// Playlists the device fills itself, never mirrored.
const QStringList SkippedPlaylists = { QStringLiteral("Party Shuffle"),
    QStringLiteral("Partyshuffle"), QStringLiteral("Party shuffle"), QStringLiteral("PartyShuffle"),
    QStringLiteral("Podcasts") };

void Warn(const QString& text)
{
    LumMessageBox(text, QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
}

} // namespace

// With notify set, AddPlayList announces each node as it comes, before its tracks are in the
// store. With notify 0 the nodes are added silently and one PVNM_FILL at the end covers them all.
void ITunesCtrl::LoadCurrentPlayLists(int notify)
{
    if (m_bPlayListsLoaded)
        return;
    // Set before the connection is tried, so a failed attempt is not repeated, nor its warning
    // shown again, on the next call while the flag stays set.
    m_bPlayListsLoaded = 1;
    if (!AdviseITunesInterface()) {
        Warn(QStringLiteral("Failed to locate iTunes software!"));
        return;
    }
    const std::shared_ptr<IiTunes> app = Application();
    std::shared_ptr<IITSource> source;
    std::shared_ptr<IITPlaylistCollection> playlists;
    qint32 count = 0;
    if (app && Succeeded(app->LibrarySource(source)) && source
        && Succeeded(source->Playlists(playlists)) && playlists
        && Succeeded(playlists->Count(count))) {
        // The collection counts from 1, so the last valid index is count itself. An entry that
        // cannot be read is passed over and the rest still load.
        for (qint32 i = 1; i <= count; ++i) {
            std::shared_ptr<IITPlaylist> playlist;
            if (Failed(playlists->Item(i, playlist)) || !playlist)
                continue;
            qint32 kind = ITPlaylistKindUnknown;
            playlist->Kind(kind);
            std::shared_ptr<IITUserPlaylist> user;
            // Both tests must pass: the object has to offer the user playlist interface and report
            // the user kind. Comparing with S_OK is stricter than Succeeded, which also lets
            // through other success codes such as S_FALSE.
            if (playlist->QueryUserPlaylist(user) != S_OK || !user || kind != ITPlaylistKindUser)
                continue;
            qint32 smart = 0;
            qint32 shared = 0;
            QString name;
            qint32 playlistID = 0;
            user->Smart(smart);
            user->Shared(shared);
            user->Name(name);
            user->playlistID(playlistID);
            // The match is exact and case-sensitive, which is why the list holds several
            // spellings: "Party shuffle" is skipped, while "party shuffle" would be mirrored.
            if (SkippedPlaylists.contains(name))
                continue;

            auto* node = new PlayListItem(nullptr, RELATION_PLAYLIST);
            node->SetValueStr(PLAYLIST_TITLE, name, 1);
            // This is the position in the library's collection, not among the mirrored nodes, so
            // skipped entries leave gaps: if items 1 and 2 are skipped, the first node gets index
            // 3. FindPlaylist goes by the playlist ID instead.
            node->SetValueInt(PLAYLIST_INDEX, i, 1);
            node->SetValueInt(PLAYLIST_PLAYLISTID, playlistID, 1);
            node->SetValueBOOL(PLAYLIST_SMART, smart ? 1 : 0, 1);
            node->SetValueBOOL(PLAYLIST_FIELD8, 0, 1);
            node->SetSavable(0);
            node->SetFullyLoaded(1);
            AddPlayList(node, notify);

            _struct_RESCTRLNOTIFMSG insert;
            insert.m_iChangeKind = 1;
            std::shared_ptr<IITTrackCollection> tracks;
            qint32 trackCount = 0;
            if (Succeeded(user->Tracks(tracks)) && tracks && Succeeded(tracks->Count(trackCount))) {
                for (qint32 j = 1; j <= trackCount; ++j) {
                    std::shared_ptr<IITTrack> track;
                    if (Failed(tracks->Item(j, track)) || !track)
                        continue;
                    ITunesTrackItem* record = ConvertITrack2TrackItem(track);
                    record->SetFullyLoaded(1);
                    record->SetValueBOOL(ITUNESTRACK_SMART, smart ? 1 : 0, 1);
                    insert.m_aFocusables.append(record);
                }
            }
            // The new records belong to this loop until a store takes them over. Without a store
            // they have to be deleted here, or they would leak.
            if (PostCtrl* store = node->GetPostCtrl(0))
                store->InsertOrFree(&insert);
            else
                qDeleteAll(insert.m_aFocusables);
        }
    }
    if (!notify)
        TellPanels(PVNM_FILL, 0, nullptr);
}

// Enters the node in the lookup maps first, then loads and registers it, and tells the panels
// last, so that a panel reacting to the message can already look the node up.
void ITunesCtrl::AddPlayList(PlayListItem* node, int notify)
{
    if (!node)
        return;
    // A node that brings its own GUID keeps it.
    if (node->GetGUID().isEmpty())
        node->SetGUID(GetAvailableGUID());
    const QString title = node->GetFocusableTitle();
    {
        // The four maps are filled under one lock, so no other holder of the lock finds the node
        // under one key but not yet under another.
        ResourceLock lock(this);
        m_mTitlesByPlayList.insert(node, title);
        m_mPlayListsByTitle.insert(title, node);
        m_mPlayListsByITunesID.insert(node->GetFieldInt(PLAYLIST_PLAYLISTID), node);
        m_mPlayListsByID.insert(node->GetFocusableID(), node);
    }
    node->SetSavable(0);
    node->Load(this);
    RegisterFocusable(node, 0, 0);
    // A node's values live nowhere but in memory: the controller holds it, so that the
    // last release of a menu or list that borrowed it cannot free them.
    node->Reserve();
    if (notify)
        TellPanels(PVNM_NODE_ADDED, 1, node);
}

// Takes the first node again and again until the list is empty. It relies on DeleteFocusable
// removing that node from the list; a node that stayed there would keep the loop running.
void ITunesCtrl::RemoveAllPlayLists()
{
    for (;;) {
        Focusable* first = nullptr;
        {
            // The lock covers just the look at the list. No iterator is kept across the deletion,
            // which changes the list.
            ResourceLock lock(this);
            const QList<Focusable*>* nodes = GetFocusablesPtr();
            if (!nodes || nodes->isEmpty())
                break;
            first = nodes->first();
        }
        DeleteFocusable(first, 1);
    }
    m_bPlayListsLoaded = 0;
}

// Drops a playlist from the mirror; no call to iTunes is made here to delete it there. A record
// that is not a playlist node is ignored, without a message even when notify is set.
void ITunesCtrl::DeleteFocusable(Focusable* record, int notify)
{
    auto* node = dynamic_cast<PlayListItem*>(record);
    if (!node)
        return;
    {
        // The title key comes from the map of recorded titles, since the node's own title may have
        // changed after it was entered. The present title serves when none is recorded.
        ResourceLock lock(this);
        m_mPlayListsByID.remove(node->GetFocusableID());
        // The entry under its present title goes, whichever node holds it.
        m_mPlayListsByTitle.remove(m_mTitlesByPlayList.value(node, node->GetFocusableTitle()));
        m_mTitlesByPlayList.remove(node);
        const int playlistID = node->GetFieldInt(PLAYLIST_PLAYLISTID);
        // Two nodes can carry the same iTunes ID. If A and then B were entered under 42, the
        // lookup gives B, and deleting A must leave B's entry in place.
        if (m_mPlayListsByITunesID.value(playlistID) == node)
            m_mPlayListsByITunesID.remove(playlistID);
    }
    // The panels are told while the node is still held, since the message carries its pointer; the
    // release comes last.
    if (notify)
        TellPanels(PVNM_NODE_DELETED, 2, node);
    if (PostCtrl* store = node->GetPostCtrl(1))
        store->CloseResourceCtrl();
    // The controller's own hold goes with the node's place in its list.
    if (DeRegisterFocusable(node, nullptr, 0))
        node->Release(nullptr);
}

// Compares the node's title with the one recorded at the last update, so a change to other fields
// sends no rename to iTunes. The notification goes out for any kind of record, playlist or not.
void ITunesCtrl::UpdateFocusable(Focusable* record, int notify)
{
    if (auto* node = dynamic_cast<PlayListItem*>(record)) {
        const QString title = node->GetFocusableTitle();
        bool changed = false;
        {
            ResourceLock lock(this);
            const QString old = m_mTitlesByPlayList.value(node);
            if (old != title) {
                m_mTitlesByPlayList.insert(node, title);
                // For a rename from "Rock" to "Jazz", "Jazz" is entered and "Rock" removed. The
                // two keys are known to differ here, so the removal cannot take out the new entry.
                m_mPlayListsByTitle.insert(title, node);
                m_mPlayListsByTitle.remove(old);
                changed = true;
            }
        }
        if (changed && IsConnected()) {
            // The ID is read now and captured by value with the title, so the posted work does not
            // need the node, which may be deleted before it runs.
            const qint32 playlistID = node->GetFieldInt(PLAYLIST_PLAYLISTID);
            // The application belongs to the controller thread: the rename runs there.
            PostToControllerThread(
                [this, playlistID, title] { RenamePlaylist(playlistID, title); });
        }
    }
    if (notify)
        TellPanels(PVNM_NODE_UPDATED, 3, record);
}

// Posted by UpdateFocusable to the controller thread. By then the playlist may have gone from the
// library, in which case nothing is done and no warning appears.
void ITunesCtrl::RenamePlaylist(qint32 playlistID, const QString& title)
{
    const std::shared_ptr<IITPlaylist> playlist = FindPlaylist(playlistID);
    if (!playlist)
        return;
    if (Failed(playlist->SetName(title))) {
        Warn(QStringLiteral("Failed to set new given playlist name!"));
        return;
    }
    UpdateIPodIfAsked();
}

PlayListItem* ITunesCtrl::GetPlayListItem_wID(int id)
{
    ResourceLock lock(this);
    return m_mPlayListsByID.value(id);
}

PlayListItem* ITunesCtrl::GetPlayListItem_wTitle(const QString& title)
{
    ResourceLock lock(this);
    return m_mPlayListsByTitle.value(title);
}

// Appends to the caller's list without clearing it, and leaves out empty titles.
void ITunesCtrl::GetPlayListsInStr(QStringList* titles)
{
    if (!titles)
        return;
    ResourceLock lock(this);
    for (auto it = m_mPlayListsByTitle.cbegin(); it != m_mPlayListsByTitle.cend(); ++it) {
        if (!it.key().isEmpty())
            titles->append(it.key());
    }
}

QString ITunesCtrl::GetLumvioTrackID(Focusable*)
{
    return QStringLiteral("LumvioTrackID:");
}

// Returns a new record that the caller owns, never null. A null track still gives a record, with
// GUID "0", empty texts, zero numbers and no dates.
ITunesTrackItem* ITunesCtrl::ConvertITrack2TrackItem(const std::shared_ptr<IITTrack>& track)
{
    QString name, artist, comment, genre, kind, album, composer;
    qint32 duration = 0, rating = 0, played = 0, size = 0, bitRate = 0, sampleRate = 0;
    qint32 trackID = 0, playlistID = 0;
    OleDateTime added = OleDateTime::Invalid();
    OleDateTime playedDate = OleDateTime::Invalid();
    // A failed read leaves the value empty.
    auto text = [](HRESULT hr, QString& value) {
        if (Failed(hr))
            value.clear();
    };
    auto number = [](HRESULT hr, qint32& value) {
        if (Failed(hr))
            value = 0;
    };
    if (track) {
        // The helpers take the value by reference, so they see what the getter wrote, whichever
        // argument is evaluated first.
        text(track->Name(name), name);
        text(track->Artist(artist), artist);
        text(track->Comment(comment), comment);
        text(track->Genre(genre), genre);
        text(track->KindAsString(kind), kind);
        text(track->Album(album), album);
        text(track->Composer(composer), composer);
        number(track->Duration(duration), duration);
        number(track->Rating(rating), rating);
        number(track->PlayedCount(played), played);
        number(track->Size(size), size);
        number(track->BitRate(bitRate), bitRate);
        number(track->SampleRate(sampleRate), sampleRate);
        number(track->trackID(trackID), trackID);
        number(track->playlistID(playlistID), playlistID);
        if (Failed(track->DateAdded(added)))
            added = OleDateTime::Invalid();
        if (Failed(track->PlayedDate(playedDate)))
            playedDate = OleDateTime::Invalid();
    }
    auto* record = new ITunesTrackItem(nullptr);
    // UpdateTrack turns this text back into a number to find the track, so it must stay the plain
    // decimal track ID.
    record->SetGUID(QString::number(trackID));
    // A date the library does not have stays unset.
    if (added.GetStatus() == OleDateTime::valid)
        record->SetValueDate(ITUNESTRACK_ADDEDDATE, added, 1);
    if (playedDate.GetStatus() == OleDateTime::valid)
        record->SetValueDate(ITUNESTRACK_LASTPLAYED, playedDate, 1);
    record->SetValueStr(ITUNESTRACK_TITLE, name, 1);
    record->SetValueStr(ITUNESTRACK_ARTIST, artist, 1);
    record->SetValueStr(ITUNESTRACK_COMMENTS, comment, 1);
    record->SetValueStr(ITUNESTRACK_GENRE, genre, 1);
    record->SetValueInt(ITUNESTRACK_DURATION, duration, 1);
    record->SetValueInt(ITUNESTRACK_SIZE, size, 1);
    // Integer division drops the remainder. With RatingPerStar as n, a library rating of 2n + 1 is
    // kept as 2, and UpdateTrack later writes back 2n.
    record->SetValueInt(ITUNESTRACK_RATING, rating / RatingPerStar, 1);
    record->SetValueInt(ITUNESTRACK_PLAYCOUNT, played, 1);
    record->SetValueInt(ITUNESTRACK_SAMPLERATE, sampleRate, 1);
    record->SetValueInt(ITUNESTRACK_BITRATE, bitRate, 1);
    record->SetValueStr(ITUNESTRACK_KIND, kind, 1);
    record->SetValueStr(ITUNESTRACK_TYPE, QString(), 1);
    record->SetValueStr(ITUNESTRACK_COMPOSER, composer, 1);
    record->SetValueStr(ITUNESTRACK_ALBUM, album, 1);
    record->SetValueInt(ITUNESTRACK_PLAYLISTID, playlistID, 1);
    record->SetSavable(0);
    return record;
}

// Tells the playlist's panels first and then writes to the library, so the panels hear of the edit
// even if the playlist or track cannot be found there.
void ITunesCtrl::UpdateTrack(Focusable* record)
{
    if (!record)
        return;
    const qint32 trackID = record->GetGUID().toInt();
    const qint32 playlistID = record->GetFieldInt(ITUNESTRACK_PLAYLISTID);
    PlayListItem* node = nullptr;
    {
        ResourceLock lock(this);
        node = m_mPlayListsByITunesID.value(playlistID);
    }
    if (node) {
        if (PostCtrl* store = node->GetPostCtrl(1))
            GlobalResourceCtrl::SendRC2PanelMessage(store, PVNM_ITEM_UPDATED, 4, record);
    }
    const std::shared_ptr<IITPlaylist> playlist = FindPlaylist(playlistID);
    std::shared_ptr<IITTrackCollection> tracks;
    qint32 count = 0;
    if (!playlist || Failed(playlist->Tracks(tracks)) || !tracks || Failed(tracks->Count(count)))
        return;
    bool written = false;
    // The search goes on after a match, so a track ID that occurs more than once in the playlist
    // is written at every place.
    for (qint32 i = 1; i <= count; ++i) {
        std::shared_ptr<IITTrack> track;
        qint32 id = 0;
        if (Failed(tracks->Item(i, track)) || !track || Failed(track->trackID(id)) || id != trackID)
            continue;
        track->SetAlbum(record->GetFieldString(ITUNESTRACK_ALBUM, 0));
        track->SetArtist(record->GetFieldString(ITUNESTRACK_ARTIST, 0));
        track->SetComment(record->GetFieldString(ITUNESTRACK_COMMENTS, 0));
        track->SetComposer(record->GetFieldString(ITUNESTRACK_COMPOSER, 0));
        track->SetGenre(record->GetFieldString(ITUNESTRACK_GENRE, 0));
        track->SetName(record->GetFieldString(ITUNESTRACK_TITLE, 0));
        track->SetPlayedCount(record->GetFieldInt(ITUNESTRACK_PLAYCOUNT));
        track->SetRating(record->GetFieldInt(ITUNESTRACK_RATING) * RatingPerStar);
        written = true;
    }
    if (written)
        UpdateIPodIfAsked();
}

// Searches the library's playlists one by one for the ID. Null means either that no playlist has
// it or that the application could not be read; callers treat both as nothing to do.
std::shared_ptr<IITPlaylist> ITunesCtrl::FindPlaylist(qint32 playlistID)
{
    const std::shared_ptr<IiTunes> app = Application();
    std::shared_ptr<IITSource> source;
    std::shared_ptr<IITPlaylistCollection> playlists;
    qint32 count = 0;
    if (!app || Failed(app->LibrarySource(source)) || !source
        || Failed(source->Playlists(playlists)) || !playlists || Failed(playlists->Count(count)))
        return nullptr;
    for (qint32 i = 1; i <= count; ++i) {
        std::shared_ptr<IITPlaylist> playlist;
        qint32 id = 0;
        if (Succeeded(playlists->Item(i, playlist)) && playlist
            && Succeeded(playlist->playlistID(id)) && id == playlistID)
            return playlist;
    }
    return nullptr;
}

void ITunesCtrl::UpdateIPodIfAsked()
{
    if (!Preferences::GetCurrentPreferencesBoolValue(Setting::IPodUpdateAfterEveryAction))
        return;
    if (const std::shared_ptr<IiTunes> app = Application())
        app->UpdateIPod();
}
