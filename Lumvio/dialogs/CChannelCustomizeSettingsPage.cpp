/*
 * Shows and saves what happens to an item's new and downloaded episodes, along with its download
 * folder. OnInitDialog fills the controls from the working copy, OnEdit compares them with it to
 * decide whether the page has changed, and OnPrefApply writes them back. Options share one integer
 * with bits that belong elsewhere, so reading and writing go through masks. A folder change is
 * handled first and apart from the rest, because it moves files and can be refused.
 */
#include "dialogs/CChannelCustomizeSettingsPage.h"

#include "controller/CommandDialogs.h"
#include "controller/ControllerCommands.h"
#include "controller/MainResourcesCtrl.h"
#include "controls/SettingsManager.h"
#include "database/RelationIds.h"
#include "dialogs/ItemPagesConstants.h"
#include "dialogs/SettingsPageCalls.h"
#include "framework/TreeItem.h"
#include "items/BinItem.h"
#include "items/ItemConstants.h"
#include "platform/SafeShell.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The bits of the two lists' entries, in entry order.
constexpr int NewActionBits[]
    = { OPTION_DOWNLOAD_ALL, OPTION_DOWNLOAD_NEWEST, OPTION_LIST_ALL, OPTION_LIST_NEWEST };
// The position in each array is the index in the matching combo box, so the entries added in the
// constructor have to keep this order.
constexpr int NewPlaylistBits[] = { OPTION_PLAYLIST_ALL, OPTION_PLAYLIST_NEWEST };
// The bits that items without new episodes must carry through unchanged, since their controls
// cannot show them.
constexpr int NewEpisodeBits = OPTION_DOWNLOAD_ALL | OPTION_DOWNLOAD_NEWEST | OPTION_LIST_ALL
    | OPTION_LIST_NEWEST | OPTION_PLAYLIST_ALL | OPTION_PLAYLIST_NEWEST;

// The header spells the mask as plain numbers, 0x4FE0 in total. If an option constant changes and
// the mask does not, the build stops here instead of the page clearing a foreign bit.
static_assert((OPTION_DOWNLOAD_NEWEST | OPTION_LIST_NEWEST | OPTION_PLAYLIST_NEWEST
                  | OPTION_DOWNLOAD_ALL | OPTION_LIST_ALL | OPTION_PLAYLIST_ALL
                  | OPTION_PLAYLIST_DOWNLOADED | OPTION_NAME_AFTER_TITLE)
    == CChannelCustomizeSettingsPage::PageBits);

} // namespace

CChannelCustomizeSettingsPage::CChannelCustomizeSettingsPage()
    : TreeItemSettingsPage(IDD_CHANNEL_DOWNLOAD, QStringLiteral("Download"))
{
    m_pText = AddText(QStringLiteral("Other than setting these operations globally, you can "
                                     "customize download related operations for this specific "
                                     "feed"),
        Units(10, 6, 282, 18), IDC_DL_TEXT);
    const QString detected = QStringLiteral("When new episodes are detected, automatically");
    m_pNewActionOn = AddCheck(IDC_DL_NEW_ACTION_ON, detected, Units(10, 28, 180, 12));
    m_pNewAction = AddList(IDC_DL_NEW_ACTION,
        { QStringLiteral("download all"), QStringLiteral("download newest one"),
            QStringLiteral("add all to download list"),
            QStringLiteral("add newest one to download list") },
        Units(192, 26, 100, 14));
    m_pNewPlaylistOn = AddCheck(IDC_DL_NEW_PLAYLIST_ON, detected, Units(10, 46, 180, 12));
    m_pNewPlaylist = AddList(IDC_DL_NEW_PLAYLIST,
        { QStringLiteral("add all to playlist"), QStringLiteral("add newest one to playlist") },
        Units(192, 44, 100, 14));
    m_pAddDownloaded = AddCheck(IDC_DL_ADD_DOWNLOADED,
        QStringLiteral("Automatically add downloaded episodes into the playlist"),
        Units(10, 64, 282, 12));
    m_pRename = AddCheck(IDC_DL_RENAME,
        QStringLiteral("Replace the name of the downloaded file with its associated post title"),
        Units(10, 80, 282, 12));
    m_pCommandOn = AddCheck(IDC_DL_COMMAND_ON,
        QStringLiteral("When download finishes, apply following shell command on downloaded file"),
        Units(10, 96, 282, 12));
    m_pCommand = AddEdit(IDC_DL_COMMAND, Units(20, 110, 272, 14));
    m_pHintFile = AddText(QStringLiteral("%f : full path of downloaded file"),
        Units(20, 126, 130, 10), IDC_DL_HINT_FILE);
    m_pHintName = AddText(
        QStringLiteral("%n : downloaded episode name"), Units(160, 126, 132, 10), IDC_DL_HINT_NAME);
    // The command runs without a shell: say how its words are split.
    m_pHintCommand = AddText(QStringLiteral("Blanks separate the arguments and double quotes "
                                            "group them; %f and %n need no quotes. A command of "
                                            "one word alone is not run."),
        Units(20, 138, 272, 18));
    AddSeparator(Units(10, 162, 282, 1));
    AddText(QStringLiteral("Lumvio saves downloaded episodes of this feed in following path. "
                           "Based on your needs and requirements, you may like to customize this "
                           "path"),
        Units(10, 168, 282, 26));
    m_pFolder = AddEdit(IDC_DL_FOLDER, Units(10, 198, 282, 14));
    AddButton(IDC_DL_OPEN, QStringLiteral("&Open"), Units(182, 218, 50, 14));
    AddButton(IDC_DL_BROWSE, QStringLiteral("&Browse"), Units(242, 218, 50, 14));
}

bool CChannelCustomizeSettingsPage::HasNewEpisodes() const
{
    // Without a copy the type is taken as 0, so this can be asked before an item is set.
    const int type = m_pCopy ? m_pCopy->GetTreeItemType() : 0;
    return type == TREETYPE_CHANNEL || type == TREETYPE_BULK_CHANNEL
        || type == TREETYPE_VIRTUAL_CHANNEL || type == TREETYPE_WATCHDOG;
}

QString CChannelCustomizeSettingsPage::CurrentFolder() const
{
    // Needs m_pCopy, which the callers test beforehand. An own path wins; otherwise a base of
    // "/pods" and a directory name of "News" give "/pods/News".
    const QString own = m_pCopy->GetFieldString(TREEITEM_DOWNLOADPATH, 0);
    if (!own.isEmpty())
        return own;
    return MainResourcesCtrl::GetDownloadBase() + u'/' + m_pCopy->GetDownloadDirName();
}

int CChannelCustomizeSettingsPage::OnInitDialog()
{
    TreeItemSettingsPage::OnInitDialog();
    if (!m_pCopy)
        return 1;
    const int bits = OptionBits(m_pCopy);
    Exchange([&] {
        // Both lists show their first entry even when no bit is set; the check box beside each one
        // says whether the entry counts.
        m_pNewAction->setCurrentIndex(0);
        m_pNewPlaylist->setCurrentIndex(0);
        m_pFolder->setText(CurrentFolder());
        const QString command = m_pCopy->GetFieldString(TREEITEM_COMMAND, 0);
        m_pCommand->setText(command);
        // The box has no stored flag of its own and follows the text. Ticked with an empty
        // command, it comes back unticked the next time.
        m_pCommandOn->setChecked(!command.isEmpty());
        m_pAddDownloaded->setChecked(bits & OPTION_PLAYLIST_DOWNLOADED);
        m_pRename->setChecked(bits & OPTION_NAME_AFTER_TITLE);
        if (HasNewEpisodes()) {
            // The first bit found wins. If both OPTION_DOWNLOAD_NEWEST and OPTION_LIST_ALL are
            // set, entry 1 is shown, and the next apply keeps only that one of the four.
            for (int entry = 0; entry < 4; ++entry) {
                if (bits & NewActionBits[entry]) {
                    m_pNewAction->setCurrentIndex(entry);
                    m_pNewActionOn->setChecked(true);
                    break;
                }
            }
            for (int entry = 0; entry < 2; ++entry) {
                if (bits & NewPlaylistBits[entry]) {
                    m_pNewPlaylist->setCurrentIndex(entry);
                    m_pNewPlaylistOn->setChecked(true);
                    break;
                }
            }
        }
        // Comes last because it reads the check boxes that were set just above.
        EnableControls();
    });
    return 1;
}

void CChannelCustomizeSettingsPage::EnableControls()
{
    if (!HasNewEpisodes()) {
        // The controls have different classes, so the list names QWidget* as their common type.
        // The folder field and its two buttons are left out and stay usable.
        for (QWidget* control : std::initializer_list<QWidget*> { m_pText, m_pNewActionOn,
                 m_pNewAction, m_pNewPlaylistOn, m_pNewPlaylist, m_pAddDownloaded, m_pRename,
                 m_pCommandOn, m_pCommand, m_pHintFile, m_pHintName, m_pHintCommand })
            control->setEnabled(false);
        return;
    }
    m_pNewAction->setEnabled(m_pNewActionOn->isChecked());
    m_pNewPlaylist->setEnabled(m_pNewPlaylistOn->isChecked());
    m_pCommand->setEnabled(m_pCommandOn->isChecked());
}

QString CChannelCustomizeSettingsPage::CommandFromControls() const
{
    // An unticked box yields an empty command even if text remains in the field, so applying then
    // removes the stored command.
    return m_pCommandOn->isChecked() ? m_pCommand->text() : QString();
}

int CChannelCustomizeSettingsPage::BitsFromControls() const
{
    // A folder shows no new-episode actions, and keeps those it has.
    int bits = HasNewEpisodes() ? 0 : OptionBits(m_pCopy) & NewEpisodeBits;
    // Read for folders too: a disabled box keeps its tick, so the value loaded from the copy comes
    // out again unchanged.
    if (m_pAddDownloaded->isChecked())
        bits |= OPTION_PLAYLIST_DOWNLOADED;
    if (HasNewEpisodes()) {
        const int action = m_pNewAction->currentIndex();
        // A combo box without a selection reports -1, which must not reach the array.
        if (m_pNewActionOn->isChecked() && action >= 0 && action < 4)
            bits |= NewActionBits[action];
        const int playlist = m_pNewPlaylist->currentIndex();
        if (m_pNewPlaylistOn->isChecked() && playlist >= 0 && playlist < 2)
            bits |= NewPlaylistBits[playlist];
    }
    if (m_pRename->isChecked())
        bits |= OPTION_NAME_AFTER_TITLE;
    return bits;
}

void CChannelCustomizeSettingsPage::OnEdit(int controlID)
{
    // Does not return afterwards, unlike Open: the chosen folder is put in the field inside
    // Exchange, and the comparison at the end still has to notice it.
    if (controlID == IDC_DL_BROWSE)
        Browse();
    if (controlID == IDC_DL_OPEN) {
        OpenFolder();
        return;
    }
    Exchange([this] { EnableControls(); });
    if (!m_pCopy)
        return;
    // Compared with the copy each time, so undoing an edit by hand also clears the changed state.
    // The mask removes bits this page does not show: a stored 0x4021 is compared as 0x4020.
    SetChanged(m_pFolder->text() != CurrentFolder()
        || CommandFromControls() != m_pCopy->GetFieldString(TREEITEM_COMMAND, 0)
        || BitsFromControls() != (OptionBits(m_pCopy) & PageBits));
}

void CChannelCustomizeSettingsPage::Browse()
{
    const QString folder = GetCommandDialogs()->AskFolder(
        QStringLiteral("Select directory to save downloaded episodes"));
    // An empty answer leaves the field as it was.
    if (!folder.isEmpty())
        Exchange([&] { m_pFolder->setText(folder); });
}

void CChannelCustomizeSettingsPage::OpenFolder()
{
    // Only an existing folder opens: the desktop would run a program file.
    const QString path = m_pFolder->text();
    if (!SafeShell::OpenFolder(path))
        Warn(QStringLiteral("'%1' is not an existing folder.").arg(path));
}

bool CChannelCustomizeSettingsPage::ApplyFolder(const QString& folder)
{
    // An unchanged folder needs neither the question nor paused downloads, so other settings can
    // be applied while downloads run.
    if (folder == CurrentFolder())
        return true;
    // Checked before asking, since the move would take files away from under a running download.
    // The false result makes OnPrefApply refuse the page.
    if (SettingsPageCalls::Get()->RunningDownloads() > 0) {
        Warn(QStringLiteral("First, make sure that all downloads are paused first!"));
        return false;
    }
    if (AskYesNo(QStringLiteral("Content of current download path will be moved into new given "
                                "path.\n\nAre you sure to customize this path?"))) {
        // The move and the new folder go to the item itself, so that its files and its
        // record never disagree; the copy takes the folder the item names now.
        SettingsPageCalls::Get()->SendRecordCommand(
            CMD_SUBS_MOVE_BIN_FOLDER, m_pItem, folder, m_pSettingsManager);
        // Reads the item right after the send, so it relies on the command having finished when
        // SendRecordCommand returns.
        if (m_pItem)
            m_pCopy->SetValueStr(
                TREEITEM_DOWNLOADPATH, m_pItem->GetFieldString(TREEITEM_DOWNLOADPATH, 0), 1);
    }
    // Shows the folder in force now. After a No that is the old one, and the result is still true,
    // so the remaining settings are saved without the move.
    Exchange([this] { m_pFolder->setText(CurrentFolder()); });
    return true;
}

// Returns 0 to refuse and 1 when done or when there is nothing to do. Both checks that can refuse
// run before the command and options are written, so a refused page leaves those two fields of the
// copy alone.
int CChannelCustomizeSettingsPage::OnPrefApply()
{
    if (m_bModified != 1 || !m_pCopy)
        return 1;
    const QString folder = m_pFolder->text();
    // A relative path would name a folder under wherever Lumvio happens to run.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
        Warn(QStringLiteral("Invalid Save Path"));
        return 0;
    }
    if (!ApplyFolder(folder))
        return 0;
    m_pCopy->SetValueStr(TREEITEM_COMMAND, CommandFromControls(), 1);
    // Clears this page's bits, then adds what the controls say: a stored 0x4021 with controls
    // giving 0x40 becomes 0x41. For a folder, BitsFromControls returns the new-episode bits it
    // already had, so clearing them here loses nothing.
    const int bits = (OptionBits(m_pCopy) & ~PageBits) | BitsFromControls();
    m_pCopy->SetValueInt(TREEITEM_OPTIONS, bits, 1);
    m_bModified = 0;
    return 1;
}
