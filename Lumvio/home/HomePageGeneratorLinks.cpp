// The link commands of the home pages: a clicked link "command:parameters" (or a form
// posted to one) is looked up in one table and carried out here.

#include "controller/ControllerCommands.h"
#include "controller/LumvioMessanger.h"
#include "controller/LumvioStatistics.h"
#include "controller/MainResourcesCtrl.h"
#include "database/RelationIds.h"
#include "dialogs/SettingsPagesConstants.h"
#include "download/ComRequest.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/HelpReportGenerator.h"
#include "framework/IIPanel.h"
#include "framework/Preferences.h"
#include "home/HomePageConstants.h"
#include "home/HomePageGenerator.h"
#include "home/PageLinks.h"
#include "items/BinItem.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "media/SoundCtrlConstants.h"
#include "platform/MessageBox.h"
#include "platform/SafeShell.h"
#include "posts/PostCtrl.h"
#include "posts/SearchCtrl.h"
#include "utilities/LumtekDateTime.h"
#include "utilities/LumtekHTMLCtrl.h"
#include "utilities/Utility.h"

#include <QAtomicInt>
#include <QMap>
#include <QRegularExpression>
#include <QUrl>
#include <QWidget>

#include <vector>

using namespace SoundCtrlConstants;

namespace {

// The longest third part, in characters, that StoredRecord accepts in a last-action link; a longer
// one counts as not found.
constexpr int LocatedKeyLimit = 9999;

// Shown by StoredItem when neither the stored records nor the logged last actions know the item.
const QString NotFoundText = QStringLiteral("Couldn't find inside Lumvio.");

void Warn(const QString& text)
{
    LumMessageBox(text, QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
}

// One click must not delete or empty anything by accident: the user confirms first.
bool Confirmed(const QString& question)
{
    // Any answer but Yes counts as a refusal.
    return LumMessageBox(question, QStringLiteral("Lumvio"), MB_YESNO | MB_ICONWARNING) == IDYES;
}

// For commands that need no record; those with one go through RunWithRecord.
void RunCommand(int command)
{
    GlobalResourceCtrl::InterpretGUICommand(command, nullptr, nullptr, nullptr);
}

// Hands a record that stays reserved for the command to it, then gives the hold back.
void RunWithRecord(int command, Focusable* record)
{
    // The record must not be null. Its reservation is used up at the end, so callers must not
    // touch the record after this call, and must not release it again.
    PANELVIEWMESSAGE message;
    message.m_nCommand = command;
    message.m_pFocusable = record;
    GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
    record->Release(nullptr);
}

// A stored record, fully loaded and reserved for the caller.
Focusable* Hold(Focusable* record)
{
    if (!record)
        return nullptr;
    // A record may be known with just part of its fields; the handlers read its status and fields
    // right after this, so the rest is loaded first.
    if (!record->IsFullyLoaded(1))
        record->LoadFocusable(nullptr, 1);
    return record;
}

// Unique enough for a record that lives for one command: the minute and a counter.
QString TransientGUID()
{
    // Shared by all calls, so two clicks within the same minute still get different numbers. The
    // number runs from 0 to 9999 and then starts again.
    static QAtomicInt counter;
    const int number = counter.fetchAndAddRelaxed(1) % 10000;
    return QStringLiteral("%1:%2")
        .arg(LumtekDateTime::GetDateTimeInHTMLFormat(OleDateTime::GetCurrentTime()))
        .arg(number);
}

// The file name part of an address, percent-decoded; a "+" stays what it is.
QString TitleOfAddress(const QString& address)
{
    // For example, an address ending in "/shows/Rock%26Roll.mp3" gives "Rock&Roll.mp3". Without a
    // slash lastIndexOf returns -1, and -1 + 1 = 0 keeps the whole text; an address ending in a
    // slash gives an empty title.
    return LumtekHTMLCtrl::URLDecode(address.mid(address.lastIndexOf(u'/') + 1), 0);
}

// Keeps the records that are still unread, so a second click on the same link finds nothing to do.
// Null entries are dropped.
QList<Focusable*> TakeForMarking(const QList<Focusable*>& records)
{
    QList<Focusable*> taken;
    for (Focusable* record : records) {
        if (record && (record->GetFocusableStatus() & FOCUSABLE_STATUS_UNREAD))
            taken.append(record);
    }
    return taken;
}

// The deleting counterpart: records deleted since the page was built are left out, which also
// keeps them out of the number the user is asked about.
QList<Focusable*> TakeForDeleting(const QList<Focusable*>& records)
{
    QList<Focusable*> taken;
    for (Focusable* record : records) {
        if (record && !record->IsFocusableDeleted())
            taken.append(record);
    }
    return taken;
}

} // namespace

// The handlers of the link commands, with the builder's members at hand.
struct LinkCommands {
    // One clicked link on its way to a handler: the builder, the word before the colon, the text
    // after it and the posted form. It lives on the stack of InterpretPageRequest, so a handler
    // must not keep a reference to it.
    struct Call {
        HomePageGenerator& g;
        QString m_sCommand;
        QString m_sParams;
        QString m_sForm;
    };
    using Handler = void (*)(Call&);
    // Several names can share a handler, which then tells them apart by m_sCommand.
    struct Row {
        QStringList m_aNames;
        Handler m_pHandler;
    };

    // ---- Sending page requests ----

    static PANELVIEWMESSAGE Request(int code, int parameter = -1, const QString& search = {})
    {
        // Fills just these three fields; handlers that need more, such as a page index or a list
        // number, set them on the returned copy before sending it.
        PANELVIEWMESSAGE request;
        request.m_nCommand = code;
        request.m_nParam = parameter;
        request.m_sSecondText = search;
        return request;
    }
    // Takes the request by value, because showing a page may replace m_CurrentRequest, from which
    // many of these values come. The panel gets a pointer to this local copy, which is good until
    // the call returns; a message that outlives the call has to be posted as in RefreshBox. A
    // nonzero inPlace marks a redraw of the page on show. Without a panel the request is dropped.
    static void Send(Call& c, PANELVIEWMESSAGE request, int inPlace = 0)
    {
        if (c.g.m_pPanel)
            c.g.m_pPanel->SendPanelMessage(
                PVNM_SHOW, WPARAM(inPlace), reinterpret_cast<LPARAM>(&request));
    }
    static void Show(Call& c, int code, int parameter = -1, const QString& search = {})
    {
        Send(c, Request(code, parameter, search));
    }

    // ---- Pages ----

    static void ShowTab(Call& c)
    {
        // An answer still being loaded belongs to the page the user is leaving, so its request is
        // cancelled before the new page is asked for.
        c.g.CancelServiceRequest();
        if (c.m_sCommand == QLatin1String("showhome"))
            Show(c, PVM_HOME_PAGE);
        else if (c.m_sCommand == QLatin1String("showdirectory"))
            Show(c, PVM_DIRECTORY_PAGE, SERVICEPAGE_DIRECTORY_HOME_QUERY, c.m_sParams);
        else if (c.m_sCommand == QLatin1String("showsearch"))
            Show(c, PVM_SERVICE_LISTING_PAGE);
        else
            Show(c, PVM_RATINGS_PAGE);
    }
    // Left to the host, as are the other actions that need its windows; without a host the click
    // does nothing.
    static void Feedback(Call& c)
    {
        if (c.g.m_pHost)
            c.g.m_pHost->RunFeedbackDialog();
    }
    static void SearchInside(Call& c)
    {
        // A search still running is stopped before the next one is requested. The scope of the
        // page on show, m_nParam, is carried over, and the follow-up value marks the request as a
        // new search. NavPage leaves that mark out when it pages through results already found.
        SearchCtrl::AbortSearch();
        PANELVIEWMESSAGE request = Request(PVM_SEARCH_INSIDE_PAGE, c.g.m_CurrentRequest.m_nParam,
            Utility::ClearWhiteSpaces(c.m_sForm));
        request.m_nFollowUpCommand = PAGE_FOLLOWUP_NEW_SEARCH;
        Send(c, request);
    }
    static QString WithForm(const Call& c)
    {
        // Joins link and form to one query: "?tag=news" with the form "lang=en" becomes
        // "?tag=news&lang=en". Without a form no "&" is added.
        return c.m_sForm.isEmpty() ? c.m_sParams : c.m_sParams + u'&' + c.m_sForm;
    }
    static void Search(Call& c) { Show(c, PVM_SERVICE_LISTING_PAGE, -1, WithForm(c)); }
    static void ShowTag(Call& c) { Show(c, PVM_TAG_LISTING_PAGE, -1, WithForm(c)); }
    static void OpenSite(Call& c)
    {
        Show(c, PVM_SERVICE_LISTING_PAGE, SERVICEPAGE_SITE_LISTING_QUERY, c.m_sParams);
    }
    static void OpenRatings(Call& c) { Show(c, PVM_RATINGS_PAGE, -1, c.m_sParams); }
    static void ShowEpisodesOfKind(Call& c)
    {
        // A query that already names a kind is switched to the other one, whichever of the two
        // commands was clicked: "id=5&pubtype=Audio" becomes "id=5&pubtype=Video". The command
        // itself decides only when the query names no kind.
        QString query = c.m_sParams;
        if (query.contains(QLatin1String("pubtype=Audio")))
            query.replace(QLatin1String("pubtype=Audio"), QLatin1String("pubtype=Video"));
        else if (query.contains(QLatin1String("pubtype=Video")))
            query.replace(QLatin1String("pubtype=Video"), QLatin1String("pubtype=Audio"));
        else
            query += c.m_sCommand == QLatin1String("showvideoepisodes")
                ? QLatin1String("&pubtype=Video")
                : QLatin1String("&pubtype=Audio");
        Show(c, PVM_SERVICE_LISTING_PAGE, SERVICEPAGE_SITE_LISTING_QUERY, query);
    }
    // Moves to another page of whatever is on show, so its meaning depends on m_CurrentRequest.
    // Listings from the service are requested again with the new query, and the script name in
    // m_sFirstText tells which kind of listing it was. The search inside and the highlights are
    // paged locally by index. Pages of other kinds ignore the link.
    static void NavPage(Call& c)
    {
        QString query = c.m_sParams;
        // The queries are passed on with a leading "?", whichever way the link was written.
        if (!query.isEmpty() && !query.startsWith(u'?'))
            query.prepend(u'?');
        QMap<QString, QString> params;
        Utility::InterpretParams(query, &params);
        // The number of the first item wanted; a missing or unreadable value counts as 0, the
        // first page.
        const int first = params.value(QStringLiteral("start")).toInt();
        const PANELVIEWMESSAGE& current = c.g.m_CurrentRequest;
        // Service pages are paged only when an answer is attached to the request; without one
        // there is no listing to move through.
        const bool answer = current.m_nAttachedObject != 0;
        const QString& script = current.m_sFirstText;
        switch (current.m_nCommand) {
        case PVM_SERVICE_LISTING_PAGE:
            if (answer && script.contains(SearchListingScript))
                Show(c, PVM_SERVICE_LISTING_PAGE, -1, query);
            else if (answer && script.contains(SiteListingScript))
                Show(c, PVM_SERVICE_LISTING_PAGE, SERVICEPAGE_SITE_LISTING_QUERY, query);
            return;
        case PVM_TAG_LISTING_PAGE:
            if (answer && script.contains(TagListingScript))
                Show(c, PVM_TAG_LISTING_PAGE, -1, query);
            return;
        case PVM_SEARCH_INSIDE_PAGE: {
            PANELVIEWMESSAGE request = Request(PVM_SEARCH_INSIDE_PAGE, current.m_nParam);
            // Turns the item number into a page index: start 40 at 20 items a page gives index 2.
            // A page size of 0 means a single page, index 0.
            request.m_nHistoryIndex = c.g.m_nPageSize > 0 ? first / c.g.m_nPageSize : 0;
            request.m_sFirstText = current.m_sFirstText;
            // The records already found travel with the request, so paging does not need the
            // search to run again.
            request.m_aSelection = current.m_aSelection;
            // The request's own holds on the records found, for as long as it lives.
            for (Focusable* record : std::as_const(request.m_aSelection))
                record->Reserve();
            Send(c, request);
            // Sending has returned by now, so the request no longer needs its holds; whoever wants
            // to keep the records has reserved them meanwhile.
            for (Focusable* record : std::as_const(request.m_aSelection))
                record->Release(nullptr);
            return;
        }
        case PVM_RESERVED_PAGE: {
            PANELVIEWMESSAGE request = Request(PVM_RESERVED_PAGE);
            request.m_nHistoryIndex = c.g.m_nPageSize > 0 ? first / c.g.m_nPageSize : 0;
            // Keeps the list on show. The index needs no upper check here, because
            // AddHighlightsPage limits it to the pages that are left.
            request.m_nOption6 = current.m_nOption6;
            Send(c, request);
            return;
        }
        case PVM_DIRECTORY_PAGE:
            if (answer)
                Show(c, PVM_DIRECTORY_PAGE, 0, query);
            return;
        case PVM_RATINGS_PAGE:
            // The parameter keeps apart the two rating views: 1 for a listing of rated items, 0
            // for the rest.
            if (answer)
                Show(c, PVM_RATINGS_PAGE, script.contains(RatingListingScript) ? 1 : 0, query);
            return;
        default:
            return;
        }
    }
    // The highlights page: "type" names its list; "groupby" turns the grouping by feeds on
    // ("feed") or off ("none") and redraws the highlights on show in place.
    static void ShowHighlights(Call& c)
    {
        QMap<QString, QString> params;
        Utility::InterpretParams(c.m_sParams, &params);
        const PANELVIEWMESSAGE& current = c.g.m_CurrentRequest;
        const bool shown = current.m_nCommand == PVM_RESERVED_PAGE;
        PANELVIEWMESSAGE request = Request(PVM_RESERVED_PAGE);
        request.m_nOption6
            = HomePageGenerator::HighlightsListOfWord(params.value(QStringLiteral("type")));
        const QString grouping = params.value(QStringLiteral("groupby"));
        // A link with "type" opens that list and its "groupby" is ignored. The grouping changes
        // only when "groupby" stands without a type and has one of its two known words.
        if (!params.contains(QStringLiteral("type"))
            && (grouping == QLatin1String("feed") || grouping == QLatin1String("none"))) {
            // Stored before the request goes out, because the page builds its groups from this
            // preference. HighlightItems reads it too, to know whether a group starts with a feed,
            // so the groups must be rebuilt after a change.
            Preferences::SetCurrentPreferencesBoolValue(
                Setting::HighlightsInGroups, grouping == QLatin1String("feed") ? 1 : 0);
            if (shown) {
                // Stays on the list on show; without this, a link with no type would switch to the
                // new items. If another page is on show, the request below opens that default list
                // instead.
                request.m_nOption6 = current.m_nOption6;
                Send(c, request, 1);
                return;
            }
        }
        Send(c, request);
    }
    static void OpenCategory(Call& c) { Show(c, PVM_DIRECTORY_PAGE, 0, c.m_sParams); }
    static void OpenHelp(Call& c) { Show(c, PVM_HELP_PAGE, 0, c.m_sParams); }
    // Repeats the failed request of the page on show. The script name in its first text decides
    // the page and parameter, the second text holds the query, and the page is replaced in place.
    // The first script that matches wins; a request with none of them gets the message below.
    static void TryAgain(Call& c)
    {
        const PANELVIEWMESSAGE& current = c.g.m_CurrentRequest;
        const std::pair<QLatin1String, std::pair<int, int>> scripts[] = {
            { SiteListingScript, { PVM_SERVICE_LISTING_PAGE, SERVICEPAGE_SITE_LISTING_QUERY } },
            { DirectoryListingScript, { PVM_DIRECTORY_PAGE, -1 } },
            { SearchListingScript, { PVM_SERVICE_LISTING_PAGE, -1 } },
            { TagListingScript, { PVM_TAG_LISTING_PAGE, -1 } },
        };
        for (const auto& [script, page] : scripts) {
            if (current.m_sFirstText.contains(script)) {
                Send(c, Request(page.first, page.second, current.m_sSecondText), 1);
                return;
            }
        }
        Warn(QStringLiteral("Wierd, unsupported feature for this request"));
    }
    static void CancelLoad(Call& c)
    {
        // A service request goes first, then a search inside. If neither is running, the load has
        // finished already, and stepping back would take the user away from a complete page.
        if (c.g.m_pServiceRequest) {
            c.g.CancelServiceRequest();
        } else if (SearchCtrl::IsSearching()) {
            SearchCtrl::AbortSearch();
        } else {
            return;
        }
        if (c.g.m_pHost)
            c.g.m_pHost->StepBack();
    }

    // ---- Subscribing ----

    static void SubscribeTo(const QString& address)
    {
        // Shared by both subscribe links; the text is the one for a feed that is subscribed to
        // already.
        PageLinks::SubscribeToFeed(
            address, QStringLiteral("You are already subscribed to this feed."));
    }
    static void SubscribeToShownSite(Call& c) { SubscribeTo(c.g.m_sShownSiteAddress); }
    static void Subscribe(Call& c) { SubscribeTo(c.m_sParams); }

    // ---- Commands of the controllers ----

    static void Nothing(Call&) { }
    // Maps plain link words straight to controller commands. Each word that Table() routes here
    // needs an entry in this map, since a missing one would run command 0.
    static void Command(Call& c)
    {
        static const QMap<QString, int> commands {
            { QStringLiteral("checksubscriptions"), CMD_SUBS_SYNCHRONIZE },
            { QStringLiteral("addnewepisodesintoplaylist"), CMD_PLAYLIST_ADD_NEW_EPISODES },
            { QStringLiteral("downloadnewepisodes"), CMD_SUBS_DOWNLOAD_NEW_OF_CHANNELS },
            { QStringLiteral("sweep"), CMD_SUBS_RUN_SWEEPER },
            { QStringLiteral("emptytrashbin"), CMD_SUBS_CLEAR_TRASH },
            { QStringLiteral("addsubscription"), CMD_DLG_NEW_PODCAST_WIZARD },
            { QStringLiteral("preferences"), CMD_DLG_PREFERENCES },
            { QStringLiteral("exportsubs"), CMD_SUBS_EXPORT_OPML },
            { QStringLiteral("markallnewasseen"), CMD_SUBS_MARK_NEW_POSTS_READ },
            { QStringLiteral("addpodcastsviaopml"), CMD_DLG_OPML_WIZARD },
            { QStringLiteral("initpreferences"), CMD_DLG_INITIAL_SETTINGS },
        };
        RunCommand(commands.value(c.m_sCommand));
    }
    static void DeleteSeenItems(Call&)
    {
        if (Confirmed(QStringLiteral("Delete all read and played items?")))
            RunCommand(CMD_SUBS_DELETE_READ);
    }
    static void ClearPlaylist(Call& c)
    {
        // The host is tested first, so that the user is not asked about something that cannot be
        // carried out.
        if (c.g.m_pHost && Confirmed(QStringLiteral("Remove every entry from the playlist?")))
            c.g.m_pHost->ClearPlaylist();
    }
    static void OpenDownloadBase(Call&)
    {
        const QString folder = Preferences::GetCurrentPreferencesStringValue(Setting::DownloadBase);
        // With no download folder set there is nothing to open.
        if (!folder.isEmpty())
            SafeShell::OpenFolder(folder);
    }

    // ---- Listed items ----

    static QList<Focusable*> HighlightItems(Call& c, bool oneFeed)
    {
        HomePageGenerator& g = c.g;
        const bool grouped
            = Preferences::GetCurrentPreferencesBoolValue(Setting::HighlightsInGroups);
        // The link carries the feed's id. Text that is no number gives 0 and is rejected while
        // grouping is on. Without grouping there are no feeds to tell apart, so the id is ignored
        // and the whole page is taken.
        const int feed = oneFeed ? c.m_sParams.toInt() : 0;
        if (oneFeed && grouped && feed <= 0)
            return {};
        QList<Focusable*> items;
        int number = 0;
        for (const QList<Focusable*>* group : std::as_const(g.m_aHighlightGroups)) {
            if (!group)
                continue;
            const int first = grouped ? 1 : 0;
            const bool wanted = !oneFeed || !grouped
                || (!group->isEmpty() && group->first()
                    && group->first()->GetFocusableID() == feed);
            // Unwanted groups are counted as well. With 20 items a page, page index 1, 15 items in
            // the first feed and 10 in the second, the second feed has the numbers 15 to 24, so
            // its last five items, 20 to 24, are taken.
            for (qsizetype i = first; i < group->size(); ++i, ++number) {
                const bool onPage = g.m_nPageSize == 0
                    || (g.m_nPageIndex * g.m_nPageSize <= number
                        && number < (g.m_nPageIndex + 1) * g.m_nPageSize);
                if (wanted && onPage)
                    items.append(group->at(i));
            }
        }
        return items;
    }
    // The words name the latest lists of the home page; anything else, including no parameter,
    // means the items listed on the current page. The result is the builder's own list, not a
    // copy.
    static const QList<Focusable*>& WholeList(Call& c)
    {
        if (c.m_sParams == QLatin1String("audios"))
            return c.g.m_aLatestAudios;
        if (c.m_sParams == QLatin1String("videos"))
            return c.g.m_aLatestVideos;
        if (c.m_sParams == QLatin1String("posts"))
            return c.g.m_aLatestPosts;
        return c.g.m_aListedItems;
    }
    // Marks or deletes a set of listed items. The list comes by value, because the command or the
    // refresh may rebuild the builder's lists while this runs.
    static void ActOnListed(Call& c, QList<Focusable*> records, bool remove, bool refresh)
    {
        // Filtered before the question is asked, so the number in it is the number of items really
        // affected, and nothing is asked when there are none.
        QList<Focusable*> taken = remove ? TakeForDeleting(records) : TakeForMarking(records);
        if (taken.isEmpty())
            return;
        if (remove) {
            if (!Confirmed(QStringLiteral("Delete the %1 listed items?").arg(taken.size())))
                return;
            PostCtrl::DeleteFocusables(nullptr, &taken, 1, 0);
        } else {
            PostCtrl::UpdateFocusables(
                nullptr, &taken, FOCUSABLE_STATUS_READ, FOCUSABLE_STATUS_UNREAD);
        }
        // Refreshing comes last, when the new states are in place for the page to read.
        if (refresh && c.g.m_pHost)
            c.g.m_pHost->RefreshPage();
    }
    static void ListedInPage(Call& c)
    {
        ActOnListed(c, HighlightItems(c, false),
            c.m_sCommand == QLatin1String("deletelisteditemsinpage"), false);
    }
    static void ListedOfFeed(Call& c)
    {
        ActOnListed(c, HighlightItems(c, true),
            c.m_sCommand == QLatin1String("deletelisteditemsoffeed"), true);
    }
    static void MarkList(Call& c) { ActOnListed(c, WholeList(c), false, true); }
    static void DeleteList(Call& c) { ActOnListed(c, WholeList(c), true, false); }

    // ---- Boxes ----

    static void RefreshBox(Call& c, int kind)
    {
        if (!c.g.m_pPanel)
            return;
        auto request = std::make_unique<PANELVIEWMESSAGE>();
        request->m_sFirstText = c.m_sCommand;
        request->m_nParam = kind;
        request->m_bPosted = 1;
        c.g.m_pPanel->PostPanelMessage(
            PVNM_REFRESH, 0, 0, std::make_unique<PanelMessageRecord>(std::move(request)));
    }
    static void Statistics(Call& c)
    {
        static const QMap<QString, int> kinds { { QStringLiteral("read"), STATBOX_READ },
            { QStringLiteral("played"), STATBOX_PLAYED },
            { QStringLiteral("downloaded"), STATBOX_DOWNLOADED },
            { QStringLiteral("rated"), STATBOX_RATED } };
        // An unknown or missing word shows the retrieved statistics.
        RefreshBox(c, kinds.value(c.m_sParams, STATBOX_RETRIEVED));
    }
    static void LastAction(Call& c)
    {
        static const QMap<QString, int> kinds { { QStringLiteral("played"), 1 },
            { QStringLiteral("downloaded"), 2 }, { QStringLiteral("rated"), 4 } };
        // An unknown or missing word gives 0, the value AddHomeContent uses for this box as well.
        RefreshBox(c, kinds.value(c.m_sParams, 0));
    }

    // ---- Web addresses ----

    static void PlayAddress(Call& c)
    {
        const QString& address = c.m_sParams;
        if (address.isEmpty() || !Utility::IsValidWebAddress(address))
            return;
        auto* entry = new Focusable(RELATION_PLAYLISTENTRY, nullptr);
        // The entry comes from no feed or answer that could give it a key, so it gets one of its
        // own.
        entry->SetGUID(TransientGUID());
        entry->SetValueStr(PLAYABLE_TITLE, TitleOfAddress(address), 1);
        entry->SetValueStr(PLAYABLE_PATH, address, 1);
        entry->SetFullyLoaded(1);
        // Keeps the new entry alive through the command; the release below ends this hold, and the
        // entry lives on only if the playlist has reserved it.
        entry->Reserve();
        PANELVIEWMESSAGE message;
        message.m_nCommand = CMD_PLAYLIST_PLAY;
        message.m_aSelection.append(entry);
        GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
        entry->Release(nullptr);
    }
    // An episode that is not in the database, received and published now. It comes back neither
    // reserved nor marked as loaded: callers add their fields, then call SetFullyLoaded and
    // Reserve before they pass it to RunWithRecord.
    static PodcastItem* TransientEpisode(const QString& title, const QString& enclosure)
    {
        auto* episode = new PodcastItem(nullptr);
        episode->SetFocusableStatus(FOCUSABLE_STATUS_UNREAD);
        episode->SetValueStr(PODCAST_TITLE, title, 1);
        episode->SetValueStr(PODCAST_ENCLOSURE, enclosure, 1);
        const OleDateTime now = OleDateTime::GetCurrentTime();
        episode->SetReceiveDateTime(now);
        episode->SetPublicationDateTime(now);
        return episode;
    }
    static void DownloadAddress(Call& c)
    {
        const QString& address = c.m_sParams;
        if (address.isEmpty() || !Utility::IsValidWebAddress(address))
            return;
        PodcastItem* episode = TransientEpisode(TitleOfAddress(address), address);
        episode->SetFullyLoaded(1);
        // This is the hold that RunWithRecord gives back.
        episode->Reserve();
        RunWithRecord(CMD_SUBS_DOWNLOAD, episode);
    }

    // ---- All listed items ----

    static void ActOnAllListed(Call& c)
    {
        // The command is read from the parts of the word. "playlisteditems" contains "playlist"
        // and starts with "play", so it plays; "addtoplaylistlisteditems" contains it but starts
        // otherwise, so it adds. "downloadlisteditems" starts a download and
        // "addtodownloadlistlisteditems" fills the download list. Renaming one of these links can
        // therefore change what it does.
        const bool play = c.m_sCommand.contains(QLatin1String("playlist"));
        const bool save = c.m_sCommand == QLatin1String("savelisteditems");
        int command = CMD_DLG_CHOOSE_BIN;
        if (!save) {
            const bool first = c.m_sCommand.startsWith(QLatin1String("play"))
                || c.m_sCommand.startsWith(QLatin1String("download"));
            command = play ? (first ? int(CMD_PLAYLIST_PLAY) : int(CMD_PLAYLIST_ADD))
                           : (first ? int(CMD_SUBS_DOWNLOAD) : int(CMD_SUBS_ADD_TO_DOWNLOAD_LIST));
        }
        PANELVIEWMESSAGE message;
        message.m_nCommand = command;
        // Saving asks for a bin first; the follow-up then inserts the whole selection into it.
        if (save)
            message.m_nFollowUpCommand = CMD_SUBS_INSERT_RECORDS_INTO;
        // Results of a search inside are stored episodes and are looked up by their keys. On other
        // pages, and for saving, the items exist just in the service answer, and records have to
        // be made from it.
        if (!save && c.g.m_CurrentRequest.m_nCommand == PVM_SEARCH_INSIDE_PAGE) {
            for (const QString& located : std::as_const(c.g.m_aSearchResultGUIDs)) {
                PodcastItem* episode = PodcastItem::GetPodcastItem_wGUID(located);
                if (!Hold(episode))
                    continue;
                // Without a media address there is nothing to play or download.
                if (episode->GetFieldString(PODCAST_ENCLOSURE, 0).isEmpty())
                    episode->Release(nullptr);
                else
                    message.m_aSelection.append(episode);
            }
        } else {
            QStringList guids;
            c.g.GetListedServiceGUIDs(&guids);
            for (const QString& guid : std::as_const(guids)) {
                // The playlist takes playlist entries, while downloads and bins take episodes.
                // Keys of items without an enclosure give null and are skipped.
                Focusable* record
                    = play ? c.g.CreatePlayable_wGUID(guid) : c.g.CreatePodcastItem_wGUID(guid);
                if (!record)
                    continue;
                record->Reserve();
                message.m_aSelection.append(record);
            }
        }
        // No command runs on an empty selection, for example when the answer has no usable items.
        if (message.m_aSelection.isEmpty())
            return;
        GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
        for (Focusable* record : std::as_const(message.m_aSelection))
            record->Release(nullptr);
    }

    // ---- One stored item ----

    static void MarkItemRead(Call& c)
    {
        PodcastItem* episode
            = c.m_sParams.isEmpty() ? nullptr : PodcastItem::GetPodcastItem_wGUID(c.m_sParams);
        if (!Hold(episode))
            return;
        // An item that is read already needs no update.
        if (episode->GetFocusableStatus() & FOCUSABLE_STATUS_UNREAD)
            PostCtrl::UpdateFocusables(
                episode, nullptr, FOCUSABLE_STATUS_READ, FOCUSABLE_STATUS_UNREAD);
        episode->Release(nullptr);
    }
    static void DeleteItem(Call& c)
    {
        PodcastItem* episode
            = c.m_sParams.isEmpty() ? nullptr : PodcastItem::GetPodcastItem_wGUID(c.m_sParams);
        if (!Hold(episode))
            return;
        // An item deleted since the page was built is left as it is.
        if (!episode->IsFocusableDeleted())
            PostCtrl::DeleteFocusables(episode, nullptr, 1, 0);
        episode->Release(nullptr);
    }
    // The stored record a post or last-action link names, held; null when gone.
    static Focusable* StoredRecord(const Call& c, bool lastAction)
    {
        // Post links carry the episode's key alone.
        if (!lastAction)
            return Hold(PodcastItem::GetPodcastItem_wGUID(c.m_sParams));
        // A last-action link holds two whole numbers and a key: "3;120;abc" looks up "abc" with 3
        // and 120. The key part ends at the first white space, and text that does not fit the
        // pattern gives null.
        static const QRegularExpression key(QStringLiteral("^(-?\\d+);(-?\\d+);(\\S*)"));
        const QRegularExpressionMatch match = key.match(c.m_sParams);
        if (!match.hasMatch() || match.captured(3).size() > LocatedKeyLimit)
            return nullptr;
        return Hold(Focusable::GetFocusable_wDBLocation(
            match.captured(3), match.captured(1).toInt(), match.captured(2).toInt()));
    }
    // Play or download of an episode that is gone, from what the last actions logged.
    static bool FromLastAction(const Call& c, int command)
    {
        // Searched with the whole parameter of the link. False tells StoredItem that nothing was
        // logged either, and it then warns the user.
        Focusable* logged = LumvioStatistics::GetLastFocusableWithGUID(c.m_sParams);
        if (!logged)
            return false;
        PodcastItem* episode
            = TransientEpisode(logged->GetFieldString(4, 0), logged->GetFieldString(7, 0));
        episode->SetValueStr(PODCAST_DESC, logged->GetFieldString(5, 0), 1);
        episode->SetValueStr(PODCAST_SOURCECHANNEL, logged->GetFieldString(6, 0), 1);
        episode->SetValueLong(PODCAST_FILESIZE, logged->GetFieldLong(8), 1);
        episode->SetValueInt(PODCAST_DURATION, int(logged->GetFieldLong(9)), 1);
        // The log record can go now, because its values have been copied into the episode.
        logged->Release(nullptr);
        episode->SetFullyLoaded(1);
        episode->Reserve();
        RunWithRecord(command, episode);
        return true;
    }
    // Plays, downloads or opens the menu of one stored item, for post links and last-action links
    // alike; the parts of the command word tell which. If the record is gone, playing and
    // downloading try the logged last action, and the message comes after that.
    static void StoredItem(Call& c)
    {
        // Cleared at the start, so that a click that fails leaves no key of an earlier item behind
        // for a later command.
        c.g.m_sPendingGUID.clear();
        if (c.m_sParams.isEmpty())
            return;
        const bool lastAction = c.m_sCommand.endsWith(QLatin1String("lastaction"));
        const bool play = c.m_sCommand.startsWith(QLatin1String("play"));
        const bool options = c.m_sCommand.startsWith(QLatin1String("options"));
        Focusable* record = StoredRecord(c, lastAction);
        // Only episodes can be played. Another kind of record is treated as not found, which leads
        // on to the log and the message.
        if (record && play && record->GetFocusableRelation() != RELATION_EPISODE) {
            record->Release(nullptr);
            record = nullptr;
        }
        if (record && options) {
            // Set before the menu opens, since a command chosen there may ask for the item through
            // TakePendingPodcastItem.
            c.g.m_sPendingGUID = record->GetAssocGUID();
            // The record's menu opens at a point of the panel's own window, not of the
            // screen.
            QPoint point = c.g.m_pHost ? c.g.m_pHost->ClickPoint() : QPoint();
            if (auto* window
                = c.g.m_pPanel ? qobject_cast<QWidget*>(c.g.m_pPanel->GetCWnd().data()) : nullptr)
                point = window->mapFromGlobal(point);
            record->OpenFocusableProperties(point, c.g.m_pPanel, 1, 0);
            record->Release(nullptr);
            return;
        }
        if (record) {
            // An episode without media cannot be played; the click ends here without a message,
            // because the item itself was found.
            if (play && record->GetFieldString(PODCAST_ENCLOSURE, 0).isEmpty()) {
                record->Release(nullptr);
                return;
            }
            // Read before the command runs, because RunWithRecord gives the record back and it
            // must not be used afterwards.
            c.g.m_sPendingGUID = record->GetAssocGUID();
            RunWithRecord(play ? int(CMD_PLAYLIST_PLAY) : int(CMD_SUBS_DOWNLOAD), record);
            return;
        }
        // A menu needs the stored record itself, so the log is no substitute for it.
        if (!options && FromLastAction(c, play ? int(CMD_PLAYLIST_PLAY) : int(CMD_SUBS_DOWNLOAD)))
            return;
        Warn(NotFoundText);
    }

    // ---- Service items ----

    static void PlaySearchResult(Call& c)
    {
        // Cleared first, because PlayServiceItem falls back to the pending key when its own is
        // empty, and a link without a key would then play an earlier item.
        c.g.m_sPendingGUID.clear();
        c.g.PlayServiceItem(c.m_sParams, 0);
    }
    static void DownloadSearchResult(Call& c)
    {
        c.g.m_sPendingGUID.clear();
        c.g.DownloadServiceItem(c.m_sParams, 0);
    }
    static void OptionsOnSearchResult(Call& c)
    {
        // The menu's commands arrive later and without a key; TakeKey then picks up this one. An
        // empty parameter clears the pending key and opens no menu.
        c.g.m_sPendingGUID = c.m_sParams;
        if (!c.m_sParams.isEmpty() && c.g.m_pHost)
            c.g.m_pHost->ShowServiceItemMenu(c.g.m_pHost->ClickPoint());
    }

    // ---- Tree and messages ----

    static void AddWatchdog(Call& c)
    {
        // Holds the controller until the function returns, so it stays usable while the new tree
        // item is added.
        const GlobalResourceCtrl::ControllerHold held(RCID_SUBSCRIPTIONS);
        auto* controller = dynamic_cast<MainResourcesCtrl*>(held.Get());
        const QString words = LumtekHTMLCtrl::URLDecode(c.m_sParams, 1);
        if (c.m_sParams.isEmpty() || !controller)
            return;
        auto* watchdog = new BinItem(nullptr, RELATION_TREEITEM);
        // Type and caption are set before the item is added, so the controller receives a complete
        // watchdog.
        watchdog->SetTreeItemType(TREETYPE_WATCHDOG);
        watchdog->SetTreeItemCaption(words);
        watchdog->Reserve();
        controller->AddTreeItem(watchdog);
        watchdog->Release(nullptr);
    }
    static void CloseMessage(Call& c)
    {
        if (!c.m_sParams.isEmpty())
            LumvioMessanger::HideLumvioMessage(c.m_sParams);
    }
    static void CloseWelcomePanel(Call& c)
    {
        // AddHomeContent reads this preference, so it has to be stored before the refresh, or the
        // panel would come back.
        Preferences::SetCurrentPreferencesBoolValue(Setting::WelcomeDone, 1);
        // The page on show loses the panel now, not at its next build.
        if (c.g.m_pHost)
            c.g.m_pHost->RefreshPage();
    }
    static const std::vector<Row>& Table();
};

// Built at the first click and kept. Names are compared whole, so "search" does not catch
// "searchinlumvio". A name bound to Nothing still counts as handled, which keeps its link from
// going on to the help pages. A new link command needs a row here, and an entry in the map of
// Command if it goes there.
const std::vector<LinkCommands::Row>& LinkCommands::Table()
{
    // In the order links are tested; the first row naming the command carries it out.
    static const std::vector<Row> rows {
        { { "showhome", "showdirectory", "showsearch", "showratings" }, ShowTab },
        { { "sendfeedback" }, Feedback },
        { { "searchinlumvio" }, SearchInside },
        { { "search" }, Search },
        { { "showtag" }, ShowTag },
        { { "opensite" }, OpenSite },
        { { "openratings" }, OpenRatings },
        { { "showvideoepisodes", "showaudioepisodes" }, ShowEpisodesOfKind },
        { { "navpage" }, NavPage },
        { { "opencategory", "openlabel" }, OpenCategory },
        { { "subscribetoshownsite" }, SubscribeToShownSite },
        { { "subscribe" }, Subscribe },
        { { "synchlumviowplenvor", "subscribetolisted" }, Nothing },
        { { "showhighlights" }, ShowHighlights },
        { { "checksubscriptions", "addnewepisodesintoplaylist", "downloadnewepisodes" }, Command },
        { { "deleteseenitems" }, DeleteSeenItems },
        { { "sweep", "emptytrashbin", "addsubscription", "preferences" }, Command },
        { { "clearplaylist" }, ClearPlaylist },
        { { "opendownloadbasedir" }, OpenDownloadBase },
        { { "exportsubs", "markallnewasseen" }, Command },
        { { "markalllisteditemsasseen", "deletelisteditemsinpage" }, ListedInPage },
        { { "marklisteditemsoffeedasread", "deletelisteditemsoffeed" }, ListedOfFeed },
        { { "marklisteditemsasread" }, MarkList },
        { { "deletelisteditems" }, DeleteList },
        { { "statistics" }, Statistics },
        { { "lastaction" }, LastAction },
        { { "play", "playlatestepisode" }, PlayAddress },
        { { "download" }, DownloadAddress },
        { { "tryagain" }, TryAgain },
        { { "cancelload" }, CancelLoad },
        { { "playlisteditems", "addtoplaylistlisteditems", "downloadlisteditems",
              "addtodownloadlistlisteditems", "savelisteditems" },
            ActOnAllListed },
        { { "markitemasread" }, MarkItemRead },
        { { "deleteitem" }, DeleteItem },
        { { "playpostitem", "playlastaction", "downloadpostitem", "downloadlastaction",
              "optionsonpostitem", "optionsonlastaction" },
            StoredItem },
        { { "playsearchresult" }, PlaySearchResult },
        { { "downloadsearchresult" }, DownloadSearchResult },
        { { "optionsonsearchresult" }, OptionsOnSearchResult },
        { { "addwatchdog" }, AddWatchdog },
        { { "addpodcastsviaopml", "initpreferences" }, Command },
        { { "openhelp" }, OpenHelp },
        { { "closemessage" }, CloseMessage },
        { { "closewelcomepanel" }, CloseWelcomePanel },
    };
    return rows;
}

// Entry point for a clicked link or posted form. It returns 1 when a row of the table names the
// command, even if the handler found nothing to do; other links go to the help generator
// unchanged, and its answer is returned, or 0 without one.
int HomePageGenerator::InterpretPageRequest(
    const QString& link, int passThrough, const QString& formText)
{
    // Only the first colon separates, so parameters may contain more: "opencategory:a:b" gives the
    // command "opencategory" and the parameter "a:b". A link without a colon has no command, skips
    // the table and goes to the help generator. In the parameters "%20" becomes a space; other
    // escapes stay for the handlers to decode.
    const qsizetype colon = link.indexOf(u':');
    LinkCommands::Call call { *this, colon < 0 ? QString() : link.left(colon),
        QString(colon < 0 ? link : link.mid(colon + 1))
            .replace(QLatin1String("%20"), QLatin1String(" ")),
        formText };
    if (!call.m_sCommand.isEmpty()) {
        for (const LinkCommands::Row& row : LinkCommands::Table()) {
            for (const QString& name : row.m_aNames) {
                if (call.m_sCommand == name) {
                    row.m_pHandler(call);
                    return 1;
                }
            }
        }
    }
    return m_pHelpGenerator ? m_pHelpGenerator->InterpretPageRequest(link, passThrough, formText)
                            : 0;
}
