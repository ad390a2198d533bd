/*
 * Runs a small topmost window that slides up from the bottom of the primary screen, hosts a tab
 * borrowed from its content provider and hands it back on closing. DoShowNotifier takes in the tab
 * and places the window below the work area. From there one QTimer drives the slide up, the wait
 * and the slide down, and m_nRunningTimer tells OnTimer which phase a tick belongs to.
 * CloseNotifier ends a show in whichever phase it is and makes the state idle, without which no
 * new show starts. Button ids and shows asked for on other threads arrive as messages in event().
 */
#include "shell/CPopupNotifierWnd.h"

#include "controls/CImageButton.h"
#include "controls/DrawingTools.h"
#include "controls/RavlinManager.h"
#include "database/RelationIds.h"
#include "framework/Preferences.h"
#include "platform/GuiThread.h"
#include "platform/ThreadMessage.h"
#include "resources/LumvioSkin.h"
#include "shell/LumvioFrameManager.h"
#include "shell/ShellConstants.h"
#include "utilities/Utility.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace {

// Posted to the window by a show asked for on another thread; wParam: force.
constexpr unsigned WM_NOTIFIER_SHOW = WM_USER + 117;

// The timer ids reuse the state values and have to be non-zero, because m_nRunningTimer is 0 while
// no timer runs.
constexpr int TimerSlideUp = CPopupNotifierWnd::STATE_SLIDING_UP;
constexpr int TimerShown = CPopupNotifierWnd::STATE_SHOWN;
constexpr int TimerSlideDown = CPopupNotifierWnd::STATE_SLIDING_DOWN;
// Pointer ticks inside the window that the shown timer lets pass before it counts again.
constexpr int PointerTicks = 10;
// Has to match the size of m_crCaption, since OnCreate fills that array up to this row.
constexpr int PictureRows = 51;
constexpr COLORREF White = 0xFFFFFF;
constexpr COLORREF Magenta = 0xFF00FF;
constexpr COLORREF SideBorder = 0x2A2A2A;

std::atomic<double> g_dTimerScale { 1.0 };

// The eight buttons in their creation order: images from bitmap 5008 (normal, hot,
// disabled), their place from the right edge and the top, and whether they start
// disabled.
struct NotifierButton {
    int m_nId;
    int m_nNormal;
    int m_nHot;
    int m_nDisabled;
    // Distance from the right edge of the window to the left edge of the button.
    int m_nRight;
    int m_nTop;
    int m_nBottom;
    bool m_bDisabled;
    bool m_bHoverFrame;
};
// LayoutButtons pairs entry i with m_aButtons[i], so CreateButtons has to append in this order
// without skipping an entry.
constexpr NotifierButton Buttons[] = {
    { CPopupNotifierWnd::IDC_NOTIFIER_CLOSE, 5, -1, -1, 59, 7, 23, false, true },
    { CPopupNotifierWnd::IDC_NOTIFIER_PIN, 4, 4, 21, 21, 7, 23, true, false },
    { CPopupNotifierWnd::IDC_NOTIFIER_TOP, 10, -1, 20, 40, 7, 23, true, false },
    { CPopupNotifierWnd::IDC_NOTIFIER_MAIN_MENU, 13, -1, -1, 78, 7, 23, false, true },
    { CPopupNotifierWnd::IDC_NOTIFIER_DESKBAR, 0, 14, -1, 76, 25, 40, false, false },
    { CPopupNotifierWnd::IDC_NOTIFIER_PLAYER, 1, 15, -1, 58, 25, 40, false, false },
    { CPopupNotifierWnd::IDC_NOTIFIER_COLUMN, 2, 16, -1, 40, 25, 40, false, false },
    { CPopupNotifierWnd::IDC_NOTIFIER_FULL, 3, 17, -1, 22, 25, 40, false, false },
};

// Keeps a period at 1 ms or more: the slide-down period of 1 at a scale of 0.1 would round to 0,
// and a QTimer with interval 0 fires on each pass of the event loop.
int Scaled(int milliseconds)
{
    return qMax(1, qRound(milliseconds * g_dTimerScale.load()));
}

QRect WorkArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

CPopupNotifierWnd::CPopupNotifierWnd(QWidget* parent)
    : QWidget(parent,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
            | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    m_EdgeResizer.SetUseParentFrame(false);
    m_EdgeResizer.SetMinimumSize(MinimumWidth, MinimumHeight);
    m_pTimer = new QTimer(this);
    connect(m_pTimer, &QTimer::timeout, this, [this] { OnTimer(); });
    s_pNotifier = this;
    // Stops the timer through m_pTimer, so the timer has to exist by now.
    ResetNotifier();
    OnCreate();
}

CPopupNotifierWnd::~CPopupNotifierWnd()
{
    CPopupNotifierWnd* self = this;
    // Clears the pointer only if it still names this window; a notifier created later keeps its
    // own entry.
    s_pNotifier.compare_exchange_strong(self, nullptr);
    // A tab still shown here goes back to whoever provides it.
    if (m_pHosted)
        m_pHosted->setParent(nullptr);
}

void CPopupNotifierWnd::SetTimerScale(double scale)
{
    g_dTimerScale = scale > 0 ? scale : 1.0;
}

// HostContent fetches the tab at the start of a show, while CloseNotifier calls whatever content
// is set by then. Change the content while the notifier is idle, so that both speak to the same
// provider.
void CPopupNotifierWnd::SetContent(INotifierContent* content)
{
    m_pContent = content;
}

void CPopupNotifierWnd::OnCreate()
{
    LoadLumvioSkin();
    Utility::GetTrueColorImageList(
        m_ilButtons, QStringLiteral(":/bitmaps/%1.png").arg(IDB_FRAME_BUTTONS), 16);
    // The four corners, each bevelled at itself.
    for (RavlinWnd::CornerType corner :
        { RavlinWnd::TopLeft, RavlinWnd::BottomLeft, RavlinWnd::BottomRight, RavlinWnd::TopRight })
        m_RegionBuilder.DefineFramePoints(QPoint(0, 0), corner, corner, FRAME_BEVEL);
    CreateButtons();
    const QImage picture(QStringLiteral(":/bitmaps/%1.png").arg(IDB_FRAME_CORNERS));
    // Column 6 of the picture supplies the caption colours, so the width has to exceed 6. Rows
    // missing from a shorter picture stay 0, which is black.
    if (!picture.isNull() && picture.width() > 6) {
        for (int y = 0; y < PictureRows && y < picture.height(); ++y)
            m_crCaption[size_t(y)]
                = DrawingTools::RefFromColor(QColor::fromRgb(picture.pixel(6, y)));
    }
    m_dibPicture.Load(IDB_FRAME_CORNERS);
}

void CPopupNotifierWnd::CreateButtons()
{
    for (const NotifierButton& spec : Buttons) {
        auto* button = new CImageButton(this);
        button->Create(QString(), QRect(), this, spec.m_nId);
        button->SetImageButtonContent(
            &m_ilButtons, QSize(16, 16), spec.m_nNormal, spec.m_nHot, spec.m_nDisabled);
        button->SetButtonColors(0x65574D, 0xF5CEBB, 0xDB916D, 0xE8AE92);
        button->m_bBorderWhenHot = spec.m_bHoverFrame ? 1 : 0;
        button->setFocusPolicy(Qt::NoFocus);
        button->setAttribute(Qt::WA_ShowWithoutActivating);
        button->setEnabled(!spec.m_bDisabled);
        m_aButtons.append(button);
    }
}

CImageButton* CPopupNotifierWnd::GetButton(int id) const
{
    for (CImageButton* button : m_aButtons) {
        if (button->objectName() == QString::number(id))
            return button;
    }
    return nullptr;
}

void CPopupNotifierWnd::LayoutButtons()
{
    const int w = m_rcClient.width();
    for (qsizetype i = 0; i < m_aButtons.size(); ++i) {
        const NotifierButton& spec = Buttons[i];
        // QRect counts both corner points as inside: with w 300 the close button spans x 241 to
        // 256 and y 7 to 22, 16 by 16 pixels.
        m_aButtons[i]->setGeometry(QRect(QPoint(w - spec.m_nRight, spec.m_nTop),
            QPoint(w - spec.m_nRight + 15, spec.m_nBottom - 1)));
        m_aButtons[i]->show();
    }
}

int CPopupNotifierWnd::CanShowNotifier() const
{
    const int mode = LumvioFrameManager::GetCurrentViewMode();
    const bool outOfSight = RavlinManager::IsRavlinMinimized(1) || mode == VIEWMODE_DESKBAR
        || mode == VIEWMODE_PLAYER;
    return outOfSight && Preferences::GetCurrentPreferencesBoolValue(Setting::EnableNotifier)
            && !m_bSuppressed
        ? 1
        : 0;
}

void CPopupNotifierWnd::ShowNotifier(int force)
{
    // The Today tab asks on the thread that gave it the rows: windows move only here.
    if (!IsGuiThread()) {
        PostWindowMessage(this, WM_NOTIFIER_SHOW, WPARAM(force));
        return;
    }
    DoShowNotifier(force);
}

void CPopupNotifierWnd::DoShowNotifier(int force)
{
    if (!CanShowNotifier() && !force)
        return;
    RecursiveLockGuard guard(m_csLock);
    // In another state, STATE_HALTED and STATE_SLIDING_DOWN included, the call merely raises the
    // window; a slide down is not reversed.
    if (m_nState == STATE_IDLE) {
        m_nState = STATE_SLIDING_UP;
        HostContent();
        // Going through 10 x 10 makes the real size a change even when it equals that of the last
        // show, so resizeEvent runs and fits the newly hosted tab into the panel.
        setGeometry(0, 0, 10, 10);
        const QRect work = WorkArea();
        ReadSize();
        // Needs the width from ReadSize. QRect::right() is the last column inside, hence the + 1:
        // a work area of 1920 x 1040 at 0, 0 and a width of 300 give x 1615, which leaves a gap of
        // 5 pixels, and m_nBottomY 1040, so the slide starts just below the work area.
        m_nX = work.right() + 1 - m_nWidth - 5;
        m_nBottomY = work.bottom() + 1;
        m_nCurrentY = m_nBottomY;
        PlaceWindow();
        show();
        StartTimer(TimerSlideUp);
        const QString sound = Preferences::GetCurrentPreferencesStringValue(Setting::NotifFile);
        if (!Preferences::GetCurrentPreferencesBoolValue(Setting::SilentPopup) && !sound.isEmpty()
            && Preferences::GetCurrentPreferencesStringValue(Setting::NotifSoundAtDownload)
                   .isEmpty())
            PlayNotifierSound(sound);
    }
    BringToFront();
}

void CPopupNotifierWnd::HostContent()
{
    QWidget* tab = m_pContent ? m_pContent->GetContentWidget() : nullptr;
    m_pHosted = tab;
    if (!tab)
        return;
    // QWidget::setParent hides the widget, so the tab has to be shown again afterwards.
    tab->setParent(this);
    tab->setGeometry(0, 0, 10, 10);
    tab->show();
    m_pContent->ResetListToTop();
}

void CPopupNotifierWnd::ReadSize()
{
    int height = Preferences::GetCurrentPreferencesIntValue(Setting::PopupNotifierHeight);
    if (height < ShowMinimumHeight) {
        height = ShowMinimumHeight;
        Preferences::SetCurrentPreferencesIntValue(Setting::PopupNotifierHeight, height);
    }
    int width = Preferences::GetCurrentPreferencesIntValue(Setting::PopupNotifierWidth);
    if (width < ShowMinimumWidth) {
        width = ShowMinimumWidth;
        Preferences::SetCurrentPreferencesIntValue(Setting::PopupNotifierWidth, width);
    }
    m_nHeight = height;
    m_nWidth = width;
}

// The window keeps its full size during the slides and moves as a whole, its lower part hanging
// below the work area.
void CPopupNotifierWnd::PlaceWindow()
{
    setGeometry(m_nX, m_nCurrentY, m_nWidth, m_nHeight);
}

void CPopupNotifierWnd::BringToFront()
{
    // Above the other windows, without taking the keyboard from them.
    raise();
}

int CPopupNotifierWnd::IsShowing() const
{
    return m_nState == STATE_SLIDING_UP || m_nState == STATE_SHOWN ? 1 : 0;
}

void CPopupNotifierWnd::StartTimer(int id)
{
    int period = m_nSlideUpPeriod;
    if (id == TimerShown)
        period = m_nShownPeriod;
    else if (id == TimerSlideDown)
        period = m_nSlideDownPeriod;
    m_nRunningTimer = id;
    m_pTimer->start(Scaled(period));
}

void CPopupNotifierWnd::StopTimer()
{
    m_pTimer->stop();
    m_nRunningTimer = 0;
}

void CPopupNotifierWnd::OnTimer()
{
    switch (m_nRunningTimer) {
    case TimerSlideUp:
        OnSlideUpTimer();
        break;
    case TimerShown:
        OnShownTimer();
        break;
    case TimerSlideDown:
        OnSlideDownTimer();
        break;
    default:
        break;
    }
}

// With height 250 and m_nBottomY 1040 the top is 790: 25 ticks of 10 pixels reach it and the 26th
// starts the shown phase, about 0.8 s at 30 ms a tick. The height is read again on each tick, so a
// changed setting moves the target.
void CPopupNotifierWnd::OnSlideUpTimer()
{
    m_nTickCounter = 0;
    ReadSize();
    const int top = m_nBottomY - m_nHeight;
    if (m_nCurrentY > top) {
        m_nCurrentY = qMax(m_nCurrentY - m_nStep, top);
    } else {
        StopTimer();
        StartTimer(TimerShown);
        m_nState = STATE_SHOWN;
    }
    PlaceWindow();
    show();
    update();
    if (m_nState == STATE_SHOWN)
        BringToFront();
}

void CPopupNotifierWnd::OnShownTimer()
{
    // With the pointer inside, a count up to 10 is frozen and a larger one starts over: unless the
    // notifier is held, 60 drops to 0, becomes 1 below and stays 1 until the pointer leaves. The
    // window therefore does not time out under the pointer.
    if (frameGeometry().contains(PointerPosition())) {
        if (m_nTickCounter <= PointerTicks)
            return;
        m_nTickCounter = 0;
    }
    if (IsHeld())
        return;
    // The slide down starts on the 101st counted tick, about 5 s at 50 ms a tick. A hold pauses
    // the count.
    if (++m_nTickCounter > m_nShownTicks) {
        StopTimer();
        StartTimer(TimerSlideDown);
    }
}

void CPopupNotifierWnd::OnSlideDownTimer()
{
    // Set by the first tick and not when the timer starts, so IsShowing stays 1 until the window
    // begins to move.
    m_nState = STATE_SLIDING_DOWN;
    if (m_nCurrentY < m_nBottomY) {
        // At 40 pixels a tick the way from 790 to 1040 takes 7 ticks, ending at 1070, and the 8th
        // closes the notifier. Neither the pointer nor a hold stops it once begun.
        m_nCurrentY += 4 * m_nStep;
        PlaceWindow();
        show();
        update();
        return;
    }
    StopTimer();
    CloseNotifier();
}

void CPopupNotifierWnd::CloseNotifier()
{
    // m_rcClient is empty until the first resizeEvent; storing it then would write 0 over the
    // saved size.
    if (!m_rcClient.isEmpty()) {
        Preferences::SetCurrentPreferencesIntValue(
            Setting::PopupNotifierHeight, m_rcClient.height());
        Preferences::SetCurrentPreferencesIntValue(Setting::PopupNotifierWidth, m_rcClient.width());
    }
    ResetNotifier();
    LumvioFrameManager* frameManager = LumvioFrameManager::GetFrameManager();
    if (m_pHosted && m_pContent && frameManager) {
        // The tab changes parent before anything else, since Qt deletes children with their parent
        // and the tab must outlive this window.
        m_pHosted->setParent(frameManager);
        m_pContent->ResetScrollPosition();
        m_pHosted->hide();
        m_pContent->ClearContent();
    }
    m_pHosted = nullptr;
    m_nTickCounter = 0;
    hide();
}

// Also drops a hold and restores the default step and periods. A visible window stays on screen,
// so CloseNotifier hides it itself.
void CPopupNotifierWnd::ResetNotifier()
{
    StopTimer();
    m_bHeld = 0;
    m_nState = STATE_IDLE;
    m_nStep = 10;
    m_nSlideUpPeriod = 30;
    m_nShownTicks = 100;
    m_nShownPeriod = 50;
    m_nSlideDownPeriod = 1;
}

void CPopupNotifierWnd::HaltNotifier()
{
    const int state = m_nState;
    if (state != STATE_SLIDING_UP && state != STATE_SHOWN && state != STATE_SLIDING_DOWN)
        return;
    // A running slide-up goes on and starts the shown timer again when it is done.
    if (m_nRunningTimer == TimerShown || m_nRunningTimer == TimerSlideDown)
        StopTimer();
    // Since this is not STATE_IDLE, no new show starts until ResetNotifier has run. A slide up
    // still in progress replaces it with STATE_SHOWN at its end.
    m_nState = STATE_HALTED;
    RavlinManager::SetRavlinMinimized(0);
}

void CPopupNotifierWnd::OnButton(int id)
{
    switch (id) {
    case IDC_NOTIFIER_CLOSE:
        CloseNotifier();
        break;
    case IDC_NOTIFIER_MAIN_MENU:
        if (LumvioFrameManager* frameManager = LumvioFrameManager::GetFrameManager()) {
            const CImageButton* button = GetButton(id);
            const QPoint corner = button->mapToGlobal(QPoint(button->width(), button->height()));
            frameManager->ShowMainMenu(corner.x(), corner.y(), 1);
        }
        break;
    case IDC_NOTIFIER_DESKBAR:
        RestoreMainWindow(VIEWMODE_DESKBAR);
        break;
    case IDC_NOTIFIER_PLAYER:
        RestoreMainWindow(VIEWMODE_PLAYER);
        break;
    case IDC_NOTIFIER_COLUMN:
        RestoreMainWindow(VIEWMODE_COLUMN);
        break;
    case IDC_NOTIFIER_FULL:
        RestoreMainWindow(VIEWMODE_FULL);
        break;
    default:
        break;
    }
}

void CPopupNotifierWnd::RestoreMainWindow(int mode)
{
    // Closing first returns the tab to the frame manager before the main window is restored. The
    // restore message is posted, so it is handled later, from the event loop.
    CloseNotifier();
    if (QWidget* mainWindow = RavlinManager::GetMainWnd())
        PostWindowMessage(mainWindow, WM_RESTORE_MAINWINDOW, 0, RESTORE_INTO_MODE_BASE + mode);
}

bool CPopupNotifierWnd::event(QEvent* e)
{
    if (e->type() != ThreadMessageEvent::EventType())
        return QWidget::event(e);
    auto* message = static_cast<ThreadMessageEvent*>(e);
    // Other message numbers are taken as button ids, so WM_NOTIFIER_SHOW has to stay clear of
    // 19100 to 19109.
    if (message->message() == WM_NOTIFIER_SHOW)
        DoShowNotifier(int(message->wParam()));
    else
        OnButton(int(message->message()));
    return true;
}

void CPopupNotifierWnd::resizeEvent(QResizeEvent*)
{
    m_rcClient = rect();
    m_EdgeResizer.LayoutZones(width(), height());
    // The second point is inside the rectangle: at 300 x 250 the panel covers x 2 to 297 and y 47
    // to 249, leaving two columns at either side for the border lines.
    m_rcPanel = QRect(QPoint(2, CaptionHeight), QPoint(width() - 3, height() - 1));
    if (m_RegionBuilder.UpdateWndRegion(m_rcClient, 0))
        setMask(m_RegionBuilder.DetachRegion());
    if (m_pHosted) {
        m_pHosted->setGeometry(m_rcPanel);
        m_pHosted->show();
    }
    LayoutButtons();
    update();
}

void CPopupNotifierWnd::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    const int w = width();
    const int h = height();
    for (int y = 0; y < CaptionHeight; ++y) {
        dc.setPen(DrawingTools::ColorFromRef(m_crCaption[size_t(y)]));
        dc.drawLine(0, y, w - 1, y);
    }
    if (m_dibPicture.GetWidth() > 0) {
        m_dibPicture.DrawTransparent(
            &dc, White, QRect(0, 0, 7, PictureRows), QRect(0, 0, 7, PictureRows));
        m_dibPicture.DrawTransparent(
            &dc, White, QRect(w - 7, 0, 7, PictureRows), QRect(7, 0, 7, PictureRows));
        m_dibPicture.DrawTransparent(
            &dc, White, QRect(0, h - PictureRows, 3, PictureRows), QRect(14, 0, 3, PictureRows));
        m_dibPicture.DrawTransparent(&dc, White, QRect(w - 3, h - PictureRows, 3, PictureRows),
            QRect(25, 0, 3, PictureRows));
    }
    // A pen 2 wide at x 1 covers columns 0 and 1, and at w - 1 the columns w - 2 and w - 1, just
    // the ones that m_rcPanel leaves free.
    dc.setPen(QPen(DrawingTools::ColorFromRef(SideBorder), 2));
    dc.drawLine(1, CaptionHeight, 1, h);
    dc.drawLine(w - 1, CaptionHeight, w - 1, h);
    if (m_dibPicture.GetWidth() > 0)
        m_dibPicture.DrawTransparent(&dc, Magenta, QRect(9, 0, 73, 46), QRect(43, 0, 73, 46));
}

void CPopupNotifierWnd::mousePressEvent(QMouseEvent* e)
{
    const QPoint point = e->position().toPoint();
    if (e->button() == Qt::LeftButton && m_EdgeResizer.OnLButtonDown(point.x(), point.y(), this)) {
        m_bResizing = 1;
        return;
    }
    QWidget::mousePressEvent(e);
}

void CPopupNotifierWnd::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint point = e->position().toPoint();
    // A result of 0 means that no drag runs and the pointer is off the edges, so a resize cursor
    // set earlier is taken back.
    if (!m_EdgeResizer.OnMouseMove(point.x(), point.y(), this))
        setCursor(Qt::ArrowCursor);
}

void CPopupNotifierWnd::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint point = e->position().toPoint();
    if (e->button() == Qt::LeftButton && m_EdgeResizer.OnLButtonUp(point.x(), point.y(), this)) {
        m_bResizing = 0;
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

void CPopupNotifierWnd::closeEvent(QCloseEvent* e)
{
    // The window manager's close is the notifier's own close: it hides, it is not deleted.
    e->ignore();
    CloseNotifier();
}

void CPopupNotifierWnd::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        CloseNotifier();
        return;
    }
    QWidget::keyPressEvent(e);
}

void CPopupNotifierWnd::PlayNotifierSound(const QString& path)
{
    Utility::PlaySoundFile(path);
}

QPoint CPopupNotifierWnd::PointerPosition() const
{
    return QCursor::pos();
}
