/*
 * Sends dialog commands through the global dispatch, as a menu would, to the real launcher, while
 * scripted dialogs stand in for the windows. A test sets a script, such as m_fnWizard or
 * m_fnSheet, which fills in or inspects what the launcher passes and returns the user's answer;
 * with no script the dialog counts as cancelled. The results are read from the list of openings,
 * from the recorder that catches commands the launcher sends on, and from the tree. Many tests are
 * about who frees a new record, and there a memory sanitizer finds the leak or double free that
 * the checks alone would not show.
 */
#include "ScriptedLauncherDialogs.h"
#include "controller/ControllerTestSupport.h"

#include "controller/ControllerCommands.h"
#include "controller/MainResourcesCtrl.h"
#include "controls/ControlsConstants.h"
#include "controls/SettingsManager.h"
#include "controls/WizardManager.h"
#include "dialogs/CMailTransferDlg.h"
#include "dialogs/CNewFolderSmallDlg.h"
#include "dialogs/CNewPodcastFeedWizardPage.h"
#include "dialogs/CWizardPodcastSelection.h"
#include "dialogs/PreferencesPage.h"
#include "dialogs/TreeItemSettingsPage.h"
#include "items/ItemConstants.h"
#include "items/OPMLItem.h"
#include "items/PodcastItem.h"
#include "platform/ControlId.h"
#include "shell/DialogLauncherCtrl.h"
#include "utilities/Utility.h"

#include <QFile>
#include <QImage>
#include <QTimer>

#include <thread>

namespace {

// Codes the launcher hands on, taken before the subscriptions controller sees them.
constexpr int RecorderID = 4;

class DialogLauncherTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        ASSERT_NE(StartController(), nullptr);
        // The real launcher in place of the stand-in.
        GlobalResourceCtrl::DeRegisterResourceCtrl(m_pDialogs);
        m_pLauncher = DialogLauncherCtrl::Register();
        ASSERT_NE(m_pLauncher, nullptr);
        // Lists the commands the launcher may send on, so a test sees them here instead of their
        // effect on the tree. A new command to be checked this way has to be added to the list.
        m_pRecorder = new CommandRecorder(RecorderID,
            { CMD_SUBS_MOVE_RECORDS_INTO, CMD_SUBS_COPY_RECORDS_INTO, CMD_SUBS_MOVE_TREE_ITEM,
                CMD_SUBS_DOWNLOAD_INTO, CMD_ITUNES_CREATE_PLAYLIST });
        GlobalResourceCtrl::RegisterResourceCtrl(m_pRecorder);
    }
    // The closing flag and the DPI override are global and would leak into the next test. They are
    // reset first, so that the rest of the shutdown does not run in the closing state. The
    // recorder is deregistered before its reference is given up, and the base class, which ends
    // the controller, comes last.
    void TearDown() override
    {
        GlobalResourceCtrl::SetRavlinClosing(0);
        Utility::SetDPIForTesting(0);
        GlobalResourceCtrl::DeRegisterResourceCtrl(m_pRecorder);
        m_pRecorder->Release();
        m_pLauncher->CloseResourceCtrl();
        ControllerTest::TearDown();
    }
    // Dispatches the command as a menu would; 1 when a controller took it.
    static int Send(PANELVIEWMESSAGE& message)
    {
        // The call needs somewhere to write this; the tests go by the return value alone.
        int handled = 0;
        return GlobalResourceCtrl::InterpretGUICommand(&message, &handled);
    }
    // Short form for commands without a selection; the launcher then sees an empty list and, by
    // default, a null record.
    static int Send(int code, Focusable* record = nullptr)
    {
        PANELVIEWMESSAGE message;
        message.m_nCommand = code;
        message.m_pFocusable = record;
        return Send(message);
    }
    // Null when the id is unknown or belongs to something that is not a tree item. The tests use
    // the null to show that an item has left the tree.
    TreeItem* TreeItemOf(int id) const
    {
        return dynamic_cast<TreeItem*>(m_pController->GetFocusable_wID(id));
    }

    // Ended with CloseResourceCtrl in TearDown, not deleted by the fixture.
    DialogLauncherCtrl* m_pLauncher = nullptr;
    // The fixture holds a reference of its own, released after the recorder is deregistered.
    CommandRecorder* m_pRecorder = nullptr;
    ScriptedLauncherDialogs m_dialogs;
};

// ---- The command table ----

TEST_F(DialogLauncherTest, CodesOutsideTheTable_AreDeclinedAndOpenNothing)
{
    // These codes lie around and between the launcher's own. They are put to the launcher
    // directly, because through the dispatch another controller might take one and hide the
    // answer.
    for (int code : { 29199, 29203, 29204, 29206, 29207, 29208, 29211, 29212, 29213, 29214, 29219,
             29220, 29221, 29229 }) {
        PANELVIEWMESSAGE message;
        message.m_nCommand = code;
        EXPECT_EQ(m_pLauncher->InterpretGUICommand(&message, nullptr), 0) << code;
    }
    // These three are the opposite case: the command is taken, with 1 as the answer, yet no dialog
    // may open.
    for (int code : { 29226, 29227, 29228 })
        EXPECT_EQ(Send(code), 1) << code;
    EXPECT_TRUE(m_dialogs.m_aOpenings.isEmpty());
    EXPECT_EQ(m_pLauncher->IsBusy(), 0);
}

// One run of the target dialog: the command, what the scripted user does, and what must be sent
// on. The two rows with IDOK and no target differ on purpose: moving records needs a target, so
// nothing is sent, while moving a folder without one means the top level.
struct TransferCase {
    const char* name;
    int code;
    // Only used with CMD_DLG_CHOOSE_BIN, where the sender itself names the command to be sent once
    // a bin is chosen.
    int followUp;
    int expectedMode;
    // False leaves the target null although the dialog may still end with OK.
    bool chooseTarget;
    int answer;
    // The command sent on, 0 for none.
    int sent;
};

class TransferTest : public DialogLauncherTest,
                     public testing::WithParamInterface<TransferCase> { };

// The command sent on must carry the record and selection of the original one unchanged, plus the
// id of the chosen target as its parameter. For MoveUnder that is the moved folder, the episode
// and the id of Target; for MoveUnderTopLevel the parameter is -1.
TEST_P(TransferTest, OkSendsTheSameRecordOnWithTheTargetsId)
{
    const TransferCase& c = GetParam();
    BinItem* target = AddFolderItem(QStringLiteral("Target"));
    BinItem* moved = AddFolderItem(QStringLiteral("Moved"));
    m_dialogs.m_fnTransfer = [&](int, TreeItem** chosen) {
        *chosen = c.chooseTarget ? target : nullptr;
        return c.answer;
    };
    PodcastItem episode;
    PANELVIEWMESSAGE message;
    message.m_nCommand = c.code;
    message.m_nFollowUpCommand = c.followUp;
    message.m_pFocusable = moved;
    message.m_aSelection = { &episode };
    EXPECT_EQ(Send(message), 1);

    ASSERT_EQ(m_dialogs.m_aOpenings.size(), 1);
    EXPECT_EQ(m_dialogs.m_aOpenings[0].m_nMode, c.expectedMode);
    // The dialog is told about the moved folder only in folder mode; in the other modes the record
    // must not be mistaken for one.
    EXPECT_EQ(m_dialogs.m_pMovedFolder,
        c.expectedMode == CMailTransferDlg::MODE_MOVE_FOLDER ? moved : nullptr);
    const QList<CommandRecorder::Command> sent = m_pRecorder->Commands();
    // Rows without a follow-up end here, as there is no command to look into.
    if (!c.sent) {
        EXPECT_TRUE(sent.isEmpty());
        return;
    }
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].m_nCode, c.sent);
    EXPECT_EQ(sent[0].m_nParam, c.chooseTarget ? target->GetFocusableID() : -1);
    EXPECT_EQ(sent[0].m_pRecord, moved);
    // Compares the pointers, so the same episode has to arrive, not one like it.
    EXPECT_EQ(sent[0].m_aSelection, QList<Focusable*>({ &episode }));
}

// The row's name becomes part of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Launcher, TransferTest,
    testing::Values(TransferCase { "MoveInto", CMD_DLG_MOVE_INTO, 0, CMailTransferDlg::MODE_MOVE,
                        true, IDOK, CMD_SUBS_MOVE_RECORDS_INTO },
        TransferCase { "CopyInto", CMD_DLG_COPY_INTO, 0, CMailTransferDlg::MODE_COPY, true, IDOK,
            CMD_SUBS_COPY_RECORDS_INTO },
        TransferCase { "MoveIntoWithoutTarget", CMD_DLG_MOVE_INTO, 0, CMailTransferDlg::MODE_MOVE,
            false, IDOK, 0 },
        TransferCase {
            "CopyCancelled", CMD_DLG_COPY_INTO, 0, CMailTransferDlg::MODE_COPY, true, IDCANCEL, 0 },
        TransferCase { "SaveIntoFollowUp", CMD_DLG_CHOOSE_BIN, CMD_SUBS_DOWNLOAD_INTO,
            CMailTransferDlg::MODE_SAVE, true, IDOK, CMD_SUBS_DOWNLOAD_INTO },
        TransferCase { "MoveUnder", CMD_DLG_MOVE_UNDER, 0, CMailTransferDlg::MODE_MOVE_FOLDER, true,
            IDOK, CMD_SUBS_MOVE_TREE_ITEM },
        TransferCase { "MoveUnderTopLevel", CMD_DLG_MOVE_UNDER, 0,
            CMailTransferDlg::MODE_MOVE_FOLDER, false, IDOK, CMD_SUBS_MOVE_TREE_ITEM },
        TransferCase { "MoveUnderCancelled", CMD_DLG_MOVE_UNDER, 0,
            CMailTransferDlg::MODE_MOVE_FOLDER, true, IDCANCEL, 0 }),
    [](const testing::TestParamInfo<TransferCase>& info) { return std::string(info.param.name); });

// The script runs while the first command is still inside its sheet, so the Send within it is a
// true nested call. It must return 0 and open no window, and the launcher has to take commands
// again once the sheet is gone.
TEST_F(DialogLauncherTest, SecondCommandWhileASheetIsOpen_IsDeclinedAndOpensNone)
{
    // Starts at -1, so the later 0 also proves that the script ran and the nested command was
    // answered.
    int inner = -1;
    m_dialogs.m_fnSheet = [&](SettingsManager*) {
        inner = Send(CMD_DLG_PREFERENCES);
        return 2;
    };
    EXPECT_EQ(Send(CMD_DLG_PREFERENCES), 1);
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(m_dialogs.Kinds(), QStringList({ "sheet" }));
    // Idle again afterwards.
    EXPECT_EQ(Send(CMD_DLG_PREFERENCES), 1);
    EXPECT_EQ(m_dialogs.m_aOpenings.size(), 2);
}

// An empty selection is still a handled command, but there is nothing to confirm. With episodes,
// the dialog gets the same two pointers in the order of the selection.
TEST_F(DialogLauncherTest, ConfirmDeletion_EmptySelectionOpensNothing_ElseListsTheEpisodes)
{
    EXPECT_EQ(Send(CMD_DLG_CONFIRM_DELETE_FILES), 1);
    EXPECT_TRUE(m_dialogs.m_aOpenings.isEmpty());

    PodcastItem first;
    PodcastItem second;
    PANELVIEWMESSAGE message;
    message.m_nCommand = CMD_DLG_CONFIRM_DELETE_FILES;
    message.m_aSelection = { &first, &second };
    EXPECT_EQ(Send(message), 1);
    EXPECT_EQ(m_dialogs.m_aConfirmed, QList<PodcastItem*>({ &first, &second }));
}

// The first command meets no script and so counts as cancelled, which must send nothing. After the
// scripted OK exactly one playlist command is expected.
TEST_F(DialogLauncherTest, NewPlaylist_OkSendsTheNameToTheIPod_CancelNothing)
{
    EXPECT_EQ(Send(CMD_DLG_NEW_PLAYLIST), 1);
    EXPECT_TRUE(m_pRecorder->Commands().isEmpty());
    m_dialogs.m_fnName = [](QString* name) {
        *name = QStringLiteral("Road Trip");
        return IDOK;
    };
    EXPECT_EQ(Send(CMD_DLG_NEW_PLAYLIST), 1);
    EXPECT_EQ(m_dialogs.m_aOpenings.last().m_nMode, CNewFolderSmallDlg::MODE_IPOD_PLAYLIST);
    ASSERT_EQ(m_pRecorder->Commands(CMD_ITUNES_CREATE_PLAYLIST).size(), 1);
}

// ---- Records the launcher makes ----

TEST_F(DialogLauncherTest, NewFolder_OkAddsUnderTheProposedFolder_CancelFreesIt)
{
    // The record sent with the command becomes the folder proposed as parent. The script fills in
    // the launcher's new folder in place, and after OK that folder has to be in the tree under the
    // same parent.
    BinItem* parent = AddFolderItem(QStringLiteral("Parent"));
    TreeItem* proposed = nullptr;
    m_dialogs.m_fnNewFolder = [&](BinItem* folder, TreeItem* given) {
        proposed = given;
        folder->SetTreeItemCaption(QStringLiteral("Child"));
        folder->SetParentFocusableID(given ? given->GetFocusableID() : -1);
        return IDOK;
    };
    const int before = int(MainResourcesCtrl::GetBinList(0).size());
    EXPECT_EQ(Send(CMD_DLG_NEW_FOLDER, parent), 1);
    EXPECT_EQ(proposed, parent);
    QList<BinItem*> bins = MainResourcesCtrl::GetBinList(0);
    ASSERT_EQ(int(bins.size()), before + 1);
    BinItem* added = nullptr;
    // The launcher made the folder itself, so the test can only find it by the caption the script
    // gave it.
    for (BinItem* bin : bins) {
        if (bin->GetTreeItemCaption() == QStringLiteral("Child"))
            added = bin;
    }
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetParentFocusableID(), parent->GetFocusableID());

    // Cancel: the record goes again (the sanitizer sees a leak otherwise).
    m_dialogs.m_fnNewFolder = nullptr;
    EXPECT_EQ(Send(CMD_DLG_NEW_FOLDER), 1);
    EXPECT_EQ(int(MainResourcesCtrl::GetBinList(0).size()), before + 1);
}

// Runs the same wizard three times: a new address is added, the same one again is refused by the
// tree, and a cancelled run adds nothing. In the last two the launcher still has the record it
// made for the page and must free it.
TEST_F(DialogLauncherTest, AddPodcastWizard_AddsTheFeed_AKnownAddressIsFreed)
{
    const QString address = QStringLiteral("http://feeds.example/show.xml");
    m_dialogs.m_fnWizard = [&](WizardManager* wizard) {
        auto* page = static_cast<CNewPodcastFeedWizardPage*>(wizard->GetPage(0));
        EXPECT_EQ(page->m_aHeaderStrings, QStringList({ "Enter Podcast Feed Address" }));
        EXPECT_EQ(page->GetPageCaption(), "Adding a new podcast");
        EXPECT_EQ(page->m_nHeaderBGImage, DialogLauncherCtrl::IDB_WIZARD_HEADER);
        EXPECT_EQ(page->m_bOPMLMode, 0);
        // The page edits the launcher's own new record, so setting the address here is all a
        // finished wizard needs.
        page->m_pChannelItem->SetChannelFeedAddress(address);
        return WIZARD_RESULT_FINISHED;
    };
    EXPECT_EQ(Send(CMD_DLG_NEW_PODCAST_WIZARD), 1);
    EXPECT_NE(MainResourcesCtrl::DoesPodcastExist(address), nullptr);
    // Counted after the first feed went in, so both later runs must leave exactly this number.
    const qsizetype channels = MainResourcesCtrl::GetChannelList(0).size();
    // The tree refuses the same address again; the new record must not stay behind.
    EXPECT_EQ(Send(CMD_DLG_NEW_PODCAST_WIZARD), 1);
    EXPECT_EQ(MainResourcesCtrl::GetChannelList(0).size(), channels);
    // Cancelled: nothing added.
    m_dialogs.m_fnWizard = nullptr;
    EXPECT_EQ(Send(CMD_DLG_NEW_PODCAST_WIZARD), 1);
    EXPECT_EQ(MainResourcesCtrl::GetChannelList(0).size(), channels);
}

// Covers addresses without a scheme, which are turned down with a message box. Here the tree has
// already freed the record when it refuses, unlike with a known address, so the launcher must not
// free it again. The last address is the second one with its scheme added, and it goes in.
TEST_F(DialogLauncherTest, AddPodcastWizard_ARefusedAddressIsToldAndFreedOnce_AGoodOneIsAdded)
{
    // The script refers to this variable, so changing it between commands gives one script three
    // addresses.
    QString address;
    m_dialogs.m_fnWizard = [&](WizardManager* wizard) {
        static_cast<CNewPodcastFeedWizardPage*>(wizard->GetPage(0))
            ->m_pChannelItem->SetChannelFeedAddress(address);
        return WIZARD_RESULT_FINISHED;
    };
    const qsizetype channels = MainResourcesCtrl::GetChannelList(0).size();
    // Twice: the sanitizer sees the record freed by the tree and again by the launcher.
    for (const char* refused : { "example.com/feed.xml", "127.0.0.1:8080/feed.xml" }) {
        address = QString::fromLatin1(refused);
        EXPECT_EQ(Send(CMD_DLG_NEW_PODCAST_WIZARD), 1);
    }
    // Stops the test here if a message is missing, before the list is indexed.
    ASSERT_EQ(m_pBoxes->AskedBoxes().size(), 2);
    EXPECT_EQ(
        m_pBoxes->AskedBoxes()[0].text, "'example.com/feed.xml' is not valid address to monitor.");
    EXPECT_EQ(MainResourcesCtrl::GetChannelList(0).size(), channels);

    address = QStringLiteral("http://127.0.0.1:8080/feed.xml");
    EXPECT_EQ(Send(CMD_DLG_NEW_PODCAST_WIZARD), 1);
    EXPECT_EQ(MainResourcesCtrl::GetChannelList(0).size(), channels + 1);
    ChannelItem* added = MainResourcesCtrl::DoesPodcastExist(address);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetChannelFeedAddress(), address);
    // The script set no caption, so the address is expected in its place.
    EXPECT_EQ(added->GetFieldString(TREEITEM_CAPTION, 0), address);
}

// The same ownership rule for dynamic lists: the first record goes to the tree, the second with
// the same address stays the launcher's to free.
TEST_F(DialogLauncherTest, DynamicOPMLWizard_AKnownListIsRefusedAndFreed)
{
    const QString address = QStringLiteral("http://lists.example/known.opml");
    m_dialogs.m_fnWizard = [&](WizardManager* wizard) {
        static_cast<CNewPodcastFeedWizardPage*>(wizard->GetPage(0))
            ->m_pChannelItem->SetChannelFeedAddress(address);
        return WIZARD_RESULT_FINISHED;
    };
    EXPECT_EQ(Send(CMD_DLG_DYNAMIC_OPML_WIZARD), 1);
    ASSERT_EQ(MainResourcesCtrl::DoesDynamicOPMLExist(address), 1);
    // The second record is refused; the sanitizer sees it leak or freed twice otherwise.
    EXPECT_EQ(Send(CMD_DLG_DYNAMIC_OPML_WIZARD), 1);
    EXPECT_EQ(MainResourcesCtrl::DoesDynamicOPMLExist(address), 1);
}

// Runs the real wizard window, takes a picture of its header and compares it pixel by pixel with
// the image resource. Any scaling, shift or blending of the picture would break the match.
TEST_F(DialogLauncherTest, Wizards_DrawTheHeaderPictureUnscaledLeftOfTheLines)
{
    QImage header;
    m_dialogs.m_fnWizard = [&](WizardManager* wizard) {
        // RunWizard does not return until the wizard closes, so the work is queued beforehand and
        // done once its event loop runs. Rejecting the wizard at the end is what lets RunWizard
        // return.
        QTimer::singleShot(0, wizard, [&header, wizard] {
            if (QWidget* frame = ControlId::FindControl(wizard, IDC_WIZARD_HEADER_FRAME))
                header = frame->grab().toImage().convertToFormat(QImage::Format_RGB32);
            wizard->reject();
        });
        // The program's own way of running it, which makes the skin available.
        return m_dialogs.LauncherDialogs::RunWizard(wizard);
    };
    EXPECT_EQ(Send(CMD_DLG_NEW_PODCAST_WIZARD), 1);
    ASSERT_FALSE(header.isNull());
    // Both images are converted to the same opaque format, so that equal colours give equal pixel
    // values.
    const QImage picture
        = QImage(QStringLiteral(":/bitmaps/%1.png").arg(DialogLauncherCtrl::IDB_WIZARD_HEADER))
              .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(picture.isNull());
    // The header is 55 pixels high; a taller picture would make the offset below negative and read
    // outside the image.
    ASSERT_LE(picture.width(), 55);
    ASSERT_LE(picture.height(), 55);
    // Counts the pixels that are not white. A blank picture would match an empty white header, so
    // more than half of it must be ink.
    int ink = 0;
    // Centred in the height: a picture 45 high starts at row 5. Its left edge is at column 15.
    const int top = (55 - picture.height()) / 2;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            ink += picture.pixel(x, y) != qRgb(255, 255, 255);
            ASSERT_EQ(header.pixel(15 + x, top + y), picture.pixel(x, y)) << x << "," << y;
        }
    }
    EXPECT_GT(ink, picture.width() * picture.height() / 2);
    // The header lines start 25 pixels after the picture.
    for (int y = 0; y < 54; ++y) {
        // Checks the strip between picture and text: for a picture 45 wide these are columns 60 to
        // 69, which must stay white. The bottom row of the header is not looked at.
        for (int x = 15 + picture.width(); x < picture.width() + 25; ++x)
            ASSERT_EQ(header.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
    }
}

// The same page class serves feeds and dynamic lists. What tells them apart is the mode flag, the
// captions and the record, which has to be an OPMLItem here.
TEST_F(DialogLauncherTest, DynamicOPMLWizard_AddsTheListInOPMLMode)
{
    const QString address = QStringLiteral("http://lists.example/dynamic.opml");
    m_dialogs.m_fnWizard = [&](WizardManager* wizard) {
        auto* page = static_cast<CNewPodcastFeedWizardPage*>(wizard->GetPage(0));
        EXPECT_EQ(page->m_aHeaderStrings, QStringList({ "Enter Dynamic OPML File Address" }));
        EXPECT_EQ(page->GetPageCaption(), "Adding a new dynamic OPML");
        EXPECT_EQ(page->m_bOPMLMode, 1);
        EXPECT_NE(dynamic_cast<OPMLItem*>(page->m_pChannelItem), nullptr);
        page->m_pChannelItem->SetChannelFeedAddress(address);
        return WIZARD_RESULT_FINISHED;
    };
    EXPECT_EQ(Send(CMD_DLG_DYNAMIC_OPML_WIZARD), 1);
    EXPECT_EQ(MainResourcesCtrl::DoesDynamicOPMLExist(address), 1);
}

// Feeds and folders chosen in the wizard refer to parents that have no real id yet, so they carry
// temporary ids made from the position in m_aNewFolders. The launcher has to add the folders first
// and then replace each temporary id with the new one. Here Local and feed b belong under News,
// feed a under Local, and feed c at the top level.
TEST_F(DialogLauncherTest, OPMLImport_AddsFoldersFirstAndFeedsUnderTheirNewIds)
{
    QStringList pages;
    m_dialogs.m_fnWizard = [&](WizardManager* wizard) {
        // GetPage gives null past the last page, which ends the loop.
        for (int i = 0; wizard->GetPage(i); ++i)
            pages.append(wizard->GetPage(i)->m_aHeaderStrings.join(QString()));
        auto* selection = static_cast<CWizardPodcastSelection*>(wizard->GetPage(1));
        EXPECT_NE(selection->m_pLocatePage, nullptr);
        // The new records are left in the selection page's lists; after a finished wizard they are
        // the launcher's to add.
        const auto folder = [&](const QString& caption, int parent) {
            auto* bin = new BinItem(nullptr, RELATION_TREEITEM);
            bin->SetTreeItemType(TREETYPE_BIN);
            bin->SetTreeItemCaption(caption);
            bin->SetParentFocusableID(parent);
            selection->m_aNewFolders.append(bin);
        };
        const auto feed = [&](const QString& address, int parent) {
            auto* channel = new ChannelItem(nullptr, RELATION_TREEITEM);
            channel->SetChannelFeedAddress(address);
            channel->SetParentFocusableID(parent);
            selection->m_aNewChannels.append(channel);
        };
        folder(QStringLiteral("News"), -1);
        // Position 0 is News, added just before, so Local becomes its child.
        folder(QStringLiteral("Local"), CWizardPodcastSelection::TemporaryFolderID(0));
        feed(
            QStringLiteral("http://a.example/feed"), CWizardPodcastSelection::TemporaryFolderID(1));
        feed(
            QStringLiteral("http://b.example/feed"), CWizardPodcastSelection::TemporaryFolderID(0));
        feed(QStringLiteral("http://c.example/feed"), -1);
        return WIZARD_RESULT_FINISHED;
    };
    EXPECT_EQ(Send(CMD_DLG_OPML_WIZARD), 1);
    EXPECT_EQ(
        pages, QStringList({ "Enter OPML File Path", "Select podcasts you like to subscribe to" }));

    // Neither a real id nor the -1 of the top level, so a folder that was not added fails the
    // checks below.
    int news = -2;
    int local = -2;
    for (BinItem* bin : MainResourcesCtrl::GetBinList(0)) {
        if (bin->GetTreeItemCaption() == QStringLiteral("News"))
            news = bin->GetFocusableID();
        if (bin->GetTreeItemCaption() == QStringLiteral("Local"))
            local = bin->GetFocusableID();
    }
    ASSERT_GE(news, 0);
    ASSERT_GE(local, 0);
    EXPECT_EQ(TreeItemOf(local)->GetParentFocusableID(), news);
    // Gives -99 for a feed that is not in the tree, a value that matches none of the expected
    // parents.
    const auto parentOf = [](const char* address) {
        ChannelItem* channel = MainResourcesCtrl::DoesPodcastExist(QString::fromLatin1(address));
        return channel ? channel->GetParentFocusableID() : -99;
    };
    EXPECT_EQ(parentOf("http://a.example/feed"), local);
    EXPECT_EQ(parentOf("http://b.example/feed"), news);
    // Where the tree puts a feed given the top level.
    EXPECT_EQ(parentOf("http://c.example/feed"),
        AddChannelItem(QStringLiteral("http://d.example/feed"))->GetParentFocusableID());
}

// A cancelled import may already have made records. The unchanged count shows that the channel was
// not added; that it was also freed shows only in the absence of a leak report.
TEST_F(DialogLauncherTest, BloglinesImportCancelled_FreesWhatTheSelectionMade)
{
    m_dialogs.m_fnWizard = [&](WizardManager* wizard) {
        EXPECT_EQ(wizard->GetPage(0)->m_aHeaderStrings,
            QStringList({ "Enter Bloglines Login Information" }));
        EXPECT_EQ(
            wizard->GetPage(0)->GetPageCaption(), "Adding a new feed(s) from Bloglines account");
        auto* selection = static_cast<CWizardPodcastSelection*>(wizard->GetPage(1));
        EXPECT_NE(selection->m_pBloglinesPage, nullptr);
        selection->m_aNewChannels.append(new ChannelItem(nullptr, RELATION_TREEITEM));
        return 2;
    };
    const qsizetype channels = MainResourcesCtrl::GetChannelList(0).size();
    EXPECT_EQ(Send(CMD_DLG_BLOGLINES_WIZARD), 1);
    EXPECT_EQ(MainResourcesCtrl::GetChannelList(0).size(), channels);
}

// Both channels are offered in the sender's order, but only the ticked one may enter the tree. It
// has to be the very object that was offered, not a copy, which is why the lookup is compared with
// the pointer.
TEST_F(DialogLauncherTest, Subscribe_OffersTheSelectionInOrder_AddsTheTicked)
{
    auto* first = new ChannelItem(nullptr, RELATION_TREEITEM);
    first->SetChannelFeedAddress(QStringLiteral("http://one.example/feed"));
    auto* second = new ChannelItem(nullptr, RELATION_TREEITEM);
    second->SetChannelFeedAddress(QStringLiteral("http://two.example/feed"));
    // The sender's references, as a link's offer holds them.
    first->Reserve();
    second->Reserve();
    m_dialogs.m_fnSubscription = [&](const QList<ChannelItem*>&, QList<ChannelItem*>* chosen) {
        *chosen = { second };
        return IDOK;
    };
    PANELVIEWMESSAGE message;
    message.m_nCommand = CMD_DLG_SUBSCRIBE;
    message.m_aSelection = { first, second };
    EXPECT_EQ(Send(message), 1);
    EXPECT_EQ(m_dialogs.m_aOffered, QList<ChannelItem*>({ first, second }));
    EXPECT_EQ(
        MainResourcesCtrl::DoesPodcastExist(QStringLiteral("http://two.example/feed")), second);
    EXPECT_EQ(
        MainResourcesCtrl::DoesPodcastExist(QStringLiteral("http://one.example/feed")), nullptr);
    // Gives back the references taken above. They kept both channels valid for the checks, also
    // the one that was not chosen.
    first->Release(nullptr);
    second->Release(nullptr);
}

// ---- Sheets ----

class PreferencesFileTest : public DialogLauncherTest {
protected:
    // Empty when the file cannot be opened, so the test first makes sure that its starting content
    // is not empty; otherwise two failed reads would compare as equal.
    QByteArray SettingsFile() const
    {
        QFile file(Preferences::GetPreferencesFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// Three runs of the preferences sheet: cancelled, OK without an edit, and OK with one. Only the
// last may touch the file, and its new value must also be in the current preferences.
TEST_F(PreferencesFileTest, CancelOrUnchangedOk_LeaveTheFile_AChangeSavesIt)
{
    // Writes the file once, so there is something to compare with, in the form the program itself
    // saves.
    ASSERT_TRUE(m_pSettings->SavePreferences());
    const QByteArray before = SettingsFile();
    ASSERT_FALSE(before.isEmpty());
    EXPECT_EQ(Send(CMD_DLG_PREFERENCES), 1);
    m_dialogs.m_fnSheet = [](SettingsManager*) { return SETTINGS_RESULT_APPLIED; };
    EXPECT_EQ(Send(CMD_DLG_PREFERENCES), 1);
    EXPECT_EQ(SettingsFile(), before);

    m_dialogs.m_fnSheet = [](SettingsManager* sheet) {
        EXPECT_EQ(sheet->m_sManagerCaption, "Lumvio Settings");
        EXPECT_EQ(sheet->GetPages().size(), 11);
        auto* general = dynamic_cast<PreferencesPage*>(sheet->GetPages()[0].data());
        // Edits the sheet's preferences through its first page, as that page's controls would. The
        // 321 must reach the current settings only by way of the applied result.
        general->GetEditedPreferences()->SetValueInt(Setting::PopupNotifierHeight, 321, 1);
        return SETTINGS_RESULT_APPLIED;
    };
    EXPECT_EQ(Send(CMD_DLG_PREFERENCES), 1);
    EXPECT_NE(SettingsFile(), before);
    EXPECT_EQ(Preferences::GetCurrentPreferencesIntValue(Setting::PopupNotifierHeight), 321);
}

// A kind of tree item and the dialog ids of the pages its properties sheet must show, in that
// order.
struct PropertiesCase {
    const char* name;
    // A folder with this id, or a feed (-1), or a dynamic OPML list (-2).
    int folderID;
    int iPodSupport;
    QList<unsigned> pages;
};

class PropertiesPagesTest : public DialogLauncherTest,
                            public testing::WithParamInterface<PropertiesCase> { };

TEST_P(PropertiesPagesTest, PagesByKind)
{
    const PropertiesCase& c = GetParam();
    // Set before the command is sent, since the pages are chosen when the sheet is built.
    SetBool(Setting::IPodSupportActive, c.iPodSupport);
    TreeItem* record = nullptr;
    if (c.folderID == -1) {
        record = AddChannelItem(QStringLiteral("http://feeds.example/props"));
    } else if (c.folderID == -2) {
        auto* list = new OPMLItem(nullptr, RELATION_TREEITEM);
        list->SetChannelFeedAddress(QStringLiteral("http://lists.example/props.opml"));
        list->SetTreeItemCaption(QStringLiteral("List"));
        // From here the tree holds the list; the test must not free it.
        ASSERT_EQ(m_pController->AddDynamicOPML(list), 1);
        record = list;
    } else {
        // Outside the tree: the sheet's reservation is its only one and frees it at the end.
        auto* detached = new BinItem(nullptr, RELATION_TREEITEM);
        detached->SetTreeItemType(TREETYPE_BIN);
        // The id alone decides whether the folder counts as one of the built-in bins or as the
        // user's own, so a detached folder with that id is enough.
        detached->SetFocusableID(c.folderID);
        detached->SetTreeItemCaption(QStringLiteral("Bin"));
        record = detached;
    }
    QList<unsigned> pages;
    QString caption;
    m_dialogs.m_fnSheet = [&](SettingsManager* sheet) {
        for (const auto& page : sheet->GetPages())
            pages.append(page->GetDialogID());
        caption = sheet->m_sManagerCaption;
        return 2;
    };
    EXPECT_EQ(Send(CMD_DLG_PROPERTIES, record), 1);
    EXPECT_EQ(pages, c.pages);
    if (c.folderID == -2) {
        EXPECT_EQ(caption, "List ( Dynamic OPML )");
    }
}

// The built-in bins get one page, a user's folder (id 40) three. For a feed, iPod support adds
// page 167 between 4037 and 5042 and changes nothing else.
INSTANTIATE_TEST_SUITE_P(Launcher, PropertiesPagesTest,
    testing::Values(PropertiesCase { "TrashBin", BIN_TRASH, 0, { 4005 } },
        PropertiesCase { "DownloadedEpisodes", BIN_DOWNLOADED_EPISODES, 0, { 4005 } },
        PropertiesCase { "RatedEpisodes", BIN_RATED_EPISODES, 0, { 4005 } },
        PropertiesCase { "OwnFolder", 40, 0, { 4005, 4037, 5042 } },
        PropertiesCase { "FeedWithoutIPod", -1, 0, { 4024, 4012, 161, 19005, 4037, 5042 } },
        PropertiesCase { "FeedWithIPod", -1, 1, { 4024, 4012, 161, 19005, 4037, 167, 5042 } },
        PropertiesCase { "DynamicOPML", -2, 0, { 4005, 161 } }),
    [](const testing::TestParamInfo<PropertiesCase>& info) {
        return std::string(info.param.name);
    });

// The command is taken both without a record and with an episode, which is no tree item, but
// neither gives a sheet anything to show.
TEST_F(DialogLauncherTest, Properties_WithoutATreeItem_OpensNothing)
{
    PodcastItem episode;
    EXPECT_EQ(Send(CMD_DLG_PROPERTIES), 1);
    EXPECT_EQ(Send(CMD_DLG_PROPERTIES, &episode), 1);
    EXPECT_TRUE(m_dialogs.m_aOpenings.isEmpty());
}

// The sheet edits a working copy, and OK writes it back to the item. If the item was deleted while
// the sheet was open, the write has to be left out: the command still returns 1, but the item must
// not come back.
TEST_F(DialogLauncherTest, Properties_OkWritesBack_UnlessTheTreeDroppedTheItemMeanwhile)
{
    BinItem* folder = AddFolderItem(QStringLiteral("Before"));
    const int id = folder->GetFocusableID();
    bool drop = false;
    m_dialogs.m_fnSheet = [&](SettingsManager* sheet) {
        auto* page = dynamic_cast<TreeItemSettingsPage*>(sheet->GetPages()[0].data());
        page->GetWorkingCopy()->SetTreeItemCaption(QStringLiteral("After"));
        // Deletes the item from within the open sheet, as another part of the program could while
        // the user is still editing.
        if (drop)
            m_pController->DeleteTreeItem(page->GetTreeItem());
        return SETTINGS_RESULT_APPLIED;
    };
    EXPECT_EQ(Send(CMD_DLG_PROPERTIES, folder), 1);
    EXPECT_EQ(TreeItemOf(id)->GetTreeItemCaption(), "After");

    drop = true;
    EXPECT_EQ(Send(CMD_DLG_PROPERTIES, folder), 1);
    EXPECT_EQ(TreeItemOf(id), nullptr);
}

// ---- Sizes ----

class LauncherSizesTest : public DialogLauncherTest, public testing::WithParamInterface<int> { };

// The large layout is tied to exactly 120 DPI, not to a lower limit: at 120 the wizard page is 600
// by 330, while 96 and 144 both give 500 by 290. The header stays 55 high in either case.
TEST_P(LauncherSizesTest, LargeSizesOnlyAtExactly120DPI)
{
    const int dpi = GetParam();
    Utility::SetDPIForTesting(dpi);
    const bool large = dpi == 120;
    QSize header;
    QSize panel;
    QSize sheetPage;
    m_dialogs.m_fnWizard = [&](WizardManager* wizard) {
        header = wizard->GetHeaderSize();
        panel = wizard->GetPagePanelSize();
        return 2;
    };
    m_dialogs.m_fnSheet = [&](SettingsManager* sheet) {
        sheetPage = sheet->m_szPageSize;
        return 2;
    };
    for (int code : { CMD_DLG_NEW_PODCAST_WIZARD, CMD_DLG_OPML_WIZARD, CMD_DLG_DYNAMIC_OPML_WIZARD,
             CMD_DLG_BLOGLINES_WIZARD }) {
        // Cleared for each wizard; otherwise one that never opened would pass with the sizes of
        // the one before.
        header = panel = QSize();
        EXPECT_EQ(Send(code), 1);
        EXPECT_EQ(header, large ? QSize(600, 55) : QSize(500, 55)) << code;
        EXPECT_EQ(panel, large ? QSize(600, 330) : QSize(500, 290)) << code;
    }
    EXPECT_EQ(Send(CMD_DLG_PREFERENCES), 1);
    // The page grows with the font as its controls do.
    EXPECT_EQ(sheetPage, PreferencesPage::PageSize(large ? QSize(590, 530) : QSize(500, 460)));
}

// Gives names such as Dpi96, since a test name has to be readable text and not just the
// parameter's position.
INSTANTIATE_TEST_SUITE_P(Launcher, LauncherSizesTest, testing::Values(96, 120, 144),
    [](const testing::TestParamInfo<int>& info) { return "Dpi" + std::to_string(info.param); });

// ---- Threads ----

TEST_F(DialogLauncherTest, CommandsFromAControllerThread_OpenOnTheGuiThreadWhileItWaits)
{
    // A command from another thread must open its dialog on the GUI thread, while the sender waits
    // for the answer. The worker sends two commands in a row, and each is expected to return 1,
    // which makes the sum 2.
    BinItem* target = AddFolderItem(QStringLiteral("Target"));
    m_dialogs.m_fnTransfer = [&](int, TreeItem** chosen) {
        *chosen = target;
        return IDOK;
    };
    PodcastItem episode;
    std::atomic<int> results { 0 };
    std::atomic<bool> done { false };
    std::thread controller([&] {
        PANELVIEWMESSAGE confirm;
        confirm.m_nCommand = CMD_DLG_CONFIRM_DELETE_FILES;
        confirm.m_aSelection = { &episode };
        results += Send(confirm);
        PANELVIEWMESSAGE save;
        save.m_nCommand = CMD_DLG_CHOOSE_BIN;
        save.m_nFollowUpCommand = CMD_SUBS_DOWNLOAD_INTO;
        save.m_aSelection = { &episode };
        results += Send(save);
        done = true;
    });
    // The GUI thread has to keep handling events until the worker is done. Joining at once would
    // block both: the worker waiting for its dialog, this thread waiting for the worker.
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    controller.join();
    EXPECT_EQ(results.load(), 2);
    ASSERT_EQ(m_dialogs.m_aOpenings.size(), 2);
    for (const ScriptedLauncherDialogs::Opening& opening : m_dialogs.m_aOpenings)
        EXPECT_TRUE(opening.m_bOnGuiThread) << opening.m_sKind.toStdString();
    // The follow-up went out from the GUI thread's handling, before the sender went on.
    ASSERT_EQ(m_pRecorder->Commands(CMD_SUBS_DOWNLOAD_INTO).size(), 1);
    // One command with the target's id shows that the bin chosen on the GUI thread reached the
    // follow-up.
    EXPECT_EQ(m_pRecorder->Commands(CMD_SUBS_DOWNLOAD_INTO)[0].m_nParam, target->GetFocusableID());
}

// While the program closes, a worker must get its 0 straight away instead of waiting for the GUI
// thread. That thread sits in join here and handles no events, so a launcher that waited would
// hang this test.
TEST_F(DialogLauncherTest, WhileClosing_ACommandFromAnotherThreadIsDeclined)
{
    GlobalResourceCtrl::SetRavlinClosing(1);
    // Written by the worker and read only after join, so it needs no atomic; -1 cannot be mistaken
    // for the expected 0.
    int result = -1;
    std::thread controller([&] { result = Send(CMD_DLG_PREFERENCES); });
    controller.join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(m_dialogs.m_aOpenings.isEmpty());
}

} // namespace
