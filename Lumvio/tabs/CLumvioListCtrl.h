#pragma once

#include "controls/FontCtrl.h"
#include "framework/IPanel.h"
#include "platform/Locks.h"
#include "tabs/TabsConstants.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

class CLumvioListItem;
class Focusable;
class LumvioEpisodeTooltip;
class QPainter;
class QTimer;

// One column of a list's header, owned by the list.
struct LumListColumn {
    int m_nId = 0;
    // "Previews" is shown with the list's title and row count.
    QString m_sCaption;
    int m_nWidth = 0;
    // The width the column was added with; 0 makes it share the free width.
    int m_nFixedWidth = 0;
    // Not drawn (beyond the first two columns) and takes no width until a row has text.
    bool m_bHidden = false;
    int m_nImage = -1;
    const QList<QPixmap>* m_pImageList = nullptr;
};

// The owner-drawn, vertically scrolling list of the main tabs: rows of their own height
// (CLumvioListItem), each with one level of children shown while it is expanded, under
// an optional one-line header. It draws its own slim scroll bar, keeps a multiple
// selection with a focused row and a range anchor, keeps rows sorted by one of three keys
// and reports what the user does as the messages 19000 to 19006, carrying the Focusable
// that its owner registered for the row on the list's panel part.
//
// Rows are added, removed, sorted and painted on the GUI thread only; FindRow alone
// answers on any thread, under the rows lock, with a reserved row that its caller
// releases. Tabs that learn of changes on controller threads post the work to their
// window first.
//
// The source is split by concern: CLumvioListCtrl.cpp (rows, columns, notifications),
// CLumvioListCtrlPaint.cpp (layout, painting, scroll bar) and CLumvioListCtrlInput.cpp
// (selection, pointer, wheel and keys).
class CLumvioListCtrl : public QWidget, public IPanel {
    Q_OBJECT
public:
    explicit CLumvioListCtrl(QWidget* parent = nullptr);
    ~CLumvioListCtrl() override;

    QPointer<QObject> GetCWnd() override;

    // A thumb drag ends on a left release anywhere in the program (the application's
    // event filter calls this with WM_LBUTTONUP).
    virtual LRESULT MouseHookProc(int code, WPARAM message, LPARAM data);
    // Sends a notification at once to the parent (notify parent set) or to the list.
    virtual LRESULT SendListNotify(unsigned message, WPARAM wParam, LPARAM lParam);

    // --- Rows (GUI thread, except FindRow) ---
    // Takes the creator's reference. A key already in the list is replaced: its row
    // leaves and the new one takes its place. A parent that is not a top-level row keeps
    // the row registered under its key but not shown.
    void AddRow(CLumvioListItem* row, const QString& key, CLumvioListItem* parent, bool append);
    // 1 when the key was found; the row and its children leave and are released.
    int RemoveRowByKey(const QString& key, bool keepView);
    int RemoveRow(CLumvioListItem* row, bool keepView);
    // Any thread: the row of the key, reserved for the caller, or null.
    CLumvioListItem* FindRow(const QString& key);
    void ClearRows();
    // Room for this many more top-level rows, made at once before a fill adds them.
    void ReserveRows(qsizetype count);
    // AddRow(rows[i], keys[i], nullptr, true) for each row in turn, with the columns and the
    // total height settled once at the end rather than after each row. Rows whose key the
    // list holds already are left to the caller, which knows what the row of the key
    // belongs to: their indexes are returned (AddRow then replaces the row of the key).
    [[nodiscard]] QList<qsizetype> AppendRows(
        const QList<CLumvioListItem*>& rows, const QList<QString>& keys);
    void RepositionRow(CLumvioListItem* row, bool ascending, bool resetScroll);
    void SortRows(bool ascending, bool resetScroll);
    void SortChildRows(CLumvioListItem* parent, int sortKey, bool ascending);
    int GetRowCount() const { return int(m_aRows.size()); }
    const QList<CLumvioListItem*>& GetRows() const { return m_aRows; }

    // --- Columns ---
    void AddColumn(int id, const QString& caption, int width, bool hidden,
        const QList<QPixmap>* imageList, int image);
    void RecalcColumnWidths();
    const QList<LumListColumn*>& GetColumns() const { return m_aColumns; }
    // The caption drawn for a column: "Previews" names the title and the row count.
    QString GetColumnCaption(int column) const;
    // Shows the hidden columns for which the row has text; true when one became visible.
    bool ShowColumnsWithText(CLumvioListItem* row);

    // Measures every row again: call it after changing a row's height outside the list's
    // own calls (the list keeps each row's offset and finds the rows in view by them).
    void RecalcTotalHeight(bool takeLock);

    // --- Selection (CLumvioListCtrlInput.cpp) ---
    void SelectRow(CLumvioListItem* row, int x, int y, bool rightButton, bool noScroll);
    CLumvioListItem* GetFocusedRow() const { return m_pFocusedRow; }
    const QList<CLumvioListItem*>& GetSelection() const { return m_aSelection; }
    CLumvioListItem* GetAnchorRow() const { return m_pAnchorRow; }

    CLumvioListItem* HitTestRow(int x, int y);
    // The row's top within the scrolled content; -1 when it is not shown.
    int GetRowOffset(CLumvioListItem* row);
    void ExpandFirstRow();

    // --- Tooltip ---
    void ShowItemTooltip(Focusable* item, int x, int y);
    void SetTooltipReadDelay(unsigned milliseconds);
    LumvioEpisodeTooltip* GetTooltip() const { return m_pTooltip; }

    // --- Painting and scrolling (CLumvioListCtrlPaint.cpp) ---
    void DrawList(QPainter* dc);
    int GetScrollPosition() const { return m_nScrollPos; }
    void SetScrollPosition(int position);
    int GetTotalHeight() const { return m_nTotalHeight; }
    int GetPageHeight() const { return m_nPageHeight; }
    QRect GetRowsArea() const { return m_rcRows; }
    QRect GetThumbRect() const { return m_rcThumb; }
    QRect GetScrollBarRect() const { return m_rcScrollBar; }
    bool IsScrollBarShown() const;
    bool IsThumbDragging() const { return m_bThumbDragging; }
    bool IsThumbHot() const { return m_bThumbHot; }

    void InstallMouseHook();
    void RemoveMouseHook();

    // Timer 106's delay; tests shorten it.
    void SetDwellDelay(int milliseconds);

    // --- Plain members that owners set directly ---
    QString m_sTitle;
    QString m_sEmptyText;
    bool m_bNotifyParent = false;
    bool m_bSelectOnHover = false;
    bool m_bSingleExpansion = false;
    int m_nSortOrder = LUMLIST_ORDER_APPEND;
    int m_nSortKey = LUMLIST_SORTKEY_DATE;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // What a subclass draws over the list in each frame.
    virtual void DrawOverList(QPainter* dc);
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    // Messages sent or posted to the list, its own notifications included (when they are
    // not sent to the parent); the base answers none. Subclasses handle them here.
    virtual LRESULT OnWindowMessage(unsigned message, WPARAM wParam, LPARAM lParam);

    // The message handlers, each also for subclasses that handle an event first.
    void OnLButtonDown(QPoint point);
    void OnLButtonUp(QPoint point);
    void OnLButtonDblClk(QPoint point);
    void OnRButtonDown(QPoint point);
    void OnMouseMove(QPoint point);
    void OnMouseLeave();
    void OnMouseWheel(int delta);
    void OnKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void OnSetFocus();
    void OnKillFocus();
    void OnTimer(int id);

    Focusable* FocusableOf(CLumvioListItem* row) const;

private:
    void OnSize(int oldHeight);
    void UpdateGeometry();
    // Takes a new total height: the scroll position stays within it, the columns follow.
    void ApplyTotalHeight(int total);
    // Asks for a frame once until a frame is painted: a fill changes the total height
    // with every row.
    void RequestFrame();
    bool IsInHeader(QPoint point) const;
    void DrawEmptyText(QPainter* dc);
    void DrawRows(QPainter* dc);
    void DrawHeader(QPainter* dc);
    void DrawScrollBar(QPainter* dc);
    void LoadHeaderArt();
    void EnsureFonts(QPaintDevice* device);
    int MaxScrollPosition() const;
    void ClampScrollPosition();
    // Scrolls the least that shows the row whole.
    void ScrollRowIntoView(CLumvioListItem* row);

    // Inserts the row where its order puts it; its index.
    qsizetype InsertSorted(
        QList<CLumvioListItem*>& target, CLumvioListItem* row, bool ascending, int sortKey);
    // Sorts the rows by the key, keeping the order of rows that compare equal. When asked,
    // order gets the rows' former indices in their new order, or stays empty when the sort
    // did not follow them.
    static void SortRowArray(QList<CLumvioListItem*>& rows, int sortKey, bool ascending,
        std::vector<qsizetype>* order = nullptr);
    // Takes the row out of its array or of the unshown rows; its index and array, or -1.
    qsizetype DetachRow(CLumvioListItem* row, QList<CLumvioListItem*>** from);
    void DropKeys(CLumvioListItem* row);
    // Clears every pointer of the list into the row's subtree; true when it held the focus.
    bool ForgetSubtree(CLumvioListItem* row);
    // Row offsets: a top-level row inserted at the index moves the rows after it down by
    // its height; any other change of the top-level rows or their heights drops them until
    // a frame or RecalcTotalHeight measures the rows again.
    void InsertRowTop(qsizetype at, CLumvioListItem* row);
    void TopRowsChanged();
    // Valid row offsets follow the rows into the order given by their former indices.
    void ReorderRowTops(const std::vector<qsizetype>& order);
    // The rows the last frame drew, and the marks of the rows above the view, follow a
    // top-level row inserted or removed at the index.
    void DrawnRowInserted(qsizetype at, CLumvioListItem* row);
    void DrawnRowRemoved(qsizetype at);
    // Before the top-level rows are reordered: the rows the last frame drew forget their
    // rectangles, so that the next frame has none to look for.
    void ForgetDrawnRows();
    void MarkHeightsOutdated();
    // Measures every top-level row into the offsets; the total height.
    int MeasureRowTops();
    // Empties the rectangles of the rows the last frame drew and this one did not, and marks
    // the rows the view moved past; firstTop is where the first drawn row starts.
    void ForgetRowsLeftInView(qsizetype first, qsizetype end, int firstTop);
    static bool IsInSubtree(CLumvioListItem* row, CLumvioListItem* root);
    void ClearSelectionFlags();

    // The keyboard stop next to the row (rows in display order with each expanded row
    // replaced by its children), below it or above; null at either end.
    CLumvioListItem* AdjacentKeyboardStop(CLumvioListItem* row, bool down) const;
    // The top-level row's index, looked for first among the rows the last frame drew; -1.
    qsizetype IndexOfTopRow(CLumvioListItem* row) const;
    void JumpToNextTarget();
    // A keyboard move: the selection core, and the row shown whole.
    void MoveFocusTo(CLumvioListItem* row);
    void ExpandForJump(CLumvioListItem* child);
    void SendDeleteNotify();
    void SendContextMenuAtFocus();
    void ToggleExpansionOnPress(CLumvioListItem* row);
    void ForgetHoverSelection();
    void RestartDwellTimer();

    // --- Rows and their keys, guarded by the rows lock ---
    QList<CLumvioListItem*> m_aRows;
    // Rows registered under a parent that is not shown: in the key map only.
    QList<CLumvioListItem*> m_aUnshownRows;
    QHash<QString, CLumvioListItem*> m_mKeys;
    QList<CLumvioListItem*> m_aSelection;

    // --- Geometry and scrolling ---
    QRect m_rcClient;
    QRect m_rcRows;
    QRect m_rcScrollBar;
    QRect m_rcThumb;
    int m_nScrollPos = 0;
    int m_nPageHeight = 0;
    int m_nTotalHeight = 0;
    bool m_bHeightOutdated = true;
    bool m_bFrameRequested = false;
    // The content top of each top-level row as a frame measures the rows above the view
    // (each row before it: its height with children, plus the gap), then the total: a
    // frame finds its first row by halving, so it costs the same at any length.
    std::vector<int> m_aRowTops { 0 };
    bool m_bRowTopsValid = true;
    // Rows no taller than the gap are drawn wherever they are: with one, frames walk all.
    qsizetype m_nFlatRows = 0;
    // The top-level rows [first, end) the last frame drew, following insertions and
    // removals: only they have rectangles to forget. Unknown when a row's drawing changed
    // the rows: then the next frame visits all rows, forgetting the rectangles of those out
    // of view.
    qsizetype m_nDrawnFirst = 0;
    qsizetype m_nDrawnEnd = 0;
    bool m_bDrawnRowsKnown = true;
    int m_nWheelRemainder = 0;

    // --- Selection and pointer ---
    CLumvioListItem* m_pFocusedRow = nullptr;
    CLumvioListItem* m_pAnchorRow = nullptr;
    CLumvioListItem* m_pPendingRow = nullptr;
    QPoint m_ptPending { -1, -1 };
    CLumvioListItem* m_pPressedRow = nullptr;
    CLumvioListItem* m_pHoverRow = nullptr;
    bool m_bHasFocus = false;
    bool m_bThumbHot = false;
    bool m_bThumbDragging = false;
    QPoint m_ptLastDrag;
    bool m_bMouseHook = false;
    // The modifiers of the event being handled; none for calls from outside an event.
    Qt::KeyboardModifiers m_Modifiers = Qt::NoModifier;

    QList<LumListColumn*> m_aColumns;

    // --- Look ---
    std::array<QRgb, LUMLIST_HEADER_HEIGHT> m_aHeaderColors {};
    bool m_bHeaderColors = false;
    QImage m_HeaderArt;
    FontCtrl m_HeaderFont;
    FontCtrl m_EmptyFont;
    FontCtrl m_LoadingFont;

    LumvioEpisodeTooltip* m_pTooltip = nullptr;
    QTimer* m_pDwellTimer = nullptr;

    // Guards the row arrays, the key map and the selection against FindRow.
    mutable RecursiveLock m_csRows;
    RecursiveLock m_csRemoval;
    bool m_bRemoving = false;
};
