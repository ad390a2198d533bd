#include "controls/CFixHtmlView.h"

#include "controls/ControlsConstants.h"
#include "controls/HtmlHostSite.h"
#include "framework/GlobalResourceCtrl.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTextDocument>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>

namespace {

QList<QPair<QByteArray, QByteArray>> ParseHeaderLines(const QString& headers)
{
    QList<QPair<QByteArray, QByteArray>> parsed;
    const QStringList lines = headers.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        parsed.append(
            { line.left(colon).trimmed().toLatin1(), line.mid(colon + 1).trimmed().toUtf8() });
    }
    return parsed;
}

bool IsWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool IsPageReachableScheme(const QUrl& url)
{
    return IsWebScheme(url) || url.scheme().toLower() == QLatin1String("qrc");
}

QString DecodeHtml(const QByteArray& body)
{
    QStringDecoder decoder = QStringDecoder::decoderForHtml(body);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(body);
}

} // namespace

CFixHtmlView::CFixHtmlView() = default;

CFixHtmlView::~CFixHtmlView()
{
    if (m_pReply)
        m_pReply->abort();
    // The browser and its pages go before the rest of the view.
    delete m_pBrowser.data();
    delete m_pTextBrowser.data();
}

int CFixHtmlView::Create(const QRect& rect, QWidget* parent, int id)
{
    if (m_pBrowser || m_pTextBrowser)
        return 0;
    setParent(parent);
    setObjectName(QString::number(id));
    setGeometry(rect);
    if (m_bForceGecko || (GlobalResourceCtrl::UseGecko() && !m_bForceIE)) {
        m_bGeckoInUse = 1;
        CreateTextBrowser();
    } else {
        CreateEngineBrowser();
    }
    show();
    return 1;
}

void CFixHtmlView::CreateEngineBrowser()
{
    auto* browser = new HtmlEngineView(this, this);
    browser->setObjectName(QString::number(IDC_HTML_BROWSER_PANE));
    browser->setGeometry(rect());
    // The view's own page from the start, so no page is ever shown without its rules.
    m_pHostSite = new HtmlHostSite(this, browser);
    browser->setPage(m_pHostSite);
    connect(m_pHostSite, &QWebEnginePage::linkHovered, this,
        [this](const QUrl& url) { OnStatusTextChange(url.toString()); });
    connect(m_pHostSite, &QWebEnginePage::loadingChanged, this,
        [this](const QWebEngineLoadingInfo& info) { OnLoadingChanged(info); });
    browser->show();
    m_pBrowser = browser;
}

void CFixHtmlView::CreateTextBrowser()
{
    auto* browser = new HtmlTextView(this, this);
    browser->setObjectName(QString::number(IDC_HTML_BROWSER_PANE));
    browser->setGeometry(rect());
    connect(browser, &QTextBrowser::anchorClicked, this,
        [this](const QUrl& url) { NavigateFromPage(url); });
    connect(browser, &QTextBrowser::highlighted, this,
        [this](const QUrl& url) { OnStatusTextChange(url.toString()); });
    m_pNetwork = new QNetworkAccessManager(this);
    browser->show();
    m_pTextBrowser = browser;
}

QWebEngineView* CFixHtmlView::GetBrowser() const
{
    return m_pBrowser;
}

QTextBrowser* CFixHtmlView::GetTextBrowser() const
{
    return m_pTextBrowser;
}

HtmlHostSite* CFixHtmlView::GetHostSite() const
{
    return m_pHostSite;
}

void CFixHtmlView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_pBrowser)
        m_pBrowser->setGeometry(rect());
    if (m_pTextBrowser)
        m_pTextBrowser->setGeometry(rect());
}

void CFixHtmlView::Navigate(const QString& url, int flags, const QString& targetFrame,
    const QString& headers, const QByteArray& postData)
{
    Q_UNUSED(flags);
    Q_UNUSED(targetFrame);
    const QUrl address(url);
    if (m_pBrowser) {
        QWebEngineHttpRequest request(address);
        for (const auto& header : ParseHeaderLines(headers))
            request.setHeader(header.first, header.second);
        if (!postData.isEmpty()) {
            request.setMethod(QWebEngineHttpRequest::Post);
            request.setPostData(postData);
        }
        m_pBrowser->load(request);
        return;
    }
    if (!m_pTextBrowser)
        return;
    int cancel = 0;
    OnBeforeNavigate2(url, 0, QString(), postData, headers, &cancel);
    if (!cancel)
        NavigateText(address, headers, postData);
}

void CFixHtmlView::NavigateFromPage(const QUrl& url)
{
    int cancel = 0;
    OnBeforeNavigate2(url.toString(), HTML_NAV_FROM_PAGE | HTML_NAV_LINK_CLICKED, QString(),
        QByteArray(), QString(), &cancel);
    if (!cancel)
        NavigateText(url, QString(), QByteArray());
}

void CFixHtmlView::NavigateText(const QUrl& url, const QString& headers, const QByteArray& postData)
{
    if (m_pReply) {
        m_pReply->abort();
        m_pReply = nullptr;
    }
    if (IsWebScheme(url)) {
        QNetworkRequest request(url);
        for (const auto& header : ParseHeaderLines(headers))
            request.setRawHeader(header.first, header.second);
        m_bLoading = 1;
        QNetworkReply* reply
            = postData.isEmpty() ? m_pNetwork->get(request) : m_pNetwork->post(request, postData);
        m_pReply = reply;
        connect(reply, &QNetworkReply::finished, this, [this, reply] { OnTextReply(reply); });
        return;
    }
    m_pTextBrowser->setSource(url);
    OnLoadFinished(!m_pTextBrowser->document()->isEmpty());
}

void CFixHtmlView::OnTextReply(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != m_pReply)
        return;
    m_pReply = nullptr;
    if (reply->error() != QNetworkReply::NoError) {
        m_pTextBrowser->setProperty("lumvioLocation", reply->url());
        OnLoadFinished(false);
        return;
    }
    m_pTextBrowser->setHtml(DecodeHtml(reply->readAll()));
    m_pTextBrowser->setProperty("lumvioLocation", reply->url());
    OnLoadFinished(true);
}

void CFixHtmlView::OnLoadingChanged(const QWebEngineLoadingInfo& info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        m_bLoading = 1;
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        OnLoadFinished(true);
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        OnLoadFinished(false);
        return;
    default:
        // A navigation stopped before it loaded (refused in OnBeforeNavigate2, or
        // replaced by the next one) is no error.
        m_bLoading = 0;
        return;
    }
}

void CFixHtmlView::OnLoadFinished(bool ok)
{
    m_bLoading = 0;
    const QString url = GetLocationURL();
    if (ok) {
        OnNavigateComplete2(url);
        return;
    }
    int cancel = 0;
    OnNavigateError(url, QString(), &cancel);
}

int CFixHtmlView::LoadFromResource(const QString& resourceName)
{
    if (!m_pBrowser && !m_pTextBrowser)
        return 0;
    Navigate(QStringLiteral("qrc:/") + resourceName);
    return 1;
}

int CFixHtmlView::LoadFromResource(unsigned resourceId)
{
    return LoadFromResource(QString::number(resourceId));
}

QString CFixHtmlView::GetFullName() const
{
    if (!m_pBrowser && !m_pTextBrowser)
        return QString();
    return QCoreApplication::applicationFilePath();
}

QString CFixHtmlView::GetType() const
{
    if (!m_pBrowser && !m_pTextBrowser)
        return QString();
    return QStringLiteral("HTML Document");
}

QString CFixHtmlView::GetLocationName() const
{
    if (m_pBrowser)
        return m_pBrowser->title();
    if (m_pTextBrowser)
        return m_pTextBrowser->documentTitle();
    return QString();
}

QString CFixHtmlView::GetLocationURL() const
{
    if (m_pBrowser)
        return m_pBrowser->url().toString();
    if (m_pTextBrowser) {
        const QVariant location = m_pTextBrowser->property("lumvioLocation");
        if (location.isValid() && m_pTextBrowser->source().isEmpty())
            return location.toUrl().toString();
        return m_pTextBrowser->source().toString();
    }
    return QString();
}

void CFixHtmlView::OnInitialUpdate()
{
    if (m_bInitialUpdateDone)
        return;
    SetClientSide();
    m_bInitialUpdateDone = 1;
}

void CFixHtmlView::SetClientSide()
{
    if (m_pHostSite)
        m_pHostSite->AttachDefaultSite();
}

void CFixHtmlView::SetCustomContextMenu(int menuId)
{
    if (m_pHostSite)
        m_pHostSite->m_nCustomMenuID = menuId;
}

void CFixHtmlView::OnNewWindow2(int* cancel)
{
    if (cancel && m_bBlockNewWindowsWhileLoading && m_bLoading)
        *cancel = 1;
}

int CFixHtmlView::ShowContextMenu(int menuKind, const QPoint& screenPoint)
{
    Q_UNUSED(menuKind);
    Q_UNUSED(screenPoint);
    return 0;
}

void CFixHtmlView::OnBeforeNavigate2(const QString& url, int flags, const QString& targetFrame,
    const QByteArray& postData, const QString& headers, int* cancel)
{
    Q_UNUSED(targetFrame);
    Q_UNUSED(postData);
    Q_UNUSED(headers);
    if (cancel && (flags & HTML_NAV_FROM_PAGE) && !IsPageReachableScheme(QUrl(url)))
        *cancel = 1;
}

void CFixHtmlView::OnNavigateComplete2(const QString& url)
{
    Q_UNUSED(url);
}

void CFixHtmlView::OnNavigateError(const QString& url, const QString& targetFrame, int* cancel)
{
    Q_UNUSED(url);
    Q_UNUSED(targetFrame);
    Q_UNUSED(cancel);
}

void CFixHtmlView::OnStatusTextChange(const QString& text)
{
    Q_UNUSED(text);
}

void CFixHtmlView::OpenNewWindowAddress(const QUrl& url)
{
    int cancel = 0;
    OnBeforeNavigate2(url.toString(), HTML_NAV_FROM_PAGE, QStringLiteral("_blank"), QByteArray(),
        QString(), &cancel);
    if (cancel || !IsWebScheme(url) || !url.isValid())
        return;
    QDesktopServices::openUrl(url);
}
