/*
 * Draws the header row of a Today group with its children below it, and handles the two header
 * buttons. Title, icon and count are read from the source when the row is built and on each
 * content update. Painting lays out the button rectangles, and the mouse handlers test against
 * them, so a button responds only once the open row has been painted. The mouse handlers in turn
 * set the hot and pressed flags that the next paint reads. A button's action runs on release, over
 * the records gathered from the child rows.
 */
#include "tabs/CTodayGroupItem.h"

#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "items/BinItem.h"
#include "items/ItemConstants.h"
#include "posts/PostCtrl.h"
#include "resources/LumvioSkin.h"
#include "tabs/CEpisodeListItem.h"
#include "tabs/CLumvioListCtrl.h"
#include "tabs/CTodayEntryItem.h"
#include "utilities/Utility.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr QRgb BorderColour = 0xCECECE;
constexpr QRgb OddFill = 0xF1F5FA;
constexpr QRgb CountColour = 0x3C00C0;
constexpr int ImageWidth = 16;

QList<QPixmap> LoadImages(unsigned bitmap, int width)
{
    LoadLumvioSkin();
    QList<QPixmap> images;
    Utility::GetTrueColorImageList(images, QStringLiteral(":/bitmaps/%1.png").arg(bitmap), width);
    return images;
}

QFont GroupFont(bool bold)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    font.setBold(bold);
    return font;
}

// Days a new group's date goes back, so that the kinds of sources keep their order.
int DaysBack(BinItem* source)
{
    // The tests run in order and the first match wins: a TREETYPE_CHANNEL source whose image is 2
    // or less gets 4 days, and only one with a higher image gets 6.
    const int type = source->GetTreeItemType();
    if (type == TREETYPE_WATCHDOG)
        return 0;
    if (type == TREETYPE_VIRTUAL_CHANNEL)
        return 2;
    if (source->GetFocusableImage() <= 2)
        return 4;
    if (type == TREETYPE_CHANNEL)
        return 6;
    if (type == TREETYPE_BULK_CHANNEL)
        return 8;
    return 0;
}

} // namespace

const QList<QPixmap>& CTodayGroupItem::GroupIcons()
{
    // Built on the first call and kept until the program ends, so the first use must come after
    // the QApplication exists, as pixmaps need it.
    static const QList<QPixmap> images = LoadImages(5003, ImageWidth);
    return images;
}

const QList<QPixmap>& CTodayGroupItem::ButtonImages()
{
    static const QList<QPixmap> images = LoadImages(191, ImageWidth);
    return images;
}

const QList<QPixmap>& CTodayGroupItem::ActionImages()
{
    static const QList<QPixmap> images = LoadImages(6000, ImageWidth);
    return images;
}

const QList<QPixmap>& CTodayGroupItem::CaptionButtonImages()
{
    static const QList<QPixmap> images = LoadImages(5008, ImageWidth);
    return images;
}

CTodayGroupItem::CTodayGroupItem(BinItem* source)
    : m_pSource(source)
{
    // Without a source there is nothing to read: title and count come from SetTitle and SetCount,
    // and UpdateItemContent returns early, leaving them alone.
    if (!source)
        m_nIcon = DownloadsIcon;
    else
        UpdateItemContent(0);
}

CTodayGroupItem::~CTodayGroupItem() = default;

int CTodayGroupItem::UpdateItemContent(int redraw)
{
    if (!m_pSource)
        return 0;
    const int count = m_pSource->GetNewlyInsertedUnreadPostCount();
    const QString title = CEpisodeListItem::CleanText(m_pSource->GetFocusableTitle());
    m_nIcon = m_pSource->GetTreeItemIconIndex();
    // Set only while still invalid, so later updates don't move the group. A bulk channel whose
    // row is first filled on the 20th gets the 12th as its sort date.
    if (!m_dtSort.IsValid()) {
        m_dtSort = OleDateTime::GetCurrentTime();
        m_dtSort = m_dtSort - OleDateTimeSpan(DaysBack(m_pSource), 0, 0, 0);
    }
    if (title == m_sSpare && count == m_nCount)
        return 0;
    m_sSpare = title;
    m_nCount = count;
    if (redraw)
        RefreshItemColumns(true);
    return 1;
}

QString CTodayGroupItem::CountText() const
{
    // With 5 rows, 12 new items give "(5 of 12)" and 3 give "(3)".
    const int rows = int(m_aChildren.size());
    if (m_nCount <= rows)
        return QStringLiteral("(%1)").arg(m_nCount);
    return QStringLiteral("(%1 of %2)").arg(rows).arg(m_nCount);
}

int CTodayGroupItem::GetItemHeight(bool withChildren)
{
    // A closed group counts only its header. An open one with two children of 38 pixels is 27 + 76
    // + 3 = 106 high.
    if (!m_bExpanded)
        return HeaderHeight;
    int height = HeaderHeight;
    if (withChildren) {
        for (CLumvioListItem* child : std::as_const(m_aChildren))
            height += child->GetItemHeight(true);
    }
    if (!m_aChildren.isEmpty())
        height += 3;
    return height;
}

int CTodayGroupItem::DrawItem(
    QPainter* dc, QRect rowRect, int index, const QList<LumListColumn*>& columns)
{
    const int left = rowRect.left();
    // QRect::right() is the last pixel inside, so adding 1 gives the edge after it; 2 pixels then
    // stay free. A row 300 wide at 0 gives 298.
    const int right = rowRect.right() + 1 - 2;
    const int top = rowRect.top();
    // The frame is drawn before the children, so this sum must match the heights their DrawItem
    // calls return below.
    const int height = GetItemHeight(true);
    dc->save();
    if (m_bExpanded) {
        // With a one-pixel pen drawRect covers one pixel more than the given size each way, hence
        // height - 1.
        dc->setPen(QColor::fromRgb(BorderColour));
        dc->setBrush(Qt::white);
        dc->drawRect(QRect(left - 1, top, right - left, height - 1));
    } else if (index % 2) {
        dc->fillRect(
            QRect(left + 22, top, right - left - 22, HeaderHeight), QColor::fromRgb(OddFill));
    }
    const QList<QPixmap>& icons = GroupIcons();
    if (m_nIcon >= 0 && m_nIcon < icons.size())
        dc->drawPixmap(QPoint(5, top + 5), icons.at(m_nIcon));

    const QString count = CountText();
    const QFont normal = GroupFont(false);
    const QFont bold = GroupFont(true);
    const QFontMetrics normalMetrics(normal, dc->device());
    const QFontMetrics boldMetrics(bold, dc->device());
    const int countWidth = boldMetrics.horizontalAdvance(count);

    // Cleared on each paint, so a closed group keeps no rectangles from when it was open and its
    // buttons can't be hit.
    m_rcMarkRead = m_rcDelete = QRect();
    if (m_bExpanded && !ButtonImages().isEmpty()) {
        m_rcMarkRead = QRect(right - 37, top + 6, 16, 17);
        m_rcDelete = QRect(right - 20, top + 6, 16, 17);
        const QList<QPixmap>& buttons = ButtonImages();
        // Images 0 and 1 are the normal buttons, 2 and 3 the hot ones, so at least four are
        // needed. A pressed button is drawn one pixel lower.
        if (buttons.size() > 3) {
            dc->drawPixmap(m_rcMarkRead.topLeft() + QPoint(0, m_bMarkReadPressed ? 1 : 0),
                buttons.at(m_bMarkReadHot ? 2 : 0));
            dc->drawPixmap(m_rcDelete.topLeft() + QPoint(0, m_bDeletePressed ? 1 : 0),
                buttons.at(m_bDeleteHot ? 3 : 1));
        }
    }
    const QString shown = CEpisodeListItem::ShownText(m_sSpare);
    const int titleWidth = normalMetrics.horizontalAdvance(shown);
    // The title gets its measured width unless the count needs the room. With left 0, right 300, a
    // count of 40 and a title of 400, it ends at 250, or at 215 when open because the buttons take
    // 35 more.
    int titleRight = qMin(left + 25 + titleWidth, right - countWidth - 10);
    if (m_bExpanded)
        titleRight = qMin(titleRight, right - 35 - countWidth - 10);
    const int textTop = top + (HeaderHeight - normalMetrics.height()) / 2;
    // In a very narrow row the right end can fall left of the start; the width then becomes 0
    // instead of negative.
    QRect title(left + 25, textTop, qMax(0, titleRight - (left + 25)), normalMetrics.height());
    dc->setFont(normal);
    dc->setPen(Qt::black);
    // A title with the room it measures is drawn whole: the eliding measures in fractions
    // of a pixel and would cut it at its own rounded width.
    dc->drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
        titleWidth <= title.width()
            ? shown
            : normalMetrics.elidedText(shown, Qt::ElideRight, title.width()));
    dc->setFont(bold);
    dc->setPen(QColor::fromRgb(CountColour));
    // Drawing at a point places the baseline, so the title font's ascent is added to put the bold
    // count on the title's line.
    dc->drawText(QPoint(title.right() + 1 + 5, title.top() + normalMetrics.ascent()), count);
    dc->restore();

    int used = HeaderHeight;
    if (m_bExpanded) {
        int y = top + HeaderHeight;
        for (int i = 0; i < m_aChildren.size(); ++i) {
            // The rectangle passed has no height; each child returns the height it used, which
            // places the next one.
            const int childHeight = m_aChildren.at(i)->DrawItem(
                dc, QRect(left + 3, y, right - 3 - (left + 3), 0), i, columns);
            y += childHeight;
            used += childHeight;
        }
        if (!m_aChildren.isEmpty())
            used += 3;
    }
    m_rcItem = QRect(left, top, right - left, used);
    return used;
}

void CTodayGroupItem::Repaint(const QRect& rect)
{
    // The extra pixels below take in the pressed image, which is drawn one pixel lower than its
    // rectangle.
    if (m_pList)
        m_pList->update(rect.adjusted(-1, -1, 1, 2));
}

int CTodayGroupItem::OnItemMouseMove(int x, int y)
{
    for (auto [rect, hot] :
        { std::pair { m_rcMarkRead, &m_bMarkReadHot }, std::pair { m_rcDelete, &m_bDeleteHot } }) {
        if (rect.isEmpty())
            continue;
        const bool inside = rect.contains(x, y);
        // Only a change of state repaints, so moving about within a button costs nothing.
        if (inside != *hot) {
            *hot = inside;
            Repaint(rect);
        }
    }
    if (m_pList)
        m_pList->ShowItemTooltip(nullptr, x, y);
    return 0;
}

int CTodayGroupItem::OnItemMouseLeave(int, int)
{
    for (auto [rect, hot] :
        { std::pair { m_rcMarkRead, &m_bMarkReadHot }, std::pair { m_rcDelete, &m_bDeleteHot } }) {
        if (*hot) {
            *hot = false;
            Repaint(rect);
        }
    }
    return 1;
}

int CTodayGroupItem::OnItemLButtonDown(int x, int y)
{
    if (!m_bExpanded)
        return 0;
    for (auto [rect, pressed] : { std::pair { m_rcMarkRead, &m_bMarkReadPressed },
             std::pair { m_rcDelete, &m_bDeletePressed } }) {
        // The press is only noted here; the action waits for the release.
        if (!rect.isEmpty() && rect.contains(x, y)) {
            *pressed = true;
            Repaint(rect);
            return 1;
        }
    }
    return 0;
}

QList<Focusable*> CTodayGroupItem::ChildRecords(int status, bool notDeleted) const
{
    QList<Focusable*> records;
    // Children that aren't entry rows, or have no record, are skipped. The list holds plain
    // pointers and takes no ownership.
    for (CLumvioListItem* child : std::as_const(m_aChildren)) {
        auto* entry = dynamic_cast<CTodayEntryItem*>(child);
        Focusable* record = entry ? entry->GetRecord() : nullptr;
        if (!record || (status && !(record->GetFocusableStatus() & status)))
            continue;
        if (notDeleted && record->IsFocusableDeleted())
            continue;
        records.append(record);
    }
    return records;
}

int CTodayGroupItem::OnItemLButtonUp(int x, int y)
{
    // The release must fall on the button that was pressed, so dragging off it cancels. Both
    // results are taken before the flags are cleared below.
    const bool markRead = m_bMarkReadPressed && m_rcMarkRead.contains(x, y);
    const bool remove = m_bDeletePressed && m_rcDelete.contains(x, y);
    if (m_bMarkReadPressed || m_bDeletePressed) {
        m_bMarkReadPressed = m_bDeletePressed = false;
        Repaint(m_rcMarkRead.united(m_rcDelete));
    }
    if (markRead) {
        QList<Focusable*> records = ChildRecords(FOCUSABLE_STATUS_UNREAD, false);
        if (!records.isEmpty())
            PostCtrl::UpdateFocusables(
                nullptr, &records, FOCUSABLE_STATUS_READ, FOCUSABLE_STATUS_UNREAD);
    }
    if (remove) {
        // Status 0 takes read and unread entries alike, while those already deleted are left out.
        QList<Focusable*> records = ChildRecords(0, true);
        if (!records.isEmpty())
            PostCtrl::DeleteFocusables(nullptr, &records, 1, 0);
    }
    return 1;
}
