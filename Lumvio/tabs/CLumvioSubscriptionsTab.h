#pragma once

#include "controls/CRavlinDib.h"
#include "framework/IPanel.h"
#include "shell/CTabHeaderPainter.h"
#include "tabs/CLumvioEpisodeListCtrl.h"

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <array>
#include <atomic>

class CRavlinXPButton;
class PanelSplitter;
class PostContentFrameWnd;
class SubscriptionsTreeListCtrl;

// The Subscriptions tab: a toolbar band of eight buttons over the subscriptions tree on
// the left and, right of a sizing bar, the episode list stacked over the post view. It
// turns its buttons and menus into GUI commands with the episode list's records, keeps
// the toolbar after the list's selection, and keeps the tree width and the list's share
// of the right pane in the settings.
//
// The episode list asks for a toolbar update on whichever thread changed its selection;
// the buttons are widgets, so a request from another thread becomes one posted request,
// however many arrive before it is handled.
class CLumvioSubscriptionsTab : public QWidget,
                                public CTabHeaderPainter,
                                public IPanel,
                                public IEpisodeListHost {
    Q_OBJECT
public:
    explicit CLumvioSubscriptionsTab(QWidget* parent = nullptr);
    ~CLumvioSubscriptionsTab() override;

    static CLumvioSubscriptionsTab* GetSubscriptionsTab();

    // The tab's command entry: toolbar and menu ids, and GUI commands 29100-29999.
    void OnCommandRange(int id);
    void UpdateToolbarButtons() override;
    void LoadColours() override;
    // Clears the tree and the episode list and takes them off their controllers: the
    // run ends, and the records they hold go back before the controllers close.
    void ClearPanels();
    QPointer<QObject> GetCWnd() override { return this; }

    SubscriptionsTreeListCtrl* GetTree() const { return m_pTree; }
    CLumvioEpisodeListCtrl* GetEpisodeList() const { return m_pEpisodeList; }
    PanelSplitter* GetSplitter() const { return m_pSplitter; }
    PostContentFrameWnd* GetPostFrame() const { return m_pPostFrame; }
    CRavlinXPButton* GetButton(int id) const;
    int GetTreeWidth() const { return m_rcSizingBar.left(); }
    QRect GetSizingBar() const { return m_rcSizingBar; }

    // The menus, built as the buttons show them; the chosen entry comes back as
    // WM_COMMAND to the tab.
    void ShowCheckMenu(const QRect& button);
    void ShowAddMenu(const QRect& button);
    void ShowOptionsMenu(const QRect& button);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum ButtonIndex : int {
        Check = 0,
        Add,
        Play,
        Download,
        Export,
        Delete,
        Sweep,
        Options,
        Count
    };

    void CreateChildren();
    void CreateButtons();
    void Layout(int cx, int cy);
    void ApplyToolbarButtons();
    void EnableButton(int index, bool enable);
    void MoveTreeAndSplitter();
    // The bin of the store the episode list shows; null when there is none.
    BinItem* ShownBin() const;

    SubscriptionsTreeListCtrl* m_pTree = nullptr;
    PanelSplitter* m_pSplitter = nullptr;
    PostContentFrameWnd* m_pPostFrame = nullptr;
    CLumvioEpisodeListCtrl* m_pEpisodeList = nullptr;
    CRavlinDib m_HeaderBitmap;
    std::array<CRavlinXPButton*, Count> m_aButtons {};
    std::array<COLORREF, 19> m_aBandColours {};
    std::array<QRect, Count> m_aButtonRects {};
    QRect m_rcClient;
    QRect m_rcSizingBar;
    int m_bBarHover = 0;
    int m_bBarDragging = 0;
    QPoint m_ptLastDrag;
    std::atomic<bool> m_bButtonsUpdatePosted { false };
};
