/*
 * Shows a small frameless balloon whose tail points at an anchor, holding a title, wrapped text
 * and, as options allow, an icon, a close box and a link. Create stores the contents, sets up the
 * fonts, lets PositionWindow measure, place and mask the window, then shows it. Later changes to
 * text, font, icon or anchor run the same placement again, while colours only repaint. Painting
 * and mouse handling rely on what came before: ClientRect reads the tail left by PositionWindow,
 * and clicks test the close box recorded by the last paint. The timer, a close event and a click
 * on the box all end in HideBalloon.
 */
#include "controls/BalloonCtrl.h"

#include "controls/ButtonSupport.h"
#include "controls/CStaticLink.h"
#include "controls/DrawingTools.h"
#include "controls/RavlinManager.h"
#include "platform/SafeShell.h"
#include "platform/SystemBeep.h"
#include "platform/ThreadMessage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimerEvent>

using DrawingTools::Bottom;
using DrawingTools::ColorFromRef;
using DrawingTools::Right;

// Both the width and the height of the tail's triangle, and the extra window height kept for it.
const int BalloonCtrl::nTIP_TAIL = 15;
const int BalloonCtrl::nTIP_MARGIN = 10;

namespace {

// What is left of the region once its outer ring of the given thickness is taken away.
QRegion Eroded(const QRegion& region, int thickness)
{
    // A pixel stays only if the pixels up to the thickness away on all four sides are in the
    // region too: a 10 by 10 square with thickness 2 keeps columns and rows 2 to 7.
    QRegion inner = region;
    for (int d = 1; d <= thickness; ++d) {
        inner &= region.translated(d, 0);
        inner &= region.translated(-d, 0);
        inner &= region.translated(0, d);
        inner &= region.translated(0, -d);
    }
    return inner;
}

// Paints the inner ring of the region, in whole logical pixels.
void FrameRegion(QPainter* dc, const QRegion& region, int thickness, const QColor& colour)
{
    const QRegion ring = region - Eroded(region, thickness);
    for (const QRect& rect : ring)
        dc->fillRect(rect, colour);
}

// A nonzero add gives a third of the colour plus that constant; zero mixes one third of the colour
// with two thirds of the other.
COLORREF ShadeOf(COLORREF colour, int add, COLORREF twoThirds)
{
    if (add)
        return RGBRef(
            GetRValue(colour) / 3 + add, GetGValue(colour) / 3 + add, GetBValue(colour) / 3 + add);
    return RGBRef(GetRValue(colour) / 3 + 2 * (GetRValue(twoThirds) / 3),
        GetGValue(colour) / 3 + 2 * (GetGValue(twoThirds) / 3),
        GetBValue(colour) / 3 + 2 * (GetBValue(twoThirds) / 3));
}

// With this added, a channel ends between 170 and 255 (0 / 3 + 170 and 255 / 3 + 170), so it
// cannot overflow.
constexpr int ShadowLightAdd = 170;
constexpr int ShadowThickness = 2;

} // namespace

BalloonCtrl::BalloonCtrl()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    const QPalette palette = QApplication::palette();
    m_crBackground = DrawingTools::RefFromColor(palette.color(QPalette::ToolTipBase));
    m_crForeground = DrawingTools::RefFromColor(palette.color(QPalette::ToolTipText));
}

BalloonCtrl::~BalloonCtrl()
{
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
}

// The balloon deletes itself once hidden, so the caller must not delete it or rely on the pointer
// after it closes. Returns null when there is no window to own it; the unnamed int is ignored.
BalloonCtrl* BalloonCtrl::LaunchBalloon(const QString& title, const QString& content, QPoint anchor,
    int, unsigned options, QWidget* parent, const QString& link, unsigned timeout)
{
    auto* balloon = new BalloonCtrl;
    if (!balloon->Create(
            title, content, anchor, options | BALLOON_DELETE_WITH_WINDOW, parent, link, timeout)) {
        delete balloon;
        return nullptr;
    }
    return balloon;
}

// Returns 0 when neither the parent nor the main window can own the balloon; the contents are
// stored by then, but nothing is shown.
int BalloonCtrl::Create(const QString& title, const QString& content, QPoint anchor,
    unsigned options, QWidget* parent, const QString& link, unsigned timeout)
{
    m_sContent = content;
    m_ptAnchor = anchor;
    // Without an anchor window the anchor is taken as a screen position.
    m_pAnchorWnd = nullptr;
    m_nOptions = options;
    m_sLink = link;
    m_nTimeout = timeout;

    QWidget* owner = parent ? parent->window() : RavlinManager::GetMainWnd();
    if (!owner)
        return 0;

    const COLORREF text = ButtonSupport::SystemColor(owner, QPalette::ButtonText);
    const QString face = QString::fromLatin1(BALLOON_FONT_FACE);
    // Both fonts are set anew here, so a font chosen before Create is replaced.
    m_TitleFont.SetFontInfo(face, BUTTON_FONT_POINTS, 1, 0, 0, text);
    m_ContentFont.SetFontInfo(face, BUTTON_FONT_POINTS, 0, 0, 0, text);
    // No animation is ever run.
    m_nOptions |= BALLOON_DISABLE_FADE;

    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
    if (m_nOptions & BALLOON_SHOW_TOPMOST)
        flags |= Qt::WindowStaysOnTopHint;
    // setParent replaces the window flags, so the full set is passed again. The owner also becomes
    // the Qt parent and destroys the balloon with itself.
    setParent(owner, flags);
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_sTitle = title;
    setWindowTitle(title);
    setGeometry(0, 0, 10, 10);
    // Set before the first placement; until then Reposition does nothing. Clearing m_bClosing lets
    // a balloon that was hidden but not deleted be created again.
    m_bCreated = 1;
    m_bClosing = 0;

    if (!m_bFontsPrepared)
        PrepareFonts();
    // Placed before it is shown, so that the 10 by 10 placeholder geometry never appears.
    PositionWindow();
    ShowBalloon();
    return 1;
}

void BalloonCtrl::PrepareFonts()
{
    m_TitleFont.CreateFontW(this);
    m_ContentFont.CreateFontW(this);
    m_bFontsPrepared = 1;
}

void BalloonCtrl::Reposition()
{
    if (!m_bCreated)
        return;
    PositionWindow();
    // PositionWindow skips its repaint when the outline is unchanged, yet new text of the same
    // size must still be drawn.
    update();
}

void BalloonCtrl::ChangeFont(FontCtrl* font, const QString& face, int size, int bold, int italic,
    int underline, COLORREF colour)
{
    font->SetFontInfo(face, size, bold, italic, underline, colour);
    // Clearing the flag makes the fonts be built again: at once for a live balloon, otherwise at
    // the next measurement or paint.
    m_bFontsPrepared = 0;
    if (m_bCreated)
        PrepareFonts();
    Reposition();
}

void BalloonCtrl::SetTitleFont(
    const QString& face, int size, int bold, int italic, int underline, COLORREF colour)
{
    ChangeFont(&m_TitleFont, face, size, bold, italic, underline, colour);
}

void BalloonCtrl::SetContentFont(
    const QString& face, int size, int bold, int italic, int underline, COLORREF colour)
{
    ChangeFont(&m_ContentFont, face, size, bold, italic, underline, colour);
}

void BalloonCtrl::SetTitle(const QString& title)
{
    m_sTitle = title;
    setWindowTitle(title);
    Reposition();
}

void BalloonCtrl::SetContent(const QString& content)
{
    m_sContent = content;
    Reposition();
}

void BalloonCtrl::SetAnchorPoint(QPoint point, QWidget* window)
{
    m_ptAnchor = point;
    m_pAnchorWnd = window;
    Reposition();
}

void BalloonCtrl::SetForegroundColor(COLORREF colour)
{
    m_crForeground = colour;
    // Colours change no measurement, so a repaint is enough.
    update();
}

void BalloonCtrl::SetBackgroundColor(COLORREF colour)
{
    m_crBackground = colour;
    update();
}

void BalloonCtrl::SetHeaderIcon(int index)
{
    m_nHeaderIcon = index;
    Reposition();
}

void BalloonCtrl::SetCallback(QWidget* window, unsigned message)
{
    m_pCallbackWnd = window;
    m_nCallbackMessage = message;
}

// On a live balloon a positive value restarts the countdown from now, whatever the options say,
// and 0 stops it. Before Create the value is only stored, and Create then overwrites it.
void BalloonCtrl::SetTimeout(unsigned milliseconds)
{
    m_nTimeout = milliseconds;
    if (!m_bCreated)
        return;
    if (milliseconds > 0)
        StartTimeout();
    else
        KillTimeout();
}

void BalloonCtrl::StartTimeout()
{
    // Dropping the old timer first keeps at most one running, the one whose id timerEvent
    // compares.
    KillTimeout();
    if (m_nTimeout > 0)
        m_nTimerId = startTimer(int(m_nTimeout));
}

void BalloonCtrl::KillTimeout()
{
    if (m_nTimerId)
        killTimer(m_nTimerId);
    m_nTimerId = 0;
}

// --- Geometry ---

QPoint BalloonCtrl::GetAnchorPoint() const
{
    // Mapped at each call, so a repositioning picks up the place the window has moved to.
    if (m_pAnchorWnd)
        return m_pAnchorWnd->mapToGlobal(m_ptAnchor);
    return m_ptAnchor;
}

// The result is kept until PositionWindow clears it, so the quadrant and the edge checks of one
// placement use the same screen. An anchor off every screen falls back to the primary one.
QRect BalloonCtrl::GetScreenBounds()
{
    if (!m_rcBounds.isEmpty())
        return m_rcBounds;
    QScreen* screen = QGuiApplication::screenAt(GetAnchorPoint());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        m_rcBounds = screen->availableGeometry();
    return m_rcBounds;
}

// Tells which quarter of the screen holds the anchor, so that the balloon extends towards the
// middle. On an available area of 1920 by 1040 at the origin, the anchor (1800, 1000) is below 520
// and right of 960: BQ_BOTTOMRIGHT, with the tail at the bottom.
BalloonCtrl::BALLOON_QUADRANT BalloonCtrl::GetBalloonQuadrant()
{
    const QRect bounds = GetScreenBounds();
    const QPoint anchor = GetAnchorPoint();
    const bool upper = anchor.y() < (bounds.y() + Bottom(bounds)) / 2;
    const bool left = anchor.x() < (bounds.x() + Right(bounds)) / 2;
    if (upper)
        return left ? BQ_TOPLEFT : BQ_TOPRIGHT;
    return left ? BQ_BOTTOMLEFT : BQ_BOTTOMRIGHT;
}

const QPixmap* BalloonCtrl::HeaderIcon() const
{
    // An index outside the list means no icon; callers test for null.
    if (!m_pImageList || m_nHeaderIcon < 0 || m_nHeaderIcon >= m_pImageList->size())
        return nullptr;
    return &m_pImageList->at(m_nHeaderIcon);
}

QSize BalloonCtrl::CalcHeaderSize()
{
    if (!m_bFontsPrepared)
        PrepareFonts();
    const QPixmap* icon = HeaderIcon();
    const bool closeBox = (m_nOptions & BALLOON_SHOW_CLOSE_BUTTON) != 0;
    int width = 0;
    int height = 0;
    if (icon) {
        width += icon->width();
        height = icon->height();
    }
    if (closeBox)
        width += BALLOON_CLOSE_BOX_SIZE;
    // One gap is added even when both the icon and the close box are there. The box adds width but
    // does not raise the header's height.
    if (icon || closeBox)
        width += BALLOON_HEADER_GAP;
    if (!m_sTitle.isEmpty() && m_TitleFont.GetFont()) {
        const QFontMetrics metrics(*m_TitleFont.GetFont());
        width += metrics.horizontalAdvance(m_sTitle);
        height = qMax(height, metrics.height());
    }
    return QSize(width, height);
}

QSize BalloonCtrl::CalcContentSize()
{
    if (!m_bFontsPrepared)
        PrepareFonts();
    const int header = CalcHeaderSize().width();
    // The text wraps no narrower than the header. The limit is only raised here, so a shorter
    // title set later does not narrow it again.
    if (header > m_nMaxWidth)
        m_nMaxWidth = header;
    if (m_sContent.isEmpty() || !m_ContentFont.GetFont())
        return QSize(0, 0);
    const QFontMetrics metrics(*m_ContentFont.GetFont());
    return metrics
        .boundingRect(QRect(0, 0, m_nMaxWidth, QWIDGETSIZE_MAX),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_sContent)
        .size();
}

QSize BalloonCtrl::CalcClientSize()
{
    const QSize header = CalcHeaderSize();
    const QSize content = CalcContentSize();
    return QSize(qMax(header.width(), content.width()),
        header.height() + content.height() + BALLOON_CONTENT_GAP);
}

QSize BalloonCtrl::CalcWindowSize()
{
    // The margin counts on both sides, the tail's height once, as it is at either the top or the
    // bottom.
    return CalcClientSize() + QSize(2 * nTIP_MARGIN, 2 * nTIP_MARGIN + nTIP_TAIL);
}

void BalloonCtrl::PositionWindow()
{
    // Forgets the cached screen, since the anchor may now be on another one.
    m_rcBounds = QRect();
    const QSize size = CalcWindowSize();
    const int w = size.width();
    const int h = size.height();
    const BALLOON_QUADRANT quadrant = GetBalloonQuadrant();
    // The tail sits a quarter of the way in from the anchor's side. For w = 215, b is 50 and a is
    // 150, so a top-left tail spans x 50 to 65 with its tip at 50.
    const int a = ((w - nTIP_TAIL) / 4) * 3;
    const int b = (w - nTIP_TAIL) / 4;
    QPoint base1;
    QPoint tip;
    QPoint base2;
    int bodyTop = 0;
    int bodyBottom = h;
    switch (quadrant) {
    case BQ_TOPRIGHT:
        // Row 16 is one row inside the body, which starts at 15, so tail and body join without a
        // gap; h - 17 does the same at the bottom.
        base1 = QPoint(a, 16);
        tip = QPoint(a + nTIP_TAIL, 1);
        base2 = QPoint(a + nTIP_TAIL, 16);
        bodyTop = nTIP_TAIL;
        break;
    case BQ_TOPLEFT:
        base1 = QPoint(b + nTIP_TAIL, 16);
        tip = QPoint(b, 1);
        base2 = QPoint(b, 16);
        bodyTop = nTIP_TAIL;
        break;
    case BQ_BOTTOMRIGHT:
        base1 = QPoint(a, h - 17);
        tip = QPoint(a + nTIP_TAIL, h - 2);
        base2 = QPoint(a + nTIP_TAIL, h - 17);
        bodyBottom = h - nTIP_TAIL;
        break;
    case BQ_BOTTOMLEFT:
        base1 = QPoint(b + nTIP_TAIL, h - 17);
        tip = QPoint(b, h - 2);
        base2 = QPoint(b, h - 17);
        bodyBottom = h - nTIP_TAIL;
        break;
    }
    for (QPoint* point : { &base1, &tip, &base2 })
        point->setX(qBound(nTIP_MARGIN, point->x(), w - nTIP_MARGIN));

    const QPoint anchor = GetAnchorPoint();
    const QRect bounds = GetScreenBounds();
    // Puts the tip on the anchor, then moves the window sideways if it crosses a screen edge. With
    // the tip at 50 and the anchor at x = 20 on a screen starting at 0, x is -30, shift is 30 and
    // the window lands at 0.
    int x = anchor.x() - tip.x();
    int y = anchor.y() - tip.y();
    int shift = 0;
    if (x < bounds.x())
        shift = bounds.x() - x;
    else if (x + w >= Right(bounds))
        shift = Right(bounds) - x - w;
    x += shift;
    // The tail moves against the shift, so that its tip stays on the anchor's x; its base
    // stays on the body.
    int baseShift = -shift;
    const int baseLeft = qMin(base1.x(), base2.x()) + baseShift;
    const int baseRight = qMax(base1.x(), base2.x()) + baseShift;
    // The base stops at the margin while the tip goes on, so the tail leans. With a base of 50 to
    // 65 and a shift of 47, the base would start at 3; it is held at 10 to 25 and the tip goes to
    // 3.
    if (baseLeft < nTIP_MARGIN)
        baseShift += nTIP_MARGIN - baseLeft;
    else if (baseRight > w - nTIP_MARGIN)
        baseShift -= baseRight - (w - nTIP_MARGIN);
    base1.rx() += baseShift;
    base2.rx() += baseShift;
    tip.setX(qBound(0, tip.x() - shift, w - 1));
    if (y + nTIP_TAIL < bounds.y())
        y += bounds.y() - y - nTIP_TAIL;
    else if (y + h - nTIP_TAIL >= Bottom(bounds))
        y += Bottom(bounds) - (y + h - nTIP_TAIL);

    // The tip must stay the middle point: ClientRect reads point 1 to tell where the tail is.
    m_ptTail = QPolygon({ base1, tip, base2 });
    setGeometry(x, y, w, h);

    QPainterPath body;
    body.addRoundedRect(QRectF(0, bodyTop, w, bodyBottom - bodyTop), BALLOON_CORNER_DIAMETER / 2.0,
        BALLOON_CORNER_DIAMETER / 2.0);
    const QRegion shape = QRegion(m_ptTail, Qt::OddEvenFill)
        | QRegion(body.toFillPolygon().toPolygon(), Qt::WindingFill);
    // The geometry is already set; an equal outline needs no new mask.
    if (shape == m_rgnComplete)
        return;
    m_rgnComplete = shape;
    setMask(shape);
    update();
}

QRect BalloonCtrl::ClientRect() const
{
    int left = nTIP_MARGIN;
    int top = nTIP_MARGIN;
    int right = width() - nTIP_MARGIN;
    int bottom = height() - nTIP_MARGIN;
    // The tail is at the top of a balloon that hangs below its anchor, else at the bottom.
    const bool tailAtTop = !m_ptTail.isEmpty() && m_ptTail.point(1).y() < height() / 2;
    if (tailAtTop)
        top += nTIP_TAIL;
    else
        bottom -= nTIP_TAIL;
    // A window smaller than its margins gives an empty area instead of a negative one.
    right = qMax(right, left);
    bottom = qMax(bottom, top);
    return DrawingTools::RectLTRB(left, top, right, bottom);
}

// --- Showing and hiding ---

void BalloonCtrl::ShowBalloon()
{
    show();
    // The timeout given to Create starts only with BALLOON_DELAY_CLOSE; otherwise SetTimeout has
    // to start it.
    if (m_nOptions & BALLOON_DELAY_CLOSE)
        StartTimeout();
}

// With BALLOON_DELAY_CLOSE and a timeout of 3000, the first expiry at 3000 ms clears the flag and
// starts the timer again, and the second at 6000 ms hides the balloon. With a timeout of 0 nothing
// restarts, and the balloon waits for the next close request.
void BalloonCtrl::HideBalloon()
{
    // Stops a second close request from running the teardown again; only Create resets it.
    if (m_bClosing)
        return;
    if (m_nOptions & BALLOON_DELAY_CLOSE) {
        // The first close request only puts the end off by one more timeout.
        m_nOptions &= ~(BALLOON_DELAY_CLOSE | BALLOON_DELAY_CLOSE_PARTNER);
        StartTimeout();
        return;
    }
    m_bClosing = 1;
    KillTimeout();
    hide();
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    m_bCreated = 0;
    // Deferred because the call often comes from one of the balloon's own event handlers, which
    // still has to return.
    if (m_nOptions & BALLOON_DELETE_WITH_WINDOW)
        deleteLater();
}

void BalloonCtrl::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_nTimerId) {
        QWidget::timerEvent(event);
        return;
    }
    // Qt timers repeat, so this one is stopped first; HideBalloon may start another, which must
    // survive.
    KillTimeout();
    HideBalloon();
}

void BalloonCtrl::closeEvent(QCloseEvent* event)
{
    // Keeps Qt from closing the window itself, as HideBalloon may only postpone the end.
    event->ignore();
    HideBalloon();
}

// --- Painting ---

void BalloonCtrl::paintEvent(QPaintEvent*)
{
    if (!m_bFontsPrepared)
        PrepareFonts();
    QPainter dc(this);
    DrawNonClientArea(&dc);
    dc.fillRect(ClientRect(), ColorFromRef(m_crBackground));
    DrawClientArea(&dc);
}

void BalloonCtrl::DrawNonClientArea(QPainter* dc)
{
    dc->fillRect(rect(), ColorFromRef(m_crBackground));
    // Before the first placement there is no outline, so the whole rectangle is framed.
    const QRegion shape = m_rgnComplete.isEmpty() ? QRegion(rect()) : m_rgnComplete;
    if (m_nOptions & BALLOON_SHOW_INNER_SHADOW) {
        // Shifted down and right, the ring leaves a light band inside the top and left edges; the
        // opposite shift leaves a band tinted with the foreground inside the bottom and right. The
        // one-pixel outline comes last and covers both at the edge.
        FrameRegion(dc, shape.translated(1, 1), ShadowThickness,
            ColorFromRef(ShadeOf(m_crBackground, ShadowLightAdd, 0)));
        FrameRegion(dc, shape.translated(-1, -1), ShadowThickness,
            ColorFromRef(ShadeOf(m_crForeground, 0, m_crBackground)));
    }
    FrameRegion(dc, shape, 1, ColorFromRef(m_crForeground));
}

void BalloonCtrl::DrawClientArea(QPainter* dc)
{
    const QSize header = DrawHeader(dc, 1);
    DrawContent(dc, header.height() + BALLOON_CONTENT_GAP, 1);
}

// Returns the measured size in both cases; with draw at 0 it paints nothing and leaves the close
// box as it was.
QSize BalloonCtrl::DrawHeader(QPainter* dc, int draw)
{
    const QSize size = CalcHeaderSize();
    if (!draw)
        return size;
    const QRect client = ClientRect();
    const QPixmap* icon = HeaderIcon();
    const bool closeBox = (m_nOptions & BALLOON_SHOW_CLOSE_BUTTON) != 0;
    if (icon)
        dc->drawPixmap(client.topLeft(), *icon);
    QRect title = client;
    title.setLeft(
        client.x() + (icon ? icon->width() : 0) + ((icon || closeBox) ? BALLOON_HEADER_GAP : 0));
    // The right edge of a QRect is inclusive, hence the extra 1.
    if (closeBox)
        title.setRight(Right(client) - BALLOON_CLOSE_BOX_TITLE_ROOM - 1);
    if (m_TitleFont.GetFont() && !m_sTitle.isEmpty()) {
        dc->setFont(*m_TitleFont.GetFont());
        dc->setPen(ColorFromRef(m_crForeground));
        dc->drawText(title, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextExpandTabs,
            m_sTitle);
    }
    // Stays empty unless the box is really painted, so without an image list no click can hit it.
    m_rcCloseBox = QRect();
    if (closeBox && m_pImageList) {
        m_rcCloseBox = QRect(Right(client) - BALLOON_CLOSE_BOX_INSET - BALLOON_CLOSE_BOX_SIZE,
            client.y(), BALLOON_CLOSE_BOX_SIZE, BALLOON_CLOSE_BOX_SIZE);
        ButtonSupport::DrawImage(
            dc, m_pImageList, m_nCloseBoxImage, m_rcCloseBox.topLeft(), m_rcCloseBox.size());
    }
    return size;
}

QSize BalloonCtrl::DrawContent(QPainter* dc, int top, int draw)
{
    const QSize size = CalcContentSize();
    if (!draw || m_sContent.isEmpty() || !m_ContentFont.GetFont())
        return size;
    const QRect client = ClientRect();
    // Uses the measured height, so the text takes the room CalcWindowSize reserved below the
    // header.
    const QRect area(client.x(), client.y() + top, client.width(), size.height());
    dc->setFont(*m_ContentFont.GetFont());
    dc->setPen(ColorFromRef(m_crForeground));
    dc->drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_sContent);
    return size;
}

// --- Mouse ---

void BalloonCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_nOptions & BALLOON_SHOW_CLOSE_BUTTON) {
        if (m_rcCloseBox.contains(event->position().toPoint()))
            m_nMouseState |= BALLOON_MOUSE_PENDING;
        else
            m_nMouseState ^= BALLOON_MOUSE_PENDING;
    }
    // Sent for every left press, on the close box too.
    if (m_pCallbackWnd)
        SendWindowMessage(m_pCallbackWnd, m_nCallbackMessage);
}

// Acts only with BALLOON_SHOW_CLOSE_BUTTON and a pending press, so a link needs that option too.
void BalloonCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !(m_nOptions & BALLOON_SHOW_CLOSE_BUTTON)
        || !(m_nMouseState & BALLOON_MOUSE_PENDING))
        return;
    m_nMouseState &= ~BALLOON_MOUSE_PENDING;
    const QPoint point = event->position().toPoint();
    // Tested before the link, since the box lies within the client area and must close without
    // opening anything.
    if (m_rcCloseBox.contains(point)) {
        HideBalloon();
        return;
    }
    if (ClientRect().contains(point) && !m_sLink.isEmpty()) {
        OpenLink();
        HideBalloon();
    }
}

// A link that is not opened only beeps; the release handler hides the balloon either way.
void BalloonCtrl::OpenLink()
{
    // Outside text opens only as a web or mail address.
    if (!SafeShell::OpenLink(CStaticLink::NavigableForm(m_sLink)))
        SystemBeep::MessageBeep();
}
