// The notice the episode list paints over its rows when the shown channel's last feed
// refresh failed, with its "[ Close ]" link and, for a page of HTML, a link to it.
#include "items/ChannelItem.h"
#include "platform/SafeShell.h"
#include "tabs/CLumvioEpisodeListCtrl.h"
#include "tabs/EpisodeListConstants.h"

#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

namespace {

constexpr int NoticeWidth = 290;
// The paper's 290 pixels less the 15 of margin that DrawNotice leaves on each side. The message is
// measured at this width and drawn at the same one, so both wrap alike; a change to the margins
// must change this too.
constexpr int NoticeTextWidth = 260;
constexpr int LinkHeight = 30;
constexpr int LinkSlop = 5;

const char* const NotFoundText
    = "The feed file is no longer available at the address you entered. This may be a "
      "temporary issue. Please make sure that the address you entered is correct and then "
      "try again. Or you can contact feed supplier to get the new feed address for this "
      "subscription. ";
const char* const HtmlText
    = "The feed file is in HTML code, which is invalid structure. Please make sure that the "
      "address you entered is correct, otherwise contact feed supplier to get new feed "
      "address for this subscription. ";
const char* const InvalidText
    = "The feed file for this subscription has an invalid structure. Please make sure that "
      "the address you entered is correct, otherwise contact feed supplier to get this feed "
      "validated. ";

// The bits are tried in order and the first one set picks the text: a state with both the HTML and
// the invalid bit gets the HTML text. With none of the three the answer is null, and DrawNotice
// paints nothing.
const char* NoticeText(int state)
{
    if (state & FEED_ERROR_NOT_FOUND)
        return NotFoundText;
    if (state & FEED_ERROR_HTML)
        return HtmlText;
    if (state & FEED_ERROR_INVALID)
        return InvalidText;
    return nullptr;
}

// Only web pages leave the program; a feed address could name anything.
bool IsWebAddress(const QString& url)
{
    // An address typed without a scheme gives an empty one here and is refused, just like file: or
    // feed:.
    const QString scheme = QUrl(url).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Shared by the lists of this class: SetLinkOpener changes it for them together.
CLumvioEpisodeListCtrl::LinkOpener g_linkOpener = SafeShell::OpenLink;

} // namespace

// Hands back the former opener, so that a caller can put it back later. Null selects the default,
// which lets NoticeMouseUp call the opener without a check.
CLumvioEpisodeListCtrl::LinkOpener CLumvioEpisodeListCtrl::SetLinkOpener(LinkOpener opener)
{
    return std::exchange(g_linkOpener, opener ? opener : SafeShell::OpenLink);
}

// The two rectangles are also what the mouse methods test. Without an error they are emptied, or
// the rows under a closed notice would still lose their clicks to its links.
void CLumvioEpisodeListCtrl::DrawOverList(QPainter* dc)
{
    if (m_nFeedErrorState != 0) {
        DrawNotice(dc);
    } else {
        m_rcHtmlLink = QRect();
        m_rcClose = QRect();
    }
}

void CLumvioEpisodeListCtrl::DrawNotice(QPainter* dc)
{
    const char* text = NoticeText(m_nFeedErrorState);
    if (!text)
        return;
    // The fonts are made on first use, for the device being painted on, and must exist before the
    // message is measured.
    for (FontCtrl* font : { &m_NormalFont, &m_BoldFont, &m_UnderlinedFont }) {
        if (!font->IsCreated())
            font->CreateFontW(dc->device());
    }
    const QString message = QString::fromLatin1(text);
    dc->setFont(*m_NormalFont.GetFont());
    // The height of 10000 leaves room for any of the texts, so that the width alone decides the
    // wrapping.
    int height
        = dc->boundingRect(QRect(0, 0, NoticeTextWidth, 10000), Qt::TextWordWrap, message).height();
    // The link needs the HTML bit and no other. With further bits set, the box gets neither the
    // link nor the room for it.
    const bool html = m_nFeedErrorState == FEED_ERROR_HTML;
    if (html)
        height += LinkHeight;
    const QRect client = rect();
    // The 60 is 35 pixels above the message (10 of margin, 25 for the heading) and 25 below it. A
    // message 65 pixels high gives a box of 125, or 155 with the link.
    const QRect box((client.width() - NoticeWidth) / 2, (client.height() - height - 60) / 2,
        NoticeWidth, height + 60);
    // The grey box is painted first; the paper, moved two pixels up and left, leaves a strip of it
    // showing as a shadow.
    dc->fillRect(box, QColor(128, 128, 128));
    const QRect paper = box.translated(-2, -2);
    dc->fillRect(paper, QColor(255, 254, 141));

    const QRect textArea = paper.adjusted(15, 10, -15, 0);
    dc->setPen(Qt::black);
    dc->setFont(*m_BoldFont.GetFont());
    dc->drawText(
        textArea, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QStringLiteral("Error Occured"));

    const QString close = QStringLiteral("[ Close ]");
    dc->setFont(*(m_bCloseHovered ? m_UnderlinedFont : m_NormalFont).GetFont());
    const QSize closeSize = dc->fontMetrics().size(Qt::TextSingleLine, close);
    // QRect::right() is the last pixel inside the rectangle, hence the + 1 to end flush with the
    // text area.
    m_rcClose = QRect(textArea.right() + 1 - closeSize.width(), textArea.top(), closeSize.width(),
        closeSize.height());
    dc->drawText(m_rcClose, Qt::AlignCenter | Qt::TextSingleLine, close);

    dc->setFont(*m_NormalFont.GetFont());
    dc->drawText(
        textArea.adjusted(0, 25, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, message);

    if (!html) {
        m_rcHtmlLink = QRect();
        return;
    }
    m_rcHtmlLink
        = QRect(textArea.left(), textArea.bottom() + 1 - LinkHeight, textArea.width(), LinkHeight);
    dc->setFont(*(m_bLinkHovered ? m_UnderlinedFont : m_NormalFont).GetFont());
    const QString link = QStringLiteral("Click here to see HTML content");
    dc->drawText(m_rcHtmlLink, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        dc->fontMetrics().elidedText(link, Qt::ElideRight, m_rcHtmlLink.width()));
}

void CLumvioEpisodeListCtrl::mouseMoveEvent(QMouseEvent* event)
{
    if (!NoticeMouseMove(event->position().toPoint()))
        CLumvioListCtrl::mouseMoveEvent(event);
}

void CLumvioEpisodeListCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !NoticeMouseDown(event->position().toPoint()))
        CLumvioListCtrl::mousePressEvent(event);
}

void CLumvioEpisodeListCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !NoticeMouseUp(event->position().toPoint()))
        CLumvioListCtrl::mouseReleaseEvent(event);
}

bool CLumvioEpisodeListCtrl::NoticeMouseMove(QPoint point)
{
    const bool overLink = !m_rcHtmlLink.isEmpty() && m_rcHtmlLink.contains(point);
    const bool overClose = !m_rcClose.isEmpty() && m_rcClose.contains(point);
    if (overLink || overClose) {
        bool& hovered = overLink ? m_bLinkHovered : m_bCloseHovered;
        // Repaints on entering a link, not on each move over it.
        if (!hovered) {
            hovered = true;
            update((overLink ? m_rcHtmlLink : m_rcClose)
                       .adjusted(-LinkSlop, -LinkSlop, LinkSlop, LinkSlop));
        }
        setCursor(Qt::PointingHandCursor);
        return true;
    }
    // Leaving the links undoes the hover once. The answer is still false, so the list handles the
    // same move for its rows.
    if (m_bLinkHovered || m_bCloseHovered) {
        m_bLinkHovered = false;
        m_bCloseHovered = false;
        update();
        unsetCursor();
    }
    return false;
}

bool CLumvioEpisodeListCtrl::NoticeMouseDown(QPoint point)
{
    const bool onLink = !m_rcHtmlLink.isEmpty() && m_rcHtmlLink.contains(point);
    const bool onClose = !m_rcClose.isEmpty() && m_rcClose.contains(point);
    if (onLink || onClose) {
        (onLink ? m_bLinkPressed : m_bClosePressed) = true;
        // With the mouse grabbed, the release arrives here even from outside the list, and
        // NoticeMouseUp can end the press.
        grabMouse();
        update();
        setCursor(Qt::PointingHandCursor);
        return true;
    }
    // A press elsewhere while a link still counts as pressed drops that press and its grab, then
    // goes on to the list.
    if (m_bLinkPressed || m_bClosePressed) {
        m_bLinkPressed = false;
        m_bClosePressed = false;
        releaseMouse();
        update();
    }
    return false;
}

// Finishes a press that NoticeMouseDown took. The link acts only if the button also comes up over
// it; a release elsewhere cancels, but is still consumed, since the list did not see the press.
bool CLumvioEpisodeListCtrl::NoticeMouseUp(QPoint point)
{
    if (m_bLinkPressed) {
        m_bLinkPressed = false;
        releaseMouse();
        update();
        if (m_rcHtmlLink.contains(point) && IsWebAddress(m_sFeedAddress))
            g_linkOpener(m_sFeedAddress);
        return true;
    }
    if (m_bClosePressed) {
        m_bClosePressed = false;
        releaseMouse();
        if (m_rcClose.contains(point)) {
            // The local state is cleared even when the owner is not a ChannelItem; the next paint
            // then empties both link rectangles.
            if (auto* channel = dynamic_cast<ChannelItem*>(GetOwnerItem()))
                channel->SetChannelErrorState(0, ~0);
            m_nFeedErrorState = 0;
        }
        update();
        return true;
    }
    return false;
}
