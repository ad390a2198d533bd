/*
 * Paints an image button from its state flags and turns mouse and key input into one message to a
 * response window. Mouse, focus and enable events update the hot, pressed and focus flags and the
 * last pointer position, then ask for a repaint; DrawItem reads them to choose the image, the
 * shift and the frame. It paints background, caption, frame, image and focus frame in that order,
 * so the later parts lie on top. Mouse and key clicks both end in SendClick, which has to be the
 * last step of its caller.
 */
#include "controls/CImageButton.h"

#include "controls/ButtonSupport.h"
#include "controls/DrawingTools.h"
#include "platform/ControlId.h"
#include "platform/ThreadMessage.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

using DrawingTools::Bottom;
using DrawingTools::ColorFromRef;
using DrawingTools::Right;

namespace {
// Where the pointer is taken to be once it has left the button.
const QPoint PointerGone(-1, -1);
}

CImageButton::CImageButton(QWidget* parent)
    : QAbstractButton(parent)
{
    m_Font.SetFontInfo(QString::fromLatin1(IMAGEBUTTON_FONT_FACE), BUTTON_FONT_POINTS, 0, 0, 0,
        CLR_BUTTON_CAPTION);
    // Without tracking, moves arrive only while a mouse button is held, and the hot state could
    // not follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

CImageButton::~CImageButton() = default;

int CImageButton::Create(const QString& caption, const QRect& rect, QWidget* parent, int id)
{
    if (!parent)
        return 0;
    setParent(parent);
    setObjectName(QString::number(id));
    setText(caption);
    setGeometry(rect);
    // Set here as well as in resizeEvent, because Qt holds back the resize event of a hidden
    // widget until it is shown.
    m_rcClient = QRect(QPoint(0, 0), rect.size());
    show();
    return 1;
}

void CImageButton::SetImageButtonContent(
    const QList<QPixmap>* imageList, QSize imageSize, int normal, int hot, int disabled)
{
    // Compared before the members are overwritten. A new list or size with the same three indexes
    // is stored but shows only at the next repaint.
    const bool changed
        = normal != m_nNormalImage || hot != m_nHotImage || disabled != m_nDisabledImage;
    m_pImageList = imageList;
    m_szImage = imageSize;
    m_nNormalImage = normal;
    m_nHotImage = hot;
    m_nDisabledImage = disabled;
    if (changed)
        update();
}

void CImageButton::SetButtonColors(
    COLORREF background, COLORREF light, COLORREF dark, COLORREF corner)
{
    m_crBackground = background;
    m_crLight = light;
    m_crDark = dark;
    m_crCorner = corner;
}

void CImageButton::SetBackground(const QList<COLORREF>* colours)
{
    // The colours are copied, so the caller's list may go away afterwards; null empties the
    // stripes.
    m_aBackgroundColors = colours ? *colours : QList<COLORREF>();
}

void CImageButton::SetRealParentWnd(QWidget* window)
{
    m_pRealParentWnd = window;
}

void CImageButton::SetCheck(int checked, int redraw)
{
    m_bChecked = checked;
    if (redraw)
        update();
}

int CImageButton::IsSelected(const QRect& rect) const
{
    // After leaveEvent the point is (-1, -1), which lies outside the client rectangle, so the
    // button no longer counts as selected.
    return rect.contains(m_ptLastMouse) ? 1 : 0;
}

void CImageButton::DrawBackground(QPainter* dc)
{
    // Rows below the last colour keep what lies under the button.
    ButtonSupport::DrawStripes(dc, m_rcClient, m_aBackgroundColors);
}

void CImageButton::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    DrawItem(&dc);
}

void CImageButton::DrawItem(QPainter* dc)
{
    const QString caption = text();
    if (!m_Font.IsCreated())
        m_Font.CreateFontW(this);

    if (m_bUseBackgroundColors)
        DrawBackground(dc);
    else
        dc->fillRect(m_rcClient, ColorFromRef(m_crBackground));

    // A pressed or checked button moves its image and caption down by one pixel.
    const int down = (m_bPressed || m_bChecked) ? 1 : 0;
    int x = 0;
    int y = (m_rcClient.height() - m_szImage.height()) / 2 + m_rcClient.y();
    if (!caption.isEmpty()) {
        QRect textRect = m_rcClient;
        if (m_bImageRight) {
            x = Right(m_rcClient) - m_szImage.width() - IMAGEBUTTON_IMAGE_RIGHT_GAP;
            // The image side of the caption is reserved by the button's height, not by the image
            // width. In a 100 by 24 button with the image on the right, the caption's right edge
            // moves in by 22; with the image on the left, its left edge moves in by 24 plus the
            // gap.
            textRect.setRight(textRect.right() - (m_rcClient.height() - 2));
            textRect.setLeft(textRect.left() + IMAGEBUTTON_CAPTION_GAP);
        } else {
            textRect.setLeft(textRect.left() + m_rcClient.height() + IMAGEBUTTON_CAPTION_GAP);
        }
        dc->save();
        dc->setFont(*m_Font.GetFont());
        const QFontMetrics metrics(*m_Font.GetFont());
        // Centres one line by the font height: 24 high with a 14 pixel font gives top 5, or 6 when
        // down. moveTop keeps the rectangle's height.
        textRect.moveTop((textRect.height() - metrics.height()) / 2 + textRect.y() + down);
        dc->setPen(ColorFromRef(CLR_BUTTON_CAPTION));
        dc->drawText(textRect, Qt::AlignLeft | Qt::AlignTop,
            metrics.elidedText(caption, Qt::ElideRight, textRect.width()));
        dc->restore();
    } else {
        x = (m_rcClient.width() - m_szImage.width()) / 2;
    }

    if ((m_bHot && m_bBorderWhenHot) || m_bAlwaysBorder)
        DrawFrame(dc);

    y += down;
    if (m_pImageList && (!m_bImageOnlyWhenHot || m_bHot)) {
        int image = m_nNormalImage;
        // A disabled index of -1 means there is no such image, and a disabled button is then drawn
        // like an enabled one.
        if (isEnabled() || m_nDisabledImage == -1) {
            // The hot image follows the last pointer position and not m_bHot. The two can differ:
            // a release inside clears m_bHot while the pointer is still over the button.
            if (IsSelected(m_rcClient) && m_nHotImage != -1)
                image = m_nHotImage;
        } else {
            image = m_nDisabledImage;
        }
        ButtonSupport::DrawImage(dc, m_pImageList, image, QPoint(x, y), m_szImage);
    }

    if (hasFocus() && m_bKeyboardFocus)
        ButtonSupport::DrawFocusFrame(dc, m_rcClient.adjusted(2, 2, -2, -2));
}

void CImageButton::DrawFrame(QPainter* dc)
{
    // When down, the top line and the upper ends of the side lines move down by one pixel; the
    // bottom line stays where it is.
    const int d = (m_bPressed || m_bChecked) ? 1 : 0;
    const int left = m_rcClient.x();
    const int top = m_rcClient.y();
    const int right = Right(m_rcClient);
    const int bottom = Bottom(m_rcClient);
    const QColor light = ColorFromRef(m_crLight);
    const QColor dark = ColorFromRef(m_crDark);
    DrawingTools::DrawLine(dc, QPoint(0, d + 1), QPoint(0, bottom - 1), light);
    DrawingTools::DrawLine(dc, QPoint(1, d), QPoint(right - 1, d), light);
    DrawingTools::DrawLine(dc, QPoint(right - 1, d + 1), QPoint(right - 1, bottom - 1), dark);
    DrawingTools::DrawLine(dc, QPoint(1, bottom - 1), QPoint(right - 1, bottom - 1), dark);
    if (m_crCorner == CLR_NO_CORNER)
        return;
    const QColor corner = ColorFromRef(m_crCorner);
    // Corner pixels go over the ends of the frame lines, so they are painted after them.
    const QPoint pixels[] = { { left, top + d + 1 }, { left + 1, top + d },
        { left + 1, top + d + 1 }, { right - 2, top + d + 1 }, { left, bottom - 2 },
        { left + 1, bottom - 2 }, { left + 1, bottom - 1 } };
    for (const QPoint& pixel : pixels)
        DrawingTools::SetPixel(dc, pixel.x(), pixel.y(), corner);
}

void CImageButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    m_rcClient = rect();
}

void CImageButton::mousePressEvent(QMouseEvent* event)
{
    // The position is recorded for the other mouse buttons too, before their events are passed on
    // to the parent by ignore().
    m_ptLastMouse = event->position().toPoint();
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A mouse press hides the focus frame. The base class handler is not called, as it would run
    // its own down state and emit clicked.
    m_bKeyboardFocus = 0;
    m_bPressed = 1;
    update();
}

void CImageButton::mouseMoveEvent(QMouseEvent* event)
{
    m_ptLastMouse = event->position().toPoint();
    if (rect().contains(m_ptLastMouse)) {
        if (!m_bHot) {
            m_bHot = 1;
            update();
        }
        return;
    }
    if (m_bHot) {
        m_bHot = 0;
        update();
    }
}

void CImageButton::mouseReleaseEvent(QMouseEvent* event)
{
    m_ptLastMouse = event->position().toPoint();
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Taken before m_bPressed is cleared. A release counts only when the press began on this
    // button and the pointer is still inside it.
    const bool click = m_bPressed && rect().contains(m_ptLastMouse);
    m_bPressed = 0;
    m_bHot = 0;
    update();
    if (click)
        SendClick();
}

void CImageButton::SendClick()
{
    // m_pRealParentWnd turns null when that window is destroyed, and the message then goes to the
    // parent.
    QWidget* receiver = m_pRealParentWnd ? m_pRealParentWnd.data() : parentWidget();
    // The receiver may close the window that holds this button: nothing of it is touched
    // after the message.
    SendWindowMessage(receiver, unsigned(ControlId::GetControlId(this)));
}

void CImageButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_ptLastMouse = event->position().toPoint();
    if (!m_bHot) {
        m_bHot = 1;
        update();
    }
}

void CImageButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_ptLastMouse = PointerGone;
    // While the button is held down the hot state is left alone here; the release clears it.
    if (m_bHot && !m_bPressed) {
        m_bHot = 0;
        update();
    }
}

void CImageButton::keyPressEvent(QKeyEvent* event)
{
    // A click key acts on the press and never sets m_bPressed, so the button shows no pressed look
    // for it.
    if (ButtonSupport::IsClickKey(event)) {
        SendClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void CImageButton::keyReleaseEvent(QKeyEvent* event)
{
    // The press has already sent the click, so the release is consumed and reaches neither the
    // base class nor the parent.
    if (ButtonSupport::IsClickKey(event))
        return;
    QAbstractButton::keyReleaseEvent(event);
}

void CImageButton::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    // The focus frame needs focus that came by keyboard, so the reason is noted here for DrawItem.
    m_bKeyboardFocus = ButtonSupport::IsKeyboardFocus(event->reason()) ? 1 : 0;
    update();
}

void CImageButton::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    m_bKeyboardFocus = 0;
    update();
}

void CImageButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // The choice of the disabled image is made at paint time.
    if (event->type() == QEvent::EnabledChange)
        update();
}
