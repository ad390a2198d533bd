/*
 * Shows a hover card with the details of one episode and marks certain hovered episodes as read.
 * The owner passes the record to SetItem, which turns it into display texts, and pointer positions
 * to TrackItem, which decides when the hover delay starts again. When that delay runs out, OnTimer
 * shows the window, and painting calls LayOut to measure the texts, fill the rectangles and place
 * the card. LayOut and paintEvent share those texts, fonts and rectangles, so they have to stay in
 * step. HideTooltip stops both timers and empties the texts.
 */
#include "tabs/LumvioEpisodeTooltip.h"

#include "database/RelationIds.h"
#include "framework/FrameworkConstants.h"
#include "items/RecordHold.h"
#include "posts/PostCtrl.h"
#include "tabs/CEpisodeListItem.h"
#include "tabs/TabsConstants.h"
#include "utilities/LumtekDateTime.h"
#include "utilities/LumtekHTMLCtrl.h"
#include "utilities/Utility.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

namespace {

constexpr int DescriptionLimit = 300;
// LayOut and paintEvent compare the description with this text to pick the font, so it has to
// reach m_sDescription unchanged.
constexpr const char* NoDescription = "Description is not available";

// A feed text as the card shows it: "%XX" decoded ("+" stays), markup removed.
QString CardText(const QString& text)
{
    // Decoding runs first, so that markup written as "%3C" and "%3E" is real markup by the time it
    // is removed.
    return LumtekHTMLCtrl::EscapeHTML(LumtekHTMLCtrl::URLDecode(text, 0));
}

// Every "&" doubled, a doubled one stored in the record kept as one, blanks cleared.
QString Ampersands(QString text)
{
    // "A & B" becomes "A && B". A stored "A && B" first grows to four signs and the next line
    // brings it back to two.
    text.replace(u'&', QStringLiteral("&&"));
    text.replace(QStringLiteral("&&&&"), QStringLiteral("&&"));
    return Utility::ClearWhiteSpaces(text);
}

QString LeftTrimmed(const QString& text)
{
    // The size test comes before at(), so an empty or all-blank text ends the loop and gives an
    // empty string. Trailing blanks stay.
    qsizetype blanks = 0;
    while (blanks < text.size() && text.at(blanks).isSpace())
        ++blanks;
    return text.mid(blanks);
}

// Measures the text in the ShownText form that paintEvent draws. The font must have been created
// already, which LayOut ensures by calling CreateFonts first.
QSize Extent(const FontCtrl& font, const QString& text)
{
    return QFontMetrics(*font.GetFont())
        .size(Qt::TextSingleLine, CEpisodeListItem::ShownText(text));
}

int WrappedHeight(const FontCtrl& font, const QString& text, int width)
{
    // The width is raised to at least 1, and the very tall box leaves the height to be decided by
    // the wrapping alone.
    return QFontMetrics(*font.GetFont())
        .boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::TextWordWrap,
            CEpisodeListItem::ShownText(text))
        .height();
}

} // namespace

LumvioEpisodeTooltip* LumvioEpisodeTooltip::CreateTooltip(int x, int y, int mode, QWidget* owner)
{
    auto* tooltip = new LumvioEpisodeTooltip(owner, mode);
    // Mode 0 has already started the hover timer, but it can only fire from the event loop, so the
    // position is in place before OnTimer runs.
    tooltip->m_ptPointer = QPoint(x, y);
    return tooltip;
}

LumvioEpisodeTooltip::LumvioEpisodeTooltip(QWidget* owner, int mode)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_nHoverDelay(TOOLTIP_DEFAULT_HOVER_MS)
    , m_nReadDelay(TOOLTIP_DEFAULT_READ_MS)
    , m_pOwner(owner)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 20, 100);
    m_pHoverTimer = new QTimer(this);
    m_pHoverTimer->setSingleShot(true);
    connect(m_pHoverTimer, &QTimer::timeout, this, [this] { OnTimer(TOOLTIP_TIMER_HOVER); });
    m_pReadTimer = new QTimer(this);
    m_pReadTimer->setSingleShot(true);
    connect(m_pReadTimer, &QTimer::timeout, this, [this] { OnTimer(TOOLTIP_TIMER_READ); });
    // This first run uses the default delay. A value the owner puts into m_nHoverDelay later
    // counts from the next start in TrackItem.
    if (mode == 0)
        m_pHoverTimer->start(m_nHoverDelay);
}

void LumvioEpisodeTooltip::SetItem(Focusable* record, int)
{
    m_pRecord = record;
    if (!record)
        return;
    // Starting a running timer begins its delay anew, so moving quickly from record to record
    // marks none of those passed over.
    if (m_bMarkRead)
        m_pReadTimer->start(m_nReadDelay);
    Focusable* episode = CEpisodeListItem::LinkTarget(record);
    if (episode->GetFocusableRelation() != RELATION_EPISODE)
        return;
    const RecordHold hold(episode);
    QString title = episode->GetFieldString(PODCAST_TITLE, 0);
    QString description = episode->GetFieldString(PODCAST_DESC, 0);
    if (description.isEmpty())
        description = episode->GetFieldString(PODCAST_ENCODEDCONTENT, 0);
    m_nIcon = episode->GetFocusableImage();
    QString link = episode->GetFieldString(PODCAST_LINK, 0);
    const qint64 size = episode->GetFieldLong(PODCAST_FILESIZE);
    const int duration = episode->GetFieldInt(PODCAST_DURATION);
    QString source = episode->GetFieldString(PODCAST_SOURCECHANNEL, 0);
    const QString enclosure = episode->GetFieldString(PODCAST_ENCLOSURE, 0);
    m_bHasEnclosure = enclosure.isEmpty() ? 0 : 1;
    // An episode without a link of its own shows the address of its enclosure instead.
    if (m_bHasEnclosure && link.isEmpty())
        link = enclosure;

    // Blanks are trimmed last because removing markup can leave new ones at the front. The link
    // and the source are not decoded, so a "%20" in a link stays visible.
    m_sTitle = LeftTrimmed(Ampersands(CardText(title)));
    m_sDescription = LeftTrimmed(Ampersands(CardText(description)));
    m_sLink = Ampersands(link);
    m_sSource = Ampersands(source);
    // The length is taken after the ampersands were doubled. A text of 450 characters ends up with
    // 303: the first 300 and three dots.
    if (m_sDescription.size() > DescriptionLimit)
        m_sDescription = m_sDescription.left(DescriptionLimit) + QStringLiteral("...");
    if (m_sDescription.isEmpty())
        m_sDescription = QString::fromLatin1(NoDescription);

    const OleDateTime date = episode->GetPublicationDateTime();
    // The source is drawn separately in its own colour, so the date line ends in a blank to join
    // up with it. Given "5 Minutes ago" and a source, the line reads "5 mins ago in "; lower case
    // comes first so that the replacements match.
    const QString in = m_sSource.isEmpty() ? QString() : QStringLiteral(" in ");
    if (date.IsValid()) {
        m_sDateLine = LumtekDateTime::GetAgo_COleDateTime(date, 0, 1, 1, 1).toLower();
        m_sDateLine.replace(QStringLiteral("minute"), QStringLiteral("min"));
        m_sDateLine.replace(QStringLiteral("hour"), QStringLiteral("hr"));
        m_sDateLine += in;
    } else if (!m_sSource.isEmpty()) {
        m_sDateLine = QStringLiteral("posted in ");
    }
    m_sDuration = Utility::Int2Duration(duration);
    m_sSize = Utility::Int2ByteSize(size);
}

// Tests a square, not a circle: each axis is checked by itself, and a distance equal to
// TOOLTIP_ANCHOR_BOX still counts as near.
int LumvioEpisodeTooltip::IsNearAnchor(int x, int y) const
{
    return std::abs(x - m_ptAnchor.x()) <= TOOLTIP_ANCHOR_BOX
            && std::abs(y - m_ptAnchor.y()) <= TOOLTIP_ANCHOR_BOX
        ? 1
        : 0;
}

void LumvioEpisodeTooltip::TrackItem(Focusable* item, int x, int y)
{
    // Small jitters inside the box leave the anchor where it is. The distance is therefore
    // measured from the resting point and not from the last position, and a slow drift still
    // counts as a move in the end.
    const bool moved = !IsNearAnchor(x, y);
    if (moved)
        m_ptAnchor = QPoint(x, y);
    m_ptPointer = QPoint(x, y);
    if (!item) {
        HideTooltip();
        return;
    }
    if (item != m_pTrackedItem) {
        hide();
        m_bLaidOut = 0;
        m_bShown = 0;
        m_pTrackedItem = item;
    }
    // Inside the box a running hover delay goes on undisturbed; restarting it here would keep a
    // slightly trembling hand from ever seeing the card.
    if (!moved)
        return;
    m_pHoverTimer->stop();
    hide();
    m_pHoverTimer->start(m_nHoverDelay);
}

void LumvioEpisodeTooltip::ClearTexts()
{
    for (QString* text :
        { &m_sTitle, &m_sDescription, &m_sDateLine, &m_sDuration, &m_sSize, &m_sSource, &m_sLink })
        text->clear();
    // No icon has the index -1, so paintEvent draws none. The emptied title likewise keeps OnTimer
    // from showing the card.
    m_nIcon = -1;
    m_bHasEnclosure = 0;
}

int LumvioEpisodeTooltip::HideTooltip()
{
    hide();
    m_pHoverTimer->stop();
    m_pReadTimer->stop();
    // Forgetting the item makes the next TrackItem treat even the same item as new, which resets
    // the layout flag.
    m_pTrackedItem = nullptr;
    m_pRecord = nullptr;
    m_bShown = 0;
    ClearTexts();
    return 1;
}

bool LumvioEpisodeTooltip::IsHoverTimerRunning() const
{
    return m_pHoverTimer->isActive();
}

bool LumvioEpisodeTooltip::IsReadTimerRunning() const
{
    return m_pReadTimer->isActive();
}

bool LumvioEpisodeTooltip::IsPointerOverOwner() const
{
    // The owner is held by a QPointer, which turns null when the owner is destroyed.
    if (!m_pOwner)
        return false;
    QWidget* under = QApplication::widgetAt(QCursor::pos());
    // Children of the owner count as the owner. isAncestorOf does not look past a window's border,
    // so the card itself under the pointer does not count.
    return under && (under == m_pOwner || m_pOwner->isAncestorOf(under));
}

void LumvioEpisodeTooltip::OnTimer(int id)
{
    if (id == TOOLTIP_TIMER_READ) {
        m_pReadTimer->stop();
        Focusable* record = CEpisodeListItem::LinkTarget(m_pRecord);
        if (!record || record->GetOriginedResourceControllerID() == -1
            || record->GetFocusableRelation() != RELATION_EPISODE)
            return;
        // Hovering marks only unread episodes without an enclosure; one with an enclosure keeps
        // its status.
        if (!record->GetFieldString(PODCAST_ENCLOSURE, 0).isEmpty()
            || !(record->GetFocusableStatus() & FOCUSABLE_STATUS_UNREAD))
            return;
        PostCtrl::UpdateFocusables(record, nullptr, FOCUSABLE_STATUS_READ, FOCUSABLE_STATUS_UNREAD);
        return;
    }
    m_pHoverTimer->stop();
    if (m_sTitle.isEmpty() || !IsPointerOverOwner())
        return;
    // The first paint lays the card out and places it beside the pointer.
    setGeometry(0, 0, 1, 1);
    m_bShown = 1;
    show();
}

void LumvioEpisodeTooltip::CreateFonts()
{
    // The title font stands for all five, so a new font has to be set up before the loop and
    // listed in it.
    if (m_TitleFont.IsCreated())
        return;
    const QString face = QStringLiteral("Tahoma");
    m_TitleFont.SetFontInfo(face, 10, 1, 0, 0, 0);
    m_DescriptionFont.SetFontInfo(face, 8, 0, 0, 0, 0);
    m_MissingFont.SetFontInfo(face, 8, 0, 1, 0, 0);
    m_DetailsFont.SetFontInfo(face, 8, 1, 0, 0, 0);
    m_LinkFont.SetFontInfo(face, 7, 0, 0, 0, 0);
    for (FontCtrl* font :
        { &m_TitleFont, &m_DescriptionFont, &m_MissingFont, &m_DetailsFont, &m_LinkFont })
        font->CreateFontW(this);
}

QRect LumvioEpisodeTooltip::WorkAreaAt(QPoint point) const
{
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Works out the card's top left corner. With beside set it goes below and to the right by 20
// pixels and flips where there is no room: pointer (1800, 1000), a 400x200 card and a 1920x1040
// area at the origin give (1380, 780). Otherwise the left side is tried first: pointer (500, 900)
// gives (80, 820).
QPoint LumvioEpisodeTooltip::PlaceCard(
    QPoint pointer, QSize card, const QRect& workArea, bool beside, bool centre)
{
    int x = pointer.x();
    int y = pointer.y();
    const int cw = card.width();
    const int ch = card.height();
    const int left = workArea.left();
    const int top = workArea.top();
    // QRect's right() and bottom() name the last pixel inside, so one is added to get the edge.
    const int right = workArea.right() + 1;
    const int bottom = workArea.bottom() + 1;
    if (beside) {
        if (y + ch + 20 > bottom)
            y = std::max(top, y - ch - 20);
        else if (centre && ch > 0)
            y = y - ch / 2;
        else
            y = y + 20;
        if (x + cw + 20 > right)
            x = x - cw - 20 > left ? x - cw - 20 : right - cw - 20;
        else
            x = x + 20;
        return { x, y };
    }
    // When the card fits on neither side, x stays at the pointer.
    if (x - cw - 10 > left)
        x = x - cw - 20;
    else if (x + cw + 10 < right)
        x = x + 20;
    if (centre && y - ch / 2 > top)
        y = y - ch / 2;
    if (y + ch > bottom)
        y = bottom - ch - 20;
    return { x, y };
}

void LumvioEpisodeTooltip::LayOut()
{
    CreateFonts();
    QSize title = Extent(m_TitleFont, m_sTitle);
    int w = title.width();
    int h = title.height();
    if (w > 340) {
        h = WrappedHeight(m_TitleFont, m_sTitle, 330);
        w = std::max(w / 2, 260);
    }
    const QSize date = Extent(m_DetailsFont, m_sDateLine);
    const QSize source = Extent(m_DetailsFont, m_sSource);
    const QSize duration = Extent(m_DetailsFont, m_sDuration);
    const QSize size = Extent(m_DetailsFont, m_sSize);
    const QSize link = Extent(m_DescriptionFont, m_sLink);
    w = std::clamp(w, 250, 400);
    const bool missing = m_sDescription == QLatin1String(NoDescription);
    const FontCtrl& descriptionFont = missing ? m_MissingFont : m_DescriptionFont;
    int d = std::clamp(WrappedHeight(descriptionFont, m_sDescription, w - 5), 25, 300);

    m_rcTitle = QRect(35, 10, w, h);
    const int titleBottom = m_rcTitle.bottom() + 1;
    m_rcDateLine = QRect(35, titleBottom + 1, date.width(), date.height());
    m_rcSource = QRect(m_rcDateLine.right() + 1, titleBottom + 1, source.width(), source.height());
    m_rcDescription = QRect(20, titleBottom + 25, w + 10, d);
    m_rcIcon = QRect(8, 14, 21, 21);

    const int details = date.width() + source.width() + duration.width() + size.width() + 50;
    // The card grows with the longer of title and details line but stops at 400 pixels.
    int cw = std::min(std::max(w + 50, details), 400);
    auto cardHeight
        = [&] { return h + date.height() + 40 + d + (m_sLink.isEmpty() ? 0 : link.height()); };
    // Only the source box gives way when the details line is too long. With details at 460 and cw
    // at 400 it loses 60 pixels, and the size box then ends 7 pixels inside the card.
    if (details > cw)
        m_rcSource.setRight(m_rcSource.right() - (details - cw));
    m_rcDuration
        = QRect(m_rcSource.right() + 1 + 4, m_rcSource.top(), duration.width(), duration.height());
    m_rcSize = QRect(m_rcDuration.right() + 1 + 4, m_rcSource.top(), size.width(), size.height());
    // True when the details line made the card wider than the title needs. With w at 250 and cw at
    // 380 the box grows from 260 to 330 pixels, so its text wraps anew.
    if (m_rcDescription.right() + 1 < cw - 30) {
        m_rcDescription.setRight(cw - 30 - 1);
        d = WrappedHeight(descriptionFont, m_sDescription, m_rcDescription.width());
        m_rcDescription.setHeight(d);
    }
    m_rcLink = QRect(20, m_rcDescription.bottom() + 1 + 10, m_rcDescription.width(), link.height());
    // The lambda reads d by reference, so it has to run after the description's height is final.
    const int ch = cardHeight();

    const QPoint at = PlaceCard(m_ptPointer, QSize(cw, ch), WorkAreaAt(m_ptPointer),
        m_bBesidePointer != 0, m_bCentreVertically != 0);
    setGeometry(at.x(), at.y(), cw, ch);
    m_bLaidOut = 1;
}

void LumvioEpisodeTooltip::paintEvent(QPaintEvent*)
{
    // Comes before the painter because LayOut resizes this widget, and rect() below must give the
    // final size.
    if (!m_bLaidOut)
        LayOut();
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QColor border(64, 64, 64);
    const QRect r = rect();
    painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), border);
    painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), border);
    painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), border);
    painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), border);

    // Outside text: always plain text, cut with an ellipsis where it does not fit.
    auto line
        = [&painter](const FontCtrl& font, QColor colour, const QRect& box, const QString& text) {
              painter.setFont(*font.GetFont());
              painter.setPen(colour);
              const QString shown = CEpisodeListItem::ShownText(text);
              // The text is shortened with the painter's own metrics, so the font has to be set
              // before this point.
              painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                  painter.fontMetrics().elidedText(shown, Qt::ElideRight, box.width()));
          };
    painter.setFont(*m_TitleFont.GetFont());
    painter.setPen(Qt::black);
    painter.drawText(m_rcTitle, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
        CEpisodeListItem::ShownText(m_sTitle));
    // Has to choose the same font as LayOut, or the box height would belong to another font.
    const bool missing = m_sDescription == QLatin1String(NoDescription);
    painter.setFont(*(missing ? m_MissingFont : m_DescriptionFont).GetFont());
    painter.drawText(m_rcDescription, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
        CEpisodeListItem::ShownText(m_sDescription));
    line(m_DetailsFont, QColor(128, 128, 128), m_rcDateLine, m_sDateLine);
    if (!m_sSource.isEmpty())
        line(m_DetailsFont, QColor(180, 54, 4), m_rcSource, m_sSource);
    line(m_LinkFont, QColor(0, 128, 0), m_rcLink, m_sLink);
    line(m_DetailsFont, QColor(0, 0, 192), m_rcDuration, m_sDuration);
    line(m_DetailsFont, QColor(0, 0, 192), m_rcSize, m_sSize);
    const QList<QPixmap>& icons = CEpisodeListItem::RowIcons();
    // The index comes from the record, so one outside the icon list draws nothing.
    if (m_nIcon >= 0 && m_nIcon < icons.size())
        painter.drawPixmap(m_rcIcon.topLeft(), icons.at(m_nIcon));
}
