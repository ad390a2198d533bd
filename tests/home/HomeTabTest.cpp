/*
 * Drives the Home tab's navigation with its web view left out: pages go in through Navigate or
 * through clicks on the rectangles the tab reports, and the tests read back the current page and
 * the back and forward lists. Listing pages differ only in the text after the question mark, so a
 * whole history can be compared as a list of letters. Further tests cover when two pages count as
 * the same, how kept pages hold their records, the crumb bar's layout and clicks, the start timer,
 * and the tab's registration as the global IHomeTab.
 */
#include "HomeTestSupport.h"

#include "home/CLumvioHomeTab.h"
#include "resources/LumvioSkin.h"

#include <QImage>
#include <QTest>

namespace {

PANELVIEWMESSAGE Request(
    int code, const QString& link = {}, const QString& search = {}, int index = 0)
{
    PANELVIEWMESSAGE request;
    request.m_nCommand = code;
    request.m_sFirstText = link;
    request.m_sSecondText = search;
    request.m_nHistoryIndex = index;
    return request;
}

// A page told apart by its link text.
PANELVIEWMESSAGE Listing(const QString& name)
{
    return Request(
        PVM_DIRECTORY_PAGE, QStringLiteral("http://d/scripts/getDirectoryListing_v2.php?") + name);
}

// Keeps what follows the first question mark of each link, so "...v2.php?A" gives "A". A page
// without one, such as the home page, gives an empty string and still counts as an entry.
QStringList Names(const QList<PANELVIEWMESSAGE*>& pages)
{
    QStringList names;
    for (const PANELVIEWMESSAGE* page : pages)
        names.append(page->m_sFirstText.section(u'?', 1));
    return names;
}

// Allocated on the heap because SetPath takes pointers; the tests also use the same pointers to
// ask GetCrumbRect for a crumb's place, and never delete them themselves.
PANELVIEWMESSAGE* Crumb(const QString& label, const QString& link = {})
{
    auto* crumb = new PANELVIEWMESSAGE(Request(PVM_DIRECTORY_PAGE, link));
    crumb->m_sThirdText = label;
    return crumb;
}

} // namespace

// The tab without its view: history, buttons and the bar.
class HomeTabTest : public HomePageTest {
protected:
    void SetUp() override
    {
        HomePageTest::SetUp();
        m_pTab = std::make_unique<CLumvioHomeTab>(nullptr, false);
        m_pTab->resize(900, 300);
        m_pTab->show();
    }
    void TearDown() override
    {
        m_pTab.reset();
        HomePageTest::TearDown();
    }
    void Go(const PANELVIEWMESSAGE& page, int mode = CLumvioHomeTab::NavNew)
    {
        // Callers often pass a temporary, which is gone once this returns, so the history can only
        // work if the tab keeps its own copy.
        m_pTab->Navigate(&page, mode);
    }
    void Press(const QRect& rect)
    {
        QTest::mouseClick(m_pTab.get(), Qt::LeftButton, {}, rect.center());
    }
    QString Current() const { return m_pTab->GetCurrentPage().m_sFirstText.section(u'?', 1); }

    std::unique_ptr<CLumvioHomeTab> m_pTab;
};

TEST_F(HomeTabTest, History_BackForwardAndNewPagesThroughTheButtons)
{
    // With nothing to go back to, the click leaves the tab on its initial page, command 0.
    Press(m_pTab->BackRect());
    EXPECT_EQ(m_pTab->GetCurrentPage().m_nCommand, 0);

    Go(Listing("A"));
    Go(Listing("B"));
    Go(Listing("C"));
    EXPECT_EQ(Names(m_pTab->GetBackHistory()), (QStringList { "A", "B" }));
    Press(m_pTab->BackRect());
    EXPECT_EQ(Current(), "B");
    EXPECT_EQ(Names(m_pTab->GetForwardHistory()), QStringList { "C" });
    Press(m_pTab->ForwardRect());
    EXPECT_EQ(Current(), "C");
    EXPECT_EQ(Names(m_pTab->GetBackHistory()), (QStringList { "A", "B" }));
    Press(m_pTab->BackRect());
    // Going back from C left B current with A behind it and C ahead. A new page pushes B and drops
    // C.
    Go(Listing("D"));
    EXPECT_TRUE(m_pTab->GetForwardHistory().isEmpty());
    EXPECT_EQ(Names(m_pTab->GetBackHistory()), (QStringList { "A", "B" }));

    // The same page again: rendered afresh, the history untouched.
    Go(Listing("D"));
    EXPECT_EQ(Names(m_pTab->GetBackHistory()), (QStringList { "A", "B" }));

    // A page equal to the latest back entry is not pushed twice.
    Go(Listing("B"), CLumvioHomeTab::NavInPlace);
    Go(Listing("E"));
    EXPECT_EQ(Names(m_pTab->GetBackHistory()), (QStringList { "A", "B" }));

    // Home, then Home again: one entry.
    Press(m_pTab->HomeRect());
    Press(m_pTab->HomeRect());
    EXPECT_EQ(m_pTab->GetCurrentPage().m_nCommand, PVM_HOME_PAGE);
    EXPECT_EQ(Names(m_pTab->GetBackHistory()), (QStringList { "A", "B", "E" }));
}

TEST_F(HomeTabTest, ServiceAnswer_ReplacesTheWaitingPageWithoutAnEntry)
{
    Go(Request(PVM_HOME_PAGE));
    Go(Request(PVM_TAG_LISTING_PAGE, {}, QStringLiteral("tag=news")));
    PANELVIEWMESSAGE answer = Request(PVM_TAG_LISTING_PAGE,
        QStringLiteral("http://d/scripts/getTagListing.php?tag=news&version=1.0"),
        QStringLiteral("tag=news"));
    answer.m_nAttachedObject = 1;
    // The answer has the waiting page's command and search text but adds a link and an attached
    // object. Taking its place means Back leads to the home page, not to the waiting one.
    Go(answer, CLumvioHomeTab::NavInPlace);
    EXPECT_EQ(m_pTab->GetCurrentPage().m_nAttachedObject, 1u);
    EXPECT_EQ(m_pTab->GetBackHistory().size(), 1);
    m_pTab->Back();
    EXPECT_EQ(m_pTab->GetCurrentPage().m_nCommand, PVM_HOME_PAGE);
}

TEST_F(HomeTabTest, SamePage_ByPageKind)
{
    const PANELVIEWMESSAGE a = Listing("A");
    PANELVIEWMESSAGE paged = a;
    paged.m_nHistoryIndex = 1;
    EXPECT_FALSE(CLumvioHomeTab::IsSamePage(a, paged));
    EXPECT_TRUE(CLumvioHomeTab::IsSamePage(a, a));
    const PANELVIEWMESSAGE ratingsHome = Request(PVM_RATINGS_PAGE,
        QStringLiteral("http://p/scripts/getRatingListing.php?command=gethome"),
        QStringLiteral("command=gethome"));
    // The comparison is not symmetric: a ratings page with the gethome command matches a bare
    // request only when it is the first argument.
    EXPECT_TRUE(CLumvioHomeTab::IsSamePage(ratingsHome, Request(PVM_RATINGS_PAGE)));
    EXPECT_FALSE(CLumvioHomeTab::IsSamePage(Request(PVM_RATINGS_PAGE), ratingsHome));
    EXPECT_TRUE(CLumvioHomeTab::IsSamePage(
        Request(PVM_HOME_PAGE), Request(PVM_HOME_PAGE, QStringLiteral("x"))));
    EXPECT_FALSE(
        CLumvioHomeTab::IsSamePage(Request(PVM_HOME_PAGE), Request(PVM_SEARCH_INSIDE_PAGE)));
}

TEST_F(HomeTabTest, SearchResults_EveryKeptCopyHoldsItsRecords)
{
    auto* episode = new CountedEpisode;
    episode->Reserve();
    PANELVIEWMESSAGE results = Request(PVM_SEARCH_INSIDE_PAGE, QStringLiteral("words"));
    results.m_aSelection.append(episode);
    Go(results);
    PANELVIEWMESSAGE second = results;
    second.m_nHistoryIndex = 1;
    Go(second);
    Go(Request(PVM_HOME_PAGE));
    // The back list holds both search pages here. Two steps back and one forward leave the second
    // current, the first behind it and the home page ahead.
    m_pTab->Back();
    m_pTab->Back();
    m_pTab->Forward();
    // The current page and the back entry (both search pages) hold the record once each;
    // the forward entry is the home page.
    EXPECT_EQ(episode->m_nHolds, 1 + 2);
    m_pTab.reset();
    // The local messages still list the episode but add no hold; what remains is the test's own
    // Reserve.
    EXPECT_EQ(episode->m_nHolds, 1);
    episode->Release(nullptr);
}

TEST_F(HomeTabTest, Bar_SpritesByStackAndCrumbsThatDoNotFit)
{
    LoadLumvioSkin();
    const QImage strip(QStringLiteral(":/bitmaps/190.png"));
    ASSERT_FALSE(strip.isNull());
    // The middle of the back button: the disabled sprite, then the enabled one.
    const auto backPixel
        = [this] { return m_pTab->grab().toImage().pixel(m_pTab->BackRect().left() + 13, 5 + 11); };
    EXPECT_EQ(backPixel(), strip.pixel(13, 11));
    Go(Listing("A"));
    Go(Listing("B"));
    EXPECT_EQ(backPixel(), strip.pixel(53 + 13, 11));

    const QString wide(200, u'W');
    QList<PANELVIEWMESSAGE*> path { Crumb(QStringLiteral("Home")), Crumb(wide),
        Crumb(QStringLiteral("Latest")) };
    m_pTab->SetPath(path);
    m_pTab->grab();
    // A label wider than 320 pixels gets a 336-pixel box.
    EXPECT_EQ(m_pTab->GetCrumbRect(path[1]).width(), 336);
    EXPECT_FALSE(m_pTab->GetEllipsisRect().isValid());

    // At 480 pixels the 336-pixel box leaves too little for all three crumbs: the first gives way
    // to the ellipsis and the last stays.
    m_pTab->resize(480, 300);
    m_pTab->grab();
    EXPECT_TRUE(m_pTab->GetEllipsisRect().isValid());
    EXPECT_FALSE(m_pTab->GetCrumbRect(path[0]).isValid());
    EXPECT_TRUE(m_pTab->GetCrumbRect(path[2]).isValid());
}

TEST_F(HomeTabTest, Crumbs_PressedAndReleasedOnThemselvesNavigate)
{
    QList<PANELVIEWMESSAGE*> path {
        Crumb(QStringLiteral("Directory"),
            QStringLiteral("http://d/scripts/getDirectoryListing_v2.php")),
        Crumb(QStringLiteral("Site"), QStringLiteral("http://d/scripts/getSiteListing_v2.php?s=1"))
    };
    path[1]->m_nAttachedObject = 1;
    m_pTab->SetPath(path);
    m_pTab->grab();
    const QRect first = m_pTab->GetCrumbRect(path[0]);
    const QRect second = m_pTab->GetCrumbRect(path[1]);
    // A press on one crumb released on another must not navigate, so the command is still 0.
    QTest::mousePress(m_pTab.get(), Qt::LeftButton, {}, first.center());
    QTest::mouseRelease(m_pTab.get(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(m_pTab->GetCurrentPage().m_nCommand, 0);
    Press(second);
    EXPECT_EQ(m_pTab->GetCurrentPage().m_nParam, 1);
    EXPECT_EQ(m_pTab->GetCurrentPage().m_nAttachedObject, 0u);
}

TEST_F(HomeTabTest, StartTimer_ShowsTheHomePageOnce)
{
    // Nothing here navigates; the tab does it by itself while events are pumped, and the initial
    // empty page leaves no back entry.
    ASSERT_TRUE(PumpUntil([this] { return m_pTab->GetCurrentPage().m_nCommand == PVM_HOME_PAGE; }));
    EXPECT_TRUE(m_pTab->GetBackHistory().isEmpty());
}

TEST_F(HomeTabTest, FrameManagerReachesItAsTheHomeTabWhileItLives)
{
    EXPECT_EQ(m_pTab->objectName(), QStringLiteral("1108"));
    IHomeTab* registered = IHomeTab::GetHomeTab();
    ASSERT_EQ(registered, static_cast<IHomeTab*>(m_pTab.get()));
    const PANELVIEWMESSAGE a = Listing("A");
    const PANELVIEWMESSAGE b = Listing("B");
    registered->Navigate(&a, CLumvioHomeTab::NavNew);
    registered->Navigate(&b, CLumvioHomeTab::NavInPlace);
    EXPECT_EQ(Current(), QStringLiteral("B"));
    EXPECT_TRUE(m_pTab->GetBackHistory().isEmpty());
    // A tab without its view has nothing to refresh.
    EXPECT_EQ(m_pTab->GetHTMLView(), nullptr);
    registered->Refresh();
    // Destroying the tab must also clear the registration, or GetHomeTab would return a dangling
    // pointer.
    m_pTab.reset();
    EXPECT_EQ(IHomeTab::GetHomeTab(), nullptr);
}
