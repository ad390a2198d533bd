#include "EpisodeListSupport.h"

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

} // namespace
