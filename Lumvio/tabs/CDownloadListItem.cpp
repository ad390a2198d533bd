/*
 * Turns an activity record into the texts, percentage and icon numbers of one row, and paints them
 * as a band. UpdateItemContent does the reading: it loads the record, works out size, percentage
 * and remaining time, stores them in members and reports whether the row now differs. DrawItem
 * works from those members and reads no record, so a new row has no texts until UpdateItemContent
 * has run. Height and drawing rest on one set of fonts shared by the rows, so the height reported
 * and the height painted agree as long as both were asked for the same screen density.
 */
#include "tabs/CDownloadListItem.h"

#include "controls/FontCtrl.h"
#include "database/RelationIds.h"
#include "download/DownloadConstants.h"
#include "framework/Focusable.h"
#include "resources/LumvioSkin.h"
#include "tabs/CEpisodeListItem.h"
#include "tabs/CLumvioListCtrl.h"
#include "tabs/DownloadsTabConstants.h"
#include "utilities/Utility.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>
#include <limits>

namespace {

// The engine holds the received count of the stored 32-bit field here once a download
// passes 2 GiB; its percentage (field 6) stays right.
constexpr qint64 ReceivedCap = std::numeric_limits<int>::max();
constexpr qint64 KB = 1024;
// SizeText changes units above this size: exactly 1048576 bytes still reads as 1024 KBs, one byte
// more as 1.0 MBs.
constexpr qint64 MB = 1048576;

// Fonts shared by every row, made on the first row drawn and again when a row is drawn
// on a device of another density (the window moved to another screen).
struct RowFonts {
    FontCtrl m_Title;
    FontCtrl m_Plain;
    FontCtrl m_Small;
    // The vertical density the fonts were last made for; 0 stands for none yet.
    int m_nDpi = 0;
    RowFonts()
    {
        m_Title.SetFontInfo(QStringLiteral("Tahoma"), 8, 1, 0, 0, 0);
        m_Plain.SetFontInfo(QStringLiteral("Tahoma"), 8, 0, 0, 0, 0);
        m_Small.SetFontInfo(QStringLiteral("Tahoma"), 7, 0, 0, 0, 0);
    }
    void Create(QPaintDevice* device)
    {
        // A null device leaves the fonts as they are. The same density returns early, since
        // DrawItem calls this for every row it paints.
        if (!device || (m_nDpi == device->logicalDpiY() && m_Title.IsCreated()))
            return;
        m_nDpi = device->logicalDpiY();
        for (FontCtrl* font : { &m_Title, &m_Plain, &m_Small })
            font->CreateFontW(device);
    }
    int BandHeight() const;
};

// A function's static is made on the first call, not while the program loads, when main has not
// yet constructed its QApplication.
RowFonts& Fonts()
{
    static RowFonts fonts;
    return fonts;
}

// The band's places were chosen for texts 13 pixels high; a taller font (another face, a
// denser screen) makes the band taller by what its three lines need.
constexpr int LinesTop = 6;
constexpr int LineGap = 5;
constexpr int LinesBottomMargin = 7;
// The widest status a download shows, for the width of the bar's column.
constexpr char WidestStatus[] = "Downloading at 9999.9 KBs/sec";
// The least width of the bar's column; DrawItem widens it when WidestStatus needs more.
constexpr int BarColumnWidth = 190;
// Kept free at the row's right edge. It is added to the column's width, so the bar is the column
// less this margin.
constexpr int RightMargin = 10;
constexpr int TitleGap = 10;
constexpr int LinesGap = 50;

// With texts 13 pixels high the sum is 6 + 13 + 5 + 13 + 5 + 13 + 7 = 62; at 16 pixels it is 71
// and the band grows. Smaller fonts do not shrink it. Before the fonts are made there is nothing
// to measure, and the fixed height stands.
int RowFonts::BandHeight() const
{
    if (!m_Title.IsCreated())
        return DOWNLOADS_ROW_HEIGHT;
    const int title = QFontMetrics(*m_Title.GetFont()).height();
    const int plain = QFontMetrics(*m_Plain.GetFont()).height();
    return qMax(DOWNLOADS_ROW_HEIGHT,
        LinesTop + title + LineGap + plain + LineGap + plain + LinesBottomMargin);
}

// A text's width as the painter draws it, rounded up: a text given a pixel less than it
// takes would be cut with an ellipsis.
int TextWidth(QPainter* dc, const QString& text)
{
    // Measures in the painter's current font, so the caller sets that first. A width of 100.2
    // becomes 101.
    return int(std::ceil(QFontMetricsF(dc->font(), dc->device())
                             .horizontalAdvance(CEpisodeListItem::ShownText(text))));
}

// The texts are drawn with mnemonic processing: "&&" shows one "&". Cut with an ellipsis
// only when the text is wider than its room, measured with the same font and device.
void DrawLine(
    QPainter* dc, const QRect& rect, const QString& text, QRgb colour, int align = Qt::AlignLeft)
{
    // QColor ignores the alpha of a QRgb, so a plain 0xRRGGBB value comes out opaque.
    dc->setPen(QColor(colour));
    const QString plain = CEpisodeListItem::ShownText(text);
    const QString shown = TextWidth(dc, text) <= rect.width()
        ? plain
        : QFontMetricsF(dc->font(), dc->device())
              .elidedText(plain, Qt::ElideRight, qreal(qMax(0, rect.width())));
    dc->drawText(rect, align | Qt::AlignTop | Qt::TextSingleLine, shown);
}

// The total picks the unit and the state picks the form: a failed download shows both counts
// without a percentage, a finished one (or one paused before anything arrived) the total alone,
// the others all three. Half of 1048576 bytes gives "512/1024 KBs (50%)". A total below 1024 bytes
// fits no form, and the text of the last refresh is handed back.
QString SizeText(int failed, const QString& status, qint64 received, qint64 total, int percent,
    const QString& previous)
{
    const qint64 totalKB = total / KB;
    const qint64 receivedKB = received / KB;
    const double totalMB = double(total) / double(MB);
    const double receivedMB = double(received) / double(MB);
    const bool downloaded = status == QLatin1String(DOWNLOADS_TEXT_DOWNLOADED);
    const bool paused = status == QLatin1String(DOWNLOADS_TEXT_PAUSED);
    if (failed) {
        if (total <= MB && totalKB > 0)
            return QString::asprintf("%lld/%lld KBs", receivedKB, totalKB);
        if (total > MB && totalMB > 0)
            return QString::asprintf("%1.1f/%1.1f MBs", receivedMB, totalMB);
        return previous;
    }
    if (total <= MB && totalKB > 0) {
        // Whole kilobytes are compared here, so up to 1023 received bytes count as nothing yet;
        // the MB branch compares a fraction, where a single byte already counts.
        if (downloaded || (paused && receivedKB == 0))
            return QString::asprintf("%lld KBs", totalKB);
        return QString::asprintf("%lld/%lld KBs (%d%%)", receivedKB, totalKB, percent);
    }
    if (total > MB && totalMB > 0) {
        if (downloaded || (paused && receivedMB == 0))
            return QString::asprintf("%1.1f MBs", totalMB);
        return QString::asprintf("%1.1f/%1.1f MBs (%d%%)", receivedMB, totalMB, percent);
    }
    return previous;
}

} // namespace

// Takes just the kind from the record; the icons and the remaining time depend on it. A null
// activity leaves it 0.
CDownloadListItem::CDownloadListItem(Focusable* activity)
    : m_pActivity(activity)
{
    if (activity)
        m_bDownload = activity->GetFieldInt(ACTIVITY_TYPE) == ACTIVITY_TYPE_DOWNLOAD ? 1 : 0;
}

CDownloadListItem::~CDownloadListItem() = default;

const QList<QPixmap>& CDownloadListItem::SmallIcons()
{
    // Loaded on the first call and kept for all rows. The skin is loaded before the image is asked
    // for by its path.
    static const QList<QPixmap> images = [] {
        LoadLumvioSkin();
        QList<QPixmap> loaded;
        Utility::GetTrueColorImageList(loaded,
            QStringLiteral(":/bitmaps/%1.png").arg(DOWNLOADS_ROW_ICONS_BITMAP),
            DOWNLOADS_ICON_SIZE);
        return loaded;
    }();
    return images;
}

// A row outside a list has no device to make fonts for; its height then comes from the fonts other
// rows have made, or is the fixed one.
int CDownloadListItem::GetItemHeight(bool)
{
    RowFonts& fonts = Fonts();
    if (m_pList)
        fonts.Create(m_pList);
    return fonts.BandHeight();
}

int CDownloadListItem::OnItemMouseMove(int x, int y)
{
    return CLumvioListItem::OnItemMouseMove(x, y);
}

// 45 gives "0:45 remains", 125 gives "2:05 remains" and 3725 gives "1:02:05 remains".
QString CDownloadListItem::RemainingText(qint64 seconds)
{
    if (seconds <= 0)
        return QString();
    if (seconds < 60)
        return QString::asprintf("0:%.2lld remains", seconds);
    if (seconds / 60 < 60)
        return QString::asprintf("%lld:%.2lld remains", seconds / 60, seconds % 60);
    return QString::asprintf(
        "%lld:%.2lld:%.2lld remains", seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

// Copies the shown values, refills them from the record and compares the two, so that an unchanged
// record causes no repaint. Without a record it returns 0 and leaves the row as it was.
int CDownloadListItem::UpdateItemContent(int redraw)
{
    Focusable* record = m_pActivity;
    if (!record)
        return 0;
    const double oldSpeed = m_dSpeed;
    const QString oldStatus = m_sStatusText;
    const QString oldSize = m_sSizeText;
    const int oldPercent = m_nPercent;
    const QString oldAddress = m_sAddress;
    const QString oldTitle = m_sTitle;
    const QString oldRemaining = m_sRemainingText;
    const int oldPlaylistMark = m_bPlaylistMark;
    const int oldOrderKey = m_nOrderKey;

    // Kept until the fields are read: the Release further down is made only if one of these two
    // calls succeeded.
    const bool loaded = record->IsFullyLoaded(1) || record->LoadFocusable(nullptr, 1);

    // The options are stored as text; an empty or non-numeric one converts to 0 and so gives no
    // mark.
    m_bPlaylistMark
        = (record->GetFieldString(ACTIVITY_OPTION, 0).toInt() & DOWNLOADS_OPTION_PLAYLIST) ? 1 : 0;
    m_bIPodMark = record->GetFieldString(ACTIVITY_PLAYLISTNAME, 0).isEmpty() ? 0 : 1;
    m_nStatusBits = record->GetFocusableStatus();
    m_nOrderKey = record->GetFieldInt(ACTIVITY_SORTKEY);
    m_nSortNumber = m_nOrderKey;

    const QString address = record->GetFieldString(ACTIVITY_ADDRESS, 0);
    const QString description = record->GetFieldString(ACTIVITY_DESCRIPTION, 0);
    // Cleaning makes several passes over the text, so it is skipped while the raw text equals that
    // of the last refresh.
    if (description != m_sRawDescription || m_sDescription.isEmpty()) {
        m_sRawDescription = description;
        m_sDescription = CEpisodeListItem::CleanText(description, 1);
    }
    QString title = record->GetFieldString(ACTIVITY_TITLE, 0);
    // Leading blanks go first, so that a title of nothing but blanks counts as empty and the
    // address takes its place.
    while (!title.isEmpty() && title.front().isSpace())
        title.remove(0, 1);
    if (title.isEmpty())
        title = address;
    if (title != m_sRawTitle || m_sTitle.isEmpty()) {
        m_sRawTitle = title;
        m_sTitle = CEpisodeListItem::CleanText(title, 1);
    }
    m_sAddress = address;
    // The address is not cleaned, but DrawLine folds "&&" into "&", so a single one is doubled
    // here: "a&b" is kept as "a&&b".
    m_sAddress.replace(u'&', QStringLiteral("&&"));

    m_dSpeed = record->GetFieldDouble(ACTIVITY_SPEED);
    qint64 received = qMax(0, record->GetFieldInt(ACTIVITY_BYTES));
    const qint64 total = record->GetFieldLong(ACTIVITY_TOTALSIZE);
    const QString status = record->GetFieldString(ACTIVITY_STATUSTEXT, 0);
    bool capped = false;
    if (status == QLatin1String(DOWNLOADS_TEXT_DOWNLOADED)) {
        // A finished download counts as complete whatever byte count the record holds, which makes
        // the percentage 100 for a known total.
        received = total;
    } else if (received == ReceivedCap && total > ReceivedCap) {
        // Past 2 GiB the count is frozen at its cap; the engine's percentage is not.
        received = total * qBound(0, record->GetFieldInt(ACTIVITY_PERCENT), 100) / 100;
        // A total of 4294967296 at 75 percent gives 3221225472 bytes. The flag keeps the
        // percentage from being worked out again from this estimate.
        capped = true;
    }
    if (capped) {
        m_nPercent = qBound(0, record->GetFieldInt(ACTIVITY_PERCENT), 100);
    } else {
        // Cut, not rounded: 999 of 1000 bytes is 99. A total of 0 gives 0 instead of a division by
        // zero.
        m_nPercent = total > 0 ? int(double(received) / double(total) * 100.0) : 0;
        // The result is written back to the record. The capped case does not write, because there
        // this field is the source.
        record->SetValueInt(ACTIVITY_PERCENT, m_nPercent, 1);
    }

    m_sRemainingText.clear();
    // The floor of 0.1 keeps a stalled download from showing an endless time and the division
    // below from meeting zero.
    if (m_bDownload && m_dSpeed >= 0.1 && m_nPercent < 100
        && status != QLatin1String(DOWNLOADS_TEXT_PAUSED)
        && status != QLatin1String(DOWNLOADS_TEXT_CANCELLED)) {
        // With 5242880 bytes left at 50 KBs/sec, 5120 / 50 is cut to 102 seconds, shown as "1:42
        // remains". With a total of 0 the result is not positive and the text stays empty.
        const auto seconds = qint64(double((total - received) / KB) / m_dSpeed);
        m_sRemainingText = RemainingText(seconds);
    }

    // The old text goes in as the fallback, so a record without a usable total keeps the last size
    // shown.
    m_sSizeText = SizeText(record->GetFieldInt(ACTIVITY_STATE) == ACTIVITY_STATE_FAILED, status,
        received, total, m_nPercent, m_sSizeText);

    if (status == QLatin1String(DOWNLOADS_TEXT_DOWNLOADING)) {
        m_nIcon = DOWNLOADS_ICON_DOWNLOADING;
        m_bDownloading = 1;
        m_sStatusText = QString::asprintf("Downloading at %1.1f KBs/sec", m_dSpeed);
    } else {
        m_nIcon = status == QLatin1String(DOWNLOADS_TEXT_DOWNLOADED) ? DOWNLOADS_ICON_DOWNLOADED
                                                                     : DOWNLOADS_ICON_STOPPED;
        m_bDownloading = 0;
        m_sStatusText = status;
    }

    if (loaded)
        record->Release(nullptr);

    // The speed is compared as it is, not as shown, so a change too small for its one decimal
    // still counts.
    if (m_dSpeed == oldSpeed && m_sStatusText == oldStatus && m_sSizeText == oldSize
        && m_nPercent == oldPercent && m_sAddress == oldAddress && m_sTitle == oldTitle
        && m_sRemainingText == oldRemaining && m_bPlaylistMark == oldPlaylistMark
        && m_nOrderKey == oldOrderKey)
        return 0;
    if (redraw)
        RefreshItemColumns(true);
    return 1;
}

// Lays out three lines of text on the left and the bar's column on the right. The variable right
// is one past the last pixel while QRect::right() is the last pixel itself, hence the many ones
// added and taken away. TextWidth and DrawLine use the painter's font, so each change of font must
// come before the texts it is for.
int CDownloadListItem::DrawItem(
    QPainter* dc, QRect rowRect, int index, const QList<LumListColumn*>&)
{
    RowFonts& fonts = Fonts();
    fonts.Create(dc->device());
    const int height = fonts.BandHeight();
    const int left = rowRect.left();
    const int top = rowRect.top();
    const int right = rowRect.right() + 1;
    // Two pixels stay free on the right: a row from 0 to 599 gives an item from 0 to 597.
    m_rcItem = QRect(QPoint(left, top), QPoint(right - 2 - 1, top + height - 1));

    if (m_bDownload) {
        const QList<QPixmap>& icons = SmallIcons();
        // Passes over a number without an image, such as the -1 m_nIcon holds before the first
        // refresh.
        const auto drawIcon = [&](int image, int x, int y) {
            if (image >= 0 && image < icons.size())
                dc->drawPixmap(x, y, icons.at(image));
        };
        drawIcon(m_nIcon, left + 2, top + 2);
        if (m_bPlaylistMark)
            drawIcon(DOWNLOADS_ICON_PLAYLIST, left + 3, top + 24);
        if (m_bIPodMark)
            drawIcon(DOWNLOADS_ICON_IPOD, left + 3, top + 46);
    }

    const QRect background = m_rcItem.adjusted(24, 0, 0, 0);
    if (m_bSelected) {
        dc->fillRect(background, QColor(DOWNLOADS_CLR_SELECTED));
        dc->setPen(QColor(DOWNLOADS_CLR_SELECTED_EDGE));
        dc->setBrush(Qt::NoBrush);
        // With a one-pixel pen Qt draws the right and bottom edges one pixel outside the
        // rectangle, so it is shrunk to keep the frame on the background.
        dc->drawRect(background.adjusted(0, 0, -1, -1));
    } else {
        dc->fillRect(background, QColor(index % 2 ? 0xFFFFFF : DOWNLOADS_CLR_EVEN));
    }

    const QFont before = dc->font();

    // The bar's column is as wide as the widest status needs, and never narrower than
    // chosen; the texts on the left end where it begins.
    dc->setFont(*fonts.m_Plain.GetFont());
    const int plainHeight = dc->fontMetrics().height();
    const int column
        = qMax(BarColumnWidth, TextWidth(dc, QLatin1String(WidestStatus))) + RightMargin;
    // With right at 600 and a widest status of no more than 190 pixels, the column is 200 wide and
    // begins at 400; the title ends at 389 and the bar runs from 400 to 589.
    const int columnLeft = right - column;

    // Size and remaining time stand on line 2, right-aligned beside the bar's column.
    const int sizeWidth = TextWidth(dc, m_sSizeText);
    const int remainingWidth = m_sRemainingText.isEmpty() ? 0 : TextWidth(dc, m_sRemainingText);

    dc->setFont(*fonts.m_Title.GetFont());
    const int titleHeight = dc->fontMetrics().height();
    const QRect title(QPoint(left + 30, top + LinesTop),
        QPoint(columnLeft - TitleGap - 1, top + LinesTop + titleHeight - 1));
    DrawLine(dc, title, m_sTitle, DOWNLOADS_CLR_TEXT);

    dc->setFont(*fonts.m_Plain.GetFont());
    const int line2Top = title.bottom() + 1 + LineGap;
    // An empty address still takes a line, so the description does not move up.
    const int line2Height = m_sAddress.isEmpty() ? titleHeight : plainHeight;
    const int line2Bottom = line2Top + line2Height;
    const QRect size(right - RightMargin - sizeWidth,
        line2Bottom - (m_sSizeText.isEmpty() ? titleHeight : plainHeight), sizeWidth,
        m_sSizeText.isEmpty() ? titleHeight : plainHeight);
    const QRect remaining(
        size.left() - 10 - remainingWidth, line2Bottom - plainHeight, remainingWidth, plainHeight);
    // Lines 2 and 3 end where the bar's column begins, less a gap, and line 2 before the
    // size and remaining time too.
    const int linesRight = columnLeft - LinesGap;
    const int line2Right = qMin(
        linesRight, (m_sRemainingText.isEmpty() ? size.left() : remaining.left()) - TitleGap);
    // In a narrow list the room can come out negative; it is then 0.
    const QRect line2(left + 30, line2Top, qMax(0, line2Right - left - 30), line2Height);
    if (!m_sAddress.isEmpty())
        DrawLine(dc, line2, m_sAddress, DOWNLOADS_CLR_ADDRESS);
    const int line3Height = m_sDescription.isEmpty() ? titleHeight : plainHeight;
    const QRect line3(
        left + 30, line2.bottom() + 1 + LineGap, qMax(0, linesRight - left - 30), line3Height);
    DrawLine(dc, line3, m_sDescription, DOWNLOADS_CLR_TEXT);

    // The progress bar: a grey box, filled in proportion and at least one pixel wide.
    m_rcBar = QRect(QPoint(columnLeft, top + LinesTop),
        QPoint(right - RightMargin - 1, top + LinesTop + qMax(14, plainHeight + 1) - 1));
    dc->fillRect(m_rcBar, Qt::white);
    dc->setPen(QColor(DOWNLOADS_CLR_BAR_EDGE));
    dc->setBrush(Qt::NoBrush);
    dc->drawRect(m_rcBar.adjusted(0, 0, -1, -1));
    m_rcBarFill = QRect();
    if (m_nPercent > 0) {
        // In a box 190 wide, 50 percent puts end at left + 95 and fills the columns left + 2 to
        // left + 94. At 1 percent end is left + 1, before start, and that one column is filled.
        const int start = m_rcBar.left() + 2;
        const int end = m_rcBar.left() + m_rcBar.width() * qMin(m_nPercent, 100) / 100;
        // A fill that would be empty is the one pixel column at its end.
        const int first = end > start ? start : end;
        const int last = end > start ? end - 1 : end;
        m_rcBarFill = QRect(QPoint(first, m_rcBar.top() + 2), QPoint(last, m_rcBar.bottom() - 2));
        dc->fillRect(m_rcBarFill,
            QColor(m_bDownloading ? DOWNLOADS_CLR_BAR_ACTIVE : DOWNLOADS_CLR_BAR_IDLE));
    }
    if (m_nStatusBits & ACTIVITY_STATUS_NO_RANGES) {
        dc->setFont(*fonts.m_Small.GetFont());
        dc->setPen(QColor(DOWNLOADS_CLR_NO_RESUME));
        dc->drawText(m_rcBar.translated(0, 1), Qt::AlignCenter | Qt::TextSingleLine,
            QStringLiteral("resume not supported"));
        // The size, remaining time and status were measured in the plain font and would not match
        // their rectangles in the small one.
        dc->setFont(*fonts.m_Plain.GetFont());
    }

    DrawLine(dc, size, m_sSizeText, DOWNLOADS_CLR_TEXT, Qt::AlignRight);
    if (!m_sRemainingText.isEmpty())
        DrawLine(dc, remaining, m_sRemainingText, DOWNLOADS_CLR_REMAINING, Qt::AlignRight);
    const QRect status(
        columnLeft, line3.bottom() + 1 - plainHeight, column - RightMargin, plainHeight);
    DrawLine(dc, status, m_sStatusText, DOWNLOADS_CLR_TEXT, Qt::AlignRight);

    dc->setFont(before);
    return height;
}
