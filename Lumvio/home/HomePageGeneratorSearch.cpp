// The search inside the subscriptions page (code 20005): the search stage asks the
// search controller, the results stage pages through what it found.

#include "controller/MakerService.h"
#include "database/RelationIds.h"
#include "feeds/PrintTag.h"
#include "feeds/PrintTemplate.h"
#include "framework/Focusable.h"
#include "framework/FocusableLink.h"
#include "framework/FrameworkConstants.h"
#include "framework/IIPanel.h"
#include "home/HomePageConstants.h"
#include "home/HomePageGenerator.h"
#include "home/PageText.h"
#include "media/SoundCtrl.h"
#include "utilities/Utility.h"

#include <QMap>

namespace {

// Builds the search page in two passes through AddSearchInsidePage. The first pass posts the query
// to the panel as a message and leaves a loading note; a later pass finds the matching records in
// the request's selection and lists them. AddSearchResults keeps those records in m_aFoundItems,
// sets the paging members, then walks the records of the current page. For each listed record
// PostItemTemplate builds the item and reports its media kind, which feeds the counts in the
// closing message. The search box and the directory offer build HTML by hand, so they escape the
// words before placing them in it.
constexpr int EnclosureField = 15;

} // namespace

// The follow-up command picks the stage: a new search resets the page data and ends at the loading
// note, while anything else is treated as a message that already carries results.
void HomePageGenerator::AddSearchInsidePage(PrintTemplate* page)
{
    const PANELVIEWMESSAGE& request = m_CurrentRequest;
    if (request.m_nFollowUpCommand == PAGE_FOLLOWUP_NEW_SEARCH) {
        ResetPageData(1);
        QMap<QString, QString> params;
        Utility::InterpretParams(request.m_sSecondText, &params);
        if (params.contains(QStringLiteral("query")) && m_pPanel) {
            auto search = std::make_unique<PANELVIEWMESSAGE>();
            search->m_nCommand = RC_COMMAND_SEARCH;
            search->m_bPosted = 1;
            search->m_sFirstText = params.value(QStringLiteral("query"));
            // The raw address is taken before the pointer is moved into the record. Reading it
            // inside the same call would depend on the order in which arguments are evaluated, and
            // could yield null. The object stays where it is on the heap, so the address remains
            // valid while the record owns it.
            const LPARAM address = reinterpret_cast<LPARAM>(search.get());
            m_pPanel->PostPanelMessage(
                PVNM_SHOW, 0, address, std::make_unique<PanelMessageRecord>(std::move(search)));
        }
        AddLoading(page, QStringLiteral("Searching inside Lumvio"));
        return;
    }
    // For this page the function box becomes the search box holding the current words, see
    // AddListFunctionsBox.
    AddListFunctionsBox(page);
    AddSearchResults(page);
    PrintTemplate* offer = AddBlock(page, QStringLiteral("selfsidebox"));
    AddMarkup(offer, QStringLiteral("content"),
        QStringLiteral("<br/>") + DirectoryOffer(request.m_sFirstText));
}

// Fills the panel in a fixed order: heading, paging attributes, items, message. The message has to
// come after the loop because the loop gathers its audio and video counts.
void HomePageGenerator::AddSearchResults(PrintTemplate* page)
{
    const PANELVIEWMESSAGE& request = m_CurrentRequest;
    PrintTemplate* panel = AddBlock(page, QStringLiteral("lumviosearchpanel"));
    PrintTemplate* results = AddBlock(panel, QStringLiteral("searchresults"));
    PrintTemplate* expression = AddBlock(results, QStringLiteral("searchexp"));

    // The selection is taken over only while nothing is held, so a filled list survives further
    // calls and its records are not reserved twice. Each record taken here gains one reference
    // that has to be given back when the list is dropped.
    if (m_aFoundItems.isEmpty()) {
        m_aFoundItems = request.m_aSelection;
        for (Focusable* record : std::as_const(m_aFoundItems))
            record->Reserve();
    }
    // A negative history index falls back to the first page, which keeps the slice bounds below
    // from going negative.
    m_nPageIndex = std::max(0, request.m_nHistoryIndex);
    m_nFoundCount = int(m_aFoundItems.size());
    // Rounds up, so 45 items at 20 a page give (45 + 19) / 20 = 3 pages. A page size of 0 means no
    // paging and gives one page; the test also avoids dividing by zero.
    m_nPageCount = m_nPageSize > 0 ? (m_nFoundCount + m_nPageSize - 1) / m_nPageSize : 1;

    const int n = int(request.m_aSelection.size());
    // Counted from 1 for display: page index 2 with 20 a page starts at 41, and the end of the
    // range is cut to the total, so 45 items read "41 - 45".
    const int first = m_nPageIndex * m_nPageSize + 1;
    const QString words = PageText::Escape(request.m_sFirstText);
    QString title = QStringLiteral("Searching inside Lumvio");
    if (n > 0 && m_nPageIndex == 0)
        title = QStringLiteral("Searching inside Lumvio : %1 found").arg(n);
    else if (n > 0)
        title = QStringLiteral("listing %1 - %2 of %3 found items inside Lumvio")
                    .arg(first)
                    .arg(std::min((m_nPageIndex + 1) * m_nPageSize, n))
                    .arg(n);
    AddPlain(expression, QStringLiteral("title"), title);
    // The words are filled in after the number. Put in earlier, a "%2" typed by the user would be
    // taken for a placeholder by the next arg call.
    const QString description = n > 0
        ? QStringLiteral("Lumvio searched inside your subscriptions and found %1 items matched "
                         "with your query '<b>%2</b>'")
              .arg(n)
              .arg(words)
        : QStringLiteral("Sorry, there is no item inside Lumvio matched with your query.");
    AddMarkup(expression, QStringLiteral("description"), description + QStringLiteral("<br><br>"));

    results->AddTag(QStringLiteral("params"), QString());
    results->SetAttribute_wInt(QStringLiteral("startindex"), first);
    results->SetAttribute_wInt(QStringLiteral("pagecount"), m_nPageCount);
    results->SetAttribute_wInt(QStringLiteral("totalpostcount"), m_nFoundCount);
    results->SetAttribute_wInt(QStringLiteral("pagesize"), m_nPageSize);
    results->SetAttribute_wInt(QStringLiteral("searchsize"), request.m_nParam);

    m_aSearchResultGUIDs.clear();
    int audios = 0;
    int videos = 0;
    for (int i = 0; i < m_aFoundItems.size(); ++i) {
        // With 20 a page and page index 1 this keeps i from 20 to 39. A page size of 0 skips the
        // test and lists everything.
        if (m_nPageSize != 0
            && (i < m_nPageIndex * m_nPageSize || i >= (m_nPageIndex + 1) * m_nPageSize))
            continue;
        Focusable* record = m_aFoundItems[i];
        // Links are replaced by what they point to, so the GUID, the listed item and the template
        // below all belong to the target and not to the link.
        if (record->GetFocusableRelation() == RELATION_LINK)
            record = static_cast<FocusableLink*>(record)->GetLinkedFocusable();
        // A record whose target went still counts for paging, but is not listed.
        if (!record)
            continue;
        // Both lists are filled before the template is built, so a record for which no template
        // can be made is still counted among the listed ones.
        m_aSearchResultGUIDs.append(record->GetAssocGUID());
        m_aListedItems.append(record);
        QString type;
        PrintTemplate* item = PostItemTemplate(record, &type);
        if (!item)
            continue;
        // These count the items of the page being built, whereas the found count covers the whole
        // result.
        audios += type == QLatin1String("audio") ? 1 : 0;
        videos += type == QLatin1String("video") ? 1 : 0;
        // A refused item still belongs to this method and must be deleted here; an accepted one
        // belongs to the results block.
        if (!results->AddPrintTemplate(item))
            delete item;
    }

    const int found = m_nFoundCount;
    QString message;
    // The first page sums up the search, including how many items were searched; later pages give
    // the range they show. With a single hit the media counts are left out, whatever its kind.
    if (m_nPageIndex == 0) {
        const int searched = request.m_nParam;
        if (found > 1 && audios > 0 && videos > 0)
            message = QStringLiteral("Lumvio found %1 items (%2 audios, %3 videos) out of %4")
                          .arg(found)
                          .arg(audios)
                          .arg(videos)
                          .arg(searched);
        else if (found > 1 && audios > 0)
            message = QStringLiteral("Lumvio found %1 items ( %2 audios ) out of %3")
                          .arg(found)
                          .arg(audios)
                          .arg(searched);
        else if (found > 1 && videos > 0)
            message = QStringLiteral("Lumvio found %1 items ( %2 videos ) out of %3")
                          .arg(found)
                          .arg(videos)
                          .arg(searched);
        else if (found > 1)
            message = QStringLiteral("Lumvio found %1 items out of %2").arg(found).arg(searched);
        else if (found == 1)
            message = QStringLiteral("Lumvio found only 1 item out of %1").arg(searched);
        else
            message = QStringLiteral("Lumvio couldn't find any item matched with your query");
        // The escaped words are appended after the arg calls are done, so percent signs in them
        // are not read as placeholders.
        message += QStringLiteral(" about <font style='font-weight:bold;color:#FF0000;'>") + words
            + QStringLiteral("</font>");
    } else {
        // The words take the last placeholder for the same reason as in the description above: no
        // arg call follows that could alter them.
        message = QStringLiteral("Listing %1 - %2 of %3 found items about <font "
                                 "style=\"font-weight:bold;color:#FF0000;\">%4</font> in Lumvio")
                      .arg(first)
                      .arg(std::min((m_nPageIndex + 1) * m_nPageSize, found))
                      .arg(found)
                      .arg(words);
    }
    AddMarkup(results, QStringLiteral("searchmsg"), message);
}

// Returns a new template that the caller must hand on or delete, or null when the record has no
// display form. In the null case kind is left untouched, so callers should test the result before
// reading it.
PrintTemplate* HomePageGenerator::PostItemTemplate(Focusable* record, QString* kind) const
{
    // The display form becomes the item itself: a page lists thousands of them.
    PrintTemplate* item = DecorateForPage(record, !m_bHTMLMode);
    if (!item)
        return nullptr;
    item->SetRootTagName(QStringLiteral("postitem"));
    item->RenameTags(QStringLiteral("sourcechannel"), QStringLiteral("origin_feedtitle"));
    const QString address = record->GetFieldString(EnclosureField, 0);
    QString type = QStringLiteral("post");
    // Video is tested first, so a file that both checks accept counts as a video. An address that
    // neither accepts is "unknown", and "post" remains for a record without an enclosure address.
    if (SoundCtrl::IsVideoFile(address))
        type = QStringLiteral("video");
    else if (SoundCtrl::IsValidFileTypeToPlay(address))
        type = QStringLiteral("audio");
    else if (!address.isEmpty())
        type = QStringLiteral("unknown");
    item->SetAttribute(QStringLiteral("assocguid"), PlainValue(record->GetAssocGUID()));
    item->SetAttribute(QStringLiteral("downloaded"),
        record->GetFocusableStatus() & FOCUSABLE_STATUS_DOWNLOADED ? QStringLiteral("yes")
                                                                   : QStringLiteral("no"));
    item->SetAttribute(QStringLiteral("type"), type);
    PrintTag* fileType = item->GetTag(QStringLiteral("filetype"));
    const QString extension = Utility::GetFileExtension(address).toUpper();
    // The extension replaces the tag's value only when there is one to show; otherwise the value
    // from the display form stays.
    if (fileType && !address.isEmpty() && !extension.isEmpty())
        fileType->m_sValue = PlainValue(extension);
    if (kind)
        *kind = type;
    return item;
}

// Serves two callers through AddListFunctionsBox and AddServiceListingPage: one passes the words
// just searched for, the other an empty string for a blank form.
void HomePageGenerator::AddSearchInsideBox(PrintTemplate* page, const QString& words) const
{
    PrintTemplate* box = AddBlock(page, QStringLiteral("searchsidebox"));
    box->GetRootTag()->SetTagAttribute(QStringLiteral("type"), QStringLiteral("audio"));
    AddPlain(box, QStringLiteral("query"), words);
    AddMarkup(box, QStringLiteral("description"), SearchForm(words));
}

// The words land in an attribute held in single quotes, where a raw apostrophe would end the value
// early, so they must be escaped before they are joined in.
QString HomePageGenerator::SearchForm(const QString& words) const
{
    // The view reads forms sent with GET only; the action carries no query of its own.
    return QStringLiteral(
               "<table>"
               "<tr><td style='font-family: arial;font-size:11;font-weight:bold;"
               "color:#000000;' nowrap>Search inside Lumvio :</td></tr>"
               "<tr><td>"
               "<form style='padding:0px;margin:0px;' name=\"searchinlumvio\" "
               "action=\"searchinlumvio:\" method=\"get\">"
               "<input style='width:200' class=\"GrayInputField\" field=\"text\" value='")
        + PageText::Escape(words)
        + QStringLiteral(
            "' name=\"query\"/>"
            "</td></tr><tr><td align=right>"
            "<input name=\"searchbtn\" type='submit' class='PurpleButton' value='Search'/>"
            "</form></td></tr>"
            "</table>");
}

// The words are needed in two forms: escaped for the visible sentence, and encoded as a query
// value for the links. Swapping them would break either the text or the link.
QString HomePageGenerator::DirectoryOffer(const QString& words) const
{
    const QString service = PageText::Escape(MakerService().GetDirectoryServiceName());
    const QString shown = PageText::Escape(words);
    const QString query = PageText::QueryValue(words);
    QString html = QStringLiteral(
        "<table cellpadding=0 cellspacing=0 width='90%'>"
        "<tr><td><img src='Light2BrownTLCorner.png'></td><td bgcolor='#F3F3EF'></td>"
        "<td><img src='Light2BrownTRCorner.png'></td></tr>"
        "<tr><td bgcolor='#F3F3EF'></td><td bgcolor='#F3F3EF'>"
        "<table cellpadding=5 cellspacing=0 width=100%>");
    html += QStringLiteral("<tr><td class=LightBrownPanelTitle>Search at ") + service
        + QStringLiteral("</td></tr>");
    html += QStringLiteral("<tr><td class=LightBrownPanelDesc style='padding-left:20px'>");
    html += QStringLiteral("If you like to get more about <b>") + shown
        + QStringLiteral("</b>, search it at ") + service + u'.';
    html += QStringLiteral("<p>");
    constexpr std::pair<const char*, const char*> kinds[] = {
        { "audio", "Search audios" },
        { "video", "Search videos" },
        { "feed", "Search feeds" },
        { "podcast", "Search podcasts" },
    };
    // The kind is filled in before the query is appended. An encoded query may hold percent signs
    // followed by digits, which arg would otherwise take for placeholders.
    for (const auto& [kind, label] : kinds)
        html += QStringLiteral("<li><a href='search:stype=%1&query=").arg(QLatin1String(kind))
            + query + QStringLiteral("'>") + QLatin1String(label) + QStringLiteral("</a>");
    html += QStringLiteral(
        "</p><br></td></tr></table>"
        "</td><td bgcolor='#F3F3EF'></td></tr>"
        "<tr><td><img src='Light2BrownBLCorner.png'></td><td bgcolor='#F3F3EF'></td>"
        "<td><img src='Light2BrownBRCorner.png'></td></tr>"
        "</table>");
    return html;
}
