/*
 * Runs a bar button with a gradient face, an image, a caption and an optional drop-down part. A
 * resize sets the window shape and lets PlaceButtonContent work out the image, caption and
 * drop-down rectangles, which painting and hit testing then read. The setters here store values
 * without laying out again, so caption, image size and margins should be in place before the
 * resize that is to use them. Colours pass through ColorRGB, which tints them by state, and clicks
 * leave as window messages to the window Receiver returns.
 */
#include "controls/CLumBarButton.h"

#include "controls/ButtonSupport.h"
#include "controls/DrawingTools.h"
#include "controls/VisualUtility.h"
#include "platform/ControlId.h"
#include "platform/ThreadMessage.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

using DrawingTools::Bottom;
using DrawingTools::ColorFromRef;
using DrawingTools::RectLTRB;
using DrawingTools::Right;

CLumBarButton::CLumBarButton(QWidget* parent)
    : QWidget(parent)
    , m_pOwnStyle(std::make_unique<LumBarButtonSytle>())
{
    // The code reads the style through m_pStyle alone: first the button's own one, later a
    // caller's if SetButtonSytle is used.
    m_pStyle = m_pOwnStyle.get();
    m_Font.SetFontInfo(
        QString::fromLatin1(BARBUTTON_FONT_FACE), BUTTON_FONT_POINTS, 0, 0, 0, CLR_BUTTON_CAPTION);
    // Moves without a held button must arrive, since mouseMoveEvent is what turns m_bHot on.
    setMouseTracking(true);
    // Tab reaches the button, but a mouse click does not take the focus from another control.
    setFocusPolicy(Qt::TabFocus);
}

CLumBarButton::~CLumBarButton() = default;

// The unnamed parameter is ignored. With a null parent the button keeps the one it has, and the
// result is 1 in either case.
int CLumBarButton::Create(
    const QString& caption, const QRect& rect, QWidget* parent, int id, int, int dropDown)
{
    // Stored before the geometry is set, because the layout done on resize depends on the caption
    // and the drop-down flag.
    m_sCaption = caption;
    m_bDropDown = dropDown;
    if (parent)
        setParent(parent);
    setObjectName(QString::number(id));
    setGeometry(rect);
    // GetButtonWidth answers 0 until this is set.
    m_bCreated = 1;
    show();
    setWindowTitle(caption);
    return 1;
}

void CLumBarButton::SetButtonImage(
    const QList<QPixmap>* imageList, QSize imageSize, int normal, int disabled, int third)
{
    // The list is kept by pointer and must outlive its use in painting. List and size are stored
    // even when the indexes are unchanged, but then no repaint is asked for.
    m_pImageList = imageList;
    m_szImage = imageSize;
    if (normal == m_nNormalImage && disabled == m_nDisabledImage && third == m_nThirdImage)
        return;
    m_nNormalImage = normal;
    m_nDisabledImage = disabled;
    m_nThirdImage = third;
    update();
}

void CLumBarButton::SetButtonSytle(LumBarButtonSytle* style)
{
    // Null is refused so that m_pStyle can be used everywhere without a test.
    if (!style)
        return;
    // The pointer moves to the caller's style before the own one is freed, so it never points to a
    // deleted object. The caller keeps ownership and must keep the style alive as long as the
    // button uses it.
    m_pStyle = style;
    m_bExternalStyle = 1;
    m_pOwnStyle.reset();
    update();
}

void CLumBarButton::SetMargins(int imageMargin, int textMargin, int outerMargin, int dropDownMargin)
{
    // Writes into the style in use. Once a caller's style is set, this changes that object, and
    // with it other buttons sharing it.
    m_pStyle->m_nImageMargin = imageMargin;
    m_pStyle->m_nTextMargin = textMargin;
    m_pStyle->m_nOuterMargin = outerMargin;
    m_pStyle->m_nDropDownMargin = dropDownMargin;
}

void CLumBarButton::SetCheck(int checked, int redraw)
{
    m_bChecked = checked;
    if (redraw)
        update();
}

int CLumBarButton::GetButtonWidth()
{
    if (!m_bCreated)
        return 0;
    return CalculateButtonWidth(this);
}

// Adds up the parts that are present, each with its margin on both sides. With outer margin 4, a
// 16 pixel image with margin 3 and a 40 pixel caption with margin 5, the width is 4 + 22 + 50 + 4
// = 80; a drop-down part comes on top of that.
int CLumBarButton::CalculateButtonWidth(QPaintDevice* device)
{
    if (!m_Font.IsCreated())
        m_Font.CreateFontW(device);
    const LumBarButtonSytle& style = *m_pStyle;
    const int textWidth = m_Font.GetFont()
        ? QFontMetrics(*m_Font.GetFont(), device).horizontalAdvance(m_sCaption)
        : 0;
    int width = style.m_nOuterMargin;
    if (m_szImage.width() > 0)
        width += m_szImage.width() + 2 * style.m_nImageMargin;
    if (textWidth > 0)
        width += textWidth + 2 * style.m_nTextMargin;
    width += style.m_nOuterMargin;
    if (m_bDropDown)
        width += BARBUTTON_DROPDOWN_WIDTH + 2 * style.m_nDropDownMargin;
    return width;
}

// When the control id equals the menu message id, the button has no action apart from its menu:
// the whole face acts as one part and a click sends the menu message.
int CLumBarButton::IsNoopButton() const
{
    return ControlId::GetControlId(this) == m_nMenuMessageID ? 1 : 0;
}

// Disabled wins over hot, and hot over normal. forceHot gives the hot tint without the pointer
// being there, but does not override the disabled one.
COLORREF CLumBarButton::ColorRGB(COLORREF colour, int forceHot) const
{
    const LumBarButtonSytle& style = *m_pStyle;
    if (!isEnabled())
        return VisualUtility::GetColoredRGB(
            colour, style.m_fDisabledHue, style.m_fDisabledSaturation);
    if (m_bHot || forceHot)
        return VisualUtility::GetColoredRGB(colour, style.m_fHotHue, style.m_fHotSaturation);
    return VisualUtility::GetColoredRGB(colour, style.m_fNormalHue, style.m_fNormalSaturation);
}

// --- Shape and layout ---

void CLumBarButton::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Must be first: the shape and the centring of a lone caption are computed from m_rcClient.
    m_rcClient = rect();
    ReShapeWndRgn();
    PlaceButtonContent(this, width(), height());
}

void CLumBarButton::ReShapeWndRgn()
{
    const int r = Right(m_rcClient);
    const int b = Bottom(m_rcClient);
    // The outline steps in by one pixel at the upper corners and by two at the lower ones, so the
    // mask rounds the button off.
    const QPolygon outline({ { 0, 1 }, { 0, b - 2 }, { 1, b - 2 }, { 1, b - 1 }, { 2, b - 1 },
        { 2, b }, { r - 2, b }, { r - 2, b - 1 }, { r - 1, b - 1 }, { r - 1, b - 2 }, { r, b - 2 },
        { r, 1 }, { r - 1, 1 }, { r - 1, 0 }, { 1, 0 }, { 1, 1 } });
    const QRegion region(outline, Qt::WindingFill);
    // With no shape stored yet, a one-pixel region serves as the old shape in the comparison
    // below.
    if (m_rgnWindow.isEmpty())
        m_rgnWindow = QRegion(0, 0, 1, 1);
    // An unchanged shape needs neither a new mask nor a repaint.
    if (region == m_rgnWindow)
        return;
    m_rgnWindow = region;
    setMask(region);
    update();
}

void CLumBarButton::PlaceButtonContent(QPaintDevice* device, int width, int height)
{
    if (!m_Font.IsCreated())
        m_Font.CreateFontW(device);
    const LumBarButtonSytle& style = *m_pStyle;
    const int w = m_szImage.width();
    const int h = m_szImage.height();
    int tw = 0;
    int th = 0;
    if (m_Font.GetFont() && !m_sCaption.isEmpty()) {
        const QFontMetrics metrics(*m_Font.GetFont(), device);
        tw = metrics.horizontalAdvance(m_sCaption);
        th = metrics.height();
    }
    const int W = width;
    const int H = height;
    // An image alone is centred both ways and the outer margin plays no part: 16 wide in a 40 wide
    // button, it runs from 12 to 28.
    if (m_sCaption.isEmpty() && !m_bDropDown && w > 0) {
        m_rcImage = RectLTRB((W - w) / 2, (H - h) / 2, (W - w) / 2 + w, (H + h) / 2);
        return;
    }
    int x = style.m_nOuterMargin;
    if (m_bTextFirst) {
        if (tw > 0) {
            // In this order the caption takes two text margins before it and one after. With outer
            // margin 4, text margin 5 and a 40 pixel caption, it runs from 14 to 54 and x moves on
            // to 59.
            m_rcText = RectLTRB(x + 2 * style.m_nTextMargin, (H - th) / 2,
                x + 2 * style.m_nTextMargin + tw, (H + th) / 2);
            x += tw + 3 * style.m_nTextMargin;
        }
        x += style.m_nOuterMargin;
        if (w > 0)
            m_rcImage = RectLTRB(
                x + style.m_nImageMargin, (H - h) / 2, x + style.m_nImageMargin + w, (H + h) / 2);
        return;
    }
    // The usual order mirrors CalculateButtonWidth. With outer margin 4, a 16 pixel image with
    // margin 3 and a 40 pixel caption with margin 5, the image runs from 7 to 23, x becomes 26,
    // and the caption runs from 31 to 71.
    if (w > 0) {
        m_rcImage = RectLTRB(
            x + style.m_nImageMargin, (H - h) / 2, x + style.m_nImageMargin + w, (H + h) / 2);
        x += w + 2 * style.m_nImageMargin;
    }
    if (tw > 0) {
        m_rcText = RectLTRB(
            x + style.m_nTextMargin, (H - th) / 2, x + style.m_nTextMargin + tw, (H + th) / 2);
        x += tw + 2 * style.m_nTextMargin;
    }
    x += style.m_nOuterMargin;
    // The drop-down part is measured from the right edge and not from x, so it stays at the right
    // when the button is wider than its content. It takes the full height.
    if (m_bDropDown) {
        m_rcDropDown = RectLTRB(W - style.m_nDropDownMargin - BARBUTTON_DROPDOWN_RIGHT_GAP, 0,
            W - BARBUTTON_DROPDOWN_RIGHT_GAP, H);
    } else if (w <= 0) {
        // A caption-only button centres its caption.
        m_rcText = RectLTRB(
            m_rcText.x(), m_rcText.y(), Right(m_rcClient) - m_rcText.x(), Bottom(m_rcText));
    }
}

// --- Painting ---

void CLumBarButton::paintEvent(QPaintEvent*)
{
    // What lies under the button needs no copy: the parent's pixels show wherever the
    // face leaves a gap.
    QPainter dc(this);
    // A button disabled while held down loses its press, so it is not drawn pressed, and a later
    // release does not count as a click.
    if (!isEnabled())
        m_bPressed = 0;
    if (!m_Font.IsCreated())
        m_Font.CreateFontW(this);
    const LumBarButtonSytle& style = *m_pStyle;
    // The pressed look shifts face, image and caption by one pixel right and down.
    const int p = m_bPressed ? 1 : 0;

    const COLORREF c1 = ColorRGB(style.m_crFaceTop, 0);
    const COLORREF c2
        = ColorRGB(m_bPressed ? style.m_crFaceBottomPressed : style.m_crFaceBottom, 0);
    const QRect face = RectLTRB(m_rcClient.x() + p + 1, m_rcClient.y() + p + 1,
        Right(m_rcClient) - 1 + p, Bottom(m_rcClient) - 2);
    // Zero means no second band, and one gradient fills the face. Black therefore cannot serve as
    // the end colour of the upper band.
    if (style.m_crUpperBandEnd == 0) {
        VisualUtility::DrawGradient(&dc, face, c1, c2, VisualUtility::TopToBottom, 0, 0, 0, 0);
    } else {
        // The bands meet three pixels below the middle. A face starting at y 1 and 20 high splits
        // at 1 + 10 + 3 = 14, and the dividing line lies on row 13, over the end of the upper
        // band.
        const int upperBottom = face.y() + face.height() / 2 + 3;
        const QRect upper = RectLTRB(face.x(), face.y(), Right(face), upperBottom);
        const QRect lower = RectLTRB(face.x(), upperBottom, Right(face), Bottom(face));
        VisualUtility::DrawGradient(&dc, upper, c1, ColorRGB(style.m_crUpperBandEnd, 0),
            VisualUtility::TopToBottom, 0, 0, 0, 0);
        VisualUtility::DrawGradient(&dc, lower, ColorRGB(style.m_crLowerBandStart, 0), c2,
            VisualUtility::TopToBottom, 0, 0, 0, 0);
        DrawingTools::DrawLine(&dc, QPoint(face.x(), upperBottom - 1),
            QPoint(Right(face), upperBottom - 1), ColorFromRef(ColorRGB(style.m_crBandLine, 0)));
    }
    // The contour goes over the edges of the face, so it follows the gradients.
    DrawContour(&dc);

    if (m_pImageList) {
        const int image
            = (isEnabled() || m_nDisabledImage == -1) ? m_nNormalImage : m_nDisabledImage;
        ButtonSupport::DrawImage(
            &dc, m_pImageList, image, m_rcImage.topLeft() + QPoint(p, p), m_szImage);
    }
    if (!m_sCaption.isEmpty() && m_Font.GetFont()) {
        // A lone caption has a rectangle with equal gaps left and right: starting at 9 in a 100
        // wide button it ends at 91, and the centred alignment below puts the text in the middle
        // of the button.
        const QRect textRect = m_rcText.translated(p, p);
        const QFontMetrics metrics(*m_Font.GetFont());
        dc.setFont(*m_Font.GetFont());
        dc.setPen(ColorFromRef(ColorRGB(style.m_crText, 0)));
        dc.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop,
            metrics.elidedText(m_sCaption, Qt::ElideRight, textRect.width()));
    }
    if (m_bDropDown)
        DrawDropDown(&dc);
    if (hasFocus() && m_bKeyboardFocus)
        ButtonSupport::DrawFocusFrame(&dc, m_rcClient.adjusted(2, 2, -2, -2));
}

void CLumBarButton::DrawDropDown(QPainter* dc)
{
    const LumBarButtonSytle& style = *m_pStyle;
    // Follows the press of the drop-down part alone; pressing the main part does not move the
    // arrow.
    const int p = m_bDropDownPressed ? 1 : 0;
    const QRect& part = m_rcDropDown;
    if (m_bDropDownPressed) {
        const QRect fill = RectLTRB(part.x() + p + 1, part.y() + p + 1,
            Right(part) - BARBUTTON_DROPDOWN_FILL_RIGHT + p, Bottom(part) - 2);
        // The hot tint is forced, so the pressed part keeps its look even if the pointer has left
        // and m_bHot is off.
        VisualUtility::DrawGradient(dc, fill, ColorRGB(style.m_crFaceTop, 1),
            ColorRGB(style.m_crFaceBottomPressed, 1), VisualUtility::TopToBottom, 0, 0, 0, 0);
    }
    // The two-tone divider shows while hot, and only where the main part has an action of its own
    // to be divided from.
    if (!IsNoopButton() && m_bHot) {
        const int top = part.y() + p + 1;
        const int bottom = Bottom(part) - 1;
        DrawingTools::DrawLine(dc, QPoint(part.x() + p - 1, top), QPoint(part.x() + p - 1, bottom),
            ColorFromRef(ColorRGB(style.m_crContour, 0)));
        DrawingTools::DrawLine(dc, QPoint(part.x() + p, top), QPoint(part.x() + p, bottom),
            ColorFromRef(ColorRGB(style.m_crContourBottom, 0)));
    }
    const QColor arrow = ColorFromRef(ColorRGB(style.m_crText, 0));
    const int X = part.x() + p + 3;
    const int Y = (part.y() + Bottom(part)) / 2 + p - 1;
    // Each entry is a row offset, a start x and an end x. Together they form two slanting arms
    // that meet at row 3: with X 10 and Y 20, the left arm goes from 10 to 13 on row 20 down to 13
    // to 16 on row 23, and the right arm comes in from 16 to 19.
    const int rows[][3] = { { 0, 0, 3 }, { 1, 1, 4 }, { 2, 2, 5 }, { 3, 3, 6 }, { 0, 6, 9 },
        { 1, 5, 8 }, { 2, 4, 7 } };
    for (const auto& row : rows)
        DrawingTools::DrawLine(
            dc, QPoint(X + row[1], Y + row[0]), QPoint(X + row[2], Y + row[0]), arrow);
    // Single pixels lengthen the upper ends of both arms and the point below where they meet.
    DrawingTools::SetPixel(dc, X + 1, Y - 1, arrow);
    DrawingTools::SetPixel(dc, X + 7, Y - 1, arrow);
    DrawingTools::SetPixel(dc, X + 4, Y + 4, arrow);
}

void CLumBarButton::DrawContour(QPainter* dc)
{
    const LumBarButtonSytle& style = *m_pStyle;
    const int c = m_bPressed ? 1 : 0;
    const int R = Right(m_rcClient);
    const int B = Bottom(m_rcClient);
    const QColor contour = ColorFromRef(ColorRGB(style.m_crContour, 0));
    // The lines stop short of the corners: at width 80 and not pressed, the top one goes from 2 to
    // 78. When pressed, the top and left lines move by one pixel, while the right and bottom lines
    // keep their column and row.
    DrawingTools::DrawLine(dc, QPoint(c + 2, c), QPoint(R + c - 2, c), contour);
    DrawingTools::DrawLine(dc, QPoint(c, c + 2), QPoint(c, B - 3), contour);
    DrawingTools::DrawLine(dc, QPoint(R - 1, c + 2), QPoint(R - 1, B - 3), contour);
    DrawingTools::DrawLine(dc, QPoint(c + 2, B - 1), QPoint(R + c - 3, B - 1),
        ColorFromRef(ColorRGB(style.m_crContourBottom, 0)));

    const COLORREF A = style.m_crCornerA;
    const COLORREF Bc = style.m_crCornerB;
    const COLORREF C = style.m_crCornerC;
    const COLORREF D = style.m_crCornerD;
    const COLORREF E = style.m_crCornerE;
    const COLORREF F = style.m_crCornerF;
    const struct {
        int x;
        int y;
        COLORREF colour;
    } pixels[] = {
        { c + 1, c, A },
        { c + 2, c, Bc },
        { c, c + 1, C },
        { c + 1, c + 1, Bc },
        { c + 2, c + 1, C },
        { R + c - 2, c, A },
        { R + c - 3, c, Bc },
        { R - 1, c + 1, C },
        { R + c - 2, c + 1, Bc },
        { R + c - 3, c + 1, C },
        { c, B - 3, A },
        { c + 1, B - 3, D },
        { c + 1, B - 2, C },
        { c + 2, B - 2, E },
        { c + 2, B - 1, F },
        { R - 1, B - 3, A },
        { R + c - 2, B - 3, D },
        { R + c - 2, B - 2, C },
        { R + c - 3, B - 2, E },
        { R + c - 3, B - 1, F },
    };
    // Painted after the lines because some of these pixels cover line ends, such as the one at c +
    // 2 on the top line. The colours go through ColorRGB, so the corners take the same tint as the
    // contour.
    for (const auto& pixel : pixels)
        DrawingTools::SetPixel(dc, pixel.x, pixel.y, ColorFromRef(ColorRGB(pixel.colour, 0)));
}

// --- Mouse, keys and focus ---

QWidget* CLumBarButton::Receiver() const
{
    // The parent gets the messages as long as no response window is set.
    return m_pResponseWnd ? m_pResponseWnd.data() : parentWidget();
}

void CLumBarButton::SendMainClick()
{
    const int id = ControlId::GetControlId(this);
    if (IsNoopButton()) {
        QRect window = ButtonSupport::GlobalRect(this);
        // The receiver gets the address of a local variable: it may read the rectangle while
        // handling the message and must copy it to keep it.
        SendWindowMessage(Receiver(), unsigned(id), 0, reinterpret_cast<LPARAM>(&window));
        return;
    }
    // An ordinary button sends WM_COMMAND with its id as the first parameter; only the menu form
    // uses an id as the message number.
    SendWindowMessage(Receiver(), WM_COMMAND, WPARAM(unsigned(id)), 0);
}

void CLumBarButton::SendDropDownClick()
{
    QRect window = ButtonSupport::GlobalRect(this);
    SendWindowMessage(Receiver(), unsigned(m_nMenuMessageID), 0, reinterpret_cast<LPARAM>(&window));
}

void CLumBarButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_bKeyboardFocus = 0;
    const QPoint point = event->position().toPoint();
    // One press sets just one of the two flags, and the release reads them to decide which click
    // to send. A button for which IsNoopButton holds counts as pressed as a whole, even over the
    // drop-down part.
    if (m_bDropDown && m_rcDropDown.contains(point) && !IsNoopButton())
        m_bDropDownPressed = 1;
    else
        m_bPressed = 1;
    update();
}

void CLumBarButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends the second press of a quick pair as a double click; without this, every second
    // click of fast clicking would be lost.
    mousePressEvent(event);
}

void CLumBarButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bHot) {
        m_bHot = 1;
        update();
        return;
    }
    // The hot look stays while a part is held down, even when the pointer is dragged outside.
    if (m_bPressed || m_bDropDownPressed)
        return;
    if (!rect().contains(event->position().toPoint())) {
        m_bHot = 0;
        update();
    }
}

void CLumBarButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    // The receiver may close the window that holds this button.
    QPointer<CLumBarButton> self(this);
    // A release outside the pressed part sends nothing. The flag is cleared after the message
    // returns, so a repaint during its handling, for instance while a menu is open, still shows
    // the part pressed.
    if (m_bPressed) {
        if (rect().contains(point))
            SendMainClick();
        if (!self)
            return;
        m_bPressed = 0;
    } else if (m_bDropDownPressed) {
        if (m_rcDropDown.contains(point))
            SendDropDownClick();
        if (!self)
            return;
        m_bDropDownPressed = 0;
    }
    // Cleared even when the pointer is still inside; the next move turns it on again.
    m_bHot = 0;
    // Painted at once instead of waiting for the event loop.
    repaint();
}

void CLumBarButton::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_bHot = 0;
    update();
}

void CLumBarButton::keyPressEvent(QKeyEvent* event)
{
    if (ButtonSupport::IsClickKey(event)) {
        // Sent on the key press, without m_bPressed being set.
        SendMainClick();
        return;
    }
    // Without a drop-down part the key goes on to the base class, which leaves it to the parent.
    if (m_bDropDown && ButtonSupport::IsDropDownKey(event)) {
        SendDropDownClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CLumBarButton::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // paintEvent draws the focus frame only for focus gained by keyboard; a mouse press clears
    // this flag again.
    m_bKeyboardFocus = ButtonSupport::IsKeyboardFocus(event->reason()) ? 1 : 0;
    update();
}

void CLumBarButton::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    m_bKeyboardFocus = 0;
    update();
}

void CLumBarButton::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Tint and image depend on the enabled state and are chosen during painting.
    if (event->type() == QEvent::EnabledChange)
        update();
}
