/*
 * Runs the complete subscriptions tab: stored sizes, the sizing bar, toolbar states, menus and the
 * commands they send. The tab brings its own tree and episode list, so the inherited m_pTree and
 * m_pList stay null here. Menus go to a chooser that copies their entries into m_aMenu, and
 * commands end up in the inherited recorder, so tests act on the tab and then read one of the two.
 * CreateTab has to come before ShowChannel, which needs the tab's tree.
 */
#include "SubscriptionsSupport.h"

#include "controls/CRavlinXPButton.h"
#include "controls/PanelSplitter.h"
#include "tabs/CLumvioSubscriptionsTab.h"

#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

class SubscriptionsTabTest : public SubscriptionsTreeTest {
protected:
    void SetUp() override
    {
        SubscriptionsTreeTest::SetUp();
        SetBool(Setting::WelcomeDone, 1);
        // The post view on the plain text browser: the web engine is not under test here.
        GlobalResourceCtrl::SetUseGecko(1);
        m_owner.resize(900, 600);
        m_owner.show();
        // The chooser captures this fixture, so TearDown has to remove it before the fixture goes
        // away. It clears the list first, so m_aMenu describes the last menu shown.
        CLumvioMenu::SetChooser([this](CLumvioMenu* menu) {
            m_aMenu.clear();
            for (QAction* action : menu->actions()) {
                if (action->isSeparator())
                    m_aMenu.append({ QStringLiteral("-"), 0, false, false, 0 });
                else
                    m_aMenu.append({ action->text(), CLumvioMenu::GetCommandID(action),
                        !action->isEnabled(), false, 0 });
            }
            return 0;
        });
    }
    void TearDown() override
    {
        CLumvioMenu::SetChooser(nullptr);
        // The tab goes while the controllers and the recorder still exist; the base TearDown
        // removes those last.
        delete m_pTab;
        m_pTab = nullptr;
        GlobalResourceCtrl::SetUseGecko(0);
        SubscriptionsTreeTest::TearDown();
    }
    // Left to the tests, so that they can store preferences before the tab reads them.
    void CreateTab()
    {
        m_pTab = new CLumvioSubscriptionsTab(&m_owner);
        m_pTab->setGeometry(0, 0, 900, 600);
        m_pTab->show();
        QApplication::processEvents();
    }
    // Sends the event straight to the tab, and it is handled before the call returns. The button
    // argument is the one that changed, none for a move, while buttons are those held: a drag move
    // passes LeftButton, a release passes NoButton.
    void Mouse(QEvent::Type type, QPoint local, Qt::MouseButtons buttons)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, m_pTab->mapToGlobal(local), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(m_pTab, &event);
    }
    bool Enabled(int id) const { return m_pTab->GetButton(id)->isEnabled(); }
    QStringList Greyed() const
    {
        QStringList greyed;
        for (const MenuEntry& entry : m_aMenu) {
            if (entry.m_bGreyed)
                greyed.append(entry.m_sText);
        }
        return greyed;
    }
    // A channel whose episodes the tab's list shows, from a click in the tree.
    ChannelItem* ShowChannel(const QList<std::pair<QString, int>>& episodes)
    {
        // The feed address is fixed, so one call per test is expected. Episodes are numbered from
        // 1 in the order given, and the first gets GUID "T1" and title "Episode 1", by which tests
        // find its row.
        ChannelItem* channel = AddChannelItem(QStringLiteral("http://feeds.example/tab.xml"));
        int n = 0;
        for (const auto& [enclosure, status] : episodes) {
            auto* episode = new PodcastItem;
            episode->SetGUID(QStringLiteral("T%1").arg(++n));
            episode->SetValueStr(PODCAST_POSTGUID, QStringLiteral("post-T%1").arg(n), 1);
            episode->SetValueStr(PODCAST_TITLE, QStringLiteral("Episode %1").arg(n), 1);
            episode->SetValueStr(PODCAST_ENCLOSURE, enclosure, 1);
            episode->SetFocusableStatus(status);
            InsertEpisode(channel->GetPostCtrl(0), episode);
        }
        SubscriptionsTreeListCtrl* tree = m_pTab->GetTree();
        // Hands the tree the selection change directly, marked as a click, once the episodes are
        // in place for the list to show.
        tree->Notify(WM_TREELIST_SELCHANGE, tree->GetRow_withGUID(channel->GetGUID()), -1,
            TREELIST_STATE_CLICK, 0, nullptr);
        return channel;
    }
    void ShowOptions() { m_pTab->ShowOptionsMenu(QRect(800, 4, 70, 24)); }

    CLumvioSubscriptionsTab* m_pTab = nullptr;
    QList<MenuEntry> m_aMenu;
};

TEST_F(SubscriptionsTabTest, StoredSizes_OutOfRangeWidthAndRatioAreReplaced)
{
    // Both values are out of range: 10 is below the smallest width of 60, and a ratio of 0 would
    // leave the first panel no room. The replaced width is also written back to the preferences.
    Preferences::SetCurrentPreferencesIntValue(Setting::LeftPanelWidth, 10);
    Preferences::SetCurrentPreferencesDoubleValue(Setting::PostListViewSizeRatio, 0);
    CreateTab();
    EXPECT_EQ(m_pTab->GetTreeWidth(), 230);
    EXPECT_EQ(m_pTab->GetTree()->width(), 230);
    EXPECT_EQ(Preferences::GetCurrentPreferencesIntValue(Setting::LeftPanelWidth), 230);
    EXPECT_DOUBLE_EQ(m_pTab->GetSplitter()->m_dFirstPanelRatio, 0.6);
    EXPECT_EQ(m_pTab->GetSplitter()->geometry().left(), 232);
    EXPECT_EQ(m_pTab->GetButton(IDC_SUBS_PLAY)->geometry(), QRect(231, 4, 60, 24));
    // Placed from the right edge: 820 + 70 leaves 10 of the tab's 900 pixels.
    EXPECT_EQ(m_pTab->GetButton(CRavlinXPButton::NOOPBUTTON)->geometry(), QRect(820, 4, 70, 24));
}

TEST_F(SubscriptionsTabTest, SizingBar_DragStopsAtBothLimitsAndStoresEachStep)
{
    CreateTab();
    const int y = 300;
    const int start = m_pTab->GetTreeWidth();
    const auto stored
        = [] { return Preferences::GetCurrentPreferencesIntValue(Setting::LeftPanelWidth); };
    Mouse(QEvent::MouseMove, QPoint(start + 1, y), Qt::NoButton);
    EXPECT_EQ(m_pTab->cursor().shape(), Qt::SizeHorCursor);
    // The bar is gripped one pixel right of the tree's width, and that offset holds through the
    // drag: a pointer at start + 41 means a width of start + 40.
    Mouse(QEvent::MouseButtonPress, QPoint(start + 1, y), Qt::LeftButton);
    Mouse(QEvent::MouseMove, QPoint(start + 41, y), Qt::LeftButton);
    EXPECT_EQ(m_pTab->GetTreeWidth(), start + 40);
    EXPECT_EQ(stored(), start + 40);
    // Refused: less than 250 pixels would stay right of the bar.
    Mouse(QEvent::MouseMove, QPoint(880, y), Qt::LeftButton);
    EXPECT_EQ(m_pTab->GetTreeWidth(), start + 40);
    // The sum comes to 651 whatever the start was, which means a width of 650, the largest allowed
    // in 900 pixels. The refused move to 880 must not have shifted the grip, or this would land
    // elsewhere.
    Mouse(QEvent::MouseMove, QPoint(start + 41 + (650 - start - 40), y), Qt::LeftButton);
    EXPECT_EQ(m_pTab->GetTreeWidth(), 650) << "250 pixels before the edge";
    // Refused: narrower than 60.
    Mouse(QEvent::MouseMove, QPoint(0, y), Qt::LeftButton);
    EXPECT_EQ(m_pTab->GetTreeWidth(), 650);
    const int anchor = start + 41 + (650 - start - 40);
    // 651 - 590 = 61, so the width is exactly 60: the lower limit itself is accepted.
    Mouse(QEvent::MouseMove, QPoint(anchor - 590, y), Qt::LeftButton);
    EXPECT_EQ(m_pTab->GetTreeWidth(), 60);
    EXPECT_EQ(stored(), 60);
    EXPECT_EQ(m_pTab->GetTree()->width(), 60);
    Mouse(QEvent::MouseButtonRelease, QPoint(anchor - 590, y), Qt::NoButton);
    Mouse(QEvent::MouseMove, QPoint(400, y), Qt::NoButton);
    EXPECT_EQ(m_pTab->GetTreeWidth(), 60) << "no drag after the release";
}

TEST_F(SubscriptionsTabTest, Toolbar_FollowsTheSelection)
{
    CreateTab();
    for (int id : { IDC_SUBS_PLAY, IDC_SUBS_DOWNLOAD, IDC_SUBS_EXPORT, IDC_SUBS_DELETE })
        EXPECT_FALSE(Enabled(id));
    ShowChannel({ { QString(), 0 }, { QStringLiteral("http://x/a.mp3"), 0 } });
    CLumvioEpisodeListCtrl* list = m_pTab->GetEpisodeList();
    ASSERT_EQ(list->GetRowCount(), 2);
    struct Case {
        const char* m_pName;
        QString m_sTitle;
        bool m_bPlay, m_bDownload, m_bExport;
    };
    const QList<Case> cases { { "text post", QStringLiteral("Episode 1"), false, false, false },
        { "playable", QStringLiteral("Episode 2"), true, true, false } };
    for (const Case& c : cases) {
        for (CLumvioListItem* row : list->GetRows()) {
            Focusable* record = list->GetFocusable(row);
            // Rows are matched by title, so the test does not depend on the list's sort order.
            if (record->GetFocusableTitle() != c.m_sTitle)
                continue;
            list->SelectRow(row, 0, 0, false, false);
        }
        EXPECT_TRUE(Enabled(IDC_SUBS_DELETE)) << c.m_pName;
        EXPECT_EQ(Enabled(IDC_SUBS_PLAY), c.m_bPlay) << c.m_pName;
        EXPECT_EQ(Enabled(IDC_SUBS_DOWNLOAD), c.m_bDownload) << c.m_pName;
        EXPECT_EQ(Enabled(IDC_SUBS_EXPORT), c.m_bExport) << c.m_pName;
    }
    // From another thread: one posted request, applied on the GUI thread.
    m_pTab->GetButton(IDC_SUBS_DOWNLOAD)->setEnabled(false);
    std::thread([&] { m_pTab->UpdateToolbarButtons(); }).join();
    // join waits for the thread but serves no events, so the posted request is still pending here;
    // PumpUntil lets it through.
    EXPECT_FALSE(Enabled(IDC_SUBS_DOWNLOAD)) << "not from the other thread";
    EXPECT_TRUE(PumpUntil([&] { return Enabled(IDC_SUBS_DOWNLOAD); }));
}

TEST_F(SubscriptionsTabTest, OptionsMenu_GreysByWhatTheListShows)
{
    CreateTab();
    ShowOptions();
    int items = 0;
    for (const MenuEntry& entry : m_aMenu)
        items += entry.m_nCommand ? 1 : 0;
    // Counting entries with a command leaves out the separators, which Greyed does not list
    // either.
    EXPECT_EQ(Greyed().size(), items) << "nothing listed: every item greyed";

    // One post has no enclosure and the other links to a web page, so the items left enabled are
    // those that need no media file.
    ShowChannel({ { QString(), 0 }, { QStringLiteral("http://x/page.html"), 0 } });
    ShowOptions();
    QStringList enabled;
    for (const MenuEntry& entry : m_aMenu) {
        if (entry.m_nCommand && !entry.m_bGreyed)
            enabled.append(entry.m_sText);
    }
    EXPECT_EQ(enabled,
        (QStringList { "Mark all as played/read", "Mark all as unplayed/unread",
            "Delete all inside", "Delete all but the latest one", "Delete all played/read posts",
            "Run Post Sweeper" }));
}

TEST_F(SubscriptionsTabTest, AddMenu_IPodEntryOnlyWithSupport)
{
    CreateTab();
    const auto has = [&] {
        for (const MenuEntry& entry : m_aMenu) {
            if (entry.m_sText == QStringLiteral("Add Playlist to My iPod"))
                return true;
        }
        return false;
    };
    // The setting changes while the same tab stays open, so the menu has to read it every time it
    // is shown.
    SetBool(Setting::IPodSupportActive, 0);
    m_pTab->ShowAddMenu(QRect(146, 4, 60, 24));
    EXPECT_FALSE(has());
    EXPECT_EQ(m_aMenu.first().m_nCommand, IDM_SUBS_ADD_PODCAST);
    SetBool(Setting::IPodSupportActive, 1);
    m_pTab->ShowAddMenu(QRect(146, 4, 60, 24));
    EXPECT_TRUE(has());
}

TEST_F(SubscriptionsTabTest, Commands_CarryTheRightRecords)
{
    CreateTab();
    ChannelItem* channel = ShowChannel({ { QStringLiteral("http://x/a.mp3"), 0 } });
    CLumvioEpisodeListCtrl* list = m_pTab->GetEpisodeList();
    list->SelectRow(list->GetRows().first(), 0, 0, false, false);
    m_pTab->OnCommandRange(IDC_SUBS_PLAY);
    auto played = m_pCommands->Commands(CMD_PLAYLIST_PLAY);
    ASSERT_EQ(played.size(), 1);
    EXPECT_EQ(played.first().m_aSelection.size(), 1);
    m_pTab->OnCommandRange(CMD_SUBS_MARK_ALL_READ);
    auto marked = m_pCommands->Commands(CMD_SUBS_MARK_ALL_READ);
    ASSERT_EQ(marked.size(), 1);
    // The command is about the bin on show, although an episode is selected.
    EXPECT_EQ(marked.first().m_pRecord, channel) << "the shown bin";
    m_pTab->OnCommandRange(IDC_SUBS_CHECK);
    auto checked = m_pCommands->Commands(CMD_SUBS_SYNCHRONIZE);
    ASSERT_EQ(checked.size(), 1);
    EXPECT_EQ(checked.first().m_pRecord, nullptr) << "all subscriptions";
    m_pTab->OnCommandRange(15999);
    // The recorder keeps what it has been asked for, so 3 is the running total of play, mark and
    // synchronize. It also shows that selecting the row sent none of the recorded commands.
    EXPECT_EQ(m_pCommands->Commands().size(), 3) << "an unmapped id does nothing";
}

} // namespace
