/*
 * Keeps what one row of an episode list shows, reads it from its record in two stages and paints
 * it column by column. The constructor reads the values for columns and sorting under a narrow
 * hold; the title, description and age wait for EnsureTexts, which drawing and the text getters
 * call and which holds the whole record. Where the row's record is a link, the values, texts and
 * sort key come from the record it points to. ReadValues must run before ReadTexts, which makes
 * the age from the date it set, and their callers hold the record around both.
 */
#include "tabs/CEpisodeListItem.h"

#include "controls/FontCtrl.h"
#include "database/RelationIds.h"
#include "framework/FocusableLink.h"
#include "framework/FrameworkConstants.h"
#include "items/ItemConstants.h"
#include "items/RecordHold.h"
#include "resources/LumvioSkin.h"
#include "tabs/CLumvioListCtrl.h"
#include "tabs/EpisodeListConstants.h"
#include "tabs/TabsConstants.h"
#include "utilities/LumtekDateTime.h"
#include "utilities/LumtekHTMLCtrl.h"
#include "utilities/Utility.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

namespace {

// A description longer than this is cut before cleaning: a row shows one line of it.
constexpr qsizetype DescriptionReach = 4096;
// A track's size in bytes.
constexpr int ITunesTrackSize = 9;

// Fonts shared by every row, made on the first drawing.
struct RowFonts {
    // For the title of an unread row; a read one is drawn with m_Plain.
    FontCtrl m_Bold;
    FontCtrl m_Plain;
    FontCtrl m_Age;
    RowFonts()
    {
        m_Bold.SetFontInfo(QStringLiteral("Tahoma"), 8, 1, 0, 0, 0);
        m_Plain.SetFontInfo(QStringLiteral("Tahoma"), 8, 0, 0, 0, 0);
        m_Age.SetFontInfo(QStringLiteral("Tahoma"), 7, 1, 0, 0, 0);
    }
    // Fonts already made are kept, so a call for each row costs little. DrawContent uses the fonts
    // without a check of its own and relies on DrawItem having called this.
    void Create(QPaintDevice* device)
    {
        for (FontCtrl* font : { &m_Bold, &m_Plain, &m_Age }) {
            if (!font->IsCreated())
                font->CreateFontW(device);
        }
    }
};

RowFonts& Fonts()
{
    static RowFonts fonts;
    return fonts;
}

// The skin is loaded before the image is asked for by its path. The callers keep the list in a
// static, so each set of images is cut up once.
QList<QPixmap> LoadImages(unsigned bitmap, int width)
{
    LoadLumvioSkin();
    QList<QPixmap> images;
    Utility::GetTrueColorImageList(images, QStringLiteral(":/bitmaps/%1.png").arg(bitmap), width);
    return images;
}

// An index without an image draws nothing, which covers the -1 for no icon. The image is scaled to
// a square of the given size.
void DrawImage(QPainter* dc, const QList<QPixmap>& images, int index, int x, int y, int size)
{
    if (index >= 0 && index < images.size())
        dc->drawPixmap(QRect(x, y, size, size), images.at(index));
}

// One line, cut with an ellipsis at the rectangle's width.
void DrawLine(QPainter* dc, const QRect& rect, const QString& text, int flags = Qt::AlignLeft)
{
    // The metrics are those of the painter's current font, so callers set the font before the
    // call.
    const QFontMetrics metrics = dc->fontMetrics();
    // A description runs to thousands of characters, of which a line shows a hundred or
    // so: a start of one character for every two pixels (few characters are narrower) is
    // elided first, and when it does not fill the line after all, the whole text.
    const qsizetype reach = std::max(rect.width() / 2, 32);
    QString elided;
    if (text.size() > reach) {
        const QString start = text.left(reach);
        elided = metrics.elidedText(start, Qt::ElideRight, rect.width());
        if (elided == start)
            elided.clear();
    }
    // clear() makes the string null, so null means either that the text was short or that its
    // start fitted whole. Both need the full text measured.
    if (elided.isNull())
        elided = metrics.elidedText(text, Qt::ElideRight, rect.width());
    dc->drawText(rect, flags | Qt::AlignVCenter | Qt::TextSingleLine, elided);
}

// The order of the tests decides when several bits are set: downloaded wins over downloading, and
// that over stopped. -1 means no icon.
int DownloadIconOf(int status)
{
    if (status & FOCUSABLE_STATUS_DOWNLOADED)
        return EPISODE_SMALL_DOWNLOADED;
    if (status & FOCUSABLE_STATUS_DOWNLOADING)
        return EPISODE_SMALL_DOWNLOADING;
    if (status & FOCUSABLE_STATUS_STOPPED)
        return EPISODE_SMALL_STOPPED;
    return -1;
}

// Holds a record while a row reads its values (status, icon, date, size and duration)
// and its sort key: of an episode or a track only those fields are read from the store,
// of other kinds the whole record. The rating and the texts are read with the whole
// record when the row is first drawn.
class ValuesHold {
public:
    // The order factor chooses the fields: title order holds an episode's title alone, rating
    // order adds the rating, and any other value, -1 included, holds the plain values.
    ValuesHold(Focusable* record, ABrixDB* openFile, int orderFactor)
    {
        // PODCAST_RATING must stay last: the span below leaves it out by being one shorter, six of
        // the seven fields, unless the order is by rating. The arrays are static so that a span to
        // them stays valid after the constructor.
        static constexpr int Episode[] = { FIELD_STATUS, FIELD_PUBLICATIONDATE, PODCAST_ENCLOSURE,
            PODCAST_FILESIZE, PODCAST_FILETYPE, PODCAST_DURATION, PODCAST_RATING };
        static constexpr int EpisodeTitle[] = { PODCAST_TITLE };
        static constexpr int Track[] = { FIELD_STATUS, FIELD_DATE, ITUNESTRACK_DURATION,
            ITunesTrackSize, ITUNESTRACK_RATING };
        const int relation = record->GetFocusableRelation();
        const bool title = orderFactor == EPISODE_ORDER_TITLE;
        // Ratings are rare: most records have none, and a field a record lacks is read
        // again each time it is asked for.
        const std::span<const int> episode(
            Episode, std::size(Episode) - (orderFactor == EPISODE_ORDER_RATING ? 0 : 1));
        // A track in title order goes to the last branch with the other kinds, because the Track
        // list has no title field.
        if (relation == RELATION_EPISODE)
            m_Fields.emplace(
                record, title ? std::span<const int>(EpisodeTitle) : episode, openFile);
        else if (relation == RELATION_ITUNESTRACK && !title)
            m_Fields.emplace(record, Track, openFile);
        else
            m_Whole.emplace(record);
    }

private:
    // The constructor fills exactly one of these two, and the hold lasts as long as this object.
    std::optional<FieldsHold> m_Fields;
    std::optional<RecordHold> m_Whole;
};

// The first bit found in table order gives the rank, so a status with both the downloaded and the
// in-downloads bit is 1, not 4. A status with none of them ranks last, as 6.
int DownloadRankOf(int status)
{
    constexpr std::pair<int, int> Ranks[] = { { FOCUSABLE_STATUS_DOWNLOADED, 1 },
        { FOCUSABLE_STATUS_DOWNLOADING, 2 }, { FOCUSABLE_STATUS_STOPPED, 3 },
        { FOCUSABLE_STATUS_IN_DOWNLOADS, 4 }, { EPISODE_STATUS_ERROR, 5 } };
    for (const auto& [bit, rank] : Ranks) {
        if (status & bit)
            return rank;
    }
    return 6;
}

} // namespace

// A null record leaves the row without values. A negative order factor reads the values but makes
// no sort key.
CEpisodeListItem::CEpisodeListItem(Focusable* record, int orderFactor, ABrixDB* openFile)
    : m_pRecord(record)
{
    m_nHeight = EPISODE_ROW_HEIGHT;
    // What sorting and the columns need now; the texts when the row is first drawn, so
    // that a fill costs little more than the rows on screen.
    if (Focusable* target = LinkTarget(record)) {
        // Title order is passed on as -1 too: given as it is, the hold would take an episode's
        // title alone, and ReadValues would run without its fields held.
        const ValuesHold hold(
            target, openFile, orderFactor == EPISODE_ORDER_RATING ? orderFactor : -1);
        ReadValues(target);
        // The key under the same hold, but for the title, which the values do not read.
        if (orderFactor == EPISODE_ORDER_TITLE)
            FillSortKey(orderFactor, openFile);
        else if (orderFactor >= 0 && !SortKeyFromValues(target, orderFactor))
            ReadSortKey(target, orderFactor);
    }
}

CEpisodeListItem::~CEpisodeListItem() = default;

const QList<QPixmap>& CEpisodeListItem::RowIcons()
{
    static const QList<QPixmap> images
        = LoadImages(EPISODE_ROW_ICONS_BITMAP, EPISODE_ROW_ICON_WIDTH);
    return images;
}

const QList<QPixmap>& CEpisodeListItem::SmallIcons()
{
    static const QList<QPixmap> images
        = LoadImages(EPISODE_SMALL_ICONS_BITMAP, EPISODE_SMALL_ICON_WIDTH);
    return images;
}

// Follows one link and no further. A link whose target cannot be had stands for itself, so the
// result is null only for a null record.
Focusable* CEpisodeListItem::LinkTarget(Focusable* record)
{
    if (!record || record->GetFocusableRelation() != RELATION_LINK)
        return record;
    auto* link = dynamic_cast<FocusableLink*>(record);
    Focusable* target = link ? link->GetLinkedFocusable() : nullptr;
    return target ? target : record;
}

// The doubling of "&" must come last: one that an earlier step produces would otherwise stay
// single, and one doubled early would go through the decoding as two. "A & B" ends as "A && B".
QString CEpisodeListItem::CleanText(const QString& text, int plusAsSpace)
{
    QString cleaned = LumtekHTMLCtrl::URLDecode(text, plusAsSpace);
    cleaned = LumtekHTMLCtrl::EscapeHTML(cleaned);
    cleaned = Utility::ClearWhiteSpaces(cleaned);
    cleaned = LumtekHTMLCtrl::DecodeString(cleaned);
    cleaned.replace(u'&', QStringLiteral("&&"));
    return cleaned;
}

// Undoes the doubling of CleanText for drawing and measuring: "A && B" becomes "A & B", and "&&&&"
// becomes "&&".
QString CEpisodeListItem::ShownText(const QString& text)
{
    QString shown = text;
    shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return shown;
}

// Refills the values from a record the caller holds. For kinds other than episodes and tracks just
// the icon and status are read; size, duration and date keep what they had.
void CEpisodeListItem::ReadValues(Focusable* record)
{
    const int relation = record->GetFocusableRelation();
    m_nIcon = relation == RELATION_ITUNESTRACK ? int(LISTIMAGE_AUDIO) : record->GetFocusableImage();
    m_nDownloadIcon = -1;
    // An episode's or a track's values are read together, under one lock: a fill reads
    // them of every record in the store.
    if (relation == RELATION_ITUNESTRACK) {
        // The results are taken by position, so the order here and the indexes below must change
        // together. The same holds for the episode's list.
        FieldRead reads[] = { { FIELD_STATUS, FieldRead::Int }, { ITunesTrackSize, FieldRead::Int },
            { ITUNESTRACK_DURATION, FieldRead::Int }, { FIELD_DATE, FieldRead::Date } };
        record->ReadFields(reads);
        // A negative number would test as having nearly every flag set; it is taken as no flags.
        m_nStatus = std::max(int(reads[0].m_nValue), 0);
        m_nSize = int(reads[1].m_nValue);
        m_nDuration = int(reads[2].m_nValue);
        m_dtDate = reads[3].m_dtValue;
    } else if (relation == RELATION_EPISODE) {
        FieldRead reads[] = { { FIELD_STATUS, FieldRead::Int },
            { PODCAST_FILESIZE, FieldRead::Long }, { PODCAST_DURATION, FieldRead::Int },
            { FIELD_PUBLICATIONDATE, FieldRead::Date }, { PODCAST_RATING, FieldRead::Double } };
        record->ReadFields(reads);
        m_nStatus = std::max(int(reads[0].m_nValue), 0);
        m_nSize = reads[1].m_nValue;
        m_nDuration = int(reads[2].m_nValue);
        m_dtDate = reads[3].m_dtValue;
        // The fraction is dropped: 4.7 becomes 4.
        m_nRating = int(reads[4].m_dValue);
        m_nDownloadIcon = DownloadIconOf(m_nStatus);
    } else {
        m_nStatus = record->GetFocusableStatus();
    }
    m_nNew = m_nStatus & EPISODE_STATUS_NEW;
    m_bUnread = (m_nStatus & FOCUSABLE_STATUS_UNREAD) != 0;
    // Anything outside 1 to 5 becomes -1, which DrawItem takes for no rating.
    if (m_nRating < 1 || m_nRating > 5)
        m_nRating = -1;
    // Bit 1 stands for the duration text and bit 2 for the size text. Clearing both makes the
    // getters format the new numbers on their next call.
    m_nValueTextsMade = 0;
}

// Formatted on the first request after ReadValues and kept until the next one, so rows that are
// never shown do not pay for it.
const QString& CEpisodeListItem::GetDurationText()
{
    if (!(m_nValueTextsMade & 1))
        m_sDurationText = Utility::Int2Duration(m_nDuration);
    m_nValueTextsMade |= 1;
    return m_sDurationText;
}

const QString& CEpisodeListItem::GetSizeText()
{
    if (!(m_nValueTextsMade & 2))
        m_sSizeText = Utility::Int2ByteSize(m_nSize);
    m_nValueTextsMade |= 2;
    return m_sSizeText;
}

// Makes the cleaned texts from a record the caller holds in whole.
void CEpisodeListItem::ReadTexts(Focusable* record)
{
    const int relation = record->GetFocusableRelation();
    QString title = relation == RELATION_OUTLINE ? record->GetFieldString(OUTLINE_TEXT, 0)
                                                 : record->GetFocusableTitle();
    title = title.trimmed();
    if (title.isEmpty())
        title = QString::fromLatin1(EPISODE_NO_TITLE);
    m_sTitle = CleanText(title);

    QString description;
    if (relation == RELATION_ITUNESTRACK) {
        description = record->GetFieldString(ITUNESTRACK_COMMENTS, 0);
    } else if (relation == RELATION_EPISODE) {
        description = record->GetFieldString(PODCAST_DESC, 0);
        // Only trailing blanks: an all-blank description falls back to the content.
        while (!description.isEmpty() && description.back().isSpace())
            description.chop(1);
        if (description.isEmpty())
            description = record->GetFieldString(PODCAST_ENCODEDCONTENT, 0);
    } else if (relation == RELATION_OUTLINE) {
        description = record->GetFieldString(OUTLINE_TEXT, 0);
    }
    if (description.size() > DescriptionReach) {
        description.truncate(DescriptionReach);
        // A tag cut in half would show as text.
        const qsizetype open = description.lastIndexOf(u'<');
        if (open > description.lastIndexOf(u'>'))
            description.truncate(open);
    }
    m_sDescription = description.isEmpty() ? QString::fromLatin1(EPISODE_NO_DESCRIPTION)
                                           : CleanText(description);
    // The age is worked out here and then kept, so it moves on only when the texts are read again.
    m_sAgeText = m_dtDate.IsValid() ? LumtekDateTime::GetAgo_COleDateTime(m_dtDate, 0, 1, 1, 1)
                                    : QString();
    m_bTextsRead = true;
}

// Does the late reading once: after it m_bTextsRead is set and further calls return at once. A row
// without a record keeps empty texts.
void CEpisodeListItem::EnsureTexts()
{
    Focusable* record = LinkTarget(m_pRecord);
    if (m_bTextsRead || !record)
        return;
    const RecordHold hold(record);
    // The whole record is here now: the rating, which a fill does not read, with it.
    ReadValues(record);
    ReadTexts(record);
}

const QString& CEpisodeListItem::GetTitle()
{
    EnsureTexts();
    return m_sTitle;
}

const QString& CEpisodeListItem::GetDescription()
{
    EnsureTexts();
    return m_sDescription;
}

// Reads the record again and returns 1 when a compared value or text changed, 0 when nothing did
// or there is no record. The repaint is asked for only after a change.
int CEpisodeListItem::UpdateItemContent(int refresh)
{
    Focusable* record = LinkTarget(m_pRecord);
    if (!record)
        return 0;
    const RecordHold hold(record);
    const QString oldTitle = m_sTitle;
    const QString oldDescription = m_sDescription;
    const int oldStatus = m_nStatus;
    const qint64 oldSize = m_nSize;
    const int oldDuration = m_nDuration;
    const OleDateTime oldDate = m_dtDate;
    ReadValues(record);
    // Texts never drawn are read when first drawn: they cannot have changed on screen.
    const bool textsShown = m_bTextsRead;
    // Texts not yet read are left for EnsureTexts, so refreshing rows that were never drawn skips
    // the cleaning.
    if (textsShown)
        ReadTexts(record);

    // Two invalid dates count as the same; the dates themselves are compared only when both are
    // valid.
    const bool sameDate = (!m_dtDate.IsValid() && !oldDate.IsValid())
        || (m_dtDate.IsValid() && oldDate.IsValid() && m_dtDate == oldDate);
    const bool sameTexts
        = !textsShown || (m_sTitle == oldTitle && m_sDescription == oldDescription);
    if (sameTexts && m_nStatus == oldStatus && m_nSize == oldSize && m_nDuration == oldDuration
        && sameDate)
        return 0;
    if (refresh)
        RefreshItemColumns(true);
    return 1;
}

// Makes the key for an order under a hold of its own, so it can be called outside the constructor.
// Without a record the old key stays.
void CEpisodeListItem::FillSortKey(int orderFactor, ABrixDB* openFile)
{
    Focusable* record = LinkTarget(m_pRecord);
    if (!record)
        return;
    const ValuesHold hold(record, openFile, orderFactor);
    ReadSortKey(record, orderFactor);
}

// Makes the key from the members ReadValues has just set. False means the order or the kind of
// record is not covered, and the caller then goes to ReadSortKey.
bool CEpisodeListItem::SortKeyFromValues(Focusable* record, int orderFactor)
{
    // The values were read from the same fields a moment ago; a fill makes thousands of
    // rows, and each field asked for again takes the record's locks again.
    const int relation = record->GetFocusableRelation();
    const bool track = relation == RELATION_ITUNESTRACK;
    if (!track && relation != RELATION_EPISODE)
        return false;
    switch (orderFactor) {
    case EPISODE_ORDER_DATE:
        m_dtSort = m_dtDate;
        return true;
    case EPISODE_ORDER_DURATION:
        m_nSortNumber = m_nDuration;
        return true;
    case EPISODE_ORDER_SIZE:
        m_nSortNumber = m_nSize;
        return true;
    case EPISODE_ORDER_DOWNLOAD:
        // Tracks get 0, below the ranks 1 to 6 that episodes have.
        m_nSortNumber = track ? 0 : DownloadRankOf(m_nStatus);
        return true;
    default:
        return false;
    }
}

// Sets one of m_dtSort, m_sSortText and m_nSortNumber, the one that belongs to the order, and
// leaves the others as they were. An unknown order changes nothing. The caller holds the record.
void CEpisodeListItem::ReadSortKey(Focusable* record, int orderFactor)
{
    const bool track = record->GetFocusableRelation() == RELATION_ITUNESTRACK;
    switch (orderFactor) {
    case EPISODE_ORDER_DATE:
        m_dtSort = track ? record->GetFieldDate(FIELD_DATE) : record->GetPublicationDateTime();
        return;
    case EPISODE_ORDER_TITLE: {
        // Lower case and without leading blanks, so that "  The Show" sorts as "the show", next to
        // titles written otherwise.
        QString text = record->GetFocusableTitle().toLower();
        qsizetype blanks = 0;
        while (blanks < text.size() && text.at(blanks).isSpace())
            ++blanks;
        m_sSortText = text.mid(blanks);
        return;
    }
    case EPISODE_ORDER_DURATION:
        m_nSortNumber
            = record->GetFieldInt(track ? int(ITUNESTRACK_DURATION) : int(PODCAST_DURATION));
        return;
    case EPISODE_ORDER_SIZE:
        m_nSortNumber = track ? qint64(record->GetFieldInt(ITunesTrackSize))
                              : record->GetFieldLong(PODCAST_FILESIZE);
        return;
    case EPISODE_ORDER_RATING:
        // An episode's rating is cut to a whole number, as in ReadValues, but is not limited to 1
        // to 5 here.
        m_nSortNumber = track ? qint64(record->GetFieldInt(ITUNESTRACK_RATING))
                              : qint64(record->GetFieldDouble(PODCAST_RATING));
        return;
    case EPISODE_ORDER_TYPE:
        m_nSortNumber = record->GetFocusableImage();
        return;
    case EPISODE_ORDER_DOWNLOAD:
        m_nSortNumber = track ? 0 : DownloadRankOf(record->GetFocusableStatus());
        return;
    default:
        return;
    }
}

// The fixed words are not what DrawItem paints: they mark a cell that has something to show, and
// an empty text marks one that has not.
QString CEpisodeListItem::GetItemColumnText(int column)
{
    switch (column) {
    case EPISODE_COLUMN_ICON:
        return QStringLiteral("icon");
    case EPISODE_COLUMN_CONTENT:
        return QStringLiteral("content");
    case EPISODE_COLUMN_RATING:
        // Depends on the icon being audio or video, not on whether a rating is set.
        return (m_nIcon == LISTIMAGE_VIDEO || m_nIcon == LISTIMAGE_AUDIO) ? QStringLiteral("rated")
                                                                          : QString();
    case EPISODE_COLUMN_DURATION:
        return GetDurationText();
    case EPISODE_COLUMN_SIZE:
        return GetSizeText();
    case EPISODE_COLUMN_DOWNLOAD:
        return m_nDownloadIcon != -1 ? QStringLiteral("downloadstatus") : QString();
    default:
        return QString();
    }
}

int CEpisodeListItem::OnItemMouseMove(int x, int y)
{
    return CLumvioListItem::OnItemMouseMove(x, y) ? 1 : 0;
}

// Tested against m_rcItem, the place where DrawItem last put the row. The properties opened are
// those of the row's own record, not of a link's target. The result is 1 whether or not anything
// opened.
int CEpisodeListItem::OnItemAuxPress(int x, int y)
{
    if (m_pRecord && m_pList && m_rcItem.contains(x, y))
        m_pRecord->OpenFocusableProperties(QPoint(x, y), m_pList, 1, 0);
    return 1;
}

int CEpisodeListItem::OnItemAuxRelease(int, int)
{
    return 1;
}

// Paints the background and row icons, then walks the columns from left to right. The height
// returned includes the gap below the row, while m_rcItem leaves the gap out.
int CEpisodeListItem::DrawItem(
    QPainter* dc, QRect rowRect, int index, const QList<LumListColumn*>& columns)
{
    const int left = rowRect.left();
    const int top = rowRect.top();
    const int right = rowRect.right() + 1;
    const int bottom = top + EPISODE_ROW_HEIGHT;
    m_rcItem = QRect(left, top, right - left, EPISODE_ROW_HEIGHT);
    const bool focused = m_pList && m_pList->hasFocus();
    const bool hot = m_bSelected && focused;

    if (m_bSelected) {
        // The fill begins 25 pixels in, so the icons on the left keep the list's own background;
        // odd rows are painted white across their whole width.
        dc->fillRect(QRect(left + 25, top, right - left - 25, EPISODE_ROW_HEIGHT),
            QColor(focused ? EPISODE_CLR_SELECTED_FOCUS : EPISODE_CLR_SELECTED));
    } else if (index % 2 == 1) {
        dc->fillRect(m_rcItem, Qt::white);
    } else {
        dc->fillRect(QRect(left + 25, top, right - left - 25, EPISODE_ROW_HEIGHT),
            QColor(EPISODE_CLR_STRIPE));
    }
    if (m_nIcon >= 0)
        DrawImage(dc, RowIcons(), m_nIcon, left + 2, top + 2, EPISODE_ROW_ICON_WIDTH);
    if (m_nNew)
        DrawImage(dc, RowIcons(), EPISODE_ROW_ICON_NEW, left + 2, top + 23, EPISODE_ROW_ICON_WIDTH);

    // Needed before the columns: DrawContent uses the title, description and age members directly,
    // and the rating may not have been read until now.
    EnsureTexts();
    Fonts().Create(dc->device());
    const QFont before = dc->font();
    const QPen penBefore = dc->pen();
    // The colour of the rating's digit. The content column replaces it with what DrawContent
    // returns, so this value serves when that column was not drawn.
    QRgb textColour = hot ? 0xFFFFFF : 0x000000;
    if (columns.size() > 1) {
        int x = left;
        // The index tells what a column holds, so it counts hidden ones too; these are passed over
        // without moving x.
        for (qsizetype column = 0; column < columns.size(); ++column) {
            const LumListColumn* shown = columns.at(column);
            if (shown->m_bHidden)
                continue;
            const int width = shown->m_nWidth;
            // The dividing line stands two pixels before the column, within the space of the one
            // to its left.
            if (column >= EPISODE_COLUMN_RATING) {
                dc->setPen(QColor(hot ? EPISODE_CLR_LINE_HOT : EPISODE_CLR_LINE));
                dc->drawLine(x - 2, top, x - 2, bottom - 1);
            }
            dc->setFont(*Fonts().m_Plain.GetFont());
            switch (column) {
            case EPISODE_COLUMN_CONTENT:
                textColour = DrawContent(dc, x, top, width, hot);
                break;
            case EPISODE_COLUMN_RATING:
                if (m_nRating != -1) {
                    DrawImage(dc, SmallIcons(), EPISODE_SMALL_RATING, x + 7, top + 1,
                        EPISODE_SMALL_ICON_WIDTH);
                    dc->setPen(QColor(textColour));
                    dc->drawText(QRect(x + 2, top + 3, 16, 16), Qt::AlignLeft | Qt::AlignTop,
                        QString::number(m_nRating));
                }
                break;
            case EPISODE_COLUMN_DURATION:
            case EPISODE_COLUMN_SIZE: {
                // A reference to the kept text, so repeated drawing neither formats nor copies it.
                const QString& text
                    = column == EPISODE_COLUMN_DURATION ? GetDurationText() : GetSizeText();
                dc->setPen(QColor(hot ? 0xFFFFFF : EPISODE_CLR_TEXT));
                const QRect box(x, top + 3, width, EPISODE_ROW_HEIGHT - 3);
                dc->drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
                break;
            }
            case EPISODE_COLUMN_DOWNLOAD:
                if (m_nDownloadIcon != -1)
                    DrawImage(dc, SmallIcons(), m_nDownloadIcon, x + 3, top + 5,
                        EPISODE_SMALL_ICON_WIDTH);
                break;
            default:
                break;
            }
            x += width;
        }
    }
    // The font and pen are given back as they came, since the columns have changed both.
    dc->setFont(before);
    dc->setPen(penBefore);
    return EPISODE_ROW_HEIGHT + LUMLIST_ROW_GAP;
}

// Draws the title with the age beside it and the description below, each on one line, and returns
// the description's colour, which DrawItem then uses for the rating.
QRgb CEpisodeListItem::DrawContent(QPainter* dc, int x, int top, int width, bool hot)
{
    RowFonts& fonts = Fonts();
    const QFontMetrics ageMetrics(*fonts.m_Age.GetFont(), dc->device());
    const QFont& titleFont = *(m_bUnread ? fonts.m_Bold : fonts.m_Plain).GetFont();
    const QFontMetrics titleMetrics(titleFont, dc->device());
    const QString title = ShownText(m_sTitle);
    // Widths rounded up: a text given a pixel less than it takes is cut with an ellipsis.
    const auto widthOf = [dc](const QFont& font, const QString& text) {
        return int(std::ceil(QFontMetricsF(font, dc->device()).horizontalAdvance(text)));
    };
    const int ageWidth = widthOf(*fonts.m_Age.GetFont(), m_sAgeText);
    // The age is given its room first and the title takes what is left. In a column 300 wide with
    // an age of 60, the title gets at most 220; the age then begins at x + 230 and ends at x +
    // 290.
    const int titleWidth = std::min(widthOf(titleFont, title), std::max(0, width - 20 - ageWidth));
    const QRect titleRect(x + 5, top + 3, titleWidth, titleMetrics.height());

    const bool noTitle = m_sTitle == QLatin1String(EPISODE_NO_TITLE);
    QRgb colour = noTitle ? (hot ? EPISODE_CLR_MISSING_HOT : EPISODE_CLR_MISSING)
                          : (hot ? 0xFFFFFF : 0x000000);
    dc->setFont(titleFont);
    dc->setPen(QColor(colour));
    DrawLine(dc, titleRect, title);

    // The age's font is smaller, so its box is set level with the bottom of the title's.
    const QRect ageRect(titleRect.right() + 1 + 5, titleRect.bottom() + 1 - ageMetrics.height(),
        ageWidth, ageMetrics.height());
    dc->setFont(*fonts.m_Age.GetFont());
    dc->setPen(QColor(hot ? 0xFFFFFF : EPISODE_CLR_AGE));
    DrawLine(dc, ageRect, m_sAgeText);

    const bool noDescription = m_sDescription == QLatin1String(EPISODE_NO_DESCRIPTION);
    colour = noDescription ? (hot ? EPISODE_CLR_MISSING_HOT : EPISODE_CLR_MISSING)
                           : (hot ? 0xFFFFFF : EPISODE_CLR_TEXT);
    dc->setFont(*fonts.m_Plain.GetFont());
    dc->setPen(QColor(colour));
    const int lineHeight = dc->fontMetrics().height();
    // Eight pixels below the title's box, whose height follows the title's font.
    const int descriptionTop = titleRect.bottom() + 1 + 8;
    DrawLine(dc, QRect(x + 5, descriptionTop, std::max(0, width - 10), lineHeight),
        ShownText(m_sDescription));
    return colour;
}
