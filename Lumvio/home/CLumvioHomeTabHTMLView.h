#pragma once

#include "controls/CFixHtmlView.h"
#include "framework/IPanel.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "home/HomePageGenerator.h"
#include "platform/Locks.h"

#include <QElapsedTimer>
#include <QPoint>

#include <atomic>

class CLumvioHomeTab;
class ComRequest;
class QTimer;

// The browser pane of the home tab. It owns the page builder, renders page requests into
// page files and shows them, hands every clicked link of its own pages to the link
// commands, turns the directory service's answers into pages and refreshes the live boxes
// of the home page in place. It shows only its own pages: anything else a page asks for
// goes out to the desktop or nowhere.
class CLumvioHomeTabHTMLView : public CFixHtmlView, public IPanel, public IHomePageHost {
    Q_OBJECT
public:
    enum : int {
        ID_SERVICE_PLAY = 19000,
        ID_SERVICE_ADD_TO_PLAYLIST = 19001,
        ID_SERVICE_DOWNLOAD = 19002,
        ID_SERVICE_ADD_TO_DOWNLOAD_LIST = 19003,
        ID_SERVICE_SAVE = 19004,
        ID_ITEM_COMMANDS_FIRST = 29100,
        ID_ITEM_COMMANDS_LAST = 29999,
    };

    explicit CLumvioHomeTabHTMLView(CLumvioHomeTab* homeTab);
    ~CLumvioHomeTabHTMLView() override;

    int Create(const QRect& rect, QWidget* parent, int id) override;

    // ---- IIPanel ----
    LRESULT OnSendPanelMessage(unsigned message, WPARAM wParam, LPARAM lParam) override;
    QPointer<QObject> GetCWnd() override { return this; }

    int ShowPage(const PANELVIEWMESSAGE* request);
    int OnShowRequest(int flag, PANELVIEWMESSAGE* request);
    int OnServiceAnswer(ComRequest* request);
    int OnRefreshBoxes(const PANELVIEWMESSAGE* request);
    void GetPagePath(QList<PANELVIEWMESSAGE*>* path);
    // Replaces the first span with that id in the page on show; 1 when a page was there
    // to change.
    int ReplaceSpan(
        const QString& id, const QString& html, int inner, int adjacent, const QString& position);
    void OnServiceItemCommand(int command);
    void OnItemCommand(int command);

    // ---- IHomePageHost ----
    void RefreshPage() override;
    void ShowServiceItemMenu(const QPoint& screenPoint) override;
    void StepBack() override;
    // Empties the playlist panel, when there is one.
    void ClearPlaylist() override;
    void RunFeedbackDialog() override;
    QPoint ClickPoint() const override { return m_ptClick; }

    HomePageGenerator* GetGenerator() const { return m_pGenerator; }
    const PANELVIEWMESSAGE& GetShownRequest() const { return m_ShownRequest; }
    QString GetShownPageFile() const { return m_sShownPageFile; }

    // ---- CFixHtmlView ----
    void OnBeforeNavigate2(const QString& url, int flags, const QString& targetFrame,
        const QByteArray& postData, const QString& headers, int* cancel) override;
    void OnNavigateError(const QString& url, const QString& targetFrame, int* cancel) override;
    // The engine answers a link it cannot parse by blanking the page ("about:blank#blocked")
    // without asking first: the page on show comes back.
    void OnNavigateComplete2(const QString& url) override;
    // The hovered link on the status line, where the player describes link commands.
    void OnStatusTextChange(const QString& text) override;

    // Navigation errors answered by rendering the page again.
    int m_nNavigateRetries = 1;

protected:
    bool event(QEvent* event) override;
    void OnBrowserCreated() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CLumvioHomeTab* m_pHomeTab = nullptr;
    HomePageGenerator* m_pGenerator = nullptr;
    QString m_sShownPageFile;
    // The address of the own page loaded last.
    QString m_sShownAddress;
    PANELVIEWMESSAGE m_ShownRequest;
    RecursiveLock m_csPage;
    QPoint m_ptClick;
    // A page asked of the browser that has not come yet; a refresh that came meanwhile,
    // and the box a tab link asked for.
    int m_bPageAwaited = 0;
    int m_bBoxesWaiting = 0;
    QString m_sWaitingBox;
    int m_nWaitingBoxKind = 0;
    // The subscriptions' refresh notices, one posted at a time, and the boxes replaced at
    // most once a spacing: a refresh of many channels sends one per channel.
    std::atomic<bool> m_bRefreshPosted { false };
    QTimer* m_pBoxesTimer = nullptr;
    QElapsedTimer m_boxesRefreshed;
    void OnRefreshNotice();
};
