#pragma once

#include "LumvioBaseExport.h"

#include <QByteArray>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QUrl>
#include <QWidget>

class HtmlEngineBrowser;
class HtmlTextView;
class QNetworkAccessManager;
class QNetworkReply;
class QTextBrowser;
class QWindow;

// The HTML view: a child window showing pages through the web engine, or through the
// plain text browser when the "UseGecko" setting (or m_bForceGecko) picks the other
// engine. Pages run no scripts (a view that shows only the program's own pages may set
// m_bEnableScripts before Create), get no object of the program, and local pages reach no
// remote or file address. Every navigation, and every link a page opens in a new window,
// passes OnBeforeNavigate2 first; a new window is never opened inside the program.
// The web engine's browser is made only once the view is shown, and never before its
// window's first paint, since starting the engine takes seconds; a navigation asked
// before then waits and is done once the browser is there. The engine comes from its
// module (HtmlEngineBrowser.h); without the module the view uses the text browser.
class LUMVIOBASE_EXPORT CFixHtmlView : public QWidget {
    Q_OBJECT
public:
    CFixHtmlView();
    ~CFixHtmlView() override;

    // Makes the view a child of the parent with the control id, and the browser in it;
    // nonzero on success.
    virtual int Create(const QRect& rect, QWidget* parent, int id);
    // Loads the address; headers are "Name: value" lines, post data makes it a POST.
    void Navigate(const QString& url, int flags = 0, const QString& targetFrame = QString(),
        const QString& headers = QString(), const QByteArray& postData = QByteArray());
    int LoadFromResource(const QString& resourceName);
    int LoadFromResource(unsigned resourceId);
    QString GetFullName() const;
    QString GetType() const;
    QString GetLocationName() const;
    QString GetLocationURL() const;
    // The first call puts the view's own page (the host site) into the browser, from which
    // on navigations reach OnBeforeNavigate2; later calls do nothing.
    virtual void OnInitialUpdate();
    void SetClientSide();
    void SetCustomContextMenu(int menuId);

    // A page asks for a new window: refused while the page is still loading when
    // m_bBlockNewWindowsWhileLoading is set.
    virtual void OnNewWindow2(int* cancel);
    // Nonzero when the view handled the context menu (no menu is shown).
    virtual int ShowContextMenu(int menuKind, const QPoint& screenPoint);
    // Before every navigation; setting *cancel stops it. Flags carry HTML_NAV_FROM_PAGE for
    // navigations a page started; those may only go to http, https and qrc addresses.
    // The target frame is "_blank" for a link that asked for a new window.
    virtual void OnBeforeNavigate2(const QString& url, int flags, const QString& targetFrame,
        const QByteArray& postData, const QString& headers, int* cancel);
    virtual void OnNavigateComplete2(const QString& url);
    virtual void OnNavigateError(const QString& url, const QString& targetFrame, int* cancel);
    virtual void OnStatusTextChange(const QString& text);

    // The web engine's browser window; null until the view has been shown (see above).
    QWidget* GetBrowser() const;
    // The web engine's browser; null while GetBrowser is.
    HtmlEngineBrowser* GetEngineBrowser() const;
    QTextBrowser* GetTextBrowser() const;
    // 1 while the page has not finished loading.
    int IsLoading() const { return m_bLoading; }
    // Hands a new window's address on: through OnBeforeNavigate2 (frame "_blank") and,
    // unless cancelled, to the desktop's browser for http and https addresses.
    void OpenNewWindowAddress(const QUrl& url);
    // A navigation from the text browser (link click).
    void NavigateFromPage(const QUrl& url);
    void SetLoading(int loading) { m_bLoading = loading; }
    void OnLoadFinished(bool ok);

    int m_bSilentNavigation = 0;
    int m_bInitialUpdateDone = 0;
    int m_bBlockNewWindowsWhileLoading = 1;
    int m_bForceGecko = 0;
    int m_bForceIE = 0;
    int m_bGeckoInUse = 0;
    int m_bEnableScripts = 0;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The web engine's browser and its page have just been made, before a navigation that
    // waited for them.
    virtual void OnBrowserCreated();

private:
    // The web engine was chosen: its browser now when the window has been painted, else
    // right after the window's first paint.
    void AskForEngineBrowser();
    // Puts the engine's browser into the view, in a window of its own.
    void HostBrowser(QWidget* browser);
    // While the frame holding the browser's window has the focus, the focus changes and
    // the keys that reach it go on to the browser; true when the event went there.
    bool PassToBrowser(QEvent* event);
    void CreateEngineBrowser();
    void CreateTextBrowser();
    // Loads the page asked for before the browser was there.
    void NavigateWaiting();
    void NavigateText(const QUrl& url, const QString& headers, const QByteArray& postData);
    void OnTextReply(QNetworkReply* reply);

    QPointer<QWidget> m_pBrowser;
    // The browser's own window, and the frame that holds that window in the view.
    QPointer<QWidget> m_pBrowserHost;
    QPointer<QWidget> m_pBrowserFrame;
    HtmlEngineBrowser* m_pEngineBrowser = nullptr;
    QPointer<HtmlTextView> m_pTextBrowser;
    QNetworkAccessManager* m_pNetwork = nullptr;
    QPointer<QNetworkReply> m_pReply;
    int m_bLoading = 0;
    int m_bEngineChosen = 0;
    int m_bEngineAsked = 0;
    // The window whose first paint the browser waits for.
    QPointer<QWindow> m_pWaitedWindow;
    // What was asked of the browser before it existed.
    int m_bAttachAsked = 0;
    int m_nMenuID = 0;
    int m_bNavigationWaits = 0;
    QString m_sWaitingUrl;
    QString m_sWaitingHeaders;
    QByteArray m_aWaitingPostData;
};
