/*
 * Drives the playlist panel with synthetic mouse, wheel and key events and checks what it paints,
 * selects, scrolls, saves and opens, with a few plain results of the player tab and the status bar
 * besides. Events are delivered synchronously, so state is read back from getters or a grabbed
 * image straight after them. The second fixture also starts a player engine on the panel and plays
 * generated media, whose results have to be waited for while events are pumped. Preferences, URL
 * handlers and the audio sink description are process-wide, so tests set or undo what they depend
 * on.
 */
#include "PlayerMedia.h"
#include "PlayerWidgetsSupport.h"

#include "player/PlayerEngine.h"
#include "player/PlayerInstance.h"
#include "tabs/CLumvioPlayerTab.h"

#include <QDesktopServices>
#include <QImage>
#include <QMouseEvent>
#include <QUrl>
#include <QWheelEvent>

#include <atomic>
#include <thread>

using namespace PlayListConstants;

namespace {

// A QColor made from a QRgb is opaque whatever the alpha was, so it compares equal to the opaque
// colour constants. The coordinates have to lie inside the image.
QColor PixelAt(const QImage& image, int x, int y)
{
    return QColor(image.pixel(x, y));
}

// The release passes NoButton as the held buttons because the button is already up by then.
// sendEvent delivers before it returns, so a caller can check the result on its next line.
void Click(QWidget* widget, QPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent press(QEvent::MouseButtonPress, point, widget->mapToGlobal(point), Qt::LeftButton,
        Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, widget->mapToGlobal(point),
        Qt::LeftButton, Qt::NoButton, modifiers);
    QCoreApplication::sendEvent(widget, &release);
}

// The angle delta is in eighths of a degree, 120 to the usual notch, and a negative value scrolls
// towards later rows. The pixel delta stays empty, so the angle is all the panel has to go by.
void Wheel(QWidget* widget, int delta)
{
    QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, delta), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &wheel);
}

// Opened links and folders, caught before the desktop sees them.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // Qt calls the named slot through the meta-object, so Open has to stay a slot that takes a
    // QUrl. The javascript scheme is caught too, so an attempt to open such a link would be
    // recorded.
    OpenedUrls()
    {
        for (const char* scheme : { "http", "https", "file", "javascript" })
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
    }
    // The registrations name this object as receiver, so they are taken back when it goes.
    ~OpenedUrls() override
    {
        for (const char* scheme : { "http", "https", "file", "javascript" })
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QStringList m_aOpened;

public slots:
    void Open(const QUrl& url) { m_aOpened.append(url.toString()); }
};

class PlayListViewTest : public PlayerWidgetsTest {
protected:
    // Titles count from 0, so "Item 3" is row 3. Playing the first added entry is switched off
    // beforehand, or the addition could start playback and change the current row.
    QList<Focusable*> AddNumbered(int count)
    {
        QStringList titles;
        for (int i = 0; i < count; ++i)
            titles.append(QStringLiteral("Item %1").arg(i));
        SetBool(Setting::PlayFirstAddedInPlaylist, false);
        return AddEntries(titles);
    }
};

TEST_F(PlayListViewTest, FortyRowsInThreeHundredPixels_ShowEighteenWithAScrollBar)
{
    const QList<Focusable*> entries = AddNumbered(40);
    EXPECT_EQ(m_pPanel->GetRowsPerPage(), 18);
    m_pPanel->SetItemStatus(entries[1], PLAYLIST_STATUS_PLAYING);
    PumpFor(5);
    const QImage image = m_pPanel->grab().toImage();
    const QRect list = m_pPanel->GetListRect();
    // Row 1 is current (and so selected): the selection colour, the green marker left of it.
    const int top1 = list.top() + ROW_TOP + ROW_PITCH;
    // Sampled in the row's corner, where the background shows. The same spot in row 0 has to be
    // black, which proves that row 0 is not selected.
    EXPECT_EQ(PixelAt(image, list.left() + ROW_LEFT + 1, top1), ColourSelected);
    EXPECT_EQ(PixelAt(image, list.left() + ROW_LEFT - 8, top1 + 5), ColourPlaying);
    EXPECT_EQ(PixelAt(image, list.left() + ROW_LEFT + 1, list.top() + ROW_TOP), QColor(Qt::black));
    // The list's scroll bar thumb, and the status line.
    const int barX = list.right() + 1 - 11 + 3;
    // The + 1 in barX undoes QRect's inclusive right edge: for a list whose last column is 399 it
    // gives 400 - 11 + 3 = 392.
    EXPECT_EQ(PixelAt(image, barX, list.top() + 11), ColourThumbIdle);
    EXPECT_EQ(PixelAt(image, 2, image.height() - 3), ColourStatusBack);
    EXPECT_EQ(PixelAt(image, 2, image.height() - STATUS_HEIGHT), ColourDarkGrey);
    // A failed row is painted red.
    m_pPanel->SetItemStatus(entries[3], PLAYLIST_STATUS_NOT_FOUND);
    PumpFor(5);
    const QImage failed = m_pPanel->grab().toImage();
    bool red = false;
    // Letters are thin and their edges blended, so no single pixel can be counted on. The scan
    // searches row 3 for one clearly red pixel and stops 20 pixels short of the right edge to stay
    // off the scroll bar.
    for (int x = list.left() + ROW_LEFT; x < list.right() - 20 && !red; ++x)
        for (int y = list.top() + ROW_TOP + 3 * ROW_PITCH;
             y < list.top() + ROW_TOP + 3 * ROW_PITCH + ROW_HEIGHT; ++y)
            red = red || (PixelAt(failed, x, y).red() > 200 && PixelAt(failed, x, y).green() < 60);
    EXPECT_TRUE(red);
}

TEST_F(PlayListViewTest, Wheel_ScrollsOneRowPerNotchAndTwoForAPartialOne)
{
    AddNumbered(40);
    // grab() lays the panel out and paints it at once, so the row geometry is settled before the
    // first event.
    m_pPanel->grab();
    Wheel(m_pPanel.get(), -120);
    EXPECT_EQ(m_pPanel->GetFirstVisibleRow(), 1);
    // A quarter of a notch moves two rows, from 1 to 3, so small deltas are not saved up until
    // they make a notch.
    Wheel(m_pPanel.get(), -30);
    EXPECT_EQ(m_pPanel->GetFirstVisibleRow(), 3);
    Wheel(m_pPanel.get(), 10 * 120);
    EXPECT_EQ(m_pPanel->GetFirstVisibleRow(), 0);
    // The position is held at both ends: at 0 above, and here at 22, where rows 22 to 39 fill the
    // last page of 18.
    Wheel(m_pPanel.get(), -100 * 120);
    EXPECT_EQ(m_pPanel->GetFirstVisibleRow(), 40 - 18);
    // A taller window keeps the last page full.
    m_pPanel->resize(400, 300 + 5 * ROW_PITCH);
    // The page grows from 18 rows to 23, so the first row has to fall from 22 to 17; staying at 22
    // would leave empty lines under the last row.
    EXPECT_EQ(m_pPanel->GetFirstVisibleRow() + m_pPanel->GetRowsPerPage(), 40);
}

TEST_F(PlayListViewTest, Selection_ClickCtrlClickShiftClickAndKeys)
{
    AddNumbered(5);
    m_pPanel->grab();
    Click(m_pPanel.get(), RowPoint(m_pPanel.get(), 1));
    EXPECT_EQ(m_pPanel->GetSelectedRows(), QList<int>({ 1 }));
    Click(m_pPanel.get(), RowPoint(m_pPanel.get(), 3), Qt::ControlModifier);
    EXPECT_EQ(m_pPanel->GetSelectedRows(), QList<int>({ 1, 3 }));
    Click(m_pPanel.get(), RowPoint(m_pPanel.get(), 2));
    EXPECT_EQ(m_pPanel->GetSelectedRows(), QList<int>({ 2 }));
    // Shift below the last row selects through the last row.
    const QRect list = m_pPanel->GetListRect();
    Click(m_pPanel.get(), QPoint(list.left() + 40, list.bottom() - 5), Qt::ShiftModifier);
    EXPECT_EQ(m_pPanel->GetSelectedRows(), QList<int>({ 2, 3, 4 }));
    // Keys: Up makes the row above the only one; Ctrl+A selects all; Delete removes.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    // The Shift click made row 4 the current one, so Up lands on row 3 and drops rows 2 and 4.
    QCoreApplication::sendEvent(m_pPanel.get(), &up);
    EXPECT_EQ(m_pPanel->GetSelectedRows(), QList<int>({ 3 }));
    QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QCoreApplication::sendEvent(m_pPanel.get(), &all);
    EXPECT_EQ(m_pPanel->GetSelectedRows().size(), 5);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(m_pPanel.get(), &del);
    EXPECT_EQ(m_pPanel->GetRowCount(), 0);
    EXPECT_EQ(ControllerCount(), 0);
}

// The list sits right of the video, so dragging its left edge to the right narrows it. The width
// follows the mouse within its limits, while the preference changes at the release.
TEST_F(PlayListViewTest, Splitter_KeepsTheListBetweenItsLimitsAndSavesAtTheEnd)
{
    AddNumbered(3);
    m_pPanel->resize(600, 300);
    m_pPanel->grab();
    const int left = m_pPanel->GetListRect().left();
    const int y = 100;
    auto send = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(x, y), m_pPanel->mapToGlobal(QPointF(x, y)), Qt::LeftButton,
            buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(m_pPanel.get(), &event);
    };
    send(QEvent::MouseButtonPress, left + 1, Qt::LeftButton);
    send(QEvent::MouseMove, left + 200, Qt::LeftButton);
    EXPECT_EQ(m_pPanel->GetListWidth(), LIST_WIDTH_MIN);
    EXPECT_EQ(Preferences::GetCurrentPreferencesIntValue(Setting::ListWidthWVideo), 160);
    send(QEvent::MouseMove, -1000, Qt::LeftButton);
    EXPECT_EQ(m_pPanel->GetListWidth(), 600 - VIDEO_WIDTH_MIN);
    send(QEvent::MouseButtonRelease, -1000, Qt::NoButton);
    // This is the width the last move was held to: 600 less the video's minimum, which makes that
    // minimum 100 pixels.
    EXPECT_EQ(Preferences::GetCurrentPreferencesIntValue(Setting::ListWidthWVideo), 500);
}

TEST_F(PlayListViewTest, InfoLinks_OpenOnlyWebAddressesAndDownloadFolders)
{
    OpenedUrls opened;
    SetBool(Setting::PlayFirstAddedInPlaylist, false);
    Focusable* entry
        = AddEntry(QStringLiteral("A"), 30, false, QStringLiteral("javascript:alert(1)"));
    entry->SetValueStr(SoundCtrlConstants::PLAYABLE_FOLDER, m_dir.path(), 1);
    m_pPanel->resize(800, 400);
    m_pPanel->SetItemStatus(entry, PLAYLIST_STATUS_PAUSED);
    PumpFor(5);
    m_pPanel->grab();
    const QStringList texts = m_pPanel->GetInfoTexts();
    // value() gives an empty string if the list is shorter, so a missing text fails here. Without
    // this check the clicks below could pass simply because the link was not on show.
    ASSERT_EQ(texts.value(7), QStringLiteral("javascript:alert(1)"));
    // Click every line of the picture: the links among them are pressed and released.
    const QRect picture = m_pPanel->GetPictureRect();
    for (int y = picture.top() + 2; y < picture.bottom(); y += 3)
        Click(m_pPanel.get(), QPoint(picture.left() + 60, y));
    EXPECT_TRUE(opened.m_aOpened.isEmpty()) << opened.m_aOpened.join(u' ').toStdString();
}

TEST_F(PlayListViewTest, PlayerTabBands_ByViewMode)
{
    EXPECT_EQ(CLumvioPlayerTab::BandHeight(0), 19);
    EXPECT_EQ(CLumvioPlayerTab::BandHeight(1), 0);
    EXPECT_EQ(CLumvioPlayerTab::BandHeight(2), 12);
    EXPECT_EQ(CLumvioPlayerTab::BandHeight(3), 19);
    EXPECT_EQ(CLumvioPlayerTab::BandHeight(4), 19);
}

// The second argument decides about text that is not recognised: nosuchcommand:x is dropped with 0
// and shown as it stands with 1. A file address stays hidden even with 1. A lone ampersand is
// doubled, because Qt would take it as a mnemonic mark.
TEST_F(PlayListViewTest, StatusTexts_OfLinks)
{
    struct Case {
        const char* text;
        int always;
        const char* shown;
    };
    const Case cases[] = {
        { "showhome:", 0, "Open Home" },
        { "file:///etc/passwd", 1, "" },
        { "http://example.com/a", 0, "http://example.com/a" },
        { "https://example.com/a", 0, "https://example.com/a" },
        { "nosuchcommand:x", 0, "" },
        { "nosuchcommand:x", 1, "nosuchcommand:x" },
        { "statistics:played", 0, "Show Play Statistics" },
        { "showhighlights:type=allaudios", 0, "Show all audios in highlights" },
        { "A & B", 1, "A && B" },
    };
    for (const Case& c : cases) {
        // Clears the line, so a case that expects no text is not judged by what the case before it
        // left.
        m_pBar->SetStatusText(QString(), 1);
        m_pBar->SetStatusText(QString::fromLatin1(c.text), c.always);
        EXPECT_EQ(m_pBar->GetStatusText(), QString::fromLatin1(c.shown)) << c.text;
    }
    // A notice set twice before it shows keeps the second.
    m_pBar->SetNotice(QStringLiteral("one"));
    m_pBar->SetNotice(QStringLiteral("two"));
    EXPECT_EQ(m_pBar->GetPendingNotice(), QStringLiteral("two"));
}

// The engine plays into the panel: a video's pictures are painted aspect-fitted.
class PlayListVideoTest : public PlayListViewTest {
protected:
    // The base fixture goes first, since the engine starts on its panel. fakesink throws the sound
    // away and sync=true keeps it to the clock, so media last their real time without a sound
    // device.
    void SetUp() override
    {
        PlayListViewTest::SetUp();
        PlayerInstance::SetAudioSinkDescription(QStringLiteral("fakesink sync=true"));
        m_pEngine = PlayerEngine::Start(m_pPanel.get());
        ASSERT_NE(m_pEngine, nullptr);
    }
    // One test ends the engine itself, hence the look-up through GetEngine instead of m_pEngine.
    // The engine ends before the base fixture lets the panel go, and the static sink description
    // is reset so it does not carry over into later tests.
    void TearDown() override
    {
        if (PlayerEngine* engine = PlayerEngine::GetEngine())
            engine->CloseAllInstances();
        PlayerEngine::End();
        PlayerInstance::SetAudioSinkDescription(QString());
        PlayListViewTest::TearDown();
    }
    // The entry is announced to the panel by message, like those of the controller thread in the
    // last test. EXPECT is used because ASSERT cannot leave a function that returns a value.
    Focusable* AddMedium(const QString& name, PlayerMediaKind kind, double seconds)
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(MakePlayerMedia(path, kind, seconds));
        SetBool(Setting::PlayFirstAddedInPlaylist, false);
        Focusable* entry = NewEntry(name, 0, QString());
        entry->SetValueStr(SoundCtrlConstants::PLAYABLE_PATH, path, 1);
        GlobalResourceCtrl::SendRC2PanelMessage(m_pSound, PVNM_ITEM_ADDED, PVNK_ADDED, entry);
        return entry;
    }
    // The centre is covered by an aspect-fitted frame whichever sides have the bars. Limits
    // instead of an exact colour allow for lossy coding and colour conversion.
    bool PictureIsRed()
    {
        const QImage image = m_pPanel->grab().toImage();
        const QColor centre = PixelAt(image, m_pPanel->GetPictureRect().center().x(),
            m_pPanel->GetPictureRect().center().y());
        return centre.red() > 200 && centre.green() < 60 && centre.blue() < 60;
    }
    PlayerEngine* m_pEngine = nullptr;
};

TEST_F(PlayListVideoTest, RedVideo_FillsThePictureLetterboxedAndStopShowsTheInfoArea)
{
    m_pPanel->resize(800, 400);
    Focusable* video = AddMedium(QStringLiteral("red.avi"), PlayerMediaKind::RedVideo, 30);
    m_pEngine->PlayItem(video);
    ASSERT_TRUE(WaitFor([&] { return PictureIsRed(); }, 60000));
    const QImage image = m_pPanel->grab().toImage();
    // With a list 160 pixels wide the picture is 636 by 362. A 4:3 frame of that height takes
    // about 483 columns and leaves some 76 on either side, so a sample 2 pixels in lies well
    // within the bar.
    const QRect picture = m_pPanel->GetPictureRect();
    // 4:3 in a wider picture: black bars left and right.
    EXPECT_EQ(PixelAt(image, picture.left() + 2, picture.center().y()), QColor(Qt::black));
    m_pEngine->PlayPause();
    ASSERT_TRUE(
        WaitFor([&] { return m_pPanel->GetRowStatus(0) == PLAYLIST_STATUS_PAUSED; }, 30000));
    EXPECT_TRUE(PictureIsRed());
    m_pEngine->Stop(1);
    ASSERT_TRUE(WaitFor([&] { return !PictureIsRed(); }, 30000));
}

TEST_F(PlayListVideoTest, VideoRect_IsThePanelsPictureWhileThePanelLives)
{
    for (const QSize size : { QSize(800, 400), QSize(500, 300) }) {
        m_pPanel->resize(size);
        m_pPanel->grab();
        // The list beside the video, the title strip under it: the picture inside the
        // video area's frame.
        const int right = size.width() - m_pPanel->GetListWidth() - 3;
        EXPECT_EQ(m_pEngine->GetVideoRect(), QRect(QPoint(2, 1), QPoint(right, size.height() - 38)))
            << size.width();
        EXPECT_EQ(m_pEngine->GetVideoRect(), m_pPanel->GetPictureRect());
    }
    // The engine outlives the panel here and has to answer with an empty rectangle, not with the
    // last one it knew.
    m_pPanel.reset();
    EXPECT_TRUE(m_pEngine->GetVideoRect().isEmpty());
}

TEST_F(PlayListVideoTest, Audio_ShowsNoPictureAndDeletingThePanelMidStreamIsClean)
{
    m_pPanel->resize(800, 400);
    Focusable* audio = AddMedium(QStringLiteral("tone.mp3"), PlayerMediaKind::Mp3, 30);
    m_pEngine->PlayItem(audio);
    ASSERT_TRUE(
        WaitFor([&] { return m_pPanel->GetRowStatus(0) == PLAYLIST_STATUS_PLAYING; }, 60000));
    // Leaves time for a stray frame to turn up before its absence is checked.
    PumpFor(300);
    EXPECT_FALSE(PictureIsRed());
    EXPECT_TRUE(m_pPanel->GetVideoWindow()->GetFrame().isNull());
    Focusable* video = AddMedium(QStringLiteral("red.avi"), PlayerMediaKind::RedVideo, 30);
    m_pEngine->PlayItem(video);
    ASSERT_TRUE(WaitFor([&] { return !m_pPanel->GetVideoWindow()->GetFrame().isNull(); }, 60000));
    // The engine ends before the panel goes, as the player tab does it.
    m_pEngine->CloseAllInstances();
    PlayerEngine::End();
    m_pPanel.reset();
    // Runs what is still queued, so an event that reaches for the deleted panel would show itself
    // here.
    PumpFor(50);
}

// The GUI thread plays, clears, removes and moves while short media end and another
// thread adds entries and durations: nothing waits for ever, and every entry is let go.
TEST_F(PlayListVideoTest, Threads_NoDeadlockWhileEnginesAndControllersCallIn)
{
    const QString path = m_dir.filePath(QStringLiteral("short.mp3"));
    ASSERT_TRUE(MakePlayerMedia(path, PlayerMediaKind::Mp3, 0.3));
    SetBool(Setting::PlayFirstAddedInPlaylist, true);
    SetBool(Setting::LoopPlaylist, true);
    std::atomic<bool> stop { false };
    std::atomic<int> added { 0 };
    // An ASSERT between here and the join would return with the thread still joinable, and
    // destroying such a std::thread ends the program.
    std::thread controller([&] {
        while (!stop) {
            auto* entry = new Focusable(RELATION_PLAYLISTENTRY, nullptr);
            entry->SetValueStr(SoundCtrlConstants::PLAYABLE_TITLE, QStringLiteral("T"), 1);
            entry->SetValueStr(SoundCtrlConstants::PLAYABLE_PATH, path, 1);
            // AddPlayable can return null, and the panel is told about the entry it returned, not
            // the one passed in.
            if (Focusable* kept = m_pSound->AddPlayable(entry, 0)) {
                GlobalResourceCtrl::SendRC2PanelMessage(
                    m_pSound, PVNM_ITEM_ADDED, PVNK_ADDED, kept);
                m_pPanel->SetDuration(1);
                ++added;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    QDeadlineTimer deadline(4000);
    int round = 0;
    while (!deadline.hasExpired()) {
        switch (round++ % 5) {
        case 0:
            m_pPanel->OnCommand(ID_PLAYLIST_PLAY);
            break;
        case 1:
            m_pPanel->OnCommand(ID_PLAYLIST_SELECT_ALL);
            m_pPanel->OnCommand(ID_PLAYLIST_MOVE_DOWN);
            break;
        case 2:
            m_pPanel->OnCommand(ID_PLAYLIST_NEXT);
            break;
        case 3:
            // round was already raised in the switch, so it is 4, 9, 14 and so on here. The list
            // is cleared at 9, 24, 39, once in fifteen turns, which lets it fill up in between.
            if (round % 3 == 0)
                m_pPanel->OnCommand(ID_PLAYLIST_CLEAR);
            break;
        default:
            m_pPanel->OnCommand(ID_PLAYLIST_INVERT);
            m_pPanel->OnCommand(ID_PLAYLIST_REMOVE);
            break;
        }
        // Serves what the other threads send to the GUI thread; without it the hand-over under
        // test would hardly take place.
        PumpFor(10);
    }
    // The thread uses the panel and the sound controller, so it is joined before anything is
    // closed.
    stop = true;
    controller.join();
    EXPECT_GT(added.load(), 0);
    // Rows may have come in after the last clear, so the list is cleared once more when the
    // instances are gone. Only then must the rows and the entries both be down to zero.
    m_pEngine->CloseAllInstances();
    ASSERT_TRUE(WaitFor([&] { return m_pEngine->GetInstanceCount() == 0; }, 30000));
    PumpFor(50);
    m_pPanel->OnCommand(ID_PLAYLIST_CLEAR);
    PumpFor(50);
    EXPECT_EQ(m_pPanel->GetRowCount(), 0);
    EXPECT_EQ(ControllerCount(), 0);
}

} // namespace

#include "PlayListViewTest.moc"
