#include "RecordsTestSupport.h"

#include "database/RelationIds.h"

#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <thread>

// Records are written on one thread and read on another at the same moment: a download
// worker writes an activity's progress while a view reads it. Each reader must see a
// whole value, old or new, and neither thread may damage the other's memory (the
// sanitizers report it).
namespace {

constexpr int Rounds = 20000;

// Runs both loops at once, each on a thread of its own, released together.
void RunTogether(const std::function<void()>& first, const std::function<void()>& second)
{
    std::latch start(2);
    std::thread a([&] {
        start.arrive_and_wait();
        first();
    });
    std::thread b([&] {
        start.arrive_and_wait();
        second();
    });
    a.join();
    b.join();
}

TEST(FocusableThreads, ProgressWrittenWhileAViewReadsIt_ReadsWholeValues)
{
    Focusable activity(RELATION_ACTIVITY, nullptr);
    // Each status text is made anew, as the worker makes it: the old one is freed when
    // the new one replaces it.
    const auto statusText
        = [](int i) { return QStringLiteral("Downloading %1% of episode %2").arg(i % 100).arg(i); };
    activity.SetValueStr(ACTIVITY_STATUSTEXT, statusText(0), 1);
    activity.SetValueLong(ACTIVITY_BYTES, 0, 1);
    activity.SetValueDouble(ACTIVITY_SPEED, 0.0, 1);
    activity.SetValueInt(ACTIVITY_PERCENT, 0, 1);

    int wrongTexts = 0;
    int wrongNumbers = 0;
    RunTogether(
        [&] {
            for (int i = 0; i < Rounds; ++i) {
                activity.SetValueStr(ACTIVITY_STATUSTEXT, statusText(i), 1);
                activity.SetValueLong(ACTIVITY_BYTES, i, 1);
                activity.SetValueDouble(ACTIVITY_SPEED, i / 4.0, 1);
                activity.SetValueInt(ACTIVITY_PERCENT, i % 100, 1);
            }
        },
        [&] {
            for (int i = 0; i < Rounds; ++i) {
                const QString text = activity.GetFieldString(ACTIVITY_STATUSTEXT, 0);
                const int episode = text.section(u' ', -1).toInt();
                if (text != statusText(episode))
                    ++wrongTexts;
                // Int and long texts are rebuilt from the number by the reader itself.
                bool bytes = false;
                bool percent = false;
                activity.GetFieldString(ACTIVITY_BYTES, 0).toLongLong(&bytes);
                activity.GetFieldString(ACTIVITY_PERCENT, 0).toInt(&percent);
                if (!bytes || !percent)
                    ++wrongNumbers;
                if (activity.GetFieldDouble(ACTIVITY_SPEED) < 0.0 || !activity.NeedToSave())
                    ++wrongNumbers;
            }
        });
    EXPECT_EQ(wrongTexts, 0);
    EXPECT_EQ(wrongNumbers, 0);
    EXPECT_EQ(activity.GetFieldString(ACTIVITY_STATUSTEXT, 0), statusText(Rounds - 1));
    EXPECT_EQ(activity.GetFieldInt(ACTIVITY_PERCENT), (Rounds - 1) % 100);
}

TEST(FocusableThreads, ValuesAddedWhileReadAndCopied_ReadersSeeEachValueOrNone)
{
    // Setting a position beyond the end grows the value array, which moves it.
    Focusable record(RELATION_RSSPOST, nullptr);
    record.SetGUID(QStringLiteral("R51_G1"));
    record.SetPostTitle(QStringLiteral("Title"));
    constexpr int Positions = 200;
    int wrong = 0;
    RunTogether(
        [&] {
            for (int round = 0; round < Rounds / Positions; ++round) {
                for (int position = POST_TITLE + 1; position < POST_TITLE + Positions; ++position)
                    record.SetValueStr(position, QString::number(position), 1);
                record.SetGUID(QStringLiteral("R51_G%1").arg(round % 2 + 1));
            }
        },
        [&] {
            for (int i = 0; i < Rounds; ++i) {
                const int position = POST_TITLE + 1 + i % (Positions - 1);
                const QString value = record.GetFieldString(position, 0);
                if (!value.isEmpty() && value != QString::number(position))
                    ++wrong;
                if (record.GetPostTitle() != QStringLiteral("Title"))
                    ++wrong;
                if (record.GetFocusableID() < 1)
                    ++wrong;
                if (i % 100 == 0)
                    delete record.CreateCopyFocusable(1);
            }
        });
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(record.GetFieldCount(0), POST_TITLE + Positions);
}

} // namespace
