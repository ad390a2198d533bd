#pragma once

#include "controls/CFixHtmlView.h"
#include "framework/IPanel.h"

#include <QRect>
#include <QWidget>

class Focusable;
struct PANELVIEWMESSAGE;

// The page below the episode list that describes the focused record: an episode, a feed
// of an OPML list or a music library track. It is written into "MsgContent.html" and
// shown; the page's own links subscribe, open a downloaded file or its folder, or hand
// web addresses to the rest of the program. Feed content is shown sanitised and every
// text escaped, so nothing a feed carries runs or acts.
class PostContentPanel : public CFixHtmlView, public IPanel {
    Q_OBJECT
public:
    enum : int { IDC_POST_PANEL = 1103 };

    PostContentPanel();
    ~PostContentPanel() override;

    int Create(const QRect& rect, QWidget* parent, int id) override;

    LRESULT OnSendPanelMessage(unsigned message, WPARAM wParam, LPARAM lParam) override;
    QPointer<QObject> GetCWnd() override { return this; }

    int ShowFocusable(const PANELVIEWMESSAGE* message);
    static QString BuildPage(Focusable* record);
    // The folder and file the page is written to.
    static QString PageFilePath();

    void OnInitialUpdate() override;
    void OnNavigateComplete2(const QString& url) override;
    // The hovered link on the status line; the page's own addresses are no news.
    void OnStatusTextChange(const QString& text) override;
    void OnBeforeNavigate2(const QString& url, int flags, const QString& targetFrame,
        const QByteArray& postData, const QString& headers, int* cancel) override;

    int IsNavigating() const { return m_bNavigating; }

protected:
    void OnBrowserCreated() override;

private:
    // A downloaded file or its folder, when it is a media file or a folder inside the
    // download folders; nothing else is ever opened from a page.
    static void OpenDownloaded(const QString& path);

    int m_bNavigating = 0;
};

// The frame below the episode list that holds the post page under a thin strip.
class PostContentFrameWnd : public QWidget {
    Q_OBJECT
public:
    enum : int { StripHeight = 18 };

    explicit PostContentFrameWnd(QWidget* parent = nullptr);
    ~PostContentFrameWnd() override;

    // The subscriptions tab adds this to the episode list's child panels.
    PostContentPanel* GetPanel() const { return m_pPanel; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PostContentPanel* m_pPanel = nullptr;
};
