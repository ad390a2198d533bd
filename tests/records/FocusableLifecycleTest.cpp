/*
 * Checks how long a record lives. Reservations keep its values and controller holds keep the
 * object, with the originating controller counting as a holder; the object frees itself when a
 * release leaves neither. The tests drive the same few calls through scripted orders, through
 * saving at release and from competing threads, and use the live count of LiveRecord to see
 * whether the object is still there. That count is needed because the pointer must not be touched
 * once a release has freed the record.
 */
#include "RecordsTestSupport.h"

#include "database/RelationIds.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

namespace {
enum class Op { Reserve, Release, Hold, Unhold, Origin };

struct Step {
    Op op;
    // The controller's id for Hold, Unhold and Origin; Reserve and Release do not use it.
    int id;
    // Result of Release or ReleaseHeader; ignored for the other operations.
    int result;
    // Also gives the deleted flag expected from Release. Only the last step of a case may have
    // false here, since each step needs a living record.
    bool aliveAfter;
};

struct TransitionCase {
    const char* name;
    std::vector<Step> steps;
};

// A result of 1 means different things for the two releases. From Release it says no reservation
// is left, and the object may live on through a hold, as in the case reserved twice. From
// ReleaseHeader it says the object itself has been freed.
const TransitionCase g_aTransitions[] = {
    { "reserved once, never held: the release frees it",
        { { Op::Reserve, 0, 0, true }, { Op::Release, 0, 1, false } } },
    { "release without a reservation changes nothing", { { Op::Release, 0, 1, true } } },
    { "a stray header release on an unheld record does not free it",
        { { Op::Unhold, 5, 0, true } } },
    { "the originating controller lets go: freed",
        { { Op::Origin, 7, 0, true }, { Op::Unhold, 7, 1, false } } },
    { "another controller's release changes nothing",
        { { Op::Origin, 7, 0, true }, { Op::Unhold, 5, 0, true }, { Op::Unhold, 7, 1, false } } },
    { "reserved twice: the first release keeps the values, the second frees them, the hold "
      "keeps the object",
        { { Op::Origin, 7, 0, true }, { Op::Reserve, 0, 0, true }, { Op::Reserve, 0, 0, true },
            { Op::Release, 0, 0, true }, { Op::Release, 0, 1, true },
            { Op::Unhold, 7, 1, false } } },
    { "each hold of the same controller needs its own release",
        { { Op::Hold, 5, 0, true }, { Op::Hold, 5, 0, true }, { Op::Unhold, 5, 0, true },
            { Op::Unhold, 5, 1, false } } },
    { "originating controller that also holds it: its release frees the record",
        { { Op::Origin, 7, 0, true }, { Op::Hold, 7, 0, true }, { Op::Unhold, 7, 1, false } } },
    { "originating controller and another holder: the last of them frees it",
        { { Op::Origin, 7, 0, true }, { Op::Hold, 5, 0, true }, { Op::Unhold, 7, 0, true },
            { Op::Unhold, 5, 1, false } } },
    { "holds gone while reserved: the last release frees it",
        { { Op::Origin, 7, 0, true }, { Op::Hold, 5, 0, true }, { Op::Reserve, 0, 0, true },
            { Op::Unhold, 5, 0, true }, { Op::Unhold, 7, 0, true },
            { Op::Release, 0, 1, false } } },
    { "held and reserved: releasing the reservation keeps the object",
        { { Op::Hold, 3, 0, true }, { Op::Reserve, 0, 0, true }, { Op::Release, 0, 1, true },
            { Op::Unhold, 3, 1, false } } },
};

TEST(Focusable, ReservationsAndHolds_FreeTheRecordExactlyWhenTheLastGoes)
{
    for (const TransitionCase& c : g_aTransitions) {
        SCOPED_TRACE(c.name);
        // The count is shared by all LiveRecord objects, so the checks compare with this starting
        // value instead of zero.
        const int before = LiveRecord::s_nLive;
        auto* record = new LiveRecord(RELATION_RSSPOST, nullptr);
        record->SetValueStr(POST_TITLE, QStringLiteral("title"), 0);
        bool alive = true;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& step = c.steps[i];
            // Stops the case before a step could reach a freed record.
            ASSERT_TRUE(alive);
            int deleted = 0;
            switch (step.op) {
            case Op::Reserve:
                record->Reserve();
                break;
            case Op::Release:
                EXPECT_EQ(record->Release(&deleted), step.result);
                // The out parameter tells what the return value cannot: whether this release also
                // deleted the object.
                EXPECT_EQ(deleted, step.aliveAfter ? 0 : 1);
                break;
            case Op::Hold:
                record->ReserveHeader(step.id);
                break;
            case Op::Unhold:
                EXPECT_EQ(record->ReleaseHeader(step.id), step.result);
                break;
            case Op::Origin:
                record->SetOriginedResourceControllerID(step.id, 0);
                break;
            }
            alive = step.aliveAfter;
            EXPECT_EQ(LiveRecord::s_nLive, before + (alive ? 1 : 0));
        }
        // Cases such as a release without a reservation end with the record alive, so it is freed
        // here to bring the count back to its start.
        if (alive)
            delete record;
        EXPECT_EQ(LiveRecord::s_nLive, before);
    }
}

// Counts its saves and clears the change mark as it saves. Without the FocusableSaved call the
// record would still count as changed, and the next release would save it again.
class SavingRecord : public LiveRecord {
public:
    SavingRecord()
        : LiveRecord(RELATION_RSSPOST, nullptr)
    {
    }
    int SaveFocusable() override
    {
        ++m_nSaves;
        FocusableSaved();
        return 1;
    }
    int m_nSaves = 0;
};

TEST_F(RecordRegistryTest, Release_SavesChangesOnEveryReleaseAndFreesValuesOnTheLast)
{
    auto* record = new SavingRecord;
    // Controller 7 keeps the object after the last reservation goes, so the save count and fields
    // can still be read once Release has returned 1.
    record->SetOriginedResourceControllerID(7, 0);
    record->Reserve();
    record->Reserve();
    record->SetValueStr(POST_TITLE, QStringLiteral("one"), 1);
    // One reservation is left, hence 0, yet the change is written already: saving does not wait
    // for the last release.
    EXPECT_EQ(record->Release(nullptr), 0);
    EXPECT_EQ(record->m_nSaves, 1);
    EXPECT_EQ(record->GetPostTitle(), QStringLiteral("one"));

    EXPECT_EQ(record->Release(nullptr), 1);
    EXPECT_EQ(record->m_nSaves, 1) << "nothing changed since the last save";
    EXPECT_EQ(record->GetFieldCount(0), 1) << "values freed, the GUID remains";
    EXPECT_FALSE(record->IsInUse());
    EXPECT_EQ(record->ReleaseHeader(7), 1);

    // Once the stores are cleared at shut-down, late releases write nothing.
    auto* late = new SavingRecord;
    late->Reserve();
    late->SetValueStr(POST_TITLE, QStringLiteral("late"), 1);
    // This hold keeps the record alive past its release, so that m_nSaves can be read before
    // controller 5 lets go.
    late->ReserveHeader(5);
    m_pRegistry->ClearDBRegisteries();
    EXPECT_EQ(late->Release(nullptr), 1);
    EXPECT_EQ(late->m_nSaves, 0);
    EXPECT_EQ(late->ReleaseHeader(5), 1);
}

// The argument 1 asks for a reservation along with the answer. IsFullyLoaded grants it only when
// the record is loaded, while LoadFocusable takes it even though it returns 0. The record is on
// the stack, so its reservations are dropped with ResetUsageCounter; a last Release without any
// hold would delete it.
TEST(Focusable, FullyLoadedAndLoad_TakeTheirReservations)
{
    LiveRecord record(RELATION_RSSPOST, nullptr);
    EXPECT_EQ(record.IsFullyLoaded(1), 0);
    EXPECT_FALSE(record.IsInUse()) << "not loaded: no reservation";
    record.SetFullyLoaded(1);
    EXPECT_EQ(record.IsFullyLoaded(1), 1);
    EXPECT_TRUE(record.IsInUse());
    EXPECT_EQ(record.LoadFocusable(nullptr, 1), 0) << "nothing read, reservation taken";
    record.ResetUsageCounter();
    EXPECT_FALSE(record.IsInUse());
}

// Setters, reservations and holds have no effect on this kind, and even its relation reads as 0.
// Both releases return 0 and free nothing, so the record may stand on the stack.
TEST(Focusable, LinkKindHasNoStateAndAnswersNeutrally)
{
    Focusable link(RELATION_LINK, nullptr);
    link.SetGUID(QStringLiteral("R7_G1"));
    link.SetValueInt(FIELD_STATUS, 3, 1);
    link.Reserve();
    link.ReserveHeader(7);
    EXPECT_EQ(link.GetGUID(), QString());
    EXPECT_EQ(link.GetFocusableRelation(), 0);
    EXPECT_EQ(link.GetFieldCount(0), 0);
    EXPECT_EQ(link.GetFieldInt(FIELD_STATUS), -1);
    EXPECT_EQ(link.Release(nullptr), 0);
    EXPECT_EQ(link.ReleaseHeader(7), 0);
    EXPECT_EQ(link.NeedToSave(), 0);
}

// Controllers hold and release on their own threads while users reserve and release;
// the originating controller's hold keeps the record alive until it lets go.
TEST(Focusable, HoldsAndReservationsFromManyThreads_RecordSurvivesUntilLastHoldGoes)
{
    const int before = LiveRecord::s_nLive;
    auto* record = new LiveRecord(RELATION_RSSPOST, nullptr);
    record->SetOriginedResourceControllerID(7, 0);
    constexpr int Threads = 8;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([record, t] {
            for (int n = 0; n < 2000; ++n) {
                // Each thread holds under its own id, 20 to 27, so none can give up another's hold
                // or that of controller 7. The hold is taken before the reservation and dropped
                // after it, which keeps every pass balanced.
                record->ReserveHeader(20 + t);
                record->Reserve();
                record->IsFullyLoaded(0);
                record->Release(nullptr);
                record->ReleaseHeader(20 + t);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(LiveRecord::s_nLive, before + 1);
    // All 16000 holds have been given back. The originating controller is not listed among the
    // possessors, though it still keeps the record alive.
    EXPECT_EQ(record->GetHeaderPossessors(), nullptr);
    EXPECT_EQ(record->ReleaseHeader(7), 1);
    EXPECT_EQ(LiveRecord::s_nLive, before);
}

// The last reservation and the last hold go at the same moment on two threads: exactly
// one of them frees the record, and neither touches it afterwards.
TEST(Focusable, LastReleaseAndLastHeaderReleaseRace_RecordFreedOnce)
{
    const int before = LiveRecord::s_nLive;
    for (int round = 0; round < 300; ++round) {
        auto* record = new LiveRecord(RELATION_RSSPOST, nullptr);
        record->SetValueInt(FIELD_STATUS, 1, 0);
        // With no originating controller, this hold and the reservation below are all that keeps
        // the record, so whichever goes last must free it.
        record->ReserveHeader(5);
        record->Reserve();
        // Each thread writes only its own result, and both are read after the joins, so they need
        // no lock.
        int releaseDeleted = 0;
        int headerDeleted = 0;
        // Neither thread goes on until both have arrived, which brings the two releases as close
        // together as possible.
        std::latch start(2);
        std::thread user([&] {
            start.arrive_and_wait();
            record->Release(&releaseDeleted);
        });
        std::thread controller([&] {
            start.arrive_and_wait();
            headerDeleted = record->ReleaseHeader(5);
        });
        user.join();
        controller.join();
        // Either thread may be the one that frees the record, so only the sum is fixed: 0 would
        // mean a leak and 2 a record freed twice.
        ASSERT_EQ(releaseDeleted + headerDeleted, 1) << "round " << round;
        ASSERT_EQ(LiveRecord::s_nLive, before);
    }
}
}
