#include "home/CLumvioHomeTabHTMLView.h"

#include "controller/CLumvioMenu.h"
#include "controller/ControllerCommands.h"
#include "controls/ControlsConstants.h"
#include "controls/HtmlEngineBrowser.h"
#include "dialogs/CFeedbackDlg.h"
#include "download/ComRequest.h"
#include "download/DownloadConstants.h"
#include "framework/Focusable.h"
#include "framework/GlobalResourceCtrl.h"
#include "home/CLumvioHomeTab.h"
#include "home/HomePageConstants.h"
#include "home/HomePageScheme.h"
#include "home/PageLinks.h"
#include "items/PodcastItem.h"
#include "items/RecordHold.h"
#include "platform/ThreadMessage.h"
#include "player/widgets/PlayListCtrl.h"
#include "utilities/Utility.h"

#include <QCursor>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>

namespace {

// A JavaScript literal of the text: the page's markup never becomes script.
QString ScriptLiteral(const QString& text)
{
    const QByteArray array = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// A file of the page folders: through the pages' scheme in the web engine, as a local file
// in the text engine.
bool IsOwnPage(const QUrl& address)
{
    if (address.isLocalFile())
        return HomePageScheme::IsPageFile(address.toLocalFile());
    return !HomePageScheme::FileOfUrl(address).isEmpty();
}

// The least time between two replacements of the boxes for the subscriptions' notices.
constexpr qint64 BoxesSpacingMs = 500;

bool IsWebLink(const QString& link)
{
    const QString lower = link.toLower();
    return lower.startsWith(QLatin1String("http:")) || lower.startsWith(QLatin1String("https:"));
}

} // namespace

CLumvioHomeTabHTMLView::CLumvioHomeTabHTMLView(CLumvioHomeTab* homeTab)
    : m_pHomeTab(homeTab)
{
    // The home pages always use the web engine, whatever the post view uses.
    m_bForceIE = 1;
    m_pGenerator = new HomePageGenerator(this);
    m_pGenerator->SetHost(this);
}

CLumvioHomeTabHTMLView::~CLumvioHomeTabHTMLView()
{
    GlobalResourceCtrl::DeRegisterPanel(this, RCID_SUBSCRIPTIONS);
    if (!m_sShownPageFile.isEmpty())
        QFile::remove(m_sShownPageFile);
    delete std::exchange(m_pGenerator, nullptr);
}

int CLumvioHomeTabHTMLView::Create(const QRect& rect, QWidget* parent, int id)
{
    if (!CFixHtmlView::Create(rect, parent, id))
        return 0;
    OnInitialUpdate();
    GlobalResourceCtrl::RegisterPanel(this, RCID_SUBSCRIPTIONS, 1);
    return 1;
}

void CLumvioHomeTabHTMLView::OnBrowserCreated()
{
    HomePageScheme::Install(GetEngineBrowser());
    CFixHtmlView::OnBrowserCreated();
}

LRESULT CLumvioHomeTabHTMLView::OnSendPanelMessage(unsigned message, WPARAM wParam, LPARAM lParam)
{
    auto* request = reinterpret_cast<PANELVIEWMESSAGE*>(lParam);
    switch (message) {
    case PVNM_FILL:
        if (!request || request->m_nCommand == 0)
            return 0;
        if (QThread::currentThread() != thread()) {
            // Pages are rendered on the view's own thread only.
            auto copy = std::make_unique<PANELVIEWMESSAGE>(*request);
            copy->m_bPosted = 1;
            PostWindowMessage(
                this, PVNM_FILL, 0, 0, std::make_unique<PanelMessageRecord>(std::move(copy)));
            return 0;
        }
        ShowPage(request);
        return 0;
    case PVNM_REFRESH:
        // One notice waiting is enough: it replaces every box that changed until it runs.
        if (!m_bRefreshPosted.exchange(true))
            PostWindowMessage(this, PVNM_REFRESH, 0, 0);
        return 0;
    case PVNM_SHOW:
        OnShowRequest(int(wParam), request);
        return 0;
    default:
        return 0;
    }
}

bool CLumvioHomeTabHTMLView::event(QEvent* event)
{
    if (event->type() != ThreadMessageEvent::EventType())
        return CFixHtmlView::event(event);
    auto* message = static_cast<ThreadMessageEvent*>(event);
    const unsigned code = message->message();
    if (code == WM_NETWORK_ACTIVITY_FINISHED) {
        OnServiceAnswer(reinterpret_cast<ComRequest*>(message->lParam()));
        return true;
    }
    if (code == WM_COMMAND) {
        const int command = int(message->wParam());
        if (command >= ID_SERVICE_PLAY && command <= ID_SERVICE_SAVE)
            OnServiceItemCommand(command);
        else if (command >= ID_ITEM_COMMANDS_FIRST && command <= ID_ITEM_COMMANDS_LAST)
            OnItemCommand(command);
        return true;
    }
    const std::unique_ptr<PANELVIEWMESSAGE> record
        = PanelMessageRecord::TakeMessage(message->TakeRecord());
    switch (code) {
    case PVNM_FILL:
        ShowPage(record.get());
        break;
    case PVNM_SHOW:
        OnShowRequest(int(message->wParam()), record.get());
        break;
    case PVNM_REFRESH:
        if (record)
            OnRefreshBoxes(record.get());
        else
            OnRefreshNotice();
        break;
    default:
        break;
    }
    return true;
}

void CLumvioHomeTabHTMLView::OnRefreshNotice()
{
    m_bRefreshPosted = false;
    // Each replacement lays out and draws the page again (in software, without a graphics
    // card): during a refresh of many channels the boxes follow at this pace, the last
    // change included.
    if (m_pBoxesTimer && m_pBoxesTimer->isActive())
        return;
    if (m_boxesRefreshed.isValid() && m_boxesRefreshed.elapsed() < BoxesSpacingMs) {
        if (!m_pBoxesTimer) {
            m_pBoxesTimer = new QTimer(this);
            m_pBoxesTimer->setSingleShot(true);
            connect(m_pBoxesTimer, &QTimer::timeout, this, [this] {
                m_boxesRefreshed.start();
                OnRefreshBoxes(nullptr);
            });
        }
        m_pBoxesTimer->start(int(BoxesSpacingMs - m_boxesRefreshed.elapsed()));
        return;
    }
    m_boxesRefreshed.start();
    OnRefreshBoxes(nullptr);
}

int CLumvioHomeTabHTMLView::ShowPage(const PANELVIEWMESSAGE* request)
{
    if (!request || request->m_nCommand == 0 || !m_pGenerator || !m_pGenerator->IsReady())
        return 0;
    QString address;
    {
        RecursiveLockGuard lock(m_csPage);
        if (!m_sShownPageFile.isEmpty())
            QFile::remove(m_sShownPageFile);
        m_ShownRequest = *request;
        // The new page brings its own boxes.
        m_sWaitingBox.clear();
        const QString text = m_pGenerator->GeneratePage(request);
        m_sShownPageFile = m_pGenerator->GetPageFilePath();
        address = m_pGenerator->GetPageURL();
        Utility::SaveIntoFile_wUTF8(m_sShownPageFile, text, 1, 1);
        // Until the page has come, its boxes are not there to change.
        m_bPageAwaited = GetBrowser() ? 1 : 0;
    }
    Navigate(HomePageScheme::UrlOfFile(address).toString(QUrl::FullyEncoded), 14);
    return 0;
}

void CLumvioHomeTabHTMLView::RefreshPage()
{
    const PANELVIEWMESSAGE shown = m_ShownRequest;
    ShowPage(&shown);
}

void CLumvioHomeTabHTMLView::GetPagePath(QList<PANELVIEWMESSAGE*>* path)
{
    if (m_pGenerator)
        m_pGenerator->GeneratePagePath(path);
}

int CLumvioHomeTabHTMLView::OnShowRequest(int flag, PANELVIEWMESSAGE* request)
{
    if (!request)
        return 0;
    const int code = request->m_nCommand;
    if (code >= PVM_HELP_PAGE && code <= PVM_TAG_LISTING_PAGE) {
        if (m_pHomeTab)
            m_pHomeTab->Navigate(
                request, flag == 1 ? CLumvioHomeTab::NavInPlace : CLumvioHomeTab::NavNew);
        else
            ShowPage(request);
        return 0;
    }
    if (code == RC_COMMAND_SEARCH && request->m_bPosted)
        GlobalResourceCtrl::InterpretGUICommand(request, nullptr);
    return 0;
}

int CLumvioHomeTabHTMLView::OnServiceAnswer(ComRequest* request)
{
    if (!request)
        return 0;
    if (!request->m_bCancelled) {
        static const std::pair<QLatin1String, int> scripts[] = {
            { SiteListingScript, PVM_SERVICE_LISTING_PAGE },
            { SearchListingScript, PVM_SERVICE_LISTING_PAGE },
            { DirectoryListingScript, PVM_DIRECTORY_PAGE },
            { RatingListingScript, PVM_RATINGS_PAGE },
            { TagListingScript, PVM_TAG_LISTING_PAGE },
        };
        PANELVIEWMESSAGE page;
        for (const auto& [script, code] : scripts) {
            if (request->m_sURL.contains(script)) {
                page.m_nCommand = code;
                break;
            }
        }
        page.m_sFirstText = request->m_sURL;
        page.m_sSecondText = request->m_sQuery;
        page.m_sThirdText = request->m_sResponse;
        page.m_nParam = request->m_nStatus;
        page.m_nAttachedObject = 1;
        if (m_pHomeTab)
            m_pHomeTab->Navigate(&page, CLumvioHomeTab::NavInPlace);
        else
            ShowPage(&page);
    }
    request->Release();
    return 0;
}

int CLumvioHomeTabHTMLView::OnRefreshBoxes(const PANELVIEWMESSAGE* request)
{
    RecursiveLockGuard lock(m_csPage);
    const int shown = m_ShownRequest.m_nCommand;
    if (!m_pGenerator || (shown != PVM_HOME_PAGE && shown != PVM_RESERVED_PAGE))
        return 0;
    if (!GetBrowser()) {
        // The page waits for the browser: it is written again with the boxes as they are
        // now, since changes taken here would never reach it.
        RefreshPage();
        return 0;
    }
    if (request && !request->m_sFirstText.isEmpty()) {
        m_sWaitingBox = request->m_sFirstText;
        m_nWaitingBoxKind = request->m_nParam;
    }
    if (m_bPageAwaited) {
        // A box's records are taken anew only together with the box on show, so the
        // box's links act on what it shows: the change waits for the page that loads.
        // (The engine's loading flag does not tell: a clicked link command it was told
        // not to load leaves it set.)
        m_bBoxesWaiting = 1;
        return 0;
    }
    m_bBoxesWaiting = 0;
    const QString box = std::exchange(m_sWaitingBox, QString());
    HomePageGenerator& g = *m_pGenerator;
    if (box == QLatin1String("statistics"))
        ReplaceSpan(
            QStringLiteral("StatisticsTable"), g.GetStatisticsBox(m_nWaitingBoxKind, 1), 1, 0, {});
    else if (box == QLatin1String("lastaction"))
        ReplaceSpan(QStringLiteral("LastActionsTable"), g.GetLastActionsBox(m_nWaitingBoxKind, 1),
            1, 0, {});
    else if (g.HaveLastActionsChanged())
        ReplaceSpan(QStringLiteral("LastActionsTable"),
            g.GetLastActionsBox(g.GetLastActionsKind(), 1), 1, 0, {});
    if (g.HasHighlightsSummaryChanged())
        ReplaceSpan(
            QStringLiteral("HighlightsSummaryTable"), g.GetHighlightsSummaryBox(1), 1, 0, {});
    if (shown != PVM_HOME_PAGE)
        return 0;
    if (g.HaveLatestAudiosChanged())
        ReplaceSpan(QStringLiteral("LATESTAUDIOS"), g.GetLatestAudiosBox(), 1, 0, {});
    if (g.HaveLatestVideosChanged())
        ReplaceSpan(QStringLiteral("LATESTVIDEOS"), g.GetLatestVideosBox(), 1, 0, {});
    if (g.HaveLatestPostsChanged())
        ReplaceSpan(QStringLiteral("LATESTPOSTS"), g.GetLatestPostsBox(), 1, 0, {});
    if (g.HasStatisticsChanged())
        ReplaceSpan(QStringLiteral("StatisticsTable"), g.GetStatisticsBox(g.GetStatisticsKind(), 1),
            1, 0, {});
    return 0;
}

int CLumvioHomeTabHTMLView::ReplaceSpan(
    const QString& id, const QString& html, int inner, int adjacent, const QString& position)
{
    HtmlEngineBrowser* browser = GetEngineBrowser();
    if (!browser || m_bPageAwaited)
        return 0;
    QString change;
    if (adjacent)
        change = QStringLiteral("e.insertAdjacentHTML(%1, %2);")
                     .arg(ScriptLiteral(position), ScriptLiteral(html));
    else if (inner)
        change = QStringLiteral("e.innerHTML = %1;").arg(ScriptLiteral(html));
    else
        change = QStringLiteral("e.outerHTML = %1;").arg(ScriptLiteral(html));
    // The program's own script world runs even though the page's scripts are off.
    browser->RunScript(
        QStringLiteral("(function() { var e = document.getElementById(%1);"
                       " if (!e || e.tagName !== 'SPAN') return 0; %2 return 1; })()")
            .arg(ScriptLiteral(id), change));
    return 1;
}

// ---------------------------------------------------------------------------------------
// Navigations

void CLumvioHomeTabHTMLView::OnBeforeNavigate2(const QString& url, int flags,
    const QString& targetFrame, const QByteArray& postData, const QString& headers, int* cancel)
{
    Q_UNUSED(targetFrame);
    Q_UNUSED(headers);
    const QUrl address(url);
    if (!(flags & HTML_NAV_FROM_PAGE)) {
        // The view's own loads: only its own pages.
        if (!HomePageScheme::IsPageUrl(address) && !IsOwnPage(address)) {
            *cancel = 1;
        } else if (m_bGeckoInUse && HomePageScheme::IsPageUrl(address)) {
            // The web engine was asked for and cannot start: the text engine reads the file.
            *cancel = 1;
            const QString file = HomePageScheme::FileOfUrl(address);
            if (!file.isEmpty()) {
                QUrl text = QUrl::fromLocalFile(file);
                text.setFragment(address.fragment());
                Navigate(text.toString(QUrl::FullyEncoded), 14);
            }
        }
        return;
    }
    *cancel = 1;
    // Frames, refreshes, redirects and scripted loads do nothing; only a click or a form
    // in the main frame acts, and the main frame only ever shows our own pages.
    if ((flags & HTML_NAV_SUBFRAME) || !(flags & (HTML_NAV_LINK_CLICKED | HTML_NAV_FORM_SUBMITTED)))
        return;
    if (IsOwnPage(address)) {
        *cancel = 0;
        return;
    }
    m_ptClick = QCursor::pos();
    QString link = url;
    QString form = QString::fromLatin1(postData);
    form.remove(u'\n');
    form.remove(u'\r');
    form.remove(QChar(0));
    if ((flags & HTML_NAV_FORM_SUBMITTED) && !IsWebLink(link) && link.contains(u'?')) {
        // A form sent with GET to a link command: its fields are the form text.
        const qsizetype question = link.indexOf(u'?');
        form = link.mid(question + 1);
        link = link.left(question);
    }
    if (m_pGenerator
        && m_pGenerator->InterpretPageRequest(
            QString(link).remove(QStringLiteral("file:///")), 0, form))
        return;
    PageLinks::OpenOutside(link);
}

void CLumvioHomeTabHTMLView::OnNavigateError(
    const QString& url, const QString& targetFrame, int* cancel)
{
    if (m_nNavigateRetries > 0) {
        --m_nNavigateRetries;
        *cancel = 1;
        RefreshPage();
        return;
    }
    m_bPageAwaited = 0;
    CFixHtmlView::OnNavigateError(url, targetFrame, cancel);
}

void CLumvioHomeTabHTMLView::OnNavigateComplete2(const QString& url)
{
    if (HomePageScheme::IsPageUrl(QUrl(url)) || IsOwnPage(QUrl(url))) {
        m_sShownAddress = url;
        m_bPageAwaited = 0;
        if (m_bBoxesWaiting)
            PostWindowMessage(this, PVNM_REFRESH, 0, 0);
    } else if (url.startsWith(QLatin1String("about:blank#blocked")) && !m_sShownAddress.isEmpty()) {
        m_bPageAwaited = 1;
        Navigate(m_sShownAddress, 14);
    }
    CFixHtmlView::OnNavigateComplete2(url);
}

void CLumvioHomeTabHTMLView::OnStatusTextChange(const QString& text)
{
    PageLinks::ShowHoveredLink(text);
    CFixHtmlView::OnStatusTextChange(text);
}

void CLumvioHomeTabHTMLView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F5) {
        RefreshPage();
        return;
    }
    CFixHtmlView::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------
// Menus and the rest of the window

void CLumvioHomeTabHTMLView::ShowServiceItemMenu(const QPoint& screenPoint)
{
    CLumvioMenu menu(this);
    menu.AppendItem(ID_SERVICE_PLAY, QStringLiteral("Play"));
    menu.AppendItem(ID_SERVICE_ADD_TO_PLAYLIST, QStringLiteral("Add to Playlist"));
    menu.AppendSeparator();
    menu.AppendItem(ID_SERVICE_DOWNLOAD, QStringLiteral("Download"));
    menu.AppendItem(ID_SERVICE_ADD_TO_DOWNLOAD_LIST, QStringLiteral("Add to Download List"));
    menu.AppendSeparator();
    menu.AppendItem(ID_SERVICE_SAVE, QStringLiteral("Save into Lumvio"));
    menu.TrackPopupMenu(CLumvioMenu::TPM_RIGHTALIGN, screenPoint, this);
}

void CLumvioHomeTabHTMLView::OnServiceItemCommand(int command)
{
    if (!m_pGenerator)
        return;
    switch (command) {
    case ID_SERVICE_PLAY:
    case ID_SERVICE_ADD_TO_PLAYLIST:
        m_pGenerator->PlayServiceItem(QString(), command == ID_SERVICE_ADD_TO_PLAYLIST);
        break;
    case ID_SERVICE_DOWNLOAD:
    case ID_SERVICE_ADD_TO_DOWNLOAD_LIST:
        m_pGenerator->DownloadServiceItem(QString(), command == ID_SERVICE_ADD_TO_DOWNLOAD_LIST);
        break;
    case ID_SERVICE_SAVE:
        m_pGenerator->SaveServiceItem(QString());
        break;
    default:
        break;
    }
}

void CLumvioHomeTabHTMLView::OnItemCommand(int command)
{
    PodcastItem* episode = m_pGenerator ? m_pGenerator->TakePendingPodcastItem() : nullptr;
    if (!episode)
        return;
    {
        // The commands read the whole record: one known only by its summary is read
        // first, and stays whole while they run.
        const RecordHold whole(episode);
        PANELVIEWMESSAGE message;
        message.m_nCommand = command;
        message.m_pFocusable = episode;
        GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
    }
    episode->Release(nullptr);
}

void CLumvioHomeTabHTMLView::StepBack()
{
    if (m_pHomeTab)
        m_pHomeTab->Back();
}

void CLumvioHomeTabHTMLView::ClearPlaylist()
{
    if (PlayListCtrl* playlist = PlayListCtrl::GetPlayListCtrl())
        playlist->ClearPlaylist();
}

void CLumvioHomeTabHTMLView::RunFeedbackDialog()
{
    CFeedbackDlg dialog(window());
    dialog.SetMode(CFeedbackDlg::Feedback);
    dialog.DoModal();
}
