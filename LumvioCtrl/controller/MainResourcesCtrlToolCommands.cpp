// The subscription commands that work on episodes with tools outside the tree: exporting
// downloaded files, handing torrents to the user's client and editing the files' tags.
#include "controller/CommandDialogs.h"
#include "controller/CommandSupport.h"
#include "controller/ControllerCommands.h"
#include "controller/ControllerConstants.h"
#include "controller/MainResourcesCtrl.h"
#include "database/RelationIds.h"
#include "framework/FocusableLink.h"
#include "framework/FrameworkConstants.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "items/BinItem.h"
#include "items/PodcastItem.h"
#include "items/RecordHold.h"
#include "media/SoundCtrl.h"
#include "platform/SafeShell.h"

#include <memory>
#include <vector>

using namespace CommandSupport;

namespace {

// A downloaded episode whose file has reached its bin's folder: one still among the
// partial downloads ("0:") cannot be exported yet.
bool IsExportable(Focusable* record)
{
    // Links are refused here as well, so callers pass the result of LinkTarget.
    if (!record || record->GetFocusableRelation() != RELATION_EPISODE)
        return false;
    const QString saved = record->GetFieldString(PODCAST_SAVEDFILE, 0);
    return (record->GetFocusableStatus() & FOCUSABLE_STATUS_DOWNLOADED) && !saved.isEmpty()
        && !saved.startsWith(QStringView(EPISODE_PARTIAL_FILE_PREFIX));
}

Focusable* LinkTarget(Focusable* record)
{
    // Anything but a link comes back as it is, null included, so callers test the result and not
    // the argument.
    if (record && record->GetFocusableRelation() == RELATION_LINK) {
        if (auto* link = dynamic_cast<FocusableLink*>(record))
            return link->GetLinkedFocusable();
    }
    return record;
}

// Quotes and blanks of a feed's text stay inside the one argument they belong to.
QString EncodeTemplateValue(QString value)
{
    value.replace(u'"', QStringLiteral("%22"));
    value.replace(u' ', QStringLiteral("%20"));
    return value;
}

} // namespace

// ---- Export of downloaded files ----

void MainResourcesCtrl::OnExportDownloadedCommand(PANELVIEWMESSAGE* message)
{
    Focusable* record = message->m_pFocusable;
    QList<Focusable*> selection = message->m_aSelection;
    // A selection of one is handled like a record given directly. It is taken from the local copy
    // only; the message keeps it for ReserveCommandNodes below.
    if (!record && selection.size() == 1)
        record = selection.takeFirst();
    record = LinkTarget(record);

    if (record && record->GetFocusableRelation() == RELATION_EPISODE) {
        auto* episode = dynamic_cast<PodcastItem*>(record);
        // The episode is held while the dialogs are open, until the method returns.
        const RecordHold hold(record);
        if (!episode || !IsExportable(episode)) {
            LumMessageBox(
                QStringLiteral("In order to export an episode, you have to download it first!"),
                QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
            return;
        }
        const QString fileName = episode->GetSavedFileName();
        // "Show.2.mp3" is offered as "Show.2" with extension "mp3" and filter "mp3 (*.mp3)".
        // Without a dot the whole name is kept and the filter stays empty.
        const qsizetype dot = fileName.lastIndexOf(u'.');
        const QString name = dot < 0 ? fileName : fileName.left(dot);
        const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1);
        const QString filter
            = extension.isEmpty() ? QString() : QStringLiteral("%1 (*.%1)").arg(extension);
        const QString path = GetCommandDialogs()->AskSaveFile(filter, extension, name);
        if (path.isEmpty())
            return;
        PANELVIEWMESSAGE move;
        move.m_nCommand = CMD_SUBS_EXPORT_DOWNLOADED;
        // For one episode this text is the full path of the target file; for several, further
        // down, it is a folder.
        move.m_sFirstText = path;
        move.m_aSelection.append(episode);
        GetCommandDialogs()->RunMoveDialog(move);
        return;
    }

    // Every collected episode keeps one reservation until the export is done.
    QList<Focusable*> reserved;
    // Holds the episodes to export, each once, while the list above holds what has to be released,
    // which may be links to them.
    QList<Focusable*> episodes;
    const QList<TreeItem*> nodes = ReserveCommandNodes(message);
    for (TreeItem* node : nodes) {
        for (Focusable* post : ReservePostsOf(node)) {
            reserved.append(post);
            // The built-in bins hold links: their episodes are what is exported.
            Focusable* episode = LinkTarget(post);
            // An episode can be reached through its channel, through a link in a bin and through
            // the selection, so duplicates are dropped.
            if (IsExportable(episode) && !episodes.contains(episode))
                episodes.append(episode);
        }
        // The node can go already: its posts carry reservations of their own.
        node->Release(nullptr);
    }
    // Selected records are not in the reserved list, so each gets a hold that lasts until the
    // method ends, past both dialogs.
    std::vector<std::unique_ptr<RecordHold>> holds;
    for (Focusable* element : std::as_const(selection)) {
        Focusable* target = LinkTarget(element);
        if (!target || target->GetFocusableRelation() != RELATION_EPISODE)
            continue;
        holds.push_back(std::make_unique<RecordHold>(target));
        if (IsExportable(target) && !episodes.contains(target))
            episodes.append(target);
    }
    // With nothing to export no dialog appears. A cancelled folder dialog skips the move but still
    // reaches the release below.
    if (!episodes.isEmpty()) {
        const QString folder
            = GetCommandDialogs()->AskFolder(QStringLiteral("Select directory to export"));
        if (!folder.isEmpty()) {
            PANELVIEWMESSAGE move;
            move.m_nCommand = CMD_SUBS_EXPORT_DOWNLOADED;
            move.m_sFirstText = folder;
            move.m_aSelection = episodes;
            GetCommandDialogs()->RunMoveDialog(move);
        }
    }
    ReleaseRecords(reserved);
}

// ---- Torrents ----

void MainResourcesCtrl::OnTorrentDownloadCommand(PANELVIEWMESSAGE* message)
{
    Focusable* record = message->m_pFocusable;
    if (!record || !record->IsPostFocusable())
        return;
    const QString address = record->GetFieldString(PODCAST_ENCLOSURE, 0);
    if (address.isEmpty() || !SoundCtrl::IsTorrentFile(address))
        return;
    QString commandTemplate
        = Preferences::GetCurrentPreferencesStringValue(Setting::TorrentRunTemplate);
    // The user is asked only while no template is stored. A confirmed answer is saved for later
    // torrents; a cancelled one leaves the template empty and the command ends.
    if (commandTemplate.isEmpty()) {
        QString typed;
        if (GetCommandDialogs()->AskTorrentRunTemplate(&typed) == IDOK) {
            Preferences::SetCurrentPreferencesStringValue(Setting::TorrentRunTemplate, typed);
            commandTemplate = typed;
        }
    }
    if (commandTemplate.isEmpty())
        return;
    // An address ending in "/a/Show.1.torrent" gives the name "Show.1.torrent" and the title
    // "Show.1". Without a slash the whole address serves as the name.
    const QString name = address.mid(address.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString title = dot < 0 ? name : name.left(dot);
    const QString nameKey = QStringLiteral("%n");
    const QString titleKey = QStringLiteral("%t");
    // A template is not run when it asks for a part the address lacks. An address ending in a
    // slash has no name, and a name of ".torrent" has an empty title.
    if ((commandTemplate.contains(nameKey) && name.isEmpty())
        || (commandTemplate.contains(titleKey) && title.isEmpty()))
        return;
    const QString addressKey = QStringLiteral("%f");
    const QHash<QString, QString> values { { addressKey, EncodeTemplateValue(address) },
        { nameKey, EncodeTemplateValue(name) }, { titleKey, EncodeTemplateValue(title) } };
    // A client that cannot be started is the user's to mend in the template.
    SafeShell::StartCommandTemplate(commandTemplate, values);
}

// ---- Tags ----

void MainResourcesCtrl::OnEditEpisodeCommand(PANELVIEWMESSAGE* message, int withTrack)
{
    Focusable* record = LinkTarget(message->m_pFocusable);
    if (!record)
        return;
    // The record must outlast the sheet, since the edited values are copied back into it
    // afterwards.
    const RecordHold hold(record);
    // The sheet edits a plain copy, so a cancelled sheet leaves the episode untouched.
    Focusable* copy = record->CreateCopyFocusable(0);
    if (!copy)
        return;
    copy->SetFullyLoaded(1);
    // This reservation is given back at the end on both outcomes, applied or cancelled.
    copy->Reserve();
    // A sheet that was applied without changing anything writes nothing and sends no track tags.
    if (GetCommandDialogs()->EditEpisode(copy) == ICommandDialogs::SHEET_APPLIED
        && copy->NeedToSave()) {
        record->CopyFocusable(copy, 0);
        // The copy's values replace the record's whole: every one is written.
        record->UpdateNeeded();
        // A record without a database takes the new values in memory only.
        if (record->GetDB())
            record->SaveFocusable();
        // Sent after the record has been updated, so the command finds the new values in it.
        if (withTrack)
            SendCommand(CMD_ITUNES_PUSH_TRACK_TAGS, record);
    }
    copy->Release(nullptr);
}

void MainResourcesCtrl::OnApplyTagRulesCommand(PANELVIEWMESSAGE* message)
{
    TreeItem* record = AsTreeItem(message->m_pFocusable);
    if (!record)
        return;
    // Nodes and posts both arrive reserved. Each post list is released before its node, including
    // when the node is no bin and nothing was written.
    for (TreeItem* node : ReserveTreeItems({ record })) {
        auto* bin = dynamic_cast<BinItem*>(node);
        const QList<Focusable*> posts = ReservePostsOf(node);
        for (Focusable* post : posts) {
            auto* episode = dynamic_cast<PodcastItem*>(post);
            // Only episodes with a saved path have a file to tag; links and other posts are passed
            // over.
            if (bin && episode && post->GetFocusableRelation() == RELATION_EPISODE
                && !episode->GetSavedFileFullPath().isEmpty())
                bin->OverwriteMP3FileFields(episode);
        }
        ReleaseRecords(posts);
        node->Release(nullptr);
    }
}
