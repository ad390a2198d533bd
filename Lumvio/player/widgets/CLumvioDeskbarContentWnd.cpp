/*
 * Draws and drives a narrow strip that shows the playing entry, its time, a seek line and a volume
 * icon. SetPlayingFocusable and SetPlayPosition store the state, LayoutStrip turns the widget size
 * and the measured time text into rectangles, and the painting and the mouse handlers both work
 * from those rectangles. A press selects a gesture, kept in flags that the move and release
 * handlers follow: seeking, rating or dragging the bar. The information line and the star state
 * are shared with LumvioPositionSeekerWnd, and menu commands come back as posted messages for
 * PlayListCtrl. Three timers delay the refresh, the volume popup and the seek.
 */
#include "player/widgets/CLumvioDeskbarContentWnd.h"

#include "controller/CLumvioMenu.h"
#include "database/RelationIds.h"
#include "framework/Focusable.h"
#include "framework/Preferences.h"
#include "items/PodcastItem.h"
#include "platform/ThreadMessage.h"
#include "player/PlayerConstants.h"
#include "player/PlayerEngine.h"
#include "player/widgets/LumvioPositionSeekerWnd.h"
#include "player/widgets/LumvioVolumeSeekerWnd.h"
#include "player/widgets/PlayListConstants.h"
#include "player/widgets/PlayListCtrl.h"
#include "player/widgets/PlayerSkinImages.h"
#include "resources/LumvioSkin.h"
#include "tabs/LumvioEpisodeTooltip.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

using namespace PlayListConstants;

namespace {

// The background is sampled as one column of this many rows. Painting stretches each colour across
// the width and repeats the last one when the strip is taller.
constexpr int StripRows = 23;
constexpr int BackgroundColumn = 12;
// Pixels per star when a pointer position is turned into a rating: 40 pixels from the left edge of
// the stars gives 40 / 17 + 1 = 3. Callers clamp the result to 1 to 5.
constexpr int StarStep = 17;
const QColor BorderGrey { 183, 183, 183 };
const QColor SeekTop { 200, 200, 200 };
const QColor SeekPlayed { 181, 11, 4 };

QFont Tahoma7()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(7);
    return font;
}

// Takes exclusive right and bottom edges, while QRect's two-point constructor takes inclusive
// ones, hence the - 1. Edges(3, 0, 19, 16) is 16 by 16 and its right() is 18, which is why the
// layout adds 1 to right() to get back to the edge.
QRect Edges(int l, int t, int r, int b)
{
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

} // namespace

CLumvioDeskbarContentWnd::CLumvioDeskbarContentWnd(QWidget* parent)
    : QWidget(parent)
{
    s_pInstance = this;
    setObjectName(QStringLiteral("1000"));
    setMouseTracking(true);
    m_bShowRemaining = Preferences::GetCurrentPreferencesBoolValue(Setting::ShowLeftTimeInDeskBar);
    LoadLumvioSkin();
    const QImage background(QStringLiteral(":/bitmaps/%1.png").arg(IDB_STRIP_BACKGROUND));
    for (int y = 0; y < StripRows; ++y) {
        // A missing or too small image gives white rows, so the list ends up with StripRows
        // colours either way.
        m_aBackground.append(background.valid(BackgroundColumn, y)
                ? QColor(background.pixel(BackgroundColumn, y))
                : QColor(Qt::white));
    }
    m_tRefresh.setSingleShot(true);
    m_tHover.setSingleShot(true);
    // Works from the stored hours, minutes and seconds, because SetPlayingFocusable has zeroed
    // m_dPosition before it starts this timer.
    connect(&m_tRefresh, &QTimer::timeout, this, [this] {
        RecomputePosition();
        LayoutStrip();
        update();
    });
    // The pointer may have left the icon during the delay or a drag may have begun, so the real
    // cursor position is checked again before the popup opens.
    connect(&m_tHover, &QTimer::timeout, this, [this] {
        if (m_bMoving || !m_rcVolume.contains(mapFromGlobal(QCursor::pos())) || !m_pPopup)
            return;
        m_pPopup->ShowOver(QRect(mapToGlobal(m_rcVolume.topLeft()), m_rcVolume.size()));
        m_bVolumeHot = true;
        update(m_rcVolume);
    });
    // This timer repeats, so the handler stops it by hand. Each change of the drag position
    // restarts it, so the player seeks when the drag rests and not at each mouse move.
    connect(&m_tSeekRest, &QTimer::timeout, this, [this] {
        m_tSeekRest.stop();
        PlayerEngine* engine = PlayerEngine::GetEngine();
        if (!engine || m_dDragPosition == m_dPosition)
            return;
        m_dPosition = m_dDragPosition;
        update();
        engine->SeekToPercent(m_dPosition);
    });
    m_pPopup = CPopupVolumeAdjustmentWnd::CreatePopup(this);
    connect(m_pPopup, &CPopupVolumeAdjustmentWnd::PointerEntered, this, [this] {
        if (!m_bVolumeHot)
            return;
        m_bVolumeHot = false;
        update(m_rcVolume);
    });
    if (LumvioPositionSeekerWnd* bar = LumvioPositionSeekerWnd::GetPositionSeeker())
        bar->SetDeskbarRepaint([this] { update(m_rcInfo); });
}

CLumvioDeskbarContentWnd::~CLumvioDeskbarContentWnd()
{
    // A strip created later may have taken over the pointer; only the current instance clears it.
    if (s_pInstance == this)
        s_pInstance = nullptr;
    // The callback set in the constructor captures this strip and would outlive it if it stayed
    // installed.
    if (LumvioPositionSeekerWnd* bar = LumvioPositionSeekerWnd::GetPositionSeeker())
        bar->SetDeskbarRepaint(nullptr);
    // The QPointer reads null if the popup is already gone, and deleting null does nothing.
    delete m_pPopup.data();
    // Gives back the hold that SetPlayingFocusable took with Reserve.
    if (m_pShown)
        m_pShown->Release(nullptr);
}

void CLumvioDeskbarContentWnd::SetTimerScale(double scale)
{
    s_dTimerScale = scale;
}

// Scales the delay, with a floor of 1 ms: 400 ms at a scale of 0.001 truncates to 0 and is raised
// to 1. A zero interval would make Qt fire the timer as soon as the event loop is idle.
void CLumvioDeskbarContentWnd::Start(QTimer& timer, int ms)
{
    timer.start(std::max(1, int(ms * s_dTimerScale)));
}

void CLumvioDeskbarContentWnd::SwitchStripTimer(int timer)
{
    if (timer == 101)
        Start(m_tRefresh, 100);
}

bool CLumvioDeskbarContentWnd::IsStripTimerActive(int timer) const
{
    switch (timer) {
    case 101:
        return m_tRefresh.isActive();
    case 110:
        return m_tHover.isActive();
    case 2000:
        return m_tSeekRest.isActive();
    default:
        return false;
    }
}

CPopupVolumeAdjustmentWnd* CLumvioDeskbarContentWnd::GetPopup() const
{
    return m_pPopup;
}

bool CLumvioDeskbarContentWnd::event(QEvent* e)
{
    // Each posted thread message is consumed here, whether or not it is a command; other events go
    // to QWidget.
    if (e->type() == ThreadMessageEvent::EventType()) {
        auto* posted = static_cast<ThreadMessageEvent*>(e);
        // The menu's commands go on to the playlist.
        if (posted->message() == WM_COMMAND) {
            const int id = int(posted->wParam());
            PlayListCtrl* playList = PlayListCtrl::GetPlayListCtrl();
            // An id outside REMOVE to NEXT is dropped, so a new menu command needs a value inside
            // that range to reach the playlist.
            if (playList && id >= ID_PLAYLIST_REMOVE && id <= ID_PLAYLIST_NEXT)
                playList->OnCommand(id);
        }
        return true;
    }
    return QWidget::event(e);
}

// ---- The shown item ----

void CLumvioDeskbarContentWnd::SetPlayingFocusable(Focusable* entry, int status)
{
    // The new entry is held before the old one goes: they may be the same record.
    if (entry)
        entry->Reserve();
    Focusable* old = std::exchange(m_pShown, entry);
    const bool changed = old != entry;
    if (old)
        old->Release(nullptr);
    m_dPosition = 0;
    m_nStatus = status;
    if (changed || status == PLAYLIST_STATUS_PAUSED)
        Start(m_tRefresh, 100);
    // A pause keeps the last time, so the refresh can rebuild the position zeroed above: 1:30 of a
    // 300 second entry gives 90 * 100 / 300 = 30 percent. Any other status starts again from zero.
    if (status != PLAYLIST_STATUS_PAUSED) {
        m_nHours = 0;
        m_nMinutes = 0;
        m_nSeconds = 0;
    }
    if (entry) {
        // A duration of 0 means the length is unknown: no time text is made and no position is
        // computed. The text must be measured before LayoutStrip below, which reads m_szTime.
        m_nDuration = std::max(0, entry->GetFieldInt(ENTRY_DURATION));
        m_dDragPosition = 0;
        MeasureTimeText();
    }
    LayoutStrip();
    update();
}

// The minutes are the whole minutes played and may exceed 59; 75 is stored as 1 hour and 15
// minutes. The percentage comes straight from the arguments: 2 minutes 30 seconds of a 600 second
// entry is (12000 + 3000) / 600 = 25.
void CLumvioDeskbarContentWnd::SetPlayPosition(int seconds, int minutes)
{
    m_nSeconds = seconds;
    if (m_nDuration > 0) {
        m_dPosition = (minutes * 6000.0 + seconds * 100.0) / m_nDuration;
        update(m_rcSeek);
    }
    m_nHours = minutes < 60 ? 0 : minutes / 60;
    m_nMinutes = minutes < 60 ? minutes : minutes % 60;
    LayoutStrip();
    update();
}

void CLumvioDeskbarContentWnd::RecomputePosition()
{
    if (m_nDuration > 0)
        m_dPosition = (m_nSeconds + 60.0 * m_nMinutes + 3600.0 * m_nHours) * 100.0 / m_nDuration;
}

// The sample follows the duration and not the elapsed time, so the field keeps one width while an
// entry plays.
void CLumvioDeskbarContentWnd::MeasureTimeText()
{
    const QFontMetrics metrics(Tahoma7());
    const QString sample
        = m_nDuration < 3600 ? QStringLiteral("00:00") : QStringLiteral("00:00:00");
    m_szTime = QSize(metrics.horizontalAdvance(sample) + 5, metrics.height());
}

// Returns an empty string when the duration is unknown or the entry is neither playing nor paused;
// paintEvent then collapses the time field.
QString CLumvioDeskbarContentWnd::GetTimeText() const
{
    if (m_nDuration <= 0
        || (m_nStatus != PLAYLIST_STATUS_PLAYING && m_nStatus != PLAYLIST_STATUS_PAUSED))
        return QString();
    const int elapsed = m_nHours * 3600 + m_nMinutes * 60 + m_nSeconds;
    // The form depends on both the duration and the time left. With a duration of 3900, 600
    // seconds elapsed leaves 3300 and reads -55:00, while 100 elapsed leaves 3800 and reads
    // -1:03:20. A time past the duration is held at zero.
    if (m_bShowRemaining) {
        const int remaining = std::max(0, m_nDuration - elapsed);
        if (m_nDuration < 3600)
            return QString::asprintf("-%d:%.2d", remaining / 60, remaining % 60);
        if (remaining < 3600)
            return QString::asprintf("-%.2d:%.2d", remaining / 60, remaining % 60);
        return QString::asprintf(
            "-%d:%.2d:%.2d", remaining / 3600, (remaining % 3600) / 60, remaining % 60);
    }
    if (m_nDuration < 3600)
        return QString::asprintf("%d:%.2d", elapsed / 60, elapsed % 60);
    // Entries of an hour or more pad the minutes: 65 seconds reads 01:05 here, but 1:05 in a
    // shorter entry.
    if (elapsed < 3600)
        return QString::asprintf("%.2d:%.2d", elapsed / 60, elapsed % 60);
    return QString::asprintf("%d:%.2d:%.2d", elapsed / 3600, (elapsed % 3600) / 60, elapsed % 60);
}

// ---- Layout and painting ----

void CLumvioDeskbarContentWnd::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    LayoutStrip();
}

// Places the volume icon at the right edge, the time to its left, and gives the information line
// what remains. At a width of 300 with a time text 35 wide, the volume starts at 277, the time
// runs from 237 to 272 and the information from 27 to 230, right edges exclusive.
void CLumvioDeskbarContentWnd::LayoutStrip()
{
    const int R = width();
    const int B = height();
    const int H = height();
    m_rcIcon = Edges(3, (H - 16) / 2, 19, H / 2 + 7);
    m_rcVolume = Edges(R - 23, 0, R, B);
    const int volumeLeft = m_rcVolume.left();
    int timeLeft = volumeLeft - m_szTime.width() - 5;
    // In a narrow strip the time is cut on its left side so that it does not run over the icon.
    if (timeLeft < m_rcIcon.right() + 1)
        timeLeft = m_rcIcon.right() + 1 + 2;
    const int timeRight = volumeLeft - 5;
    // An invalid QSize has width -1, which puts timeLeft at volumeLeft - 4, to the right of
    // timeRight. The rectangle is then empty, and the information line extends to the volume icon.
    m_rcTime = timeRight > timeLeft
        ? Edges(timeLeft, (H - m_szTime.height()) / 2, timeRight, (H + m_szTime.height()) / 2)
        : QRect();
    m_rcSeek = Edges(1, B - 3, volumeLeft, B);
    const int infoRight = (m_rcTime.isEmpty() ? volumeLeft : m_rcTime.left()) - 7;
    const int infoLeft = m_rcIcon.right() + 1 + 8;
    m_rcInfo = infoRight > infoLeft ? Edges(infoLeft, 0, infoRight, B - 3) : QRect();
}

// Spans from 5 pixels left of the played position up to it. During a seek it stretches to a drag
// position further right: with the line starting at 1 and 276 wide, position 50 and drag 75 give
// 134 to 208. A drag to the left leaves the right edge at the played position.
QRect CLumvioDeskbarContentWnd::GetSeekMarkerRect() const
{
    const int x = m_rcSeek.left() + int(m_rcSeek.width() * m_dPosition / 100);
    const int right
        = m_bSeeking ? m_rcSeek.left() + int(m_rcSeek.width() * m_dDragPosition / 100) : x;
    return Edges(x - 5, m_rcSeek.top(), std::max(right, x), m_rcSeek.bottom() + 1);
}

void CLumvioDeskbarContentWnd::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    for (int y = 0; y < height(); ++y)
        dc.fillRect(0, y, width(), 1, m_aBackground.value(std::min(y, StripRows - 1)));
    dc.fillRect(0, 0, 1, height(), BorderGrey);
    dc.fillRect(width() - 1, 0, 1, height(), BorderGrey);
    DrawPlayerSkinImage(dc, IDB_PLAYER_IMAGES, IMAGE_STRIP_ICON, m_rcIcon.topLeft());
    // The star rectangle is passed by address because the bar draws the stars. The mouse handlers
    // test against it, and nothing else in the strip assigns it.
    if (LumvioPositionSeekerWnd* bar = LumvioPositionSeekerWnd::GetPositionSeeker())
        bar->DrawInfoLine(dc, m_rcInfo, true, &m_rcStars);
    const QString time = GetTimeText();
    // The entry is tested as well, because setting a null entry leaves the old duration in place.
    if (!time.isEmpty() && m_pShown) {
        dc.setFont(Tahoma7());
        dc.setPen(Qt::black);
        dc.drawText(m_rcTime, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, time);
    } else if (m_szTime.width() > 0) {
        // Dropping the size gives the time field's room to the information line. The width test
        // above keeps this from repeating at each paint, as the invalid size has width -1.
        m_szTime = QSize();
        LayoutStrip();
    }
    // The seek line.
    dc.fillRect(m_rcSeek.left(), m_rcSeek.top(), m_rcSeek.width(), 1, SeekTop);
    dc.fillRect(m_rcSeek.left(), m_rcSeek.top() + 2, m_rcSeek.width(), 1, Qt::white);
    // At position 0 there is no marker, and mousePressEvent likewise starts no seek.
    if (m_dPosition > 0) {
        const int x = m_rcSeek.left() + int(m_rcSeek.width() * m_dPosition / 100);
        dc.fillRect(m_rcSeek.left(), m_rcSeek.top() + 1, x - m_rcSeek.left(), 2, SeekPlayed);
        const QRect marker = GetSeekMarkerRect();
        dc.fillRect(marker.left(), marker.bottom() - 1, marker.width(), 2, Qt::black);
    }
    // The volume icon, showing the opposite state while hot.
    const LumvioVolumeSeekerWnd* volumeBar = LumvioVolumeSeekerWnd::GetVolumeSeeker();
    PlayerEngine* engine = PlayerEngine::GetEngine();
    const bool muted = engine && engine->IsMuted();
    const int volume = volumeBar ? volumeBar->GetVolume() : 100;
    int level = VolumeImages::Speaker;
    // Below 5 is VeryLow, 5 to 33 is Low, 34 to 65 is Medium, and from 66 the full speaker stays.
    // Without a volume bar the assumed 100 also shows the speaker.
    if (!muted && volume < 66)
        level = volume < 5 ? VolumeImages::VeryLow
            : volume < 34  ? VolumeImages::Low
                           : VolumeImages::Medium;
    int image = level;
    if (muted)
        image = m_bVolumeHot ? VolumeImages::Speaker : VolumeImages::Muted;
    else if (m_bVolumeHot)
        image = VolumeImages::Muted;
    VolumeImages::Draw(dc, image,
        QPoint(m_rcVolume.left() + (m_rcVolume.width() - 16) / 2 + 1,
            m_rcVolume.top() + (m_rcVolume.height() - 16) / 2 + 1));
    dc.fillRect(m_rcVolume.left(), 0, 1, height(), BorderGrey);
    const int middle = height() / 2;
    dc.fillRect(m_rcVolume.left() - 1, middle - 2, 1, 5, BorderGrey);
    dc.fillRect(m_rcVolume.left() + 1, middle - 2, 1, 5, BorderGrey);
}

// ---- Mouse ----

void CLumvioDeskbarContentWnd::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint point = e->position().toPoint();
    LumvioPositionSeekerWnd* bar = LumvioPositionSeekerWnd::GetPositionSeeker();
    // Only noted, without returning: the same press can go on to start a move, and the release
    // decides whether the time display switches.
    m_bTimePressed = m_rcTime.contains(point);
    // The marker is 3 pixels high, so the target is widened by 2 pixels on each side and 4 above.
    // It is tested first, because that margin reaches up into the information line.
    if (m_pShown && m_dPosition > 0 && GetSeekMarkerRect().adjusted(-2, -4, 2, 0).contains(point)) {
        if (PlayListCtrl* playList = PlayListCtrl::GetPlayListCtrl())
            playList->StopTheatreIdle();
        m_bSeeking = true;
        m_dDragPosition = m_dPosition;
        m_ptLast = e->globalPosition().toPoint();
        update();
        Start(m_tSeekRest, 600);
        return;
    }
    if (bar && m_rcStars.contains(point)) {
        // The rating itself waits for the release; this flag in the shared bar carries the press
        // over to it.
        bar->m_bStarPressed = true;
        return;
    }
    if (m_rcVolume.contains(point)) {
        if (PlayerEngine* engine = PlayerEngine::GetEngine())
            engine->ToggleMute();
        update(m_rcVolume);
        setCursor(Qt::PointingHandCursor);
        // A click restarts a popup delay that is still running, so the popup does not open right
        // on top of the click.
        if (m_tHover.isActive())
            Start(m_tHover, 400);
        return;
    }
    m_bMoving = true;
    // Global coordinates are needed because the strip moves along with the desk bar, which would
    // distort differences between local points.
    m_ptLast = e->globalPosition().toPoint();
    if (bar)
        bar->m_bDeskbarMoving = true;
}

void CLumvioDeskbarContentWnd::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint point = e->position().toPoint();
    const QPoint global = e->globalPosition().toPoint();
    LumvioPositionSeekerWnd* bar = LumvioPositionSeekerWnd::GetPositionSeeker();
    if (bar && bar->GetInfoMode() != LumvioPositionSeekerWnd::INFO_STATE
        && bar->GetInfoMode() != LumvioPositionSeekerWnd::INFO_RATE)
        bar->RestartInfoRotation();
    if (m_bSeeking) {
        if (m_rcSeek.width() > 0) {
            const double drag = std::clamp(
                m_dDragPosition + (global.x() - m_ptLast.x()) / (m_rcSeek.width() / 100.0), 0.0,
                100.0);
            // Pushing on past either end changes nothing and therefore does not put off the
            // pending seek.
            if (drag != m_dDragPosition) {
                m_dDragPosition = drag;
                Start(m_tSeekRest, 600);
                update();
            }
        }
        // Updated even when the value was clamped, so turning back from beyond an end takes effect
        // at once.
        m_ptLast = global;
        return;
    }
    if (m_bMoving) {
        HideTooltip();
        const QPoint delta = global - m_ptLast;
        m_ptLast = global;
        if (m_fMove)
            m_fMove(delta);
        else
            window()->move(window()->pos() + delta);
        return;
    }
    if (bar && m_rcStars.contains(point)) {
        const int stars = std::clamp((point.x() - m_rcStars.left()) / StarStep + 1, 1, 5);
        if (stars != bar->m_nHoveredStars) {
            bar->m_nHoveredStars = stars;
            update(m_rcInfo);
        }
    } else if (bar && bar->m_nHoveredStars) {
        bar->m_nHoveredStars = 0;
        update(m_rcInfo);
        setCursor(Qt::ArrowCursor);
    }
    TrackEpisodeTooltip(point, global);
    if (m_rcVolume.contains(point)) {
        // The delay starts on entering the icon only; moving about inside it does not hold the
        // popup back.
        if (!m_bVolumeHot) {
            m_bVolumeHot = true;
            update(m_rcVolume);
            Start(m_tHover, 400);
        }
        return;
    }
    if (m_bVolumeHot) {
        m_bVolumeHot = false;
        update(m_rcVolume);
    }
    HidePopupIfOutside();
}

// First empties and hides a card whose anchor the pointer has left, then looks up the episode by
// the entry's key, and finally creates the card if needed and points it at the episode. An entry
// without a key, or with no matching episode, just hides the card.
void CLumvioDeskbarContentWnd::TrackEpisodeTooltip(QPoint point, QPoint global)
{
    // The episode of the shown entry, over the information line; nothing elsewhere.
    if (m_pTooltip && m_pTooltip->IsTooltipShown() && m_pTooltip->GetRecord()
        && !m_pTooltip->IsNearAnchor(global.x(), global.y())) {
        m_pTooltip->SetItem(nullptr, 0);
        m_pTooltip->HideTooltip();
    }
    PodcastItem* episode = nullptr;
    if (m_pShown && m_rcInfo.contains(point) && !m_rcVolume.contains(point)) {
        const QString located = m_pShown->GetFieldString(PLAYER_ENTRY_FIELD_EPISODEKEY, 0);
        episode = located.isEmpty() ? nullptr : PodcastItem::GetPodcastItem_wGUID(located);
    }
    if (!episode) {
        HideTooltip();
        return;
    }
    if (!m_pTooltip)
        m_pTooltip = LumvioEpisodeTooltip::CreateTooltip(0, 0, 1, this);
    m_pTooltip->SetItem(episode, 0);
    m_pTooltip->TrackItem(episode, global.x(), global.y());
}

LumvioEpisodeTooltip* CLumvioDeskbarContentWnd::GetTooltip() const
{
    return m_pTooltip;
}

void CLumvioDeskbarContentWnd::HideTooltip()
{
    if (m_pTooltip)
        m_pTooltip->HideTooltip();
}

void CLumvioDeskbarContentWnd::HidePopupIfOutside()
{
    if (m_pPopup && (!m_pPopup->IsPointerInside() || m_pPopup->IsClosed()))
        m_pPopup->HideIfCursorOutside();
}

void CLumvioDeskbarContentWnd::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint point = e->position().toPoint();
    LumvioPositionSeekerWnd* bar = LumvioPositionSeekerWnd::GetPositionSeeker();
    // Needs both press and release inside the field. There is no return, because the same press
    // may have started a move that still has to be ended below. The choice is saved and read again
    // by the next strip's constructor.
    if (m_bTimePressed && m_rcTime.contains(point)
        && (m_nStatus == PLAYLIST_STATUS_PLAYING || m_nStatus == PLAYLIST_STATUS_PAUSED)) {
        m_bShowRemaining = !m_bShowRemaining;
        Preferences::SetCurrentPreferencesBoolValue(
            Setting::ShowLeftTimeInDeskBar, m_bShowRemaining);
        update();
    }
    m_bTimePressed = false;
    if (m_bSeeking) {
        // A running timer means the last drag position has not been sent yet, so the release sends
        // it now. If the timer has already fired, the seek is done and is not repeated.
        if (m_tSeekRest.isActive()) {
            m_tSeekRest.stop();
            if (m_dDragPosition != m_dPosition) {
                m_dPosition = m_dDragPosition;
                if (PlayerEngine* engine = PlayerEngine::GetEngine())
                    engine->SeekToPercent(m_dPosition);
            }
        }
        m_dDragPosition = 0;
        m_bSeeking = false;
        update();
        return;
    }
    if (bar && bar->m_bStarPressed) {
        // Releasing outside the stars rates nothing; the pressed flag is cleared either way.
        if (m_rcStars.contains(point))
            LumvioPositionSeekerWnd::RateCurrentItem(
                std::clamp((point.x() - m_rcStars.left()) / StarStep + 1, 1, 5));
        bar->m_bStarPressed = false;
        bar->StartThankYou();
        update();
        return;
    }
    // The strip's flag and the bar's copy were set together on the press and must be cleared
    // together.
    if (m_bMoving) {
        m_bMoving = false;
        if (bar)
            bar->m_bDeskbarMoving = false;
    }
}

void CLumvioDeskbarContentWnd::leaveEvent(QEvent* e)
{
    QWidget::leaveEvent(e);
    HideTooltip();
    HidePopupIfOutside();
    // The hover timer can be left running, since its handler checks the cursor position before it
    // opens the popup.
    if (m_bVolumeHot) {
        m_bVolumeHot = false;
        update(m_rcVolume);
    }
    setCursor(Qt::ArrowCursor);
}

void CLumvioDeskbarContentWnd::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    HideTooltip();
    HidePopupIfOutside();
    if (m_bVolumeHot) {
        m_bVolumeHot = false;
        update(m_rcVolume);
    }
}

void CLumvioDeskbarContentWnd::contextMenuEvent(QContextMenuEvent* e)
{
    if (!m_pShown)
        return;
    HideTooltip();
    PlayListCtrl* playList = PlayListCtrl::GetPlayListCtrl();
    QSet<int> grayed;
    // The current row need not be the shown entry. If it is, Play is greyed while playing, Pause
    // while paused, and Stop and Pause at status 0; if it is another entry, Stop and Pause are
    // greyed. Without a current row none of these is greyed.
    if (playList && playList->GetCurrentRowIndex() >= 0) {
        const EntryHold current(playList->GetCurrentItem());
        const int status = playList->GetRowStatus(playList->GetCurrentRowIndex());
        if (static_cast<Focusable*>(current) == m_pShown) {
            if (status == PLAYLIST_STATUS_PLAYING)
                grayed << ID_PLAYLIST_PLAY;
            if (status == PLAYLIST_STATUS_PAUSED)
                grayed << ID_PLAYLIST_PAUSE;
            if (status == 0)
                grayed << ID_PLAYLIST_STOP << ID_PLAYLIST_PAUSE;
        } else {
            grayed << ID_PLAYLIST_STOP << ID_PLAYLIST_PAUSE;
        }
    }
    // Rating needs a known episode. The loop relies on the five rating ids being consecutive.
    if (!PodcastItem::GetPodcastItem_wGUID(m_pShown->GetFieldString(ENTRY_EPISODEKEY, 0)))
        for (int id = ID_PLAYLIST_RATE_1; id <= ID_PLAYLIST_RATE_5; ++id)
            grayed << id;
    CLumvioMenu menu(this);
    LoadLumvioSkin();
    menu.SetImageList(QStringLiteral(":/bitmaps/5013.png"), 16);
    const unsigned item = CLumvioMenu::MF_OWNERDRAW;
    // Reads the greyed set as each item is inserted, so the set has to be complete before the
    // first call.
    auto add = [&](CLumvioMenu& to, int id, const QString& text, bool checked = false) {
        to.InsertMenuW(item | (grayed.contains(id) ? CLumvioMenu::MF_GRAYED : 0u)
                | (checked ? CLumvioMenu::MF_CHECKED : 0u),
            id, text, -1);
    };
    auto separator = [&] { menu.InsertMenuW(item | CLumvioMenu::MF_SEPARATOR, 0, QString(), -1); };
    add(menu, ID_PLAYLIST_PLAY, QStringLiteral("Play"));
    add(menu, ID_PLAYLIST_PAUSE, QStringLiteral("Pause"));
    add(menu, ID_PLAYLIST_STOP, QStringLiteral("Stop"));
    separator();
    add(menu, ID_PLAYLIST_PREVIOUS, QStringLiteral("Previous Track"));
    add(menu, ID_PLAYLIST_NEXT, QStringLiteral("Next Track"));
    separator();
    add(menu, ID_PLAYLIST_REMOVE, QStringLiteral("Remove"));
    add(menu, ID_PLAYLIST_CLEAR, QStringLiteral("Clear Playlist"));
    separator();
    add(menu, ID_PLAYLIST_CONTINUOUS, QStringLiteral("Continuous Play"),
        Preferences::GetCurrentPreferencesBoolValue(Setting::LoopPlaylist));
    add(menu, ID_PLAYLIST_SHUFFLE, QStringLiteral("Shuffle Play"),
        Preferences::GetCurrentPreferencesBoolValue(Setting::ShufflePlaylist));
    separator();
    auto* rate = new CLumvioMenu(&menu);
    // The ids are built by adding the stars to ID_PLAYLIST_CLEAR, so five stars is CLEAR + 5.
    // Greying and rating match only while ID_PLAYLIST_RATE_1 directly follows CLEAR.
    for (int stars = 5; stars >= 1; --stars)
        add(*rate, ID_PLAYLIST_CLEAR + stars, QStringLiteral("Rate with %1 Star").arg(stars));
    menu.InsertMenuW(item | CLumvioMenu::MF_POPUP, rate, QStringLiteral("Rate Episode"), -1);
    m_bMenuOpen = true;
    // The strip is passed as the target for the chosen command, which event() receives as a posted
    // WM_COMMAND and forwards.
    menu.TrackPopupMenu(CLumvioMenu::TPM_RIGHTALIGN, e->globalPos(), QPointer<QObject>(this));
    m_bMenuOpen = false;
    update();
}
