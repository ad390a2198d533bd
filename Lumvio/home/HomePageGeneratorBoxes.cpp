// The home page's side boxes, written as HTML: last actions, statistics, highlights
// summary and one-click functions.

#include "controller/ControllerConstants.h"
#include "controller/LumvioStatistics.h"
#include "controller/MainResourcesCtrl.h"
#include "database/RelationIds.h"
#include "feeds/PrintTag.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/Preferences.h"
#include "home/HomePageConstants.h"
#include "home/HomePageGenerator.h"
#include "home/PageText.h"
#include "media/SoundCtrl.h"
#include "utilities/LumtekDateTime.h"
#include "utilities/Utility.h"

#include <QDate>

namespace {

// Closes the three-column frame (left edge, middle cell, right edge) shared by FrameSideBox, the
// last-actions box and the statistics box. A box that appends it must have laid out its earlier
// rows in three cells as well, and must still close the table itself.
const QString SideBoxBottomRow = QStringLiteral("<tr>"
                                                "<td><img src='SideBoxBottomLeft.gif'/></td>"
                                                "<td background='SideBoxBottom.gif'></td>"
                                                "<td><img src='SideBoxBottomRight.gif'/></td>"
                                                "</tr>");

// Link and text go into the row as they are, without escaping; the callers here pass fixed
// literals. A caller with outside text would have to escape it first.
QString FunctionRow(const QString& link, const QString& text, bool separator = false)
{
    // The three values are filled in by one arg() call, so a "%2" or "%3" inside the link or the
    // text stays literal. Chained arg() calls would expand such a sequence again.
    return QStringLiteral("<tr><td><img src='dot.gif'/></td><td class=%1><a class=FocusLink "
                          "href='%2'>%3</a></td></tr>")
        .arg(separator ? QStringLiteral("FuncListingSep") : QStringLiteral("FuncListing"), link,
            text);
}

// The summary's function rows carry a blank before the link.
QString SummaryRow(const QString& link, const QString& text)
{
    return QStringLiteral("<tr><td><img src='dot.gif'/></td><td class=FuncListing> <a "
                          "class=FocusLink href='%1'>%2</a></td></tr>")
        .arg(link, text);
}

// One heading of the last-actions box. Kind 0 stands for the combined tab, which shows the latest
// record of each logged kind instead of a list of one kind.
struct LastActionTab {
    int m_nKind;
    const char* m_pLink;
    const char* m_pText;
};

// Shown left to right in this order. GetLastActionsBox draws the white left corner for kind 0 and
// the white right corner for LASTACTION_RATED, so those two must stay the first and the last
// entry.
constexpr LastActionTab LastActionTabs[] = {
    { 0, "lastaction:all", "Last Actions" },
    { LASTACTION_PLAYED, "lastaction:played", "Last Played 5 Episodes" },
    { LASTACTION_DOWNLOADED, "lastaction:downloaded", "Last Downloaded 5 Episodes" },
    { LASTACTION_RATED, "lastaction:rated", "Last Rated 5 Episodes" },
};

// The records come back reserved for the caller, who hands the list to ReleaseRecords once the
// values have been read.
QList<Focusable*> LastActions(int kind, int count)
{
    QList<Focusable*> records;
    LumvioStatistics::GetLastUsedFocusables(kind, count, &records);
    return records;
}

// Gives the records back but leaves their pointers in the list, so afterwards the list may still
// be asked whether it is empty, while its entries must not be used.
void ReleaseRecords(const QList<Focusable*>& records)
{
    for (Focusable* record : records)
        record->Release(nullptr);
}

// What a last-actions box of that kind shows that can change: each logged record and its
// downloaded mark, in order.
QString LastActionsShown(int kind)
{
    // Builds a text that can be compared with an earlier one. For kind 0, with a downloaded record
    // A as last played and nothing else logged, it is the played kind's number, then ":A+|", then
    // the other two numbers, each followed by ":|". Titles and ages are left out, so a growing age
    // alone does not count as a change.
    QString shown;
    const QList<int> kinds = kind == 0
        ? QList<int> { LASTACTION_PLAYED, LASTACTION_DOWNLOADED, LASTACTION_RATED }
        : QList<int> { kind };
    for (int action : kinds) {
        // The counts have to match those GetLastActionsBox asks for: one record per kind on the
        // combined tab, LASTACTION_LIST_SIZE on the others. With different counts a change in the
        // box could go unnoticed, or one outside it be reported.
        const QList<Focusable*> records = LastActions(action, kind == 0 ? 1 : LASTACTION_LIST_SIZE);
        shown += QString::number(action) + u':';
        for (Focusable* record : records)
            shown += record->GetGUID()
                + ((record->GetFocusableStatus() & FOCUSABLE_STATUS_DOWNLOADED) ? u'+' : u'-');
        shown += u'|';
        ReleaseRecords(records);
    }
    return shown;
}

} // namespace

QString HomePageGenerator::WrapBox(const QString& id, const QString& html, int innerOnly) const
{
    // The bare content is for a caller that already has the element with this id. It leaves before
    // the mode is looked at, so it gets no CDATA section even in XML mode.
    if (innerOnly)
        return html;
    const QString span = QStringLiteral("<span id='") + id + QStringLiteral("'>") + html
        + QStringLiteral("</span>");
    // In XML mode the HTML has to travel as character data, or its tags would be parsed as part of
    // the page tree. PageText::XmlChars is applied before the wrapping, because a CDATA section
    // does not make characters legal that XML forbids.
    return m_bHTMLMode ? span : PrintTag::WrapCData(PageText::XmlChars(span));
}

QString HomePageGenerator::FrameSideBox(const QString& title, const QString& content)
{
    // Title and content are inserted as ready HTML, so text from outside must be escaped before it
    // gets here. They are joined with "+" rather than arg(), which keeps a percent sign in the
    // content from being read as a placeholder. The content lands inside one table cell and must
    // close every tag it opens.
    return QStringLiteral("<table cellpadding=0 cellspacing=0 class=SearchSideBox>"
                          "<tr><td><img src='SideBoxTopLeft.gif'/></td>"
                          "<td class=SideBoxTitle background='SideBoxTop.gif'>")
        + title
        + QStringLiteral("</td>"
                         "<td><img src='SideBoxTopRight.gif'/></td></tr>"
                         "<tr><td background='SideBoxLeft.gif'></td>"
                         "<td class=SideBoxContent>")
        + content
        + QStringLiteral("</td>"
                         "<td background='SideBoxRight.gif'></td>"
                         "</tr>")
        + SideBoxBottomRow + QStringLiteral("</table>");
}

// ---------------------------------------------------------------------------------------
// Last actions

QString HomePageGenerator::GetLastActionsBox(int kind, int innerOnly)
{
    m_nLastActionsKind = kind;
    // Taken before the rows are queried below. Should the log change between the two reads, the
    // snapshot is the older one, and the next HaveLastActionsChanged reports a change instead of
    // missing it.
    m_sLastActionsShown = LastActionsShown(kind);
    QString html = QStringLiteral("<table cellpadding=0 cellspacing=0 class=ContentBox><tr>");
    // The left corner belongs to the first tab: white when the combined tab is selected, otherwise
    // a toolbar-coloured cell that draws its own border.
    html += kind == 0 ? QStringLiteral("<td><img src='SideBoxWhiteTopLeft.gif'/></td>")
                      : QStringLiteral("<td height=25 width=5 style='font-size:1;border-left:1px "
                                       "solid #A3A7AD;border-top:1px solid #A3A7AD;' "
                                       "background='SideBoxSubToolbarBG.gif' nowrap>&nbsp;</td>");
    html += QStringLiteral(
        "<td width=100%><table height=25 cellpadding=0 cellspacing=0 width=100%><tr>");
    bool first = true;
    for (const LastActionTab& tab : LastActionTabs) {
        const bool selected = tab.m_nKind == kind;
        html += selected ? QStringLiteral("<td background='SideBoxWhiteTop.gif'")
                         : QStringLiteral("<td background='SideBoxSubToolbarBG.gif'");
        // The dividing line is drawn on the left of each tab but the first, so it appears between
        // tabs and not at the outer edge.
        if (!first)
            html += QStringLiteral(" style='border-left:1px solid #A3A7AD;'");
        first = false;
        html += selected ? QStringLiteral(" class=ContentBoxSelTitle>")
                         : QStringLiteral(" class=ContentBoxTitle>");
        html += QStringLiteral("<a class=darkgreenlink href='%1'>%2</a></td>")
                    .arg(QLatin1String(tab.m_pLink), QLatin1String(tab.m_pText));
    }
    html += QStringLiteral("</tr></table></td>");
    // The counterpart of the left corner: white when the last tab, the rated one, is selected.
    html += kind == LASTACTION_RATED
        ? QStringLiteral("<td><img src='SideBoxWhiteTopRight.gif'/></td>")
        : QStringLiteral("<td height=25 width=5 style='font-size:1;border-right:1px solid "
                         "#A3A7AD;border-top:1px solid #A3A7AD;' "
                         "background='SideBoxSubToolbarBG.gif' nowrap>&nbsp;</td>");
    html += QStringLiteral(
        "</tr><tr><td background='SideBoxLeft.gif'></td><td class=ContentBoxContent>");

    // The combined tab gives each kind its own small titled table. A kind without a record is
    // skipped silently, and the "nothing yet" text appears when all three are empty.
    if (kind == 0) {
        constexpr std::pair<int, const char*> latest[] = {
            { LASTACTION_PLAYED, "Last Played Episode" },
            { LASTACTION_DOWNLOADED, "Last Downloaded Episode" },
            { LASTACTION_RATED, "Last Rated Episode" },
        };
        bool any = false;
        for (const auto& [action, title] : latest) {
            const QList<Focusable*> records = LastActions(action, 1);
            if (!records.isEmpty()) {
                any = true;
                html += QStringLiteral("<table cellpadding=0 cellspacing=0><tr><td "
                                       "class=LastActionSubTitle>")
                    + QLatin1String(title)
                    + QStringLiteral("</td></tr><tr><td style='padding:3px;'>")
                    + GetLastActionItem(records.first()) + QStringLiteral("</td></tr></table>");
            }
            // Released after GetLastActionItem has copied what it needs into the HTML; releasing
            // earlier would leave it reading a record no longer held.
            ReleaseRecords(records);
        }
        if (!any)
            html += QStringLiteral("<br><br><center>There is no podcast episode played, downloaded "
                                   "or rated yet</center><br><br>");
    } else if (kind == LASTACTION_PLAYED || kind == LASTACTION_DOWNLOADED
        || kind == LASTACTION_RATED) {
        const QList<Focusable*> records = LastActions(kind, LASTACTION_LIST_SIZE);
        for (Focusable* record : records)
            html += GetLastActionItem(record);
        ReleaseRecords(records);
        // Asking for emptiness after the release is fine, since the list keeps its entries and
        // none of them is dereferenced here.
        if (records.isEmpty()) {
            const char* what = kind == LASTACTION_PLAYED ? "played"
                : kind == LASTACTION_DOWNLOADED          ? "downloaded"
                                                         : "rated";
            html += QStringLiteral(
                "<br><br><center>There is no %1 podcast episode yet</center><br><br>")
                        .arg(QLatin1String(what));
        }
    }

    // Added for any kind. A kind that is not one of the four tabs gets no list and no "nothing
    // yet" text, just the headings with none selected and this note.
    html += QStringLiteral("<br/><center>Lumvio keeps logs of last played, downloaded and rated "
                           "podcast episodes<br/>in case next time you may need to reach them "
                           "quickly.</center>"
                           "</td><td background='SideBoxRight.gif'></td></tr>")
        + SideBoxBottomRow + QStringLiteral("</table>");
    return WrapBox(QStringLiteral("LastActionsTable"), html, innerOnly);
}

QString HomePageGenerator::GetLastActionItem(Focusable* record)
{
    // The LASTACTION_ field numbers used below make sense for records of this relation alone, so a
    // null or a record of another relation gives an empty string, which the callers can append
    // without a check.
    if (!record || record->GetFocusableRelation() != RELATION_LASTACTIONS)
        return QString();
    const QString address = record->GetFieldString(LASTACTION_ENCLOSURE, 0);
    const QString icon = SoundCtrl::IsVideoFile(address) ? QStringLiteral("VideoIcon.gif")
                                                         : QStringLiteral("AudioIcon.gif");
    QString action;
    // A kind outside the three leaves the action word empty; the rest of the item is still
    // written.
    switch (record->GetFieldInt(LASTACTION_KIND)) {
    case LASTACTION_PLAYED:
        action = QStringLiteral("Last played");
        break;
    case LASTACTION_DOWNLOADED:
        action = QStringLiteral("Downloaded");
        break;
    case LASTACTION_RATED:
        action = QStringLiteral("Rated");
        break;
    default:
        break;
    }
    const QString age
        = LumtekDateTime::GetAgo_COleDateTime(record->GetFieldDate(LASTACTION_DATE), 0, 1, 1, 1);
    QString source = record->GetFieldString(LASTACTION_FEEDTITLE, 0);
    // Cut while the title is still plain text and escaped further down. Cutting the escaped form
    // could split an entity such as "&amp;" in the middle. The dots come on top of the limit, so a
    // shortened title is three characters longer than LASTACTION_SOURCE_TITLE_LENGTH.
    if (source.size() > LASTACTION_SOURCE_TITLE_LENGTH)
        source = source.left(LASTACTION_SOURCE_TITLE_LENGTH) + QStringLiteral("...");
    const QString size = Utility::Int2ByteSize(record->GetFieldLong(LASTACTION_SIZE));
    const QString duration = Utility::Int2Duration(record->GetFieldLong(LASTACTION_DURATION));
    // The GUID is the parameter of the play, download and options links, so it is escaped once
    // here and reused for all three.
    const QString key = PageText::Escape(record->GetGUID());
    const QString title = PageText::Escape(record->GetFieldString(LASTACTION_TITLE, 0));

    QString html = QStringLiteral("<table cellpadding=0 cellspacing=0 class=LastActionItemTable>"
                                  "<tr><td width=22><img src='")
        + icon + QStringLiteral("'></td><td class=HighlightTitle>");
    // Only a web address becomes a link.
    html += PageText::IsWebAddress(address)
        ? QStringLiteral("<a href='") + PageText::Escape(address) + QStringLiteral("'>") + title
            + QStringLiteral("</a>")
        : QStringLiteral("<a>") + title + QStringLiteral("</a>");
    html += QStringLiteral("</td></tr><tr><td></td><td class=SR_ExtraInfo>"
                           "<a class='OrangeFocusLink' href='playlastaction:")
        + key + QStringLiteral("'>play</a>");
    // The same status bit that LastActionsShown records as "+" or "-". That is why a finished
    // download makes HaveLastActionsChanged report a change, and a rebuilt box shows the mark,
    // which has no href, in place of the download link.
    if (record->GetFocusableStatus() & FOCUSABLE_STATUS_DOWNLOADED)
        html += QStringLiteral(" - <a style='color: #FFFFFF;text-decoration: "
                               "none;background:#051DAF;padding-left:2px;padding-right:2px;'>"
                               "downloaded</a>");
    else
        html += QStringLiteral(" - <a class='OrangeFocusLink' href='downloadlastaction:") + key
            + QStringLiteral("'>download</a>");
    html += QStringLiteral(" - <a class='OrangeFocusLink' href='optionsonlastaction:") + key
        + QStringLiteral("'>options</a></td></tr>");
    html += QStringLiteral("<tr><td></td><td class=HighlightExtras>") + action
        + QStringLiteral(" <b>") + PageText::Escape(age)
        + QStringLiteral("</b> | <b><font color='#800000'>") + PageText::Escape(source)
        + QStringLiteral("</font></b>");
    // An empty size or duration text drops its part together with the "|" in front of it, so no
    // stray separator is left.
    if (!size.isEmpty())
        html += QStringLiteral(" | <b>") + size + QStringLiteral("</b>");
    if (!duration.isEmpty())
        html += QStringLiteral(" | <b>") + duration + QStringLiteral("</b>");
    html += QStringLiteral("</td></tr></table>");
    return html;
}

// ---------------------------------------------------------------------------------------
// Statistics

QString HomePageGenerator::GetStatisticsBox(int kind, int innerOnly)
{
    QString html = QStringLiteral("<table cellpadding=0 cellspacing=0 class=SideBox><tr>"
                                  "<td><img src='SideBoxTopLeft.gif'/></td>"
                                  "<td class=SideBoxTitle background='SideBoxTop.gif'>Statistics "
                                  "for last 5 days</td>"
                                  "<td><img src='SideBoxTopRight.gif'/></td></tr><tr>");
    // The edge cells follow the tab row: the plain frame image is used when the outermost tab on
    // that side is selected (retrieved on the left, downloaded on the right), the toolbar image
    // otherwise.
    html += kind != STATBOX_RETRIEVED
        ? QStringLiteral("<td background='SideBoxSubToolbarLeft.gif'></td>")
        : QStringLiteral("<td background='SideBoxLeft.gif'></td>");
    html += QStringLiteral("<td><table cellpadding=0 cellspacing=0><tr>");
    // This is the display order. It is separate from the kind numbers that index the text arrays
    // further down, so tabs can be moved here without touching those.
    constexpr std::pair<const char*, int> tabs[] = {
        { "retrieved", STATBOX_RETRIEVED },
        { "played", STATBOX_PLAYED },
        { "read", STATBOX_READ },
        { "rated", STATBOX_RATED },
        { "downloaded", STATBOX_DOWNLOADED },
    };
    bool first = true;
    for (const auto& [word, tabKind] : tabs) {
        html += QStringLiteral("<td background='SideBoxSubToolbarBG.gif'");
        if (!first)
            html += QStringLiteral(" style='border-left:1px solid #A3A7AD;'");
        first = false;
        html += tabKind == kind ? QStringLiteral(" class=SideBoxSubToolbarSelTitle>")
                                : QStringLiteral(" class=SideBoxSubToolbarTitle>");
        // arg() replaces both "%1", so the word is the link's parameter and its caption:
        // "statistics:read" shown as "read".
        html += QStringLiteral("<a class=darkgreenlink href='statistics:%1'>%1</a></td>")
                    .arg(QLatin1String(word));
    }
    html += QStringLiteral("</tr></table></td>");
    html += kind != STATBOX_DOWNLOADED
        ? QStringLiteral("<td background='SideBoxSubToolbarRight.gif'></td>")
        : QStringLiteral("<td background='SideBoxRight.gif'></td>");
    html += QStringLiteral(
        "</tr><tr><td background='SideBoxLeft.gif'></td><td class=SideBoxContent>");

    long values[STATBOX_DAYS];
    long maximum = 0;
    for (int day = 0; day < STATBOX_DAYS; ++day) {
        const long raw = LumvioStatistics::GetDailyCount(kind, day);
        // Today's count is kept raw, before the division by 1024, because HasStatisticsChanged
        // compares it with a raw count. Keeping the scaled value would make the downloaded box
        // look changed as soon as the two differ.
        if (day == 0)
            m_nStatisticsToday = int(raw);
        // Whole-number division for the bars: a raw 2560 becomes 2, and anything below 1024
        // becomes 0.
        values[day] = kind == STATBOX_DOWNLOADED ? raw / 1024 : raw;
        maximum = std::max(maximum, values[day]);
    }
    m_nStatisticsKind = kind;
    int days = STATBOX_DAYS;
    // Drops the oldest days while they are zero, but keeps at least today. Counts of 3, 0, 2, 0, 0
    // from today backwards leave three days; the zero in the middle stays because a later entry
    // follows it.
    while (days > 1 && values[days - 1] == 0)
        --days;

    html += QStringLiteral(
        "<table cellpadding=0 cellspacing=0 sytle='border-bottom:1px solid #808080;'>");
    const QDate today = QDate::currentDate();
    // Even rows are thin spacers and odd rows hold day row / 2. With three days, rows 0 to 5 are
    // written (spacer, today, spacer, yesterday, spacer, the day before), and row 6 ends the loop
    // because 6 / 2 is no longer below 3.
    for (int row = 0; row <= 10 && row / 2 < days; ++row) {
        if (row % 2 == 0) {
            html += QStringLiteral("<tr><td width=35 height=6 style='font-size:1;border-right:1px "
                                   "solid #808080;'>&nbsp;</td><td></td></tr>");
            continue;
        }
        const int day = row / 2;
        // The largest day gets the full STATBOX_BAR_WIDTH and the others their share. Multiplying
        // first matters with whole numbers: 3 of a maximum of 4 at a width of 100 gives 75, while
        // dividing first would give 0. The check avoids dividing by zero when no day has a count.
        const long width = maximum > 0 ? values[day] * STATBOX_BAR_WIDTH / maximum : 0;
        html += QStringLiteral(
                    "<tr><td align=right height=18 width=35 style='border-right:1px solid "
                    "#808080;font-family: tahoma;font-size:10;padding-right:4px'>")
            + today.addDays(-day).toString(QStringLiteral("MM/dd"))
            + QStringLiteral(
                "</td><td><table cellpadding=0 cellspacing=0 width=100% height=14><tr>")
            + QStringLiteral("<td width=%1 style='background:%2' nowrap></td><td width=100% "
                             "style='font-family:tahoma;font-size:9;padding-left:4px'>")
                  .arg(width)
                  .arg(day == 0 ? QStringLiteral("#00C000") : QStringLiteral("#D1D4D7"))
            + (day == 0 ? QStringLiteral(" TODAY ") : QString())
            + QStringLiteral("(%1)</td></tr></table></td></tr>").arg(values[day]);
    }
    html += QStringLiteral("</table></td><td background='SideBoxRight.gif'></td></tr>");

    // Indexed by the kind, as are the explanations below, so both must follow the order of the
    // STATBOX_ values, which is not the order of the tabs.
    constexpr const char* averages[] = { " posts retrieved each day", " posts read each day",
        " minutes of media played each day", " MBs of data downloaded each day",
        " podcast episodes rated each day" };
    constexpr const char* explanations[] = {
        ("Retrieval statistics shows how many new items are retrieved from your subscriptions "
         "each day"),
        "Read statistics shows how many posts you read each day",
        "Play statistics shows how many minutes of media you are listening to each day",
        "Download statistics shows how many MBs of data you download each day",
        "Rate statistics shows how many podcast episodes you rate each day",
    };
    const bool known = kind >= 0 && kind < STATBOX_DAYS;
    double average = LumvioStatistics::GetAverageCount(kind);
    if (average > 0 && known) {
        // Scaled like the bars, but in floating point: a raw average of 2560 is printed as "2.5".
        // The sentence is left out altogether when the average is zero.
        if (kind == STATBOX_DOWNLOADED)
            average /= 1024;
        html += QStringLiteral(
                    "<tr><td background='SideBoxLeft.gif'></td><td class=StatisticsExp>On "
                    "average ")
            + QString::asprintf("%1.1f", average) + QLatin1String(averages[kind])
            + QStringLiteral("</td><td background='SideBoxRight.gif'></td></tr>");
    }
    html += QStringLiteral("<tr><td background='SideBoxLeft.gif'></td><td class=StatisticsExp><br>")
        + (known ? QLatin1String(explanations[kind]) : QLatin1String(""))
        + QStringLiteral("</td><td background='SideBoxRight.gif'></td></tr>") + SideBoxBottomRow
        + QStringLiteral("</table>");
    return WrapBox(QStringLiteral("StatisticsTable"), html, innerOnly);
}

int HomePageGenerator::HaveLastActionsChanged()
{
    // Queries the log again for the kind on show and compares the texts. While no box has been
    // built the stored text is empty, and since a built text holds at least the kind numbers, the
    // answer is then 1.
    return LastActionsShown(m_nLastActionsKind) != m_sLastActionsShown ? 1 : 0;
}

int HomePageGenerator::HasStatisticsChanged()
{
    // Looks at today's count of the shown kind and nothing else; a change in an earlier day's
    // count is not noticed.
    return LumvioStatistics::GetDailyCount(m_nStatisticsKind, 0) != m_nStatisticsToday ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// Highlights summary and one-click functions

QString HomePageGenerator::SummaryCounts() const
{
    struct Cell {
        const char* m_pIcon;
        const char* m_pUnreadWord;
        int m_nNew;
        int m_nUnread;
    };
    // Statistic codes start at 1 and the array at 0, hence the "- 1" on each index. The numbers
    // are those GetHighlightsSummaryBox stored last; nothing is queried here.
    const Cell cells[] = {
        { "VideoIcon.gif", "unseen", m_anSummaryCounts[STATCODE_NEW_VIDEO - 1],
            m_anSummaryCounts[STATCODE_UNREAD_VIDEO - 1] },
        { "AudioIcon.gif", "unplayed", m_anSummaryCounts[STATCODE_NEW_AUDIO - 1],
            m_anSummaryCounts[STATCODE_UNREAD_AUDIO - 1] },
        { "PostIcon.gif", "unread", m_anSummaryCounts[STATCODE_NEW_OTHER - 1],
            m_anSummaryCounts[STATCODE_UNREAD_OTHER - 1] },
    };
    QString html = QStringLiteral("<table cellpadding=0 cellspacing=0 width=100%>"
                                  "<tr><td width=100% align=center>"
                                  "<table cellpadding=0 cellspacing=0><tr>");
    bool first = true;
    for (const Cell& cell : cells) {
        html += QStringLiteral("<td class='HighlightSummaryCell'");
        if (!first)
            html += QStringLiteral(" style='border-left:1px solid #C0C0C0;'");
        first = false;
        html += QStringLiteral("><img src='%1'><br>").arg(QLatin1String(cell.m_pIcon));
        // With neither new nor unread items the cell says, for example, "no unread". Otherwise 2
        // new and 5 unread give "2 new" above "5 unread", and with nothing new the first line
        // stays blank so that the unread line keeps its place.
        if (cell.m_nNew + cell.m_nUnread < 1) {
            html += QStringLiteral("<br>no %1<br></td>").arg(QLatin1String(cell.m_pUnreadWord));
            continue;
        }
        html += cell.m_nNew > 0 ? QStringLiteral("%1 new<br>").arg(cell.m_nNew)
                                : QStringLiteral("<br>");
        if (cell.m_nUnread > 0)
            html += QStringLiteral("%1 %2")
                        .arg(cell.m_nUnread)
                        .arg(QLatin1String(cell.m_pUnreadWord));
        html += QStringLiteral("<br></td>");
    }
    // Closes the inner table and its row but leaves the outer table open. SummaryFunctions adds
    // the second row and closes it, so the two results must be joined in that order.
    html += QStringLiteral("</tr></table></td></tr>");
    return html;
}

QString HomePageGenerator::SummaryFunctions() const
{
    const int newAudio = m_anSummaryCounts[STATCODE_NEW_AUDIO - 1];
    const int newVideo = m_anSummaryCounts[STATCODE_NEW_VIDEO - 1];
    const int newTotal = m_anSummaryCounts[STATCODE_NEW_OTHER - 1] + newAudio + newVideo;
    // The rows about grouping and about listed items are offered on this page alone, so the
    // current request must be set before the box is built.
    const bool reservedPage = m_CurrentRequest.m_nCommand == PVM_RESERVED_PAGE;
    const bool grouped = Preferences::GetCurrentPreferencesBoolValue(Setting::HighlightsInGroups);
    // Offers the opposite of the current setting: when items are grouped the link turns grouping
    // off, otherwise it turns it on.
    auto groupingRow = [&](bool separator) {
        return grouped ? FunctionRow(QStringLiteral("showhighlights:groupby=none"),
                   QStringLiteral("Not group items by their originated feeds"), separator)
                       : FunctionRow(QStringLiteral("showhighlights:groupby=feed"),
                           QStringLiteral("Group items by their originated feeds"), separator);
    };

    QString html = QStringLiteral(
        "<tr><td style='padding-left:10px'><br><table cellpadding=0 cellspacing=0>");
    const QString markAllNew = SummaryRow(
        QStringLiteral("markallnewasseen:"), QStringLiteral("Mark all new items as read/played"));
    // With new items on the reserved page all the rows appear, the grouping row being set off by a
    // separator. Elsewhere new items bring just the mark-all-new row. Without new items the
    // reserved page keeps the grouping row, and other pages get an empty table.
    if (newTotal > 0 && reservedPage) {
        html += groupingRow(true) + markAllNew
            + SummaryRow(QStringLiteral("markalllisteditemsasseen:"),
                QStringLiteral("Mark all listed items as read/played"))
            + SummaryRow(QStringLiteral("deletelisteditemsinpage:"),
                QStringLiteral("Delete all listed items"));
    } else if (newTotal > 0) {
        html += markAllNew;
    } else if (reservedPage) {
        html += groupingRow(false);
    }
    // New posts that are neither audio nor video count towards the total but cannot be played or
    // downloaded as episodes. Three new posts of that sort therefore give no playlist or download
    // row.
    if (newTotal > 0 && newAudio + newVideo > 0)
        html += SummaryRow(QStringLiteral("addnewepisodesintoplaylist:"),
                    QStringLiteral("Add all new episodes into playlist"))
            + SummaryRow(QStringLiteral("downloadnewepisodes:"),
                QStringLiteral("Download all new episodes"));
    html += QStringLiteral("</table></td></tr></table>");
    return html;
}

QString HomePageGenerator::GetHighlightsSummaryBox(int innerOnly)
{
    // The counts must be refreshed before SummaryCounts and SummaryFunctions read them, and they
    // are also what HasHighlightsSummaryChanged compares with later. Without a controller the
    // previous counts are shown again. HOME_SUMMARY_COUNTS must not exceed the eight slots of the
    // array.
    if (MainResourcesCtrl* controller = MainResourcesCtrl::GetInstance()) {
        for (int code = 1; code <= HOME_SUMMARY_COUNTS; ++code)
            m_anSummaryCounts[code - 1] = controller->GetIntStatistic(code);
    }
    return WrapBox(QStringLiteral("HighlightsSummaryTable"),
        FrameSideBox(QStringLiteral("Highlights Summary"), SummaryCounts() + SummaryFunctions()),
        innerOnly);
}

int HomePageGenerator::HasHighlightsSummaryChanged()
{
    MainResourcesCtrl* controller = MainResourcesCtrl::GetInstance();
    if (!controller)
        return 0;
    // Covers all eight codes and stops at the first difference; the order decides which count is
    // asked for first, not the result.
    for (int code : { 2, 3, 1, 7, 8, 6, 4, 5 }) {
        if (controller->GetIntStatistic(code) != m_anSummaryCounts[code - 1])
            return 1;
    }
    return 0;
}

QString HomePageGenerator::GetOneClickFunctionsBox(int innerOnly)
{
    // Each link is a command word followed by a colon, the form InterpretPageRequest takes, and
    // the colon stays even though these commands have no parameters.
    QString html = QStringLiteral("<table cellpadding=0 cellspacing=0 class=FuncListingTable>");
    html += FunctionRow(
        QStringLiteral("checksubscriptions:"), QStringLiteral("Check my subscriptions"));
    html += FunctionRow(QStringLiteral("addsubscription:"), QStringLiteral("Add new subscription"));
    html
        += FunctionRow(QStringLiteral("exportsubs:"), QStringLiteral("Export Subscriptions"), true);
    html += FunctionRow(QStringLiteral("sweep:"), QStringLiteral("Sweep"));
    html += FunctionRow(
        QStringLiteral("deleteseenitems:"), QStringLiteral("Delete all read/played items"));
    // The trash bin row depends on the preference at the time of building, so a changed setting
    // shows up when the box is built again.
    if (Preferences::GetCurrentPreferencesBoolValue(Setting::TrashBinActivity))
        html += FunctionRow(QStringLiteral("emptytrashbin:"), QStringLiteral("Empty trashbin"));
    html += FunctionRow(QStringLiteral("clearplaylist:"), QStringLiteral("Clear playlist"), true);
    html += FunctionRow(
        QStringLiteral("opendownloadbasedir:"), QStringLiteral("Open download base folder"));
    html += FunctionRow(QStringLiteral("preferences:"), QStringLiteral("Preferences"));
    html += QStringLiteral("</table>");
    return WrapBox(QStringLiteral("OneClickActionsTable"),
        FrameSideBox(QStringLiteral("One-Click Away Functions"), html), innerOnly);
}
