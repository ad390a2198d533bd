#include "shell/LumvioFrameManager.h"

#include "controller/ControllerCommands.h"
#include "controller/MakerService.h"
#include "database/RelationIds.h"
#include "dialogs/CDragNDropMediaDlg.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "items/PodcastItem.h"
#include "media/MP3TagExtractor.h"
#include "media/SoundCtrl.h"
#include "media/SoundCtrlConstants.h"
#include "platform/MessageBox.h"
#include "platform/OleDateTime.h"
#include "platform/ThreadMessage.h"
#include "shell/ShellConstants.h"
#include "utilities/LumtekHTMLCtrl.h"
#include "utilities/Utility.h"

#include <QFileInfo>
#include <QUrl>

namespace {

// The MIME type an episode made from a dropped address carries, by its extension.
QString MimeTypeOf(const QString& extension)
{
    static const struct {
        const char* m_pExtension;
        const char* m_pType;
    } Types[] = {
        { "mov", "video/quicktime" },
        { "mpeg", "video/mpeg" },
        { "mpg", "video/mpeg" },
        { "ram", "application/x-real" },
        { "wmv", "video/wmv" },
    };
    for (const auto& type : Types) {
        if (extension == QLatin1String(type.m_pExtension))
            return QString::fromLatin1(type.m_pType);
    }
    return {};
}

// The text after the last "/".
QString LastPart(const QString& text)
{
    return text.mid(text.lastIndexOf(u'/') + 1);
}

// An address with a scheme and a host: its path; anything else as it is. So a host
// name's dot is never taken for an extension.
QString PathPart(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty())
        return url.path();
    return address;
}

bool IsFollowedLink(const QString& text)
{
    if (text.startsWith(QLatin1String("podcast://")) || text.startsWith(QLatin1String("pcast://")))
        return true;
    switch (MakerService().GetPage(text)) {
    case MakerService::PlayEpisodePage:
    case MakerService::AddEpisodeIntoPlaylistPage:
    case MakerService::DownloadEpisodePage:
    case MakerService::AddEpisodeIntoDownloadListPage:
    case MakerService::AddPodcastPage:
        return true;
    default:
        return false;
    }
}

// The local path a dropped text names: an absolute path or a "file:" address; empty
// for anything else.
QString LocalPathOf(const QString& text)
{
    if (text.startsWith(u'/'))
        return text;
    if (!text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return {};
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile())
        return {};
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return {};
    return url.toLocalFile();
}

void ReleaseAll(const QList<Focusable*>& records)
{
    for (Focusable* record : records)
        record->Release(nullptr);
}

// The title of a dropped file: its title tag for an MP3 file with readable tags (the
// path when the tag is empty), else its name.
QString DroppedFileTitle(const QString& path)
{
    if (Utility::GetFileExtension(path) == QLatin1String("mp3")) {
        MP3TagExtractor tags;
        if (tags.Init(path))
            return tags.m_sTitle.isEmpty() ? path : tags.m_sTitle;
    }
    return LastPart(path);
}

} // namespace

int LumvioFrameManager::IsMediaFileUrl(const QString& address)
{
    return SoundCtrl::IsValidFileTypeToPlay(PathPart(address));
}

int LumvioFrameManager::ClassifyDroppedLink(const QString& text, QString* localPath)
{
    // Dropped text comes from another program: only one line of a known form is taken.
    const QString link = text.trimmed();
    if (link.isEmpty() || link.contains(u'\n') || link.contains(u'\r'))
        return DROPPED_NOTHING;
    if (IsFollowedLink(link))
        return DROPPED_FOLLOW_LINK;
    if (SoundCtrl::IsHttpAddress(link))
        return IsMediaFileUrl(link) ? DROPPED_MEDIA_ADDRESS : DROPPED_NOTHING;
    const QString path = LocalPathOf(link);
    // A FIFO or a device would hang the tag reader or the player; a folder is no file.
    if (path.isEmpty() || !QFileInfo(path).isFile() || !SoundCtrl::IsValidFileTypeToPlay(path))
        return DROPPED_NOTHING;
    if (localPath)
        *localPath = path;
    return DROPPED_MEDIA_FILE;
}

int LumvioFrameManager::OpenDroppedLink(const QString& text)
{
    QString path;
    const int kind = ClassifyDroppedLink(text, &path);
    const QString link = text.trimmed();
    switch (kind) {
    case DROPPED_FOLLOW_LINK: {
        PANELVIEWMESSAGE message;
        message.m_nCommand = CMD_SUBS_FOLLOW_LINK;
        message.m_sFirstText = link;
        GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
        return 1;
    }
    case DROPPED_MEDIA_FILE:
        DropFiles({ path }, false);
        return 1;
    case DROPPED_MEDIA_ADDRESS:
        break;
    default:
        return 0;
    }

    CDragNDropMediaDlg dialog(GetFrameManager());
    if (dialog.DoModal() != IDOK)
        return 0;
    auto* episode = new PodcastItem(nullptr);
    episode->SetFocusableStatus(FOCUSABLE_STATUS_UNREAD);
    // The "+" of a file name stays: only %-escapes are decoded.
    episode->SetValueStr(PODCAST_TITLE, LumtekHTMLCtrl::URLDecode(LastPart(link), 0), 1);
    episode->SetValueStr(PODCAST_ENCLOSURE, link, 1);
    const OleDateTime now = OleDateTime::GetCurrentTime();
    episode->SetValueDate(FIELD_RECEIVEDATE, now, 1);
    episode->SetValueDate(FIELD_PUBLICATIONDATE, now, 1);
    const QString type = MimeTypeOf(Utility::GetFileExtension(PathPart(link)));
    if (!type.isEmpty())
        episode->SetValueStr(PODCAST_FILETYPE, type, 1);
    episode->SetFullyLoaded(1);
    episode->Reserve();
    for (const int command : dialog.GetCommands()) {
        PANELVIEWMESSAGE message;
        message.m_nCommand = command;
        message.m_pFocusable = episode;
        GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
    }
    episode->Release(nullptr);
    return 1;
}

int LumvioFrameManager::DropFiles(const QStringList& paths, bool ctrl)
{
    PANELVIEWMESSAGE message;
    message.m_nCommand = ctrl ? CMD_PLAYLIST_ADD : CMD_PLAYLIST_PLAY;
    for (const QString& path : paths) {
        // Only regular files: a FIFO or a device would hang the tag reader or the player.
        if (!QFileInfo(path).isFile() || Utility::IsImageFile(path))
            continue;
        auto* entry = new Focusable(RELATION_PLAYLISTENTRY, nullptr);
        entry->SetValueStr(SoundCtrlConstants::PLAYABLE_PATH, path, 1);
        entry->SetValueStr(SoundCtrlConstants::PLAYABLE_TITLE, DroppedFileTitle(path), 1);
        entry->SetFullyLoaded(1);
        entry->Reserve();
        message.m_aSelection.append(entry);
    }
    if (message.m_aSelection.isEmpty())
        return 0;
    if (GetCurrentViewMode() == VIEWMODE_FULL)
        SelectTab(TAB_PLAYER);
    GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
    const QList<Focusable*> entries = message.m_aSelection;
    ReleaseAll(entries);
    return int(entries.size());
}

void LumvioFrameManager::PostDroppedLinkTo(QObject* window, const QString& text)
{
    auto record = std::make_unique<PANELVIEWMESSAGE>();
    record->m_nCommand = CMD_SUBS_FOLLOW_LINK;
    record->m_sFirstText = text;
    PostWindowMessage(
        window, WM_DROPPED_LINK, 0, 0, std::make_unique<PanelMessageRecord>(std::move(record)));
}

void LumvioFrameManager::PostDroppedLink(const QString& text)
{
    PostDroppedLinkTo(this, text);
}

void LumvioFrameManager::OnDropFiles(const QStringList& paths, bool ctrl)
{
    DropFiles(paths, ctrl);
}
