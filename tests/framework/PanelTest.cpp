/*
 * Checks a panel from the outside: which records it holds, what it passes to child panels, and how
 * it treats its filter and window. The panel cases fill a TestPanel with stack records and then
 * read return codes, the records' m_nUsage and the messages collected by Received(). The
 * PANELVIEWMESSAGE cases fix the defaults and what an assignment carries over. The RavlinManager
 * cases touch static state that outlives a test, so each deletes the registry it obtained, and the
 * main window pointer is reset as well.
 */
#include "FrameworkFakes.h"

#include "controls/RavlinManager.h"
#include "framework/ContentFilter.h"

#include <QWidget>

TEST(IPanel, Fresh_ReportsEmptyHiddenAndUnassigned)
{
    TestPanel panel;
    EXPECT_EQ(panel.GetIPanelID(), -1);
    EXPECT_EQ(panel.IsPanelViewable(), 0);
    EXPECT_EQ(panel.GetPanelPosition(), 0);
    EXPECT_EQ(panel.GetResourceControllerID(), -1);
    EXPECT_EQ(panel.IsPanelEmpty(), 1);
    // An unmapped number answers -1. Once 29124 is mapped to 29676, the same lookup gives 29676.
    EXPECT_EQ(panel.GetGUICom2RCCom(29124), -1);
    panel.SetGUICom2RCCom(29124, 29676);
    EXPECT_EQ(panel.GetGUICom2RCCom(29124), 29676);
    // A fresh panel already has a filter. The ASSERT ends the test here rather than letting the
    // next line dereference a null pointer.
    ASSERT_NE(panel.GetContentFilter(), nullptr);
    EXPECT_EQ(panel.GetContentFilter()->IsFilterActive(), 1);
}

TEST(IPanel, RegisterFocusable_LinkRegistersItsTargetOnce)
{
    TestPanel panel;
    TestRecord target(QStringLiteral("R7_G4"));
    TestLink link(&target);
    int row = 0;

    // The panel holds the link's target, not the link, and takes one use of it. Registering the
    // target directly is then a duplicate: it returns 0 and m_nUsage stays at 1 instead of rising
    // to 2.
    EXPECT_EQ(panel.RegisterFocusable(&link, &row, 0), 1);
    EXPECT_EQ(panel.RegisterFocusable(&target, nullptr, 0), 0);
    EXPECT_EQ(target.m_nUsage, 1);
    // With 1 the link counts as present because its target is registered; with 0 it does not,
    // since the link itself is not held.
    EXPECT_EQ(panel.IsFocusableExist(&link, 1), 1);
    EXPECT_EQ(panel.IsFocusableExist(&link, 0), 0);
    // Only the address of row matters. It serves as a key in both directions: from the link to
    // &row, and from &row back to the target.
    EXPECT_EQ(panel.GetViewableItem(&link), &row);
    EXPECT_EQ(panel.GetFocusable(&row), &target);

    int otherRow = 0;
    // Moving the target to &otherRow must also drop the old key, or &row would still lead to the
    // record.
    panel.UpdateViewable(&target, &row, &otherRow);
    EXPECT_EQ(panel.GetFocusable(&otherRow), &target);
    EXPECT_EQ(panel.GetFocusable(&row), nullptr);

    panel.SetFocusedFocusable(&link);
    EXPECT_EQ(panel.GetFocusedFocusable(), &target);

    // Removal through the link undoes the target's registration: its use goes from 1 to 0 and the
    // &otherRow binding goes with it.
    EXPECT_EQ(panel.DeRegisterFocusable(&link, nullptr), 1);
    EXPECT_EQ(target.m_nUsage, 0);
    EXPECT_EQ(panel.GetFocusable(&otherRow), nullptr);
    EXPECT_EQ(panel.IsPanelEmpty(), 1);
}

TEST(IPanel, GUIDCounts_TwoRecordsOneText_LeaveTogether)
{
    TestPanel panel;
    TestRecord first(QStringLiteral("R7_G1")), second(QStringLiteral("R7_G1"));
    panel.RegisterFocusable(&first, nullptr, 0);
    panel.RegisterFocusable(&second, nullptr, 0);
    // The count follows the text, not the number of records: two records with R7_G1 give 1, and
    // removing either one brings it to 0. The second record is still registered at that point, so
    // a count of 0 does not prove absence.
    EXPECT_EQ(panel.GetFocusablePrintCount(&second), 1);
    panel.DeRegisterFocusable(&first, nullptr);
    EXPECT_EQ(panel.GetFocusablePrintCount(&second), 0);
    EXPECT_EQ(panel.IsFocusableExist(&second, 0), 1);
}

TEST(IPanel, ClearPanel_ReleasesEveryRecordAndKeepsRegistrations)
{
    TestPanel panel;
    TestRecord a(QStringLiteral("R7_G1")), b(QStringLiteral("R7_G2"));
    panel.RegisterFocusable(&a, nullptr, 0);
    panel.RegisterFocusable(&b, nullptr, 0);
    panel.AddRegisteredResource(RCID_SUBSCRIPTIONS);
    panel.SetPanelViewFilled(1);
    panel.SelectedChanged(&a);

    // Clearing gives back the use taken on each record and resets the filled flag and the focus.
    // The resource registration survives, so the panel can be filled again without registering
    // anew.
    panel.ClearPanel(1, 0);
    EXPECT_EQ(a.m_nUsage, 0);
    EXPECT_EQ(b.m_nUsage, 0);
    EXPECT_EQ(panel.IsPanelEmpty(), 1);
    EXPECT_EQ(panel.IsPanelFilled(), 0);
    EXPECT_EQ(panel.GetFocusedFocusable(), nullptr);
    EXPECT_EQ(panel.IsResourceRegistered(RCID_SUBSCRIPTIONS), 1);
}

TEST(IPanel, SelectedChanged_UpdatesTheChildOnlyOnChange)
{
    TestPanel panel, child;
    TestRecord record;
    EXPECT_EQ(panel.SelectedChanged(&record), 1);
    EXPECT_TRUE(panel.m_aChildUpdates.isEmpty());

    // Adding the same child twice yields 0 both times and creates no second slot: GetChildPanel(1)
    // is null below, and the child later receives one message rather than two.
    EXPECT_EQ(panel.AddChildPanel(&child), 0);
    EXPECT_EQ(panel.AddChildPanel(&child), 0);
    // Selecting the record that is already selected returns 0 and leaves the child alone.
    EXPECT_EQ(panel.SelectedChanged(&record), 0);
    EXPECT_TRUE(panel.m_aChildUpdates.isEmpty());
    TestRecord other;
    EXPECT_EQ(panel.SelectedFocusableChanged(&other), 1);
    EXPECT_EQ(panel.m_aChildUpdates, QList<Focusable*> { &other });
    EXPECT_EQ(panel.GetChildPanel(1), nullptr);

    PANELVIEWMESSAGE message;
    // m_nCommand is a plain int, so the enum value is cast here; the child sees it again as the
    // message PVNM_REFRESH.
    message.m_nCommand = int(PVNM_REFRESH);
    panel.Send2ChildrenPanels(&message);
    ASSERT_EQ(child.Received().size(), 1);
    EXPECT_EQ(child.Received()[0].message, PVNM_REFRESH);
}

TEST(IPanel, UpdatePanel_SendsTheUpdateMessageToItself)
{
    TestPanel panel;
    panel.UpdatePanel();
    ASSERT_EQ(panel.Received().size(), 1);
    EXPECT_EQ(panel.Received()[0].message, PVNM_UPDATE_PANEL);
    EXPECT_EQ(panel.Received()[0].record, nullptr);
}

TEST(IPanel, SetContentFilter_CopiesOnlyWhatDiffers)
{
    TestPanel panel;
    ContentFilter same;
    // Two default filters are equal, so nothing is copied and the result is 0.
    EXPECT_EQ(panel.SetContentFilter(&same, 0), 0);
    ContentFilter inactive;
    inactive.SetFilterActivity(0);
    // With 0 the panel copies the content into its own filter, which is why its pointer differs
    // from &inactive and a stack object may be passed.
    EXPECT_EQ(panel.SetContentFilter(&inactive, 0), 1);
    EXPECT_NE(panel.GetContentFilter(), &inactive);
    EXPECT_EQ(panel.GetContentFilter()->IsFilterActive(), 0);

    // With 1 the panel keeps the very pointer it is given. The filter has to come from the heap,
    // and the caller gives up ownership.
    auto* adopted = new ContentFilter;
    EXPECT_EQ(panel.SetContentFilter(adopted, 1), 1);
    EXPECT_EQ(panel.GetContentFilter(), adopted);
}

TEST(IPanel, ShowAndHidePanel_WorkOnTheWindow)
{
    // The window is declared before the panel, so it is destroyed after it and the panel's pointer
    // stays valid throughout.
    QWidget window;
    TestPanel panel(-1, &window);
    panel.ShowPanel();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(panel.IsPanelViewable(), 1);
    panel.HidePanel();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(panel.IsPanelViewable(), 0);
}

TEST(PANELVIEWMESSAGE, Defaults)
{
    PANELVIEWMESSAGE message;
    EXPECT_EQ(message.m_nResourceCtrlID, -1);
    EXPECT_EQ(message.m_nParam, -1);
    EXPECT_EQ(message.m_nCommand, 0);
    EXPECT_EQ(message.m_nOption6, 1);
    EXPECT_EQ(message.m_nOption5, 0);
    EXPECT_EQ(message.m_bPosted, 0);
    EXPECT_EQ(message.m_dtFirst.GetStatus(), OleDateTime::null);
    EXPECT_EQ(message.m_dtSecond.GetStatus(), OleDateTime::null);
    EXPECT_TRUE(message.m_sFirstText.isEmpty());
}

TEST(PANELVIEWMESSAGE, Assignment_CopiesFieldsButThePointAndAnInactiveFilter)
{
    TestRecord kept, selectedBefore, selected;
    ContentFilter named;
    PANELVIEWMESSAGE source;
    source.m_nResourceCtrlID = 7;
    source.m_nParam = 3;
    source.m_nCommand = 29124;
    source.m_nFollowUpCommand = 29141;
    source.m_pFocusable = &kept;
    source.m_pFilter = &named;
    source.m_bPosted = 1;
    source.m_sFirstText = QStringLiteral("http://example.org/feed");
    source.m_nAttachedObject = 1;
    source.m_dtFirst = OleDateTime(2024, 3, 1, 12, 0, 0);
    source.m_ptPoint = QPoint(5, 6);
    source.m_nOption6 = 0;
    source.m_aSelection = { &selected };
    source.m_Filter.SetFilterActivity(0);

    // The target starts with values that differ from the source, so a field that is skipped can be
    // told from one that is copied.
    PANELVIEWMESSAGE target;
    target.m_Filter.SetFilterActivity(1);
    target.m_ptPoint = QPoint(1, 2);
    target.m_aSelection = { &selectedBefore };
    target = source;

    EXPECT_EQ(target.m_nResourceCtrlID, 7);
    EXPECT_EQ(target.m_nParam, 3);
    EXPECT_EQ(target.m_nCommand, 29124);
    EXPECT_EQ(target.m_nFollowUpCommand, 29141);
    EXPECT_EQ(target.m_pFocusable, &kept);
    EXPECT_EQ(target.m_pFilter, &named);
    EXPECT_EQ(target.m_bPosted, 1);
    EXPECT_EQ(target.m_sFirstText, source.m_sFirstText);
    EXPECT_EQ(target.m_nAttachedObject, 1u);
    EXPECT_EQ(target.m_dtFirst, source.m_dtFirst);
    EXPECT_EQ(target.m_nOption6, 0);
    // The point stays (1,2) instead of becoming (5,6), and the source's inactive m_Filter does not
    // overwrite the active one. The pointer m_pFilter is copied regardless.
    EXPECT_EQ(target.m_ptPoint, QPoint(1, 2));
    EXPECT_EQ(target.m_Filter.IsFilterActive(), 1);
    // The selection is replaced, not appended to: selectedBefore is gone.
    EXPECT_EQ(target.m_aSelection, QList<Focusable*> { &selected });

    // An active filter is copied.
    source.m_Filter.SetFilterActivity(1);
    target.m_Filter.SetFilterActivity(0);
    target = source;
    EXPECT_EQ(target.m_Filter.IsFilterActive(), 1);
    // Copying a message copies the record pointer without taking a use, so a message does not keep
    // its record alive.
    EXPECT_EQ(kept.m_nUsage, 0);
}

TEST(RavlinManager, FlagsLiveWithTheRegistry)
{
    EXPECT_EQ(RavlinManager::IsRavlinMaximized(), 0);
    RavlinManager::SetRavlinMaximized(1);
    // Without a registry there is nowhere to keep the flag, so the setter above has no effect.
    EXPECT_EQ(RavlinManager::IsRavlinMaximized(), 0);

    GlobalResourceCtrl* registry = GlobalResourceCtrl::GetGlobalResourceCtrl();
    EXPECT_EQ(RavlinManager::IsRavlinMinimized(0), 0);
    RavlinManager::SetRavlinMinimized(1);
    RavlinManager::SetRavlinMaximized(1);
    RavlinManager::SetRavlinInDeskBarMode(1);
    EXPECT_EQ(RavlinManager::IsRavlinMinimized(0), 1);
    EXPECT_EQ(RavlinManager::IsRavlinMaximized(), 1);
    EXPECT_EQ(RavlinManager::IsRavlinInDeskBarMode(), 1);
    // The flags go with the registry; afterwards the getters answer 0 again.
    delete registry;

    EXPECT_EQ(RavlinManager::GetRavlinManager(), nullptr);
    EXPECT_EQ(RavlinManager::IsRavlinMinimized(0), 0);
    EXPECT_EQ(RavlinManager::IsRavlinInDeskBarMode(), 0);
}

TEST(RavlinManager, IsRavlinMinimized_CheckSeesAMinimizedMainWindow)
{
    QWidget mainWindow;
    mainWindow.setWindowState(Qt::WindowMinimized);
    RavlinManager::SetMainWnd(&mainWindow);
    // Even without the registry the window itself answers the check.
    EXPECT_EQ(RavlinManager::IsRavlinMinimized(1), 1);
    // With 0 only the stored flag counts, and no registry holds one here.
    EXPECT_EQ(RavlinManager::IsRavlinMinimized(0), 0);

    GlobalResourceCtrl* registry = GlobalResourceCtrl::GetGlobalResourceCtrl();
    EXPECT_EQ(RavlinManager::IsRavlinMinimized(1), 1);
    // The window state is read afresh at each check: once it is normal again, the earlier 1 does
    // not linger.
    mainWindow.setWindowState(Qt::WindowNoState);
    EXPECT_EQ(RavlinManager::IsRavlinMinimized(1), 0);
    delete registry;
    // mainWindow lives on the stack, so the static pointer has to be cleared before the test
    // returns or it would dangle.
    RavlinManager::SetMainWnd(nullptr);
}
