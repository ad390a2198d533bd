/*
 * Runs an ActivityCtrl against an "Activities" store in the test's data folder and checks what it
 * keeps in memory and on disk. Store writes rows before the controller exists, Open creates the
 * controller, which loads them, and Close shuts it down so that a second Open sees what was
 * written back. Commands travel in a PANELVIEWMESSAGE, and a look-up by GUID hands out a
 * reservation that the test has to release. The last test adds, removes and looks up from three
 * threads at once.
 */
#include "SystemTestSupport.h"

#include "database/ABrixDB.h"
#include "database/DBTaskItem.h"
#include "database/RelationIds.h"
#include "framework/ActivityCtrl.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"

#include <atomic>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

namespace {

// One row for Store to write. The tests fill it by position in braces, so reordering the fields
// would silently swap kind with position or address with GUID.
struct StoredActivity {
    int kind;
    int position;
    QString address;
    QString servedGUID;
    int databaseID;
};

class ActivityCtrlTest : public SystemTest {
protected:
    void SetUp() override
    {
        SystemTest::SetUp();
        m_settings.SetUserRunningPath(DataFolder());
        // The global preferences point at a member of this fixture, so TearDown resets them to
        // null before that member is destroyed.
        Preferences::SetGlobalPreferences(&m_settings);
    }

    void TearDown() override
    {
        // The controller closes first, while the preferences and the data folder it was opened
        // with are still in place.
        Close();
        Preferences::SetGlobalPreferences(nullptr);
        SystemTest::TearDown();
    }

    void Store(const std::vector<StoredActivity>& activities)
    {
        ABrixDB store(DataFolder(), QStringLiteral("Activities"), 10, 0);
        int id = 100;
        for (const StoredActivity& stored : activities) {
            Focusable record(RELATION_ACTIVITY, &store);
            // The id is raised before use, so the first row gets R19_G101. These are the
            // activities' own GUIDs, distinct from the served GUIDs by which activities are looked
            // up.
            record.SetGUID(QStringLiteral("R19_G%1").arg(++id));
            record.SetValueInt(ACTIVITY_TYPE, stored.kind, 1);
            record.SetValueInt(ACTIVITY_SORTKEY, stored.position, 1);
            record.SetValueStr(ACTIVITY_ADDRESS, stored.address, 1);
            record.SetValueStr(ACTIVITY_SERVEDGUID, stored.servedGUID, 1);
            record.SetValueInt(ACTIVITY_SERVEDDBID, stored.databaseID, 1);
            // Every row is written as a download under way, so a test can tell that loading
            // changed it to paused.
            record.SetValueStr(ACTIVITY_STATUSTEXT, QStringLiteral("Downloading"), 1);
            record.SetValueInt(ACTIVITY_STATE, 1, 1);
            // A failed ASSERT leaves only this helper; the calling test carries on with the rows
            // stored so far.
            ASSERT_EQ(record.SaveFocusable(), 1);
        }
    }

    // Opens the store a second time and reads records until a read fails. This works while the
    // controller is open too, which lets a test see whether a command reached the disk at once.
    int StoredCount()
    {
        ABrixDB store(DataFolder(), QStringLiteral("Activities"), 10, 0);
        DBTaskItem task;
        task.m_bAllFields = 1;
        int count = 0;
        for (;;) {
            Focusable record(-1, nullptr);
            if (!store.readFocusableSlot(&record, nullptr, &task))
                break;
            ++count;
        }
        return count;
    }

    // Loading happens during construction, so rows have to be stored before this call. The pointer
    // is simply overwritten, so an earlier controller must be closed first.
    void Open() { m_pActivities = new ActivityCtrl; }
    // Dropping the pointer lets TearDown call this again, whether the test closed its controller
    // itself or never opened one.
    void Close()
    {
        if (m_pActivities)
            m_pActivities->CloseResourceCtrl();
        m_pActivities = nullptr;
    }
    // Keeps the controller's list order, so one comparison checks both the sort keys and the
    // sequence of the records.
    QList<int> Positions() const
    {
        QList<int> positions;
        for (Focusable* record : *m_pActivities->GetFocusablesPtr())
            positions.append(record->GetFieldInt(ACTIVITY_SORTKEY));
        return positions;
    }
    QStringList Addresses() const
    {
        QStringList addresses;
        for (Focusable* record : *m_pActivities->GetFocusablesPtr())
            addresses.append(record->GetFieldString(ACTIVITY_ADDRESS, 0));
        return addresses;
    }
    // A download's activity for the record of that GUID, not added yet.
    static Focusable* NewDownload(const QString& servedGUID, const QString& address)
    {
        // The record starts without a sort key; a test that cares about its position sets one
        // before adding it.
        auto* record = new Focusable(RELATION_ACTIVITY, nullptr);
        record->SetValueInt(ACTIVITY_TYPE, ACTIVITY_KIND_DOWNLOAD, 1);
        record->SetValueStr(ACTIVITY_SERVEDGUID, servedGUID, 1);
        record->SetValueStr(ACTIVITY_ADDRESS, address, 1);
        return record;
    }
    // The activity registered for the GUID, or null; for comparing, so the look-up's
    // reservation is given back at once.
    Focusable* Activity(const QString& guid)
    {
        Focusable* activity = m_pActivities->GetActivityItem_wAssocFocGUID(guid);
        if (activity)
            activity->Release(nullptr);
        return activity;
    }
    // Returns the controller's answer: 1 for a command it handles, 0 for one it doesn't. Leaving
    // out the record sends a null one.
    int Command(int command, Focusable* record = nullptr)
    {
        PANELVIEWMESSAGE message;
        message.m_nCommand = command;
        message.m_pFocusable = record;
        return m_pActivities->InterpretGUICommand(&message, nullptr);
    }

    Preferences m_settings;
    ActivityCtrl* m_pActivities = nullptr;
};

TEST_F(ActivityCtrlTest, Load_DropsFeedFetches_PausesAndRenumbersDownloadsFrom2000_AfterRestart)
{
    // The feed row goes, and the downloads at 5002, 2001 and 3000 are ordered by position: 2001,
    // 3000, 5002. They are then numbered from 2000 without gaps, so file 2 gets 2000, file 3 gets
    // 2001 and file 1 gets 2002.
    Store({ { ACTIVITY_KIND_DOWNLOAD, 5002, "http://a/1.mp3", "R7_G1", 60 },
        { ACTIVITY_KIND_FEED, 1, "http://a/feed", "R7_G2", 60 },
        { ACTIVITY_KIND_DOWNLOAD, 2001, "http://a/2.mp3", "R7_G3", 60 },
        { ACTIVITY_KIND_DOWNLOAD, 3000, "http://a/3.mp3", "R7_G4", 60 } });
    Open();
    EXPECT_EQ(Addresses(), QStringList({ "http://a/2.mp3", "http://a/3.mp3", "http://a/1.mp3" }));
    EXPECT_EQ(Positions(), QList<int>({ 2000, 2001, 2002 }));
    for (Focusable* record : *m_pActivities->GetFocusablesPtr()) {
        EXPECT_EQ(record->GetFieldString(ACTIVITY_STATUSTEXT, 0), QStringLiteral("Paused"));
        EXPECT_EQ(record->GetFieldInt(ACTIVITY_STATE), ACTIVITY_STATE_PAUSED);
        EXPECT_EQ(record->GetFieldDouble(ACTIVITY_SPEED), 0.0);
    }
    // R7_G4 was stored at 3000, the second lowest download position, hence index 1 in the list.
    EXPECT_EQ(Activity(QStringLiteral("R7_G4")), m_pActivities->GetFocusablesPtr()->at(1));
    // Asked directly rather than through Activity, because a null result leaves no reservation to
    // give back.
    EXPECT_EQ(m_pActivities->GetActivityItem_wAssocFocGUID(QStringLiteral("R7_G2")), nullptr);

    // The second start reads what the first wrote back when it closed.
    Close();
    // Three rows rather than four: the feed fetch is gone from the disk as well, not just from the
    // list.
    EXPECT_EQ(StoredCount(), 3);
    Open();
    // Renumbering a list that already runs from 2000 to 2002 changes nothing, so positions don't
    // drift from one start to the next.
    EXPECT_EQ(Positions(), QList<int>({ 2000, 2001, 2002 }));
    EXPECT_EQ(Addresses(), QStringList({ "http://a/2.mp3", "http://a/3.mp3", "http://a/1.mp3" }));
    EXPECT_EQ(m_pActivities->GetFocusablesPtr()->at(0)->GetFieldString(ACTIVITY_STATUSTEXT, 0),
        QStringLiteral("Paused"));
}

TEST_F(ActivityCtrlTest, AddAndRemove_StoreTheRecordAndForgetIt)
{
    Open();
    Focusable* record = NewDownload(QStringLiteral("R7_G9"), QStringLiteral("http://a/9.mp3"));
    record->SetValueInt(ACTIVITY_SORTKEY, 5002, 1);
    EXPECT_EQ(Command(RC_COMMAND_ADD_ACTIVITY, record), 1);
    EXPECT_EQ(Activity(QStringLiteral("R7_G9")), record);
    EXPECT_EQ(record->GetFocusableID(), 100);
    // The controller is still open here, so adding must write the record immediately and not wait
    // for the close.
    EXPECT_EQ(StoredCount(), 1);

    EXPECT_EQ(Command(RC_COMMAND_REMOVE_ACTIVITY, record), 1);
    // The record itself isn't read after its removal, since this test holds no reservation that
    // would keep it alive.
    EXPECT_EQ(m_pActivities->GetActivityItem_wAssocFocGUID(QStringLiteral("R7_G9")), nullptr);
    EXPECT_TRUE(m_pActivities->GetFocusablesPtr()->isEmpty());
    EXPECT_EQ(StoredCount(), 0);
}

TEST_F(ActivityCtrlTest, LookedUpActivity_StaysReadableUntilReleased_WhenRemovedMeanwhile)
{
    Open();
    Focusable* record = NewDownload(QStringLiteral("R7_G5"), QStringLiteral("http://a/5.mp3"));
    ASSERT_EQ(Command(RC_COMMAND_ADD_ACTIVITY, record), 1);

    // The reservation taken by this look-up is what keeps the record readable after the removal
    // below. The index forgets the GUID straight away, but the object lives on until Release,
    // after which held must not be used.
    Focusable* held = m_pActivities->GetActivityItem_wAssocFocGUID(QStringLiteral("R7_G5"));
    ASSERT_EQ(held, record);
    // Another thread cancels the download between the look-up and the use.
    EXPECT_EQ(Command(RC_COMMAND_REMOVE_ACTIVITY, record), 1);
    EXPECT_FALSE(m_pActivities->HasActivityFor(QStringLiteral("R7_G5")));
    EXPECT_EQ(held->GetFieldString(ACTIVITY_ADDRESS, 0), QStringLiteral("http://a/5.mp3"));
    held->Release(nullptr);
}

TEST_F(ActivityCtrlTest, Commands_AnswerForTheirRangeOnlyEvenWithoutRecord)
{
    Open();
    // The command number alone decides the answer: these three return 1 although there is no
    // record to work on, while a number outside the controller's range returns 0.
    EXPECT_EQ(Command(RC_COMMAND_ADD_ACTIVITY), 1);
    EXPECT_EQ(Command(RC_COMMAND_REMOVE_ACTIVITY), 1);
    EXPECT_EQ(Command(RC_COMMAND_RELINK_ACTIVITY), 1);
    EXPECT_EQ(Command(29783), 0);
}

TEST_F(ActivityCtrlTest, DownloadActivityExists_ComparesAsStored_AndDropsOrphans)
{
    // Store 60 belongs to a post store; store 61 to none.
    CountingController posts(-1);
    posts.SetResourceControllerType(RCTYPE_POST_STORE);
    // The controller is registered first, and then the database with id 60 is registered to it.
    // That link gives the first stored activity an owner; nothing is registered for 61.
    GlobalResourceCtrl::RegisterResourceCtrl(&posts);
    auto* postStore = new ABrixDB(DataFolder(), QStringLiteral("Posts"), 10, 0);
    postStore->SetDBID(60, 1);
    ASSERT_EQ(GlobalResourceCtrl::RegisterDBCtrl(postStore, &posts), 1);
    Store({ { ACTIVITY_KIND_DOWNLOAD, 1, "http://a/a+b.mp3?sig=x%2Fy", "R7_G1", 60 },
        { ACTIVITY_KIND_DOWNLOAD, 2, "http://a/orphan.mp3", "R7_G2", 61 } });
    Open();
    // Loading keeps the orphan. It is dropped only by the look-up that follows, even though the
    // address asked for matches neither record.
    ASSERT_EQ(m_pActivities->GetFocusablesPtr()->size(), 2);

    Focusable* found = m_pActivities->DownloadActivityExists(QStringLiteral("http://a/nothing"));
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(Addresses(), QStringList({ "http://a/a+b.mp3?sig=x%2Fy" }));
    // A decoded form is another address.
    EXPECT_EQ(
        m_pActivities->DownloadActivityExists(QStringLiteral("http://a/a b.mp3?sig=x/y")), nullptr);
    found = m_pActivities->DownloadActivityExists(QStringLiteral("http://a/a+b.mp3?sig=x%2Fy"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetFieldString(ACTIVITY_SERVEDGUID, 0), QStringLiteral("R7_G1"));
    // The controller is a local object, so it has to leave the global registry before it goes out
    // of scope.
    GlobalResourceCtrl::DeRegisterResourceCtrl(&posts);
}

TEST_F(ActivityCtrlTest, Relink_MovesTheIndexToTheNewRecord)
{
    Store({ { ACTIVITY_KIND_DOWNLOAD, 1, "http://a/1.mp3", "R7_G1", 60 } });
    Open();
    Focusable oldRecord(RELATION_EPISODE, nullptr);
    oldRecord.SetGUID(QStringLiteral("R7_G1"));
    Focusable newRecord(RELATION_EPISODE, nullptr);
    newRecord.SetGUID(QStringLiteral("R7_G77"));
    // The slot is an arbitrary marker: the activity must carry 12 as its served slot once it has
    // been relinked.
    newRecord.SetDBSlotIndex(12);

    PANELVIEWMESSAGE message;
    message.m_nCommand = RC_COMMAND_RELINK_ACTIVITY;
    // A relink takes three inputs: the address in the first text, the old record in the record
    // pointer, and the new record as a pointer cast to an integer. Both records live on the stack
    // and outlast the call.
    message.m_sFirstText = QStringLiteral("http://a/1.mp3");
    message.m_pFocusable = &oldRecord;
    message.m_nAttachedObject = reinterpret_cast<quintptr>(&newRecord);
    EXPECT_EQ(m_pActivities->InterpretGUICommand(&message, nullptr), 1);

    EXPECT_EQ(m_pActivities->GetActivityItem_wAssocFocGUID(QStringLiteral("R7_G1")), nullptr);
    Focusable* activity = m_pActivities->GetActivityItem_wAssocFocGUID(QStringLiteral("R7_G77"));
    ASSERT_NE(activity, nullptr);
    EXPECT_EQ(activity->GetFieldInt(ACTIVITY_SERVEDSLOT), 12);
    activity->Release(nullptr);
}

TEST_F(ActivityCtrlTest, ThreeThreads_AddRemoveAndLookUp_KeepListAndIndexWhole)
{
    // Two request owners add and remove their feed activities while a third thread looks
    // activities up, as the download controller does; every thread runs as it would.
    Open();
    constexpr int Rounds = 400;
    constexpr int Owners = 2;
    // Counts both owners and the looking thread, so none starts its loop before all three are
    // running.
    std::latch start(Owners + 1);
    std::atomic<int> ownersLeft = Owners;
    const auto owner = [&](int who) {
        start.arrive_and_wait();
        for (int i = 0; i < Rounds; ++i) {
            auto* activity = new Focusable(RELATION_ACTIVITY, nullptr);
            activity->SetSavable(0);
            activity->SetValueInt(ACTIVITY_TYPE, ACTIVITY_KIND_FEED, 1);
            // The GUID ranges don't overlap: owner 0 uses numbers 0 to 399 and owner 1 uses 400 to
            // 799. Each owner repeats a single address through all its rounds.
            activity->SetValueStr(
                ACTIVITY_SERVEDGUID, QStringLiteral("R7_G%1").arg(who * Rounds + i), 1);
            activity->SetValueStr(ACTIVITY_ADDRESS, QStringLiteral("http://a/feed%1").arg(who), 1);
            activity->SetValueInt(ACTIVITY_SORTKEY, 5001, 1);
            // The request's own reference, given back once the activity is removed.
            activity->Reserve();
            Command(RC_COMMAND_ADD_ACTIVITY, activity);
            // The activity is already listed at this point, so this write can coincide with the
            // looking thread reading the same field.
            activity->SetValueStr(ACTIVITY_STATUSTEXT, QStringLiteral("Downloading"), 1);
            Command(RC_COMMAND_REMOVE_ACTIVITY, activity);
            activity->Release(nullptr);
        }
        --ownersLeft;
    };
    // Captured by reference but touched only by the looking thread, so it needs no atomic; it must
    // outlive the join.
    int lookUps = 0;
    std::thread first(owner, 0);
    std::thread second(owner, 1);
    std::thread looker([&] {
        start.arrive_and_wait();
        // Goes on while an owner is still working, and makes at least 400 look-ups even if both
        // owners finish early.
        while (ownersLeft > 0 || lookUps < Rounds) {
            // Alternates between the two owners' addresses, while the GUID below steps through all
            // 800 and starts over.
            m_pActivities->DownloadActivityExists(
                QStringLiteral("http://a/feed%1").arg(lookUps % 2));
            // Held as the download controller holds what it looks up: readable until
            // given back, whatever the owners do meanwhile.
            if (Focusable* found = m_pActivities->GetActivityItem_wAssocFocGUID(
                    QStringLiteral("R7_G%1").arg(lookUps % (Owners * Rounds)))) {
                found->GetFieldString(ACTIVITY_STATUSTEXT, 0);
                found->Release(nullptr);
            }
            ++lookUps;
        }
    });
    // All threads must have ended before the final checks, which read the list without any
    // protection, and before the locals they captured go away.
    first.join();
    second.join();
    looker.join();
    EXPECT_TRUE(m_pActivities->GetFocusablesPtr()->isEmpty());
    EXPECT_EQ(m_pActivities->DownloadActivityExists(QStringLiteral("http://a/feed0")), nullptr);
    EXPECT_EQ(m_pActivities->GetActivityItem_wAssocFocGUID(QStringLiteral("R7_G1")), nullptr);
}

} // namespace
