#pragma once

#include "framework/IPanel.h"
#include "shell/CMainFrame.h"
#include "shell/CPopupNotifierWnd.h"
#include "shell/CTabHeaderPainter.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <array>
#include <functional>

class BinItem;
class CImageButton;
class CLumvioListCtrl;
class CTodayEntryItem;
class CTodayGroupItem;
class Focusable;
class QTimer;

// The Today tab: today's new posts and episodes grouped by the subscription they came
// from, and "Finished Downloads" for the episodes downloaded in this run. It is panel
// 1000, registered on the subscriptions controller and on the post store of every
// subscription; the same window is the popup notifier's content: the tab offers itself to
// the notifier when it asks it to show, and the notifier takes the window in and gives it
// back cleared.
//
// The stores notify on their own threads; the rows and the tab's tables are the GUI
// thread's. A notification from another thread is posted to the tab as a copy holding
// its records and applied on the GUI thread under the panel lock, in arrival order.
//
// Split by concern: CLumvioTodayTab.cpp (panel, items and their tables) and
// CLumvioTodayTabView.cpp (menus, layout, painting and the grip).
class CLumvioTodayTab : public QWidget,
                        public IPanel,
                        public CTabHeaderPainter,
                        public ITrayTodayTab,
                        public INotifierContent {
    Q_OBJECT
public:
    enum : int {
        HeaderHeight = 19,
        GripHeight = 12,
        MinMainWidth = 214,
        MinMainHeight = 300,
        MinTabHeight = 100,
        MinPaneHeight = 90,
    };

    explicit CLumvioTodayTab(QWidget* parent = nullptr);
    ~CLumvioTodayTab() override;

    static CLumvioTodayTab* GetTodayTab();
    static void OnViewModeChanged(int mode, int force);
    static void ClearTodayPanel();

    // The popup notifier's content.
    QWidget* GetContentWidget() override { return this; }
    void ResetScrollPosition() override;
    void ResetListToTop() override;
    void ClearContent() override;

    // Whether the popup notifier is showing (the panel menu offers sleep mode only then).
    static bool IsNotifierShowing();
    // Runs the settings dialog; tests put their own in place.
    using SettingsRunner = std::function<int(QWidget* parent)>;
    static void SetSettingsRunner(SettingsRunner runner);

    // Panel.
    LRESULT OnSendPanelMessage(unsigned message, WPARAM wParam, LPARAM lParam) override;
    void ClearPanel(int resetFocus, int unregister) override;
    void UpdatePanel() override;
    QPointer<QObject> GetCWnd() override { return this; }
    void LoadColours() override;

    // The tray menu's sleep mode.
    bool IsSleepMode() override { return m_bSleepMode != 0; }
    void SetSleepMode(bool sleep) override { m_bSleepMode = sleep ? 1 : 0; }

    // Items.
    int IsItemAccepted(Focusable* record);
    void AddTodayItem(Focusable* record, int quiet);
    // A store's batch of new posts: each source's group is sorted, counted and cut to its
    // limit once for the batch, and the notifier asked once.
    void AddTodayItems(const QList<Focusable*>& records, int quiet);
    int RemoveTodayItem(Focusable* record, int cascade);
    void UpdateTodayItem(Focusable* record);
    void AddFinishedDownload(Focusable* record, int forced);
    void SynchronizeItems();
    void UpdateStatusText();

    // Menus and commands.
    void ShowPanelMenu(QPoint point);
    void OnPanelCommand(int id);
    void OnContextMenu(QPoint point, Focusable* record);
    void OnGUICommand(int command);

    CLumvioListCtrl* GetList() const { return m_pList; }
    QString GetStatusText() const { return m_sStatusText; }
    int GetRowCount() const { return m_nRowCount; }
    int GetFinishedCount() const { return m_nFinishedCount; }
    int GetMediaCount() const { return m_nMediaCount; }
    int GetCheckingCount() const { return m_nCheckingCount; }
    CTodayGroupItem* GetDownloadsGroup() const { return m_pDownloadsGroup; }
    CTodayGroupItem* GetSourceGroup(int controllerID) const;
    CTodayEntryItem* GetEntryRow(Focusable* record) const { return m_mRows.value(record); }
    int GetHeldFinishedCount() const { return int(m_aHeldFinished.size()); }
    int IsPaneShown() const { return m_bPaneShown; }
    int GetNotifierRequests() const { return m_nNotifierRequests; }
    // Timer 100's work: the number of subscriptions being checked.
    void OnCheckTimer();
    QRect GetGripRect() const { return m_rcGrip; }

    int m_bSleepMode = 0;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    // --- Panel and items (CLumvioTodayTab.cpp) ---
    void ApplyNotification(unsigned message, int controllerID, const QList<Focusable*>& records);
    void OnFill(int controllerID);
    void OnNodeDeleted(Focusable* record);
    void OnNodeAdded(Focusable* record);
    // The bin or channel of the store the record came from; null when there is none.
    static BinItem* SourceOf(Focusable* record, int* controllerID);
    void RequestNotifier();
    // The record's row under its source's group, unsorted; the source's controller id, or
    // -1 when no row was added.
    int AddTodayRow(Focusable* record);
    QString RowKey(Focusable* record) const;
    void RepaintList();

    // --- View (CLumvioTodayTabView.cpp) ---
    void Layout(int cx, int cy);
    void UpdateGripCursor(QPoint point);
    void DragGrip(QPoint screen);
    void ApplySettings();

    CLumvioListCtrl* m_pList = nullptr;
    CImageButton* m_pMenuButton = nullptr;
    QTimer* m_pCheckTimer = nullptr;
    QRect m_rcClient;
    QRect m_rcHeader;
    QRect m_rcMenuButton;
    QRect m_rcGrip;
    QString m_sStatusText;
    int m_bStoresRegistered = 0;
    int m_bPaneShown = 0;
    int m_bRemoveReadItems = 0;
    int m_bPaneDrag = 0;
    int m_bVerticalDrag = 0;
    int m_bCornerDrag = 0;
    QPoint m_ptDragAnchor;
    int m_nPerSourceLimit = 0;
    int m_nRowCount = 0;
    int m_nCheckingCount = 0;
    int m_nFinishedCount = 0;
    int m_nMediaCount = 0;
    int m_nNotifierRequests = 0;
    QList<Focusable*> m_aHeldFinished;
    CTodayGroupItem* m_pDownloadsGroup = nullptr;
    QHash<QString, CTodayEntryItem*> m_mFinishedRows;
    QHash<CTodayEntryItem*, Focusable*> m_mFinishedRecords;
    QHash<int, int> m_mSourceCounts;
    QHash<int, CTodayGroupItem*> m_mSourceGroups;
    QHash<Focusable*, QList<Focusable*>> m_mLinks;
    QHash<Focusable*, CTodayEntryItem*> m_mRows;
    std::array<COLORREF, 19> m_aLineColours {};
    std::array<COLORREF, 12> m_aGripColours {};
};
