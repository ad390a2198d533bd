#pragma once

#include "feeds/CXMLFile.h"
#include "framework/PANELVIEWMESSAGE.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <array>

class ComRequest;
class Focusable;
class HelpReportGenerator;
class PodcastItem;
class IIPanel;
class PrintTag;
class PrintTemplate;
class RSSContentParser;
class Tag;

// What the link commands need of the view that shows the pages (and of the window that
// holds it): the view implements it, tests stand in for it.
class IHomePageHost {
public:
    virtual ~IHomePageHost() = default;
    // Renders the page on show again.
    virtual void RefreshPage() = 0;
    // The options menu of a listed service item, with its right edge at the point.
    virtual void ShowServiceItemMenu(const QPoint& screenPoint) = 0;
    // One step back in the home tab's history.
    virtual void StepBack() = 0;
    // Empties the playlist (the user already agreed).
    virtual void ClearPlaylist() = 0;
    virtual void RunFeedbackDialog() = 0;
    // Where the mouse was when the link was clicked, in screen coordinates.
    virtual QPoint ClickPoint() const = 0;
};

// Turns the page requests of the home tab (codes 20000-20007) into page text: the page
// is built as an XML tree, then either transformed into HTML with one of the decorators
// (the transform mode) or written as XML that names its decorator (the XML mode). One
// builder per home tab view, used on the GUI thread only.
//
// Outside text (feed posts, service answers, search words) reaches a page only escaped,
// or, for the HTML a post or an answer carries, sanitised: the decorators write only
// those values and the builder's own HTML unescaped.
class HomePageGenerator {
public:
    explicit HomePageGenerator(IIPanel* panel);
    ~HomePageGenerator();
    HomePageGenerator(const HomePageGenerator&) = delete;
    HomePageGenerator& operator=(const HomePageGenerator&) = delete;

    QString GeneratePage(const PANELVIEWMESSAGE* request);
    int IsReady() const { return m_bReady; }
    QString GetPageFilePath() const { return m_sPageFilePath; }
    QString GetPageURL() const { return m_sPageURL; }
    // Appends the breadcrumb of the current request; the caller frees the entries.
    void GeneratePagePath(QList<PANELVIEWMESSAGE*>* path);
    void SetPageRequest(const PANELVIEWMESSAGE* request);
    void ResetPageData(int full);

    void AddTabs(PrintTemplate* page);
    void AddHomeContent(PrintTemplate* page);
    void AddSearchResults(PrintTemplate* page);
    void AddListFunctionsBox(PrintTemplate* page);
    void AddRatingsFunctionsBox(PrintTemplate* page);
    // The highlights page: its list by its link word ("newaudios", ...; any other word is
    // every new item).
    void AddHighlightsPage(PrintTemplate* page);
    static int HighlightsListOfWord(const QString& word);

    // Sends one listing request to the directory service (or, for a script that is a
    // whole address, there); a request still awaited is cancelled.
    void SendServiceRequest(const QString& script, const QString& query);
    // Raises the awaited request's cancelled flag and lets go of it.
    void CancelServiceRequest();
    ComRequest* GetServiceRequest() const { return m_pServiceRequest; }

    // Latest-items boxes: HTML fragments, and whether the controller's lists changed.
    QString GetLatestAudiosBox();
    QString GetLatestVideosBox();
    QString GetLatestPostsBox();
    int HaveLatestAudiosChanged();
    int HaveLatestVideosChanged();
    int HaveLatestPostsChanged();

    // Side boxes of the home page.
    QString GetLastActionsBox(int kind, int innerOnly);
    QString GetLastActionItem(Focusable* record);
    // 1 when the logged records of the last-actions box built last (or their downloaded
    // marks) are no longer those it shows.
    int HaveLastActionsChanged();
    int GetLastActionsKind() const { return m_nLastActionsKind; }
    QString GetStatisticsBox(int kind, int innerOnly);
    int HasStatisticsChanged();
    int GetStatisticsKind() const { return m_nStatisticsKind; }
    QString GetHighlightsSummaryBox(int innerOnly);
    int HasHighlightsSummaryChanged();
    QString GetOneClickFunctionsBox(int innerOnly);
    QString FrameSideBox(const QString& title, const QString& content);

    // ---- Link commands ----
    void SetHost(IHomePageHost* host) { m_pHost = host; }
    // Carries out a clicked link of a page (command, ":", parameters; the form text is a
    // submitted form's data): 1 when it was one of the page commands, else what the help
    // pages make of it (0: not a command, the view handles the address).
    int InterpretPageRequest(const QString& link, int passThrough, const QString& formText);

    // ---- Items of the service answer on show ----
    void GetListedServiceGUIDs(QStringList* guids) const;
    // New unstored records made from the answer item with that key; null without one.
    Focusable* CreatePlayable_wGUID(const QString& guid) const;
    PodcastItem* CreatePodcastItem_wGUID(const QString& guid) const;
    // An empty key means the pending one (which is then forgotten).
    void PlayServiceItem(const QString& guid, int add);
    void DownloadServiceItem(const QString& guid, int listOnly);
    void SaveServiceItem(const QString& guid);
    // The stored episode that the last options link named, reserved; forgets the key.
    PodcastItem* TakePendingPodcastItem();
    QString GetPendingGUID() const { return m_sPendingGUID; }

    // ---- Read by the link commands and the view ----
    const PANELVIEWMESSAGE& GetCurrentRequest() const { return m_CurrentRequest; }
    RSSContentParser* GetServiceAnswer() const { return m_pServiceAnswer; }
    const QList<Focusable*>& GetFoundItems() const { return m_aFoundItems; }
    const QList<Focusable*>& GetListedItems() const { return m_aListedItems; }
    const QList<QList<Focusable*>*>& GetHighlightGroups() const { return m_aHighlightGroups; }
    const QStringList& GetSearchResultGUIDs() const { return m_aSearchResultGUIDs; }
    const QList<Focusable*>& GetLatestList(int list) const;
    QString GetShownSiteAddress() const { return m_sShownSiteAddress; }
    QString GetShownSiteCategory() const { return m_sShownSiteCategory; }
    int IsShownSiteSubscribed() const { return m_bShownSiteSubscribed; }
    int GetPageCount() const { return m_nPageCount; }
    int IsHTMLMode() const { return m_bHTMLMode; }

private:
    // Page text helpers: what a value becomes in the page tree in the current mode.
    QString PlainValue(const QString& text) const;
    QString MarkupValue(const QString& html) const;
    PrintTag* AddPlain(PrintTemplate* page, const QString& name, const QString& text) const;
    PrintTag* AddMarkup(PrintTemplate* page, const QString& name, const QString& html) const;
    void SetPlainAttribute(PrintTag* tag, const QString& name, const QString& value) const;
    PrintTemplate* AddBlock(PrintTemplate* page, const QString& name) const;
    // A record's display form for a page, its HTML sanitised, escaped for a page written
    // as XML; null when it has none.
    PrintTemplate* DecorateForPage(Focusable* record, bool forXML) const;
    // The answer tree made safe for a page: names kept only when they are XML names,
    // "content" sanitised.
    PrintTemplate* ConvertAnswer(const Tag* tag) const;

    CXMLFile* DecoratorOf(int code);
    QString StylesheetInstruction(const QString& decorator) const;
    QString ProduceText(PrintTemplate* page, int code, const QString& header);
    void ProvidePageFiles();

    // Help pages.
    void AddHelpPage(PrintTemplate* page, QString* header);
    void ReadHelpFile(const QString& linkText);
    QString TemporaryHelpPath() const;
    void AppendHelpPath(QList<PANELVIEWMESSAGE*>* path);

    // Service pages.
    void AddServiceListingPage(PrintTemplate* page);
    void AddDirectoryPage(PrintTemplate* page);
    void AddRatingsPage(PrintTemplate* page);
    void AddTagListingPage(PrintTemplate* page);
    void AddSiteListingAnswer(PrintTemplate* page);
    void AddSearchListingAnswer(PrintTemplate* page);
    // Wraps, parses and keeps the answer; its root, or null when it did not parse.
    Tag* ParseAnswer(const QString& wrapper);
    void PutAnswer(PrintTemplate* page, const QString& wrapper, PrintTemplate* xmlModeAnswer);
    PrintTemplate* AnswerForXMLMode() const;
    void AddLoading(PrintTemplate* page, const QString& note);
    // Sends the request when the service is set up; else the page says there is none.
    void RequestListing(PrintTemplate* page, const QString& note, const QString& script,
        const QString& query, bool productHost = false);
    void AppendServicePath(QList<PANELVIEWMESSAGE*>* path);

    // Search inside the subscriptions.
    void AddSearchInsidePage(PrintTemplate* page);
    // The functions box of the results page: the words searched for and the search form.
    void AddSearchInsideBox(PrintTemplate* page, const QString& words) const;
    QString SearchForm(const QString& words) const;
    // A listed post or episode of a page of posts ("postitem"); its kind ("audio", "video",
    // "post" or "unknown") when asked. Null for a record without a display form.
    PrintTemplate* PostItemTemplate(Focusable* record, QString* kind) const;

    // The highlights page: its groups (led by their feed when grouped), and the box of
    // the lists it can show.
    void FillHighlightGroups(int list);
    QString HighlightsListsBox(int shown);
    QString DirectoryOffer(const QString& words) const;

    // Home page.
    QString LatestBox(int list);
    int HasLatestChanged(int list);
    PrintTemplate* LatestListTemplate(
        int list, int newCount, const QList<Focusable*>& records, bool forXML, bool box) const;
    void RefillLatestList(int list);
    QList<Focusable*>& LatestList(int list);
    QString WrapBox(const QString& id, const QString& html, int innerOnly) const;
    QString SummaryCounts() const;
    QString SummaryFunctions() const;

    static void ReleaseAll(QList<Focusable*>* records);
    Tag* ServiceItem(Tag* container, const QString& guid) const;
    Tag* ServiceContainer() const;
    QString TakeKey(const QString& guid);
    void DispatchServiceItem(Focusable* record, int command, int followUp);

    friend struct LinkCommands;
    IHomePageHost* m_pHost = nullptr;

    HelpReportGenerator* m_pHelpGenerator = nullptr;
    QString m_sPageFilePath;
    QString m_sPageURL;
    PANELVIEWMESSAGE m_CurrentRequest;
    IIPanel* m_pPanel = nullptr;
    CXMLFile m_xLumvioDecorator;
    CXMLFile m_xPlenvorDecorator;
    CXMLFile m_xRatingsDecorator;
    CXMLFile m_xTagHighlightsDecorator;
    CXMLFile m_xDirectoryDecorator;
    ComRequest* m_pServiceRequest = nullptr;
    int m_bHTMLMode = 1;
    int m_bReady = 0;
    RSSContentParser* m_pServiceAnswer = nullptr;
    QString m_sPendingGUID;
    QString m_sShownSiteCategory;
    QString m_sHelpPageTitle;
    QString m_sShownSiteAddress;
    int m_bShownSiteSubscribed = 0;
    QStringList m_aSearchResultGUIDs;
    QList<Focusable*> m_aFoundItems;
    QList<QList<Focusable*>*> m_aHighlightGroups;
    int m_nFoundCount = 0;
    int m_nPageSize = 20;
    int m_nPageIndex = 0;
    int m_nPageCount = 0;
    std::array<int, 8> m_anSummaryCounts {};
    QList<Focusable*> m_aListedItems;
    QList<Focusable*> m_aLatestPosts;
    QList<Focusable*> m_aLatestAudios;
    QList<Focusable*> m_aLatestVideos;
    int m_nStatisticsKind = 0;
    int m_nStatisticsToday = 0;
    int m_nLastActionsKind = 0;
    QString m_sLastActionsShown;

    // The help file read for the page being built: raw HTML, or help XML text.
    QString m_sHelpText;
    bool m_bHelpIsHTML = false;
};
