/*
 * Shows the program's windows one by one at two text sizes and collects the layout faults that
 * LayoutCheck finds in them. SetUp scales the application font and sets the DPI before a test
 * builds its windows; the tests then pass each window, or each tab of a sheet, to Check, which
 * files the faults under the window's name. Verdict comes last and turns the collected faults into
 * test failures, so one run reports all the windows at fault and not just the first. TearDown puts
 * the font and DPI back, as both are shared by the whole program.
 */
#include "common/LayoutCheck.h"
#include "ItemPagesTestSupport.h"

#include "controller/CMoveBaseDownloadPathDlg.h"
#include "controller/CTorrentRunTemplateDlg.h"
#include "controls/WizardManager.h"
#include "dialogs/CAboutDlg.h"
#include "dialogs/CAddFileTypeDlg.h"
#include "dialogs/CDeletionConfirmationDlg.h"
#include "dialogs/CDeskbarModeIntroDlg.h"
#include "dialogs/CDownloadedEpisodeHandlerDlg.h"
#include "dialogs/CDragNDropMediaDlg.h"
#include "dialogs/CFeedbackDlg.h"
#include "dialogs/CID3OverwriteRulesDlg.h"
#include "dialogs/CInitializePreferencesDlg.h"
#include "dialogs/CMailTransferDlg.h"
#include "dialogs/CNewDownloadDlg.h"
#include "dialogs/CNewEpisodeHandlerDlg.h"
#include "dialogs/CNewFolderDlg.h"
#include "dialogs/CNewFolderSmallDlg.h"
#include "dialogs/CNewPodcastFeedWizardPage.h"
#include "dialogs/CPodcastSubscribtionDlg.h"
#include "dialogs/CPrefTasksSettingsPage.h"
#include "dialogs/CTodayTabSettingsDlg.h"
#include "dialogs/CWizardLocateOPMLFile.h"
#include "dialogs/CWizardNewFeedFromBloglines.h"
#include "dialogs/CWizardPodcastSelection.h"
#include "dialogs/PreferencesSheets.h"
#include "download/CAuthenticationDlg.h"
#include "posts/CPostSweeperDlg.h"
#include "posts/CSweeperSettingsDlg.h"
#include "shell/DialogLauncherCtrl.h"
#include "utilities/Utility.h"

#include <QMap>

#include <functional>
#include <memory>

namespace {

// Every settings page, property page, wizard page and dialog, shown as the user sees it
// with the program's font at 96 and at 144 DPI (where every text is half again as large).
class LayoutCheckTest : public ItemPagesTest, public testing::WithParamInterface<int> {
protected:
    // The font is remembered before it is scaled, and both font and DPI are set before any window
    // of the test exists. At 144 the factor is 144 / 96 = 1.5, so a 10 point font becomes 15
    // points. The font has to be sized in points: for one sized in pixels pointSizeF() returns -1.
    void SetUp() override
    {
        ItemPagesTest::SetUp();
        m_font = QApplication::font();
        QFont scaled = m_font;
        scaled.setPointSizeF(m_font.pointSizeF() * GetParam() / 96.0);
        QApplication::setFont(scaled);
        Utility::SetDPIForTesting(GetParam());
    }
    // Undoes SetUp in reverse order. The application font would otherwise stay enlarged for the
    // tests that follow in the same process.
    void TearDown() override
    {
        Utility::SetDPIForTesting(0);
        QApplication::setFont(m_font);
        ItemPagesTest::TearDown();
    }

    void Check(const QString& name, QWidget* window)
    {
        // Lets pending show and layout events run first, so that the widgets have their final
        // sizes when they are measured.
        QApplication::processEvents();
        // A window without faults is entered too, with an empty list, which is how Verdict knows
        // that something was checked. The name is the key, so two windows of one name would leave
        // only the later result.
        m_mFaults[QStringLiteral("%1@%2").arg(name).arg(GetParam())] = LayoutCheck::Faults(window);
    }
    // Shows each page of the sheet in turn, as a user going through its tabs.
    void CheckSheet(const QString& name, SettingsManager* sheet)
    {
        QTabWidget* tabs = sheet->GetPropertySheet();
        for (int i = 0; i < tabs->count(); ++i) {
            // Showing the tab is what loads a property page, so its controls are filled before the
            // check.
            tabs->setCurrentIndex(i);
            Check(name + u'/' + tabs->tabText(i), sheet);
        }
    }
    // Every window checked shows each text whole.
    void Verdict()
    {
        // An empty map means that no window was checked at all, for example because the expected
        // sheet did not appear; the loop below would then pass without testing anything.
        ASSERT_FALSE(m_mFaults.isEmpty());
        for (auto it = m_mFaults.cbegin(); it != m_mFaults.cend(); ++it) {
            EXPECT_TRUE(it.value().isEmpty())
                << it.key().toStdString() << ":\n  "
                << it.value().join(QStringLiteral("\n  ")).toStdString();
        }
    }

    // The application font as it was before scaling, for TearDown.
    QFont m_font;
    // The faults by window name and DPI, such as "About@144"; an empty list means that none were
    // found.
    QMap<QString, QStringList> m_mFaults;
};

TEST_P(LayoutCheckTest, SettingsSheets_EveryPageWhole)
{
    // Arranged before the sheet is run, because that call does not return until the sheet is
    // closed. The work finds the sheet by its title, goes through its tabs and then rejects it,
    // which lets the test go on.
    WhenModal(QStringLiteral("Lumvio Settings"), [&](QWidget* sheet) {
        // The cast is not checked at run time: it relies on the window of that title being a
        // SettingsManager.
        CheckSheet(QStringLiteral("Settings"), static_cast<SettingsManager*>(sheet));
        static_cast<SettingsManager*>(sheet)->reject();
    });
    RunPreferencesSheet();
    // Handed over by address, so it is declared here to live until the advanced sheet has closed.
    CPrefTasksSettingsPage download;
    WhenModal(QStringLiteral("Lumvio Advanced Settings"), [&](QWidget* sheet) {
        CheckSheet(QStringLiteral("Advanced Settings"), static_cast<SettingsManager*>(sheet));
        static_cast<SettingsManager*>(sheet)->reject();
    });
    ShowAdvancedSettings(&download);
    Verdict();
}

TEST_P(LayoutCheckTest, PropertySheets_EveryPageWhole)
{
    Open(AddChannelItem(QStringLiteral("http://127.0.0.1/layout.xml")));
    // Open shows the sheet only when it is valid, so this stops the test before an unshown sheet
    // is measured.
    ASSERT_TRUE(m_pProperties->IsValid());
    CheckSheet(QStringLiteral("Feed"), Sheet());
    // Ends the feed's sheet through its own button before the next Open replaces the object that
    // owns it.
    Cancel();
    Open(AddFolderItem(QStringLiteral("Layout")));
    ASSERT_TRUE(m_pProperties->IsValid());
    CheckSheet(QStringLiteral("Folder"), Sheet());
    Cancel();
    Verdict();
}

TEST_P(LayoutCheckTest, WizardPages_EveryPageWhole)
{
    // The sizes are worked out for the DPI that SetUp has set, so the 144 run gets the launcher's
    // sizes for 144.
    const DialogLauncherCtrl::WizardSizes sizes
        = DialogLauncherCtrl::GetWizardSizes(Utility::GetDPI());
    // Each page alone in a wizard of the launcher's sizes, so that it is the one shown.
    auto checkPage = [&](const QString& name, WizardPage* page, unsigned id) {
        // A new wizard for every page, with its header and panel sizes set before the page is
        // added and shown.
        WizardManager wizard;
        wizard.SetHeaderSize(sizes.m_szHeader);
        wizard.SetPagePanelSize(sizes.m_szPanel);
        wizard.AddPage(page, id);
        wizard.show();
        Check(name, &wizard);
        wizard.hide();
    };
    // Declared before the page that points to it, so that it is destroyed after the page.
    ChannelItem channel(nullptr, RELATION_TREEITEM);
    CNewPodcastFeedWizardPage feed;
    feed.m_pChannelItem = &channel;
    checkPage(QStringLiteral("New podcast"), &feed, CNewPodcastFeedWizardPage::IDD);
    CWizardLocateOPMLFile locate;
    checkPage(QStringLiteral("Locate OPML"), &locate, CWizardLocateOPMLFile::IDD);
    CWizardNewFeedFromBloglines bloglines;
    checkPage(QStringLiteral("Bloglines"), &bloglines, CWizardNewFeedFromBloglines::IDD);
    CWizardPodcastSelection selection;
    checkPage(QStringLiteral("Selection"), &selection, CWizardPodcastSelection::IDD);
    Verdict();
}

// Gives back a function that builds the dialog, not the dialog itself, so that the table below can
// list many types and still have one built at a time. D must be a QWidget with a constructor that
// takes no arguments.
template <typename D> std::function<std::unique_ptr<QWidget>()> Make()
{
    return [] { return std::make_unique<D>(); };
}

// The dialogs are shown with show() and not run modally, so nothing has to close them from
// outside. A dialog to be covered needs a row here with a name of its own, since the faults are
// filed by name.
TEST_P(LayoutCheckTest, Dialogs_EveryDialogWhole)
{
    const QList<std::pair<QString, std::function<std::unique_ptr<QWidget>()>>> dialogs = {
        { "About", Make<CAboutDlg>() },
        { "Add file type", Make<CAddFileTypeDlg>() },
        { "Deletion confirmation", Make<CDeletionConfirmationDlg>() },
        { "Deskbar mode intro", Make<CDeskbarModeIntroDlg>() },
        { "Downloaded episode handler", Make<CDownloadedEpisodeHandlerDlg>() },
        { "Drag and drop media", Make<CDragNDropMediaDlg>() },
        { "Feedback", Make<CFeedbackDlg>() },
        { "ID3 overwrite rules", Make<CID3OverwriteRulesDlg>() },
        { "Initialize preferences", Make<CInitializePreferencesDlg>() },
        { "Mail transfer", Make<CMailTransferDlg>() },
        { "New download", Make<CNewDownloadDlg>() },
        { "New episode handler", Make<CNewEpisodeHandlerDlg>() },
        { "New folder", Make<CNewFolderDlg>() },
        { "New folder small", Make<CNewFolderSmallDlg>() },
        { "Podcast subscription", Make<CPodcastSubscribtionDlg>() },
        { "Today tab settings", Make<CTodayTabSettingsDlg>() },
        { "Post sweeper", Make<CPostSweeperDlg>() },
        { "Sweeper settings", Make<CSweeperSettingsDlg>() },
        { "Move base download path", Make<CMoveBaseDownloadPathDlg>() },
        { "Torrent run template", Make<CTorrentRunTemplateDlg>() },
        { "Authentication", Make<CAuthenticationDlg>() },
    };
    for (const auto& [name, make] : dialogs) {
        // Owned by this pass of the loop, so the dialog is gone before the next one is built.
        std::unique_ptr<QWidget> dialog = make();
        dialog->show();
        Check(name, dialog.get());
        dialog->hide();
    }
    Verdict();
}

INSTANTIATE_TEST_SUITE_P(
    Layout, LayoutCheckTest, testing::Values(96, 144), [](const testing::TestParamInfo<int>& info) {
        // Test names may hold only letters, digits and underscores and must differ within the
        // suite; this gives At96DPI and At144DPI.
        return "At" + std::to_string(info.param) + "DPI";
    });

} // namespace
