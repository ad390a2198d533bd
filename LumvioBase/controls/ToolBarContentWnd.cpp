/*
 * Lays out a row of bar buttons on a gradient and answers their tool tips. AddBarButton passes the
 * icon list and icon size to each new button, so SetIconImageList belongs before it, and it
 * installs this widget as the button's event filter. Each resize refreshes m_rcClient, which the
 * background painting uses, and places the buttons with the same one pixel gap that
 * GetBarContentSize counts.
 */
#include "controls/ToolBarContentWnd.h"

#include "controls/CLumBarButton.h"
#include "controls/DrawingTools.h"
#include "controls/VisualUtility.h"
#include "platform/ControlId.h"
#include "platform/StringTable.h"
#include "utilities/Utility.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

ToolBarContentWnd::ToolBarContentWnd(QWidget* parent)
    : CSlidingBarContentWnd(parent)
{
}

ToolBarContentWnd::~ToolBarContentWnd() = default;

int ToolBarContentWnd::SetIconImageList(unsigned bitmapId, QSize iconSize)
{
    m_szIcon = iconSize;
    m_IconImageList.clear();
    return Utility::GetTrueColorImageList(
        m_IconImageList, QStringLiteral(":/bitmaps/%1.png").arg(bitmapId), iconSize.width());
}

CLumBarButton* ToolBarContentWnd::AddBarButton(unsigned id, int firstImage, const QString& text,
    int secondImage, int dropDownCommand, QWidget* responseWindow, int thirdImage)
{
    auto* button = new CLumBarButton;
    button->Create(
        text, QRect(), this, int(id), thirdImage != -1 ? 1 : 0, dropDownCommand != -1 ? 1 : 0);
    // The button receives the address of the member list, so that list object has to stay in place
    // while buttons use it.
    button->SetButtonImage(&m_IconImageList, m_szIcon, firstImage, secondImage, thirdImage);
    button->m_nMenuMessageID = dropDownCommand;
    button->m_pResponseWnd = responseWindow;
    if (m_pButtonStyle)
        button->SetButtonSytle(m_pButtonStyle);
    button->installEventFilter(this);
    m_aButtons.append(button);
    return button;
}

int ToolBarContentWnd::GetBarContentSize()
{
    // Buttons 30 and 40 wide give the margin plus 72, one pixel being added after each button.
    int size = TOOLBAR_CONTENT_MARGIN;
    for (CLumBarButton* button : std::as_const(m_aButtons))
        size += button->GetButtonWidth() + 1;
    return size;
}

void ToolBarContentWnd::SetBGGradientColors(COLORREF first, COLORREF second, int mirrored, int edge)
{
    m_crFirst = first;
    m_crSecond = second;
    m_bGradientMirrored = mirrored;
    m_bGradientEdge = edge;
}

int ToolBarContentWnd::GetValidHeight() const
{
    return m_szBarIcon.height() + 2 * m_nVerticalMargin + 2 * m_nButtonPadding
        + TOOLBAR_HEIGHT_EXTRA;
}

void ToolBarContentWnd::SetButtonStrictHeight(int height)
{
    m_nStrictButtonHeight = height;
    // With an icon height of 24, a padding of 8, a margin of 2 and a strict height of 40, shrink
    // is (24 + 16 + 4 - 40 + 4) / 2 = 4 and the padding drops to 4. A larger strict height leaves
    // the padding alone. The icon height must be set beforehand.
    const int shrink
        = (m_szBarIcon.height() + 2 * m_nButtonPadding + 2 * m_nVerticalMargin - height + 4) / 2;
    if (shrink > 0)
        m_nButtonPadding -= shrink;
}

void ToolBarContentWnd::DrawBackground(QPainter* dc)
{
    QRect area = m_rcClient;
    // A positive offset stretches the gradient below the client area, so only its upper part
    // shows; an offset of -5 moves the top edge down by 5.
    if (m_nBackgroundOffset > 0)
        area.setBottom(area.bottom() + m_nBackgroundOffset);
    else if (m_nBackgroundOffset < 0)
        area.setTop(area.top() - m_nBackgroundOffset);
    VisualUtility::DrawGradient(dc, area, m_crFirst, m_crSecond, VisualUtility::TopToBottom,
        m_dGradientShare, m_bGradientMirrored, m_bGradientEdge, 0);
}

void ToolBarContentWnd::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    DrawBackground(&dc);
}

void ToolBarContentWnd::resizeEvent(QResizeEvent* event)
{
    CSlidingBarContentWnd::resizeEvent(event);
    m_rcClient = rect();
    if (!m_bLayout)
        return;
    int x = TOOLBAR_BUTTON_ORIGIN;
    for (CLumBarButton* button : std::as_const(m_aButtons)) {
        const int buttonWidth = button->GetButtonWidth();
        button->setGeometry(
            x, TOOLBAR_BUTTON_ORIGIN, buttonWidth, height() - 2 * TOOLBAR_BUTTON_ORIGIN);
        // A button that does not fit whole is hidden: at x 50 with width 30 it needs a bar of 81
        // pixels. x advances for hidden buttons too, so those after it stay hidden as well.
        button->setVisible(x + buttonWidth + 1 <= width());
        x += buttonWidth + 1;
    }
}

bool ToolBarContentWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return CSlidingBarContentWnd::eventFilter(watched, event);
    auto* button = qobject_cast<CLumBarButton*>(watched);
    const int id = ControlId::GetControlId(button);
    // Returning false lets the event go on to the watched object; returning true further down ends
    // its handling here.
    if (!button || id == 0)
        return false;
    const QString tip = StringTable::GetString(unsigned(id)).left(TOOLBAR_TIP_LENGTH);
    if (tip.isEmpty())
        return false;
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, button);
    return true;
}
