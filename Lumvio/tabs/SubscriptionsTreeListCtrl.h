#pragma once

#include "controls/FocusableTreeListCtrl.h"

#include <QList>
#include <QPoint>
#include <QPointer>

class BinItem;
class CLumvioEpisodeListCtrl;
class QTimer;

// The left pane of the Subscriptions tab: one tree of the subscriptions controller's
// bins, folders and subscriptions and of the iTunes controller's playlist nodes. It is
// panel 50; in the Full view, the selected row's posts go to the episode list (panel 51).
//
// The controllers notify it on their own threads, while its rows are GUI-thread only:
// a notification from another thread is posted to the window as a copy that holds its
// records, and applied on the GUI thread under the panel lock in arrival order.
//
// No record ever has two rows: a record that comes again (a repeated fill, the iTunes
// controller's fill after the subscriptions controller's) has its row rebuilt.
class SubscriptionsTreeListCtrl : public FocusableTreeListCtrl {
    Q_OBJECT
public:
    enum : int { PanelId = 50, TimerDragHover = 100, DragHoverMs = 500 };

    explicit SubscriptionsTreeListCtrl(QWidget* parent = nullptr);
    ~SubscriptionsTreeListCtrl() override;

    static SubscriptionsTreeListCtrl* GetSubscriptionsTree();

    // Registers the panel on the two controllers; a running one fills the tree at once.
    int Create(QWidget* parent, int id);

    // The sort key of a record's row: tree nodes and playlist nodes by category and
    // first letter; -1 for other records.
    static int RowSortKey(Focusable* record, const QString& caption);

    RowItem* ConvertFocusable2RowItem(Focusable* record, RowItem* row) override;
    LRESULT OnSendPanelMessage(unsigned message, WPARAM wParam, LPARAM lParam) override;
    void UpdateChildPanel(Focusable* record, ContentFilter* filter) override;

    // Expands every row when any top-level row is not fully expanded, else collapses all.
    void ToggleExpandAll();

    // In-process drag and drop: the drag manager's messages call these (point in the
    // tree's client coordinates; source is the window the drag started from).
    // Nonzero: a drag may start here.
    int OnDragEnter(QPoint point);
    // Nonzero: a drop here is taken.
    int OnDragOver(QObject* source, QPoint point);
    void OnDragDrop(QObject* source);
    void OnDragAbort();

    // The view mode the selection follows; tests put their own in place of the frame
    // manager's.
    using ViewModeSource = int (*)();
    static ViewModeSource SetViewModeSource(ViewModeSource source);

    Focusable* GetDragHoverFocusable() const { return m_pDragHover; }
    bool IsDragHoverPending() const;

protected:
    bool event(QEvent* event) override;
    LRESULT OnWindowMessage(unsigned message, WPARAM wParam, LPARAM lParam) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The notification handlers, on the GUI thread under the panel lock.
    void ApplyNotification(unsigned message, int controllerID, Focusable* record);
    void FillFromSubscriptions();
    void FillFromITunes();
    void AddDefaultFeed();
    // The record's row, made when it has none and rebuilt when it has one.
    RowItem* InsertOrRebuild(Focusable* record);
    void OnNodeAdded(Focusable* record);
    void OnNodeUpdated(Focusable* record);
    void MoveToParent(Focusable* record, RowItem* row);

    LRESULT OnTreeSelection(LPARAM lParam);
    LRESULT OnTreeExpand(LPARAM lParam);
    LRESULT OnTreeRightClick(LPARAM lParam);
    void OnCommand(int command);
    void OnDragHoverTimer();
    void DropTreeRows(Focusable* target);
    void DropEpisodes(Focusable* target);
    void DeleteIntoTrash(const QList<Focusable*>& records);
    CLumvioEpisodeListCtrl* GetEpisodeList() const;
    Focusable* RecordAt(QPoint point);

    Focusable* m_pDragHover = nullptr;
    QTimer* m_pDragHoverTimer = nullptr;
};
