#pragma once

#include "LumvioWebExport.h"
#include "controls/HtmlEngineBrowser.h"

#include <QWebEnginePage>
#include <QWebEngineView>

class CFixHtmlView;
class QWebEngineLoadingInfo;
class QWebEngineSettings;

// What every page of the views may do: scripts only when the view asks for them, images
// yes, no windows, clipboard or plug-ins, and local pages reach no remote or file address.
LUMVIOWEB_EXPORT void ApplyHtmlPageSettings(QWebEngineSettings* settings, bool scripts);

// The view's own page: navigations go to the view's OnBeforeNavigate2 and new windows to
// its OnNewWindow2 from the start; once attached (the view's first initial update) the
// view also decides about context menus and script messages go nowhere.
class LUMVIOWEB_EXPORT HtmlHostSite : public QWebEnginePage {
    Q_OBJECT
public:
    HtmlHostSite(CFixHtmlView* view, QObject* parent);
    ~HtmlHostSite() override;

    void AttachDefaultSite();
    int IsAttached() const { return m_nAttachCount > 0; }

    int m_nCustomMenuID = 0;
    CFixHtmlView* m_pView = nullptr;
    int m_nAttachCount = 0;

    // A page asks for a new window: null when the view refuses it, else a page that only
    // catches the address.
    QWebEnginePage* createWindow(WebWindowType type) override;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
        int lineNumber, const QString& sourceID) override;
};

// A page that exists only to learn the address a new window was asked for; it hands the
// address to the view and loads nothing.
class LUMVIOWEB_EXPORT HtmlNewWindowCatcher : public QWebEnginePage {
    Q_OBJECT
public:
    HtmlNewWindowCatcher(CFixHtmlView* view, QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    CFixHtmlView* m_pView = nullptr;
    bool m_bCaught = false;
};

// The web engine's window inside the view, with the view's own page from the start, so no
// page is ever shown without its rules; asks the view about context menus.
class LUMVIOWEB_EXPORT HtmlEngineView : public QWebEngineView, public HtmlEngineBrowser {
    Q_OBJECT
public:
    explicit HtmlEngineView(CFixHtmlView* view);

    HtmlHostSite* GetHostSite() const { return m_pHostSite; }

    QWidget* GetWidget() override { return this; }
    void Load(const QUrl& url, const Headers& headers, const QByteArray& postData) override;
    QString GetTitle() const override { return title(); }
    QUrl GetUrl() const override { return url(); }
    void RunScript(const QString& script, ScriptDone done) override;
    void AttachDefaultSite() override;
    void SetCustomMenuID(int menuId) override;
    void InstallPageScheme(const QByteArray& scheme, FileOfUrl fileOfUrl) override;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void OnLoadingChanged(const QWebEngineLoadingInfo& info);

    CFixHtmlView* m_pView = nullptr;
    HtmlHostSite* m_pHostSite = nullptr;
};
