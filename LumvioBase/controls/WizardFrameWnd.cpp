/*
 * Lays out and paints the wizard's white header band and holds the rectangle in which pages are
 * placed. SetFrameRect must run before painting, since paintEvent draws into the m_rcHeader it
 * computes. The header strings and bitmap id are filled in from outside; each paint measures them
 * afresh through LayoutHeader, so changing them needs just an update().
 */
#include "controls/WizardFrameWnd.h"

#include "controls/CRavlinDib.h"
#include "controls/ControlsConstants.h"
#include "controls/DrawingTools.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

WizardFrameWnd::WizardFrameWnd(WizardManager* manager, QWidget* parent)
    : QWidget(parent)
    , m_szHeader(WIZARD_DEFAULT_HEADER_WIDTH, WIZARD_DEFAULT_HEADER_HEIGHT)
    , m_szPagePanel(WIZARD_DEFAULT_PANEL_WIDTH, WIZARD_DEFAULT_PANEL_HEIGHT)
    , m_pWizardManager(manager)
{
    setObjectName(QString::number(IDC_WIZARD_HEADER_FRAME));
    setWindowTitle(QStringLiteral("Page Frame"));
    setAutoFillBackground(true);
}

WizardFrameWnd::~WizardFrameWnd() = default;

void WizardFrameWnd::SetFrameRect(const QRect& frame)
{
    // The page area starts directly under the header, so both sizes must be set before this call;
    // changing them later leaves the rectangles as they were.
    m_rcFrame = frame;
    m_rcHeader = QRect(0, 0, frame.width(), m_szHeader.height());
    m_rcPage = DrawingTools::RectLTRB(frame.x(), m_szHeader.height(), DrawingTools::Right(frame),
        m_szHeader.height() + m_szPagePanel.height());
}

void WizardFrameWnd::ClearHeader()
{
    m_aHeaderStrings.clear();
    m_nHeaderBGImage = 0;
}

WizardFrameWnd::HeaderLayout WizardFrameWnd::LayoutHeader(int dotsPerInchY, int bitmapWidth) const
{
    HeaderLayout layout;
    if (m_aHeaderStrings.isEmpty())
        return layout;
    const int headerHeight = m_szHeader.height();
    const bool image = m_nHeaderBGImage != 0;
    const int textRight = image
        ? m_szHeader.width() - m_szHeader.height() + WIZARD_HEADER_TEXT_RIGHT_EXTRA
        : m_szHeader.width() + WIZARD_HEADER_TEXT_RIGHT_EXTRA;
    const int textLeft
        = image ? bitmapWidth + WIZARD_HEADER_TEXT_AFTER_IMAGE : WIZARD_HEADER_TEXT_LEFT;

    // The largest size that fits, from 10 points down; at 1 point the lines are drawn
    // clipped whatever their height.
    QList<int> heights;
    int total = 0;
    for (int points = WIZARD_HEADER_FONT_MAX_POINTS; points >= WIZARD_HEADER_FONT_MIN_POINTS;
         --points) {
        QFont font(QStringLiteral("Tahoma"));
        // Rounds points to the nearest pixel size: 10 points at 96 dpi is (960 + 36) / 72 = 13.
        // The lower bound of 1 is needed because Qt rejects a pixel size of 0.
        font.setPixelSize(qMax(1, (points * dotsPerInchY + 36) / 72));
        font.setWeight(QFont::Thin);
        const QFontMetrics metrics(font);
        heights.clear();
        total = 0;
        for (int i = 0; i < m_aHeaderStrings.size(); ++i) {
            heights.append(metrics.height());
            total += metrics.height();
        }
        layout.m_nPoints = points;
        layout.m_font = font;
        if (total <= headerHeight)
            break;
    }
    // The free height is split evenly above, between and below the lines. Two lines of 16 in a
    // band of 60 give (60 - 32) / 3 = 9, so they start at 9 and 34. If even the smallest font is
    // too tall, the spacing can turn negative and the lines overlap.
    const int spacing = (headerHeight - total) / int(m_aHeaderStrings.size() + 1);
    int top = spacing;
    for (const int height : std::as_const(heights)) {
        layout.m_aLines.append(DrawingTools::RectLTRB(textLeft, top, textRight, top + height));
        top += height + spacing;
    }
    return layout;
}

void WizardFrameWnd::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(m_rcHeader, Qt::white);
    DrawingTools::DrawLine(&painter, QPoint(m_rcHeader.x(), DrawingTools::Bottom(m_rcHeader) - 1),
        QPoint(DrawingTools::Right(m_rcHeader), DrawingTools::Bottom(m_rcHeader) - 1), Qt::black);

    // Stays 0 without a loaded bitmap; LayoutHeader uses it to start the text to the right of the
    // picture.
    int bitmapWidth = 0;
    if (m_nHeaderBGImage) {
        CRavlinDib bitmap;
        if (bitmap.Load(m_nHeaderBGImage)) {
            bitmapWidth = bitmap.GetWidth();
            const int y = (m_rcHeader.height() - bitmap.GetHeight()) / 2;
            bitmap.DrawNormal(&painter,
                QRect(WIZARD_HEADER_IMAGE_LEFT, y, m_rcHeader.height(), bitmap.GetHeight()),
                QRect(QPoint(0, 0), bitmap.GetBitmapSize()));
        }
    }
    const HeaderLayout layout = LayoutHeader(logicalDpiY(), bitmapWidth);
    painter.setFont(layout.m_font);
    painter.setPen(Qt::black);
    for (int i = 0; i < layout.m_aLines.size(); ++i) {
        // Saving and restoring keeps one line's clip from outliving that line. m_aLines has one
        // rectangle per header string, so the index fits both lists.
        painter.save();
        painter.setClipRect(layout.m_aLines[i] & m_rcHeader);
        painter.drawText(layout.m_aLines[i], Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
            m_aHeaderStrings[i]);
        painter.restore();
    }
}
