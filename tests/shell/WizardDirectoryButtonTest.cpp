/*
 * Runs the new-podcast wizard modally, types a feed address and presses the directory button. The
 * wizard must end as cancelled, and the main frame must switch to the Home tab and ask it for the
 * listing of that address. The fixture supplies a real frame and a directory host in the profile,
 * while ListingRequests stands in for the Home tab and records what it is asked to show. The
 * results are checked after the modal run has returned.
 */
#include "ShellTestSupport.h"

#include "controls/ControlsConstants.h"
#include "controls/ModalRun.h"
#include "controls/WizardManager.h"
#include "dialogs/CNewPodcastFeedWizardPage.h"
#include "framework/FrameworkConstants.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "home/HomePageConstants.h"
#include "platform/ControlId.h"
#include "platform/MessageBox.h"
#include "platform/ProfileStore.h"
#include "player/PlayerEngine.h"
#include "shell/CMainFrame.h"
#include "shell/LumvioFrameManager.h"
#include "shell/ShellConstants.h"
#include "tabs/IHomeTab.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Keeps the page code, follow-up, record and address of every page the frame manager
// asks the Home tab for.
class ListingRequests : public IHomeTab {
public:
    // Holds the Home tab's place for its own lifetime. The destructor leaves that place empty and
    // does not put back a tab registered earlier.
    ListingRequests() { IHomeTab::SetHomeTab(this); }
    ~ListingRequests() override { IHomeTab::SetHomeTab(nullptr); }
    void Navigate(const PANELVIEWMESSAGE* request, int) override
    {
        // The fields are copied out, so the checks do not depend on the request outliving this
        // call. The record is kept as a bare pointer and is not owned.
        m_aShown.append({ request->m_nCommand, request->m_nParam, request->m_pFocusable,
            request->m_sFirstText });
    }
    struct Shown {
        int m_nPage;
        int m_nFollowUp;
        Focusable* m_pRecord;
        QString m_sAddress;
    };
    QList<Shown> m_aShown;
};

// The new-podcast wizard's directory button against the program's own frame manager,
// with the maker's directory service set up.
class WizardDirectoryButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The setting is static, so TearDown puts it back to -1 for the tests that follow.
        CMainFrame::SetTrayAvailability(0);
        m_settings.SetBool(Setting::DeskbarIntroduced, 1);
        ProfileStore::WriteProfileString(QLatin1String(PROFILE_APP_SECTION),
            QStringLiteral("DirectoryServiceHost"), QStringLiteral("http://dir.example"));
        m_pFrame = std::make_unique<CMainFrame>();
        ASSERT_EQ(m_pFrame->Create(), 0);
        ASSERT_NE(m_pFrame->GetFrameManager(), nullptr);
        m_pFrame->show();
    }
    void TearDown() override
    {
        // Here the player is shut down while the frame still exists, and the frame is destroyed
        // afterwards.
        if (PlayerEngine* engine = PlayerEngine::GetEngine())
            engine->CloseAllInstances();
        PlayerEngine::End();
        m_pFrame.reset();
        CMainFrame::SetTrayAvailability(-1);
        ProfileStore::DeleteEntry(
            QLatin1String(PROFILE_APP_SECTION), QStringLiteral("DirectoryServiceHost"));
    }

    ShellSettings m_settings;
    std::unique_ptr<CMainFrame> m_pFrame;
};

} // namespace

TEST_F(WizardDirectoryButtonTest, CancelsTheWizardAndShowsTheListingOfTheTypedAddress)
{
    LumvioFrameManager* manager = m_pFrame->GetFrameManager();
    // Starting in column mode makes the check for VIEWMODE_FULL below meaningful: the button must
    // have caused the switch.
    manager->SwitchViewMode(VIEWMODE_COLUMN, 1, 0);
    ListingRequests home;
    CNewPodcastFeedWizardPage page;
    // Declared after the page whose address it is given, so it is destroyed first.
    WizardManager wizard;
    wizard.AddPage(&page, CNewPodcastFeedWizardPage::IDD);
    // The callback plays the user while the wizard runs. It never closes the wizard itself, so the
    // click has to end the modal run.
    const int result = RunModal<WizardManager>(wizard, [&page](WizardManager&) {
        auto* button = static_cast<QPushButton*>(
            ControlId::FindControl(&page, CNewPodcastFeedWizardPage::IDC_CHECK_DIRECTORY));
        ASSERT_NE(button, nullptr);
        // isHidden tells whether the button itself was hidden, whether or not its parents are on
        // screen.
        EXPECT_FALSE(button->isHidden());
        auto* address = static_cast<QLineEdit*>(
            ControlId::FindControl(&page, CNewPodcastFeedWizardPage::IDC_ADDRESS));
        // Typed keys are added to the text already there, so the field is emptied first.
        address->clear();
        QTest::keyClicks(address, QStringLiteral("http://feeds.example/show.xml"));
        button->click();
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(manager->GetViewMode(), VIEWMODE_FULL);
    EXPECT_EQ(manager->GetCurrentTab(), TAB_HOME);
    // Exactly one request is expected, and the fatal check also guards the indexing below.
    ASSERT_EQ(home.m_aShown.size(), 1);
    EXPECT_EQ(home.m_aShown[0].m_nPage, PVM_SERVICE_LISTING_PAGE);
    EXPECT_EQ(home.m_aShown[0].m_nFollowUp, PAGE_FOLLOWUP_SITE_LISTING);
    // No record goes with the request: the typed address alone says which feed is meant.
    EXPECT_EQ(home.m_aShown[0].m_pRecord, nullptr);
    EXPECT_EQ(home.m_aShown[0].m_sAddress, QStringLiteral("http://feeds.example/show.xml"));
}
