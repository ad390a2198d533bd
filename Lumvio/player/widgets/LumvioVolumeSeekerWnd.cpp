/*
 * Two volume controls, a horizontal bar and a vertical popup slider, turn pointer and wheel input
 * into a volume from 0 to 100 and pass it to the player engine, or to the stored preference when
 * there is no engine. Both map pixels to percent over the track's length less 4, so drawing, hit
 * tests and dragging agree. The bar may be told a new volume from another thread, so its values
 * are atomic and the repaint is posted. The popup reads the stored volume when ShowPopup runs. The
 * resize handlers set the track rectangles that painting and mouse handling rely on.
 */
#include "player/widgets/LumvioVolumeSeekerWnd.h"

#include "database/RelationIds.h"
#include "framework/Preferences.h"
#include "platform/GuiThread.h"
#include "platform/ThreadMessage.h"
#include "player/PlayerEngine.h"
#include "player/widgets/PlayListConstants.h"
#include "player/widgets/PlayerSkinImages.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>

namespace {

// The offset keeps the number clear of the playlist panel's own messages, which use
// WM_PLAYLIST_WORK itself and the two numbers after it.
constexpr unsigned WM_VOLUME_REPAINT = PlayListConstants::WM_PLAYLIST_WORK + 20;
constexpr int PopupWidth = 20;
constexpr int PopupHeight = 70;
constexpr int RoomBelow = 80;
constexpr int WheelStep = 3;

const QColor TrackLight { 131, 131, 131 };
const QColor TrackDark { 102, 102, 102 };
const QColor TrackFrame { 79, 79, 79 };
const QColor PopupBorder { 183, 183, 183 };
// One colour for each of the three pixel lines of the track: top to bottom in the bar, left to
// right in the popup.
const QColor LevelColours[3] = { { 177, 11, 4 }, { 155, 11, 5 }, { 103, 11, 9 } };
const QColor MutedColours[3] = { { 91, 91, 91 }, { 80, 80, 80 }, { 56, 56, 56 } };

// The clamp keeps a stored number outside the range from placing the knob off the track: 250 is
// read as 100.
int StoredVolume()
{
    return std::clamp(Preferences::GetCurrentPreferencesIntValue(Setting::VolumeLevel), 0, 100);
}

// Without an engine the volume goes into the preference that StoredVolume reads, so the next
// control to read it starts from there.
void SetEngineVolume(int volume)
{
    if (PlayerEngine* engine = PlayerEngine::GetEngine())
        engine->SetVolume(volume, 0);
    else
        Preferences::SetCurrentPreferencesIntValue(Setting::VolumeLevel, volume);
}

// Right and bottom are exclusive here, while QRect built from two points includes both, hence the
// minus 1. Edges(14, 5, 114, 8) is 100 wide and 3 high.
QRect Edges(int l, int t, int r, int b)
{
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

} // namespace

void VolumeImages::Draw(QPainter& dc, int image, QPoint at)
{
    DrawPlayerSkinImage(dc, PlayListConstants::IDB_VOLUME_IMAGES, image, at);
}

// ---- The bar ----

LumvioVolumeSeekerWnd::LumvioVolumeSeekerWnd(QWidget* parent)
    : QWidget(parent)
{
    s_pInstance = this;
    m_nVolume = StoredVolume();
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

LumvioVolumeSeekerWnd::~LumvioVolumeSeekerWnd()
{
    // The engine may call ShowVolume from another thread, so the bar is detached before its
    // members are destroyed.
    PlayerEngine::DetachVolumeBar(this);
    if (s_pInstance == this)
        s_pInstance = nullptr;
}

// Wheel, mouse and the step methods all end here. An unchanged volume returns early, so dragging
// within one percent does not reach the engine again.
void LumvioVolumeSeekerWnd::ApplyVolume(int volume)
{
    volume = std::clamp(volume, 0, 100);
    if (volume == m_nVolume.load())
        return;
    // Stored before the engine is told: when the engine reports the same volume back, ShowVolume
    // finds nothing new and asks for no second repaint.
    m_nVolume = volume;
    SetEngineVolume(volume);
    update();
}

void LumvioVolumeSeekerWnd::VolumeUp(int step)
{
    ApplyVolume(std::min(m_nVolume.load() + step, 100));
}

void LumvioVolumeSeekerWnd::VolumeDown(int step)
{
    ApplyVolume(std::max(m_nVolume.load() - step, 0));
}

// Shows what the engine reports without calling the engine, so the two cannot keep triggering each
// other. Any non-zero muted counts as 1, which makes the comparison with the stored flag valid.
void LumvioVolumeSeekerWnd::ShowVolume(int volume, int muted)
{
    if (volume == m_nVolume.load() && (muted ? 1 : 0) == m_bMuted.load())
        return;
    m_nVolume = volume;
    m_bMuted = muted ? 1 : 0;
    ++m_nShowRepaints;
    // QWidget::update may be called only on the GUI thread, so another thread posts a message that
    // event() turns into the repaint.
    if (IsGuiThread())
        update();
    else
        PostWindowMessage(this, WM_VOLUME_REPAINT);
}

// Any thread message means a repaint; its number is not looked at.
bool LumvioVolumeSeekerWnd::event(QEvent* e)
{
    if (e->type() != ThreadMessageEvent::EventType())
        return QWidget::event(e);
    update();
    return true;
}

void LumvioVolumeSeekerWnd::SetBackground(const QList<COLORREF>& colours)
{
    m_aBackground = colours;
    update();
}

void LumvioVolumeSeekerWnd::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Centres the 3 pixel high track and leaves room at both ends for the pictures. The lower
    // limit of 15 keeps the track at least one pixel wide in a very narrow widget.
    const int top = (height() - 3) / 2;
    m_rcTrack = Edges(14, top, std::max(15, width() - 20), top + 3);
}

// The length of the coloured part. A track 100 wide at volume 50 gives 96 * 50 / 100 = 48 pixels.
int LumvioVolumeSeekerWnd::Level() const
{
    return (m_rcTrack.width() - 4) * m_nVolume.load() / 100;
}

QRect LumvioVolumeSeekerWnd::GetKnobRect() const
{
    const int left = m_rcTrack.left() + Level();
    return Edges(left - 8, m_rcTrack.top() - 7, left + 6, m_rcTrack.top() + 9);
}

QRect LumvioVolumeSeekerWnd::GetMuteRect() const
{
    const int right = m_rcTrack.right() + 1;
    return Edges(right + 5, m_rcTrack.top() - 7, right + 21, m_rcTrack.top() + 9);
}

// The reverse of Level: with the track at 14 and 100 wide, x = 62 gives 48 * 100 / 96 = 50. The
// far end gives 104, which ApplyVolume limits to 100. The minimum span of 1 avoids a division by
// zero on a tiny track.
void LumvioVolumeSeekerWnd::SetVolumeFromX(int x)
{
    const int span = std::max(1, m_rcTrack.width() - 4);
    ApplyVolume((x - m_rcTrack.left()) * 100 / span);
}

void LumvioVolumeSeekerWnd::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    for (int y = 0; y < m_aBackground.size(); ++y)
        dc.fillRect(0, y, width(), 1,
            QColor(GetRValue(m_aBackground[y]), GetGValue(m_aBackground[y]),
                GetBValue(m_aBackground[y])));
    const QRect& t = m_rcTrack;
    QLinearGradient gradient(0, t.bottom() + 1, 0, t.top());
    gradient.setColorAt(0, TrackLight);
    gradient.setColorAt(1, TrackDark);
    // The fill is one pixel wider than the track on both sides; the frame columns drawn below
    // cover those pixels, so the order matters.
    dc.fillRect(QRect(t.left() - 1, t.top(), t.width() + 2, t.height()), gradient);
    dc.fillRect(t.left(), t.top() - 1, t.width(), 1, TrackFrame);
    dc.fillRect(t.left(), t.bottom() + 1, t.width(), 1, TrackFrame);
    dc.fillRect(t.left() - 1, t.top(), 1, t.height(), TrackFrame);
    dc.fillRect(t.right() + 1, t.top(), 1, t.height(), TrackFrame);
    VolumeImages::Draw(dc, VolumeImages::SmallSpeaker, QPoint(t.left() - 18, t.top() - 7));
    const bool muted = m_bMuted.load();
    VolumeImages::Draw(
        dc, muted ? VolumeImages::Muted : VolumeImages::Speaker, GetMuteRect().topLeft());
    // Muting changes the colours and leaves the length alone, so the volume that will return stays
    // visible.
    const QColor* colours = muted ? MutedColours : LevelColours;
    for (int i = 0; i < 3; ++i)
        dc.fillRect(t.left(), t.top() + i, Level(), 1, colours[i]);
    VolumeImages::Draw(dc, VolumeImages::Knob, GetKnobRect().topLeft());
}

void LumvioVolumeSeekerWnd::mousePressEvent(QMouseEvent* e)
{
    setFocus();
    const QPoint point = e->position().toPoint();
    // A press on the knob starts a drag without setting the volume, so grabbing it off centre
    // causes no jump.
    if (GetKnobRect().contains(point)) {
        m_bDragging = true;
    } else if (GetMuteRect().contains(point)) {
        // The mute flag is not changed here; it changes when the engine calls ShowVolume.
        if (PlayerEngine* engine = PlayerEngine::GetEngine())
            engine->ToggleMute();
        update();
        setCursor(Qt::PointingHandCursor);
    } else if (m_rcTrack.adjusted(0, -3, 0, 3).contains(point)) {
        m_bDragging = true;
        SetVolumeFromX(point.x());
    }
}

void LumvioVolumeSeekerWnd::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint point = e->position().toPoint();
    if (m_bDragging) {
        setFocus();
        // Beyond either end the volume stays at 0 or 100.
        SetVolumeFromX(std::clamp(point.x(), m_rcTrack.left(), m_rcTrack.right() + 1));
        setCursor(Qt::PointingHandCursor);
        return;
    }
    if (GetKnobRect().contains(point) || GetMuteRect().contains(point))
        setCursor(Qt::PointingHandCursor);
    else if (!m_rcTrack.contains(point))
        setCursor(Qt::ArrowCursor);
}

void LumvioVolumeSeekerWnd::mouseReleaseEvent(QMouseEvent*)
{
    m_bDragging = false;
}

void LumvioVolumeSeekerWnd::wheelEvent(QWheelEvent* e)
{
    // One notch is 120 units. Smaller turns give 0 and are ignored, and a turn of 360 still moves
    // the volume by one step of 3.
    const int notches = e->angleDelta().y() / 120;
    if (notches == 0)
        return;
    ApplyVolume(m_nVolume.load() + (notches > 0 ? WheelStep : -WheelStep));
}

// ---- The popup ----

CPopupVolumeAdjustmentWnd* CPopupVolumeAdjustmentWnd::CreatePopup(QWidget* owner)
{
    // The owner is not the Qt parent, so Qt does not delete the popup with it. The size set here
    // lasts until ShowOver places the popup.
    auto* popup = new CPopupVolumeAdjustmentWnd(owner);
    popup->setGeometry(0, 0, PopupWidth, 100);
    popup->hide();
    return popup;
}

CPopupVolumeAdjustmentWnd::CPopupVolumeAdjustmentWnd(QWidget* owner)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_pOwner(owner)
{
    s_pInstance = this;
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMouseTracking(true);
    SetOrientation(false);
}

CPopupVolumeAdjustmentWnd::~CPopupVolumeAdjustmentWnd()
{
    if (s_pInstance == this)
        s_pInstance = nullptr;
}

// The 3 pixel bevel goes to the corners away from the icon: the top ones when the popup opens
// above, the bottom ones when it opens below. The mask fits the present size, so resizeEvent
// builds it again.
void CPopupVolumeAdjustmentWnd::SetOrientation(bool opensAbove)
{
    m_bOpensAbove = opensAbove;
    ResetFramePoints();
    const int top = opensAbove ? 3 : 0;
    const int bottom = opensAbove ? 0 : 3;
    DefineFramePoints(QPoint(0, 0), TopLeft, TopLeft, top);
    DefineFramePoints(QPoint(0, 0), BottomLeft, BottomLeft, bottom);
    DefineFramePoints(QPoint(0, 0), BottomRight, BottomRight, bottom);
    DefineFramePoints(QPoint(0, 0), TopRight, TopRight, top);
    if (QRegion* region = UpdateWndRegion(rect(), 0)) {
        setMask(*region);
        DetachRegion();
    }
}

void CPopupVolumeAdjustmentWnd::ShowPopup()
{
    m_nVolume = StoredVolume();
    m_bClosed = false;
    show();
    update();
}

void CPopupVolumeAdjustmentWnd::ShowOver(const QRect& icon)
{
    m_bPointerInside = true;
    const QScreen* screen = QGuiApplication::screenAt(icon.center());
    // When no screen contains the icon's centre, this value just passes the test below and the
    // popup opens below the icon.
    const int screenBottom
        = screen ? screen->geometry().bottom() + 1 : icon.bottom() + RoomBelow + 1;
    // With the icon ending at 1020 on a screen 1080 high, 1100 would be needed, so the popup opens
    // above. Below, it overlaps the icon by 2 pixels, so the pointer crosses no gap.
    const bool below = screenBottom >= icon.bottom() + 1 + RoomBelow;
    SetOrientation(!below);
    const int top = below ? icon.bottom() + 1 - 2 : icon.top() - PopupHeight;
    setGeometry(icon.left(), top, icon.width(), PopupHeight);
    ShowPopup();
}

void CPopupVolumeAdjustmentWnd::HideIfCursorOutside()
{
    if (geometry().contains(QCursor::pos()))
        return;
    hide();
    m_bPointerInside = false;
    m_bClosed = true;
}

void CPopupVolumeAdjustmentWnd::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const int left = (width() - 3) / 2;
    m_rcTrack = Edges(left, 4, left + 3, std::max(5, height() - 19));
    if (QRegion* region = UpdateWndRegion(rect(), 0)) {
        setMask(*region);
        DetachRegion();
    }
    update();
}

// Measured up from the track's bottom. At height 70 the track runs from 4 to 51, so volume 100
// gives a level of 43 and a knob from 0 to 14.
QRect CPopupVolumeAdjustmentWnd::KnobRect() const
{
    const int level = (m_rcTrack.height() - 4) * m_nVolume / 100;
    const int y = m_rcTrack.bottom() + 1 - level;
    return Edges(m_rcTrack.left() - 7, y - 8, m_rcTrack.left() + 9, y + 6);
}

void CPopupVolumeAdjustmentWnd::SetVolumeFromY(int y)
{
    const int span = std::max(1, m_rcTrack.height() - 4);
    const int volume = std::clamp((m_rcTrack.bottom() + 1 - y) * 100 / span, 0, 100);
    if (volume == m_nVolume)
        return;
    m_nVolume = volume;
    SetEngineVolume(volume);
    update();
}

void CPopupVolumeAdjustmentWnd::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    QLinearGradient back(0, 0, width(), 0);
    back.setColorAt(0, QColor(155, 155, 155));
    back.setColorAt(1, Qt::white);
    dc.fillRect(rect(), back);
    dc.setPen(PopupBorder);
    dc.drawPolygon(BuildFramePolygon(rect().adjusted(0, 0, -1, -1), 0));
    const QRect& t = m_rcTrack;
    QLinearGradient gradient(t.left(), 0, t.right() + 1, 0);
    gradient.setColorAt(0, TrackLight);
    gradient.setColorAt(1, TrackDark);
    dc.fillRect(t, gradient);
    dc.fillRect(t.left() - 1, t.top(), 1, t.height(), TrackFrame);
    dc.fillRect(t.right() + 1, t.top(), 1, t.height(), TrackFrame);
    VolumeImages::Draw(dc, VolumeImages::SmallSpeaker, QPoint(t.left() - 7, t.bottom() + 4));
    const int level = (t.height() - 4) * m_nVolume / 100;
    for (int i = 0; i < 3; ++i)
        dc.fillRect(t.left() + i, t.bottom() + 1 - level, 1, level, LevelColours[i]);
    VolumeImages::Draw(dc, VolumeImages::Knob, KnobRect().topLeft());
}

void CPopupVolumeAdjustmentWnd::mousePressEvent(QMouseEvent* e)
{
    const QPoint point = e->position().toPoint();
    if (KnobRect().contains(point)) {
        m_bDragging = true;
    } else if (m_rcTrack.adjusted(-3, 0, 3, 0).contains(point)) {
        m_bDragging = true;
        SetVolumeFromY(point.y());
    }
}

void CPopupVolumeAdjustmentWnd::mouseMoveEvent(QMouseEvent* e)
{
    m_bPointerInside = true;
    m_bClosed = false;
    emit PointerEntered();
    const QPoint point = e->position().toPoint();
    if (m_bDragging) {
        // One pixel past the last row is allowed because that position gives volume 0.
        SetVolumeFromY(std::clamp(point.y(), m_rcTrack.top(), m_rcTrack.bottom() + 1));
        return;
    }
    if (KnobRect().contains(point))
        setCursor(Qt::PointingHandCursor);
    else if (!m_rcTrack.contains(point))
        setCursor(Qt::ArrowCursor);
}

void CPopupVolumeAdjustmentWnd::mouseReleaseEvent(QMouseEvent*)
{
    m_bDragging = false;
}

void CPopupVolumeAdjustmentWnd::leaveEvent(QEvent* e)
{
    QWidget::leaveEvent(e);
    // The flag is cleared even if the cursor is still within the popup's rectangle and the popup
    // stays open; the next mouse move sets it again.
    m_bPointerInside = false;
    HideIfCursorOutside();
    setCursor(Qt::ArrowCursor);
}

void CPopupVolumeAdjustmentWnd::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    m_bPointerInside = true;
}

void CPopupVolumeAdjustmentWnd::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    m_bPointerInside = false;
}
