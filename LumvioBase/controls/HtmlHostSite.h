#pragma once

#include <QTextBrowser>
#include <QWebEnginePage>
#include <QWebEngineView>

class CFixHtmlView;
class QWebEngineSettings;

// What every page of the views may do: scripts only when the view asks for them, images
// yes, no windows, clipboard or plug-ins, and local pages reach no remote or file address.
void ApplyHtmlPageSettings(QWebEngineSettings* settings, bool scripts);

// The view's own page: navigations go to the view's OnBeforeNavigate2 and new windows to
// its OnNewWindow2 from the start; once attached (the view's first initial update) the
// view also decides about context menus and script messages go nowhere.
class HtmlHostSite : public QWebEnginePage {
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
class HtmlNewWindowCatcher : public QWebEnginePage {
    Q_OBJECT
public:
    HtmlNewWindowCatcher(CFixHtmlView* view, QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    CFixHtmlView* m_pView = nullptr;
    bool m_bCaught = false;
};

// The web engine's window inside the view; asks the view about context menus.
class HtmlEngineView : public QWebEngineView {
    Q_OBJECT
public:
    HtmlEngineView(CFixHtmlView* view, QWidget* parent);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    CFixHtmlView* m_pView = nullptr;
};

// The plain text browser that stands in for the second engine.
class HtmlTextView : public QTextBrowser {
    Q_OBJECT
public:
    HtmlTextView(CFixHtmlView* view, QWidget* parent);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    CFixHtmlView* m_pView = nullptr;
};
