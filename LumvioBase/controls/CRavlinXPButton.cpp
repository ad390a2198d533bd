/*
 * Draws and runs a push button that can also be a check box, have a drop-down part at its right
 * edge, or open a menu from its whole surface. Mouse, key and focus handlers change the state
 * flags and request a repaint, and DrawItem turns those flags into layers from the background up
 * to the focus frame. A press on the main part becomes a click through SendClick on release, while
 * a press on the menu part runs the menu at once and waits for it. Handlers called on either path
 * may destroy the button, so both check a guarded pointer before touching members again.
 */
#include "controls/CRavlinXPButton.h"

#include "controls/ButtonSupport.h"
#include "controls/DrawingTools.h"
#include "controls/RavlinManager.h"
#include "controls/VisualUtility.h"
#include "platform/ControlId.h"
#include "platform/ThreadMessage.h"

#include <QCursor>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

using DrawingTools::Bottom;
using DrawingTools::ColorFromRef;
using DrawingTools::RectLTRB;
using DrawingTools::Right;

// A button created with this id sends mouse presses anywhere on it to the menu part instead of the
// main part.
const int CRavlinXPButton::NOOPBUTTON = 20000;
// Drawing, hit testing and width calculation all use this value, and it is shared by all buttons,
// so a change moves them together.
int CRavlinXPButton::m_iDropDownButtonWidth = 18;
int CRavlinXPButton::m_iTextSurroundingMargin = 6;
int CRavlinXPButton::m_iButtonSurroundingMargin = 4;

namespace {
// Lies outside a widget's own rectangle, so tests against the last mouse position fail once the
// pointer has left.
const QPoint PointerGone(-1, -1);
}

CRavlinXPButton::CRavlinXPButton(QWidget* parent)
    : QAbstractButton(parent)
    , m_pMenu(std::make_unique<QMenu>())
{
    m_Font.SetFontInfo(
        QString::fromLatin1(XPBUTTON_FONT_FACE), BUTTON_FONT_POINTS, 0, 0, 0, CLR_BUTTON_CAPTION);
    // Without tracking, Qt reports moves only while a button is held, and hovering would go
    // unnoticed in mouseMoveEvent.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

CRavlinXPButton::~CRavlinXPButton()
{
    // A menu still open (its owner closed the window from a handler) goes once its own
    // loop has returned.
    if (m_pMenu && m_pMenu->isVisible()) {
        m_pMenu->hide();
        // The unique_ptr gives up ownership first; otherwise it would delete the menu a second
        // time, while its loop is still running.
        m_pMenu.release()->deleteLater();
    }
}

// Returns 0 without a parent, with only the caption stored. On success the button is already
// visible.
int CRavlinXPButton::CreateXPButton(
    const QString& caption, const QRect& rect, QWidget* parent, int id, int checkBox, int dropDown)
{
    m_sCaption = caption;
    if (!parent)
        return 0;
    setParent(parent);
    setObjectName(QString::number(id));
    setGeometry(rect);
    // A hidden widget gets its resize event only when it is shown, so the drawing rectangle is set
    // by hand here.
    m_rcClient = QRect(QPoint(0, 0), rect.size());
    m_bNoopButton = id == NOOPBUTTON ? 1 : 0;
    // setParent hides a widget when it changes the parent, so it has to be shown explicitly.
    show();
    m_bDropDown = dropDown;
    m_bCheckBox = checkBox;
    setText(caption);
    return 1;
}

// A message of -1 selects the built-in menu; another value is sent to the receiver, or to the
// parent when there is none. The dropDown argument replaces the current setting, so passing 0 also
// removes the part that AddMenuItem switched on.
void CRavlinXPButton::SetDynamicMenuID(int message, QWidget* receiver, int dropDown)
{
    m_nDynamicMenuID = message;
    m_pDynamicMenuWnd = receiver;
    m_bDropDown = dropDown;
}

int CRavlinXPButton::AddMenuItem(unsigned id, const QString& text, unsigned flags)
{
    // The separator is recognised by its text alone; the id and flags are then ignored.
    if (text == QLatin1String(XPBUTTON_SEPARATOR_TEXT)) {
        m_pMenu->addSeparator();
    } else {
        QAction* action = m_pMenu->addAction(text);
        action->setData(id);
        action->setEnabled(!(flags & (MF_GRAYED | MF_DISABLED)));
        if (flags & MF_CHECKED) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
    // One added entry is enough to give the button its drop-down part.
    m_bDropDown |= 1;
    return 1;
}

void CRavlinXPButton::SetBackground(const QList<COLORREF>* colours)
{
    m_aBackgroundColors = colours ? *colours : QList<COLORREF>();
}

void CRavlinXPButton::SetButtonImage(
    const QList<QPixmap>* imageList, QSize imageSize, int normal, int disabled, int checked)
{
    // Only the pointer is kept, so the list must outlive its use by this button. An index of -1
    // for the disabled or checked image means there is none, and the normal image is drawn.
    m_pImageList = imageList;
    m_szImage = imageSize;
    m_nNormalImage = normal;
    m_nDisabledImage = disabled;
    m_nCheckedImage = checked;
}

void CRavlinXPButton::SetCheck(int checked, int redraw)
{
    // With redraw 0 the new state becomes visible only at the next repaint from another cause.
    m_bChecked = checked;
    if (redraw)
        update();
}

int CRavlinXPButton::MenuHitTest(QPoint point) const
{
    if (!m_bDropDown)
        return 0;
    // The menu part is a strip of full height at the right edge: at a width of 100 and a part
    // width of 18 it covers x from 82 to 99.
    return point.x() >= width() - m_iDropDownButtonWidth && point.x() < width() && point.y() >= 0
            && point.y() < height()
        ? 1
        : 0;
}

int CRavlinXPButton::CalculateButtonWidth(
    QPaintDevice* device, const QString& caption, int imageWidth, int dropDown)
{
    FontCtrl font;
    font.SetFontInfo(
        QString::fromLatin1(XPBUTTON_FONT_FACE), BUTTON_FONT_POINTS, 0, 0, 0, CLR_BUTTON_CAPTION);
    font.CreateFontW(device);
    const int textWidth
        = font.GetFont() ? QFontMetrics(*font.GetFont(), device).horizontalAdvance(caption) : 0;
    // With the initial margins, a 50-pixel caption, a 16-pixel image and a drop-down part need 50
    // + 12 + 8 + 16 + 18 = 104 pixels. If no font could be made, the caption counts as 0.
    return textWidth + 2 * m_iTextSurroundingMargin + 2 * m_iButtonSurroundingMargin + imageWidth
        + (dropDown ? m_iDropDownButtonWidth : 0);
}

void CRavlinXPButton::OnMenuItemSelected(unsigned id)
{
    // The id itself is the message number here, unlike a choice from the built-in menu, which
    // travels as the parameter of WM_COMMAND.
    SendWindowMessage(parentWidget(), id);
}

// --- Painting ---

void CRavlinXPButton::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    DrawItem(&dc);
}

void CRavlinXPButton::DrawBackground(QPainter* dc)
{
    ButtonSupport::DrawStripes(dc, m_rcClient, m_aBackgroundColors);
}

void CRavlinXPButton::DrawItem(QPainter* dc)
{
    // Refreshed at each paint, before the drawing helpers below read it, so it cannot lag behind
    // Qt's enabled state.
    m_bDisabled = isEnabled() ? 0 : 1;
    DrawBackground(dc);
    if (!m_Font.IsCreated())
        m_Font.CreateFontW(this);

    const int right = Right(m_rcClient);
    const int bottom = Bottom(m_rcClient);
    const bool checkedLook = m_bChecked && m_bCheckBox && !m_bNoCheckedLook;
    if (checkedLook) {
        const QColor corner = ColorFromRef(m_crCheckedCorner);
        const QPoint pixels[]
            = { { 0, 0 }, { 0, 1 }, { 1, 0 }, { 0, bottom - 1 }, { 0, bottom - 2 },
                  { 1, bottom - 1 }, { right - 1, bottom - 1 }, { right - 1, bottom - 2 },
                  { right - 2, bottom - 1 }, { right - 1, 0 }, { right - 1, 1 }, { right - 2, 0 } };
        for (const QPoint& pixel : pixels)
            DrawingTools::SetPixel(dc, pixel.x(), pixel.y(), corner);
    }
    if (m_bHot || m_bAlwaysContour || checkedLook)
        DrawButtonContour(dc);

    if (m_bDropDown) {
        // With right at 100 and a part width of 18 this runs from 83 to 101; what extends past the
        // widget is clipped by its painter.
        const QRect part
            = RectLTRB(right + 1 - m_iDropDownButtonWidth, m_rcClient.y() - 1, right + 1, bottom);
        if (m_bMenuShowing && !m_bDisabled && !m_bNoopButton)
            VisualUtility::DrawGradient(dc, part, XPBUTTON_CLR_MENU_TOP, XPBUTTON_CLR_MENU_BOTTOM,
                VisualUtility::BottomToTop, 0.0, 0, 0, 0);
        if (m_bHot && !m_bNoopButton)
            DrawDropDownSplitter(dc, part);
        QPoint centre((part.x() + Right(part)) / 2, (part.y() + Bottom(part)) / 2);
        if (m_bPressed)
            centre += QPoint(1, 1);
        DrawMenuArrow(dc, centre, m_bDisabled);
    }

    QRect textRect = m_rcClient;
    if (m_pImageList) {
        const int w = m_szImage.width();
        const int h = m_szImage.height();
        int left = m_bImageRight ? right - w - XPBUTTON_IMAGE_GAP
                                 : m_rcClient.x() + (m_rcClient.width() - w) / 2 - 1;
        int top = m_rcClient.y() + (m_rcClient.height() - h) / 2 - 1;
        // The one-pixel shift makes a pressed button look pushed in; a check box shows its state
        // by its look and stays in place.
        if (m_bPressed && !m_bCheckBox) {
            ++left;
            ++top;
        }
        int image = m_nNormalImage;
        // Disabled wins over checked, and either falls back to the normal image when its own index
        // is -1.
        if (m_bDisabled && m_nDisabledImage != -1)
            image = m_nDisabledImage;
        else if (m_bCheckBox && m_bChecked && m_nCheckedImage != -1)
            image = m_nCheckedImage;
        ButtonSupport::DrawImage(dc, m_pImageList, image, QPoint(left, top), m_szImage);
        if (m_bImageRight)
            textRect.setRight(left - 1);
        else
            textRect.setLeft(textRect.left() + w + XPBUTTON_IMAGE_GAP);
    }

    const QString caption = text();
    textRect.setLeft(textRect.left() + XPBUTTON_CAPTION_INDENT);
    if (!caption.isEmpty())
        DrawItemTitle(dc, caption, textRect);

    // The frame appears only for focus gained by keyboard; a left mouse press clears
    // m_bKeyboardFocus, so clicking does not bring it up.
    if (hasFocus() && m_bKeyboardFocus)
        ButtonSupport::DrawFocusFrame(dc, m_rcClient.adjusted(2, 2, -2, -2));
}

void CRavlinXPButton::DrawButtonContour(QPainter* dc)
{
    const int left = m_rcClient.x();
    const int top = m_rcClient.y();
    const int right = Right(m_rcClient);
    const int bottom = Bottom(m_rcClient);
    VisualUtility::DrawGradient(dc, m_rcClient,
        m_bPressed ? XPBUTTON_CLR_MENU_TOP : XPBUTTON_CLR_FACE_BOTTOM,
        m_bPressed ? XPBUTTON_CLR_MENU_BOTTOM : XPBUTTON_CLR_FACE_TOP, VisualUtility::BottomToTop,
        0.0, 0, 0, 0);

    const QColor penA
        = ColorFromRef(m_bPressed ? XPBUTTON_CLR_CONTOUR_PRESSED : XPBUTTON_CLR_CONTOUR);
    const QColor penB = ColorFromRef(
        m_bPressed ? XPBUTTON_CLR_CONTOUR_BOTTOM_PRESSED : XPBUTTON_CLR_CONTOUR_BOTTOM);
    // The edges stop short of the corners, which the pixel table below fills with in-between
    // colours to make them look round. The frame closes at bottom - 2, because the last row holds
    // the light line.
    DrawingTools::DrawLine(dc, QPoint(left + 2, top), QPoint(right - 2, top), penA);
    DrawingTools::DrawLine(dc, QPoint(left, top + 2), QPoint(left, bottom - 2), penA);
    DrawingTools::DrawLine(dc, QPoint(right - 1, top + 2), QPoint(right - 1, bottom - 2), penA);
    DrawingTools::DrawLine(dc, QPoint(left + 2, bottom - 2), QPoint(right - 2, bottom - 2), penB);
    DrawingTools::DrawLine(dc, QPoint(left + 1, bottom - 1), QPoint(right - 1, bottom - 1),
        ColorFromRef(XPBUTTON_CLR_CONTOUR_LIGHT));

    // These positions count from 0 rather than from left and top, so they rely on m_rcClient
    // starting at the origin, as resizeEvent and CreateXPButton set it.
    const struct {
        int x;
        int y;
        COLORREF colour;
    } pixels[] = {
        { 0, 0, XPBUTTON_CLR_CORNER_OUTER },
        { right - 1, 0, XPBUTTON_CLR_CORNER_OUTER },
        { 1, 1, XPBUTTON_CLR_CORNER_INNER },
        { right - 2, 1, XPBUTTON_CLR_CORNER_INNER },
        { 0, 1, XPBUTTON_CLR_CORNER_TOP },
        { right - 1, 1, XPBUTTON_CLR_CORNER_TOP },
        { 1, 0, XPBUTTON_CLR_CORNER_TOP },
        { right - 2, 0, XPBUTTON_CLR_CORNER_TOP },
        { 0, bottom - 3, XPBUTTON_CLR_CORNER_BOTTOM },
        { 1, bottom - 2, XPBUTTON_CLR_CORNER_BOTTOM },
        { right - 1, bottom - 3, XPBUTTON_CLR_CORNER_BOTTOM },
        { right - 2, bottom - 2, XPBUTTON_CLR_CORNER_BOTTOM },
        { 0, bottom - 2, XPBUTTON_CLR_CORNER_BOTTOM_LIGHT },
        { right - 1, bottom - 2, XPBUTTON_CLR_CORNER_BOTTOM_LIGHT },
        { 0, bottom - 1, XPBUTTON_CLR_CORNER_BOTTOM_OUTER },
        { right - 1, bottom - 1, XPBUTTON_CLR_CORNER_BOTTOM_OUTER },
    };
    for (const auto& pixel : pixels)
        DrawingTools::SetPixel(dc, pixel.x, pixel.y, ColorFromRef(pixel.colour));
}

void CRavlinXPButton::DrawItemTitle(QPainter* dc, const QString& text, QRect rect)
{
    if (m_bPressed && !m_bCheckBox && !m_bNoopButton)
        rect.translate(1, 1);
    QRect copy = rect;
    // Keeps the caption clear of the arrow, so it is centred in what remains of the button.
    if (m_bDropDown)
        copy.setRight(copy.right() - m_iDropDownButtonWidth);
    if (!m_Font.GetFont() || copy.width() <= 0)
        return;
    dc->save();
    dc->setFont(*m_Font.GetFont());
    const QFontMetrics metrics(*m_Font.GetFont());
    const int wrap = m_bSingleLineTitle ? 0 : int(Qt::TextWordWrap);
    const QString shown
        = m_bSingleLineTitle ? metrics.elidedText(text, Qt::ElideRight, copy.width()) : text;
    // Measured in a rectangle of practically unlimited height, so a wrapped caption reports its
    // full height even if the button is lower than that.
    const QRect measured = metrics.boundingRect(
        QRect(0, 0, copy.width(), QWIDGETSIZE_MAX), Qt::AlignLeft | Qt::AlignTop | wrap, shown);
    // Centres the measured block, then moves it 2 pixels left: a 50-pixel text in an 80-pixel area
    // starts at 15 - 2 = 13.
    const QRect placed((copy.width() - measured.width()) / 2 - 2 + copy.x(),
        (copy.height() - measured.height()) / 2 + copy.y(), measured.width(), measured.height());
    // A light copy one pixel down and right under a dark one gives the engraved look; the order
    // matters, since the dark text must lie on top.
    if (m_bDisabled) {
        const int flags = Qt::AlignLeft | Qt::AlignTop | wrap;
        dc->setPen(palette().color(QPalette::Light));
        dc->drawText(placed.translated(1, 1), flags, shown);
        dc->setPen(palette().color(QPalette::Dark));
        dc->drawText(placed, flags, shown);
    } else {
        dc->setPen(ColorFromRef(m_bPressed ? XPBUTTON_CLR_TEXT_PRESSED : XPBUTTON_CLR_TEXT));
        dc->drawText(placed, Qt::AlignHCenter | Qt::AlignTop | wrap, shown);
    }
    dc->restore();
}

void CRavlinXPButton::DrawDropDownSplitter(QPainter* dc, const QRect& rect)
{
    const int x = rect.x();
    DrawingTools::DrawLine(
        dc, QPoint(x, rect.y()), QPoint(x, Bottom(rect)), ColorFromRef(XPBUTTON_CLR_SPLITTER));
    DrawingTools::DrawLine(dc, QPoint(x + 1, rect.y()), QPoint(x + 1, Bottom(rect)),
        ColorFromRef(XPBUTTON_CLR_SPLITTER_LIGHT));
}

void CRavlinXPButton::DrawMenuArrow(QPainter* dc, QPoint point, int disabled)
{
    COLORREF colour = disabled ? XPBUTTON_CLR_ARROW_DISABLED : XPBUTTON_CLR_ARROW;
    // An open menu decides the arrow's colour even over the disabled one.
    if (m_bMenuShowing)
        colour = XPBUTTON_CLR_ARROW_MENU;
    const QColor pen = ColorFromRef(colour);
    const int x = point.x();
    const int y = point.y() + 2;
    // Builds a downward triangle from its tip: for the point (50, 10) the tip is at (50, 12), and
    // the rows above it at y 11, 10 and 9 are 3, 5 and 7 pixels wide.
    DrawingTools::SetPixel(dc, x, y, pen);
    for (int row = 1; row <= 3; ++row)
        dc->fillRect(QRect(x - row, y - row, 2 * row + 1, 1), pen);
}

// --- Mouse, keys and focus ---

void CRavlinXPButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    m_rcClient = rect();
}

void CRavlinXPButton::mousePressEvent(QMouseEvent* event)
{
    m_ptLastMouse = event->position().toPoint();
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_bKeyboardFocus = 0;
    // A press that arrives while the menu counts as open only ends that state; it is used up here,
    // so it does not open the menu again.
    if (m_bMenuShowing) {
        m_bMenuShowing = 0;
        update();
        return;
    }
    m_bHot = 1;
    // The check flips on the press, so the click sent at release already carries the new state. A
    // press on the menu part flips it too.
    if (m_bCheckBox)
        m_bChecked = !m_bChecked;
    if (!MenuHitTest(m_ptLastMouse) && !m_bNoopButton) {
        PressMainPart();
        return;
    }
    PressMenuPart();
}

void CRavlinXPButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Quick presses count as separate presses.
    mousePressEvent(event);
}

void CRavlinXPButton::PressMainPart()
{
    m_bPressed = 1;
    update();
}

void CRavlinXPButton::PressMenuPart()
{
    // Set before the menu runs, because its nested event loop paints the button and the open look
    // depends on this flag.
    m_bMenuShowing = 1;
    if (m_bNoopButton)
        m_bPressed = 1;
    if (!hasFocus())
        setFocus(Qt::OtherFocusReason);
    update();
    QRect window = ButtonSupport::GlobalRect(this);
    // After leaveEvent the last position is (-1, -1), just outside the window, so a menu opened by
    // key with the pointer elsewhere drops the hot look.
    if (!window.contains(mapToGlobal(m_ptLastMouse)))
        m_bHot = 0;

    // Both branches can run foreign code that deletes this button; the pointer then turns null and
    // no member may be touched.
    QPointer<CRavlinXPButton> self(this);
    if (m_nDynamicMenuID == -1) {
        QPointer<QMenu> menu(m_pMenu.get());
        QAction* chosen = menu->exec(QPoint(window.x(), Bottom(window)));
        if (!self)
            return;
        // The choice reaches the main window after the menu has gone, as a command.
        if (chosen && !chosen->isSeparator())
            PostWindowMessage(RavlinManager::GetMainWnd(), WM_COMMAND, chosen->data().toUInt());
    } else {
        QWidget* receiver = m_pDynamicMenuWnd ? m_pDynamicMenuWnd.data() : parentWidget();
        // The receiver gets the address of a local rectangle in screen coordinates, valid only
        // during this call; it must copy the rectangle to keep it.
        SendWindowMessage(
            receiver, unsigned(m_nDynamicMenuID), 0, reinterpret_cast<LPARAM>(&window));
        if (!self)
            return;
    }
    m_bMenuShowing = 0;
    m_bPressed = 0;
    // The real cursor is asked, because moves made while the menu was open need not have reached
    // this button.
    if (!ButtonSupport::GlobalRect(this).contains(QCursor::pos()))
        m_bHot = 0;
    update();
}

void CRavlinXPButton::mouseMoveEvent(QMouseEvent* event)
{
    m_ptLastMouse = event->position().toPoint();
    // While the left button is held, hover changes are ignored unless m_bHotTrackWhilePressed
    // allows them.
    if ((event->buttons() & Qt::LeftButton) && !m_bHotTrackWhilePressed)
        return;
    if (!m_bTrackHover)
        return;
    // Qt keeps sending moves to the pressed widget even outside its bounds, so the position has to
    // be tested here.
    if (!rect().contains(m_ptLastMouse)) {
        LeavingFocus();
        return;
    }
    if (!m_bHot) {
        m_bHot = 1;
        update();
    }
}

void CRavlinXPButton::mouseReleaseEvent(QMouseEvent* event)
{
    m_ptLastMouse = event->position().toPoint();
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A release after a menu press, or after one that only closed the menu, finds the flag clear
    // and sends no click.
    if (!m_bPressed)
        return;
    m_bPressed = 0;
    update();
    if (parentWidget())
        parentWidget()->update(geometry());
    // Releasing outside the button cancels the click. This comes last because the click's handlers
    // may delete the button.
    if (rect().contains(m_ptLastMouse))
        SendClick();
}

void CRavlinXPButton::SendClick()
{
    QPointer<CRavlinXPButton> self(this);
    const int id = ControlId::GetControlId(this);
    // The control id goes in the low word and the notification code in the high word, as in a
    // Win32 WM_COMMAND, with this button's address as the other parameter.
    SendWindowMessage(parentWidget(), WM_COMMAND, WPARAM(unsigned(id) | (BN_CLICKED << 16)),
        reinterpret_cast<LPARAM>(this));
    // The mouse and key handlers bypass the base class for clicks, so Qt's signal is emitted by
    // hand, after the parent has handled the message.
    if (self)
        emit clicked(m_bChecked != 0);
}

void CRavlinXPButton::LeavingFocus()
{
    // A pressed button or one with an open menu stays hot; PressMenuPart checks the pointer again
    // when the menu ends.
    if (!m_bHot || m_bPressed || m_bMenuShowing)
        return;
    m_bHot = 0;
    update();
}

void CRavlinXPButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_ptLastMouse = PointerGone;
    LeavingFocus();
}

void CRavlinXPButton::keyPressEvent(QKeyEvent* event)
{
    const bool click = ButtonSupport::IsClickKey(event);
    // The drop-down key counts only if there is a menu to open; otherwise the base class gets it.
    const bool dropDown = ButtonSupport::IsDropDownKey(event) && (m_bDropDown || m_bNoopButton);
    if (!click && !dropDown) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    if (m_bMenuShowing)
        return;
    if (m_bCheckBox)
        m_bChecked = !m_bChecked;
    // On a button made with NOOPBUTTON the ordinary click keys open the menu as well.
    if (dropDown || m_bNoopButton) {
        PressMenuPart();
        return;
    }
    update();
    // A key clicks on the press, without waiting for the release as the mouse does.
    SendClick();
}

void CRavlinXPButton::keyReleaseEvent(QKeyEvent* event)
{
    // These keys were dealt with on the press, so their release is kept from the base class.
    if (ButtonSupport::IsClickKey(event) || ButtonSupport::IsDropDownKey(event))
        return;
    QAbstractButton::keyReleaseEvent(event);
}

void CRavlinXPButton::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    m_bKeyboardFocus = ButtonSupport::IsKeyboardFocus(event->reason()) ? 1 : 0;
    update();
}

void CRavlinXPButton::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    m_bKeyboardFocus = 0;
    LeavingFocus();
    update();
}

void CRavlinXPButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // Nothing else here repaints on this change, and DrawItem reads the enabled state only while
    // painting.
    if (event->type() == QEvent::EnabledChange)
        update();
}
