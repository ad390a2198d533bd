#include "controller/CLumvioMenu.h"

#include "controls/DrawingTools.h"
#include "controls/VisualUtility.h"
#include "framework/IIPanel.h"
#include "platform/ThreadMessage.h"
#include "platform/WinMessages.h"
#include "utilities/Utility.h"

#include <QAction>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMutex>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleOptionMenuItem>
#include <QWidget>

namespace {
QMutex g_chooserLock;
CLumvioMenu::Chooser g_chooser;

constexpr const char* CommandProperty = "lumvioCommand";
constexpr const char* PopupImageProperty = "lumvioPopupImage";
constexpr const char* FontFamily = "Tahoma";
constexpr int PointsPerInch = 72;
constexpr int DefaultDotsPerInch = 96;
constexpr int SubmenuArrowWidth = 12;

// Hands the menu's entries to the menu to measure and paint; everything else is the
// application's style.
class CLumvioMenuStyle : public QProxyStyle {
public:
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
        const QWidget* widget) const override
    {
        const auto* menu = dynamic_cast<const CLumvioMenu*>(widget);
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (type == CT_MenuItem && menu && item)
            return menu->MeasureItem(*item);
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget) const override
    {
        const auto* menu = dynamic_cast<const CLumvioMenu*>(widget);
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element == CE_MenuItem && menu && item) {
            menu->DrawItem(painter, *item);
            return;
        }
        if (element == CE_MenuEmptyArea && menu) {
            painter->fillRect(
                option->rect, DrawingTools::ColorFromRef(CLumvioMenu::CLR_BACKGROUND));
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    int pixelMetric(
        PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        // The entries span the menu's whole inside, as the drawn strip and bar expect.
        if ((metric == PM_MenuHMargin || metric == PM_MenuVMargin)
            && dynamic_cast<const CLumvioMenu*>(widget))
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
        QStyleHintReturn* returnData) const override
    {
        // A disabled entry under the mouse is the selected one; it is drawn unselected.
        if (hint == SH_Menu_AllowActiveAndDisabled && dynamic_cast<const CLumvioMenu*>(widget))
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

int MulDiv(int number, int numerator, int denominator)
{
    return int((qint64(number) * numerator + denominator / 2) / denominator);
}

} // namespace

CLumvioMenu::CLumvioMenu(QWidget* parent)
    : QMenu(parent)
{
    // The menu owns its style; a widget keeps only a guarded pointer to it.
    auto* style = new CLumvioMenuStyle;
    style->setParent(this);
    setStyle(style);
}

CLumvioMenu::~CLumvioMenu() = default;

int CLumvioMenu::SetImageList(const QString& imagePath, int imageWidth)
{
    m_aImages.clear();
    m_nImageSize = imageWidth;
    return Utility::GetTrueColorImageList(m_aImages, imagePath, imageWidth);
}

void CLumvioMenu::InsertAtNextPosition(QAction* action)
{
    const QList<QAction*> present = actions();
    insertAction(present.value(qsizetype(m_nNextPosition)), action);
    ++m_nNextPosition;
}

int CLumvioMenu::InsertMenuW(unsigned flags, int commandID, const QString& text, int imageIndex)
{
    auto* action = new QAction(text, this);
    if (flags & MF_SEPARATOR) {
        action->setSeparator(true);
        InsertAtNextPosition(action);
        return 1;
    }
    m_mImages.insert(commandID, imageIndex);
    action->setProperty(CommandProperty, commandID);
    action->setEnabled(!(flags & MF_GRAYED));
    if (flags & MF_CHECKED) {
        action->setCheckable(true);
        action->setChecked(true);
    }
    InsertAtNextPosition(action);
    return 1;
}

int CLumvioMenu::InsertMenuW(
    unsigned flags, CLumvioMenu* popup, const QString& text, int imageIndex)
{
    if (!popup)
        return 0;
    popup->setParent(this, popup->windowFlags());
    popup->setTitle(text);
    QAction* action = popup->menuAction();
    action->setProperty(PopupImageProperty, imageIndex);
    action->setEnabled(!(flags & MF_GRAYED));
    InsertAtNextPosition(action);
    return 1;
}

int CLumvioMenu::GetImageIndex(int commandID) const
{
    return m_mImages.value(commandID, -1);
}

void CLumvioMenu::AppendItem(int commandID, const QString& text, bool grayed)
{
    InsertMenuW(MF_OWNERDRAW | (grayed ? MF_GRAYED : 0u), commandID, text, -1);
}

void CLumvioMenu::AppendSeparator()
{
    InsertMenuW(MF_OWNERDRAW | MF_SEPARATOR, 0, QString(), -1);
}

void CLumvioMenu::AppendPopup(CLumvioMenu* popup, const QString& text, bool grayed)
{
    InsertMenuW(MF_OWNERDRAW | MF_POPUP | (grayed ? MF_GRAYED : 0u), popup, text, -1);
}

QFont CLumvioMenu::GetItemFont()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int dpi = screen ? qRound(screen->logicalDotsPerInchY()) : DefaultDotsPerInch;
    QFont font(QString::fromLatin1(FontFamily));
    font.setPixelSize(MulDiv(FONT_POINTS, dpi, PointsPerInch));
    // Regular weight: where the family is missing, a stand-in may have a real thin face,
    // which at this size cannot be read.
    font.setWeight(QFont::Normal);
    font.setStyleStrategy(QFont::PreferQuality);
    return font;
}

QSize CLumvioMenu::MeasureItem(const QStyleOptionMenuItem& item) const
{
    if (item.menuItemType == QStyleOptionMenuItem::Separator || item.text.isEmpty())
        return QSize(TEXT_WIDTH_EXTRA, SEPARATOR_HEIGHT);
    const QFontMetrics metrics(GetItemFont());
    return QSize(metrics.horizontalAdvance(item.text) + TEXT_WIDTH_EXTRA,
        metrics.height() + TEXT_HEIGHT_EXTRA);
}

int CLumvioMenu::ImageOfEntryAt(const QRect& rect) const
{
    const QAction* action = actionAt(rect.center());
    if (!action)
        return -1;
    if (action->menu())
        return action->property(PopupImageProperty).toInt();
    return action->isSeparator() ? -1 : GetImageIndex(GetCommandID(action));
}

void CLumvioMenu::DrawItem(QPainter* painter, const QStyleOptionMenuItem& item) const
{
    const QRect& rect = item.rect;
    const int right = DrawingTools::Right(rect);
    const QRect textRect = DrawingTools::RectLTRB(
        rect.left() + TEXT_OFFSET, rect.top(), right, DrawingTools::Bottom(rect));
    const QPoint imagePosition = rect.topLeft() + QPoint(IMAGE_OFFSET, IMAGE_OFFSET);
    const int image = ImageOfEntryAt(rect);
    const bool enabled = item.state & QStyle::State_Enabled;
    const bool separator
        = item.menuItemType == QStyleOptionMenuItem::Separator || item.text.isEmpty();

    painter->save();
    painter->fillRect(rect, DrawingTools::ColorFromRef(CLR_BACKGROUND));
    COLORREF textColour = CLR_TEXT;
    if ((item.state & QStyle::State_Selected) && enabled) {
        const int markerLeft = textRect.left() - MARKER_INDENT - MARKER_WIDEN;
        painter->fillRect(
            DrawingTools::RectLTRB(markerLeft, rect.top(), right, DrawingTools::Bottom(rect)),
            DrawingTools::ColorFromRef(CLR_SELECTED_BAR));
        textColour = CLR_SELECTED_TEXT;
    } else {
        const QRect strip(rect.left(), rect.top(), STRIP_WIDTH, rect.height());
        VisualUtility::DrawGradient(painter, strip, CLR_STRIP_START, CLR_STRIP_END,
            VisualUtility::LeftToRight, 0.0, 0, 0, 0);
        painter->fillRect(DrawingTools::RectLTRB(DrawingTools::Right(strip), rect.top(), right,
                              DrawingTools::Bottom(rect)),
            DrawingTools::ColorFromRef(CLR_BACKGROUND));
    }
    if (!enabled)
        textColour = CLR_GREYED_TEXT;

    if (!separator) {
        painter->setFont(GetItemFont());
        painter->setPen(DrawingTools::ColorFromRef(textColour));
        painter->drawText(textRect,
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
            item.text);
    }
    if (item.checked && CHECKED_IMAGE < m_aImages.size())
        painter->drawPixmap(imagePosition, m_aImages.at(CHECKED_IMAGE));
    if (image >= 0 && image < m_aImages.size() && m_nImageSize != 0)
        painter->drawPixmap(imagePosition, m_aImages.at(image));
    if (item.menuItemType == QStyleOptionMenuItem::SubMenu) {
        QStyleOption arrow = item;
        arrow.rect = DrawingTools::RectLTRB(
            right - SubmenuArrowWidth, rect.top(), right, DrawingTools::Bottom(rect));
        arrow.palette.setColor(QPalette::ButtonText, DrawingTools::ColorFromRef(textColour));
        arrow.palette.setColor(QPalette::WindowText, DrawingTools::ColorFromRef(textColour));
        style()->drawPrimitive(QStyle::PE_IndicatorArrowRight, &arrow, painter, this);
    }
    if (separator) {
        const QPoint from(rect.left() - IMAGE_OFFSET, rect.top());
        DrawingTools::DrawLine(painter, from + QPoint(0, 2), QPoint(right, rect.top() + 2),
            DrawingTools::ColorFromRef(CLR_SEPARATOR_LIGHT));
        DrawingTools::DrawLine(painter, from + QPoint(0, 3), QPoint(right, rect.top() + 3),
            DrawingTools::ColorFromRef(CLR_SEPARATOR_SHADE));
    }
    painter->restore();
}

int CLumvioMenu::TrackPopupMenu(unsigned flags, QPoint point, const QPointer<QObject>& owner)
{
    Chooser chooser;
    {
        QMutexLocker locker(&g_chooserLock);
        chooser = g_chooser;
    }
    int command = 0;
    if (chooser) {
        command = chooser(this);
    } else {
        if (flags & TPM_RIGHTALIGN)
            point.rx() -= sizeHint().width();
        command = GetCommandID(exec(point));
    }
    if (command != 0)
        PostWindowMessage(owner, WM_COMMAND, WPARAM(command));
    return 1;
}

int CLumvioMenu::GetCommandID(const QAction* action)
{
    if (!action || action->isSeparator() || action->menu())
        return 0;
    return action->property(CommandProperty).toInt();
}

void CLumvioMenu::SetChooser(Chooser chooser)
{
    QMutexLocker locker(&g_chooserLock);
    g_chooser = std::move(chooser);
}

int CLumvioMenu::ShowForPanel(
    IIPanel* panel, QPoint point, unsigned flags, const std::function<void(CLumvioMenu*)>& build)
{
    const QPointer<QObject> window = panel ? panel->GetCWnd() : QPointer<QObject>();
    if (!window)
        return 0;
    CLumvioMenu menu(qobject_cast<QWidget*>(window.data()));
    build(&menu);
    return menu.TrackPopupMenu(flags, ClientToScreen(window, point), window);
}

QPoint ClientToScreen(const QPointer<QObject>& window, QPoint point)
{
    auto* widget = qobject_cast<QWidget*>(window.data());
    return widget ? widget->mapToGlobal(point) : point;
}
