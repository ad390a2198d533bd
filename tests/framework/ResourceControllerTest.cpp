/*
 * Checks how a controller numbers, stores and releases records, and how it reports changes to
 * panels and to a parent. GUIDs are texts built from the controller ID and a running number, such
 * as R7_G1 for RCID_SUBSCRIPTIONS. A record can stand in the controller's list, in its GUID index
 * or in both, and many cases turn on that difference. The later cases cover filtered queries, late
 * loading, the end of a controller on its last Release, and the merging of calendar day counts.
 */
#include "FrameworkFakes.h"

#include "platform/ControllerThread.h"

TEST(ResourceController, GetAvailableGUID_IncrementalMode)
{
    TestController controller(RCID_SUBSCRIPTIONS);
    EXPECT_EQ(controller.GetAvailableGUID(), "R7_G1");
    EXPECT_EQ(controller.GetAvailableGUID(), "R7_G2");
    // This mode hands out the last used number plus one, so 41 leads to R7_G42.
    controller.UpdateLastUsedGUID(41);
    EXPECT_EQ(controller.GetAvailableGUID(), "R7_G42");

    TestController offset(RCID_HELP);
    // The first valid number counts as already used here: 100 gives R13_G101, not R13_G100.
    offset.SetFirstValidIDForGUID(100);
    EXPECT_EQ(offset.GetAvailableGUID(), "R13_G101");
}

TEST(ResourceController, GetAvailableGUID_ReuseModeFillsGapsAndNeverGivesNumbersBack)
{
    TestController controller(RCID_SUBSCRIPTIONS);
    controller.UseIncrementalIDs(0);
    // Numbers 0, 1 and 3 are taken, which leaves 2 as the lowest gap.
    TestRecord zero(QStringLiteral("R7_G0")), one(QStringLiteral("R7_G1")),
        three(QStringLiteral("R7_G3"));
    for (TestRecord* record : { &zero, &one, &three })
        ASSERT_EQ(controller.RegisterFocusable(record, 0, 0), 1);
    EXPECT_EQ(controller.GetAvailableGUID(), "R7_G2");

    // Removing and re-adding number 1 must not rewind the search. Number 2 was handed out above,
    // though no record carries it, and 3 is in use, so the next one is 4.
    controller.DeRegisterFocusable(&one, nullptr, 0);
    ASSERT_EQ(controller.RegisterFocusable(&one, 0, 0), 1);
    EXPECT_EQ(controller.GetAvailableGUID(), "R7_G4");

    // A record without a GUID takes the next free number.
    TestRecord unnamed;
    controller.RegisterFocusable(&unnamed, 0, 0);
    EXPECT_EQ(unnamed.GetGUID(), "R7_G5");
    EXPECT_EQ(controller.CheckFocusable(QStringLiteral("R7_G5"), 0), &unnamed);

    // Lowering the first valid number lets the search start again from there.
    TestController fresh(RCID_SEARCH);
    fresh.UseIncrementalIDs(0);
    // In reuse mode the first valid number itself is handed out, so 5 gives R2_G5, whereas
    // incremental mode would start one higher.
    fresh.SetFirstValidIDForGUID(5);
    EXPECT_EQ(fresh.GetAvailableGUID(), "R2_G5");
    fresh.SetFirstValidIDForGUID(0);
    EXPECT_EQ(fresh.GetAvailableGUID(), "R2_G0");
    EXPECT_EQ(fresh.GetAvailableGUID(), "R2_G1");
}

TEST(ResourceController, GetAvailableGUID_ReuseModeExhausted_GivesEmptyText)
{
    TestController controller(RCID_SUBSCRIPTIONS);
    controller.UseIncrementalIDs(0);
    // The bound is exclusive. Starting two below it leaves exactly 99998 and 99999; after those
    // the result is an empty text, which callers have to check for.
    controller.SetFirstValidIDForGUID(RC_GUID_NUMBER_BOUND - 2);
    EXPECT_EQ(controller.GetAvailableGUID(), "R7_G99998");
    EXPECT_EQ(controller.GetAvailableGUID(), "R7_G99999");
    EXPECT_TRUE(controller.GetAvailableGUID().isEmpty());
}

TEST(ResourceController, RegisterFocusable_IndexListAndDuplicates)
{
    TestController controller(RCID_SUBSCRIPTIONS);
    TestRecord first(QStringLiteral("R7_G9")), twin(QStringLiteral("R7_G9")),
        listed(QStringLiteral("R7_G10"));

    EXPECT_EQ(controller.RegisterFocusable(&first, 0, 0), 1);
    // Registration stamps the controller's ID on the record as its origin.
    EXPECT_EQ(first.m_nOrigin, RCID_SUBSCRIPTIONS);
    // The twin is another object with the same GUID. It is refused with either value of the last
    // argument, and the list keeps one entry.
    EXPECT_EQ(controller.RegisterFocusable(&twin, 0, 0), 0);
    EXPECT_EQ(controller.RegisterFocusable(&twin, 0, 1), 0);
    EXPECT_EQ(controller.GetFocusables().size(), 1);

    // A second argument of 1 puts the record in the list but not in the index. CheckFocusable
    // therefore misses it with 0 and finds it with 1.
    EXPECT_EQ(controller.RegisterFocusable(&listed, 1, 0), 1);
    EXPECT_EQ(controller.CheckFocusable(QStringLiteral("R7_G10"), 0), nullptr);
    EXPECT_EQ(controller.CheckFocusable(QStringLiteral("R7_G10"), 1), &listed);
    EXPECT_EQ(controller.CheckFocusable(QStringLiteral("R7_G9"), 0), &first);

    // This adds the missing index entry. The record is then found under its own GUID R7_G10,
    // although the call passed x, and a repeated call returns 0.
    EXPECT_EQ(controller.AddExternalGUID(QStringLiteral("x"), &listed), 1);
    EXPECT_EQ(controller.CheckFocusable(QStringLiteral("R7_G10"), 0), &listed);
    EXPECT_EQ(controller.AddExternalGUID(QStringLiteral("x"), &listed), 0);
}

TEST(ResourceController, DeRegisterFocusable_ReleasesTheHeaderOfTheListedOrIndexedRecord)
{
    TestController controller(RCID_SUBSCRIPTIONS);
    TestRecord record(QStringLiteral("R7_G1")), stranger(QStringLiteral("R7_G1")),
        unknown(QStringLiteral("R7_G2"));
    controller.RegisterFocusable(&record, 0, 0);

    // An unknown GUID changes nothing: the result is 0 and no header is released.
    EXPECT_EQ(controller.DeRegisterFocusable(&unknown, nullptr, 0), 0);
    EXPECT_TRUE(unknown.m_aReleasedHeaders.isEmpty());

    // Another object under a known GUID releases the indexed record's header.
    int released = -1;
    // The result is 0 because the stranger itself was not registered, yet the index entry is
    // removed and released is set from -1 to 0. The indexed record stays in the list.
    EXPECT_EQ(controller.DeRegisterFocusable(&stranger, &released, 0), 0);
    EXPECT_EQ(record.m_aReleasedHeaders, QList<int> { RCID_SUBSCRIPTIONS });
    EXPECT_EQ(released, 0);
    EXPECT_EQ(controller.CheckFocusable(QStringLiteral("R7_G1"), 0), nullptr);

    // Still listed: forced removal finds it in the list.
    EXPECT_EQ(controller.DeRegisterFocusable(&record, &released, 1), 1);
    // Two entries by now: one from the stranger's call and one from the forced removal.
    EXPECT_EQ(record.m_aReleasedHeaders.size(), 2);
    EXPECT_TRUE(controller.GetFocusables().isEmpty());
}

TEST(ResourceController, DeRegisterFocusable_AfterTheGUIDChanged_LeavesNoEntryUnderTheOldOne)
{
    TestController controller(RCID_SUBSCRIPTIONS);
    TestRecord record(QStringLiteral("R7_G1")), other(QStringLiteral("R7_G2"));
    controller.RegisterFocusable(&record, 0, 0);
    controller.RegisterFocusable(&other, 0, 0);
    // The index entry was made under R7_G1, while the record now claims R7_G2. Removal by the
    // current GUID alone would leave a stale entry under the old one and could drop the entry that
    // belongs to other.
    record.SetGUID(QStringLiteral("R7_G2"));

    EXPECT_EQ(controller.DeRegisterFocusable(&record, nullptr, 0), 1);
    EXPECT_EQ(record.m_aReleasedHeaders, QList<int> { RCID_SUBSCRIPTIONS });
    EXPECT_EQ(controller.CheckFocusable(QStringLiteral("R7_G1"), 0), nullptr);
    // The record that holds the new GUID keeps its entry.
    EXPECT_EQ(controller.CheckFocusable(QStringLiteral("R7_G2"), 0), &other);
    EXPECT_TRUE(other.m_aReleasedHeaders.isEmpty());
}

TEST_F(RegistryTest, ResourceController_AddAndDeleteFocusable_NotifyThePanels)
{
    TestController controller(RCID_SUBSCRIPTIONS);
    // The controller and the panel are both registered under the same resource ID, which is how
    // the notes about its records reach this panel.
    GlobalResourceCtrl::RegisterResourceCtrl(&controller);
    TestPanel panel;
    GlobalResourceCtrl::RegisterPanel(&panel, RCID_SUBSCRIPTIONS, 0);
    TestRecord record;

    EXPECT_EQ(controller.AddFocusable(&record), 1);
    EXPECT_EQ(record.GetGUID(), "R7_G1");
    // The record is deleted twice, but the panel gets a single PVNM_NODE_DELETED, so with the note
    // about the addition there are two in all.
    controller.DeleteFocusable(&record, 1);
    controller.DeleteFocusable(&record, 0);
    const QList<PanelNote> received = panel.Received();
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0].message, PVNM_NODE_ADDED);
    EXPECT_EQ(received[0].kind, PVNK_ADDED);
    EXPECT_EQ(received[1].message, PVNM_NODE_DELETED);
    EXPECT_EQ(received[1].kind, PVNK_DELETED);
    EXPECT_EQ(received[1].record, &record);
    EXPECT_TRUE(controller.GetFocusables().isEmpty());
}

TEST_F(RegistryTest, ResourceController_UpdateParentResourceCtrl_NamesTheChildToTheParent)
{
    TestController parent(RCID_SUBSCRIPTIONS), child(51);
    _struct_RESCTRLNOTIFMSG change;
    // With no parent set, the call still writes the child's ID into the message and goes no
    // further.
    child.UpdateParentResourceCtrl(&change);
    EXPECT_EQ(change.m_nResourceCtrlID, 51);
    child.SetParentResourceCtrl(&parent);
    child.UpdateParentResourceCtrl(&change);
    // The parent is told the child's ID, 51, and not its own.
    EXPECT_EQ(parent.m_aParentUpdates, QList<int> { 51 });
}

TEST(ResourceController, GetNewFocusables_wFilter_UnreadPostsAndNewTreeNodes)
{
    TestController controller(RCID_SUBSCRIPTIONS);
    // Flag 0x2 makes the record of type 11 count as new but not the one of type 22, which needs
    // 0x80. Hence unread and node are found, while read and oldNode are left out.
    TestRecord read(QString(), 4, 0x1), unread(QString(), 11, 0x2), node(QString(), 22, 0x80),
        oldNode(QString(), 22, 0x2);
    for (TestRecord* record : { &read, &unread, &node, &oldNode })
        controller.RegisterFocusable(record, 0, 0);

    QList<Focusable*> found;
    // Each record put into the result gains one use, which the caller has to give back; records
    // left out are untouched.
    controller.GetNewFocusables_wFilter(&found, nullptr);
    EXPECT_EQ(found, (QList<Focusable*> { &unread, &node }));
    EXPECT_EQ(unread.m_nUsage, 1);
    EXPECT_EQ(node.m_nUsage, 1);
    EXPECT_EQ(read.m_nUsage, 0);

    // This empties a list of plain pointers and releases no use.
    found.clear();
    controller.GetFocusables_wFilter(&found, nullptr);
    EXPECT_EQ(found.size(), 4);
    EXPECT_EQ(read.m_nUsage, 1);
}

TEST(ResourceController, GetFocusables_NotLoaded_LoadsLate)
{
    TestController controller(RCID_SUBSCRIPTIONS);
    controller.GetFocusablesPtr();
    controller.GetFocusables();
    // Two accesses cause only one late load.
    EXPECT_EQ(controller.m_nLateLoads, 1);
    EXPECT_EQ(controller.GetLoadStatus(0), 1);
}

namespace {
// Reports its own destruction through a flag outside the object, so the test can ask about it once
// the object is gone. The flag has to outlive the controller.
class CountedController : public ResourceController {
public:
    explicit CountedController(bool* deleted)
        : m_pDeleted(deleted)
    {
    }
    ~CountedController() override { *m_pDeleted = true; }
    bool* m_pDeleted;
};

// A controller that is a thread object: the thread ends its loop on the last release.
class ThreadedController : public ControllerThread, public ResourceController {
public:
    // Ties the controller to its own thread, so that the last Release ends the loop instead of
    // deleting the object.
    ThreadedController() { SetThreadResource(this); }
    // Atomic because it is set in ExitInstance and read from the test's thread.
    std::atomic<bool> m_bExited { false };

protected:
    void OnThreadMessage(unsigned, WPARAM, LPARAM, std::unique_ptr<MessageRecord>) override { }
    void ExitInstance() override { m_bExited = true; }
};
}

TEST(ResourceController, Release_ThreeReservesNeedFourReleases)
{
    bool deleted = false;
    auto* controller = new CountedController(&deleted);
    for (int i = 0; i < 3; ++i)
        controller->Reserve();
    // Each of these releases takes back one reserve and returns 0. Only the fourth, with no
    // reserve left, returns 1 and deletes the controller, after which the pointer must not be
    // used.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(controller->Release(), 0);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(controller->Release(), 1);
    EXPECT_TRUE(deleted);
}

TEST(ResourceController, Release_WithThread_EndsTheLoopInsteadOfDeleting)
{
    // The controller lives on the stack, so a delete in Release would be fatal here.
    ThreadedController controller;
    ASSERT_TRUE(controller.StartThread());
    controller.Reserve();
    EXPECT_EQ(controller.Release(), 0);
    EXPECT_TRUE(controller.IsThreadRunning());
    EXPECT_EQ(controller.Release(), 1);
    // The loop ends on another thread, so the test waits for it, with a limit, before reading
    // m_bExited.
    EXPECT_TRUE(controller.WaitForThreadEnd(10000));
    EXPECT_TRUE(controller.m_bExited);
    // Nothing left to release: the count stays at 0.
    EXPECT_EQ(controller.Release(), 1);
}

TEST(ResourceController, UpdateCalDayInfo_MergesCountsAndRecords)
{
    TestRecord a, b, c;
    struct Case {
        qint16 first, second;
        QList<Focusable*> records;
        qint16 expectedFirst, expectedSecond;
        QList<Focusable*> expectedRecords;
    };
    // Every case starts from counts 2 and 1 with records a and b, and the given counts are added.
    // A positive change appends c: 2+1=3 and 1+1=2. A negative one removes the named record if
    // present: -1 with a leaves b, while -1 with c removes nothing. With 0 and 0 the records are
    // ignored.
    const Case cases[] = {
        { 0, 0, { &c }, 2, 1, { &a, &b } },
        { 1, 1, { &c }, 3, 2, { &a, &b, &c } },
        { -1, 0, { &a }, 1, 1, { &b } },
        { 0, -1, { &c }, 2, 0, { &a, &b } },
    };
    for (const Case& test : cases) {
        // A new day for each case keeps one merge from affecting the next.
        _struct_CALDAYINFO day;
        day.m_iFirstCount = 2;
        day.m_iSecondCount = 1;
        day.m_aFocusables = { &a, &b };
        _struct_CALDAYINFO other;
        other.m_iFirstCount = test.first;
        other.m_iSecondCount = test.second;
        other.m_aFocusables = test.records;
        day.UpdateCalDayInfo(&other, 0);
        EXPECT_EQ(day.m_iFirstCount, test.expectedFirst);
        EXPECT_EQ(day.m_iSecondCount, test.expectedSecond);
        EXPECT_EQ(day.m_aFocusables, test.expectedRecords);
    }
}
