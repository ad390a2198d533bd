// The desk-bar strip's episode tooltip over a real channel's episode.

#include "SubscriptionsSupport.h"

#include "media/SoundCtrlConstants.h"
#include "player/widgets/CLumvioDeskbarContentWnd.h"
#include "tabs/LumvioEpisodeTooltip.h"

#include <gtest/gtest.h>

namespace {

TEST_F(SubscriptionsTreeTest, DeskbarStrip_TheInformationLineTracksTheShownEpisode)
{
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://feeds.example/strip.xml"));
    auto* post = new PodcastItem;
    post->SetGUID(QStringLiteral("strip-1"));
    post->SetValueStr(PODCAST_POSTGUID, QStringLiteral("post-strip-1"), 1);
    post->SetValueStr(PODCAST_TITLE, QStringLiteral("Shown"), 1);
    post->SetValueStr(PODCAST_ENCLOSURE, QStringLiteral("http://media.example/s.mp3"), 1);
    // The episode is used as InsertEpisode returns it, not through the pointer passed in.
    PodcastItem* episode = InsertEpisode(channel->GetPostCtrl(0), post);
    // The playlist entry carries only this key, so the strip's tooltip can reach the episode only
    // if the lookup works.
    ASSERT_EQ(PodcastItem::GetPodcastItem_wGUID(episode->GetAssocGUID()), episode);

    // A playlist entry of that episode, as the playlist shows it in the strip.
    auto* entry = new Focusable(RELATION_PLAYLISTENTRY, nullptr);
    entry->SetValueStr(SoundCtrlConstants::PLAYABLE_TITLE, QStringLiteral("Shown"), 1);
    entry->SetValueStr(SoundCtrlConstants::PLAYABLE_EPISODEKEY, episode->GetAssocGUID(), 1);
    // The test's own hold keeps the entry alive while the strip shows it; the release at the end
    // matches it.
    entry->Reserve();
    CLumvioDeskbarContentWnd strip;
    // The information line needs room, or its rectangle would be empty and the mouse would have
    // nothing to point at.
    strip.resize(500, 40);
    strip.show();
    strip.SetPlayingFocusable(entry, 0);
    ASSERT_FALSE(strip.GetInfoRect().isEmpty());

    QTest::mouseMove(&strip, strip.GetInfoRect().center());
    ASSERT_NE(strip.GetTooltip(), nullptr);
    EXPECT_EQ(strip.GetTooltip()->GetTrackedItem(), episode);
    EXPECT_EQ(strip.GetTooltip()->GetRecord(), episode);

    // The strip drops the entry before the test gives up its hold on it.
    strip.SetPlayingFocusable(nullptr, 0);
    entry->Release(nullptr);
}

} // namespace
