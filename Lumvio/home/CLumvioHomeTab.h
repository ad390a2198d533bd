#pragma once

#include "framework/PANELVIEWMESSAGE.h"
#include "platform/Locks.h"
#include "tabs/IHomeTab.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QWidget>

class CLumvioHomeTabHTMLView;

// The home tab: a navigation bar (back, forward, home and the breadcrumb of the page on
// show) above the HTML view, and the history of page requests. Every page of the tab is
// shown through Navigate. One home tab exists at a time; the frame manager reaches it as
// the registered IHomeTab.
class CLumvioHomeTab : public QWidget, public IHomeTab {
    Q_OBJECT
public:
    enum : int {
        IDC_HOME_VIEW = 1105,
        BarHeight = 31,
        StartTimerMs = 500,
        CrumbTextLimit = 320,
    };
    // Navigation modes.
    enum : int { NavInPlace = -1, NavNew = 0, NavBack = 1, NavForward = 2 };

    // Without a view the tab keeps its history and bar only. The view needs the pages'
    // scheme, which a process registers before its application object: without it there
    // is no view either.
    explicit CLumvioHomeTab(QWidget* parent = nullptr, bool withView = true);
    ~CLumvioHomeTab() override;
    CLumvioHomeTab(const CLumvioHomeTab&) = delete;
    CLumvioHomeTab& operator=(const CLumvioHomeTab&) = delete;

    static CLumvioHomeTab* GetHomeTab() { return s_pHomeTab; }

    // Shows the request (copied; the caller keeps it) and updates the history.
    void Navigate(const PANELVIEWMESSAGE* request, int mode) override;
    void Back();
    void Forward();
    void Home();
    void Refresh() override;
    // The search inside the subscriptions has results: they become a new page.
    void ShowSearchResults(const PANELVIEWMESSAGE* request) { Navigate(request, NavNew); }
    static int IsSamePage(const PANELVIEWMESSAGE& current, const PANELVIEWMESSAGE& request);
    // Takes the entries over as the breadcrumb.
    void SetPath(const QList<PANELVIEWMESSAGE*>& path);
    static void FreePageRequest(PANELVIEWMESSAGE* request);

    CLumvioHomeTabHTMLView* GetHTMLView() const { return m_pHTMLView; }
    const PANELVIEWMESSAGE& GetCurrentPage() const { return m_CurrentPage; }
    const QList<PANELVIEWMESSAGE*>& GetBackHistory() const { return m_aBackHistory; }
    const QList<PANELVIEWMESSAGE*>& GetForwardHistory() const { return m_aForwardHistory; }
    const QList<PANELVIEWMESSAGE*>& GetPath() const { return m_aPath; }
    // Where each crumb was drawn last; a crumb not drawn has none.
    QRect GetCrumbRect(PANELVIEWMESSAGE* crumb) const { return m_mCrumbRects.value(crumb); }
    QRect GetEllipsisRect() const { return m_rcEllipsis; }
    QRect BackRect() const { return m_rcBack; }
    QRect ForwardRect() const { return m_rcForward; }
    QRect HomeRect() const { return m_rcHome; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void LoadColours();
    void PaintBar(QPainter& painter);
    int DrawCrumb(QPainter& painter, PANELVIEWMESSAGE* crumb, int x);
    PANELVIEWMESSAGE* CrumbFromPoint(const QPoint& point) const;
    int CrumbTextWidth(const PANELVIEWMESSAGE* crumb) const;
    void SetCurrentPage(const PANELVIEWMESSAGE& request);
    void ClearCurrentPage();
    static PANELVIEWMESSAGE* KeptCopy(const PANELVIEWMESSAGE& request);

    static CLumvioHomeTab* s_pHomeTab;

    QImage m_NavigationBar;
    QList<QRgb> m_aCrumbColours;
    QFont m_TextFont;
    QFont m_LinkFont;
    QRect m_rcBack { 15, 5, 26, 23 };
    QRect m_rcForward { 41, 5, 27, 23 };
    QRect m_rcHome { 84, 5, 20, 23 };
    QRect m_rcEllipsis;
    PANELVIEWMESSAGE* m_pHoveredCrumb = nullptr;
    PANELVIEWMESSAGE* m_pPressedCrumb = nullptr;
    PANELVIEWMESSAGE m_CurrentPage;
    bool m_bHomePressed = false;
    bool m_bBackPressed = false;
    bool m_bForwardPressed = false;
    QList<PANELVIEWMESSAGE*> m_aPath;
    QList<PANELVIEWMESSAGE*> m_aBackHistory;
    QList<PANELVIEWMESSAGE*> m_aForwardHistory;
    QHash<PANELVIEWMESSAGE*, QRect> m_mCrumbRects;
    CLumvioHomeTabHTMLView* m_pHTMLView = nullptr;
    RecursiveLock m_csHistory;
    int m_nStartTimer = 0;
};
