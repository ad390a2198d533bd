// The Home tab's page in the real web engine, kept true while the program works: boxes
// replaced in place, their links acting on what they show, the playlist cleared and a
// play to the end logged.

#include "HomeTestSupport.h"

#include "controller/CLumvioMenu.h"
#include "controller/ControllerCommands.h"
#include "controller/ControllerConstants.h"
#include "controller/LumvioStatistics.h"
#include "controls/HtmlEngineBrowser.h"
#include "download/ComRequest.h"
#include "download/DownloadConstants.h"
#include "home/CLumvioHomeTabHTMLView.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "media/SoundCtrl.h"
#include "media/SoundCtrlConstants.h"
#include "player/PlayerConstants.h"
#include "player/PlayerEngine.h"
#include "player/PlayerInstance.h"
#include "player/widgets/PlayListConstants.h"
#include "player/widgets/PlayListCtrl.h"
#include "posts/PostCtrl.h"

#include <QDataStream>
#include <QFile>
#include <QTest>

#include <cmath>

namespace {

constexpr int LoadWaitMs = 60000;
// How long a box is given to change after the change was announced.
constexpr int ChangeWaitMs = 10000;

void PumpFor(int milliseconds)
{
    PumpUntil([] { return false; }, milliseconds);
}

QVariant Script(CFixHtmlView* view, const QString& script)
{
    QVariant result;
    bool done = false;
    view->GetEngineBrowser()->RunScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return done; }, LoadWaitMs));
    return result;
}

// A mono 16-bit WAV file of a tone.
bool WriteTone(const QString& path, double seconds)
{
    constexpr int Rate = 8000;
    const int samples = int(seconds * Rate);
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(Rate) << quint32(Rate * 2)
        << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    for (int i = 0; i < samples; ++i)
        out << qint16(8000 * std::sin(2 * M_PI * 440 * i / Rate));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class HomeLiveTest : public HomePageTest {
protected:
    void SetUp() override
    {
        HomePageTest::SetUp();
        StartController();
        m_pHome = std::make_unique<CLumvioHomeTabHTMLView>(nullptr);
        ASSERT_TRUE(m_pHome->Create(QRect(0, 0, 1000, 900), nullptr, 1105));
        m_pHome->resize(1000, 900);
        m_pHome->show();
    }
    void TearDown() override
    {
        m_pHome.reset();
        StopSound();
        HomePageTest::TearDown();
    }

    // A new unread episode, newer than those made before it, in the store.
    PodcastItem* NewEpisode(const QString& title)
    {
        return StoredEpisode(title,
            QStringLiteral("http://127.0.0.1:9/") + QString(title).replace(u' ', u'_')
                + QStringLiteral(".mp3"),
            QString(), FOCUSABLE_STATUS_UNREAD | EPISODE_STATUS_NEW);
    }

    void AskHome()
    {
        PANELVIEWMESSAGE home;
        home.m_nCommand = PVM_HOME_PAGE;
        m_pHome->ShowPage(&home);
    }
    bool HomeLoaded()
    {
        return PumpUntil(
            [&] {
                return !m_pHome->IsLoading()
                    && m_pHome->GetLocationURL().endsWith(QLatin1String("home.html"))
                    && Script(m_pHome.get(),
                        QStringLiteral("document.readyState === 'complete' && "
                                       "document.getElementById('LastActionsTable') !== null"))
                           .toBool();
            },
            LoadWaitMs);
    }
    // The text of the element with that id, "" when there is none.
    QString Text(const QString& id)
    {
        return Script(m_pHome.get(),
            QStringLiteral("(function() { var e = document.getElementById('%1');"
                           " return e ? e.innerText : ''; })()")
                .arg(id))
            .toString();
    }
    // The titles of the items the latest box with that id lists, in order.
    QStringList Listed(const QString& id)
    {
        return Script(m_pHome.get(),
            QStringLiteral("Array.from(document.querySelectorAll('#%1 .ItemTitle'))"
                           ".map(function(e) { return e.innerText.trim(); }).join('|')")
                .arg(id))
            .toString()
            .split(u'|', Qt::SkipEmptyParts);
    }
    bool Shows(const QString& id, const QStringList& titles)
    {
        return PumpUntil([&] { return Listed(id) == titles; }, ChangeWaitMs);
    }
    // Clicks the first link the selector finds, as the user does.
    void Click(const QString& selector)
    {
        const QStringList centre = Script(m_pHome.get(),
            QStringLiteral("(function() { var a = document.querySelector(\"%1\");"
                           " if (!a) return ''; a.scrollIntoView({block: 'center'});"
                           " var r = a.getClientRects()[0];"
                           " return (r.left + 3) + ',' + (r.top + r.height / 2); })()")
                .arg(selector))
                                       .toString()
                                       .split(u',');
        ASSERT_EQ(centre.size(), 2) << selector.toStdString();
        QWidget* target = m_pHome->GetBrowser()->focusProxy();
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {},
            QPoint(int(centre[0].toDouble()), int(centre[1].toDouble())));
    }
    // The refresh notification the subscriptions controller sends its panels.
    void Refresh() { m_pHome->OnSendPanelMessage(PVNM_REFRESH, 0, 0); }

    // The playlist controller and its panel, as the player tab has them.
    void StartSound()
    {
        SoundCtrl::Start();
        m_pSound = SoundCtrl::GetInstance();
        ASSERT_NE(m_pSound, nullptr);
        m_pPlayList = std::make_unique<PlayListCtrl>();
        m_pPlayList->resize(400, 300);
        m_pPlayList->grab();
        PumpFor(20);
    }
    void StopSound()
    {
        if (PlayerEngine::GetEngine()) {
            PlayerEngine::GetEngine()->CloseAllInstances();
            PlayerEngine::End();
            PlayerInstance::SetAudioSinkDescription(QString());
        }
        m_pPlayList.reset();
        PlayListCtrl::SetTimerScale(1.0);
        if (m_pSound) {
            QPointer<QThread> thread = m_pSound->GetQThread();
            m_pSound->CloseResourceCtrl();
            EXPECT_TRUE(PumpUntil([&] { return thread.isNull(); }, 30000));
            m_pSound = nullptr;
        }
    }
    // An entry of the playlist made of the episode, as the play command makes it, that
    // plays the file; announced to the panel as the controller announces it.
    Focusable* AddToPlaylist(PodcastItem* episode, const QString& file)
    {
        Focusable* entry = m_pSound->AddPlayable(episode, 0);
        EXPECT_NE(entry, nullptr);
        if (!entry)
            return nullptr;
        entry->SetValueStr(SoundCtrlConstants::PLAYABLE_PATH, file, 1);
        GlobalResourceCtrl::SendRC2PanelMessage(m_pSound, PVNM_ITEM_ADDED, PVNK_ADDED, entry);
        return entry;
    }
    int PlaylistCount()
    {
        m_pSound->LockResource();
        const int count = int(m_pSound->GetFocusables().size());
        m_pSound->UnLockResource();
        return count;
    }

    std::unique_ptr<CLumvioHomeTabHTMLView> m_pHome;
    SoundCtrl* m_pSound = nullptr;
    std::unique_ptr<PlayListCtrl> m_pPlayList;
};

TEST_F(HomeLiveTest, LatestBoxes_ReplacedInPlaceAndTheirLinksActOnWhatTheyShow)
{
    PodcastItem* a = NewEpisode(QStringLiteral("Episode A"));
    MainResourcesCtrl::UpdateLatestPosts(0, { a });
    AskHome();
    ASSERT_TRUE(HomeLoaded());
    EXPECT_EQ(Listed(QStringLiteral("LATESTAUDIOS")), QStringList({ "Episode A" }));

    // New episodes while the page shows: the controller's refresh replaces the box.
    PodcastItem* b = NewEpisode(QStringLiteral("Episode B"));
    MainResourcesCtrl::UpdateLatestPosts(0, { b });
    EXPECT_TRUE(Shows(QStringLiteral("LATESTAUDIOS"), { "Episode B", "Episode A" }))
        << Listed(QStringLiteral("LATESTAUDIOS")).join(u'|').toStdString();

    // One more while the page is being shown again: the box follows once the page came.
    AskHome();
    PodcastItem* c = NewEpisode(QStringLiteral("Episode C"));
    MainResourcesCtrl::UpdateLatestPosts(0, { c });
    ASSERT_TRUE(HomeLoaded());
    EXPECT_TRUE(Shows(QStringLiteral("LATESTAUDIOS"), { "Episode C", "Episode B", "Episode A" }))
        << Listed(QStringLiteral("LATESTAUDIOS")).join(u'|').toStdString();

    // "Delete all" asks about, and deletes, exactly the episodes the box lists.
    const QStringList shown = Listed(QStringLiteral("LATESTAUDIOS"));
    m_pBoxes->QueueAnswer(IDYES);
    const qsizetype asked = m_pBoxes->AskedBoxes().size();
    Click(QStringLiteral("#LATESTAUDIOS a[href^='deletelisteditems:']"));
    ASSERT_TRUE(PumpUntil([&] { return m_pBoxes->AskedBoxes().size() > asked; }, ChangeWaitMs));
    EXPECT_EQ(m_pBoxes->AskedBoxes().last().text,
        QStringLiteral("Delete the %1 listed items?").arg(shown.size()));
    EXPECT_TRUE(PumpUntil(
        [&] {
            return a->IsFocusableDeleted() && b->IsFocusableDeleted() && c->IsFocusableDeleted();
        },
        ChangeWaitMs));
    // The box lets them go at the next refresh.
    Refresh();
    EXPECT_TRUE(Shows(QStringLiteral("LATESTAUDIOS"), {}))
        << Listed(QStringLiteral("LATESTAUDIOS")).join(u'|').toStdString();
}

TEST_F(HomeLiveTest, LatestBox_RefreshNoticesInABurstReplaceItAtAPaceEndingOnTheLast)
{
    AskHome();
    ASSERT_TRUE(HomeLoaded());
    // Counts the box's replacements.
    Script(m_pHome.get(),
        QStringLiteral(
            "window.replaced = 0; new MutationObserver(function() { window.replaced++; })"
            ".observe(document.getElementById('LATESTAUDIOS'), {childList: true}); 1"));
    // A refresh of many channels: a new episode and a notice every few milliseconds.
    constexpr int Notices = 8;
    for (int i = 0; i < Notices; ++i) {
        MainResourcesCtrl::UpdateLatestPosts(0, { NewEpisode(QStringLiteral("Burst %1").arg(i)) });
        Refresh();
        PumpFor(60);
    }
    EXPECT_TRUE(PumpUntil(
        [&] {
            const QStringList listed = Listed(QStringLiteral("LATESTAUDIOS"));
            return !listed.isEmpty() && listed.first() == QStringLiteral("Burst 7");
        },
        ChangeWaitMs))
        << Listed(QStringLiteral("LATESTAUDIOS")).join(u'|').toStdString();
    const int replaced = Script(m_pHome.get(), QStringLiteral("window.replaced")).toInt();
    EXPECT_GE(replaced, 1);
    EXPECT_LE(replaced, 3) << "each notice laid the page out and drew it again";
}

TEST_F(HomeLiveTest, SideBoxes_WelcomeClosesLastActionTabsSwitchAndFollowNewActions)
{
    SetBool(Setting::WelcomeDone, 0);
    PodcastItem* episode = NewEpisode(QStringLiteral("Played One"));
    AskHome();
    ASSERT_TRUE(HomeLoaded());

    ASSERT_TRUE(
        Script(m_pHome.get(), QStringLiteral("document.querySelector('.WelcomeBox') !== null"))
            .toBool());
    Click(QStringLiteral(".WelcomeBox a[href^='closewelcomepanel:']"));
    EXPECT_TRUE(PumpUntil(
        [&] {
            return Script(m_pHome.get(),
                QStringLiteral("document.readyState === 'complete' && "
                               "document.getElementById('LastActionsTable') !== null && "
                               "document.querySelector('.WelcomeBox') === null"))
                .toBool();
        },
        ChangeWaitMs))
        << "the welcome panel stays after its close link";
    ASSERT_TRUE(HomeLoaded());

    Click(QStringLiteral("#LastActionsTable a[href='lastaction:played']"));
    EXPECT_TRUE(PumpUntil(
        [&] {
            return Text(QStringLiteral("LastActionsTable"))
                .contains(QLatin1String("There is no played podcast episode yet"));
        },
        ChangeWaitMs))
        << Text(QStringLiteral("LastActionsTable")).toStdString();

    // A play logged meanwhile shows in the tab on show at the next refresh.
    ASSERT_EQ(LumvioStatistics::AddLastAction(LASTACTION_PLAYED, episode), 1);
    Refresh();
    EXPECT_TRUE(PumpUntil(
        [&] {
            return Text(QStringLiteral("LastActionsTable")).contains(QLatin1String("Played One"));
        },
        ChangeWaitMs))
        << Text(QStringLiteral("LastActionsTable")).toStdString();
    EXPECT_FALSE(Text(QStringLiteral("LastActionsTable"))
                     .contains(QLatin1String("There is no played podcast episode yet")));
}

TEST_F(HomeLiveTest, ClearPlaylist_EmptiesThePlaylistOnceConfirmed)
{
    StartSound();
    PodcastItem* first = NewEpisode(QStringLiteral("First"));
    PodcastItem* second = NewEpisode(QStringLiteral("Second"));
    AddToPlaylist(first, m_dir.filePath(QStringLiteral("first.wav")));
    AddToPlaylist(second, m_dir.filePath(QStringLiteral("second.wav")));
    ASSERT_TRUE(PumpUntil([&] { return m_pPlayList->GetRowCount() == 2; }, ChangeWaitMs));
    AskHome();
    ASSERT_TRUE(HomeLoaded());

    m_pBoxes->QueueAnswer(IDNO);
    Click(QStringLiteral("a[href='clearplaylist:']"));
    ASSERT_TRUE(PumpUntil([&] { return !m_pBoxes->AskedBoxes().isEmpty(); }, ChangeWaitMs));
    EXPECT_EQ(m_pBoxes->AskedBoxes().last().text,
        QStringLiteral("Remove every entry from the playlist?"));
    PumpFor(100);
    EXPECT_EQ(m_pPlayList->GetRowCount(), 2);

    m_pBoxes->QueueAnswer(IDYES);
    Click(QStringLiteral("a[href='clearplaylist:']"));
    EXPECT_TRUE(PumpUntil(
        [&] { return m_pPlayList->GetRowCount() == 0 && PlaylistCount() == 0; }, ChangeWaitMs))
        << m_pPlayList->GetRowCount() << " rows, " << PlaylistCount() << " entries";
}

// A medium that ends before the playlist's count of a play came (here the count waits
// four times as long as it would) still counts as played: the episode's played date and
// count, the last actions and the Home page's Last Played tab.
TEST_F(HomeLiveTest, PlayedToTheEnd_EpisodeCountedAndShownInLastPlayed)
{
    // The page first, as the program shows it before anything plays: the web engine makes
    // its graphics context before the player's pipelines exist.
    AskHome();
    ASSERT_TRUE(HomeLoaded());
    StartSound();
    PlayListCtrl::SetTimerScale(4.0);
    PlayerInstance::SetAudioSinkDescription(QStringLiteral("fakesink sync=true"));
    PlayerEngine* engine = PlayerEngine::Start(m_pPlayList.get());
    ASSERT_NE(engine, nullptr);
    const QString file = m_dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(WriteTone(file, 1.0));
    PodcastItem* episode = NewEpisode(QStringLiteral("Short Tone"));
    Focusable* entry = AddToPlaylist(episode, file);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return m_pPlayList->GetRowCount() == 1; }, ChangeWaitMs));
    // On a loaded machine the page may still be settling when the first click lands: the
    // tab is clicked again, as a user would, until it shows (its switch has its own test).
    const auto playedTabShown = [&] {
        return Text(QStringLiteral("LastActionsTable"))
            .contains(QLatin1String("There is no played podcast episode yet"));
    };
    for (int attempt = 0; attempt < 3 && !playedTabShown(); ++attempt) {
        Click(QStringLiteral("#LastActionsTable a[href='lastaction:played']"));
        PumpUntil(playedTabShown, ChangeWaitMs / 2);
    }
    ASSERT_TRUE(playedTabShown()) << Text(QStringLiteral("LastActionsTable")).toStdString();

    engine->PlayItem(entry);
    // Played, and over: counted, and the row no longer playing. (A loaded machine may play
    // the whole second between two looks at the row, so the count is what is waited for.)
    ASSERT_TRUE(PumpUntil(
        [&] {
            return episode->GetFieldInt(PlayListConstants::EPISODE_PLAY_COUNT) >= 1
                && m_pPlayList->GetRowStatus(0) != PLAYLIST_STATUS_PLAYING;
        },
        LoadWaitMs))
        << "count " << episode->GetFieldInt(PlayListConstants::EPISODE_PLAY_COUNT) << ", status "
        << m_pPlayList->GetRowStatus(0);
    PumpFor(200);

    EXPECT_EQ(episode->GetFieldInt(PlayListConstants::EPISODE_PLAY_COUNT), 1);
    EXPECT_EQ(episode->GetFieldDate(PlayListConstants::EPISODE_PLAYED_DATE).GetStatus(),
        OleDateTime::valid);
    QList<Focusable*> logged;
    LumvioStatistics::GetLastUsedFocusables(LASTACTION_PLAYED, 5, &logged);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged[0]->GetFieldString(LASTACTION_TITLE, 0), QStringLiteral("Short Tone"));
    for (Focusable* record : std::as_const(logged))
        record->Release(nullptr);

    // The box on show follows without being asked.
    EXPECT_TRUE(PumpUntil(
        [&] {
            return Text(QStringLiteral("LastActionsTable")).contains(QLatin1String("Short Tone"));
        },
        ChangeWaitMs))
        << Text(QStringLiteral("LastActionsTable")).toStdString();
}

// After a restart the stores know their episodes by a few fields until one is read whole.
// A command chosen from the options of such an episode on the page (here Download, from
// the Last Played tab) reaches the controller with the stored record and acts on all of
// it: its enclosure, which the page's own reading did not keep, is downloaded.
TEST_F(HomeLiveTest, ItemOptions_CommandActsOnTheWholeStoredRecord)
{
    const QString enclosure = QStringLiteral("http://127.0.0.1:9/whole.mp3");
    {
        auto* episode = new PodcastItem;
        episode->SetGUID(QStringLiteral("whole"));
        episode->SetValueStr(PODCAST_POSTGUID, QStringLiteral("post-whole"), 1);
        episode->SetValueStr(PODCAST_TITLE, QStringLiteral("Read Whole"), 1);
        episode->SetValueStr(PODCAST_ENCLOSURE, enclosure, 1);
        episode->SetFocusableStatus(FOCUSABLE_STATUS_UNREAD);
        ChannelItem* channel = AddChannelItem(QStringLiteral("http://127.0.0.1:9/whole.xml"));
        PodcastItem* stored = InsertEpisode(channel->GetPostCtrl(0), episode);
        ASSERT_NE(stored, nullptr);
        ASSERT_EQ(LumvioStatistics::AddLastAction(LASTACTION_PLAYED, stored), 1);
    }
    m_pHome.reset();
    Restart();
    const QList<ChannelItem*> channels = MainResourcesCtrl::GetChannelList(1);
    ASSERT_EQ(channels.size(), 1);
    PostCtrl* store = channels[0]->GetPostCtrl(0);
    for (ChannelItem* channel : channels)
        channel->Release(nullptr);
    ASSERT_NE(store, nullptr);
    store->LoadResources(QString());
    Focusable* stored = store->CheckFocusable(QStringLiteral("whole"), 0);
    ASSERT_NE(stored, nullptr);

    m_pHome = std::make_unique<CLumvioHomeTabHTMLView>(nullptr);
    ASSERT_TRUE(m_pHome->Create(QRect(0, 0, 1000, 900), nullptr, 1105));
    m_pHome->resize(1000, 900);
    m_pHome->show();
    AskHome();
    ASSERT_TRUE(HomeLoaded());
    const auto listed = [&] {
        return Text(QStringLiteral("LastActionsTable")).contains(QLatin1String("Read Whole"));
    };
    for (int attempt = 0; attempt < 3 && !listed(); ++attempt) {
        Click(QStringLiteral("#LastActionsTable a[href='lastaction:played']"));
        PumpUntil(listed, ChangeWaitMs / 2);
    }
    ASSERT_TRUE(listed()) << Text(QStringLiteral("LastActionsTable")).toStdString();
    // What the page read of it was for the page only: the store knows it by its few
    // fields again.
    ASSERT_EQ(stored->IsFullyLoaded(0), 0);

    int menus = 0;
    CLumvioMenu::SetChooser([&](CLumvioMenu*) {
        ++menus;
        return int(CMD_SUBS_DOWNLOAD);
    });
    Click(QStringLiteral("#LastActionsTable a[href^='optionsonlastaction:']"));
    const auto requested = [&] {
        for (const CommandRecorder::Command& command :
            m_pDownloads->Commands(CMD_COM_QUEUE_REQUEST))
            if (command.m_nRequestKind == REQUEST_KIND_EPISODE)
                return true;
        return false;
    };
    const bool downloaded = PumpUntil(requested, ChangeWaitMs);
    CLumvioMenu::SetChooser(nullptr);
    EXPECT_EQ(menus, 1);
    EXPECT_TRUE(downloaded) << "the command found no enclosure to download";
    for (const CommandRecorder::Command& command : m_pDownloads->Commands(CMD_COM_QUEUE_REQUEST)) {
        if (command.m_nRequestKind != REQUEST_KIND_EPISODE)
            continue;
        auto* request = reinterpret_cast<ComRequest*>(command.m_nAttached);
        EXPECT_EQ(request->m_sURL, enclosure);
        request->Release();
    }
}
