#include "EpisodeListSupport.h"
#include "database/ABrixDB.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// What a store keeps of each record once its holders let go, as after a start-up load.
constexpr int Kept[] = { FIELD_STATUS, PODCAST_POSTGUID };

// A fill reads of each stored record only what sorting and the columns need; a row reads
// the rest (texts, rating) when it is first drawn.
TEST_F(EpisodeListTest, Fill_FromRecordsNotLoaded_SortsAndShowsColumnsAndDrawnRowsReadTheRest)
{
    struct Made {
        const char* sTitle;
        qint64 nSize;
        int nDuration;
        double dRating;
    };
    const std::array<Made, 3> made { { { "Middle", 5 << 20, 600, 4.0 },
        { "Large", 9 << 20, 0, 2.0 }, { "Small", 1 << 20, 0, 0.0 } } };
    QList<PodcastItem*> records;
    for (const Made& m : made) {
        PodcastItem* episode
            = Episode(QString::fromLatin1(m.sTitle), QStringLiteral("http://x/e.mp3"), 0, m.nSize);
        episode->SetValueInt(PODCAST_DURATION, m.nDuration, 1);
        episode->SetValueDouble(PODCAST_RATING, m.dRating, 1);
        ASSERT_TRUE(episode->SaveFocusable());
        records.append(episode);
    }
    for (PodcastItem* episode : std::as_const(records)) {
        episode->Reserve();
        ASSERT_EQ(episode->ReleaseToStoreHold(Kept), 1);
        ASSERT_FALSE(episode->IsFullyLoaded(0));
        ASSERT_EQ(episode->GetFieldLong(PODCAST_FILESIZE), -1);
    }

    const int factor = Preferences::GetCurrentPreferencesIntValue(Setting::ListOrderFactor);
    Preferences::SetCurrentPreferencesIntValue(Setting::ListOrderFactor, EPISODE_ORDER_SIZE);
    Preferences::SetCurrentPreferencesBoolValue(Setting::ListOrderDirection, 1);
    m_pList->m_bAscending = 1;
    Fill(Store());
    ASSERT_EQ(m_pList->GetRowCount(), 3);
    const QList<LumListColumn*>& columns = m_pList->GetColumns();
    EXPECT_FALSE(columns[EPISODE_COLUMN_SIZE]->m_bHidden);
    EXPECT_FALSE(columns[EPISODE_COLUMN_DURATION]->m_bHidden);
    EXPECT_FALSE(columns[EPISODE_COLUMN_RATING]->m_bHidden);
    const qint64 sizes[] = { 1 << 20, 5 << 20, 9 << 20 };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Row(i)->m_nSize, sizes[i]) << i;
        // Nothing drawn yet: the long texts were not read.
        EXPECT_FALSE(Row(i)->GetRecord()->IsFullyLoaded(0)) << i;
    }
    EXPECT_EQ(Row(1)->GetDurationText(), QStringLiteral("10:00"));

    Paint();
    const int ratings[] = { -1, 4, 2 };
    const char* const titles[] = { "Small", "Middle", "Large" };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Row(i)->m_nRating, ratings[i]) << i;
        EXPECT_EQ(Row(i)->m_sTitle, QString::fromLatin1(titles[i])) << i;
        EXPECT_EQ(Row(i)->m_sDescription, QStringLiteral("About it")) << i;
    }
    Preferences::SetCurrentPreferencesIntValue(Setting::ListOrderFactor, factor);
}

// Most episodes have no duration: a fill learns that once from the store, and it holds
// until the store's file changes.
TEST_F(EpisodeListTest, Fill_FieldARecordLacks_ShowsOnceTheRecordOrItsSlotGetsIt)
{
    PodcastItem* changed = Episode(QStringLiteral("Changed"), QStringLiteral("http://x/c.mp3"));
    PodcastItem* written = Episode(QStringLiteral("Written"), QStringLiteral("http://x/w.mp3"));
    auto dropToStoreHold = [](Focusable* record) {
        record->Reserve();
        ASSERT_EQ(record->ReleaseToStoreHold(Kept), 1);
        ASSERT_FALSE(record->IsFieldActive(PODCAST_DURATION, 0));
    };
    auto durationOf = [this](Focusable* record) {
        for (CLumvioListItem* row : m_pList->GetRows()) {
            auto* episodeRow = static_cast<CEpisodeListItem*>(row);
            if (episodeRow->GetRecord() == record)
                return episodeRow->m_nDuration;
        }
        return -2;
    };
    dropToStoreHold(changed);
    dropToStoreHold(written);
    for (int fill = 0; fill < 2; ++fill) {
        Fill(Store());
        ASSERT_EQ(m_pList->GetRowCount(), 2);
        EXPECT_LE(durationOf(changed), 0) << fill;
        EXPECT_LE(durationOf(written), 0) << fill;
    }

    // The record gets a duration and lets it go again: the store has it.
    Fill(nullptr);
    changed->SetValueInt(PODCAST_DURATION, 600, 1);
    ASSERT_TRUE(changed->SaveFocusable());
    dropToStoreHold(changed);
    Fill(Store());
    EXPECT_EQ(durationOf(changed), 600);

    // Another object writes the record's slot after the fill.
    Fill(nullptr);
    ABrixDB* file = Store()->m_pDB;
    Focusable copy(-1, nullptr);
    copy.SetDBSlotIndex(written->GetDBSlotIndex());
    ASSERT_EQ(file->readFocusableSlot(&copy, nullptr, nullptr), 1);
    copy.SetValueInt(PODCAST_DURATION, 1200, 1);
    ASSERT_EQ(file->writeFocusableSlot(&copy, nullptr, nullptr), 1);
    Fill(Store());
    EXPECT_EQ(durationOf(written), 1200);
    EXPECT_EQ(durationOf(changed), 600);
}

} // namespace
