/*
 * Paints and runs a slim frameless bar that moves by dragging, widens from its right grip and
 * drives the running player. Construction loads the pictures and colours, then makes the strip and
 * buttons without positions; each resize places them all again and records the rectangles that
 * painting and mouse handling use. Button clicks arrive as posted thread messages, and transport
 * clicks are posted a second time before the player is called. A timer that runs only while the
 * bar is visible copies the player's state back to the transport buttons. Mode switches, skips,
 * links and files go through the frame manager, while close and minimise are posted to the main
 * window.
 */
#include "shell/CLumvioDeskbarWnd.h"

#include "controls/CImageButton.h"
#include "controls/CLumBarButton.h"
#include "controls/DrawingTools.h"
#include "controls/RavlinManager.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "platform/ControlId.h"
#include "platform/StringTable.h"
#include "platform/ThreadMessage.h"
#include "player/IPlayListCtrl.h"
#include "player/PlayerEngine.h"
#include "player/widgets/CLumvioDeskbarContentWnd.h"
#include "player/widgets/LumvioVolumeSeekerWnd.h"
#include "resources/LumvioSkin.h"
#include "shell/LumvioFrameManager.h"
#include "shell/ShellConstants.h"
#include "utilities/Utility.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWindow>

#include <mutex>

using DrawingTools::ColorFromRef;
using DrawingTools::RectLTRB;

namespace {

// The end-cap picture also holds the bar's colours: columns 0 to 4 are the left cap, column 6 the
// bar, column 7 the centre and columns 8 to 11 the right cap.
constexpr unsigned IDB_DESKBAR_ART = 189;
constexpr unsigned IDB_DESKBAR_BUTTONS = 5015;
constexpr unsigned IDB_DESKBAR_TRANSPORT = 5006;
constexpr int SmallImageSize = 17;
constexpr int TransportImageSize = 16;
constexpr int FrameBevel = 3;
// Marks the pixels of the end caps that are left undrawn, so the row colours painted before them
// show through.
constexpr COLORREF Magenta = 0xFF00FF;
// The rows of the bar colours behind the three left buttons.
constexpr int LeftButtonFirstRow = 6;
// Inclusive, so rows 6 to 20 give 15 colours, one for each pixel row of the left buttons, which
// Layout places from y 6 to 21.
constexpr int LeftButtonLastRow = 20;
// Transport images in bitmap 5006; the greyed ones stand in as the disabled pictures.
constexpr int ImagePlay = 0;
constexpr int ImagePlayGreyed = 1;
constexpr int ImageStop = 2;
constexpr int ImageStopGreyed = 3;
constexpr int ImagePrevious = 4;
constexpr int ImagePreviousGreyed = 5;
constexpr int ImageNextGreyed = 6;
constexpr int ImageNext = 7;
constexpr int ImagePause = 10;
// The grip's dots.
constexpr COLORREF GripDotLight = 0xF6F6F6;
constexpr COLORREF GripDotMiddle = 0xBEBEBE;
constexpr COLORREF GripDotDark = 0xAEAEAE;

// One view-mode button: its control id, its picture numbers in the small image list at rest and
// under the pointer, and the mode a click switches to.
struct ModeButton {
    int m_nId;
    int m_nNormal;
    int m_nHot;
    int m_nMode;
};
// The order is the order on screen, as Layout puts entry i at 19 * i pixels from the first. The
// number of entries must match m_aModeButtons, whose size drives the loop in CreateButtons.
constexpr ModeButton ModeButtons[] = {
    { CLumvioDeskbarWnd::IDC_DESKBAR_MODE_DESKBAR, 6, -1, VIEWMODE_DESKBAR },
    { CLumvioDeskbarWnd::IDC_DESKBAR_MODE_PLAYER, 1, 7, VIEWMODE_PLAYER },
    { CLumvioDeskbarWnd::IDC_DESKBAR_MODE_COLUMN, 2, 8, VIEWMODE_COLUMN },
    { CLumvioDeskbarWnd::IDC_DESKBAR_MODE_FULL, 3, 9, VIEWMODE_FULL },
};

struct ButtonText {
    int m_nId;
    const char* m_szText;
};
// The main-menu button has no entry here, so this table gives it no tool tip.
constexpr ButtonText ButtonTexts[] = {
    { CLumvioDeskbarWnd::IDC_DESKBAR_MINIMIZE, "Minimize Lumvio" },
    { CLumvioDeskbarWnd::IDC_DESKBAR_CLOSE, "Close Lumvio" },
    { CLumvioDeskbarWnd::IDC_DESKBAR_PLAY, "Play/Pause" },
    { CLumvioDeskbarWnd::IDC_DESKBAR_STOP, "Stop" },
    { CLumvioDeskbarWnd::IDC_DESKBAR_PREVIOUS, "Previous Track" },
    { CLumvioDeskbarWnd::IDC_DESKBAR_NEXT, "Next Track" },
    { CLumvioDeskbarWnd::IDC_DESKBAR_MODE_DESKBAR, "Switch to Deskbar Mode" },
    { CLumvioDeskbarWnd::IDC_DESKBAR_MODE_PLAYER, "Switch to Player Mode" },
    { CLumvioDeskbarWnd::IDC_DESKBAR_MODE_COLUMN, "Switch to Column Mode" },
    { CLumvioDeskbarWnd::IDC_DESKBAR_MODE_FULL, "Switch to FullView Mode" },
};

// A tool tip's text buffer holds 80 characters with the terminating one.
constexpr int ToolTipTextLength = 79;

// Fills the string table when a tool tip is first asked for; later calls return without writing,
// so a text changed in the table since then is not overwritten.
void AddButtonTexts()
{
    static std::once_flag added;
    std::call_once(added, [] {
        for (const ButtonText& text : ButtonTexts)
            StringTable::SetString(unsigned(text.m_nId), QString::fromLatin1(text.m_szText));
    });
}

// The number becomes the file name: 189 gives ":/bitmaps/189.png" in the compiled-in resources.
QString SkinPath(unsigned id)
{
    return QStringLiteral(":/bitmaps/%1.png").arg(id);
}

// The work area of the screen under the pointer (the test screens when set).
QRect WorkAreaAt(QPoint pointer)
{
    // ScreenOf takes a rectangle, so the point is passed as one of a single pixel.
    return LumvioFrameManager::ScreenOf(QRect(pointer, QSize(1, 1))).m_rcWork;
}

} // namespace

CLumvioDeskbarWnd::CLumvioDeskbarWnd(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // Set before OnCreate, so GetDeskbar already answers while the children are being made. A
    // second bar would take the place of the first.
    s_pDeskbar = this;
    setAttribute(Qt::WA_QuitOnClose, false);
    // Everything is painted here, the background too.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt sends moves only while a button is held, and the resize cursor would
    // not appear when the pointer just passes over the right grip.
    setMouseTracking(true);
    OnCreate();
}

CLumvioDeskbarWnd::~CLumvioDeskbarWnd()
{
    m_tTransport.stop();
    // The strip and the buttons are children; the strip goes first, as it tells the
    // position bar to stop repainting it.
    delete m_pStrip.data();
    // A bar made later may have taken the pointer over, and it must keep it.
    if (s_pDeskbar == this)
        s_pDeskbar = nullptr;
}

PlayerEngine* CLumvioDeskbarWnd::GetPlayerEngine() const
{
    // The Player tab starts the engine once the frame's messages run, after the bar was
    // made: until it is handed one, the bar takes the engine that runs. An engine that
    // has ended since is no longer called.
    PlayerEngine* running = PlayerEngine::GetEngine();
    // If engine A was handed over and B is running now, the result is null and the transport does
    // nothing. Only the pointers are compared, so an engine that has been deleted is not touched.
    return !m_pEngine || m_pEngine == running ? running : nullptr;
}

// The order matters in one place above all: the style must exist before CreateButtons, which hands
// its raw pointer to the transport buttons. The image lists and the background list are also
// passed by address, so they have to stay members and live as long as the buttons use them.
void CLumvioDeskbarWnd::OnCreate()
{
    m_pDropTarget = new CLinkDropTarget(this);
    m_pDropTarget->SetDeskbarOwner(this);
    m_pDropTarget->Register(this);
    LoadLumvioSkin();
    Utility::GetTrueColorImageList(m_ilSmall, SkinPath(IDB_DESKBAR_BUTTONS), SmallImageSize);
    Utility::GetTrueColorImageList(
        m_ilTransport, SkinPath(IDB_DESKBAR_TRANSPORT), TransportImageSize);
    m_dibEndCaps.Load(IDB_DESKBAR_ART);
    ReadBackgroundColours();

    // Held in a QPointer, which turns null if the strip is deleted elsewhere; that is why its
    // users test it first.
    m_pStrip = new CLumvioDeskbarContentWnd(this);
    m_pStrip->setObjectName(QString::number(IDW_DESKBAR_STRIP));
    // Dragging the strip drags the bar, kept on the screen as the bar's own moves are.
    m_pStrip->SetMoveHandler([this](QPoint delta) { MoveBy(delta, QCursor::pos()); });
    m_pStrip->show();

    // One style object is shared by the four transport buttons, so a change to it concerns them
    // all.
    m_pStyle = std::make_unique<LumBarButtonSytle>();
    m_pStyle->m_crFaceTop = 0xFFFFFF;
    m_pStyle->m_crFaceBottom = 0xA9A9A9;
    m_pStyle->m_crUpperBandEnd = 0xD9D9D9;
    m_pStyle->m_crBandLine = 0xD2D2D2;
    m_pStyle->m_crLowerBandStart = 0xCDCDCD;
    // Grey at rest and when disabled, a light blue tint under the pointer.
    m_pStyle->m_fNormalHue = 0;
    m_pStyle->m_fNormalSaturation = 0;
    m_pStyle->m_fHotHue = 216.5625f;
    m_pStyle->m_fHotSaturation = 100.0f / 255.0f;
    m_pStyle->m_fDisabledHue = 0;
    m_pStyle->m_fDisabledSaturation = 0;
    CreateButtons();

    // The four corners are described once; Layout then builds the region for each new size from
    // them.
    for (RavlinWnd::CornerType corner :
        { RavlinWnd::TopLeft, RavlinWnd::BottomLeft, RavlinWnd::BottomRight, RavlinWnd::TopRight })
        m_RegionBuilder.DefineFramePoints(QPoint(0, 0), corner, corner, FrameBevel);

    // Only connected here; showEvent starts the timer.
    connect(&m_tTransport, &QTimer::timeout, this, [this] { UpdateTransportButtons(); });
    m_tTransport.setInterval(TransportPeriod);
}

// The bar is hidden outside Deskbar mode, most of the day: its transport timer runs only
// while it is shown, so that a hidden bar does not wake the program five times a second.
void CLumvioDeskbarWnd::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The first tick comes 200 ms after the start, so without this call the bar would appear with
    // the button states it had when it was hidden.
    UpdateTransportButtons();
    m_tTransport.start();
}

void CLumvioDeskbarWnd::hideEvent(QHideEvent* e)
{
    m_tTransport.stop();
    QWidget::hideEvent(e);
}

// Takes one pixel per row from columns 6 and 7 of the end-cap picture, hence the least width of 8
// in the test. If the picture is missing or too small, both arrays keep their zeros and the left
// buttons' list stays empty.
void CLumvioDeskbarWnd::ReadBackgroundColours()
{
    const QImage art(SkinPath(IDB_DESKBAR_ART));
    // Without the picture the colours stay unset.
    if (art.isNull() || art.width() < 8 || art.height() < BarHeight)
        return;
    for (int y = 0; y < BarHeight; ++y) {
        m_crBar[size_t(y)] = DrawingTools::RefFromColor(QColor::fromRgb(art.pixel(6, y)));
        m_crCentre[size_t(y)] = DrawingTools::RefFromColor(QColor::fromRgb(art.pixel(7, y)));
    }
    for (int y = LeftButtonFirstRow; y <= LeftButtonLastRow; ++y)
        m_aLeftButtonBackground.append(m_crBar[size_t(y)]);
}

// Makes one picture button from the small image list. It gets an empty rectangle, as Layout gives
// it its place, and takes no focus, so a click leaves the keyboard focus where it was.
CImageButton* CLumvioDeskbarWnd::CreateImageButton(int id, int normal, int hot)
{
    auto* button = new CImageButton(this);
    button->Create(QString(), QRect(), this, id);
    button->SetImageButtonContent(
        &m_ilSmall, QSize(SmallImageSize, SmallImageSize), normal, hot, -1);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAttribute(Qt::WA_ShowWithoutActivating);
    return button;
}

// Makes one transport button. This window is set as its response window, and OnMessage expects the
// click as WM_COMMAND with the button's id.
CLumBarButton* CLumvioDeskbarWnd::CreateBarButton(int id, int normal, int disabled)
{
    auto* button = new CLumBarButton(this);
    button->Create(QString(), QRect(), this, id, 0, 0);
    button->SetButtonSytle(m_pStyle.get());
    button->SetResponseWindow(this);
    button->SetButtonImage(
        &m_ilTransport, QSize(TransportImageSize, TransportImageSize), normal, disabled, -1);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void CLumvioDeskbarWnd::CreateButtons()
{
    m_pMinimizeButton = CreateImageButton(IDC_DESKBAR_MINIMIZE, 5, -1);
    m_pCloseButton = CreateImageButton(IDC_DESKBAR_CLOSE, 4, -1);
    m_pMenuButton = CreateImageButton(IDC_DESKBAR_MENU, 10, -1);
    // The three left buttons draw over the bar's own row colours, so they share the list cut out
    // by ReadBackgroundColours.
    for (CImageButton* button : { m_pMinimizeButton, m_pCloseButton, m_pMenuButton }) {
        button->m_bUseBackgroundColors = 1;
        button->m_bBorderWhenHot = 1;
        button->SetBackground(&m_aLeftButtonBackground);
    }
    m_pPlayButton = CreateBarButton(IDC_DESKBAR_PLAY, ImagePlay, ImagePlayGreyed);
    m_pStopButton = CreateBarButton(IDC_DESKBAR_STOP, ImageStop, ImageStopGreyed);
    m_pPreviousButton = CreateBarButton(IDC_DESKBAR_PREVIOUS, ImagePrevious, ImagePreviousGreyed);
    m_pNextButton = CreateBarButton(IDC_DESKBAR_NEXT, ImageNext, ImageNextGreyed);
    // Runs over the member array and reads the table at the same index, so both must have the same
    // length.
    for (size_t i = 0; i < m_aModeButtons.size(); ++i) {
        const ModeButton& spec = ModeButtons[i];
        CImageButton* button = CreateImageButton(spec.m_nId, spec.m_nNormal, spec.m_nHot);
        button->SetButtonColors(0xB4715F, 0xF5CEBB, 0xDB916D, 0xE8AE92);
        m_aModeButtons[i] = button;
    }
}

CLumvioDeskbarContentWnd* CLumvioDeskbarWnd::GetStrip() const
{
    return m_pStrip;
}

QWidget* CLumvioDeskbarWnd::GetControl(int id) const
{
    return ControlId::FindControl(this, id);
}

// ---- Now playing ----

void CLumvioDeskbarWnd::SetNowPlaying(Focusable* record, int state)
{
    if (m_pStrip)
        m_pStrip->SetPlayingFocusable(record, state);
}

void CLumvioDeskbarWnd::SetPlayPosition(int seconds, int length)
{
    if (m_pStrip)
        m_pStrip->SetPlayPosition(seconds, length);
}

// ---- View modes ----

void CLumvioDeskbarWnd::OnViewModeChanged(int, int)
{
    // The current mode is still the one being left, so the bar hides whenever Deskbar mode is left
    // or entered anew. On a switch from another mode into Deskbar mode the test fails and the bar
    // is not touched. Both parameters are ignored.
    CLumvioDeskbarWnd* self = s_pDeskbar;
    if (self && LumvioFrameManager::GetCurrentViewMode() == VIEWMODE_DESKBAR)
        self->hide();
    HidePopupVolumeSlider();
}

void CLumvioDeskbarWnd::HidePopupVolumeSlider()
{
    if (CPopupVolumeAdjustmentWnd* popup = CPopupVolumeAdjustmentWnd::GetPopup())
        popup->HideIfCursorOutside();
}

// ---- Layout and painting ----

void CLumvioDeskbarWnd::resizeEvent(QResizeEvent*)
{
    // Every size change passes through here, whether it comes from the grip, the compositor or the
    // frame manager.
    Layout(width(), height());
}

// Left buttons have fixed places, mode buttons hang on the right edge, and the centre takes what
// is between. At a width of 400 the mode buttons start at x 321, 340, 359 and 378, and the centre
// runs from 55 to 316. At the minimum of 245 the centre ends at 161 and its right grip starts at
// 156, just clear of the Next button, which ends at 150.
void CLumvioDeskbarWnd::Layout(int w, int h)
{
    m_pCloseButton->setGeometry(RectLTRB(4, 6, 19, 21));
    m_pMinimizeButton->setGeometry(RectLTRB(20, 6, 35, 21));
    m_pMenuButton->setGeometry(RectLTRB(36, 6, 51, 21));
    for (size_t i = 0; i < m_aModeButtons.size(); ++i) {
        const int step = 19 * int(i);
        m_aModeButtons[i]->setGeometry(RectLTRB(w - 79 + step, 5, w - 62 + step, 22));
    }
    m_rcCentre = RectLTRB(55, 1, w - 84, h - 1);
    const int left = m_rcCentre.left();
    // The exclusive right edge; QRect::right() would give one pixel less.
    const int right = DrawingTools::Right(m_rcCentre);
    m_rcLeftGrip = RectLTRB(left, 1, left + 5, h - 1);
    m_rcRightGrip = RectLTRB(right - 5, 1, right, h - 1);
    m_pPreviousButton->setGeometry(QRect(left + 6, 4, 20, 19));
    m_pStopButton->setGeometry(QRect(left + 27, 4, 19, 19));
    m_pPlayButton->setGeometry(QRect(left + 47, 2, 26, 22));
    m_pNextButton->setGeometry(QRect(left + 75, 4, 20, 19));
    for (QWidget* button : std::initializer_list<QWidget*> { m_pCloseButton, m_pMinimizeButton,
             m_pMenuButton, m_pPreviousButton, m_pStopButton, m_pPlayButton, m_pNextButton })
        button->show();
    for (CImageButton* button : m_aModeButtons)
        button->show();

    // At 296, the first width that passes, the strip runs from x 153 to 207. At 295 or less it is
    // hidden and its rectangle emptied, so GetStripRect reports nothing.
    if (w > StripMinimumWidth) {
        m_rcStrip = RectLTRB(left + 98, 2, right - 5, 25);
        if (m_pStrip) {
            m_pStrip->setGeometry(m_rcStrip);
            m_pStrip->show();
        }
    } else {
        m_rcStrip = QRect();
        if (m_pStrip) {
            m_pStrip->hide();
            m_pStrip->setGeometry(QRect());
        }
    }

    // The mask cuts the bevelled corners and belongs to one size, so it has to be renewed with
    // each layout.
    if (m_RegionBuilder.UpdateWndRegion(rect(), 0))
        setMask(m_RegionBuilder.DetachRegion());
    update();
}

// Covers the whole bar on each call, as the opaque-paint attribute tells Qt not to clear anything
// first. The order is rows, end caps, grip dots, each drawn over the one before.
void CLumvioDeskbarWnd::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    const int w = width();
    for (int y = 0; y < BarHeight; ++y) {
        dc.fillRect(0, y, w, 1, ColorFromRef(m_crBar[size_t(y)]));
        // QRect's bottom() is inclusive: with a height of 26 the centre covers rows 1 to 24, and
        // rows 0 and 25 keep the bar colour as an edge.
        if (y >= m_rcCentre.top() && y <= m_rcCentre.bottom())
            dc.fillRect(
                m_rcCentre.left(), y, m_rcCentre.width(), 1, ColorFromRef(m_crCentre[size_t(y)]));
    }
    // A picture that did not load has no width, and the caps are left out.
    if (m_dibEndCaps.GetWidth() > 0) {
        m_dibEndCaps.DrawTransparent(
            &dc, Magenta, QRect(0, 0, 5, BarHeight), QRect(0, 0, 5, BarHeight));
        // The right cap comes from columns 8 to 11 of the picture and goes to the last four pixels
        // of the bar.
        m_dibEndCaps.DrawTransparent(
            &dc, Magenta, QRect(w - 4, 0, 4, BarHeight), QRect(8, 0, 4, BarHeight));
    }
    for (const QRect& grip : { m_rcLeftGrip, m_rcRightGrip }) {
        const int x = grip.left();
        // Each dot is a 2 by 2 square, light at the upper right and dark at the lower left. At a
        // height of 26 they start at y 2, 6, 10, 14, 18 and 22.
        for (int y = grip.top() + 1; y <= grip.bottom(); y += 4) {
            dc.fillRect(x + 2, y, 1, 1, ColorFromRef(GripDotMiddle));
            dc.fillRect(x + 3, y, 1, 1, ColorFromRef(GripDotLight));
            dc.fillRect(x + 2, y + 1, 1, 1, ColorFromRef(GripDotDark));
            dc.fillRect(x + 3, y + 1, 1, 1, ColorFromRef(GripDotMiddle));
        }
    }
}

// ---- Transport ----

void CLumvioDeskbarWnd::UpdateTransportButtons()
{
    // Without an engine the buttons keep the look and state they last had.
    PlayerEngine* engine = GetPlayerEngine();
    if (!engine)
        return;
    const QSize size(TransportImageSize, TransportImageSize);
    IPlayListCtrl* playList = engine->GetPlayListCtrl();
    // Nothing to play: all four are disabled and Play gets its own picture back, in case it was
    // showing Pause. A missing list is not taken as an empty one and goes on to the checks below.
    if (playList && playList->GetRowCount() == 0) {
        m_pPlayButton->SetButtonImage(&m_ilTransport, size, ImagePlay, ImagePlayGreyed, -1);
        for (CLumBarButton* button :
            { m_pPlayButton, m_pStopButton, m_pPreviousButton, m_pNextButton })
            button->setEnabled(false);
        return;
    }
    // While a stream is connecting Play is disabled but Stop is enabled, so the attempt can be
    // broken off.
    const bool connecting = engine->IsConnectingStream();
    m_pPlayButton->setEnabled(!connecting);
    if (engine->IsPlaying()) {
        m_pStopButton->setEnabled(true);
        m_pPlayButton->SetButtonImage(&m_ilTransport, size, ImagePause, -1, -1);
    } else {
        // Not playing: Stop is enabled when paused or connecting, and disabled when the player is
        // simply stopped.
        m_pStopButton->setEnabled(connecting || engine->IsPaused());
        m_pPlayButton->SetButtonImage(&m_ilTransport, size, ImagePlay, ImagePlayGreyed, -1);
    }
    m_pPreviousButton->setEnabled(engine->CanPlayPrevious());
    m_pNextButton->setEnabled(engine->CanPlayNext());
}

void CLumvioDeskbarWnd::OnPlayPause()
{
    PlayerEngine* engine = GetPlayerEngine();
    if (!engine)
        return;
    // Stopping, pausing and resuming are left to the engine; the bar learns the outcome from
    // UpdateTransportButtons.
    engine->PlayPause();
    // Until the next tick shows the player's new state.
    m_pPlayButton->setEnabled(false);
}

void CLumvioDeskbarWnd::OnStop()
{
    if (PlayerEngine* engine = GetPlayerEngine())
        engine->Stop(0);
}

void CLumvioDeskbarWnd::OnNext()
{
    // The strip is told before the skip, and also when there is no engine and no skip follows.
    if (m_pStrip)
        m_pStrip->SwitchStripTimer(101);
    // The engine is only tested here; the skip itself goes through the frame manager, with true
    // for forward and false for back.
    if (GetPlayerEngine())
        LumvioFrameManager::SkipTrack(true, false);
}

void CLumvioDeskbarWnd::OnPrevious()
{
    if (m_pStrip)
        m_pStrip->SwitchStripTimer(101);
    if (GetPlayerEngine())
        LumvioFrameManager::SkipTrack(false, false);
}

// ---- Commands and messages ----

bool CLumvioDeskbarWnd::event(QEvent* e)
{
    // Tool tips and thread messages are handled here, and everything else goes to QWidget, which
    // calls the specific handlers such as mousePressEvent.
    if (e->type() == QEvent::ToolTip)
        return OnToolTip(static_cast<QHelpEvent*>(e));
    if (e->type() != ThreadMessageEvent::EventType())
        return QWidget::event(e);
    auto* message = static_cast<ThreadMessageEvent*>(e);
    if (message->message() == WM_DROPPED_LINK) {
        // The record's ownership passes to the unique_ptr, which frees it after the link is
        // opened. An event without a usable record is still consumed, but opens nothing.
        if (std::unique_ptr<PANELVIEWMESSAGE> link
            = PanelMessageRecord::TakeMessage(message->TakeRecord()))
            LumvioFrameManager::OpenDroppedLink(link->m_sFirstText);
        return true;
    }
    OnMessage(message->message(), message->wParam());
    return true;
}

// Two kinds of click meet here. Transport buttons come as WM_COMMAND with their id in wParam,
// while close, minimise, menu and mode buttons use their id as the message number itself.
void CLumvioDeskbarWnd::OnMessage(unsigned message, WPARAM wParam)
{
    switch (message) {
    case WM_COMMAND:
        OnCommand(int(wParam));
        break;
    case WM_DESKBAR_PLAY_PAUSE:
        OnPlayPause();
        break;
    case WM_DESKBAR_STOP:
        OnStop();
        break;
    case WM_DESKBAR_NEXT:
        OnNext();
        break;
    case WM_DESKBAR_PREVIOUS:
        OnPrevious();
        break;
    case IDC_DESKBAR_CLOSE:
        PostWindowMessage(RavlinManager::GetMainWnd(), WM_CLOSE);
        break;
    case IDC_DESKBAR_MINIMIZE:
        PostWindowMessage(RavlinManager::GetMainWnd(), WM_SYSCOMMAND, SC_MINIMIZE);
        break;
    case IDC_DESKBAR_MENU:
        ShowMainMenu();
        break;
    default:
        // A number that matches no mode button is dropped silently.
        for (const ModeButton& button : ModeButtons) {
            // The bar goes before the switch is done: nothing of it is touched after.
            if (int(message) == button.m_nId) {
                LumvioFrameManager::SwitchViewMode(button.m_nMode, 0, 0);
                return;
            }
        }
        break;
    }
}

// Turns a transport click into a posted message. A click on Play arrives with id 19000, posts
// 19005 and returns; OnMessage then calls OnPlayPause in a later pass of the event loop.
void CLumvioDeskbarWnd::OnCommand(int id)
{
    switch (id) {
    case IDC_DESKBAR_PLAY:
        PostWindowMessage(this, WM_DESKBAR_PLAY_PAUSE);
        break;
    case IDC_DESKBAR_STOP:
        PostWindowMessage(this, WM_DESKBAR_STOP);
        break;
    case IDC_DESKBAR_PREVIOUS:
        PostWindowMessage(this, WM_DESKBAR_PREVIOUS);
        break;
    case IDC_DESKBAR_NEXT:
        PostWindowMessage(this, WM_DESKBAR_NEXT);
        break;
    default:
        break;
    }
}

void CLumvioDeskbarWnd::ShowMainMenu()
{
    LumvioFrameManager* frameManager = LumvioFrameManager::GetFrameManager();
    if (!frameManager)
        return;
    // Three pixels below the lower left corner of the menu button, in screen coordinates.
    const QPoint corner = m_pMenuButton->mapToGlobal(QPoint(0, m_pMenuButton->height() + 3));
    frameManager->ShowMainMenu(corner.x(), corner.y(), 0);
}

// The texts are added first because this is static and may be called before any tip was shown. An
// id without a text gives whatever the string table returns for it, cut to 79 characters.
QString CLumvioDeskbarWnd::GetToolTipText(int id)
{
    AddButtonTexts();
    return StringTable::GetString(unsigned(id)).left(ToolTipTextLength);
}

bool CLumvioDeskbarWnd::OnToolTip(QHelpEvent* e)
{
    // The request comes here from the control under the pointer, which has no tip of
    // its own.
    QWidget* child = childAt(e->pos());
    // childAt gives the deepest widget, which may be inside the strip; the climb ends at the bar's
    // direct child, whose id the text belongs to, or at null over bare background.
    while (child && child->parentWidget() != this)
        child = child->parentWidget();
    const int id = child ? ControlId::GetControlId(child) : 0;
    const QString text = id ? GetToolTipText(id) : QString();
    // No text for this spot: a tip still open from a neighbouring button is closed, so it does not
    // linger over the wrong control.
    if (text.isEmpty()) {
        QToolTip::hideText();
        e->ignore();
        return true;
    }
    QToolTip::showText(e->globalPos(), text, child);
    return true;
}

// ---- Drops ----

void CLumvioDeskbarWnd::PostDroppedLink(const QString& text)
{
    LumvioFrameManager::PostDroppedLinkTo(this, text);
}

void CLumvioDeskbarWnd::OnDropFiles(const QStringList& paths, bool ctrl)
{
    if (LumvioFrameManager::GetFrameManager())
        LumvioFrameManager::DropFiles(paths, ctrl);
}

// ---- Moving and resizing ----

bool CLumvioDeskbarWnd::IsWayland()
{
    // Compares only the start of the name, so variants such as "wayland-egl" count too.
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void CLumvioDeskbarWnd::mousePressEvent(QMouseEvent* e)
{
    // Runs for any mouse button, before the left one is singled out.
    HidePopupVolumeSlider();
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    const QPoint point = e->position().toPoint();
    // Neither drag flag is set on this path, so the move and release handlers do no dragging or
    // snapping of their own.
    if (IsWayland()) {
        // No client places itself there: the compositor moves and sizes the bar.
        if (QWindow* window = windowHandle()) {
            if (m_rcRightGrip.contains(point))
                window->startSystemResize(Qt::RightEdge);
            else
                window->startSystemMove();
        }
        return;
    }
    // The right grip starts a resize and every other bare spot a move. The start point is in
    // screen coordinates for the first and client coordinates for the second, so the two must not
    // be mixed.
    if (m_rcRightGrip.contains(point)) {
        m_bResizing = true;
        m_ptDragStart = e->globalPosition().toPoint();
    } else {
        m_bMoving = true;
        m_ptDragStart = point;
    }
    // The press's implicit grab brings the moves here until the release.
}

void CLumvioDeskbarWnd::DragMoveWindow(int x, int y)
{
    // Pressed at (100, 10) with the pointer now at (108, 12), the bar moves by (8, 2). That puts
    // the pointer back over (100, 10), so the start point stays valid for the whole drag.
    MoveBy(QPoint(x, y) - m_ptDragStart, mapToGlobal(QPoint(x, y)));
}

// Only the top is held back; the bar may leave the work area on the other sides. The pointer, not
// the bar, decides which screen's work area counts.
void CLumvioDeskbarWnd::MoveBy(QPoint offset, QPoint pointer)
{
    QPoint target = pos() + offset;
    const int top = WorkAreaAt(pointer).top();
    if (target.y() < top)
        target.setY(top);
    move(target);
}

void CLumvioDeskbarWnd::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint point = e->position().toPoint();
    if (m_bMoving) {
        // The pointer as the window stands now: an earlier move may not have reached
        // the event's own coordinates.
        const QPoint local = mapFromGlobal(e->globalPosition().toPoint());
        DragMoveWindow(local.x(), local.y());
        return;
    }
    if (m_bResizing) {
        setCursor(Qt::SizeHorCursor);
        const QPoint global = e->globalPosition().toPoint();
        // Counted from the previous event, not from the press: a pointer going from 500 to 512
        // adds 12 pixels, and the start point then becomes 512. The width never goes below 245,
        // and the height is kept.
        const int change = global.x() - m_ptDragStart.x();
        if (change != 0) {
            resize(std::max(MinimumWidth, width() + change), height());
            m_ptDragStart = global;
        }
        return;
    }
    // No drag is under way: the cursor shows whether a press here would resize or move.
    setCursor(m_rcRightGrip.contains(point) ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

void CLumvioDeskbarWnd::mouseReleaseEvent(QMouseEvent* e)
{
    // Releasing another button leaves a running drag alone.
    if (e->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    if (m_bMoving) {
        m_bMoving = false;
        // Only a move snaps; a resize leaves the left and top edges where they are.
        SnapToWorkArea(e->globalPosition().toPoint());
    } else if (m_bResizing) {
        m_bResizing = false;
    }
    QWidget::mouseReleaseEvent(e);
}

void CLumvioDeskbarWnd::SnapToWorkArea(QPoint pointer)
{
    const QRect work = WorkAreaAt(pointer);
    QPoint target = pos();
    // The difference is signed, so edges beyond the work area are pulled back as well. With the
    // work area starting at 0, an x of 6 or of -40 becomes 0, while 7 stays. The right and bottom
    // edges do not stick.
    if (target.y() - work.top() < SnapDistance)
        target.setY(work.top());
    if (target.x() - work.left() < SnapDistance)
        target.setX(work.left());
    move(target);
}

// Ignoring the event keeps the bar open; what happens next depends on how the main window handles
// the posted WM_CLOSE.
void CLumvioDeskbarWnd::closeEvent(QCloseEvent* e)
{
    // The window manager's close (Alt+F4 on the bar) closes the program's window, as the
    // bar's own close button does.
    e->ignore();
    PostWindowMessage(RavlinManager::GetMainWnd(), WM_CLOSE);
}
