/*
 * Lays out and paints the playlist window: the video or episode details, the rows, the title strip
 * and the status line. A resize works out the rectangles first, and painting then draws whichever
 * areas are not empty, so an empty rectangle is how an area or button is switched off. Painting
 * also writes state back: row, link and time rectangles, the width of the duration column, and the
 * scroll offsets with their limits. The current row, the row list and the paging counters are read
 * here under the panel lock, and small values are copied out before the slower drawing.
 */
#include "player/widgets/PlayListCtrl.h"

#include "framework/Preferences.h"
#include "player/PlayerEngine.h"
#include "player/widgets/PlayListConstants.h"
#include "player/widgets/PlayerSkinImages.h"
#include "shell/LumvioFrameManager.h"
#include "utilities/LumtekDateTime.h"
#include "utilities/LumtekHTMLCtrl.h"
#include "utilities/Utility.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

using namespace PlayListConstants;

namespace {

QFont Tahoma(int points, bool bold)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

// Text flags of a single line cut with an ellipsis; "&&" shows as "&".
constexpr int LineFlags = Qt::TextSingleLine | Qt::TextShowMnemonic | Qt::AlignVCenter;

// Draws one line of text, cut to the width of the rectangle. A negative width, as when a duration
// column is wider than its row, counts as zero.
void DrawLine(QPainter& dc, const QRect& rect, int flags, const QString& text)
{
    const QFontMetrics metrics(dc.font());
    QString shown = text;
    // Each "&&" becomes one placeholder character while the text is cut. Otherwise the cut could
    // fall between the two ampersands, and the single one left would be taken as a mnemonic mark
    // and vanish.
    shown.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    shown = metrics.elidedText(shown, Qt::ElideRight, std::max(0, rect.width()));
    shown.replace(u'\x01', QStringLiteral("&&"));
    dc.drawText(rect, flags, shown);
}

// The end x2 is exclusive, and nothing is drawn when it does not lie beyond x1. VLine treats y2 in
// the same way.
void HLine(QPainter& dc, int x1, int x2, int y, const QColor& colour)
{
    if (x2 > x1)
        dc.fillRect(x1, y, x2 - x1, 1, colour);
}

void VLine(QPainter& dc, int x, int y1, int y2, const QColor& colour)
{
    if (y2 > y1)
        dc.fillRect(x, y1, 1, y2 - y1, colour);
}

// The rectangle of edges (l, t, r, b), right and bottom exclusive as the layout gives them.
QRect Edges(int l, int t, int r, int b)
{
    // QRect takes its second corner as inclusive, hence the minus one. Edges(0, 0, 10, 5) is 10
    // wide, but its right() is 9, so code that needs the exclusive edge back writes right() + 1.
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

} // namespace

int PlayListCtrl::ViewMode()
{
    // Without a main window the panel lays itself out as in the Full mode.
    const int mode = LumvioFrameManager::GetCurrentViewMode();
    return mode < 0 ? 0 : mode;
}

// Modes 0 and 4 have a video area and title strip. In the other modes LayoutAreas gives the list
// the whole width.
bool PlayListCtrl::IsVideoAreaShownInMode()
{
    const int mode = ViewMode();
    return mode == 0 || mode == 4;
}

bool PlayListCtrl::IsInfoAreaShown()
{
    return ViewMode() != 1 && !m_bHideInfo && GetCurrentRowIndex() >= 0;
}

// Takes no lock itself; DrawRows calls it with the panel lock held. With no list laid out the page
// size is 0 and the answer is false.
bool PlayListCtrl::NeedsListScrollBar() const
{
    return m_nRowsPerPage > 0 && m_aRows.size() > m_nRowsPerPage;
}

void PlayListCtrl::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const int R = width();
    const int B = height();
    // These two rectangles depend on the window size alone, so LayoutAreas leaves them as they
    // are.
    m_rcStatus = Edges(10, B - STATUS_HEIGHT, R - 1, B);
    m_rcListScroll = Edges(R - 11, 0, R - 2, B - 18);
    // Must come before the scroll corrections below, which need the new page size and picture
    // height. It takes the panel lock itself, so it is called before the lock is taken here.
    LayoutAreas();
    LockPanel();
    const int count = int(m_aRows.size());
    // A taller window could leave blank space under the last row. With 50 rows, a page of 20 and
    // first row 40, the first row moves back to 30 so that the last page is full.
    if (count - m_nRowsPerPage < m_nFirstVisible && count > m_nRowsPerPage)
        m_nFirstVisible = count - m_nRowsPerPage;
    UnLockPanel();
    // Uses the content height from the last painting. DrawInfoArea measures the text again at the
    // new width and limits the offset once more.
    m_nInfoOffset = std::clamp(m_nInfoOffset, 0, std::max(0, m_nInfoTotal - m_rcPicture.height()));
    update();
}

// The order matters: the title strip ends where the list begins, the video takes its width from
// the strip, and the picture lies inside the video. With a width of 800 and a list of 250, the
// list starts at 550 and the strip and video end at 549.
void PlayListCtrl::LayoutAreas()
{
    const int R = width();
    const int B = height();
    if (IsVideoAreaShownInMode()) {
        if (m_bListBesideVideo) {
            m_rcList = Edges(R - m_nListWidth, 0, R, B - STATUS_HEIGHT);
            m_rcTitleStrip = Edges(10, B - 38, m_rcList.left() - 1, B - STATUS_HEIGHT);
        } else {
            m_rcList = QRect();
            m_rcTitleStrip = Edges(10, B - 38, R, B - STATUS_HEIGHT);
        }
        m_rcVideo = Edges(0, 0, m_rcTitleStrip.right() + 1, B - 36);
    } else {
        m_rcList = Edges(0, 0, R, B - STATUS_HEIGHT);
        m_rcTitleStrip = QRect();
        m_rcVideo = QRect();
    }
    LockPanel();
    // Counts whole rows only. Zero stands for no list, and it also keeps the scroll bar away.
    m_nRowsPerPage = m_rcList.isEmpty() ? 0 : m_rcList.height() / ROW_PITCH;
    UnLockPanel();
    // With the controls hidden the picture takes the whole window, whatever the mode, and
    // paintEvent draws nothing else.
    if (LumvioFrameManager::GetControlsHidden())
        m_rcPicture = rect();
    else if (!m_rcVideo.isEmpty())
        m_rcPicture = Edges(
            m_rcVideo.left() + 2, m_rcVideo.top() + 1, m_rcVideo.right(), m_rcVideo.bottom());
    else
        m_rcPicture = QRect();
    m_pVideoFrame->SetPictureRect(m_rcPicture);
    // A bar 12 pixels wide, 4 pixels in from the right edge of the picture and 5 from its top and
    // bottom.
    m_rcInfoScroll = m_rcPicture.isEmpty()
        ? QRect()
        : Edges(m_rcPicture.right() + 1 - 16, m_rcPicture.top() + 5, m_rcPicture.right() + 1 - 4,
            m_rcPicture.bottom() + 1 - 5);
    if (m_rcTitleStrip.isEmpty() || ViewMode() == 3) {
        m_rcButtonTheatre = QRect();
        m_rcButtonList = QRect();
    } else {
        const int r = m_rcTitleStrip.right() + 1;
        const int t = m_rcTitleStrip.top();
        // Two buttons of 16 by 14 pixels with a gap of 4 between them, placed from the right end
        // of the strip.
        m_rcButtonTheatre = Edges(r - 38, t + 3, r - 22, t + 17);
        m_rcButtonList = Edges(r - 18, t + 3, r - 2, t + 17);
    }
}

// Fills the texts that DrawInfoArea shows. A null entry leaves them all blank.
void PlayListCtrl::SetInfoItem(Focusable* entry)
{
    m_pInfoEntry = entry;
    for (QString& text : m_aInfo)
        text.clear();
    // The old link areas belong to the previous entry's text. They stay empty until the next
    // painting of the details sets them again.
    for (QRect& link : m_aLinkRects)
        link = QRect();
    if (entry) {
        // "+" stays a plus: titles such as "C++ Weekly" are shown as written.
        QString title = LumtekHTMLCtrl::URLDecode(entry->GetFieldString(ENTRY_TITLE, 0), 0);
        title = LumtekHTMLCtrl::EscapeHTML(Utility::ClearWhiteSpaces(title));
        QString description = entry->GetFieldString(ENTRY_DESCRIPTION, 0);
        if (description.isEmpty())
            description = QStringLiteral("Not available");
        description = Utility::ClearWhiteSpaces(
            LumtekHTMLCtrl::EscapeHTML(LumtekHTMLCtrl::URLDecode(description, 0)));
        // The texts are drawn with mnemonics on, where a single "&" would be swallowed. A podcast
        // named "Q&A" is kept as "Q&&A" and drawn as "Q&A", so code that uses these strings for
        // anything but drawing must expect the doubled form.
        auto doubled = [](QString text) { return text.replace(u'&', QStringLiteral("&&")); };
        m_aInfo[INFO_TITLE] = doubled(title);
        m_aInfo[INFO_DESC] = doubled(description);
        m_aInfo[INFO_LINK] = doubled(entry->GetFieldString(ENTRY_LINK, 0));
        m_aInfo[INFO_PODCAST] = doubled(entry->GetFieldString(ENTRY_PODCAST, 0));
        m_aInfo[INFO_ENCLOSURE] = doubled(entry->GetFieldString(ENTRY_ENCLOSURE, 0));
        m_aInfo[INFO_FOLDER] = doubled(entry->GetFieldString(ENTRY_FOLDER, 0));
        // A link that only repeats the enclosure is dropped, and the title is then no link. Both
        // sides are already doubled, so they compare alike.
        if (m_aInfo[INFO_LINK] == m_aInfo[INFO_ENCLOSURE])
            m_aInfo[INFO_LINK].clear();
        const OleDateTime posted = entry->GetPublicationDateTime();
        // Without a valid date the text stays empty, and DrawInfoArea leaves out the whole
        // "Posted:" field.
        if (posted.IsValid())
            m_aInfo[INFO_POSTED] = LumtekDateTime::GetAgo_COleDateTime(posted, 0, 1, 1, 1);
        m_aInfo[INFO_DURATION] = Utility::Int2Duration(entry->GetFieldInt(ENTRY_DURATION));
        m_aInfo[INFO_SIZE] = Utility::Int2ByteSize(entry->GetFieldLong(ENTRY_SIZE));
    }
    update();
}

// True only when there is a picture to draw: the current row is playing or paused, the engine has
// more than sound, and a frame is present. Until then paintEvent can show the episode details in
// the same place.
bool PlayListCtrl::IsVideoShown()
{
    if (m_rcPicture.isEmpty())
        return false;
    LockPanel();
    // No current row gives -1, which matches neither status below.
    const int status = m_pCurrent ? m_pCurrent->m_nStatus : -1;
    UnLockPanel();
    if (status != PLAYLIST_STATUS_PLAYING && status != PLAYLIST_STATUS_PAUSED)
        return false;
    PlayerEngine* engine = PlayerEngine::GetEngine();
    return engine && !engine->IsAudioOnly() && !m_pVideoFrame->GetFrame().isNull();
}

void PlayListCtrl::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    dc.fillRect(rect(), Qt::black);
    const bool hidden = LumvioFrameManager::GetControlsHidden();
    if (IsVideoShown())
        DrawVideo(dc, hidden ? rect() : m_rcPicture);
    else if (IsInfoAreaShown())
        DrawInfoArea(dc);
    else
        for (QRect& link : m_aLinkRects)
            link = QRect();
    if (hidden)
        return;
    if (!m_rcVideo.isEmpty() && !m_rcList.isEmpty())
        dc.fillRect(m_rcList.left(), m_rcList.top(), 2, m_rcList.height(), ColourSeparator);
    dc.setFont(Tahoma(8, false));
    if (!m_rcList.isEmpty())
        DrawRows(dc);
    if (!m_rcTitleStrip.isEmpty())
        DrawTitleStrip(dc);
    DrawStatusLine(dc);
}

// Fits the frame into the target with its proportions kept and centres it; the rest stays black. A
// frame of 640 by 480 in a target of 400 by 400 becomes 400 by 300, with 50 pixels of black above
// and below.
void PlayListCtrl::DrawVideo(QPainter& dc, const QRect& target)
{
    const QImage frame = m_pVideoFrame->GetFrame();
    dc.fillRect(target, Qt::black);
    // IsVideoShown looked at a frame it fetched for itself, so this one is tested again.
    if (frame.isNull() || target.isEmpty())
        return;
    const QSize fitted = frame.size().scaled(target.size(), Qt::KeepAspectRatio);
    const QRect picture(target.left() + (target.width() - fitted.width()) / 2,
        target.top() + (target.height() - fitted.height()) / 2, fitted.width(), fitted.height());
    dc.drawImage(picture, frame);
}

void PlayListCtrl::DrawRows(QPainter& dc)
{
    // Painted before the rows, so that they lie on top of it.
    m_dibMark.DrawTransparent(&dc, RGBRef(255, 255, 255),
        Edges(width() - 43, height() - 225, width() - 3, height() - 20), QRect(0, 0, 40, 205));
    // Held until the last row and the scroll bar are drawn, because both use the row list and the
    // paging counters. The early return for an empty list has to release it too.
    LockPanel();
    const int count = int(m_aRows.size());
    if (count == 0) {
        UnLockPanel();
        dc.setPen(ColourDarkGrey);
        DrawLine(dc, m_rcList.translated(0, -15), LineFlags | Qt::AlignHCenter,
            QString::fromLatin1(NO_ITEM_TEXT));
        return;
    }
    const bool scrollBar = NeedsListScrollBar();
    // When all rows fit, an offset left from a longer list would hide the first ones.
    if (!scrollBar)
        m_nFirstVisible = 0;
    int y = m_rcList.top() + ROW_TOP;
    // The list's scroll bar starts 11 pixels from the right edge, so rows that end 15 pixels from
    // it stay clear of the bar.
    const int right = m_rcList.right() + 1 - (scrollBar ? 15 : 5);
    for (int i = 0; i < count; ++i) {
        PlayListRow* row = m_aRows[i];
        // The loop visits the rows off the page as well, so that none keeps a rectangle from an
        // earlier scroll position. With first row 5 and a page of 10, rows 5 to 14 are drawn and
        // the others get an empty rectangle.
        if (i < m_nFirstVisible || i >= m_nFirstVisible + m_nRowsPerPage) {
            row->m_rcRow = QRect();
            continue;
        }
        row->m_rcRow = Edges(m_rcList.left() + ROW_LEFT, y, right, y + ROW_HEIGHT);
        DrawRow(dc, row, row == m_pCurrent);
        y += ROW_PITCH;
    }
    if (scrollBar)
        DrawListScrollBar(dc, count);
    UnLockPanel();
}

// Runs under the panel lock taken by DrawRows, and needs the row's rectangle to be set already.
// Selection wins over the current row's background.
void PlayListCtrl::DrawRow(QPainter& dc, PlayListRow* row, bool isCurrent)
{
    const QRect& r = row->m_rcRow;
    if (row->m_bSelected)
        dc.fillRect(r, ColourSelected);
    else if (isCurrent
        && (row->m_nStatus == PLAYLIST_STATUS_PLAYING
            || row->m_nStatus == PLAYLIST_STATUS_CONNECTING))
        dc.fillRect(r, ColourCurrentRow);
    dc.setFont(Tahoma(8, row->m_bUnplayed));
    const QFontMetrics metrics(dc.font());
    const QString duration = row->GetDurationText();
    const int width = metrics.horizontalAdvance(duration);
    // The column is shared by all rows and only grows here, so the titles are cut at a common
    // edge. With a row ending at 300 and a column of 40, titles stop at 258 and durations start at
    // 260.
    if (width > m_nDurationWidth)
        m_nDurationWidth = width;
    QColor colour = Qt::white;
    if (row->m_nStatus == PLAYLIST_STATUS_PLAYING)
        colour = ColourPlaying;
    else if (row->m_nStatus >= PLAYLIST_STATUS_FAILED
        || (row->m_bSelected && row->m_bFailed && row->m_nStatus != PLAYLIST_STATUS_OPENING
            && row->m_nStatus != PLAYLIST_STATUS_STREAMING))
        colour = ColourFailed;
    else if ((m_bRowDragging && row == m_pPressed) || row->m_bHot)
        colour = ColourHot;
    dc.setPen(colour);
    const int right = r.right() + 1;
    DrawLine(dc, Edges(r.left() + 3, r.top(), right - m_nDurationWidth - 2, r.bottom() + 1),
        LineFlags | Qt::AlignLeft, row->m_sTitle);
    DrawLine(dc, Edges(right - m_nDurationWidth, r.top(), right, r.bottom() + 1),
        LineFlags | Qt::AlignRight, duration);
    if (!isCurrent)
        return;
    const int left = r.left();
    const int top = r.top();
    const int bottom = r.bottom() + 1;
    // The current row's status mark is drawn in the margin to the left of its rectangle, from 8 to
    // 4 pixels before it.
    switch (row->m_nStatus) {
    case PLAYLIST_STATUS_PLAYING:
        // A filled triangle pointing right: each column is one pixel shorter at both ends. In a
        // row 14 high the columns are 9, 7, 5 and 3 pixels tall, and the single pixel below is the
        // tip. Its place at top + 6 is the middle only for that row height.
        for (int column = 0; column < 4; ++column)
            VLine(dc, left - 8 + column, top + 2 + column, bottom - 3 - column, ColourPlaying);
        dc.fillRect(left - 4, top + 6, 1, 1, ColourPlaying);
        break;
    case PLAYLIST_STATUS_CONNECTING:
        VLine(dc, left - 8, top + 2, bottom - 3, ColourPlaying);
        // The outline of the same triangle. The two slanted sides meet in the fourth column when
        // the row is 14 high.
        for (int column = 1; column <= 4; ++column) {
            dc.fillRect(left - 8 + column, top + 2 + column, 1, 1, ColourPlaying);
            dc.fillRect(left - 8 + column, bottom - 4 - column, 1, 1, ColourPlaying);
        }
        break;
    case PLAYLIST_STATUS_PAUSED:
        for (int x : { left - 8, left - 7, left - 5, left - 4 })
            VLine(dc, x, top + 2, bottom - 3, ColourPlaying);
        break;
    default:
        break;
    }
}

void PlayListCtrl::DrawListScrollBar(QPainter& dc, int count)
{
    const QRect& bar = m_rcListScroll;
    // The track is the space between the two horizontal lines, which lie 9 pixels inside the bar's
    // top and bottom edges.
    const int track = bar.height() - 19;
    VLine(dc, bar.left(), bar.top() + 9, bar.bottom() - 8, ColourScrollLine);
    VLine(dc, bar.right(), bar.top() + 9, bar.bottom() - 8, ColourScrollLine);
    HLine(dc, bar.left(), bar.right() + 1, bar.top() + 9, ColourScrollLine);
    HLine(dc, bar.left(), bar.right() + 1, bar.bottom() - 8, ColourScrollLine);
    if (count <= 0 || track <= 0)
        return;
    // Multiplying before dividing keeps the whole-number result from dropping to zero. With a
    // track of 200, 50 rows, a page of 20 and first row 10, the thumb starts 40 pixels down and is
    // 80 tall; at first row 30 it ends exactly at the track's end.
    const int thumbTop = bar.top() + 10 + m_nFirstVisible * track / count;
    const int thumbHeight = std::max(1, m_nRowsPerPage * track / count);
    dc.fillRect(QRect(bar.left() + 2, thumbTop, bar.width() - 4, thumbHeight),
        m_eDrag == Drag::ListScroll ? ColourThumbDragged : ColourThumbIdle);
}

void PlayListCtrl::DrawTitleStrip(QPainter& dc)
{
    const QRect& strip = m_rcTitleStrip;
    dc.fillRect(Edges(0, strip.top() + 1, strip.right() + 1, strip.bottom() + 1), Qt::black);
    LockPanel();
    // A copy, so that the lock need not be held while the images and the text are drawn.
    const QString title = m_pCurrent ? m_pCurrent->m_sTitle : QString();
    UnLockPanel();
    if (!m_rcButtonTheatre.isEmpty()) {
        DrawPlayerSkinImage(dc, IDB_PLAYER_IMAGES,
            m_nHotButton == ID_PLAYLIST_THEATRE ? IMAGE_THEATRE_HOT : IMAGE_THEATRE,
            m_rcButtonTheatre.topLeft());
        // The list's button works in the Player mode and the theatre only.
        const int mode = ViewMode();
        const bool hot = m_nHotButton == ID_PLAYLIST_TOGGLE_LIST;
        int image = IMAGE_LIST_DISABLED;
        if (mode == 2 || mode == 4) {
            image = m_bListBesideVideo ? (hot ? IMAGE_LIST_SHOWN_HOT : IMAGE_LIST_SHOWN)
                                       : (hot ? IMAGE_LIST_HIDDEN_HOT : IMAGE_LIST_HIDDEN);
        }
        DrawPlayerSkinImage(dc, IDB_PLAYER_IMAGES, image, m_rcButtonList.topLeft());
    }
    if (title.isEmpty())
        return;
    dc.setPen(ColourGreen);
    // The title stops 10 pixels before the theatre button, or runs to the strip's end when there
    // are no buttons.
    const int right = m_rcButtonTheatre.isEmpty() ? strip.right() : m_rcButtonTheatre.left() - 10;
    DrawLine(
        dc, Edges(5, strip.top() + 3, right, strip.bottom() + 1), LineFlags | Qt::AlignLeft, title);
}

void PlayListCtrl::DrawStatusLine(QPainter& dc)
{
    const QRect& status = m_rcStatus;
    dc.fillRect(
        Edges(0, status.top() + 1, status.right() + 1, status.bottom() + 1), ColourStatusBack);
    HLine(dc, 0, width(), status.top(), ColourDarkGrey);
    LockPanel();
    // The status and both time parts are read under one lock, so that they belong to the same
    // moment.
    const int code = m_pCurrent ? m_pCurrent->m_nStatus : -1;
    const int minutes = m_nElapsedMinutes;
    const int seconds = m_nElapsedSeconds;
    UnLockPanel();
    // Cleared before the early returns, so that no old time area remains when there is no current
    // row or it is still connecting.
    m_rcTime = QRect();
    if (code < 0)
        return;
    QString time;
    // Other statuses leave the time empty. 5 minutes and 7 seconds give "5:07", and 75 minutes and
    // 5 seconds give "1:15:05".
    if (code == PLAYLIST_STATUS_PLAYING || code == PLAYLIST_STATUS_PAUSED
        || code == PLAYLIST_STATUS_STOPPED)
        time = minutes < 60
            ? QString::asprintf("%d:%.2d", minutes, seconds)
            : QString::asprintf("%d:%.2d:%.2d", minutes / 60, minutes % 60, seconds);
    const int timeWidth = QFontMetrics(dc.font()).horizontalAdvance(time);
    const int right = status.right() + 1;
    dc.setPen(ColourGreen);
    DrawLine(dc,
        Edges(status.left(), status.top() + 2, right - timeWidth - 10, status.bottom() + 1),
        LineFlags | Qt::AlignLeft, StatusText(code));
    if (code == PLAYLIST_STATUS_CONNECTING)
        return;
    m_rcTime = Edges(right - timeWidth - 10, status.top() + 2, right - 3, status.bottom() + 1);
    DrawLine(dc, m_rcTime, LineFlags | Qt::AlignRight, time);
}

// Draws from top to bottom with y as the running position, moved up by the scroll offset. The link
// areas are therefore stored where the text now stands on the screen, and the content height is
// known only at the end.
void PlayListCtrl::DrawInfoArea(QPainter& dc)
{
    const QRect& picture = m_rcPicture;
    if (picture.isEmpty())
        return;
    dc.save();
    dc.setClipRect(picture);
    int y = picture.top() + 25 - m_nInfoOffset;
    const int right = picture.right() + 1;
    // The title, with the duration, in large type.
    QString title = m_aInfo[INFO_TITLE];
    if (!m_aInfo[INFO_DURATION].isEmpty())
        title += QStringLiteral(" (") + m_aInfo[INFO_DURATION] + u')';
    dc.setFont(Tahoma(20, false));
    dc.setPen(m_nHoveredLink == LINK_TITLE ? ColourGreen : ColourDarkGrey);
    const int flags = Qt::TextWordWrap | Qt::TextShowMnemonic | Qt::AlignLeft | Qt::AlignTop;
    // The height of 10000 only gives the wrapped text room to be measured; the clip keeps the
    // drawing inside the picture.
    QRect bounds
        = dc.boundingRect(Edges(picture.left() + 25, y, right - 20, y + 10000), flags, title);
    // A pressed title is drawn one pixel lower, while its link area below keeps the unmoved
    // rectangle.
    dc.drawText(bounds.translated(0, m_nPressedLink == LINK_TITLE ? 1 : 0), flags, title);
    m_aLinkRects[LINK_TITLE] = m_aInfo[INFO_LINK].isEmpty() ? QRect() : bounds;
    y += bounds.height() + 30;
    struct Field {
        const char* label;
        int info;
        int link;
        // The greatest width of the value in pixels. 100000 is in effect no limit, so the
        // picture's right edge decides.
        int limit;
    };
    static constexpr Field Fields[] = {
        { "Description:", INFO_DESC, -1, 450 },
        { "Posted:", INFO_POSTED, -1, 100000 },
        { "Originated Podcast:", INFO_PODCAST, LINK_PODCAST, 100000 },
        { "Enclosure Size:", INFO_SIZE, -1, 100000 },
        { "Enclosure URL:", INFO_ENCLOSURE, LINK_ENCLOSURE, 100000 },
        { "Saved Under:", INFO_FOLDER, LINK_FOLDER, 100000 },
    };
    for (const Field& field : Fields) {
        // Cleared before the test for an empty value, so that a field left out keeps no link area
        // from an earlier painting.
        if (field.link >= 0)
            m_aLinkRects[field.link] = QRect();
        const QString& value = m_aInfo[field.info];
        if (value.isEmpty())
            continue;
        dc.setFont(Tahoma(9, true));
        dc.setPen(ColourDarkGrey);
        const QString label = QString::fromLatin1(field.label);
        const QRect labelRect
            = dc.boundingRect(QRect(picture.left() + 40, y, 10000, 100), Qt::TextSingleLine, label);
        dc.drawText(labelRect, Qt::TextSingleLine, label);
        dc.setFont(Tahoma(8, false));
        dc.setPen(field.link >= 0 && m_nHoveredLink == field.link ? ColourGreen : ColourInfoValue);
        const int valueTop = y + labelRect.height() + 10;
        // With the picture's left edge at 2 and its right at 800, the description ends at 502 and
        // the other values at 750.
        const int valueRight = std::min(picture.left() + 50 + field.limit, right - 50);
        // Wrapping at any character lets long addresses and folder paths without spaces stay
        // within the width.
        const QRect valueRect
            = dc.boundingRect(Edges(picture.left() + 50, valueTop, valueRight, valueTop + 10000),
                flags | Qt::TextWrapAnywhere, value);
        const bool pressed
            = field.link >= 0 && field.link != LINK_PODCAST && m_nPressedLink == field.link;
        dc.drawText(valueRect.translated(0, pressed ? 1 : 0), flags | Qt::TextWrapAnywhere, value);
        if (field.link >= 0)
            m_aLinkRects[field.link] = valueRect;
        // The 20 is the gap of 10 between label and value and another 10 before the next field.
        y += labelRect.height() + valueRect.height() + 20;
    }
    dc.restore();
    // Adding the offset back gives the full content height, the same at any scroll position.
    m_nInfoTotal = y + m_nInfoOffset - picture.top();
    if (m_nInfoTotal > picture.height()) {
        m_bInfoScrollable = true;
        m_nInfoOffset = std::min(m_nInfoOffset, m_nInfoTotal - picture.height());
        const QRect& bar = m_rcInfoScroll;
        // Maps content pixels to bar pixels, with 5 left free at each end. A picture 300 high has
        // a bar of 290; for 700 pixels of content the scale is 0.4, so an offset of 100 puts the
        // thumb 40 down and makes it 120 tall.
        const double scale = double(bar.height() - 10) / m_nInfoTotal;
        dc.fillRect(bar.left() + 6, bar.top(), 3, bar.height(), ColourInfoTrack);
        const int thumbTop = bar.top() + 5 + int(m_nInfoOffset * scale);
        const int thumbHeight = std::max(1, int(picture.height() * scale));
        QLinearGradient gradient(bar.left() + 4, 0, bar.left() + 11, 0);
        gradient.setColorAt(0, ColourInfoThumbLeft);
        gradient.setColorAt(1, ColourInfoThumbRight);
        dc.fillRect(QRect(bar.left() + 4, thumbTop, 7, thumbHeight), gradient);
    } else {
        // Everything fits, so the offset goes back to zero and later paintings start at the top.
        m_bInfoScrollable = false;
        m_nInfoOffset = 0;
    }
}
