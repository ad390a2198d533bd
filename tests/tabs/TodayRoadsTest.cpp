// The Today tab in the program's real main window, over the running subscriptions
// controller: what the frame and the popup notifier do to it, and how it fills again.

#include "SubscriptionsSupport.h"

#include "controls/RavlinManager.h"
#include "dialogs/SettingsPageCalls.h"
#include "items/ItemConstants.h"
#include "shell/CMainFrame.h"
#include "shell/CPopupNotifierWnd.h"
#include "shell/LumvioFrameManager.h"
#include "tabs/CLumvioTodayTab.h"
#include "tabs/CTodayEntryItem.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The caption's minimise button (the shell's constants clash with the tabs' here).
constexpr int FrameMinimizeButton = 19101;

class TodayRoads : public SubscriptionsTreeTest {
protected:
    void SetUp() override
    {
        SubscriptionsTreeTest::SetUp();
        SetBool(Setting::WelcomeDone, 1);
        SetBool(Setting::DeskbarIntroduced, 1);
        SetBool(Setting::MinimizeIntoSystemTray, 0);
        SetBool(Setting::EnableNotifier, 1);
        CPopupNotifierWnd::SetTimerScale(0.02);
        m_pChannel = AddChannelItem(QStringLiteral("http://feeds.example/roads.xml"));
        m_pFrame = std::make_unique<CMainFrame>();
        ASSERT_EQ(m_pFrame->Create(), 0);
        LumvioFrameManager::SwitchViewMode(VIEWMODE_COLUMN, 1, 1);
        m_pFrame->show();
        m_pToday = CLumvioTodayTab::GetTodayTab();
        ASSERT_NE(m_pToday, nullptr);
    }
    void TearDown() override
    {
        m_pFrame.reset();
        CPopupNotifierWnd::SetTimerScale(1.0);
        RavlinManager::SetRavlinMinimized(0);
        SubscriptionsTreeTest::TearDown();
    }

    // A new post of the channel, as a refresh stores it: the store reports it.
    void NewPost(const QString& title)
    {
        auto* post = new PodcastItem;
        static int counter = 0;
        ++counter;
        post->SetGUID(QStringLiteral("R%1").arg(counter));
        post->SetValueStr(PODCAST_POSTGUID, QStringLiteral("post-R%1").arg(counter), 1);
        post->SetValueStr(PODCAST_TITLE, title, 1);
        post->SetValueStr(
            PODCAST_ENCLOSURE, QStringLiteral("http://media.example/%1.mp3").arg(counter), 1);
        post->SetPublicationDateTime(OleDateTime::GetCurrentTime());
        post->SetFocusableStatus(FOCUSABLE_STATUS_UNREAD | EPISODE_STATUS_NEW);
        InsertEpisode(m_pChannel->GetPostCtrl(0), post);
        QCoreApplication::processEvents();
    }
    int Rows() const { return m_pToday->GetRowCount(); }

    ChannelItem* m_pChannel = nullptr;
    std::unique_ptr<CMainFrame> m_pFrame;
    CLumvioTodayTab* m_pToday = nullptr;
};

TEST_F(TodayRoads, MinimiseNotifierRestore_TheTabListsEveryNewItemAgain)
{
    NewPost(QStringLiteral("One"));
    NewPost(QStringLiteral("Two"));
    ASSERT_EQ(Rows(), 2);

    // The frame's minimise button: the tab is emptied while the window is away.
    LumvioFrameManager* manager = m_pFrame->GetFrameManager();
    manager->OnButtonMessage(FrameMinimizeButton);
    ASSERT_TRUE(PumpUntil([&] { return m_pFrame->isMinimized(); }));
    EXPECT_EQ(Rows(), 0);

    // A refresh brings one more: the notifier shows the tab, then closes and empties it.
    NewPost(QStringLiteral("Three"));
    CPopupNotifierWnd* notifier = manager->GetPopupNotifier();
    ASSERT_NE(notifier, nullptr);
    EXPECT_EQ(notifier->IsShowing(), 1);
    notifier->CloseNotifier();
    EXPECT_EQ(Rows(), 0);

    // The desktop restores the window: everything new is listed.
    m_pFrame->showNormal();
    ASSERT_TRUE(PumpUntil([&] { return Rows() == 3; }));

    // Player mode empties the tab, Column mode lists it again.
    LumvioFrameManager::SwitchViewMode(VIEWMODE_PLAYER, 0, 1);
    EXPECT_EQ(Rows(), 0);
    LumvioFrameManager::SwitchViewMode(VIEWMODE_COLUMN, 0, 1);
    EXPECT_EQ(Rows(), 3);
}

TEST_F(TodayRoads, ActionButtonsSetting_TakenWhenThePreferencesApply)
{
    for (int setting : { 4, 7, -1 }) {
        Preferences::SetCurrentPreferencesIntValue(Setting::ButtonsAtHover, setting);
        SettingsPageCalls::Get()->UpdateFramePanel();
        const CTodayEntryItem::Action first = setting == 4 ? CTodayEntryItem::ActionPlay
            : setting == 7                                 ? CTodayEntryItem::ActionPlaylist
                                                           : CTodayEntryItem::NoAction;
        EXPECT_EQ(CTodayEntryItem::FirstAction(), first) << setting;
    }
}

} // namespace
