// The posts a refresh found new become the channel's episodes: made presentable,
// filtered (into the Trash Bin when it is active), stored, counted, classified, and
// handed to the channel's new-episode actions.
#include "controller/ControllerCommands.h"
#include "controller/LumvioStatistics.h"
#include "controller/MainResourcesCtrl.h"
#include "database/RelationIds.h"
#include "download/ComRequest.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "items/ChannelItem.h"
#include "items/ChannelRefreshState.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "media/SoundCtrl.h"
#include "posts/PostConstants.h"
#include "posts/PostCtrl.h"
#include "utilities/LumtekHTMLCtrl.h"

namespace {

constexpr int TitleLength = 40;
constexpr int AtomTitleSourceLength = 100;
constexpr int FallbackTitleLength = 50;
// The store keeps this many GUIDs beyond the items of one document.
constexpr int GUIDCapacityHeadroom = 100;
// A feed is a video feed when at most this many new episodes come per video episode.
constexpr int VideoShareDivisor = 3;
// Change record flags of a channel's own new episodes and of rejected ones.
constexpr int NewEpisodesFlags = 0x2;
constexpr int TrashedEpisodesFlags = 0xA0;
constexpr int StatNewPosts = 0;

inline constexpr char16_t Ellipsis[] = u"...";
inline constexpr char16_t NoTitleText[] = u"No Title Available";

bool IsClosing()
{
    return GlobalResourceCtrl::IsRavlinClosing() != 0;
}

// Markup-free text of a field, cut to the length with "..." when longer.
QString TitleFrom(const QString& text, qsizetype cutBefore)
{
    QString plain = LumtekHTMLCtrl::EscapeHTML(cutBefore > 0 ? text.left(cutBefore) : text);
    if (plain.size() > TitleLength)
        plain = plain.left(TitleLength) + QString::fromUtf16(Ellipsis);
    return plain;
}

// An episode keeps the address alone; a post's enclosure text adds length and type.
QString EnclosureAddress(Focusable* episode)
{
    return episode->GetFieldString(POST_ENCLOSURE, 0).section(u'|', 0, 0);
}

void SendSelection(int command, const QList<Focusable*>& selection)
{
    PANELVIEWMESSAGE message;
    message.m_nCommand = command;
    message.m_aSelection = selection;
    GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
}

} // namespace

void ChannelItem::HandleNewPosts(RefreshState& state)
{
    QList<Focusable*> posts;
    posts.swap(state.m_aNew);
    for (qsizetype i = 0; i < posts.size(); ++i) {
        if (IsClosing()) {
            // What is not an episode yet is nobody's.
            for (qsizetype j = i; j < posts.size(); ++j)
                delete posts[j];
            break;
        }
        PrepareNewPost(state, posts[i]);
    }
    if (IsClosing()) {
        ReleaseUnstored(state);
        return;
    }
    StoreNewEpisodes(state);
}

void ChannelItem::ReleaseUnstored(RefreshState& state)
{
    // Nothing of this document is kept: its items are new again next time, the rejected
    // ones included, which are nobody's now.
    state.m_pStore->ForgetGUIDs(state.m_aEnteredGUIDs);
    for (Focusable* episode : std::as_const(state.m_aTrash))
        episode->Release(nullptr);
    state.m_aTrash.clear();
}

void ChannelItem::PrepareNewPost(RefreshState& state, Focusable* post)
{
    QString guid = post->GetGUID();
    if (guid.isEmpty()) {
        guid = GetIdentityLink(post);
        if (guid.isEmpty())
            guid = GetCleanedTitle(post);
        if (guid.isEmpty()) {
            delete post;
            return;
        }
        SetPostGUID(post, guid);
    }
    const bool atom = post->GetFocusableRelation() == RELATION_ATOMPOST;
    const qsizetype cut = atom ? AtomTitleSourceLength : 0;
    if (post->GetFieldString(POST_TITLE, 0).isEmpty()) {
        QString title;
        if (const QString description = post->GetFieldString(POST_DESC, 0); !description.isEmpty())
            title = TitleFrom(description, cut);
        else if (const QString content = post->GetFieldString(POST_ENCODEDCONTENT, 0);
                 !content.isEmpty())
            title = TitleFrom(content, cut);
        else
            title = guid;
        post->SetValueStr(POST_TITLE, title, 1);
    }
    OleDateTime published = post->GetFieldDate(FIELD_PUBLICATIONDATE);
    if (atom && !published.IsValid()) {
        published = post->GetFieldDate(ATOMPOST_MODIFIED);
        if (!published.IsValid())
            published = post->GetFieldDate(ATOMPOST_ISSUED);
    }
    const OleDateTime now = state.m_dtRead;
    post->SetValueDate(FIELD_RECEIVEDATE, now, 1);
    bool dateFound = true;
    if (!published.IsValid()) {
        OleDateTime latest = OleDateTime::Invalid();
        for (const OleDateTime& candidate : { state.m_pNewDescription->GetChannelPubDate(),
                 state.m_pNewDescription->GetLastBuildDate(), state.m_dtLastModified }) {
            if (candidate.IsValid() && (!latest.IsValid() || candidate > latest))
                latest = candidate;
        }
        dateFound = latest.IsValid();
        published = dateFound ? latest : now;
    } else if (published > now) {
        published = now;
    }
    post->SetValueDate(FIELD_PUBLICATIONDATE, published, 1);
    if (state.m_bFirstPostsUnset && dateFound
        && (!state.m_dtEarliest.IsValid() || published < state.m_dtEarliest))
        state.m_dtEarliest = published;
    if (ChannelDescription* stored = GetChannelDescription())
        stored->AddItemGUID(guid);
    post->SetPostPublishedChannel(state.m_pNewDescription->GetChannelTitle());
    if (post->GetFieldString(POST_TITLE, 0).isEmpty()) {
        QString plain = LumtekHTMLCtrl::EscapeHTML(post->GetFieldString(POST_DESC, 0));
        if (plain.isEmpty())
            plain = LumtekHTMLCtrl::EscapeHTML(post->GetFieldString(POST_ENCODEDCONTENT, 0));
        QString title = QString::fromUtf16(NoTitleText);
        if (!plain.isEmpty()) {
            title = (plain.left(FallbackTitleLength) + QString::fromUtf16(Ellipsis));
            qsizetype blank = 0;
            while (blank < title.size() && title.at(blank).isSpace())
                ++blank;
            title = title.mid(blank);
        }
        post->SetValueStr(POST_TITLE, title, 1);
    }
    post->ReSetFocusableStatus(FOCUSABLE_STATUS_UNREAD, 0);
    UpdateLastPublicationDateTime(published);
    // The description's references are decoded once, by the sanitiser the conversion
    // runs: decoded here as well, a reference written to show as it is would become markup.

    PodcastItem* episode = PostCtrl::ConvertToPodcastItem(post);
    if (!episode) {
        delete post;
        return;
    }
    episode->Reserve();
    episode->SetFullyLoaded(1);
    if (!CheckPostAgainstFilters(episode, state.m_bTrashActive)) {
        state.m_aNew.append(episode);
        return;
    }
    ++state.m_nRejected;
    if (state.m_bTrashActive)
        state.m_aTrash.append(episode);
    else
        episode->Release(nullptr);
}

void ChannelItem::StoreNewEpisodes(RefreshState& state)
{
    ChannelDescription* stored = GetChannelDescription();
    if (stored)
        stored->SetChannelItem(state.m_pNewDescription.get());
    PostCtrl* store = state.m_pStore;
    const qsizetype count = state.m_aNew.size();
    // The cache keeps the rejected items too, or they would be rejected (and put into
    // the Trash Bin) again after the next start.
    bool raised = false;
    // The cache file is written last, once the store and the Trash Bin hold what it names:
    // a program ended before leaves the items new, never known and missing.
    bool writeCache = false;
    if ((count || state.m_nRejected) && state.m_nItemsSeen > 0
        && state.m_nItemsSeen + GUIDCapacityHeadroom > store->m_iGUIDCacheCapacity) {
        store->m_iGUIDCacheCapacity = state.m_nItemsSeen + GUIDCapacityHeadroom;
        raised = true;
    }
    if (count) {
        UpdateLastReceivedDateTime(OleDateTime::GetCurrentTime());
        SetActivityStatus(
            state.m_pRequest, QString::fromUtf16(ACTIVITY_TEXT_NEW_DETECTED).arg(count));
        LumvioStatistics::UpdateStat(StatNewPosts, int(count));
        if (IsClassifyPending()) {
            int video = 0;
            int withoutEnclosure = 0;
            for (Focusable* episode : std::as_const(state.m_aNew)) {
                if (episode->GetFieldString(POST_ENCLOSURE, 0).isEmpty())
                    ++withoutEnclosure;
                else if (SoundCtrl::IsVideoFile(EnclosureAddress(episode)))
                    ++video;
            }
            if (video > 0 && count / video <= VideoShareDivisor)
                ReSetFocusableStatus(CHANNEL_STATUS_VIDEO, 0);
            else if (withoutEnclosure == count)
                ReSetFocusableStatus(CHANNEL_STATUS_TEXT_ONLY, 0);
            SetClassifyPending(0);
        }
        _struct_RESCTRLNOTIFMSG change;
        change.m_iChangeKind = POSTCHANGE_INSERT;
        change.m_iFlags = NewEpisodesFlags;
        change.m_iCount = int(count);
        change.m_aFocusables = state.m_aNew;
        if (IsClosing()) {
            ReleaseUnstored(state);
            return;
        }
        // A store taking them while the closing begins writes them, but nothing after them
        // runs: their GUIDs are left to the next refresh, which finds them in the store.
        if (!store->InsertMsg(&change) || IsClosing()) {
            // Not taken: the episodes must come again with the next refresh.
            store->ForgetGUIDs(state.m_aEnteredGUIDs);
        } else {
            MainResourcesCtrl::UpdateLatestPosts(1, state.m_aNew);
            ApplyFunctionsForNewEpisodes(&state.m_aNew);
            writeCache = true;
        }
    } else {
        SetActivityStatus(state.m_pRequest, QString::fromUtf16(ACTIVITY_TEXT_NO_UPDATE));
        writeCache = state.m_nRejected > 0;
    }

    if (!state.m_aTrash.isEmpty()) {
        BinItem* trash = MainResourcesCtrl::GetBin_wID(BIN_TRASH);
        PostCtrl* trashStore = trash ? trash->GetPostCtrl(0) : nullptr;
        if (trashStore) {
            _struct_RESCTRLNOTIFMSG change;
            change.m_iChangeKind = POSTCHANGE_INSERT;
            change.m_iFlags = TrashedEpisodesFlags;
            change.m_iCount = int(state.m_aTrash.size());
            change.m_aFocusables = state.m_aTrash;
            trashStore->InsertMsg(&change);
            trashStore->ReleaseNewPosts(state.m_aTrash);
        } else {
            // Nobody's.
            for (Focusable* episode : std::as_const(state.m_aTrash))
                episode->Release(nullptr);
        }
        state.m_aTrash.clear();
    }
    if (writeCache && !IsClosing())
        store->UpdateGUIDCache(raised ? 0 : 1);

    if (!IsClosing() && stored && state.m_bFirstPostsUnset && count)
        stored->SetValueDate(CHANNEL_FIRSTPUBDATE,
            state.m_dtEarliest.IsValid() ? state.m_dtEarliest : state.m_dtRead, 1);
}

void ChannelItem::ApplyFunctionsForNewEpisodes(QList<Focusable*>* episodes)
{
    if (!episodes)
        return;
    const int options = GetFieldInt(TREEITEM_OPTIONS);
    const int bits = options == -1 ? 0 : options;
    const bool downloadNewest = bits & OPTION_DOWNLOAD_NEWEST;
    const bool listNewest = bits & OPTION_LIST_NEWEST;
    const bool playlistNewest = bits & OPTION_PLAYLIST_NEWEST;
    const bool newestOnly = downloadNewest || listNewest;
    const bool downloadAll = (bits & OPTION_DOWNLOAD_ALL) && !newestOnly;
    const bool listAll = (bits & OPTION_LIST_ALL) && !newestOnly;
    const bool playlistAll = (bits & OPTION_PLAYLIST_ALL) && !playlistNewest;
    const bool wantNewest = downloadNewest || listNewest || playlistNewest;

    QList<Focusable*> download;
    QList<Focusable*> list;
    QList<Focusable*> playlist;
    Focusable* newest = nullptr;
    OleDateTime newestDate = OleDateTime::Invalid();
    bool withEnclosure = false;
    for (Focusable* episode : std::as_const(*episodes)) {
        const QString enclosure = episode->GetFieldString(POST_ENCLOSURE, 0);
        if (enclosure.isEmpty())
            continue;
        withEnclosure = true;
        if (wantNewest) {
            const OleDateTime published = episode->GetFieldDate(FIELD_PUBLICATIONDATE);
            if (published.IsValid() && (!newestDate.IsValid() || published > newestDate)) {
                newest = episode;
                newestDate = published;
            }
        }
        if (downloadAll)
            download.append(episode);
        if (listAll)
            list.append(episode);
        if (playlistAll)
            playlist.append(episode);
        MainResourcesCtrl::CheckForRunCommandForNewEpisode(enclosure);
    }
    if (newest) {
        if (downloadNewest)
            download.append(newest);
        if (listNewest)
            list.append(newest);
        if (playlistNewest)
            playlist.append(newest);
    }
    if (withEnclosure
        && !Preferences::GetCurrentPreferencesStringValue(Setting::NotifSoundAtNewEpisode)
                .isEmpty())
        MainResourcesCtrl::PlayNotifSoundForNewEpisode();
    if (!download.isEmpty())
        SendSelection(CMD_SUBS_DOWNLOAD, download);
    if (!list.isEmpty())
        SendSelection(CMD_SUBS_ADD_TO_DOWNLOAD_LIST, list);
    if (!playlist.isEmpty())
        SendSelection(CMD_PLAYLIST_ADD, playlist);

    if (options == -1 || !(options & OPTION_CHECK_REMOTE_MEDIA))
        return;
    QList<Focusable*> textOnly;
    for (Focusable* episode : std::as_const(*episodes)) {
        if (!episode->IsFullyLoaded(0))
            episode->LoadFocusable(nullptr, 1);
        else
            episode->Reserve();
        if (episode->GetFieldString(POST_ENCLOSURE, 0).isEmpty())
            textOnly.append(episode);
    }
    SendSelection(CMD_SUBS_CHECK_REMOTE_MEDIA, textOnly);
    for (Focusable* episode : std::as_const(*episodes))
        episode->Release(nullptr);
}
