/*
 * Draws one post's row in the Today list and handles the mouse on its small buttons.
 * UpdateItemContent copies what the row shows from its record, and DrawItem paints from those
 * copies and records where each button was drawn. The mouse methods test against these rectangles,
 * so a button can be hit only after a paint has placed it. Pressing and releasing on the same
 * button sends a command for the record or calls PostCtrl. The choice of the two action buttons is
 * shared by all rows.
 */
#include "tabs/CTodayEntryItem.h"

#include "controller/ControllerCommands.h"
#include "controls/DrawingTools.h"
#include "database/RelationIds.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "posts/PostCtrl.h"
#include "tabs/CEpisodeListItem.h"
#include "tabs/CLumvioListCtrl.h"
#include "tabs/CTodayGroupItem.h"
#include "utilities/LumtekDateTime.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int FirstLineTop = 4;
// Colours are written red first, as 0xRRGGBB; QColor::fromRgb ignores the missing alpha.
constexpr QRgb SelectedFill = 0x0408BC;
constexpr QRgb OddFill = 0xF1F5FA;
constexpr QRgb AgeColour = 0x808080;
constexpr QRgb SizeColour = 0x2E8F07;
constexpr QRgb DurationColour = 0x800000;
constexpr qint64 Megabyte = 1048576;
constexpr qint64 Kilobyte = 1024;

// Normal and hot picture, as indexes into CTodayGroupItem::ActionImages, and the command sent on a
// click.
struct ActionSpec {
    int m_nImage;
    int m_nHotImage;
    int m_nCommand;
};
// By CTodayEntryItem::Action.
constexpr ActionSpec Actions[] = {
    { 8, 1, CMD_SUBS_DOWNLOAD },
    { 9, 2, CMD_PLAYLIST_PLAY },
    { 10, 3, CMD_PLAYLIST_ADD },
    { 11, 4, CMD_SUBS_ADD_TO_DOWNLOAD_LIST },
};

// The two actions of each value of setting 225.
constexpr CTodayEntryItem::Action ActionPairs[8][2] = {
    { CTodayEntryItem::ActionPlay, CTodayEntryItem::NoAction },
    { CTodayEntryItem::ActionPlaylist, CTodayEntryItem::NoAction },
    { CTodayEntryItem::ActionDownload, CTodayEntryItem::NoAction },
    { CTodayEntryItem::ActionList, CTodayEntryItem::NoAction },
    { CTodayEntryItem::ActionPlay, CTodayEntryItem::ActionDownload },
    { CTodayEntryItem::ActionPlay, CTodayEntryItem::ActionPlaylist },
    { CTodayEntryItem::ActionDownload, CTodayEntryItem::ActionList },
    { CTodayEntryItem::ActionPlaylist, CTodayEntryItem::ActionList },
};

// Switching the buttons off keeps the chosen pair, so they are separate from the flag.
bool s_bActionsEnabled = true;
CTodayEntryItem::Action s_nFirstAction = CTodayEntryItem::ActionPlay;
CTodayEntryItem::Action s_nSecondAction = CTodayEntryItem::ActionPlaylist;

QFont EntryFont(bool bold)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    font.setBold(bold);
    return font;
}

// An index outside the list draws nothing, so missing pictures do not stop the row from painting.
void DrawImage(QPainter* dc, const QList<QPixmap>& images, int index, QPoint at)
{
    if (index >= 0 && index < images.size())
        dc->drawPixmap(at, images.at(index));
}

} // namespace

CTodayEntryItem::CTodayEntryItem(Focusable* record)
    : m_pRecord(record)
{
    // Replaced by the record's image in the call below. Without a record the 2 stays, which
    // DrawItem treats as a row without media. No redraw is asked for at this point.
    m_nSpareState = 2;
    UpdateItemContent(0);
}

CTodayEntryItem::~CTodayEntryItem() = default;

// Setting -1 hides both buttons, and 0 to 7 picks a pair: 4 gives play and download. Another value
// turns the buttons on but leaves the last pair in place.
void CTodayEntryItem::SetActionButtons(int setting)
{
    if (setting == -1) {
        s_bActionsEnabled = false;
        return;
    }
    s_bActionsEnabled = true;
    if (setting < 0 || setting > 7)
        return;
    s_nFirstAction = ActionPairs[setting][0];
    s_nSecondAction = ActionPairs[setting][1];
}

CTodayEntryItem::Action CTodayEntryItem::FirstAction()
{
    return s_bActionsEnabled ? s_nFirstAction : NoAction;
}

CTodayEntryItem::Action CTodayEntryItem::SecondAction()
{
    return s_bActionsEnabled ? s_nSecondAction : NoAction;
}

// Units are binary: 5242880 bytes give "5.0 MBs" and 1536 give "1.5 KBs". A size of zero or less
// gives no text, and up to 102 bytes, not above 0.1 KB, the previous text is kept.
QString CTodayEntryItem::SizeText(qint64 size, const QString& previous)
{
    if (size <= 0)
        return QString();
    const double megabytes = double(size) / double(Megabyte);
    if (megabytes >= 1.0)
        return QString::asprintf("%1.1f MBs", megabytes);
    const double kilobytes = double(size) / double(Kilobyte);
    if (kilobytes > 0.1)
        return QString::asprintf("%1.1f KBs", kilobytes);
    return previous;
}

// Leaves out hours when there are none: 3725 gives "1:02:05", 125 gives "2:05" and 45 gives
// "0:45". Zero and negative values give an empty text, and DrawItem then skips the duration.
QString CTodayEntryItem::DurationText(qint64 seconds)
{
    if (seconds >= 3600)
        return QString::asprintf(
            "%d:%.2d:%.2d", int(seconds / 3600), int(seconds % 3600 / 60), int(seconds % 60));
    if (seconds >= 60)
        return QString::asprintf("%d:%.2d", int(seconds / 60), int(seconds % 60));
    if (seconds >= 1)
        return QString::asprintf("0:%.2d", int(seconds));
    return QString();
}

// Reads the record again and returns 1 only if something shown has changed; without a record, or
// with everything equal, it returns 0 and the row is not refreshed.
int CTodayEntryItem::UpdateItemContent(int redraw)
{
    if (!m_pRecord)
        return 0;
    const qint64 size = m_pRecord->GetFieldLong(PODCAST_FILESIZE);
    const qint64 duration = m_pRecord->GetFieldLong(PODCAST_DURATION);
    const OleDateTime published = m_pRecord->GetPublicationDateTime();
    const int status = m_pRecord->GetFocusableStatus();
    const int image = m_pRecord->GetFocusableImage();
    QString title = m_pRecord->GetFocusableTitle();
    if (title.isEmpty())
        title = QStringLiteral("Title Not Available");
    title = CEpisodeListItem::CleanText(title);
    // Set before the comparison, so the sort key is up to date even when the method returns early.
    m_dtSort = published;
    // Two invalid dates count as equal, so an undated post does not look changed on each update.
    const bool sameDate = (!published.IsValid() && !m_dtPublished.IsValid())
        || (published.IsValid() && m_dtPublished.IsValid() && published == m_dtPublished);
    // m_sSpare holds the cleaned title and m_nSpareState the record's image number.
    if (title == m_sSpare && duration == m_nDuration && image == m_nSpareState && sameDate
        && size == m_nFileSize && status == m_nStatus)
        return 0;
    m_sSpare = title;
    m_nDuration = duration;
    m_nSpareState = image;
    m_dtPublished = published;
    m_nFileSize = size;
    m_nStatus = status;
    // The old text is passed in because SizeText returns it for a size too small to show.
    m_sSizeText = SizeText(size, m_sSizeText);
    m_sDurationText = DurationText(duration);
    if (redraw)
        RefreshItemColumns(true);
    return 1;
}

int CTodayEntryItem::GetItemHeight(bool)
{
    return Height;
}

int CTodayEntryItem::DrawItem(QPainter* dc, QRect rowRect, int index, const QList<LumListColumn*>&)
{
    const int left = rowRect.left();
    // QRect::right() is the last pixel inside, so one is added to get the edge the widths below
    // are measured from.
    const int right = rowRect.right() + 1;
    const int top = rowRect.top();
    m_rcItem = QRect(left, top, right - left, Height);
    const QColor text = m_bSelected ? Qt::white : Qt::black;
    QColor fill = Qt::white;
    if (m_bSelected)
        fill = QColor::fromRgb(SelectedFill);
    else if (index % 2)
        fill = QColor::fromRgb(OddFill);
    // The first 22 pixels are left unfilled; the icon or the action buttons go there.
    dc->fillRect(QRect(left + 22, top, right - left - 22, Height), fill);

    dc->save();
    const QFont titleFont = EntryFont((m_nStatus & FOCUSABLE_STATUS_UNREAD) != 0);
    dc->setFont(titleFont);
    const QFontMetrics titleMetrics(titleFont, dc->device());
    QRect title(left + 25, top + FirstLineTop, right - 5 - (left + 25), titleMetrics.height());
    // Makes room for the two buttons at the right. In a row from 0 to 300 the title ends at 260
    // instead of 295, and the first button starts at 265.
    if (m_bSelected)
        title.setRight(title.right() - 35);
    dc->setPen(text);
    dc->drawText(title, Qt::AlignLeft | Qt::AlignTop,
        titleMetrics.elidedText(
            CEpisodeListItem::ShownText(m_sSpare), Qt::ElideRight, title.width()));

    const auto& actionImages = CTodayGroupItem::ActionImages();
    const auto& buttonImages = CTodayGroupItem::ButtonImages();
    const bool media = m_nSpareState == 0 || m_nSpareState == 1;
    // Cleared on each paint, since an empty rectangle tells the mouse methods that the button is
    // not there.
    m_rcAction1 = m_rcAction2 = QRect();
    // A selected episode shows its action buttons in place of the icon. Images 0 and 1 are the
    // ones that count as media.
    if (m_bSelected && s_bActionsEnabled && media) {
        const Action actions[2] = { FirstAction(), SecondAction() };
        for (int i = 0; i < 2; ++i) {
            if (actions[i] == NoAction)
                continue;
            QRect& rect = i == 0 ? m_rcAction1 : m_rcAction2;
            rect = QRect(left - 1, top + 1 + 17 * i, 17, 16);
            const bool hot = i == 0 ? m_bAction1Hot : m_bAction2Hot;
            const bool pressed = i == 0 ? m_bAction1Pressed : m_bAction2Pressed;
            const ActionSpec& spec = Actions[actions[i]];
            // The picture sinks by one pixel only while the pointer is still on the pressed
            // button, so sliding off shows that a release there does nothing.
            DrawImage(dc, actionImages, hot ? spec.m_nHotImage : spec.m_nImage,
                rect.topLeft() + QPoint(0, pressed && hot ? 1 : 0));
        }
    } else if (m_nSpareState >= 0) {
        DrawImage(dc, CEpisodeListItem::RowIcons(), m_nSpareState, QPoint(left - 1, top + 2));
    }
    m_rcMarkRead = m_rcDelete = QRect();
    if (m_bSelected) {
        m_rcMarkRead = QRect(right - 35, top + 2, 16, 17);
        m_rcDelete = QRect(right - 18, top + 2, 16, 17);
        DrawImage(dc, buttonImages, m_bMarkReadHot ? 6 : 4,
            m_rcMarkRead.topLeft() + QPoint(0, m_bMarkReadPressed ? 1 : 0));
        DrawImage(dc, buttonImages, m_bDeleteHot ? 7 : 5,
            m_rcDelete.topLeft() + QPoint(0, m_bDeletePressed ? 1 : 0));
    }

    // Second line: age, size, duration.
    const QFont normal = EntryFont(false);
    dc->setFont(normal);
    const QFontMetrics metrics(normal, dc->device());
    // The second line starts four pixels under the title. Text drawn at a point sits on its
    // baseline, hence the ascent added to y below.
    const int y = title.bottom() + 1 + 4;
    int x = title.left();
    if (m_dtPublished.IsValid()) {
        QString age = LumtekDateTime::GetAgo_COleDateTime(m_dtPublished, 0, 1, 1, 1).toLower();
        // Shortens the age to save width: "5 minutes" becomes "5 mins".
        age.replace(QStringLiteral("minute"), QStringLiteral("min"));
        dc->setPen(m_bSelected ? QColor(Qt::white) : QColor::fromRgb(AgeColour));
        dc->drawText(QPoint(x, y + metrics.ascent()), age);
        x += metrics.horizontalAdvance(age);
    }
    x += 6;
    if (!m_sSizeText.isEmpty()) {
        dc->setPen(m_bSelected ? QColor(Qt::white) : QColor::fromRgb(SizeColour));
        dc->drawText(QPoint(x, y + metrics.ascent()), m_sSizeText);
        x += metrics.horizontalAdvance(m_sSizeText) + 6;
    } else if (!m_dtPublished.IsValid()) {
        x += 11;
    }
    // The duration comes last and gets whatever width is left: it is cut with an ellipsis, or left
    // out when the line is already full.
    if (!m_sDurationText.isEmpty() && x < right) {
        dc->setPen(m_bSelected ? QColor(Qt::white) : QColor::fromRgb(DurationColour));
        const QString shown = metrics.elidedText(m_sDurationText, Qt::ElideRight, right - x);
        if (!shown.isEmpty())
            dc->drawText(QPoint(x, y + metrics.ascent()), shown);
    }
    dc->restore();
    return Height;
}

void CTodayEntryItem::Repaint(const QRect& rect)
{
    // The margin is wider at the bottom to cover a picture drawn one pixel lower while pressed. A
    // row that is in no list has nothing to repaint.
    if (m_pList)
        m_pList->update(rect.adjusted(-1, -1, 1, 2));
}

// Repaints only when the pointer enters or leaves the button, not on each move inside it.
void CTodayEntryItem::Track(const QRect& rect, bool* hot, int x, int y)
{
    if (rect.isEmpty())
        return;
    const bool inside = rect.contains(x, y);
    if (inside != *hot) {
        *hot = inside;
        Repaint(rect);
    }
}

int CTodayEntryItem::OnItemMouseMove(int x, int y)
{
    Track(m_rcAction1, &m_bAction1Hot, x, y);
    Track(m_rcAction2, &m_bAction2Hot, x, y);
    Track(m_rcMarkRead, &m_bMarkReadHot, x, y);
    Track(m_rcDelete, &m_bDeleteHot, x, y);
    if (m_pList) {
        const bool anyHot = m_bAction1Hot || m_bAction2Hot || m_bMarkReadHot || m_bDeleteHot;
        // Over a button the list is given no record, so the post's tooltip does not compete with
        // the button.
        m_pList->ShowItemTooltip(anyHot ? nullptr : m_pRecord, x, y);
    }
    return 1;
}

// Clears the hot flags only. A pressed button stays pressed until OnItemLButtonUp ends the click.
int CTodayEntryItem::OnItemMouseLeave(int, int)
{
    for (auto [hot, rect] : { std::pair { &m_bAction1Hot, m_rcAction1 },
             std::pair { &m_bAction2Hot, m_rcAction2 }, std::pair { &m_bMarkReadHot, m_rcMarkRead },
             std::pair { &m_bDeleteHot, m_rcDelete } }) {
        if (*hot) {
            *hot = false;
            Repaint(rect);
        }
    }
    return 1;
}

int CTodayEntryItem::OnItemLButtonDown(int x, int y)
{
    const auto press = [&](const QRect& rect, bool* pressed, int grow) {
        if (!rect.isEmpty() && rect.adjusted(-grow, -grow, grow, grow).contains(x, y)) {
            *pressed = true;
            Repaint(rect);
        }
    };
    // The action buttons accept a press up to two pixels outside their picture. The two grown
    // areas overlap, so a press at top + 16 marks both; the release is tested against the exact
    // rectangles, and there only the first one contains the point.
    press(m_rcAction1, &m_bAction1Pressed, 2);
    press(m_rcAction2, &m_bAction2Pressed, 2);
    press(m_rcMarkRead, &m_bMarkReadPressed, 0);
    press(m_rcDelete, &m_bDeletePressed, 0);
    // The list still selects the row, but a click never toggles anything here.
    return 1;
}

int CTodayEntryItem::OnItemLButtonUp(int x, int y)
{
    // A click counts only if the button was pressed and the pointer is still on it. All four flags
    // are cleared before any command runs, so no button stays down whatever the command does.
    const auto release = [&](const QRect& rect, bool* pressed) {
        if (!*pressed)
            return false;
        *pressed = false;
        Repaint(rect);
        return rect.contains(x, y);
    };
    const bool action1 = release(m_rcAction1, &m_bAction1Pressed);
    const bool action2 = release(m_rcAction2, &m_bAction2Pressed);
    const bool markRead = release(m_rcMarkRead, &m_bMarkReadPressed);
    const bool remove = release(m_rcDelete, &m_bDeletePressed);
    if (!m_pRecord)
        return 1;
    for (auto [chosen, action] :
        { std::pair { action1, FirstAction() }, std::pair { action2, SecondAction() } }) {
        if (chosen && action != NoAction)
            GlobalResourceCtrl::InterpretGUICommand(
                Actions[action].m_nCommand, m_pRecord, nullptr, nullptr);
    }
    // Uses the status copied by the last UpdateItemContent; a post that is already read is not
    // sent again.
    if (markRead && (m_nStatus & FOCUSABLE_STATUS_UNREAD))
        PostCtrl::UpdateFocusables(
            m_pRecord, nullptr, FOCUSABLE_STATUS_READ, FOCUSABLE_STATUS_UNREAD);
    if (remove && !m_pRecord->IsFocusableDeleted())
        PostCtrl::DeleteFocusables(m_pRecord, nullptr, 1, 0);
    return 1;
}
