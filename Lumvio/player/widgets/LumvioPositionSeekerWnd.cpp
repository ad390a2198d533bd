/*
 * Draws a seek bar with a sliding line of information above it, and turns mouse and wheel input
 * into seeks and ratings. Positions are held as percent times m_dScale and mapped to pixels
 * through m_dPixelsPerUnit, which has to be recomputed when the range or the width changes.
 * Position and seek state are atomics that another thread may set; such calls post a message, and
 * event() finishes the work on the GUI thread. The information line is a cycle of timers: slide
 * out, pick and build the next text, pause, slide in, display. A drag works on m_dPreview, which
 * reaches the engine when the pointer rests or the button is released.
 */
#include "player/widgets/LumvioPositionSeekerWnd.h"

#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/ResourceController.h"
#include "platform/GuiThread.h"
#include "player/PlayerEngine.h"
#include "player/widgets/LumvioVolumeSeekerWnd.h"
#include "player/widgets/PlayListConstants.h"
#include "player/widgets/PlayListCtrl.h"
#include "player/widgets/PositionSeekerTexts.h"
#include "resources/LumvioSkin.h"
#include "shell/LumvioFrameManager.h"
#include "utilities/LumtekHTMLCtrl.h"
#include "utilities/Utility.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int ThumbSize = 16;
// Distance from one star to the next; five steps of 17 make the 85 pixels of StarsWidth, and the
// mouse code divides by it to find the star under the pointer.
constexpr int StarStep = 17;
constexpr int StarsWidth = 85;
// Value of m_nOffset at which the information line is fully in place. OnDisplayEnded compares
// against it to tell a blank pause from a finished display time.
constexpr int SlideFull = 17;
constexpr int DownloadRecordKind = 5;
constexpr int DownloadKindField = 10;
// Messages the widget posts to itself when a call arrives off the GUI thread; event() maps each
// one back to the matching GUI-thread action.
constexpr unsigned WM_POSITION_REPAINT = PlayListConstants::WM_PLAYLIST_WORK + 10;
constexpr unsigned WM_POSITION_RESTART = PlayListConstants::WM_PLAYLIST_WORK + 11;
constexpr unsigned WM_POSITION_CHANGED = PlayListConstants::WM_PLAYLIST_WORK + 12;

QFont Tahoma(int points)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(points);
    return font;
}

// A COLORREF keeps red in its lowest byte, so a literal reads as blue, green, red: 0x040BB5 is red
// 0xB5, green 0x0B, blue 0x04, a strong red.
QColor ColourOf(COLORREF colour)
{
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// Dark grey where the band behind is light; on a dark band, such as the top bar's, the
// grey would vanish, so the text is drawn white like the elapsed and remaining times.
QColor TextColourOn(const QList<COLORREF>& rows, const QRect& text)
{
    // Averages the grey level of the background rows the text covers. Rows outside the list are
    // skipped, and with no row counted the result is white, which also avoids dividing by zero.
    int sum = 0;
    int count = 0;
    for (int y = std::max(0, text.top()); y <= text.bottom() && y < rows.size(); ++y, ++count)
        sum += qGray(ColourOf(rows[y]).rgb());
    const bool light = count > 0 && sum / count >= 0x80;
    return light ? QColor(0x40, 0x40, 0x40) : QColor(Qt::white);
}

// Hours appear from 3600 seconds on, and the parts after the first are padded to two digits: 65
// gives "1:05" and 3725 gives "1:02:05".
QString TimeText(int seconds)
{
    if (seconds >= 3600)
        return QString::asprintf(
            "%d:%.2d:%.2d", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
    return QString::asprintf("%d:%.2d", seconds / 60, seconds % 60);
}

} // namespace

LumvioPositionSeekerWnd::LumvioPositionSeekerWnd(QWidget* parent)
    : QWidget(parent)
{
    s_pInstance = this;
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    LoadLumvioSkin();
    m_dibStars.Load(PlayListConstants::IDB_STARS);
    // Just these two fire once. The other timers repeat until a handler stops them, and handlers
    // such as OnSlideOut and OnStarWait rely on that by returning early to be called again.
    for (QTimer* single : { &m_tRest, &m_tThankYou })
        single->setSingleShot(true);
    // Seeks while the button is still held once the pointer has rested long enough. SeekToPreview
    // makes position and preview equal, so the comparison keeps the same spot from being sought
    // twice.
    connect(&m_tRest, &QTimer::timeout, this, [this] {
        if (PlayerEngine::GetEngine() && m_dPreview != m_dPosition.load())
            SeekToPreview();
        m_tRest.stop();
    });
    connect(&m_tSlideOut, &QTimer::timeout, this, &LumvioPositionSeekerWnd::OnSlideOut);
    connect(&m_tSlideIn, &QTimer::timeout, this, &LumvioPositionSeekerWnd::OnSlideIn);
    connect(&m_tDisplay, &QTimer::timeout, this, &LumvioPositionSeekerWnd::OnDisplayEnded);
    // Keeps the shown line current while its mode stays the same, for example when "Connecting ...
    // " becomes "Playing : ". After a restart request the old line is left unchanged until it has
    // slid out.
    connect(&m_tRebuild, &QTimer::timeout, this, [this] {
        if (!m_bRefresh)
            SetInfoText(BuildText(m_nInfoMode));
    });
    connect(&m_tStarWait, &QTimer::timeout, this, &LumvioPositionSeekerWnd::OnStarWait);
    connect(&m_tThankYou, &QTimer::timeout, this, [this] {
        m_bThankYou = false;
        RepaintInfo();
    });
    // Checks again on each tick while the deskbar is moving, then resumes the slide-out that
    // OnDisplayEnded put off.
    connect(&m_tDeskbarWait, &QTimer::timeout, this, [this] {
        if (m_bDeskbarMoving)
            return;
        m_tDeskbarWait.stop();
        StartTimer(m_tSlideOut, 60);
    });
    SetIPanelID(-1);
    GlobalResourceCtrl::RegisterPanel(this, RCID_ACTIVITIES, 1);
}

LumvioPositionSeekerWnd::~LumvioPositionSeekerWnd()
{
    // An engine that outlives the bar must not call it any more.
    PlayerEngine::DetachPositionBar(this);
    GlobalResourceCtrl::DeRegisterPanel(this, RCID_ACTIVITIES);
    // A newer instance may have taken the pointer over in its constructor, so it is cleared only
    // if it still refers to this one.
    if (s_pInstance == this)
        s_pInstance = nullptr;
    ReleaseShownItem();
}

void LumvioPositionSeekerWnd::SetTimerScale(double scale)
{
    s_dTimerScale = scale;
}

// Starts or restarts a timer with the interval multiplied by the shared scale. The minimum of 1
// matters for small scales: 60 ms at 0.01 would truncate to 0, and a zero interval fires on every
// pass of the event loop.
void LumvioPositionSeekerWnd::StartTimer(QTimer& timer, int ms)
{
    timer.start(std::max(1, int(ms * s_dTimerScale)));
}

// ---- Calls from any thread ----

void LumvioPositionSeekerWnd::SetPosition(double percent)
{
    // Stored before the stale flag is cleared, so a paint that sees the flag at 0 also sees the
    // new position and not the previous item's.
    m_dPosition = percent * m_dScale;
    m_bPositionStale = 0;
    if (IsGuiThread())
        update();
    else
        PostWindowMessage(this, WM_POSITION_REPAINT);
}

void LumvioPositionSeekerWnd::SetSeekEnabled(int enabled)
{
    // Any nonzero argument counts as 1. The exchange sets the flag and reports the old value in
    // one step, so a repeated call with the same state neither marks the position stale nor
    // disturbs the information line.
    if (m_bSeekEnabled.exchange(enabled ? 1 : 0) == (enabled ? 1 : 0))
        return;
    // The position belongs to what played before until the engine reports a new one.
    m_bPositionStale = 1;
    if (IsGuiThread())
        update();
    else
        PostWindowMessage(this, WM_POSITION_REPAINT);
    InfoMayHaveChanged();
}

// Drops whatever phase the line is in and slides it out early, so that ChooseNextMode can start
// afresh. m_bRefresh stays set until that choice is made; meanwhile it speeds up the slide and
// holds back rebuilds.
void LumvioPositionSeekerWnd::RestartInfoRotation()
{
    if (!IsGuiThread()) {
        PostWindowMessage(this, WM_POSITION_RESTART);
        return;
    }
    m_tSlideOut.stop();
    m_tSlideIn.stop();
    m_tDisplay.stop();
    m_bRefresh = true;
    m_bResting = false;
    StartTimer(m_tSlideOut, 50);
}

void LumvioPositionSeekerWnd::InfoMayHaveChanged()
{
    if (!IsGuiThread()) {
        PostWindowMessage(this, WM_POSITION_CHANGED);
        return;
    }
    // Matters only while the line rests, because the rebuild timer is stopped then and nothing
    // else would notice a change. The new text is prepared before comparing, since m_sInfoText
    // holds prepared text.
    if (!m_bResting || (PrepareText(BuildText(m_nInfoMode)) == m_sInfoText && HasOneLineOnly()))
        return;
    RestartInfoRotation();
}

bool LumvioPositionSeekerWnd::event(QEvent* e)
{
    if (e->type() != ThreadMessageEvent::EventType())
        return QWidget::event(e);
    auto* posted = static_cast<ThreadMessageEvent*>(e);
    if (posted->message() == WM_POSITION_RESTART)
        RestartInfoRotation();
    else if (posted->message() == WM_POSITION_CHANGED)
        InfoMayHaveChanged();
    else if (posted->message() == WM_POSITION_REPAINT)
        update();
    // A posted panel message's copy goes unread.
    return true;
}

// ---- Panel ----

LRESULT LumvioPositionSeekerWnd::SendPanelMessage(unsigned message, WPARAM wParam, LPARAM lParam)
{
    return OnSendPanelMessage(message, wParam, lParam);
}

// Reacts to added records whose kind field marks a download and ignores other messages. It holds
// one record at a time: while one is waiting or being shown, further ones are not taken.
LRESULT LumvioPositionSeekerWnd::OnSendPanelMessage(unsigned message, WPARAM, LPARAM lParam)
{
    const auto* note = reinterpret_cast<const PANELVIEWMESSAGE*>(lParam);
    if (message != PVNM_ITEM_ADDED || !note || !note->m_pFocusable)
        return 0;
    Focusable* record = note->m_pFocusable;
    if (record->GetFieldInt(DownloadKindField) != DownloadRecordKind)
        return 0;
    LockPanel();
    const bool take = !m_pAnnounced;
    if (take) {
        // Reserved under the lock, so the pointer is never published without a reference behind
        // it. ReleaseShownItem gives this reference back.
        record->Reserve();
        m_pAnnounced = record;
    }
    // Unlocked before the restart, so the panel lock is not held while timers are changed or a
    // message is posted.
    UnLockPanel();
    if (take)
        RestartInfoRotation();
    return 0;
}

// Takes the pointer out under the lock and releases it outside, so Release does not run with the
// panel lock held. A second call finds null and does nothing.
void LumvioPositionSeekerWnd::ReleaseShownItem()
{
    LockPanel();
    Focusable* announced = std::exchange(m_pAnnounced, nullptr);
    UnLockPanel();
    if (announced)
        announced->Release(nullptr);
}

// ---- Settings from the frame manager ----

void LumvioPositionSeekerWnd::SetRange(int range)
{
    // The range is scaled like the position, so the scale cancels out on screen. With a range of
    // 100 and a 400 pixel bar, 50 percent lands 200 pixels from the left for whatever positive
    // scale is set.
    m_dRange = range * m_dScale;
    // Zero stands for "no mapping" when the range is empty; the mouse code tests for it before
    // dividing by this value.
    m_dPixelsPerUnit = m_dRange > 0 ? m_rcBar.width() / m_dRange : 0.0;
    m_bResting = false;
    StartTimer(m_tSlideOut, 60);
}

// Modes 1 and 2 use the compact layout. The time beside the preview is left out in mode 1, and in
// mode 2 unless the playlist control shows its video area. The flags have to be set before
// Layout(), which reads m_bCompact.
void LumvioPositionSeekerWnd::OnViewModeChanged(int mode)
{
    LumvioPositionSeekerWnd* self = s_pInstance;
    if (!self)
        return;
    self->m_bCompact = mode == 1 || mode == 2;
    PlayListCtrl* playList = PlayListCtrl::GetPlayListCtrl();
    self->m_bNoTimePreview
        = mode == 1 || (mode == 2 && !(playList && playList->IsVideoAreaShown()));
    if (mode != 0)
        self->m_rcStatus = QRect();
    self->Layout();
    self->update();
}

// One colour for each pixel row, counted from the top. paintEvent fills rows beyond the end of the
// list with dark grey, and TextColourOn reads the same list to pick a readable text colour.
void LumvioPositionSeekerWnd::SetBackground(const QList<COLORREF>& colours)
{
    m_aBackground = colours;
    update();
}

void LumvioPositionSeekerWnd::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Layout();
}

void LumvioPositionSeekerWnd::Layout()
{
    const int W = width();
    const int H = height();
    // Everything else hangs on this line. In the full layout at height 60, barY is 32: the bar
    // covers rows 30 to 34, the information line gets the top 26 rows, and the status line starts
    // at row 38 with 22 rows left.
    const int barY = m_bCompact ? H - 10 : H / 2 + 2;
    // The 40 pixels left free on each side hold the elapsed and remaining times. The max keeps the
    // width from going negative in a very narrow window.
    m_rcBar = QRect(40, barY - 2, std::max(0, W - 80), 5);
    m_rcInfo = QRect(0, 0, W, std::max(0, barY - 6));
    const bool full = LumvioFrameManager::GetCurrentViewMode() == 0;
    m_rcStatus
        = full && !m_bCompact ? QRect(40, barY + 6, std::max(0, W - 80), H - barY - 6) : QRect();
    m_dPixelsPerUnit = m_dRange > 0 ? m_rcBar.width() / m_dRange : 0.0;
}

// ---- Steps ----

int LumvioPositionSeekerWnd::CurrentDuration() const
{
    PlayListCtrl* playList = PlayListCtrl::GetPlayListCtrl();
    return playList ? playList->GetCurrentDuration() : 0;
}

// Converts seconds into a share of the duration, as the engine seeks by percent: 10 seconds of a
// 200 second item add 5 percent. A step that would reach or pass the end is ignored instead of
// being cut short.
void LumvioPositionSeekerWnd::StepForward(int seconds)
{
    PlayerEngine* engine = PlayerEngine::GetEngine();
    const int duration = CurrentDuration();
    const double position = m_dPosition.load();
    if (!engine || !PlayListCtrl::GetPlayListCtrl() || position <= 0 || duration < 1)
        return;
    const double target = position / m_dScale + seconds * 100.0 / duration;
    if (target < 100.0)
        engine->SeekToPercent(target);
}

void LumvioPositionSeekerWnd::StepBackward(int seconds)
{
    PlayerEngine* engine = PlayerEngine::GetEngine();
    const int duration = CurrentDuration();
    const double position = m_dPosition.load();
    if (!engine || !PlayListCtrl::GetPlayListCtrl() || position <= 0 || duration < 1)
        return;
    // Unlike the forward step, a step past the start is cut to 0 and still carried out, so
    // stepping back near the beginning restarts the item.
    engine->SeekToPercent(std::max(0.0, position / m_dScale - seconds * 100.0 / duration));
}

// ---- Status line and notices ----

void LumvioPositionSeekerWnd::SetStatusText(const QString& text, int showAlways)
{
    // Compares the text as it was passed in, because m_sStatusText holds the converted form and
    // could differ from an unchanged source.
    if (text == m_sLastStatusSource)
        return;
    m_sLastStatusSource = text;
    m_sStatusText = StatusTextForLink(text, showAlways);
    if (!m_rcStatus.isEmpty())
        update(m_rcStatus);
}

void LumvioPositionSeekerWnd::SetNotice(const QString& text)
{
    // Waits here until ChooseNextMode moves it to m_sShownNotice. A second notice set before that
    // replaces the first.
    m_sPendingNotice = text;
    RestartInfoRotation();
}

void LumvioPositionSeekerWnd::RateCurrentItem(int rating)
{
    if (PlayListCtrl* playList = PlayListCtrl::GetPlayListCtrl())
        playList->RateCurrent(PlayListConstants::ID_PLAYLIST_CLEAR + rating);
}

// The repaint removes the stars at once, while the words themselves come from BuildText on the
// next rebuild tick. When the flag drops again, the rating line returns the same way.
void LumvioPositionSeekerWnd::StartThankYou()
{
    m_bThankYou = true;
    StartTimer(m_tThankYou, 1000);
    RepaintInfo();
}

// ---- The information line ----

QString LumvioPositionSeekerWnd::PrepareText(const QString& text)
{
    // "+" stays a plus ("C++ Weekly"); percent escapes are decoded.
    QString prepared = LumtekHTMLCtrl::URLDecode(text, 0);
    prepared = LumtekHTMLCtrl::EscapeHTML(prepared);
    prepared = Utility::ClearWhiteSpaces(prepared);
    prepared = LumtekHTMLCtrl::DecodeString(prepared);
    // Doubled ampersands are first reduced to one, then each is doubled, so text that arrives
    // already doubled is not doubled twice: both "R&B" and "R&&B" end as "R&&B". DrawInfoLine
    // undoes this before measuring.
    prepared.replace(QStringLiteral("&&"), QStringLiteral("&"));
    prepared.replace(u'&', QStringLiteral("&&"));
    return prepared;
}

// Builds the raw text for a mode from the current state and leaves the rotation untouched, which
// is why the rebuild timer and InfoMayHaveChanged can call it freely. An empty result tells
// RotateNow to try the next mode.
QString LumvioPositionSeekerWnd::BuildText(int mode)
{
    PlayerEngine* engine = PlayerEngine::GetEngine();
    PlayListCtrl* playList = PlayListCtrl::GetPlayListCtrl();
    if (!playList)
        return QString();
    const bool seeking = m_bSeekEnabled.load();
    switch (mode) {
    case INFO_STATE: {
        const QString item = playList->GetCurrentItemText();
        if (item.isEmpty())
            return playList->IsPlaylistEmpty() ? QStringLiteral("No item in the playlist")
                                               : QString();
        if (!seeking)
            return QStringLiteral("Play : ") + item;
        if (!engine)
            return item;
        // The order decides which state wins when several hold: a paused item reads "Paused" even
        // if a later test would match too, and a failed last play is reported before "Playing".
        if (engine->IsPaused())
            return QStringLiteral("Paused : ") + item;
        if (engine->IsLoadingPlaylistFile())
            return QStringLiteral("Connecting ... ") + item;
        if (engine->IsOpeningLocalFile())
            return QStringLiteral("Loading ... ");
        if (engine->IsConnectingStream())
            return QStringLiteral("Streaming ... ") + item;
        if (engine->HasLastPlayFailed())
            return QStringLiteral("Failed to play ") + item;
        if (engine->IsPlaying())
            return QStringLiteral("Playing : ") + item;
        return item;
    }
    case INFO_NEXT: {
        const QString next = playList->GetNextItemText();
        if (next.isEmpty())
            return playList->IsPlaylistEmpty() ? QStringLiteral("No item in the playlist")
                                               : QString();
        return seeking ? QStringLiteral("Up Next : ") + next : next;
    }
    case INFO_DOWNLOAD: {
        LockPanel();
        Focusable* announced = m_pAnnounced;
        if (announced)
            announced->Reserve();
        UnLockPanel();
        if (!announced)
            return QString();
        QString title = announced->GetFieldString(4, 0);
        if (title.isEmpty())
            title = announced->GetFieldString(17, 0);
        const QString status = announced->GetFieldString(9, 0);
        const qint64 total = announced->GetFieldLong(8);
        const qint64 done = announced->GetFieldLong(7);
        // Whole percent, with a total of zero or less counting as 0. The status is appended only
        // at 0: 1 of 200 gives 0 and shows it, while 30 of 200 gives 15 and does not.
        const int progress = status == QStringLiteral("Downloaded") ? 100
            : total > 0                                             ? int(done * 100 / total)
                                                                    : 0;
        announced->Release(nullptr);
        QString text = QStringLiteral("New in Download List : ") + title;
        if (progress == 0 && !status.isEmpty())
            text += QStringLiteral(" (") + status + u')';
        return text;
    }
    case INFO_NOTICE:
        return m_sShownNotice;
    case INFO_RATE:
        if (m_bThankYou)
            return QStringLiteral("Thank you for rating this episode");
        return playList->GetCurrentItemRating() > 0 ? QStringLiteral("Rated : ")
                                                    : QStringLiteral("Rate it : ");
    default:
        return QString();
    }
}

// Picks the mode that follows the current one. It also changes state: it consumes the refresh
// request, releases a download that has been shown and takes over a pending notice. Call it once
// per change of line, not to peek at what comes next.
int LumvioPositionSeekerWnd::ChooseNextMode()
{
    PlayListCtrl* playList = PlayListCtrl::GetPlayListCtrl();
    const bool seeking = m_bSeekEnabled.load();
    int mode = INFO_STATE;
    if (m_bRefresh) {
        m_bRefresh = false;
        LockPanel();
        const bool announce = m_pAnnounced != nullptr;
        UnLockPanel();
        // After a restart, a newly announced download goes before a waiting notice, and the play
        // state is shown if there is neither.
        mode = announce ? INFO_DOWNLOAD : (!m_sPendingNotice.isEmpty() ? INFO_NOTICE : INFO_STATE);
    } else {
        switch (m_nInfoMode) {
        case INFO_DOWNLOAD:
            ReleaseShownItem();
            mode = INFO_STATE;
            break;
        case INFO_RATE:
            mode = seeking && playList && !playList->GetNextItemText().isEmpty() ? INFO_NEXT
                                                                                 : INFO_STATE;
            m_rcStars = QRect();
            m_bStarPressed = false;
            m_bThankYou = false;
            break;
        case INFO_STATE:
            // While seeking works the cycle is state, rating if the item can be rated, next item,
            // then state again. Without seeking it stays on the state.
            mode = !seeking                                     ? INFO_STATE
                : playList && playList->IsCurrentItemRateable() ? INFO_RATE
                                                                : INFO_NEXT;
            break;
        default:
            mode = INFO_STATE;
            break;
        }
    }
    PlayerEngine* engine = PlayerEngine::GetEngine();
    const int duration = CurrentDuration();
    // Near the end of the item the remaining time overrides the choice: 8 to 10 seconds show the
    // next item, 3 to 7 the state, 2 or fewer a blank line. At 194 of 200 seconds, 6 remain, so
    // the state is shown.
    if (engine && engine->IsPlaying() && duration > 0 && playList) {
        const int elapsed = playList->GetElapsedMinutes() * 60 + playList->GetElapsedSeconds();
        const int remaining = duration - elapsed;
        if (remaining <= 2)
            mode = INFO_EMPTY;
        else if (remaining <= 7)
            mode = INFO_STATE;
        else if (remaining <= 10)
            mode = INFO_NEXT;
    }
    // Done after the end-of-item override, so a notice that was displaced there stays pending and
    // is not lost.
    if (mode == INFO_NOTICE) {
        m_sShownNotice = m_sPendingNotice;
        m_sPendingNotice.clear();
    }
    return mode;
}

void LumvioPositionSeekerWnd::RotateNow()
{
    // Skips modes that have nothing to say, such as the next item when there is none. INFO_EMPTY
    // is blank on purpose and ends the search, and the limit of four ends it when no mode yields
    // text, as without a playlist control.
    for (int tries = 0; tries < 4; ++tries) {
        m_nInfoMode = ChooseNextMode();
        const QString text = BuildText(m_nInfoMode);
        SetInfoText(text);
        if (!text.isEmpty() || m_nInfoMode == INFO_EMPTY)
            break;
    }
}

void LumvioPositionSeekerWnd::SetInfoText(const QString& text)
{
    const QString prepared = PrepareText(text);
    // The rebuild timer calls this several times a second, so unchanged text must not cause a
    // repaint.
    if (prepared == m_sInfoText)
        return;
    m_sInfoText = prepared;
    RepaintInfo();
}

void LumvioPositionSeekerWnd::RepaintInfo()
{
    update(m_rcInfo);
    // In view mode 3 the line is also drawn elsewhere through this callback, so updating the
    // widget alone would leave that copy out of date.
    if (LumvioFrameManager::GetCurrentViewMode() == 3 && m_fDeskbarRepaint)
        m_fDeskbarRepaint();
}

void LumvioPositionSeekerWnd::OnSlideOut()
{
    // The timer is left running, so the slide starts as soon as both the engine and the playlist
    // control exist.
    if (!PlayerEngine::GetEngine() || !PlayListCtrl::GetPlayListCtrl())
        return;
    // From 17, the normal step gives 13, 9, 5, 1 and ends on the fifth tick; after a restart the
    // step of 6 gives 11, 5 and ends on the third.
    m_nOffset -= m_bRefresh ? 6 : 4;
    if (m_nOffset >= 1) {
        RepaintInfo();
        return;
    }
    RotateNow();
    StartTimer(m_tRebuild, 300);
    m_nOffset = 0;
    m_tSlideOut.stop();
    // Here the display timer measures the short blank pause. OnDisplayEnded recognises this by the
    // offset, which was just set to 0, and starts the slide-in.
    StartTimer(m_tDisplay, 600);
    RepaintInfo();
}

void LumvioPositionSeekerWnd::OnSlideIn()
{
    // Rises 3, 6, 9, 12, 15, and the sixth tick would give 18, so the offset is set to exactly
    // SlideFull. OnDisplayEnded needs it to reach that value, or it would start the slide-in
    // again.
    m_nOffset += 3;
    if (m_nOffset <= 16) {
        RepaintInfo();
        return;
    }
    m_nOffset = SlideFull;
    m_tSlideIn.stop();
    if (HasOneLineOnly()) {
        // Shown until something changes it; no display time, no rebuilds meanwhile.
        m_tDisplay.stop();
        m_tRebuild.stop();
        // From here no timer of the rotation moves the line on. InfoMayHaveChanged,
        // RestartInfoRotation or SetRange has to set it going again.
        m_bResting = true;
        RepaintInfo();
        return;
    }
    const bool seeking = m_bSeekEnabled.load();
    // Display time in milliseconds for modes without a case of their own, and for the rating line
    // when no star is in use.
    int display = 5000;
    switch (m_nInfoMode) {
    case INFO_STATE: {
        const GlobalResourceCtrl::ControllerHold downloads(RCID_DOWNLOADS);
        const bool syncing = downloads && downloads->GetIntStatistic(2) > 0;
        display = syncing ? 7500 : (seeking ? 15000 : 19000);
        break;
    }
    case INFO_NEXT:
        display = 4000;
        break;
    case INFO_EMPTY:
        display = 1000;
        break;
    case INFO_RATE:
        // The rating line must not slide away under the pointer, so while a star is hovered or
        // pressed the display time is replaced by the repeating star wait.
        if (m_nHoveredStars > 0 || m_bStarPressed) {
            m_tDisplay.stop();
            StartTimer(m_tStarWait, 2000);
            RepaintInfo();
            return;
        }
        break;
    default:
        break;
    }
    StartTimer(m_tDisplay, display);
    RepaintInfo();
}

// Serves two phases. Below SlideFull the blank pause is over and the slide-in begins; at SlideFull
// the display time is over, and the line slides out unless a star is in use or the deskbar is
// moving.
void LumvioPositionSeekerWnd::OnDisplayEnded()
{
    if (m_nOffset < SlideFull) {
        m_tDisplay.stop();
        StartTimer(m_tSlideIn, 60);
        return;
    }
    m_tDisplay.stop();
    if (m_nInfoMode == INFO_RATE && (m_nHoveredStars > 0 || m_bStarPressed)) {
        StartTimer(m_tStarWait, 2000);
        return;
    }
    if (m_bDeskbarMoving) {
        StartTimer(m_tDeskbarWait, 1000);
        return;
    }
    // Stopped so that the text does not change while it slides out; OnSlideOut starts it again
    // with the next line.
    m_tRebuild.stop();
    StartTimer(m_tSlideOut, 60);
}

// True when the rotation could only repeat the state line: seeking is off, no refresh, notice or
// download is waiting, and the engine is missing or idle. OnSlideIn then lets the line rest
// instead of cycling.
bool LumvioPositionSeekerWnd::HasOneLineOnly()
{
    if (m_nInfoMode != INFO_STATE || m_bRefresh || m_bSeekEnabled.load()
        || !m_sPendingNotice.isEmpty())
        return false;
    LockPanel();
    const bool announcing = m_pAnnounced != nullptr;
    UnLockPanel();
    if (announcing)
        return false;
    PlayerEngine* engine = PlayerEngine::GetEngine();
    return !engine
        || !(engine->IsPlaying() || engine->IsPaused() || engine->IsLoadingPlaylistFile()
            || engine->IsOpeningLocalFile() || engine->IsConnectingStream());
}

void LumvioPositionSeekerWnd::OnStarWait()
{
    // Keeps waiting while a star is in use or the thanks are shown. Once neither holds, the line
    // gets a last 2 seconds before it moves on.
    if (m_nHoveredStars > 0 || m_bStarPressed || m_bThankYou)
        return;
    m_tStarWait.stop();
    StartTimer(m_tDisplay, 2000);
}

// ---- Drawing ----

QRect LumvioPositionSeekerWnd::ThumbRect() const
{
    if (!m_bSeekEnabled.load() || m_bPositionStale.load() || m_rcBar.isEmpty())
        return QRect();
    const double position = m_bDragging || m_dPreview > 0 ? m_dPreview : m_dPosition.load();
    const int x = m_rcBar.left() + int(position * m_dPixelsPerUnit);
    return QRect(x - ThumbSize / 2, m_rcBar.center().y() - ThumbSize / 2, ThumbSize, ThumbSize);
}

QRect LumvioPositionSeekerWnd::SeekArea() const
{
    const QRect thumb = ThumbRect();
    // Reaches 2 pixels past each end of the bar and is as tall as the knob. For the 5 pixel bar
    // both choices of top agree: the knob's is the centre, top + 2, minus 8, which is top - 6.
    return QRect(m_rcBar.left() - 2, thumb.isEmpty() ? m_rcBar.top() - 6 : thumb.top(),
        m_rcBar.width() + 4, ThumbSize);
}

QString LumvioPositionSeekerWnd::ElapsedText() const
{
    PlayListCtrl* playList = PlayListCtrl::GetPlayListCtrl();
    if (!playList)
        return QString();
    return u'+' + TimeText(playList->GetElapsedMinutes() * 60 + playList->GetElapsedSeconds());
}

QString LumvioPositionSeekerWnd::RemainingText() const
{
    PlayListCtrl* playList = PlayListCtrl::GetPlayListCtrl();
    const int duration = CurrentDuration();
    if (!playList || duration <= 0)
        return QString();
    const int elapsed = playList->GetElapsedMinutes() * 60 + playList->GetElapsedSeconds();
    // The elapsed time can reach or pass the stated duration; the field is then left blank instead
    // of showing a negative time.
    if (elapsed >= duration)
        return QString();
    return u'-' + TimeText(duration - elapsed);
}

void LumvioPositionSeekerWnd::DrawStars(QPainter& dc, const QRect& stars, int offset)
{
    // Source columns of the star bitmap: rated, held under the pressed button, empty,
    // hovered.
    constexpr int Rated = 0, Pressed = 16, Empty = 32, Hovered = 48;
    PlayListCtrl* playList = PlayListCtrl::GetPlayListCtrl();
    const int rating = playList ? int(playList->GetCurrentItemRating()) : 0;
    const bool hovered = m_nHoveredStars > 0;
    // Hovering previews a new rating in place of the stored one. With a rating of 2 and the
    // pointer on the fourth star, four stars are filled; when it leaves, two are again.
    const int filled = hovered ? m_nHoveredStars : rating;
    const int filledColumn = hovered ? (m_bStarPressed ? Pressed : Hovered) : Rated;
    // Grows with the slide up to the full 16 pixels, so the stars unroll together with the text.
    const int height = std::min(offset, ThumbSize);
    for (int i = 0; i < 5; ++i) {
        const QRect target(stars.left() + i * StarStep, stars.top(), ThumbSize, height);
        const QRect source(i < filled ? filledColumn : Empty, 0, ThumbSize, height);
        m_dibStars.DrawTransparent(&dc, RGBRef(255, 255, 255), target, source);
    }
}

void LumvioPositionSeekerWnd::DrawInfoLine(
    QPainter& dc, const QRect& rect, bool deskbar, QRect* starRect)
{
    dc.save();
    dc.setClipRect(rect);
    dc.setFont(Tahoma(deskbar ? 7 : 8));
    dc.setPen(deskbar ? Qt::black : Qt::white);
    const int offset = std::clamp(m_nOffset, 0, SlideFull);
    const QFontMetrics metrics(dc.font());
    QString shown = m_sInfoText;
    // This text is drawn without mnemonic handling, so the ampersands doubled by PrepareText
    // become single again. It has to happen before measuring, or the line would be centred for a
    // wider text.
    shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
    const int textWidth = metrics.horizontalAdvance(shown);
    // Drives the slide: at offset 17 the text ends at the bottom of the rectangle, at offset 0 it
    // sits 17 pixels higher. It therefore comes in from above and leaves upwards, cut off by the
    // clip rectangle.
    const int baseline = rect.bottom() + 1 - SlideFull + offset;
    int x = rect.left();
    if (m_nInfoMode == INFO_RATE && !m_bThankYou) {
        const int block = textWidth + StarsWidth;
        // Text and stars are centred as one block, at least 26 pixels from the left. In a 400
        // pixel line, 60 pixels of text make a block of 145 and start at 127.
        x = rect.left() + std::max(26, (rect.width() - block) / 2);
    } else {
        x = rect.left() + std::max(0, (rect.width() - textWidth) / 2);
    }
    const QRect textRect(x, baseline - metrics.height(), textWidth + 2, metrics.height());
    dc.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if (m_nInfoMode == INFO_RATE && !m_bThankYou) {
        const int end = x + textWidth;
        QRect stars(end + 5, textRect.top() - 1, StarsWidth, std::min(ThumbSize, offset));
        if (deskbar)
            stars.translate(0, -2);
        if (starRect)
            *starRect = stars;
        if (end + StarsWidth < rect.right())
            DrawStars(dc, stars, offset);
    } else if (starRect) {
        *starRect = QRect();
    }
    dc.restore();
}

void LumvioPositionSeekerWnd::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    for (int y = 0; y < height(); ++y) {
        const QColor colour
            = y < m_aBackground.size() ? ColourOf(m_aBackground[y]) : QColor(30, 30, 30);
        dc.fillRect(0, y, width(), 1, colour);
    }
    const bool previewing = m_dPreview > 0;
    // The information line gives way to the preview's time, and the compact layouts have
    // no room for it; its stars take clicks only while they are drawn.
    if (!previewing && !m_bCompact)
        DrawInfoLine(dc, m_rcInfo, false, &m_rcStars);
    else
        m_rcStars = QRect();
    if (!m_rcStatus.isEmpty() && !m_sStatusText.isEmpty()) {
        dc.setFont(Tahoma(7));
        dc.setPen(QColor(200, 200, 200));
        dc.drawText(
            m_rcStatus, Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic, m_sStatusText);
    }
    // The track has to come before the played parts, which are painted over it.
    DrawTrack(dc);
    // Without a valid position the track stands alone: no played part, knob or times are drawn.
    if (!m_bSeekEnabled.load() || m_bPositionStale.load())
        return;

    // The played parts: the preview's in grey under the position's.
    constexpr std::array<COLORREF, 6> PreviewRows { 0x5D5D5D, 0x5D5D5D, 0x5B5B5B, 0x505050,
        0x383838, 0x1D1D1D };
    constexpr std::array<COLORREF, 6> PlayedRows { 0x040BB5, 0x040BB5, 0x040BB1, 0x050B9B, 0x090B67,
        0x100C2E };
    // Paints one colour per row to give the bar its shading. The sixth row falls on the edge line
    // that DrawTrack put below the five rows of the bar. The clamp keeps a position outside the
    // range from painting past either end.
    const auto drawPlayed = [&](double units, const std::array<COLORREF, 6>& rows) {
        const int length = std::clamp(int(units * m_dPixelsPerUnit), 0, m_rcBar.width());
        for (int row = 0; row < int(rows.size()) && length > 0; ++row)
            dc.fillRect(m_rcBar.left(), m_rcBar.top() + row, length, 1, ColourOf(rows[row]));
    };
    // Painted first, so the grey is visible only where the preview lies ahead of the position;
    // behind it, the played colour covers it.
    if (previewing)
        drawPlayed(m_dPreview, PreviewRows);
    drawPlayed(m_dPosition.load(), PlayedRows);

    dc.setFont(Tahoma(7));
    if (previewing && !m_bNoTimePreview) {
        const int x = m_rcBar.left() + int(std::floor(m_dPreview) * m_dPixelsPerUnit);
        dc.fillRect(x, 0, 1, m_rcBar.bottom() + 1, Qt::black);
        // Dividing by the scale and by 100 turns the preview into a fraction of the duration: 25
        // percent of a 200 second item is second 50.
        const int seconds = int(CurrentDuration() * m_dPreview / (m_dScale * 100));
        if (seconds > 0) {
            const QString text = Utility::Int2Duration(seconds);
            const int textWidth = dc.fontMetrics().horizontalAdvance(text);
            // The time stands left of the marker line, except near the start, where it would run
            // past the bar's left end. A 30 pixel text with the marker 12 pixels in goes to the
            // right.
            const int left = x - m_rcBar.left() < textWidth ? x + 3 : x - 3 - textWidth;
            const QRect textRect(left, 3, textWidth, dc.fontMetrics().height());
            dc.setPen(TextColourOn(m_aBackground, textRect));
            dc.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, text);
        }
    }
    VolumeImages::Draw(dc, VolumeImages::Knob, ThumbRect().topLeft());
    dc.setPen(Qt::white);
    const QRect left(0, m_rcBar.top() - 6, m_rcBar.left() - 4, 16);
    dc.drawText(left, Qt::AlignRight | Qt::AlignVCenter, ElapsedText());
    const QRect right(m_rcBar.right() + 5, m_rcBar.top() - 6, width() - m_rcBar.right() - 5, 16);
    dc.drawText(right, Qt::AlignLeft | Qt::AlignVCenter, RemainingText());
}

void LumvioPositionSeekerWnd::DrawTrack(QPainter& dc) const
{
    if (m_rcBar.isEmpty())
        return;
    // Light while nothing can be sought, darker while seeking works.
    const bool enabled = m_bSeekEnabled.load();
    const QRect track = m_rcBar.adjusted(-1, 0, 1, 0);
    QLinearGradient gradient(track.topLeft(), track.bottomLeft());
    gradient.setColorAt(0, ColourOf(enabled ? 0x8D8D8D : 0xFFFFFF));
    gradient.setColorAt(1, ColourOf(enabled ? 0x666666 : 0xDEDEDE));
    dc.fillRect(track, gradient);
    const QColor edge = ColourOf(enabled ? 0x404040 : 0xB8B8B8);
    const int left = m_rcBar.left();
    const int right = m_rcBar.right();
    dc.fillRect(left, m_rcBar.top() - 1, m_rcBar.width(), 1, edge);
    dc.fillRect(left, m_rcBar.bottom() + 1, m_rcBar.width(), 1, edge);
    dc.fillRect(left - 2, m_rcBar.top(), 1, m_rcBar.height(), edge);
    dc.fillRect(right + 2, m_rcBar.top(), 1, m_rcBar.height(), edge);
    // The side edges stand one pixel further out than the ends of the top and bottom edges; these
    // four pixels join them and give the track its rounded outline.
    for (const QPoint corner :
        { QPoint(left - 1, m_rcBar.top() - 1), QPoint(right + 1, m_rcBar.top() - 1),
            QPoint(left - 1, m_rcBar.bottom() + 1), QPoint(right + 1, m_rcBar.bottom() + 1) })
        dc.fillRect(corner.x(), corner.y(), 1, 1, edge);
}

// ---- Mouse ----

void LumvioPositionSeekerWnd::SeekToPreview()
{
    // The new position is taken over before the engine confirms it, so the knob does not jump back
    // when the preview ends. It also makes preview and position equal, which stops the rest timer
    // and the release from seeking again.
    m_dPosition = m_dPreview;
    update();
    if (PlayerEngine* engine = PlayerEngine::GetEngine())
        engine->SeekToPercent(m_dPreview / m_dScale);
}

void LumvioPositionSeekerWnd::mousePressEvent(QMouseEvent* e)
{
    setFocus();
    const QPoint point = e->position().toPoint();
    // Stars are tested first, and the press is only noted here; the rating is given on release if
    // the pointer is still on the stars.
    if (m_nInfoMode == INFO_RATE && m_rcStars.contains(point)) {
        m_bStarPressed = true;
        return;
    }
    if (!m_bSeekEnabled.load() || !SeekArea().contains(point))
        return;
    if (PlayListCtrl* playList = PlayListCtrl::GetPlayListCtrl())
        playList->StopTheatreIdle();
    m_bDragging = true;
    const QRect thumb = ThumbRect();
    if (thumb.contains(point)) {
        m_dPreview = m_dPosition.load();
    } else if (m_dPixelsPerUnit > 0) {
        m_dPreview
            = std::clamp(m_dPosition.load() + (point.x() - thumb.center().x()) / m_dPixelsPerUnit,
                0.0, m_dRange);
    }
    m_ptLast = e->globalPosition().toPoint();
    update();
    // Holding still for this long seeks without waiting for the release. Each move that changes
    // the preview starts the time again.
    StartTimer(m_tRest, 600);
}

void LumvioPositionSeekerWnd::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint point = e->position().toPoint();
    if (m_bDragging) {
        if (PlayListCtrl* playList = PlayListCtrl::GetPlayListCtrl())
            playList->StopTheatreIdle();
        const QPoint global = e->globalPosition().toPoint();
        // Near or beyond the window's sides the preview stays put and m_ptLast is not updated.
        // When the pointer comes back, the distance is counted from the last point inside, so the
        // knob does not slip away from it.
        if (point.x() >= 5 && point.x() <= width() - 5 && m_dPixelsPerUnit > 0) {
            const double preview = std::clamp(
                m_dPreview + (global.x() - m_ptLast.x()) / m_dPixelsPerUnit, 0.0, m_dRange);
            if (preview != m_dPreview) {
                m_dPreview = preview;
                StartTimer(m_tRest, 600);
                update();
            }
            m_ptLast = global;
        }
        setCursor(Qt::PointingHandCursor);
        return;
    }
    if (m_nInfoMode == INFO_RATE && m_rcStars.contains(point)) {
        // Each star owns 17 pixels, including the gap after it: 20 pixels from the left gives 20 /
        // 17 + 1, the second star.
        const int stars = std::clamp((point.x() - m_rcStars.left()) / StarStep + 1, 1, 5);
        if (stars != m_nHoveredStars) {
            m_nHoveredStars = stars;
            update(m_rcInfo);
        }
        setCursor(Qt::PointingHandCursor);
        return;
    }
    if (m_nHoveredStars) {
        m_nHoveredStars = 0;
        update(m_rcInfo);
    }
    // A press that began on the stars still owns the mouse, so the knob must not react to it.
    if (m_bStarPressed)
        return;
    const bool onThumb = ThumbRect().contains(point);
    if (onThumb != m_bThumbHot) {
        m_bThumbHot = onThumb;
        update();
    }
    setCursor(onThumb ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void LumvioPositionSeekerWnd::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint point = e->position().toPoint();
    if (m_bStarPressed) {
        if (m_rcStars.contains(point))
            RateCurrentItem(std::clamp((point.x() - m_rcStars.left()) / StarStep + 1, 1, 5));
        m_bStarPressed = false;
        StartThankYou();
        return;
    }
    if (m_bDragging) {
        // An active rest timer means the latest preview has not been sought yet, so it is done
        // now. If the timer has already fired, the seek was made and is not repeated.
        if (m_tRest.isActive()) {
            m_tRest.stop();
            if (m_dPreview != m_dPosition.load())
                SeekToPreview();
        }
        m_bDragging = false;
        // Zero means no preview: the knob returns to the real position and the information line is
        // drawn again. ThumbRect() below depends on this and on the cleared drag flag.
        m_dPreview = 0;
        if (!ThumbRect().contains(point))
            m_bThumbHot = false;
        setCursor(Qt::ArrowCursor);
        update();
        return;
    }
    if (m_dPreview != 0) {
        m_dPreview = 0;
        update();
    }
}

void LumvioPositionSeekerWnd::leaveEvent(QEvent* e)
{
    QWidget::leaveEvent(e);
    // No more moves arrive once the pointer has left, so the hover has to be cleared here.
    // Otherwise the stars would stay lit and OnStarWait would hold the rating line for good.
    if (m_nHoveredStars) {
        m_nHoveredStars = 0;
        update(m_rcInfo);
    }
}

void LumvioPositionSeekerWnd::wheelEvent(QWheelEvent* e)
{
    // One wheel notch is 120 units, and smaller movements divide to zero and do nothing. The
    // number of notches in one event does not matter; the step is 10 seconds either way.
    const int steps = e->angleDelta().y() / 120;
    if (steps > 0)
        StepForward(10);
    else if (steps < 0)
        StepBackward(10);
}
