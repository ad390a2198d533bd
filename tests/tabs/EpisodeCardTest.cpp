/*
 * Checks the card shown for an episode: where it lands on the screen, what texts it holds and
 * which records it marks read. Placement is a table of cases run against the static PlaceCard, so
 * it needs no window. The other tests share a fixture that makes a tip under the owner window,
 * hand it records through SetItem and then read its members directly.
 */
#include "EpisodeListSupport.h"
#include "tabs/LumvioEpisodeTooltip.h"

#include <gtest/gtest.h>

namespace {

struct PlaceCase {
    const char* name;
    QRect rcWorkArea;
    QPoint ptPointer;
    // True tries the right of the pointer first, false the left. With bCentre the card is centred
    // on the pointer's y, otherwise its top is at that y.
    bool bBeside;
    bool bCentre;
    QPoint ptExpected;
};

class CardPlacement : public ::testing::TestWithParam<PlaceCase> { };

// The card is 300 by 200 and keeps 20 pixels from the pointer. From (100, 500), centred, x = 100 +
// 20 = 120 and y = 500 - 200 / 2 = 400. From x = 1800 the right side would end at 2120, past 1920,
// so x = 1800 - 20 - 300 = 1480.
TEST_P(CardPlacement, StaysOnThePointersScreen)
{
    const PlaceCase& c = GetParam();
    EXPECT_EQ(LumvioEpisodeTooltip::PlaceCard(
                  c.ptPointer, QSize(300, 200), c.rcWorkArea, c.bBeside, c.bCentre),
        c.ptExpected);
}

// The areas meet at x = 0 and x = 1920, so using a neighbour's edges, or taking 0 as the left
// limit, gives a different point.
const QRect First(0, 0, 1920, 1080);
const QRect RightOfFirst(1920, 0, 1280, 1024);
const QRect LeftOfFirst(-1280, 0, 1280, 1024);

// Near the bottom, 1000 - 100 + 200 = 1100 passes 1080, so the card goes above: 1000 - 20 - 200 =
// 780. From x = -1200 the left side would start at -1520, before -1280, so it goes right, to
// -1180.
INSTANTIATE_TEST_SUITE_P(Screens, CardPlacement,
    ::testing::Values(
        PlaceCase { "FirstScreen_RightOfPointer", First, { 100, 500 }, true, true, { 120, 400 } },
        PlaceCase {
            "FirstScreen_NearRightEdge_GoesLeft", First, { 1800, 500 }, true, true, { 1480, 400 } },
        PlaceCase {
            "FirstScreen_NearBottom_GoesAbove", First, { 100, 1000 }, true, true, { 120, 780 } },
        PlaceCase { "SecondScreen_NotTheFirstsEdge", RightOfFirst, { 2000, 500 }, true, true,
            { 2020, 400 } },
        PlaceCase { "SecondScreen_NearItsRightEdge_GoesLeft", RightOfFirst, { 3150, 500 }, true,
            true, { 2830, 400 } },
        PlaceCase { "NegativeX_NearItsRightEdge_GoesLeft", LeftOfFirst, { -50, 500 }, true, true,
            { -370, 400 } },
        PlaceCase { "NegativeX_NearItsLeftEdge_StaysRight", LeftOfFirst, { -1270, 500 }, true, true,
            { -1250, 400 } },
        PlaceCase { "AwayFromPointer_Left", First, { 1000, 500 }, false, false, { 680, 500 } },
        PlaceCase { "AwayFromPointer_NegativeX_Right", LeftOfFirst, { -1200, 500 }, false, false,
            { -1180, 500 } }),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

class EpisodeCard : public EpisodeListTest {
protected:
    void SetUp() override
    {
        EpisodeListTest::SetUp();
        m_pTip = LumvioEpisodeTooltip::CreateTooltip(0, 0, 1, &m_owner);
    }
    LumvioEpisodeTooltip* m_pTip = nullptr;
};

TEST_F(EpisodeCard, Texts_ArePlainAndCut)
{
    const QString longText(400, u'w');
    PodcastItem* episode
        = Episode(QStringLiteral("C++ Weekly &amp; a%20b <img src=\"file:///etc/hostname\">"),
            QStringLiteral("http://x/c.mp3"), 0, 2048, longText);
    episode->SetValueStr(PODCAST_SOURCECHANNEL, QStringLiteral("Shows & Tells"), 1);
    m_pTip->SetItem(episode, 0);
    EXPECT_EQ(CEpisodeListItem::ShownText(m_pTip->m_sTitle), QStringLiteral("C++ Weekly & a b"));
    // 300 of the 400 characters stay, plus the three dots.
    EXPECT_EQ(m_pTip->m_sDescription.size(), 303);
    EXPECT_TRUE(m_pTip->m_sDescription.endsWith(QStringLiteral("...")));
    EXPECT_EQ(CEpisodeListItem::ShownText(m_pTip->m_sSource), QStringLiteral("Shows & Tells"));
    EXPECT_EQ(m_pTip->m_sLink, QStringLiteral("http://x/c.mp3"));
    EXPECT_EQ(m_pTip->m_sSize, QStringLiteral("2 KBs"));
    EXPECT_TRUE(m_pTip->m_sDateLine.endsWith(QStringLiteral(" in ")));

    // A title wider than 340 pixels wraps, and the card is at least 310 wide.
    PodcastItem* wide = Episode(QString(60, u'W') + QStringLiteral(" ") + QString(60, u'W'));
    m_pTip->SetItem(wide, 0);
    m_pTip->LayOut();
    EXPECT_GE(m_pTip->width(), 310);
    EXPECT_GT(m_pTip->GetTitleRect().height(), QFontMetrics(m_pTip->font()).height());

    // Another kind of record leaves the texts as they were: after hiding, none.
    m_pTip->HideTooltip();
    auto* channelRecord = new Focusable(RELATION_CHANNEL, nullptr);
    m_pTip->SetItem(channelRecord, 0);
    EXPECT_TRUE(m_pTip->m_sTitle.isEmpty());
    m_pTip->SetItem(nullptr, 0);
    delete channelRecord;
}

TEST_F(EpisodeCard, RestingOnATextPost_MarksItRead_NotAnEpisode)
{
    PodcastItem* post = Episode(QStringLiteral("Post"), {}, FOCUSABLE_STATUS_UNREAD);
    PodcastItem* episode = Episode(
        QStringLiteral("Episode"), QStringLiteral("http://x/e.mp3"), FOCUSABLE_STATUS_UNREAD);
    m_pTip->m_nReadDelay = 10;
    m_pTip->SetItem(episode, 0);
    // This wait also ends if the timer never started, so the check of the unread flag after it is
    // what decides.
    ASSERT_TRUE(WaitFor([this] { return !m_pTip->IsReadTimerRunning(); }));
    EXPECT_TRUE(episode->GetFocusableStatus() & FOCUSABLE_STATUS_UNREAD);
    m_pTip->SetItem(post, 0);
    ASSERT_TRUE(
        WaitFor([post] { return !(post->GetFocusableStatus() & FOCUSABLE_STATUS_UNREAD); }));
}

} // namespace
