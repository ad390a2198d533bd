/*
 * Checks the page that shows one episode, and what its links may do when clicked. Page tests make
 * an episode, have the panel build its HTML and inspect the result through helpers that read
 * attributes, visible text and active content. Link tests feed addresses to the panel's navigation
 * handler and compare what reached the desktop with an exact, ordered list. Every simulated click
 * must be cancelled, so a refused link and an obeyed one differ only in their side effects.
 */
#include "HomeTestSupport.h"

#include "controls/ControlsConstants.h"
#include "home/PostContentPanel.h"
#include "items/ChannelItem.h"

#include <QFile>
#include <QUrl>

namespace {

// Makes a record on the heap that the caller owns; passing it to Build hands over that ownership.
// With no content argument the description is stored empty.
PodcastItem* Episode(const QString& title, const QString& enclosure, const QString& content = {})
{
    auto* episode = new PodcastItem;
    episode->SetFullyLoaded(1);
    episode->SetValueStr(PODCAST_TITLE, title, 1);
    episode->SetValueStr(PODCAST_ENCLOSURE, enclosure, 1);
    episode->SetValueStr(PODCAST_DESC, content, 1);
    return episode;
}

} // namespace

class PostContentTest : public HomePageTest {
protected:
    // Deletes the record once the page string exists, so a test must set every field beforehand
    // and must not use its pointer afterwards.
    QString Build(Focusable* record)
    {
        const QString page = PostContentPanel::BuildPage(record);
        delete record;
        return page;
    }
    // A click on a link of the post page.
    void Click(const QString& link)
    {
        // Starts at 0 so that the 1 expected below can only come from the handler. This holds for
        // refused addresses too: the view must never navigate away from the post page by itself.
        int cancel = 0;
        m_panel.OnBeforeNavigate2(
            link, HTML_NAV_FROM_PAGE | HTML_NAV_LINK_CLICKED, {}, {}, {}, &cancel);
        EXPECT_EQ(cancel, 1) << link.toStdString();
    }

    PostContentPanel m_panel;
    DesktopCatcher m_desktop;
};

TEST_F(PostContentTest, HostileEpisode_NothingActiveAndTextsEscaped)
{
    // Each piece tries a different way in: script, frame, meta refresh, event handler, the panel's
    // own command addresses and a javascript link. The last link is harmless but carries a lone
    // quote in another attribute, and it has to survive the filtering.
    const QString content = QStringLiteral(
        "<p>Show notes</p><script>alert(1)</script>"
        "<iframe src='http://evil.example/frame'></iframe>"
        "<meta http-equiv='refresh' content='0;url=http://evil.example/refresh'>"
        "<img src='http://img.example/a.png' onerror='alert(2)'>"
        "<a href='openext:/bin/sh'>run</a><a href='subscribe:http://evil.example/f'>sub</a>"
        "<a href='javascript:alert(3)'>js</a><a href=\"http://ok.example/\" x='\"'>ok</a>");
    PodcastItem* episode = Episode(QStringLiteral("C++ <b>\"quoted\"</b> &amp;"),
        QStringLiteral("javascript:alert(4)//x.png"), content);
    // The fields around the description come from the feed as well, so the link, channel name and
    // file type carry markup or script of their own.
    episode->SetValueStr(PODCAST_LINK, QStringLiteral("javascript:alert(5)"), 1);
    episode->SetValueStr(PODCAST_SOURCECHANNEL, QStringLiteral("<script>x</script>"), 1);
    episode->SetValueStr(PODCAST_FILETYPE, QStringLiteral("audio/'><script>"), 1);
    const QString page = Build(episode);
    EXPECT_EQ(ActiveContent(page), QStringList());
    const QStringList links = AttributeValues(page, QStringLiteral("href"));
    // Click acts on openext: and subscribe: addresses as commands, so a post's text must not be
    // able to bring such links into the page.
    for (const QString& link : links) {
        EXPECT_FALSE(link.startsWith(QLatin1String("openext:"))) << link.toStdString();
        EXPECT_FALSE(link.startsWith(QLatin1String("subscribe:"))) << link.toStdString();
    }
    EXPECT_TRUE(links.contains(QStringLiteral("http://ok.example/")));
    const QString text = VisibleText(page);
    // The title's tags appear as literal characters, while its &amp; reads as a single &, so the
    // entity is not escaped a second time.
    EXPECT_TRUE(text.contains(QStringLiteral("C++ <b>\"quoted\"</b> &"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<script>x</script>")));
    // The post's own http image stays.
    EXPECT_TRUE(AttributeValues(page, QStringLiteral("src"))
                    .contains(QStringLiteral("http://img.example/a.png")));
}

TEST_F(PostContentTest, EpisodeRows_EnclosureSectionByCase)
{
    // An episode without an enclosure gets no enclosure section at all.
    EXPECT_FALSE(
        Build(Episode(QStringLiteral("Text"), {})).contains(QLatin1String("Enclosure Info")));
    EXPECT_TRUE(Build(Episode(QStringLiteral("P"), QStringLiteral("http://a/pic.png")))
                    .contains(QLatin1String("<center><img src=\"http://a/pic.png\"></center>")));
    // The image extension is matched by case: .png is shown inline, .PNG is not.
    EXPECT_FALSE(Build(Episode(QStringLiteral("P"), QStringLiteral("http://a/pic.PNG")))
                     .contains(QLatin1String("<center><img")));

    // 20 characters of host part, 126 letters and 4 of extension make 150. The link keeps the
    // whole address, while the visible text keeps the first 50 and last 50 characters around three
    // dots.
    const QString longAddress
        = QStringLiteral("http://host.example/") + QString(126, u'a') + QStringLiteral(".mp3");
    ASSERT_EQ(longAddress.size(), 150);
    PodcastItem* played = Episode(QStringLiteral("My%20Show+1"), longAddress);
    played->SetValueDate(14, OleDateTime::GetCurrentTime(), 1);
    // The stored count is 0, yet the page is expected to say 1 times once a date is set in field
    // 14.
    played->SetValueInt(9, 0, 1);
    const QString page = Build(played);
    EXPECT_TRUE(AttributeValues(page, QStringLiteral("href")).contains(longAddress));
    const QString text = VisibleText(page);
    EXPECT_TRUE(
        text.contains(longAddress.left(50) + QStringLiteral("...") + longAddress.right(50)));
    EXPECT_TRUE(text.contains(QStringLiteral(": 1 times")));
    // Percent codes in the title are decoded but a plus sign stays: My%20Show+1 reads My Show+1.
    EXPECT_TRUE(text.contains(QStringLiteral("My Show+1")));

    PodcastItem* failed = Episode(QStringLiteral("F"), QStringLiteral("http://a/f.mp3"));
    failed->SetFocusableStatus(0x1000);
    // The error text has angle brackets, so finding them in the visible text shows that it was
    // escaped too.
    failed->SetValueStr(12, QStringLiteral("404 <gone>"), 1);
    EXPECT_TRUE(VisibleText(Build(failed))
                    .contains(QStringLiteral("Failed to download at last try (404 <gone>)")));
}

TEST_F(PostContentTest, NoRecord_TheHintPage)
{
    // A null record is a valid argument: the panel writes its hint page to the page file, which is
    // read back here.
    m_panel.ShowFocusable(nullptr);
    QFile file(PostContentPanel::PageFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Focus on an episode to see more"));
}

TEST_F(PostContentTest, OpenExt_OnlyMediaFilesAndFoldersInsideTheDownloadFolders)
{
    const QString downloads = m_dir.path() + QStringLiteral("/Downloads");
    QDir().mkpath(downloads + QStringLiteral("/Show"));
    SetText(Setting::DownloadBase, downloads);
    // The files must really exist, so that a refusal below comes from their type or place and not
    // from their absence.
    const auto touch = [](const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    };
    touch(downloads + QStringLiteral("/Show/ep 1.mp3"));
    touch(downloads + QStringLiteral("/Show/run.sh"));
    touch(m_dir.path() + QStringLiteral("/outside.mp3"));

    // The space travels as %20 and has to be decoded before the file is looked up; the slashes are
    // left as they are. The next click passes a folder unencoded.
    Click(QStringLiteral("openext:")
        + QUrl::toPercentEncoding(downloads + QStringLiteral("/Show/ep 1.mp3"), "/"));
    Click(QStringLiteral("openext:") + downloads + QStringLiteral("/Show"));
    // In turn: a script inside the folder, a media file outside it, a file that does not exist, a
    // path that starts with the download folder but climbs out to the existing outside.mp3, and a
    // system program. A plain prefix comparison would let the fourth one through.
    for (const QString& path :
        { downloads + QStringLiteral("/Show/run.sh"), m_dir.path() + QStringLiteral("/outside.mp3"),
            downloads + QStringLiteral("/missing.mp3"),
            downloads + QStringLiteral("/Show/../../outside.mp3"), QStringLiteral("/bin/sh") })
        Click(QStringLiteral("openext:") + path);
    EXPECT_EQ(m_desktop.m_aOpened,
        (QStringList { QUrl::fromLocalFile(downloads + QStringLiteral("/Show/ep 1.mp3")).toString(),
            QUrl::fromLocalFile(downloads + QStringLiteral("/Show")).toString() }));
}

TEST_F(PostContentTest, Links_SubscribeOnceThenWarnAndWebAddressesGoOut)
{
    StartController();
    SetBool(Setting::AutoSubscribe, 1);
    const QString feed = QStringLiteral("http://feeds.example/opml-feed.xml");
    Click(QStringLiteral("subscribe:") + feed);
    // The channel appears only after events have run. Without this wait the second click could
    // come before the feed exists and would not meet the duplicate check.
    ASSERT_TRUE(PumpUntil([&] { return MainResourcesCtrl::DoesPodcastExist(feed) != nullptr; }));
    Click(QStringLiteral("subscribe:") + feed);
    // One box after two clicks means that the first subscription asked nothing and only the
    // duplicate brought a message.
    ASSERT_EQ(m_pBoxes->AskedBoxes().size(), 1);
    EXPECT_EQ(m_pBoxes->AskedBoxes()[0].text,
        QStringLiteral("Feed with given address already exists inside Lumvio"));

    // Web addresses leave for the desktop with their query intact, even one naming a media file.
    // The javascript and file addresses are cancelled by Click's check and must be missing from
    // the list.
    Click(QStringLiteral("http://media.example/show.mp3?token=1"));
    Click(QStringLiteral("https://www.example.com/page"));
    Click(QStringLiteral("javascript:alert(1)"));
    Click(QStringLiteral("file:///etc/passwd"));
    EXPECT_EQ(m_desktop.m_aOpened,
        (QStringList { "http://media.example/show.mp3?token=1", "https://www.example.com/page" }));
}
