/*
 * Paints a dialog's top strip in one paintEvent: the gradient first, then the icon, then the
 * caption, which wraps in the room to the icon's right.
 */
#include "dialogs/DialogBanner.h"

#include "resources/LumvioResources.h"

#include <QLinearGradient>
#include <QPainter>

DialogBanner::DialogBanner(const QString& caption, QWidget* parent)
    : QWidget(parent)
    , m_sCaption(caption)
{
}

void DialogBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient fill(rect().topLeft(), rect().bottomLeft());
    fill.setColorAt(0, QColor(0x3b, 0x6f, 0xd8));
    fill.setColorAt(1, QColor(0x0a, 0x2a, 0x8c));
    painter.fillRect(rect(), fill);
    // The icon leaves 4 pixels above and below up to its limit of 48: a height of 40 gives 32 at
    // top 4, a height of 60 gives 48 at top 6.
    const int iconSize = std::min(height() - 8, 48);
    const QRect iconRect(8, (height() - iconSize) / 2, iconSize, iconSize);
    LumvioResources::AppIcon().paint(&painter, iconRect);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(font.pointSize() + 2);
    painter.setFont(font);
    painter.drawText(rect().adjusted(iconRect.right() + 12, 0, -8, 0),
        Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, m_sCaption);
}
