// Episode downloads asked for by the user or a rule: handed to the download engine at
// once, or put on the download list as a paused activity that the engine starts later.
#include "controller/ControllerCommands.h"
#include "controller/MainResourcesCtrl.h"
#include "database/ABrixDB.h"
#include "database/GlobalRelationsCtrl.h"
#include "database/RelationIds.h"
#include "download/ComRequest.h"
#include "download/DownloadConstants.h"
#include "framework/ActivityCtrl.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "items/BinItem.h"
#include "items/EpisodeFiles.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "items/RecordHold.h"
#include "platform/MessageBox.h"
#include "posts/PostCtrl.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace {

// An extension longer than this is no extension but part of the name.
constexpr int MaxExtensionBytes = 32;
// The longest file name the file systems take, in bytes of UTF-8.
constexpr int MaxNameBytes = 255;
// Numbers that make a name unique stop here.
constexpr int UniqueNumberLimit = 9999;
// Breaks a title may hold that no file name may; each becomes a blank.
constexpr QStringView TitleBreaks = u"\n\r\t";

// Held while in use: the log-off does not close it under the caller.
GlobalResourceCtrl::ControllerHold ActivitiesHeld()
{
    return GlobalResourceCtrl::ControllerHold(RCID_ACTIVITIES);
}

int OptionsOf(BinItem* owner)
{
    const int options = owner ? owner->GetFieldInt(TREEITEM_OPTIONS) : 0;
    return options < 0 ? 0 : options;
}

bool IsOn(int number)
{
    return Preferences::GetCurrentPreferencesBoolValue(number) != 0;
}

// The iTunes playlist the finished download goes to; empty for none.
QString ITunesPlaylistOf(BinItem* owner)
{
    if (!owner || !IsOn(Setting::IPodSupportActive))
        return QString();
    const QString own = owner->GetFieldString(TREEITEM_ITUNESPLAYLIST, 0);
    if (!own.isEmpty())
        return own;
    if (IsOn(Setting::IPodCreatePlaylistForEachPodcast)
        && !(OptionsOf(owner) & OPTION_NO_CHANNEL_PLAYLIST))
        return owner->GetFocusableTitle();
    return QString();
}

bool GoesIntoPlaylist(const QString& address, BinItem* owner)
{
    return MainResourcesCtrl::CheckForAddToPlayListForDownloadedEpisode(address)
        || (OptionsOf(owner) & OPTION_PLAYLIST_DOWNLOADED);
}

// One safe file name from outside text, without blanks at its ends: trimming may
// uncover a leading dot, which the name rule then takes off, and so on.
QString SafeName(const QString& text)
{
    QString name = EpisodeFiles::NameFromText(text).trimmed();
    for (int round = 0; round < 8; ++round) {
        const QString again = EpisodeFiles::NameFromText(name).trimmed();
        if (again == name)
            break;
        name = again;
    }
    return name;
}

// A name chosen for an episode's file: base, extension (without its dot), and whether
// the title gave it or a number was needed to make it unique.
struct EpisodeFileName {
    QString m_sBase;
    QString m_sExtension;
    bool m_bFromTitle = false;
    bool m_bNumbered = false;

    QString FileName() const
    {
        return m_sExtension.isEmpty() ? m_sBase : m_sBase + u'.' + m_sExtension;
    }
    // The engine takes the base as it is and the extension from the address.
    bool KeepsName() const { return m_bFromTitle || m_bNumbered; }
};

// The last part of the address's path, escapes decoded ("+" stays "+": it is no blank in
// a path), without query or fragment.
QString LastPathPart(const QString& address)
{
    QString path = address;
    const qsizetype end = path.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (end >= 0)
        path.truncate(end);
    return QUrl::fromPercentEncoding(path.mid(path.lastIndexOf(u'/') + 1).toUtf8());
}

// Chooses and registers the name the episode's file is saved under, unique among the
// downloads of its store. Title-based when the subscription names files after the post
// title (or titled says so) and the episode has no file yet; else from the address.
EpisodeFileName ChooseFileName(Focusable* episode, PostCtrl* store, BinItem* owner, bool titled)
{
    EpisodeFileName chosen;
    const QString last = LastPathPart(episode->GetFieldString(PODCAST_ENCLOSURE, 0));
    const qsizetype dot = last.lastIndexOf(u'.');
    if (dot >= 0) {
        chosen.m_sExtension = SafeName(last.mid(dot + 1));
        if (chosen.m_sExtension.toUtf8().size() > MaxExtensionBytes)
            chosen.m_sExtension.clear();
    }
    QString stem;
    if (episode->GetFieldString(PODCAST_SAVEDFILE, 0).isEmpty()
        && ((OptionsOf(owner) & OPTION_NAME_AFTER_TITLE) || titled)) {
        QString title = episode->GetFocusableTitle();
        for (QChar& ch : title) {
            if (TitleBreaks.contains(ch))
                ch = u' ';
        }
        stem = SafeName(title);
        chosen.m_bFromTitle = !stem.isEmpty();
    }
    if (stem.isEmpty())
        stem = SafeName(dot >= 0 ? last.left(dot) : last);
    const QString extension
        = chosen.m_sExtension.isEmpty() ? QString() : u'.' + chosen.m_sExtension;
    // A long name gives way before its extension, leaving room for the number.
    const qsizetype room = QStringLiteral("(%1)").arg(UniqueNumberLimit).toUtf8().size();
    while (stem.size() > 1 && (stem + extension).toUtf8().size() + room > MaxNameBytes)
        stem.chop(stem.size() >= 2 && stem.back().isLowSurrogate() ? 2 : 1);
    stem = SafeName(stem);
    if (stem.isEmpty())
        stem = QString::fromUtf16(DOWNLOAD_DIR_FALLBACK);
    for (int n = 1; n <= UniqueNumberLimit; ++n) {
        chosen.m_sBase = n == 1 ? stem : QStringLiteral("%1(%2)").arg(stem).arg(n);
        chosen.m_bNumbered = n > 1;
        PodcastItem* holder = store->IsDownloadedEpisode(chosen.FileName());
        if (!holder || holder == episode)
            break;
    }
    store->RegisterDownloadingFileName(chosen.FileName(), episode);
    return chosen;
}

QString BoxText(Focusable* episode, const char* ending)
{
    return QStringLiteral("Enclosure associated with post entitled\n\n \"")
        + episode->GetFocusableTitle() + u'"' + QLatin1String(ending);
}

void TellAlreadyDownloading(Focusable* episode)
{
    LumMessageBox(BoxText(episode, "\n\nis already being downloaded at the moment."),
        QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
}

bool AskDownloadAgain(Focusable* episode)
{
    return LumMessageBox(
               BoxText(episode,
                   "\n\nhas already been downloaded.\nWould you like to download it again?"),
               QStringLiteral("Lumvio"), MB_YESNO | MB_ICONWARNING)
        == IDYES;
}

void SendCommand(int code, Focusable* episode, int followUp = 0)
{
    PANELVIEWMESSAGE message;
    message.m_nCommand = code;
    message.m_nFollowUpCommand = followUp;
    message.m_pFocusable = episode;
    GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
}

bool IsPartial(const QString& saved)
{
    return saved.startsWith(QLatin1String("0:"));
}

bool IsDownloadingWithoutError(Focusable* episode)
{
    const int status = episode->GetFocusableStatus();
    return (status & EPISODE_STATUS_DOWNLOADING) && !(status & EPISODE_STATUS_ERROR);
}

void SaveAndTell(Focusable* episode)
{
    episode->SaveFocusable();
    episode->BroadCastUpdate(0, PVNM_ITEM_UPDATED);
}

// Removes the saved file when the user wants the episode again; false when the user does
// not.
bool ReplaceSavedFile(Focusable* episode)
{
    if (!AskDownloadAgain(episode))
        return false;
    if (auto* podcast = dynamic_cast<PodcastItem*>(episode))
        podcast->DeletePodcastFile(0, 0);
    return true;
}

} // namespace

int MainResourcesCtrl::DownloadEpisode(
    PodcastItem* episode, int allowStandalone, const QString& playlistName)
{
    if (!episode || GlobalResourceCtrl::IsRavlinClosing())
        return 0;
    // Requested, compared and kept exactly as the feed gave it.
    const QString address = episode->GetEnclosureFilePath();
    if (address.isEmpty())
        return 0;
    if (episode->GetOriginedResourceControllerID() == -1 && !allowStandalone) {
        SendCommand(CMD_DLG_CHOOSE_BIN, episode, CMD_SUBS_DOWNLOAD_INTO);
        return 0;
    }
    const RecordHold hold(episode);
    const GlobalResourceCtrl::ControllerHold held = ActivitiesHeld();
    auto* activities = dynamic_cast<ActivityCtrl*>(held.Get());
    if (activities && activities->DownloadActivityExists(address)) {
        if (episode->GetFocusableStatus() & EPISODE_STATUS_DOWNLOADING)
            TellAlreadyDownloading(episode);
        else
            SendCommand(CMD_COM_RESUME, episode);
        return 0;
    }
    if (GlobalRelationsCtrl::IsAllActivitiesFreezed())
        return AddIntoDownloadList(episode, allowStandalone);

    // A listing whose activity is gone is no listing.
    if ((episode->GetFocusableStatus() & EPISODE_STATUS_IN_LIST)
        && !(activities && activities->HasActivityFor(episode->GetGUID()))) {
        episode->ReSetFocusableStatus(0, EPISODE_STATUS_IN_LIST);
        if (IsPartial(episode->GetFieldString(PODCAST_SAVEDFILE, 0)))
            episode->SetValueStr(PODCAST_SAVEDFILE, QString(), 1);
    }
    const QString saved = episode->GetFieldString(PODCAST_SAVEDFILE, 0);
    if (episode->GetFocusableStatus() & EPISODE_STATUS_IN_LIST) {
        if (saved.isEmpty() || IsPartial(saved)) {
            if (IsPartial(saved) && IsDownloadingWithoutError(episode))
                TellAlreadyDownloading(episode);
            else
                SendCommand(CMD_COM_RESUME, episode);
            return 1;
        }
        if (!ReplaceSavedFile(episode))
            return 0;
    } else if (!saved.isEmpty() && !IsPartial(saved) && !ReplaceSavedFile(episode)) {
        return 0;
    }
    // Nothing would come back without the download engine.
    if (!GlobalResourceCtrl::ControllerHold(RCID_DOWNLOADS))
        return 0;
    // Entered before the request exists: its completion may come on the controller
    // thread before the hand-over below returns.
    if (!AddDownloadInFlight(address, episode))
        return 0;

    BinItem* owner = episode->GetOwningBin();
    auto* request = new ComRequest;
    request->m_sURL = address;
    request->m_nKind = REQUEST_KIND_EPISODE;
    request->m_pNotifyThread = this;
    request->SetResponsibleFocusable(episode);
    request->m_nContentLength = std::max<qint64>(0, episode->GetFieldLong(PODCAST_FILESIZE));
    request->m_sPlaylistName = playlistName.isEmpty() ? ITunesPlaylistOf(owner) : playlistName;
    if (playlistName.isEmpty() && owner && owner->GetTreeItemType() == TREETYPE_CHANNEL)
        request->m_nFlags = OptionsOf(owner);
    if (GoesIntoPlaylist(address, owner))
        request->m_nFlags |= REQUEST_FLAG_OPTION_TWO;
    request->m_sIncompleteFolder = GetIncompleteFolder();
    if (PostCtrl* store = owner ? owner->GetPostCtrl(0) : nullptr) {
        const EpisodeFileName name = ChooseFileName(episode, store, owner, false);
        if (name.KeepsName()) {
            request->m_sFileName = name.m_sBase;
            request->m_bKeepFileName = 1;
        }
    }

    episode->ReSetFocusableStatus(
        EPISODE_STATUS_DOWNLOADING, EPISODE_STATUS_DOWNLOADED | EPISODE_STATUS_STOPPED);
    // The completion's reference.
    request->Reserve();
    PANELVIEWMESSAGE message;
    message.m_nCommand = CMD_COM_QUEUE_REQUEST;
    message.m_nAttachedObject = reinterpret_cast<quintptr>(request);
    // Held over the call: the completion may come and go on another thread before it
    // returns.
    request->Reserve();
    GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
    request->Release();

    episode->ReSetFocusableStatus(0, EPISODE_STATUS_IN_LIST);
    SaveAndTell(episode);
    return 1;
}

int MainResourcesCtrl::AddIntoDownloadList(Focusable* record, int allowStandalone)
{
    if (!record || record->GetFocusableRelation() != RELATION_EPISODE)
        return 0;
    const RecordHold hold(record);
    const QString address = record->GetFieldString(PODCAST_ENCLOSURE, 0);
    if (address.isEmpty())
        return 0;
    const QString saved = record->GetFieldString(PODCAST_SAVEDFILE, 0);
    if (!saved.isEmpty() && !IsPartial(saved)) {
        // Yes removes the saved file as a new download would, so the episode can be listed.
        if (!ReplaceSavedFile(record))
            return 0;
    } else if (IsPartial(saved)) {
        if (IsDownloadingWithoutError(record))
            TellAlreadyDownloading(record);
        return 1;
    }
    if (record->GetFocusableStatus() & (EPISODE_STATUS_DOWNLOADED | EPISODE_STATUS_IN_LIST))
        return 0;
    if (record->GetOriginedResourceControllerID() == -1 && !allowStandalone) {
        SendCommand(CMD_DLG_CHOOSE_BIN, record, CMD_SUBS_LIST_INTO);
        return 0;
    }

    auto* episode = dynamic_cast<PodcastItem*>(record);
    BinItem* owner = episode ? episode->GetOwningBin() : nullptr;
    auto* activity = new Focusable(RELATION_ACTIVITY, nullptr);
    activity->SetValueStr(ACTIVITY_TITLE, record->GetFocusableTitle(), 1);
    const QString description = record->GetFieldString(PODCAST_DESC, 0);
    activity->SetValueStr(ACTIVITY_DESCRIPTION,
        description.isEmpty() ? record->GetFieldString(PODCAST_ENCODEDCONTENT, 0) : description, 1);
    activity->SetValueLong(
        ACTIVITY_TOTALSIZE, std::max<qint64>(0, record->GetFieldLong(PODCAST_FILESIZE)), 1);
    activity->SetValueStr(ACTIVITY_STATUSTEXT, QStringLiteral("Paused"), 1);
    activity->SetValueInt(ACTIVITY_TYPE, ACTIVITY_KIND_DOWNLOAD, 1);
    activity->SetValueStr(ACTIVITY_SERVEDGUID, record->GetGUID(), 1);
    if (GoesIntoPlaylist(address, owner))
        activity->SetValueStr(ACTIVITY_OPTION, QStringLiteral("2"), 1);
    if (ABrixDB* database = record->GetDB())
        activity->SetValueInt(ACTIVITY_SERVEDDBID, database->GetDBID(), 1);
    activity->SetValueInt(ACTIVITY_SERVEDSLOT, record->GetDBSlotIndex(), 1);
    const QString playlist = ITunesPlaylistOf(owner);
    if (!playlist.isEmpty())
        activity->SetValueStr(ACTIVITY_PLAYLISTNAME, playlist, 1);
    activity->SetValueStr(ACTIVITY_ADDRESS, address, 1);
    activity->SetValueInt(ACTIVITY_STATE, ACTIVITY_STATE_PAUSED, 1);
    if (PostCtrl* store = owner ? owner->GetPostCtrl(0) : nullptr) {
        const EpisodeFileName name
            = ChooseFileName(record, store, owner, IsOn(Setting::AutoReplaceFileNameWithPostTitle));
        if (name.KeepsName())
            record->SetValueStr(PODCAST_SAVEDFILE, QStringLiteral("0:") + name.FileName(), 1);
    }
    activity->SetFullyLoaded(1);
    activity->SetSavable(1);
    activity->Reserve();
    GlobalResourceCtrl::InterpretGUICommand(RC_COMMAND_ADD_ACTIVITY, activity, nullptr, nullptr);

    record->ReSetFocusableStatus(EPISODE_STATUS_IN_LIST | EPISODE_STATUS_STOPPED, 0);
    SaveAndTell(record);
    activity->Release(nullptr);
    return 1;
}
