/*
 * Exercises the registry that connects controllers, panels and stores: how ids are given out, how
 * a controller's notifications reach the panels attached to its id, and how everything is taken
 * down. Most tests use the registry's static calls on the instance that the RegistryTest fixture
 * provides, while two plain tests cover a missing registry and the creation and deletion of one.
 * The test keeps ownership of controllers and panels, whereas stores created with new pass to the
 * registry and are freed by ClearDBRegisteries. Shutdown follows a fixed order: invalidate, start
 * closing, clear, and free the stores once the remaining controllers have left.
 */
#include "FrameworkFakes.h"

#include "controls/RavlinManager.h"
#include "database/GlobalRelationsCtrl.h"
#include "database/Relation.h"
#include "platform/Locks.h"
#include "platform/ProfileStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>

#include <atomic>

namespace {
using Controllers = std::vector<std::unique_ptr<TestController>>;

// Registers a controller and keeps it alive in the caller's vector. The returned pointer stays
// valid as the vector grows, because only the unique_ptr moves, not the controller. An id of -1
// asks the registry for a free one.
TestController* Add(
    Controllers& owned, int id, QList<int>* offers = nullptr, QList<int> accepts = {})
{
    owned.push_back(std::make_unique<TestController>(id, offers, std::move(accepts)));
    GlobalResourceCtrl::RegisterResourceCtrl(owned.back().get());
    return owned.back().get();
}
}

TEST_F(RegistryTest, InterpretGUICommand_OffersFixedIdsInOrderUntilOneAccepts)
{
    QList<int> offers;
    Controllers owned;
    // Controllers 30 and 40 both accept the command, so the result shows whether the round stops
    // at the first of them.
    for (int id = 0; id < RC_FIXED_ID_COUNT; ++id)
        Add(owned, id, &offers, id == 30 || id == 40 ? QList<int> { 29650 } : QList<int> {});
    // The user platform and the post stores accept everything but are never asked.
    TestController* userPlatform = owned[RCID_USER_PLATFORM].get();
    userPlatform->m_aAccepts = { 29650, 12345 };
    TestController* store1 = Add(owned, -1, &offers, { 29650, 12345 });
    TestController* store2 = Add(owned, -1, &offers, { 29650, 12345 });
    ASSERT_EQ(store1->GetResourceControllerID(), 50);
    ASSERT_EQ(store2->GetResourceControllerID(), 51);

    // The expected round runs from 0 to 30 without the user platform; 40 would also accept but
    // must not be reached.
    QList<int> expected;
    for (int id = 0; id <= 30; ++id) {
        if (id != RCID_USER_PLATFORM)
            expected.append(id);
    }
    EXPECT_EQ(GlobalResourceCtrl::InterpretGUICommand(29650, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(offers, expected);

    offers.clear();
    int handled = 0;
    PANELVIEWMESSAGE command;
    command.m_nCommand = 12345;
    // Only the controllers left out of the round accept 12345, so it runs to the end and returns
    // 0. With fixed ids 0 to 49 and one of them skipped, that makes 49 offers, the last to id 49.
    EXPECT_EQ(GlobalResourceCtrl::InterpretGUICommand(&command, &handled), 0);
    EXPECT_EQ(offers.size(), RC_FIXED_ID_COUNT - 1);
    EXPECT_FALSE(offers.contains(RCID_USER_PLATFORM));
    EXPECT_EQ(offers.last(), 49);
    // Being left out of the commands does not hide the user platform from a lookup by id.
    EXPECT_EQ(GlobalResourceCtrl::GetResourceController(RCID_USER_PLATFORM), userPlatform);
}

TEST_F(RegistryTest, RegisterResourceCtrl_FreeIdsFrom50_NeverReused)
{
    Controllers owned;
    TestController* first = Add(owned, -1);
    TestController* second = Add(owned, -1);
    EXPECT_EQ(first->GetResourceControllerID(), 50);
    EXPECT_EQ(second->GetResourceControllerID(), 51);
    EXPECT_EQ(GlobalResourceCtrl::GetResourceController(51), second);

    // Removing 50 leaves a gap that stays empty: the next free id is 52, so an id remembered by
    // someone else cannot come to mean another controller.
    GlobalResourceCtrl::DeRegisterResourceCtrl(first);
    TestController* third = Add(owned, -1);
    EXPECT_EQ(third->GetResourceControllerID(), 52);
    EXPECT_EQ(GlobalResourceCtrl::GetResourceController(50), nullptr);
    EXPECT_EQ(GlobalResourceCtrl::GetResourceController(52), third);
    EXPECT_EQ(GlobalResourceCtrl::GetResourceController(53), nullptr);
    EXPECT_EQ(third->GetResourceControllerType(), -1);
}

// The later registration takes over the id in lookups. Removing the earlier controller must
// therefore compare the object and not just the id, or it would throw out its successor.
TEST_F(RegistryTest, RegisterResourceCtrl_SameFixedIdTwice_SecondStaysAfterFirstLeaves)
{
    Controllers owned;
    TestController* first = Add(owned, RCID_SUBSCRIPTIONS);
    TestController* second = Add(owned, RCID_SUBSCRIPTIONS);
    EXPECT_EQ(second->IsRCReserved(), 1);
    EXPECT_EQ(GlobalResourceCtrl::GetResourceController(RCID_SUBSCRIPTIONS), second);
    GlobalResourceCtrl::DeRegisterResourceCtrl(first);
    EXPECT_EQ(GlobalResourceCtrl::GetResourceController(RCID_SUBSCRIPTIONS), second);
}

TEST_F(RegistryTest, GetResourceController_NotLoaded_LoadsItLate)
{
    Controllers owned;
    TestController* controller = Add(owned, RCID_HELP);
    // The first lookup triggers LateLoadResource, which marks the controller as loaded; the second
    // lookup finds that mark, so the count stays at 1.
    EXPECT_EQ(GlobalResourceCtrl::GetResourceController(RCID_HELP), controller);
    EXPECT_EQ(GlobalResourceCtrl::GetResourceController(RCID_HELP), controller);
    EXPECT_EQ(controller->m_nLateLoads, 1);
}

TEST_F(RegistryTest, InvalidRegistry_RefusesRegistrationAndFindsNothing)
{
    Controllers owned;
    Add(owned, RCID_HELP);
    TestPanel panel;
    GlobalResourceCtrl::RegisterPanel(&panel, RCID_HELP, 0);
    // The controller and the panel above are registered while the registry is still valid, so the
    // checks below cover old entries as well as new ones.
    GlobalResourceCtrl::InvalidateGlobalResources();

    TestController late(RCID_SEARCH);
    TestDB database(4);
    TestPanel latePanel;
    EXPECT_EQ(GlobalResourceCtrl::IsGlobalResourceValid(), 0);
    EXPECT_EQ(GlobalResourceCtrl::RegisterResourceCtrl(&late), 0);
    EXPECT_EQ(GlobalResourceCtrl::RegisterDBCtrl(&database, &late), 0);
    // A refused panel still gets 1 as the answer. The refusal shows in the id, which stays -1, so
    // the return value alone does not tell whether a panel was registered.
    EXPECT_EQ(GlobalResourceCtrl::RegisterPanel(&latePanel, RCID_HELP, 0), 1);
    EXPECT_EQ(latePanel.GetIPanelID(), -1);
    EXPECT_EQ(GlobalResourceCtrl::GetResourceController(RCID_HELP), nullptr);
    EXPECT_EQ(GlobalResourceCtrl::GetPanel(panel.GetIPanelID()), nullptr);
    // The panel was attached to this controller before the invalidation, yet nothing is delivered
    // any more.
    EXPECT_EQ(GlobalResourceCtrl::SendRC2PanelMessage(owned[0].get(), PVNM_REFRESH, 0, nullptr), 0);
    EXPECT_TRUE(panel.Received().isEmpty());
}

// Uses no fixture, so no registry exists while these calls run. The neutral answer is not 0
// throughout: registering a panel and asking whether the stores are cleared both give 1.
TEST(GlobalResourceCtrlMissing, StaticOperations_AnswerNeutrally)
{
    TestController controller(RCID_HELP);
    TestPanel panel;
    EXPECT_EQ(GlobalResourceCtrl::IsGlobalResourceValid(), 0);
    EXPECT_EQ(GlobalResourceCtrl::RegisterResourceCtrl(&controller), 0);
    EXPECT_EQ(GlobalResourceCtrl::RegisterPanel(&panel, RCID_HELP, 1), 1);
    EXPECT_EQ(GlobalResourceCtrl::AreDBsCleared(), 1);
    EXPECT_EQ(GlobalResourceCtrl::IsAllResourcesClosed(), 0);
    EXPECT_EQ(GlobalResourceCtrl::InterpretGUICommand(1, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(GlobalResourceCtrl::GetGlobalLumPath().isEmpty());
    EXPECT_EQ(RavlinManager::GetRavlinManager(), nullptr);
}

TEST_F(RegistryTest, RegisterPanel_IdsFrom15_CollidingIdReplaced_FixedIdKept)
{
    // The last panel arrives with 15, which the first has been given by then, and so receives 17.
    // The main view keeps its fixed id and uses up no number, which is why the second panel's 16
    // is followed directly by 17.
    TestPanel first, second, mainView(PANELID_MAIN_VIEW), colliding(PANELID_FIRST_FREE);
    GlobalResourceCtrl::RegisterPanel(&first, -1, 0);
    GlobalResourceCtrl::RegisterPanel(&second, RCID_HELP, 0);
    GlobalResourceCtrl::RegisterPanel(&mainView, -1, 0);
    GlobalResourceCtrl::RegisterPanel(&colliding, -1, 0);
    EXPECT_EQ(first.GetIPanelID(), 15);
    EXPECT_EQ(second.GetIPanelID(), 16);
    EXPECT_EQ(mainView.GetIPanelID(), PANELID_MAIN_VIEW);
    EXPECT_EQ(colliding.GetIPanelID(), 17);
    EXPECT_EQ(GlobalResourceCtrl::GetPanel(15), &first);
    EXPECT_EQ(GlobalResourceCtrl::GetPanel(PANELID_MAIN_VIEW), &mainView);
    // No controller is registered under this id here; a panel is attached to the id, which can
    // happen before the controller exists.
    EXPECT_EQ(second.IsResourceRegistered(RCID_HELP), 1);
}

TEST_F(RegistryTest, RegisterPanel_SameControllerTwice_ReturnsZeroAndFillsOnce)
{
    Controllers owned;
    // The controller is marked as loaded beforehand, and the third argument of RegisterPanel asks
    // for the panel to be filled.
    Add(owned, RCID_HELP)->SetLoaded(1);
    TestPanel panel;
    EXPECT_EQ(GlobalResourceCtrl::RegisterPanel(&panel, RCID_HELP, 1), 1);
    // The repeated registration reports 0 and sends no second fill message, and the panel lists
    // the controller once.
    EXPECT_EQ(GlobalResourceCtrl::RegisterPanel(&panel, RCID_HELP, 1), 0);
    const QList<PanelNote> received = panel.Received();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].message, PVNM_FILL);
    EXPECT_EQ(received[0].kind, int(PVNM_FILL));
    EXPECT_EQ(received[0].controllerID, RCID_HELP);
    QList<int> ids;
    panel.GetRegisteredResources(&ids);
    EXPECT_EQ(ids, QList<int> { RCID_HELP });
}

// A panel has one entry under its own id and one attachment for each controller. The entry has to
// last until the final attachment is gone, or the panel could not be found while it still gets
// messages.
TEST_F(RegistryTest, DeRegisterPanel_StaysFoundUntilItLeavesItsLastController)
{
    TestPanel panel;
    GlobalResourceCtrl::RegisterPanel(&panel, RCID_HELP, 0);
    GlobalResourceCtrl::RegisterPanel(&panel, RCID_SEARCH, 0);
    const int id = panel.GetIPanelID();

    GlobalResourceCtrl::DeRegisterPanel(&panel, RCID_HELP);
    EXPECT_EQ(GlobalResourceCtrl::GetPanel(id), &panel);
    EXPECT_EQ(panel.IsResourceRegistered(RCID_HELP), 0);
    EXPECT_EQ(panel.IsResourceRegistered(RCID_SEARCH), 1);

    GlobalResourceCtrl::DeRegisterPanel(&panel, RCID_SEARCH);
    EXPECT_EQ(GlobalResourceCtrl::GetPanel(id), nullptr);
}

TEST_F(RegistryTest, DeRegisterPanel_AllControllers_LeavesEveryListAndMap)
{
    Controllers owned;
    TestController* help = Add(owned, RCID_HELP);
    TestController* search = Add(owned, RCID_SEARCH);
    TestPanel panel;
    GlobalResourceCtrl::RegisterPanel(&panel, RCID_HELP, 0);
    GlobalResourceCtrl::RegisterPanel(&panel, RCID_SEARCH, 0);
    // The id -1 stands for every controller the panel is attached to, so one call undoes both
    // registrations.
    GlobalResourceCtrl::DeRegisterPanel(&panel, -1);

    EXPECT_EQ(GlobalResourceCtrl::GetPanel(panel.GetIPanelID()), nullptr);
    EXPECT_EQ(panel.IsResourceRegistered(RCID_HELP), 0);
    EXPECT_EQ(panel.IsResourceRegistered(RCID_SEARCH), 0);
    // Sending returns 0 when there is no panel to reach, which shows that the controller's own
    // list has been emptied too.
    EXPECT_EQ(GlobalResourceCtrl::SendRC2PanelMessage(help, PVNM_REFRESH, 0, nullptr), 0);
    EXPECT_EQ(GlobalResourceCtrl::SendRC2PanelMessage(search, PVNM_REFRESH, 0, nullptr), 0);
    EXPECT_TRUE(panel.Received().isEmpty());
}

TEST_F(RegistryTest, SendRC2PanelMessage_ReachesEveryPanelOfTheSender)
{
    Controllers owned;
    TestController* sender = Add(owned, RCID_SUBSCRIPTIONS);
    TestController* other = Add(owned, RCID_PLAYLIST);
    TestPanel panels[3];
    // This panel belongs to another controller and must stay silent.
    TestPanel elsewhere;
    for (TestPanel& panel : panels)
        GlobalResourceCtrl::RegisterPanel(&panel, RCID_SUBSCRIPTIONS, 0);
    GlobalResourceCtrl::RegisterPanel(&elsewhere, RCID_PLAYLIST, 0);
    TestRecord record(QStringLiteral("R7_G3"));
    QList<Focusable*> records { &record };

    // Both calls deliver before they return, so the logs can be read at once without running the
    // event loop.
    EXPECT_EQ(
        GlobalResourceCtrl::SendRC2PanelMessage(sender, PVNM_NODE_ADDED, PVNK_ADDED, &record), 1);
    EXPECT_EQ(GlobalResourceCtrl::SendRC2PanelMessage_Multi(
                  sender, PVNM_ITEM_INSERTED, PVNK_ADDED, &records),
        1);
    for (TestPanel& panel : panels) {
        const QList<PanelNote> received = panel.Received();
        ASSERT_EQ(received.size(), 2);
        EXPECT_EQ(received[0].message, PVNM_NODE_ADDED);
        EXPECT_EQ(received[0].controllerID, RCID_SUBSCRIPTIONS);
        EXPECT_EQ(received[0].kind, PVNK_ADDED);
        EXPECT_EQ(received[0].record, &record);
        EXPECT_EQ(received[0].posted, 0);
        // The panel gets the sender's own list, not a copy of it.
        EXPECT_EQ(received[1].records, &records);
    }
    EXPECT_TRUE(elsewhere.Received().isEmpty());
    // This controller has no panel attached, so sending reports 0.
    TestController silent(RCID_SEARCH);
    EXPECT_EQ(GlobalResourceCtrl::SendRC2PanelMessage(&silent, PVNM_REFRESH, 0, nullptr), 0);
    Q_UNUSED(other);
}

TEST_F(RegistryTest, SendRC2PanelMessage_PanelLeavingInItsHandler_NoNeighbourSkipped)
{
    // Lets the first, the middle and the last panel leave in turn. Removing an entry while the
    // list is being walked moves the later ones up, and a plain index would then step over the
    // next panel.
    for (int leaving = 0; leaving < 3; ++leaving) {
        SCOPED_TRACE(leaving);
        // The sender is never registered; its id alone selects the panels.
        TestController sender(RCID_SUBSCRIPTIONS);
        TestPanel panels[3];
        for (TestPanel& panel : panels)
            GlobalResourceCtrl::RegisterPanel(&panel, RCID_SUBSCRIPTIONS, 0);
        TestPanel& leaver = panels[leaving];
        leaver.m_fnOnMessage = [&leaver](unsigned) {
            GlobalResourceCtrl::DeRegisterPanel(&leaver, RCID_SUBSCRIPTIONS);
        };
        GlobalResourceCtrl::SendRC2PanelMessage(&sender, PVNM_REFRESH, PVNK_GENERAL, nullptr);
        // The one leaving counts here too, since it received the message that made it leave.
        for (TestPanel& panel : panels)
            EXPECT_EQ(panel.Received().size(), 1);

        // The second round proves that the removal took effect: the one that left stays at 1
        // message while the other two reach 2.
        GlobalResourceCtrl::SendRC2PanelMessage(&sender, PVNM_REFRESH, PVNK_GENERAL, nullptr);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(panels[i].Received().size(), i == leaving ? 1 : 2);
        // The panels die at the end of this pass while the registry lives on, so they are taken
        // out first; otherwise it would keep pointers to destroyed objects for the next pass.
        for (TestPanel& panel : panels)
            GlobalResourceCtrl::DeRegisterPanel(&panel, -1);
    }
}

TEST_F(RegistryTest, SendRC2PanelMessage_UpdatedWhileClosing_Dropped)
{
    TestController sender(RCID_SUBSCRIPTIONS);
    TestPanel panel;
    GlobalResourceCtrl::RegisterPanel(&panel, RCID_SUBSCRIPTIONS, 0);
    GlobalResourceCtrl::SetRavlinClosing(1);
    EXPECT_EQ(GlobalResourceCtrl::IsRavlinClosing(), 1);
    // While closing, an update is dropped and reported as 0, but the added message below still
    // goes through, so the filter looks at the message and does not block everything.
    EXPECT_EQ(
        GlobalResourceCtrl::SendRC2PanelMessage(&sender, PVNM_NODE_UPDATED, PVNK_UPDATED, nullptr),
        0);
    EXPECT_EQ(
        GlobalResourceCtrl::SendRC2PanelMessage(&sender, PVNM_NODE_ADDED, PVNK_ADDED, nullptr), 1);
    ASSERT_EQ(panel.Received().size(), 1);
    EXPECT_EQ(panel.Received()[0].kind, PVNK_ADDED);
}

TEST_F(RegistryTest, PostRC2PanelMessage_EachWindowGetsItsOwnCopy)
{
    TestController sender(RCID_DOWNLOADS);
    TestPanelWindow windows[2];
    TestPanel first(-1, &windows[0]), second(-1, &windows[1]);
    GlobalResourceCtrl::RegisterPanel(&first, RCID_DOWNLOADS, 0);
    GlobalResourceCtrl::RegisterPanel(&second, RCID_DOWNLOADS, 0);
    TestRecord record(QStringLiteral("R3_G1"));
    QList<Focusable*> records { &record };

    EXPECT_EQ(
        GlobalResourceCtrl::PostRC2PanelMessage(&sender, PVNM_ITEM_UPDATED, PVNK_UPDATED, &record),
        1);
    EXPECT_EQ(GlobalResourceCtrl::PostRC2PanelMessage_Multi(
                  &sender, PVNM_ITEM_INSERTED, PVNK_ADDED, &records),
        1);
    // Posting does not go through the direct handler, and nothing arrives until the event loop
    // runs.
    EXPECT_TRUE(first.Received().isEmpty());
    QCoreApplication::processEvents();
    for (TestPanelWindow& window : windows) {
        ASSERT_EQ(window.m_aReceived.size(), 2);
        EXPECT_EQ(window.m_aReceived[0].message, PVNM_ITEM_UPDATED);
        EXPECT_EQ(window.m_aReceived[0].controllerID, RCID_DOWNLOADS);
        EXPECT_EQ(window.m_aReceived[0].kind, PVNK_UPDATED);
        // Each window owns its copy of the message, but the record and the list inside are the
        // sender's own. They have to stay alive until the copies are delivered.
        EXPECT_EQ(window.m_aReceived[0].record, &record);
        EXPECT_EQ(window.m_aReceived[0].posted, 1);
        EXPECT_EQ(window.m_aReceived[1].records, &records);
    }
    // Once both windows have handled their copies, no reservation on the record is left over.
    EXPECT_EQ(record.m_nUsage, 0);
}

// The copies that cannot arrive must be freed; the sanitizer build reports any leak.
TEST_F(RegistryTest, PostRC2PanelMessage_WindowGoneOrDestroyedBeforeDelivery_CopyFreed)
{
    TestController sender(RCID_DOWNLOADS);
    auto* gone = new TestPanelWindow;
    auto* closing = new TestPanelWindow;
    TestPanel withoutWindow, withGoneWindow(-1, gone), withClosingWindow(-1, closing);
    // This window goes before anything is posted, so its panel already holds a null pointer when
    // it is registered. The other window is deleted later, with copies still waiting in its queue.
    delete gone;
    for (TestPanel* panel : { &withoutWindow, &withGoneWindow, &withClosingWindow })
        GlobalResourceCtrl::RegisterPanel(panel, RCID_DOWNLOADS, 0);

    EXPECT_EQ(withGoneWindow.PostPanelMessage(PVNM_REFRESH, 0, 0), 0);
    // The answer is 1 although two of the three panels have no window to post to.
    EXPECT_EQ(
        GlobalResourceCtrl::PostRC2PanelMessage(&sender, PVNM_REFRESH, PVNK_GENERAL, nullptr), 1);
    QList<Focusable*> none;
    GlobalResourceCtrl::PostRC2PanelMessage_Multi(&sender, PVNM_ITEM_INSERTED, PVNK_ADDED, &none);
    // Qt discards the events still queued for an object when it is destroyed, so the copies must
    // be owned by their events and go with them. The event loop below then has nothing to deliver
    // to this window.
    delete closing;
    QCoreApplication::processEvents();
    EXPECT_TRUE(withClosingWindow.GetCWnd().isNull());
}

// Removing a controller tells its panels with a closing message, and each panel detaches itself
// from inside its handler, while the registry is still working through them. Each must get exactly
// one such message.
TEST_F(RegistryTest, DeRegisterResourceCtrl_PanelsLeaveOnClosingMessage)
{
    Controllers owned;
    TestController* controller = Add(owned, RCID_PLAYLIST);
    TestPanel panels[2];
    for (TestPanel& panel : panels) {
        GlobalResourceCtrl::RegisterPanel(&panel, RCID_PLAYLIST, 0);
        panel.m_fnOnMessage = [&panel](unsigned message) {
            if (message == PVNM_CONTROLLER_CLOSING)
                GlobalResourceCtrl::DeRegisterPanel(&panel, RCID_PLAYLIST);
        };
    }
    EXPECT_EQ(GlobalResourceCtrl::DeRegisterResourceCtrl(controller), 0);
    EXPECT_EQ(GlobalResourceCtrl::GetResourceController(RCID_PLAYLIST), nullptr);
    for (TestPanel& panel : panels) {
        ASSERT_EQ(panel.Received().size(), 1);
        EXPECT_EQ(panel.Received()[0].message, PVNM_CONTROLLER_CLOSING);
        EXPECT_EQ(panel.Received()[0].kind, PVNK_GENERAL);
        EXPECT_EQ(panel.IsResourceRegistered(RCID_PLAYLIST), 0);
    }
}

// A panel that leaves late, from another thread, needs the controllers lock on its way;
// the deregistration waits for it without holding that lock.
TEST_F(RegistryTest, DeRegisterResourceCtrl_WaitsForLatePanelWithoutHoldingTheLock)
{
    Controllers owned;
    TestController* controller = Add(owned, RCID_PLAYLIST);
    // Exists only so that the other thread has something to look up while the removal is waiting.
    Add(owned, RCID_HELP);
    TestPanel panel;
    GlobalResourceCtrl::RegisterPanel(&panel, RCID_PLAYLIST, 0);
    // Set from the panel's handler, so the other thread acts only after the removal has really
    // begun.
    WaitableEvent closingSeen;
    panel.m_fnOnMessage = [&closingSeen](unsigned message) {
        if (message == PVNM_CONTROLLER_CLOSING)
            closingSeen.Set();
    };
    std::atomic<bool> lookedUp { false };
    std::unique_ptr<QThread> leaver(QThread::create([&] {
        closingSeen.Wait();
        // This lookup needs the lock. If the waiting removal held it, the thread would stall here,
        // the panel could not leave and the wait would run to its timeout.
        lookedUp = GlobalResourceCtrl::GetResourceController(RCID_HELP) != nullptr;
        GlobalResourceCtrl::DeRegisterPanel(&panel, RCID_PLAYLIST);
    }));
    leaver->start();

    QElapsedTimer timer;
    timer.start();
    // Does not return until the panel has left on the other thread, which is why the timer is read
    // only afterwards.
    GlobalResourceCtrl::DeRegisterResourceCtrl(controller);
    // Far below the time a blocked panel is given.
    EXPECT_LT(timer.elapsed(), RC_PANEL_LEAVE_TIMEOUT_MS / 2);
    // The thread uses locals of this test by reference, so it has to end before they go out of
    // scope.
    leaver->wait();
    EXPECT_TRUE(lookedUp);
    EXPECT_EQ(GlobalResourceCtrl::GetResourceController(RCID_PLAYLIST), nullptr);
}

// Clearing takes out ordinary controllers but waits for those that may still have work to finish.
// The whole shutdown is run step by step, followed by a new start on the same registry object.
TEST_F(RegistryTest, OnClear_KeepsDownloadsAndPostStoresUntilTheyLeave)
{
    Controllers owned;
    TestController* downloads = Add(owned, RCID_DOWNLOADS);
    TestController* subscriptions = Add(owned, RCID_SUBSCRIPTIONS);
    TestController* store = Add(owned, -1);
    // The type, not the id, is what marks this controller as a post store.
    store->SetResourceControllerType(RCTYPE_POST_STORE);
    TestPanel panel;
    GlobalResourceCtrl::RegisterPanel(&panel, RCID_SUBSCRIPTIONS, 0);
    bool databaseDeleted = false;
    GlobalResourceCtrl::RegisterDBCtrl(new TestDB(3, &databaseDeleted), subscriptions);

    GlobalResourceCtrl::InvalidateGlobalResources();
    m_pRegistry->StartClosingResources();
    // Downloads are already closed by StartClosingResources, before OnClear runs, yet they stay
    // registered until they leave on their own.
    EXPECT_EQ(downloads->IsResourceCtrlClosed(), 1);
    m_pRegistry->OnClear();

    EXPECT_EQ(subscriptions->IsResourceCtrlClosed(), 1);
    // The controllers still closing may write through the stores: they stay.
    EXPECT_FALSE(databaseDeleted);
    EXPECT_EQ(GlobalResourceCtrl::AreDBsCleared(), 0);
    // The registry no longer counts as loaded here, although two controllers and a store object
    // are still present.
    EXPECT_EQ(g_bGlobalResourceCtrlLoaded.load(), 0);
    EXPECT_EQ(GlobalResourceCtrl::IsAllResourcesClosed(), 0);
    GlobalResourceCtrl::DeRegisterResourceCtrl(downloads);
    // One of the two is still registered, so the answer remains 0 until the post store has left as
    // well.
    EXPECT_EQ(GlobalResourceCtrl::IsAllResourcesClosed(), 0);
    GlobalResourceCtrl::DeRegisterResourceCtrl(store);
    EXPECT_EQ(GlobalResourceCtrl::IsAllResourcesClosed(), 1);
    // The stores are freed in a step of their own, after the last controller that could write to
    // them is gone.
    m_pRegistry->ClearDBRegisteries();
    EXPECT_TRUE(databaseDeleted);

    // A new start hands out panel ids from the beginning and forgets the old panels.
    GlobalResourceCtrl::InitializeGlobalResourceCtrl();
    EXPECT_EQ(GlobalResourceCtrl::IsGlobalResourceValid(), 1);
    EXPECT_EQ(GlobalResourceCtrl::GetPanel(panel.GetIPanelID()), nullptr);
    TestPanel next;
    GlobalResourceCtrl::RegisterPanel(&next, -1, 0);
    EXPECT_EQ(next.GetIPanelID(), PANELID_FIRST_FREE);
    // Panel ids start over but controller ids do not: the post store had 50, so the next free one
    // is 51 even after the new start.
    EXPECT_EQ(Add(owned, -1)->GetResourceControllerID(), 51);
}

// Follows the number that GetLastDBID reports through three registrations. After the first it is
// one above the highest id in use, that is, the next one to hand out: 1 after id 0, 8 after id 7
// and 9 after id 8.
TEST_F(RegistryTest, RegisterDBCtrl_HandsOutIdsAndMovesPostStoresOffTakenIds)
{
    Controllers owned;
    TestController* help = Add(owned, RCID_HELP);
    TestController* store = Add(owned, -1);
    store->SetResourceControllerType(RCTYPE_POST_STORE);
    auto* fresh = new TestDB(-1);
    auto* existing = new TestDB(7);
    auto* clash = new TestDB(7);

    ASSERT_EQ(GlobalResourceCtrl::GetLastDBID(), -1);
    EXPECT_EQ(GlobalResourceCtrl::RegisterDBCtrl(fresh, help), 1);
    EXPECT_EQ(fresh->GetDBID(), 0);
    // A new store is written twice, counting both the id set with the write flag and a header
    // update.
    EXPECT_EQ(fresh->m_nWrites, 2);
    EXPECT_EQ(GlobalResourceCtrl::GetLastDBID(), 1);

    GlobalResourceCtrl::RegisterDBCtrl(existing, help);
    // A store that arrives with an id of its own keeps it and is not written at all.
    EXPECT_EQ(existing->m_nWrites, 0);
    EXPECT_EQ(GlobalResourceCtrl::GetLastDBID(), 8);
    GlobalResourceCtrl::RegisterDBCtrl(clash, store);
    // Id 7 is taken by the store before it, so this one moves to 8, and the first store keeps its
    // controller.
    EXPECT_EQ(clash->GetDBID(), 8);
    EXPECT_EQ(GlobalResourceCtrl::GetPostCtrl(7), help);
    EXPECT_EQ(GlobalResourceCtrl::GetPostCtrl(8), store);
    EXPECT_EQ(GlobalResourceCtrl::GetDBCtrl(8), clash);
    EXPECT_EQ(GlobalResourceCtrl::GetLastDBID(), 9);
    EXPECT_EQ(GlobalResourceCtrl::GetDBCtrl(0), fresh);

    // Removing a store only cuts its link to the controller. The object can still be found by its
    // id until the stores are cleared.
    GlobalResourceCtrl::DeRegisterDBCtrl(fresh);
    EXPECT_EQ(GlobalResourceCtrl::GetPostCtrl(0), nullptr);
    EXPECT_EQ(GlobalResourceCtrl::GetDBCtrl(0), fresh);
    m_pRegistry->ClearDBRegisteries();
    EXPECT_EQ(GlobalResourceCtrl::GetDBCtrl(7), nullptr);
}

// One id can have two store objects over time. The lookup returns the newer, but the older must
// stay alive as long as the rest and still be freed in the end, so the registry has to remember it
// after it was replaced.
TEST_F(RegistryTest, RegisterDBCtrl_ReplacedStoreObject_IsFreedWithTheOthers)
{
    Controllers owned;
    TestController* help = Add(owned, RCID_HELP);
    bool firstDeleted = false;
    bool secondDeleted = false;
    auto* first = new TestDB(7, &firstDeleted);
    auto* second = new TestDB(7, &secondDeleted);
    ASSERT_EQ(GlobalResourceCtrl::RegisterDBCtrl(first, help), 1);
    // The store is opened again under its id, as after its controller let it go.
    GlobalResourceCtrl::DeRegisterDBCtrl(first);
    ASSERT_EQ(GlobalResourceCtrl::RegisterDBCtrl(second, help), 1);
    EXPECT_EQ(GlobalResourceCtrl::GetDBCtrl(7), second);
    EXPECT_FALSE(firstDeleted) << "records read through it may still use it";

    m_pRegistry->ClearDBRegisteries();
    EXPECT_TRUE(firstDeleted);
    EXPECT_TRUE(secondDeleted);
}

TEST_F(RegistryTest, UseGecko_OnlyTheTextOneCounts)
{
    EXPECT_EQ(GlobalResourceCtrl::UseGecko(), 0);
    GlobalResourceCtrl::SetUseGecko(1);
    EXPECT_EQ(GlobalResourceCtrl::UseGecko(), 1);
    // Writes the setting behind the registry's back. The next check gives 0 for "true", so the
    // value is compared as text with "1" and not read as a truth value.
    ProfileStore::WriteProfileString(
        QLatin1String(PROFILE_APP_SECTION), QStringLiteral("UseGecko"), QStringLiteral("true"));
    EXPECT_EQ(GlobalResourceCtrl::UseGecko(), 0);
    // Switching it off stores the text "0"; the entry is not removed.
    GlobalResourceCtrl::SetUseGecko(0);
    EXPECT_EQ(ProfileStore::GetProfileString(
                  QLatin1String(PROFILE_APP_SECTION), QStringLiteral("UseGecko")),
        "0");
}

TEST_F(RegistryTest, FoldersAndWindowStateHolder)
{
    EXPECT_EQ(GlobalResourceCtrl::GetMyDocumentsFolder(),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    GlobalResourceCtrl::SetGlobalLumPath(QStringLiteral("/opt/lumvio"));
    EXPECT_EQ(GlobalResourceCtrl::GetGlobalLumPath(), "/opt/lumvio");
    // The window state holder exists while the registry does; without a registry the same call
    // gives null.
    EXPECT_NE(RavlinManager::GetRavlinManager(), nullptr);
}

// Works without the fixture because it deletes the registry itself and looks at what is left
// afterwards.
TEST(GlobalResourceCtrl, CreatesAndPublishesTheRelationsRegistry)
{
    GlobalResourceCtrl* registry = GlobalResourceCtrl::GetGlobalResourceCtrl();
    ASSERT_NE(registry->GetGlobalRelationsCtrl(), nullptr);
    EXPECT_EQ(GlobalRelationsCtrl::GetGlobalRelationsCtrl(), registry->GetGlobalRelationsCtrl());
    EXPECT_NE(registry->GetGlobalRelationsCtrl()->GetRelation(28), nullptr);
    delete registry;
    // Deleting the registry also resets the published pointer, so later callers get null and not a
    // dangling address.
    EXPECT_EQ(GlobalRelationsCtrl::GetGlobalRelationsCtrl(), nullptr);
}

namespace {
// A controller whose command takes a while, on the thread that offers it.
class SlowCommandController : public TestController {
public:
    using TestController::TestController;
    int InterpretGUICommand(PANELVIEWMESSAGE*, int*) override
    {
        // The flag is up exactly as long as the thread is inside the controller, and 300 ms gives
        // the test ample time to begin the shutdown meanwhile.
        m_bInside = true;
        QThread::msleep(300);
        m_bInside = false;
        return 1;
    }
    void CloseResourceCtrl() override
    {
        // Reads the flag before the base class closes anything, so it records whether a call was
        // still running at the moment of closing.
        m_bClosedWhileInside = m_bInside.load();
        TestController::CloseResourceCtrl();
    }
    // Both flags are atomic because the calling thread and the closing thread touch them without a
    // common lock.
    std::atomic<bool> m_bInside { false };
    std::atomic<bool> m_bClosedWhileInside { false };
};
}

TEST_F(RegistryTest, OnClear_WaitsForACommandInsideAController_HoldsEndWithTheLogOff)
{
    SlowCommandController subscriptions(RCID_SUBSCRIPTIONS);
    GlobalResourceCtrl::RegisterResourceCtrl(&subscriptions);
    std::unique_ptr<QThread> offer(QThread::create(
        [] { GlobalResourceCtrl::InterpretGUICommand(29650, nullptr, nullptr, nullptr); }));
    offer->start();
    QElapsedTimer timer;
    timer.start();
    // Waits until the command is really running, or the shutdown might win the race and prove
    // nothing. The limit of ten seconds turns a command that never arrives into a failed check
    // instead of a hang.
    while (!subscriptions.m_bInside && timer.elapsed() < 10000)
        QThread::msleep(1);
    ASSERT_TRUE(subscriptions.m_bInside);

    // The log-off frees the controller once it is closed: not under the command.
    {
        // The braces end this hold before OnClear runs on the same thread.
        const GlobalResourceCtrl::ControllerHold held(RCID_SUBSCRIPTIONS);
        EXPECT_EQ(held.Get(), &subscriptions);
    }
    GlobalResourceCtrl::InvalidateGlobalResources();
    m_pRegistry->StartClosingResources();
    // Has to block until the command has returned. The two checks below need both halves: the
    // controller was closed, and not while the other thread was inside it.
    m_pRegistry->OnClear();
    EXPECT_EQ(subscriptions.IsResourceCtrlClosed(), 1);
    EXPECT_FALSE(subscriptions.m_bClosedWhileInside);
    // The controller and the thread object are both locals here, so the thread must have finished
    // before they are destroyed.
    offer->wait();
    // Nothing hands it out any more.
    EXPECT_FALSE(GlobalResourceCtrl::ControllerHold(RCID_SUBSCRIPTIONS));
}

namespace {
// A controller whose record look-up takes a while, on the thread that asks.
class SlowLookUpController : public SlowCommandController {
public:
    using SlowCommandController::SlowCommandController;
    // Uses the flag of the base class, so the check made in CloseResourceCtrl covers lookups in
    // the same way as commands.
    Focusable* GetFocusable_wID(int) override
    {
        m_bInside = true;
        QThread::msleep(300);
        m_bInside = false;
        return nullptr;
    }
};
}

// A record looked up by its GUID on another thread (as the download and post threads do)
// keeps its controller until the look-up is done: the log-off waits for it.
TEST_F(RegistryTest, OnClear_WaitsForALookUpByGUIDOnAnotherThread)
{
    SlowLookUpController subscriptions(RCID_SUBSCRIPTIONS);
    GlobalResourceCtrl::RegisterResourceCtrl(&subscriptions);
    // The number after "R" is the controller's id, which leads the lookup to the slow controller;
    // "G5" asks it for record 5.
    const QString guid = QStringLiteral("R%1_G5").arg(RCID_SUBSCRIPTIONS);
    std::unique_ptr<QThread> lookUp(
        QThread::create([guid] { Focusable::GetFocusable_wGUID(guid); }));
    lookUp->start();
    QElapsedTimer timer;
    timer.start();
    while (!subscriptions.m_bInside && timer.elapsed() < 10000)
        QThread::msleep(1);
    // From here on the lookup is known to be inside the controller, and the shutdown starts
    // underneath it.
    ASSERT_TRUE(subscriptions.m_bInside);

    GlobalResourceCtrl::InvalidateGlobalResources();
    m_pRegistry->StartClosingResources();
    m_pRegistry->OnClear();
    EXPECT_EQ(subscriptions.IsResourceCtrlClosed(), 1);
    EXPECT_FALSE(subscriptions.m_bClosedWhileInside);
    // The lookup has already returned by now, but its thread must also end before the controller
    // goes out of scope.
    lookUp->wait();
}
