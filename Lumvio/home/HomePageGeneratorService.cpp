// The directory service pages (codes 20002, 20003, 20006, 20007) and the listing
// requests they send.

#include "controller/MainResourcesCtrl.h"
#include "controller/MakerService.h"
#include "download/ComRequest.h"
#include "download/DownloadCtrlConstants.h"
#include "feeds/ChannelDescription.h"
#include "feeds/PrintTag.h"
#include "feeds/PrintTemplate.h"
#include "feeds/RSSContentParser.h"
#include "feeds/Tag.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/IIPanel.h"
#include "home/HomePageConstants.h"
#include "home/HomePageGenerator.h"
#include "home/PageText.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "utilities/LumtekHTMLCtrl.h"
#include "utilities/Utility.h"

#include <QMap>

namespace {

// Fetches listings from the directory service and turns the answers into pages. Each page method
// runs in two stages: without an attached object it asks through RequestListing and
// SendServiceRequest, and with one it reads the answer text from m_sThirdText. ParseAnswer wraps
// that text in a root element, the page method may mark the resulting tree, and PutAnswer converts
// it into the page. In XML mode the conversion has to happen before the marking, which is why
// AnswerForXMLMode is called first. m_pServiceRequest holds the one request being awaited and
// m_pServiceAnswer the last parsed answer. The function boxes offer commands that act on the
// listed items.
const QString VersionParam = QStringLiteral("version=1.0");
// Stands in when the directory or ratings page is opened without a query, and is the prefix for
// directory home queries that bring further parameters.
const QString DirectoryHomeQuery = QStringLiteral("command=gethome");
const QString NoServiceText = QStringLiteral("No podcast directory service is set up for Lumvio.");

QMap<QString, QString> Params(const QString& text)
{
    QMap<QString, QString> params;
    Utility::InterpretParams(text, &params);
    return params;
}

// The query without a version of its own: the request states the one version it asks
// for once, at its end.
QString WithoutVersion(const QString& query)
{
    // A leading question mark is set aside first, otherwise "?version=2" as the first pair would
    // not match the prefix. So "?version=2&tag=news" becomes "?tag=news", and a query without the
    // mark comes back without it.
    const bool leading = query.startsWith(u'?');
    QStringList kept;
    for (const QString& pair : (leading ? query.mid(1) : query).split(u'&')) {
        if (!pair.startsWith(QLatin1String("version=")))
            kept.append(pair);
    }
    return (leading ? QStringLiteral("?") : QString()) + kept.join(u'&');
}

// Passes null through, so lookups can be chained without a test at every level: a missing parent
// simply gives a missing child.
Tag* ChildOf(Tag* tag, const char* name)
{
    return tag ? tag->getChildTag(QLatin1String(name)) : nullptr;
}

// A missing tag reads as empty text, so callers cannot tell it from an empty one; where that
// matters they test the tag first.
QString TextOf(Tag* tag)
{
    return tag ? PageText::XmlText(tag->getValue()) : QString();
}

} // namespace

// ---------------------------------------------------------------------------------------
// Requests

void HomePageGenerator::CancelServiceRequest()
{
    // The member is cleared before the reference is given back, so it never points at a released
    // request. The flag is written while our reference still keeps the object alive, and marks the
    // request for whoever else holds it.
    ComRequest* request = std::exchange(m_pServiceRequest, nullptr);
    if (!request)
        return;
    request->m_bCancelled = 1;
    request->Release();
}

// Replaces whatever request was pending, so at most one answer is awaited at a time. The script
// may be a full address starting with "http" or a bare name, which is placed in the directory
// scripts folder.
void HomePageGenerator::SendServiceRequest(const QString& script, const QString& query)
{
    CancelServiceRequest();
    QString address = script;
    if (!script.startsWith(QLatin1String("http"))) {
        const QString folder = MakerService().GetDirectoryScriptsAddress();
        if (folder.isEmpty())
            return;
        address = folder + script;
    }
    const QString sent = WithoutVersion(query);
    // The question mark is added only if the query has none: "command=gethome" is sent as
    // "?command=gethome&version=1.0". The version can follow with an ampersand because a question
    // mark is in place by then.
    address += (sent.contains(u'?') ? sent : u'?' + sent) + u'&' + VersionParam;

    auto* request = new ComRequest;
    request->m_nKind = REQUEST_KIND_FETCH;
    request->m_bNoActivity = 1;
    // Keeps the query as the caller gave it, while the address carries the form with the version
    // replaced.
    request->m_sQuery = query;
    request->m_sURL = address;
    if (m_pPanel)
        request->m_pNotifyWnd = m_pPanel->GetCWnd();
    request->Reserve(); // the completion's, which the view gives back
    request->Reserve(); // ours, while the answer is awaited
    // Stored before the command goes out, since the failure path below gives our reference back
    // through this member.
    m_pServiceRequest = request;

    PANELVIEWMESSAGE message;
    message.m_nCommand = CMD_COM_QUEUE_REQUEST;
    message.m_nAttachedObject = reinterpret_cast<quintptr>(request);
    // Either sign is enough to leave the request alone: the command was handled, or the downloads
    // controller is being held. From then on the completion owns its reference, and ours stays
    // until the request is cancelled or answered.
    if (GlobalResourceCtrl::InterpretGUICommand(&message, nullptr)
        || GlobalResourceCtrl::ControllerHold(RCID_DOWNLOADS))
        return;
    // Nobody took the request: no completion will come.
    request->Release();
    // The completion's reference has already been given back, so ours is the one that keeps the
    // request alive until this call has set its flag and released it.
    CancelServiceRequest();
}

void HomePageGenerator::AddLoading(PrintTemplate* page, const QString& note)
{
    AddPlain(page, QStringLiteral("loading"), note);
}

// With productHost the script is turned into a full address here and passed on as it is; it must
// start with "http", or SendServiceRequest would put the directory folder in front. Otherwise the
// folder is looked up only to learn whether a service is set up, and the bare script name is
// passed.
void HomePageGenerator::RequestListing(PrintTemplate* page, const QString& note,
    const QString& script, const QString& query, bool productHost)
{
    const MakerService service;
    const QString address = productHost ? service.GetProductScriptAddress(script)
                                        : service.GetDirectoryScriptsAddress();
    // Tested before the loading note is added, because without an address nothing is sent and no
    // answer would ever replace the note.
    if (address.isEmpty()) {
        AddPlain(page, QStringLiteral("noservice"), NoServiceText);
        return;
    }
    AddLoading(page, note);
    SendServiceRequest(productHost ? address : script, query);
}

// ---------------------------------------------------------------------------------------
// Answers

Tag* HomePageGenerator::ParseAnswer(const QString& wrapper)
{
    // The former answer is destroyed here, so tags taken from it must not be used after this call.
    // The wrapper gives the text a single root even if it holds several top-level elements, and
    // its name becomes the root's name.
    delete m_pServiceAnswer;
    m_pServiceAnswer = new RSSContentParser(u'<' + wrapper + u'>' + m_CurrentRequest.m_sThirdText
        + QStringLiteral("</") + wrapper + u'>');
    // On failure the parser stays in m_pServiceAnswer although null is returned, so a caller that
    // goes on after a failure has to drop it first.
    if (!m_pServiceAnswer->parseDocument(0, 0))
        return nullptr;
    return m_pServiceAnswer->GetRootTag();
}

// Null in HTML mode, which tells PutAnswer to convert the tree itself once the marks are in. A
// template returned here belongs to the caller until it is passed to PutAnswer.
PrintTemplate* HomePageGenerator::AnswerForXMLMode() const
{
    // The XML mode shows the answer as it came, before the page marks anything in it.
    Tag* root = m_pServiceAnswer ? m_pServiceAnswer->GetRootTag() : nullptr;
    return !m_bHTMLMode && root ? ConvertAnswer(root) : nullptr;
}

// Takes over xmlModeAnswer: it is either added to the page or deleted. The wrapper is needed only
// as the tag name for the plain text fallback.
void HomePageGenerator::PutAnswer(
    PrintTemplate* page, const QString& wrapper, PrintTemplate* xmlModeAnswer)
{
    PrintTemplate* answer = xmlModeAnswer;
    Tag* root = m_pServiceAnswer ? m_pServiceAnswer->GetRootTag() : nullptr;
    // Converting this late is what lets the subscription marks, set on the tree after parsing,
    // show up in the HTML page.
    if (!answer && m_bHTMLMode && root)
        answer = ConvertAnswer(root);
    if (!answer) {
        // An answer that did not parse is shown as its text.
        if (!m_bHTMLMode)
            AddPlain(page, wrapper, m_CurrentRequest.m_sThirdText);
        return;
    }
    if (!page->AddPrintTemplate(answer))
        delete answer;
}

void HomePageGenerator::AddServiceListingPage(PrintTemplate* page)
{
    const PANELVIEWMESSAGE& request = m_CurrentRequest;
    // An attached object means the message brings an answer. The first text then tells which
    // script was asked, and an answer from any other script adds nothing to the page.
    if (request.m_nAttachedObject) {
        if (request.m_sFirstText.contains(SiteListingScript))
            AddSiteListingAnswer(page);
        else if (request.m_sFirstText.contains(SearchListingScript))
            AddSearchListingAnswer(page);
        return;
    }
    if (request.m_nFollowUpCommand == PAGE_FOLLOWUP_SITE_LISTING) {
        QString query;
        // The cast also gives null when no focusable is set, and the address in the first text is
        // used instead. A channel without a description is sent with an empty title.
        if (auto* channel = dynamic_cast<ChannelItem*>(request.m_pFocusable)) {
            ChannelDescription* description = channel->GetChannelDescription();
            // Both values are encoded separately, since a title such as "News & Talk" would
            // otherwise be split at the ampersand into a second parameter.
            query = QStringLiteral("siteaddress=")
                + LumtekHTMLCtrl::UrlEncode(channel->GetChannelFeedAddress())
                + QStringLiteral("&title=")
                + LumtekHTMLCtrl::UrlEncode(
                    description ? description->GetChannelTitle() : QString());
        } else if (!request.m_sFirstText.isEmpty()) {
            // An address with a query of its own stays one value.
            query
                = QStringLiteral("siteaddress=") + LumtekHTMLCtrl::UrlEncode(request.m_sFirstText);
        }
        RequestListing(page, QStringLiteral("Loading Site Listing"), SiteListingScript, query);
        return;
    }
    // No query means the page was opened without a search, so it shows the entry points and sends
    // nothing.
    if (request.m_sSecondText.isEmpty()) {
        if (MakerService().IsDirectoryAvailable())
            AddBlock(page, QStringLiteral("searchbar"))
                ->AddTag(QStringLiteral("searchintro"), QString());
        else
            AddPlain(page, QStringLiteral("noservice"), NoServiceText);
        // The Search tab is the one way in to the search inside the subscriptions, with a
        // directory service or without one.
        AddSearchInsideBox(page, QString());
        return;
    }
    // The parameter tells what kind of query the second text holds; any value other than the site
    // listing one is sent as a search.
    if (request.m_nParam == SERVICEPAGE_SITE_LISTING_QUERY)
        RequestListing(
            page, QStringLiteral("Loading Site Listing"), SiteListingScript, request.m_sSecondText);
    else
        RequestListing(page,
            QStringLiteral("Searching at ") + MakerService().GetDirectoryServiceName(),
            SearchListingScript, request.m_sSecondText);
}

// Besides showing the site, this records its address, subscription state and category in the
// m_…ShownSite… members. They change only as far as the answer holds the matching tags: without a
// feed address the first two keep their former values.
void HomePageGenerator::AddSiteListingAnswer(PrintTemplate* page)
{
    Tag* root = ParseAnswer(QStringLiteral("sitemap"));
    if (!root)
        return;
    // Must stay ahead of the marking below, or the added tags would appear in the XML view of the
    // answer.
    PrintTemplate* xmlModeAnswer = AnswerForXMLMode();
    if (Tag* site = ChildOf(root, "site")) {
        if (Tag* address = ChildOf(site, "feedaddress")) {
            m_sShownSiteAddress = TextOf(address);
            // Builds subscribenow with issubscribed inside it, holding "yes" or "no". The site tag
            // gets its own subscribed attribute only in the "no" case, so its absence means the
            // podcast exists already.
            auto* subscribeNow = new Tag;
            subscribeNow->getName() = QStringLiteral("subscribenow");
            auto* isSubscribed = new Tag;
            isSubscribed->getName() = QStringLiteral("issubscribed");
            if (MainResourcesCtrl::DoesPodcastExist(m_sShownSiteAddress)) {
                m_bShownSiteSubscribed = 1;
                isSubscribed->setTagValue(QStringLiteral("yes"));
            } else {
                m_bShownSiteSubscribed = 0;
                site->addAttribute(QStringLiteral("subscribed"), QStringLiteral("0"));
                isSubscribed->setTagValue(QStringLiteral("no"));
            }
            subscribeNow->addTag(isSubscribed);
            site->addTag(subscribeNow);
        }
        Tag* category = ChildOf(site, "category");
        QString shown = TextOf(category);
        // Trailing white space is cut, line breaks included, so "Comedy" followed by a newline is
        // stored as "Comedy". A missing category leaves an empty string, which clears the value of
        // the site shown before.
        while (!shown.isEmpty() && shown.back().isSpace())
            shown.chop(1);
        m_sShownSiteCategory = shown;
        // The play, download and save functions are offered only when the answer lists episodes
        // they could work on.
        if (ChildOf(site, "episodes"))
            AddListFunctionsBox(page);
    }
    PrintTag* searchBox = page->AddTag(QStringLiteral("searchbox"), QString());
    searchBox->SetTagAttribute(QStringLiteral("type"), QStringLiteral("audio"));
    PutAnswer(page, QStringLiteral("sitemap"), xmlModeAnswer);
}

void HomePageGenerator::AddSearchListingAnswer(PrintTemplate* page)
{
    Tag* root = ParseAnswer(QStringLiteral("searchpanel"));
    if (!root)
        return;
    PrintTemplate* xmlModeAnswer = AnswerForXMLMode();
    Tag* results = ChildOf(root, "searchresults");
    // A missing results tag, or a count that is not a number, reads as 0 and leads to the plain
    // search bar instead of the function box.
    const int found = results ? results->attributeValue(QStringLiteral("foundcount")).toInt() : 0;
    if (found >= 1) {
        AddListFunctionsBox(page);
        PrintTag* searchBox = page->AddTag(QStringLiteral("searchbox"), QString());
        const QString& link = m_CurrentRequest.m_sFirstText;
        const QMap<QString, QString> params = Params(link);
        if (params.contains(QStringLiteral("query")))
            SetPlainAttribute(
                searchBox, QStringLiteral("query"), params.value(QStringLiteral("query")));
        QString type = QStringLiteral("audio");
        // The first kind found in the link wins, in the order given here, and a link naming none
        // of them counts as an audio search.
        for (const char* kind : { "video", "audio", "feed", "podcast" }) {
            if (link.contains(QStringLiteral("stype=") + QLatin1String(kind))) {
                type = QLatin1String(kind);
                break;
            }
        }
        searchBox->SetTagAttribute(QStringLiteral("type"), type);
    } else {
        page->AddTag(QStringLiteral("searchbar"), QString());
    }
    PutAnswer(page, QStringLiteral("searchpanel"), xmlModeAnswer);
}

// Three kinds of request share one script: the plain home page, the home page with extra
// parameters, and a listing whose query is sent as it is. For the second kind, "lang=en" becomes
// "command=gethome&lang=en".
void HomePageGenerator::AddDirectoryPage(PrintTemplate* page)
{
    const PANELVIEWMESSAGE& request = m_CurrentRequest;
    if (!request.m_nAttachedObject) {
        if (request.m_sSecondText.isEmpty())
            RequestListing(page, QStringLiteral("Loading Directory Homepage"),
                DirectoryListingScript, DirectoryHomeQuery);
        else if (request.m_nParam == SERVICEPAGE_DIRECTORY_HOME_QUERY)
            RequestListing(page, QStringLiteral("Loading Directory Homepage"),
                DirectoryListingScript, DirectoryHomeQuery + u'&' + request.m_sSecondText);
        else
            RequestListing(page, QStringLiteral("Loading Directory Listing"),
                DirectoryListingScript, request.m_sSecondText);
        return;
    }
    // In an answer the same parameter holds the HTTP status, whereas in a request it names the
    // kind of query; the two must not be mixed up.
    if (request.m_nParam != HTTP_STATUS_OK) {
        AddPlain(page, QStringLiteral("failedmsg"), QStringLiteral("Failed to Retrieve"));
        return;
    }
    Tag* root = ParseAnswer(QStringLiteral("podcastdir"));
    if (!root) {
        // The parser that failed is dropped, so no later step can take a partial tree from it, and
        // the answer is shown as text.
        delete m_pServiceAnswer;
        m_pServiceAnswer = nullptr;
        AddPlain(page, QStringLiteral("podcastdir"), request.m_sThirdText);
        return;
    }
    PrintTemplate* xmlModeAnswer = AnswerForXMLMode();
    // The items sit under dirlabel or, failing that, under dircategory. With neither the loop
    // below runs over an empty list and the answer is shown unmarked.
    Tag* list = ChildOf(root, "dirlabel");
    if (!list)
        list = ChildOf(root, "dircategory");
    for (Tag* item : list ? list->getChildren() : QList<Tag*>()) {
        if (item->getName() != QLatin1String("directoryitem"))
            continue;
        Tag* address = ChildOf(item, "feedaddress");
        // Only podcasts already present get the attribute, so its absence means not subscribed.
        // The marks reach the HTML page alone, since the XML form was converted above.
        if (address && MainResourcesCtrl::DoesPodcastExist(TextOf(address)))
            item->addAttribute(QStringLiteral("subscribed"), QStringLiteral("yes"));
    }
    PutAnswer(page, QStringLiteral("podcastdir"), xmlModeAnswer);
}

void HomePageGenerator::AddRatingsPage(PrintTemplate* page)
{
    const PANELVIEWMESSAGE& request = m_CurrentRequest;
    if (!request.m_nAttachedObject) {
        // The ratings script lives on the product host, hence the last argument; this is the one
        // listing here that asks for it.
        RequestListing(page, QStringLiteral("Loading Ratings"), RatingListingScript,
            request.m_sSecondText.isEmpty() ? DirectoryHomeQuery : request.m_sSecondText, true);
        return;
    }
    // Added before the script is checked, so the box appears even when the answer turns out to be
    // for another script or does not parse.
    AddRatingsFunctionsBox(page);
    if (!request.m_sFirstText.contains(RatingListingScript))
        return;
    // Nothing is marked in this tree, so the XML form can be converted right in the call.
    if (ParseAnswer(QStringLiteral("ratingspanel")))
        PutAnswer(page, QStringLiteral("ratingspanel"), AnswerForXMLMode());
}

void HomePageGenerator::AddTagListingPage(PrintTemplate* page)
{
    const PANELVIEWMESSAGE& request = m_CurrentRequest;
    if (!request.m_nAttachedObject) {
        // Without a query there is no tag to look up, so nothing is requested and the page is left
        // as it is.
        if (!request.m_sSecondText.isEmpty())
            RequestListing(page, QStringLiteral("Loading Tag Highlights"), TagListingScript,
                request.m_sSecondText);
        return;
    }
    // The order matters: parsing replaces the stored answer, so it is done only once the script is
    // known to match.
    if (!request.m_sFirstText.contains(TagListingScript)
        || !ParseAnswer(QStringLiteral("taglisting")))
        return;
    page->AddTag(QStringLiteral("sidebox"), QString());
    page->AddTag(QStringLiteral("searchbox"), QString())
        ->SetTagAttribute(QStringLiteral("type"), QStringLiteral("audio"));
    PutAnswer(page, QStringLiteral("taglisting"), AnswerForXMLMode());
}

// ---------------------------------------------------------------------------------------
// Function boxes

namespace {

// Opens a table, row and cell that FunctionsTableEnd closes; the two have to be used as a pair
// around the text.
const QString FunctionsTableStart
    = QStringLiteral("<table><tr><td class='SideTableContent' style='padding-left:10px'>"
                     "<h5><font color='#C3A885'>Functions</font></h5>");
const QString FunctionsTableEnd = QStringLiteral("</td></tr></table>");

struct FunctionLink {
    const char* m_pLabel;
    const char* m_pLink;
};

void AddFunction(PrintTemplate* box, const QString& label, const QString& link)
{
    box->AddTag(QStringLiteral("function"), label)->SetTagAttribute(QStringLiteral("href"), link);
}

} // namespace

// Picks one of three boxes from the first text of the request: the search form for the inside
// search, the site box for a site listing, or the search box for anything else. The last offers
// item functions for audio and video searches and a subscribe link for the rest.
void HomePageGenerator::AddListFunctionsBox(PrintTemplate* page)
{
    const PANELVIEWMESSAGE& request = m_CurrentRequest;
    const QString& link = request.m_sFirstText;
    // Has to come first, because on that page the first text holds the words searched for and not
    // a link that could be examined.
    if (request.m_nCommand == PVM_SEARCH_INSIDE_PAGE) {
        AddSearchInsideBox(page, link);
        return;
    }
    const bool siteListing = link.contains(SiteListingScript);
    PrintTemplate* box = AddBlock(
        page, siteListing ? QStringLiteral("sitesidebox") : QStringLiteral("searchsidebox"));
    PrintTag* root = box->GetRootTag();

    // The wording follows the pubtype of the query sent, compared with exact case, so "video" in
    // lower case still gives "audios".
    QString word = QStringLiteral("audios");
    const QMap<QString, QString> query = Params(request.m_sSecondText);
    if (query.value(QStringLiteral("pubtype")) == QLatin1String("Video"))
        word = QStringLiteral("videos");

    // The labels differ by word but the links stay the same, because they name commands on
    // whatever is listed. AddRatingsFunctionsBox repeats these five links in its own table, so a
    // change to one belongs in both.
    auto addFive = [&](const QString& w) {
        AddFunction(
            box, QStringLiteral("Play all listed ") + w, QStringLiteral("playlisteditems:"));
        AddFunction(box, QStringLiteral("Add all listed ") + w + QStringLiteral(" into playlist"),
            QStringLiteral("addtoplaylistlisteditems:"));
        AddFunction(box, QStringLiteral("Download all listed ") + w,
            QStringLiteral("downloadlisteditems:"));
        AddFunction(box,
            QStringLiteral("Add all listed ") + w + QStringLiteral(" into download list"),
            QStringLiteral("addtodownloadlistlisteditems:"));
        AddFunction(box, QStringLiteral("Save all listed ") + w + QStringLiteral(" into Lumvio"),
            QStringLiteral("savelisteditems:"));
    };

    if (siteListing) {
        root->SetTagAttribute(QStringLiteral("type"), QStringLiteral("audio"));
        addFive(word);
        AddMarkup(box, QStringLiteral("description"),
            FunctionsTableStart
                + QStringLiteral("Make use of listed audios and videos by playing, downloading, or "
                                 "saving them into Lumvio. Use following functions. ")
                + FunctionsTableEnd);
        return;
    }
    const QMap<QString, QString> linkParams = Params(link);
    const bool video = link.contains(QLatin1String("stype=video"));
    const bool audio = link.contains(QLatin1String("stype=audio"));
    // Video is tested before audio, and a link with neither is taken as a search for sites, which
    // later leads to the subscribe link.
    root->SetTagAttribute(QStringLiteral("type"),
        video       ? QStringLiteral("video")
            : audio ? QStringLiteral("audio")
                    : QStringLiteral("site"));
    if (linkParams.contains(QStringLiteral("query")))
        AddPlain(box, QStringLiteral("query"), linkParams.value(QStringLiteral("query")));
    if (video || audio) {
        AddMarkup(box, QStringLiteral("description"),
            FunctionsTableStart
                + QStringLiteral("Make use of search results by playing, downloading, or saving "
                                 "them into Lumvio. Use following functions.")
                + FunctionsTableEnd);
        // A video search always says "videos", while an audio search keeps the word taken from
        // pubtype.
        addFive(video ? QStringLiteral("videos") : word);
        return;
    }
    AddMarkup(box, QStringLiteral("description"),
        FunctionsTableStart
            + QStringLiteral("If you like to subscribe to all listed feeds at once, use the "
                             "following link.")
            + FunctionsTableEnd);
    AddFunction(
        box, QStringLiteral("Subscribe to all listed sites"), QStringLiteral("subscribetolisted:"));
}

void HomePageGenerator::AddRatingsFunctionsBox(PrintTemplate* page)
{
    PrintTemplate* box = AddBlock(page, QStringLiteral("ratingssidebox"));
    // Held as plain character pointers so the table can be constexpr; the strings are Latin-1 and
    // are converted as each function is added.
    constexpr FunctionLink functions[] = {
        { "Play all listed episodes", "playlisteditems:" },
        { "Add all listed episodes into playlist", "addtoplaylistlisteditems:" },
        { "Download all listed episodes", "downloadlisteditems:" },
        { "Add all listed episodes into download list", "addtodownloadlistlisteditems:" },
        { "Save all listed episodes into Lumvio", "savelisteditems:" },
    };
    for (const FunctionLink& function : functions)
        AddFunction(box, QLatin1String(function.m_pLabel), QLatin1String(function.m_pLink));
}
