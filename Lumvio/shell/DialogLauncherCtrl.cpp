/*
 * Turns the GUI commands of one code range into modal dialogs and carries out their answers. A
 * command passes the range and thread tests in InterpretGUICommand, then the busy and code tests
 * in HandleCommand, which calls one handler with the busy flag set. The handlers get their answers
 * from LauncherDialogs or the preferences sheet, and then add items to the tree, send a command
 * back into the dispatch or let the sheet finish itself. New items stay in the handler's hands
 * until the tree has been offered them, and what was not added is freed on the way out.
 */
#include "shell/DialogLauncherCtrl.h"

#include "controller/ControllerCommands.h"
#include "controller/MainResourcesCtrl.h"
#include "controls/ControlsConstants.h"
#include "controls/WizardManager.h"
#include "database/RelationIds.h"
#include "dialogs/CMailTransferDlg.h"
#include "dialogs/CNewFolderSmallDlg.h"
#include "dialogs/CNewPodcastFeedWizardPage.h"
#include "dialogs/CWizardLocateOPMLFile.h"
#include "dialogs/CWizardNewFeedFromBloglines.h"
#include "dialogs/CWizardPodcastSelection.h"
#include "dialogs/ImportedItemsAdder.h"
#include "dialogs/LauncherDialogs.h"
#include "dialogs/PreferencesSheets.h"
#include "dialogs/TreeItemPropertiesSheet.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "items/OPMLItem.h"
#include "items/PodcastItem.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "shell/LumvioFrameManager.h"
#include "utilities/Utility.h"

#include <memory>

namespace {

constexpr int FirstLauncherCode = CMD_DLG_NEW_FOLDER;
constexpr int LastLauncherCode = CMD_DLG_NOTHING_LAST;
constexpr int LargeFontsDPI = 120;

// The codes of the range that the launcher takes; the rest of the range is declined.
bool IsTaken(int code)
{
    // This list has to agree with the switch in HandleCommand: a code named here without a case
    // there would open nothing and still be reported as taken.
    switch (code) {
    case CMD_DLG_NEW_FOLDER:
    case CMD_DLG_MOVE_INTO:
    case CMD_DLG_COPY_INTO:
    case CMD_DLG_PREFERENCES:
    case CMD_DLG_PROPERTIES:
    case CMD_DLG_NEW_PODCAST_WIZARD:
    case CMD_DLG_OPML_WIZARD:
    case CMD_DLG_MOVE_UNDER:
    case CMD_DLG_SUBSCRIBE:
    case CMD_DLG_CHOOSE_BIN:
    case CMD_DLG_DYNAMIC_OPML_WIZARD:
    case CMD_DLG_NEW_PLAYLIST:
    case CMD_DLG_CONFIRM_DELETE_FILES:
    case CMD_DLG_BLOGLINES_WIZARD:
        return true;
    default:
        // The codes between these two bounds, both included, have no handler: HandleCommand falls
        // to its default case and answers 1, which keeps them from being offered further.
        return code >= CMD_DLG_NOTHING_FIRST && code <= CMD_DLG_NOTHING_LAST;
    }
}

} // namespace

DialogLauncherCtrl::DialogLauncherCtrl() = default;

DialogLauncherCtrl::~DialogLauncherCtrl() = default;

DialogLauncherCtrl* DialogLauncherCtrl::Register()
{
    // The hold lives only within this condition, as a test for a controller already registered
    // under the id.
    if (!GlobalResourceCtrl::GetGlobalResourceCtrl()
        || GlobalResourceCtrl::ControllerHold(RCID_DIALOGS))
        return nullptr;
    auto* launcher = new DialogLauncherCtrl;
    // Registration is given nothing but the object, so the id must be on it by then.
    launcher->SetResourceControllerID(RCID_DIALOGS);
    if (!GlobalResourceCtrl::RegisterResourceCtrl(launcher)) {
        launcher->Release();
        return nullptr;
    }
    return launcher;
}

DialogLauncherCtrl::WizardSizes DialogLauncherCtrl::GetWizardSizes(int dpi)
{
    // The test is for equality, so 96 and 144 DPI both get the 500 pixel width.
    if (dpi == LargeFontsDPI)
        return { QSize(600, 55), QSize(600, 330) };
    return { QSize(500, 55), QSize(500, 290) };
}

int DialogLauncherCtrl::InterpretGUICommand(PANELVIEWMESSAGE* message, int*)
{
    // Every command passes the launcher on its way through the dispatch: only its own
    // ones go over to the GUI thread.
    if (!message || message->m_nCommand < FirstLauncherCode
        || message->m_nCommand > LastLauncherCode)
        return 0;
    if (IsGuiThread())
        return HandleCommand(message);
    // Closing never waits for a dialog that a controller's thread asked for.
    if (GlobalResourceCtrl::IsRavlinClosing())
        return 0;
    int result = 0;
    // The lambda writes to the sender's local result by reference, which works because this call
    // returns only after the lambda has run. The sender is therefore blocked for as long as the
    // dialog stays open.
    RunOnGuiThreadAndWait([this, message, &result] { result = HandleCommand(message); });
    return result;
}

int DialogLauncherCtrl::HandleCommand(PANELVIEWMESSAGE* message)
{
    // A second command while a dialog of the launcher is open (its own loop runs the
    // keyboard and the posted work) opens nothing.
    if (m_bBusy)
        return 0;
    const int code = message->m_nCommand;
    if (!IsTaken(code))
        return 0;
    // Set only for a code that is taken, and kept until the handler has returned. That includes a
    // follow-up command sent by Redispatch: one that led back into the launcher's own range would
    // be declined. A handler must therefore not count on opening a second dialog by command.
    m_bBusy = 1;
    switch (code) {
    case CMD_DLG_NEW_FOLDER:
        OnNewFolder(message);
        break;
    case CMD_DLG_MOVE_INTO:
        OnTransfer(message, CMailTransferDlg::MODE_MOVE, CMD_SUBS_MOVE_RECORDS_INTO, false);
        break;
    case CMD_DLG_COPY_INTO:
        OnTransfer(message, CMailTransferDlg::MODE_COPY, CMD_SUBS_COPY_RECORDS_INTO, false);
        break;
    case CMD_DLG_MOVE_UNDER:
        OnTransfer(message, CMailTransferDlg::MODE_MOVE_FOLDER, CMD_SUBS_MOVE_TREE_ITEM, true);
        break;
    case CMD_DLG_CHOOSE_BIN:
        // Here the sender chooses the follow-up command, where the other transfers have a fixed
        // one.
        OnTransfer(message, CMailTransferDlg::MODE_SAVE, message->m_nFollowUpCommand, false);
        break;
    case CMD_DLG_PREFERENCES:
        OnPreferences();
        break;
    case CMD_DLG_PROPERTIES:
        OnProperties(message);
        break;
    case CMD_DLG_NEW_PODCAST_WIZARD:
        OnNewPodcastWizard(0);
        break;
    case CMD_DLG_DYNAMIC_OPML_WIZARD:
        OnNewPodcastWizard(1);
        break;
    case CMD_DLG_OPML_WIZARD:
        OnImportWizard(message, 0);
        break;
    case CMD_DLG_BLOGLINES_WIZARD:
        OnImportWizard(message, 1);
        break;
    case CMD_DLG_SUBSCRIBE:
        OnSubscribe(message);
        break;
    case CMD_DLG_NEW_PLAYLIST:
        OnNewPlaylist();
        break;
    case CMD_DLG_CONFIRM_DELETE_FILES:
        OnConfirmDeletion(message);
        break;
    default:
        break;
    }
    m_bBusy = 0;
    // Taken does not mean confirmed: a cancelled dialog gives 1 as well.
    return 1;
}

void DialogLauncherCtrl::CloseResourceCtrl()
{
    ResourceController::CloseResourceCtrl();
    GlobalResourceCtrl::DeRegisterResourceCtrl(this);
    // Comes last, because this may be the reference that keeps the launcher alive; no member may
    // be touched after it.
    Release();
}

void DialogLauncherCtrl::Redispatch(PANELVIEWMESSAGE* message, int command, int param)
{
    message->m_nCommand = command;
    message->m_nParam = param;
    // The answer of this second round is dropped, so the first command counts as taken even when
    // no controller takes the follow-up. The sender's record keeps the new code and parameter.
    int handled = 0;
    GlobalResourceCtrl::InterpretGUICommand(message, &handled);
}

void DialogLauncherCtrl::OnNewFolder(PANELVIEWMESSAGE* message)
{
    auto* folder = new BinItem(nullptr, RELATION_TREEITEM);
    folder->SetTreeItemType(TREETYPE_BIN);
    folder->Reserve();
    folder->SetFullyLoaded(1);
    auto* proposed = dynamic_cast<TreeItem*>(message->m_pFocusable);
    // Only a focusable item of type TREETYPE_BIN is proposed to the dialog; with a channel
    // selected, for example, it gets null.
    if (proposed
        && (!proposed->IsTreeItemFocusable() || proposed->GetTreeItemType() != TREETYPE_BIN))
        proposed = nullptr;
    if (LauncherDialogs::Get()->RunNewFolder(folder, proposed) != IDOK) {
        // After a cancel the folder has not been offered to the tree, so it is deleted outright,
        // whatever its count.
        delete folder;
        return;
    }
    if (MainResourcesCtrl* tree = MainResourcesCtrl::GetInstance())
        tree->AddTreeItem(folder);
    // The tree holds the folder now; without it (or when it refused) this frees it.
    folder->Release(nullptr);
}

void DialogLauncherCtrl::OnTransfer(
    PANELVIEWMESSAGE* message, int mode, int next, bool sendWithoutTarget)
{
    TreeItem* moved = nullptr;
    QWidget* parent = nullptr;
    if (mode == CMailTransferDlg::MODE_MOVE_FOLDER)
        moved = dynamic_cast<TreeItem*>(message->m_pFocusable);
    if (mode == CMailTransferDlg::MODE_SAVE)
        parent = LumvioFrameManager::GetFrameManager();
    TreeItem* target = nullptr;
    if (LauncherDialogs::Get()->RunTransfer(mode, moved, parent, &target) != IDOK)
        return;
    // With OK but no target, MODE_COPY ends here and sends nothing, while MODE_MOVE_FOLDER goes on
    // and sends CMD_SUBS_MOVE_TREE_ITEM with -1.
    if (!target && !sendWithoutTarget)
        return;
    Redispatch(message, next, target ? target->GetFocusableID() : -1);
}

void DialogLauncherCtrl::OnSubscribe(PANELVIEWMESSAGE* message)
{
    // A copy, so that the loop at the end releases exactly the records reserved here, even if the
    // message's selection changes while the dialog's loop runs.
    const QList<Focusable*> selection = message->m_aSelection;
    QList<ChannelItem*> offered;
    for (Focusable* record : selection) {
        // Records that are not feeds are reserved too, which lets the closing loop release the
        // whole list without asking for types.
        record->Reserve();
        if (auto* feed = dynamic_cast<ChannelItem*>(record))
            offered.append(feed);
    }
    QList<ChannelItem*> chosen;
    if (LauncherDialogs::Get()->RunSubscription(offered, &chosen) == IDOK) {
        if (MainResourcesCtrl* tree = MainResourcesCtrl::GetInstance()) {
            for (ChannelItem* feed : std::as_const(chosen))
                tree->AddTreeItem(feed);
        }
    }
    // A feed the tree refused goes with its last reference here.
    for (Focusable* record : selection)
        record->Release(nullptr);
}

void DialogLauncherCtrl::OnPreferences()
{
    RunPreferencesSheet();
}

void DialogLauncherCtrl::OnProperties(PANELVIEWMESSAGE* message)
{
    TreeItemPropertiesSheet properties(message->m_pFocusable);
    if (!properties.IsValid())
        return;
    // Finish is called after a cancelled sheet as well; the result passed in tells it how the
    // sheet ended.
    properties.Finish(LauncherDialogs::Get()->RunSheet(properties.GetSheet()));
}

void DialogLauncherCtrl::SetUpWizard(WizardManager* wizard)
{
    const WizardSizes sizes = GetWizardSizes(Utility::GetDPI());
    wizard->SetHeaderSize(sizes.m_szHeader);
    wizard->SetPagePanelSize(sizes.m_szPanel);
}

void DialogLauncherCtrl::SetUpWizardPage(
    WizardPage* page, const QString& header, const QString& caption)
{
    page->AddHeaderString(header);
    page->SetPageCaption(caption);
    page->SetHeaderBGImage(IDB_WIZARD_HEADER);
}

void DialogLauncherCtrl::OnNewPodcastWizard(int opmlMode)
{
    // An OPMLItem is also a ChannelItem, so one pointer serves both modes; opmlMode is what makes
    // the cast back to OPMLItem further down valid.
    ChannelItem* record = opmlMode ? new OPMLItem(nullptr, RELATION_TREEITEM)
                                   : new ChannelItem(nullptr, RELATION_TREEITEM);
    // Held across the add, so a refusing tree leaves it to this hold alone.
    record->Reserve();
    {
        // The page keeps a bare pointer to the record, so this block ends, and page and wizard
        // with it, before the record is released. The wizard is declared after the page and so is
        // destroyed before it.
        CNewPodcastFeedWizardPage page;
        page.m_pChannelItem = record;
        page.m_bOPMLMode = opmlMode;
        WizardManager wizard;
        SetUpWizard(&wizard);
        if (opmlMode)
            SetUpWizardPage(&page, QStringLiteral("Enter Dynamic OPML File Address"),
                QStringLiteral("Adding a new dynamic OPML"));
        else
            SetUpWizardPage(&page, QStringLiteral("Enter Podcast Feed Address"),
                QStringLiteral("Adding a new podcast"));
        wizard.AddPage(&page, CNewPodcastFeedWizardPage::IDD);
        const int result = LauncherDialogs::Get()->RunWizard(&wizard);
        MainResourcesCtrl* tree = MainResourcesCtrl::GetInstance();
        if (result == WIZARD_RESULT_FINISHED && tree) {
            if (opmlMode)
                tree->AddDynamicOPML(static_cast<OPMLItem*>(record));
            else
                tree->AddTreeItem(record);
        }
    }
    // The tree holds what it took; a record it refused (or a cancelled one) goes here.
    record->Release(nullptr);
}

void DialogLauncherCtrl::OnImportWizard(PANELVIEWMESSAGE* message, int bloglines)
{
    const QString caption = bloglines
        ? QStringLiteral("Adding a new feed(s) from Bloglines account")
        : QStringLiteral("Adding podcast(s) from OPML file");
    // The pages outlive the wizard that shows them.
    std::unique_ptr<WizardPage> source;
    CWizardPodcastSelection selection;
    if (bloglines) {
        auto login = std::make_unique<CWizardNewFeedFromBloglines>();
        // This bare pointer stays good when the ownership moves to source below, since the page
        // object itself does not move.
        selection.m_pBloglinesPage = login.get();
        SetUpWizardPage(login.get(), QStringLiteral("Enter Bloglines Login Information"), caption);
        SetUpWizardPage(&selection, QStringLiteral("Select Feeds to Add to Lumvio"), caption);
        source = std::move(login);
    } else {
        auto locate = std::make_unique<CWizardLocateOPMLFile>();
        selection.m_pLocatePage = locate.get();
        // A monitored OPML list starts the wizard from its own address.
        auto* item = dynamic_cast<TreeItem*>(message->m_pFocusable);
        // The type test alone is not enough: a plain podcast is a channel too, and for it the cast
        // leaves the page's source item null.
        if (item && item->IsTreeItemFocusable() && item->GetTreeItemType() == TREETYPE_CHANNEL
            && !item->IsResourceItem())
            locate->m_pSourceOPMLItem = dynamic_cast<OPMLItem*>(item);
        SetUpWizardPage(locate.get(), QStringLiteral("Enter OPML File Path"), caption);
        SetUpWizardPage(
            &selection, QStringLiteral("Select podcasts you like to subscribe to"), caption);
        source = std::move(locate);
    }
    int result = 0;
    {
        WizardManager wizard;
        SetUpWizard(&wizard);
        wizard.AddPage(source.get(),
            bloglines ? unsigned(CWizardNewFeedFromBloglines::IDD)
                      : unsigned(CWizardLocateOPMLFile::IDD));
        wizard.AddPage(&selection, CWizardPodcastSelection::IDD);
        result = LauncherDialogs::Get()->RunWizard(&wizard);
    }
    if (result == WIZARD_RESULT_FINISHED) {
        AddImportedItems(&selection);
        return;
    }
    // The wizard was not finished, so nothing else will take these items. Clearing the lists
    // leaves the page without pointers to deleted objects when it is destroyed.
    qDeleteAll(selection.m_aNewFolders);
    selection.m_aNewFolders.clear();
    qDeleteAll(selection.m_aNewChannels);
    selection.m_aNewChannels.clear();
}

void DialogLauncherCtrl::AddImportedItems(CWizardPodcastSelection* selection)
{
    // Folders first, each feed then under the folder its temporary parent id stands for;
    // the items of a folder the tree refused go to the top level.
    ImportedItemsAdder adder(
        MainResourcesCtrl::GetInstance(), selection->m_aNewFolders, selection->m_aNewChannels);
    // The page gives up its pointers before Run adds or frees the items, so it does not end up
    // pointing at a freed one.
    selection->m_aNewFolders.clear();
    selection->m_aNewChannels.clear();
    adder.Run(nullptr);
}

void DialogLauncherCtrl::OnNewPlaylist()
{
    QString name;
    if (LauncherDialogs::Get()->RunNewFolderSmall(CNewFolderSmallDlg::MODE_IPOD_PLAYLIST, &name)
        != IDOK)
        return;
    // A message of its own, since the follow-up carries the entered name instead of a target id.
    PANELVIEWMESSAGE create;
    create.m_nCommand = CMD_ITUNES_CREATE_PLAYLIST;
    create.m_sFirstText = name;
    int handled = 0;
    GlobalResourceCtrl::InterpretGUICommand(&create, &handled);
}

void DialogLauncherCtrl::OnConfirmDeletion(PANELVIEWMESSAGE* message)
{
    if (message->m_aSelection.isEmpty())
        return;
    QList<PodcastItem*> episodes;
    for (Focusable* record : std::as_const(message->m_aSelection)) {
        if (auto* episode = dynamic_cast<PodcastItem*>(record))
            episodes.append(episode);
    }
    LauncherDialogs::Get()->RunDeletionConfirmation(episodes);
}
