/*
 * Checks the daily counts, the averages and the lists of last actions that LumvioStatistics keeps.
 * Counts go in through UpdateStat and end up as day entries in a settings text, while last actions
 * go to a store file that is read again at the next start. The tests therefore stop or restart the
 * controller to see what was written. Episodes belong to the fixture, and records handed out by
 * the statistics have to be released by the caller.
 */
#include "controller/ControllerTestSupport.h"

#include "controller/ControllerConstants.h"
#include "controller/LumvioStatistics.h"
#include "items/PodcastItem.h"

#include <QThread>

#include <atomic>
#include <vector>

namespace {

// One entry of the stored text, numbers without padding: a count of 4 on 3 May 2007 is
// "3:5:2007:4|".
QString DayText(int daysBack, int count)
{
    const OleDateTime day = OleDateTime::GetCurrentTime() - OleDateTimeSpan(daysBack, 0, 0, 0);
    return QStringLiteral("%1:%2:%3:%4|")
        .arg(day.GetDay())
        .arg(day.GetMonth())
        .arg(day.GetYear())
        .arg(count);
}

} // namespace

class StatisticsTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        StartController();
    }
    void TearDown() override
    {
        // The controller stops while the fixture still holds its episodes; after that their holds
        // are let go.
        StopController();
        for (PodcastItem* episode : m_aEpisodes)
            episode->Release(nullptr);
        ControllerTest::TearDown();
    }
    PodcastItem* Episode(const QString& guid)
    {
        auto* episode = new PodcastItem;
        // This hold is the one TearDown releases, so a test must not release the episode itself.
        episode->Reserve();
        episode->SetGUID(guid);
        episode->SetValueStr(PODCAST_TITLE, "Title " + guid, 1);
        episode->SetValueLong(PODCAST_FILESIZE, 100, 1);
        m_aEpisodes.push_back(episode);
        return episode;
    }
    static QStringList Last(int kind)
    {
        QList<Focusable*> records;
        // Ten is more than a list keeps, so the whole list comes back, newest first. Each record
        // carries a hold that is released below.
        LumvioStatistics::GetLastUsedFocusables(kind, 10, &records);
        QStringList guids;
        for (Focusable* record : std::as_const(records)) {
            guids.append(record->GetGUID());
            record->Release(nullptr);
        }
        return guids;
    }

    std::vector<PodcastItem*> m_aEpisodes;
};

TEST_F(StatisticsTest, DailyCounts_TodayYesterdayAndOldDaysDropped)
{
    // Yesterday's entry is valid, the one from six days ago is too old to keep, and the last two
    // pieces are not entries.
    SetText(Setting::DailyPlayStatistics, DayText(1, 1) + DayText(6, 9) + "junk|1:2|");
    EXPECT_EQ(LumvioStatistics::UpdateStat(2, 1), 1);
    EXPECT_EQ(LumvioStatistics::UpdateStat(2, 1), 1);
    // An unknown kind is refused with 0.
    EXPECT_EQ(LumvioStatistics::UpdateStat(7, 1), 0);
    EXPECT_EQ(LumvioStatistics::GetDailyCount(2, 0), 2);
    EXPECT_EQ(LumvioStatistics::GetDailyCount(2, 1), 1);
    EXPECT_EQ(LumvioStatistics::GetDailyCount(2, 6), 0);
    // The total holds the two calls above and not the seeded entry of yesterday.
    EXPECT_EQ(LumvioStatistics::GetTotalCount(2), 2);

    LumvioStatistics::UpdateStatistic(2);
    const QString text = Text(Setting::DailyPlayStatistics);
    const QString today = DayText(0, 2);
    const QString yesterday = DayText(1, 1);
    EXPECT_TRUE(text.contains(today) && text.contains(yesterday)) << text.toStdString();
    // The equal length shows that neither the old day nor the junk was written back, whichever
    // order the two entries have.
    EXPECT_EQ(text.size(), today.size() + yesterday.size()) << text.toStdString();
}

TEST_F(StatisticsTest, CountsOfTheLastSecondsAreWrittenAtClose)
{
    LumvioStatistics::UpdateStat(3, 4);
    // No write is requested here; closing has to bring the pending count into the setting.
    StopController();
    EXPECT_EQ(Text(Setting::DailyDownloadStatistics), DayText(0, 4));
}

TEST_F(StatisticsTest, Average_FirstCallSetsInstallationDate)
{
    Preferences::SetCurrentPreferencesDateValue(Setting::InstallationDate, OleDateTime::Invalid());
    LumvioStatistics::UpdateStat(4, 6);
    EXPECT_EQ(LumvioStatistics::GetAverageCount(4), 6.0);
    EXPECT_TRUE(Preferences::GetCurrentPreferencesDateValue(Setting::InstallationDate).IsValid());
    EXPECT_EQ(LumvioStatistics::GetAverageCount(4), 6.0) << "on the installation day";
    Preferences::SetCurrentPreferencesDateValue(
        Setting::InstallationDate, OleDateTime::GetCurrentTime() - OleDateTimeSpan(2, 0, 0, 0));
    // The installation day counts as a full day, so two days later the divisor is 3: 6 / 3 = 2.
    EXPECT_EQ(LumvioStatistics::GetAverageCount(4), 2.0);
}

TEST_F(StatisticsTest, LastActions_RefreshPushOutLookupAndRestart)
{
    PodcastItem* played = Episode("p");
    EXPECT_EQ(LumvioStatistics::AddLastAction(LASTACTION_PLAYED, played), 1);
    EXPECT_EQ(LumvioStatistics::AddLastAction(LASTACTION_PLAYED, Episode("q")), 1);
    // 0 means the entry was already listed. It is not doubled but moves to the front.
    EXPECT_EQ(LumvioStatistics::AddLastAction(LASTACTION_PLAYED, played), 0);
    EXPECT_EQ(Last(LASTACTION_PLAYED), (QStringList { "-1;-1;p", "-1;-1;q" }));

    // The list keeps five entries, so the sixth pushes out "1", which the lookup then no longer
    // finds either.
    for (int i = 1; i <= 6; ++i)
        LumvioStatistics::AddLastAction(LASTACTION_DOWNLOADED, Episode(QString::number(i)));
    EXPECT_EQ(Last(LASTACTION_DOWNLOADED),
        (QStringList { "-1;-1;6", "-1;-1;5", "-1;-1;4", "-1;-1;3", "-1;-1;2" }));
    EXPECT_EQ(LumvioStatistics::GetLastFocusableWithGUID("-1;-1;1"), nullptr);
    Focusable* found = LumvioStatistics::GetLastFocusableWithGUID("-1;-1;6");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetFieldInt(LASTACTION_KIND), LASTACTION_DOWNLOADED);
    EXPECT_TRUE(found->GetFocusableStatus() & FOCUSABLE_STATUS_DOWNLOADED);
    EXPECT_EQ(found->GetFieldString(LASTACTION_TITLE, 0), "Title 6");
    EXPECT_EQ(found->GetFieldLong(LASTACTION_SIZE), 100);
    found->Release(nullptr);
    EXPECT_EQ(LumvioStatistics::GetLastFocusableWithGUID("6"), nullptr) << "plain GUID";
    EXPECT_TRUE(Last(3).isEmpty());

    Restart();
    EXPECT_EQ(Last(LASTACTION_PLAYED), (QStringList { "-1;-1;p", "-1;-1;q" }));
    EXPECT_EQ(Last(LASTACTION_DOWNLOADED),
        (QStringList { "-1;-1;6", "-1;-1;5", "-1;-1;4", "-1;-1;3", "-1;-1;2" }))
        << "the pushed-out entry left the store";
}

TEST_F(StatisticsTest, ReadersWhileAnotherThreadRecords)
{
    constexpr int Actions = 1000;
    // Made before the thread starts, so m_aEpisodes does not grow while the recorder reads it.
    for (int i = 0; i < Actions; ++i)
        Episode(QString::number(i));
    std::atomic<bool> done { false };
    std::unique_ptr<QThread> recorder(QThread::create([&] {
        const int kinds[3] = { LASTACTION_PLAYED, LASTACTION_DOWNLOADED, LASTACTION_RATED };
        for (int i = 0; i < Actions; ++i)
            LumvioStatistics::AddLastAction(kinds[i % 3], m_aEpisodes[size_t(i)]);
        done = true;
    }));
    recorder->start();
    int reads = 0;
    // The second condition secures one pass of reads even if the recorder is done before the loop
    // begins.
    while (!done || reads == 0) {
        for (int kind : { LASTACTION_PLAYED, LASTACTION_DOWNLOADED, LASTACTION_RATED }) {
            const QStringList guids = Last(kind);
            EXPECT_LE(guids.size(), LASTACTION_LIST_SIZE);
            // The recorder may push the entry out between the two calls, so a null result is
            // accepted.
            if (Focusable* entry = guids.isEmpty()
                    ? nullptr
                    : LumvioStatistics::GetLastFocusableWithGUID(guids.first())) {
                EXPECT_FALSE(entry->GetFieldString(LASTACTION_TITLE, 0).isEmpty());
                entry->Release(nullptr);
            }
        }
        ++reads;
    }
    // The thread uses locals of this test and must have ended before they go. The last list is
    // also complete only then.
    recorder->wait();
    // Rated actions have i % 3 == 2, and the highest such i below 1000 is 998.
    EXPECT_EQ(Last(LASTACTION_RATED).first(), "-1;-1;" + QString::number(Actions - 2));
}

TEST_F(StatisticsTest, DamagedLastActionIsDeletedAtLoadAndTheRestRead)
{
    for (const char* guid : { "a", "b", "c" })
        LumvioStatistics::AddLastAction(LASTACTION_PLAYED, Episode(guid));
    StopController();
    QByteArray bytes = FileBytes(StorePath("LastActions"));
    const qsizetype first = bytes.indexOf("[80:");
    const qsizetype second = bytes.indexOf("[80:", first + 1);
    // One check covers both searches: without a first marker the second search starts at 0 and
    // fails too.
    ASSERT_GE(second, 0);
    const QByteArray flipped = "\x01\x02\x03\x04\x05\x06";
    // Six bytes replace six, so the file keeps its length and the neighbouring records their
    // places. The damaged one is that of "b".
    bytes.replace(second, flipped.size(), flipped);
    WriteFileBytes(StorePath("LastActions"), bytes);

    RenewRegistry();
    StartController();
    EXPECT_EQ(Last(LASTACTION_PLAYED), (QStringList { "-1;-1;c", "-1;-1;a" }));
    StopController();
    // The record is gone from the file itself and not just skipped while loading.
    EXPECT_FALSE(FileBytes(StorePath("LastActions")).contains(flipped)) << "deleted";
    RenewRegistry();
    StartController();
    EXPECT_EQ(Last(LASTACTION_PLAYED), (QStringList { "-1;-1;c", "-1;-1;a" }));
}
