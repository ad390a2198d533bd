#pragma once

#include "LumvioBaseExport.h"
#include "controls/FontCtrl.h"
#include "controls/TreeListCtrlConstants.h"
#include "platform/WinMessages.h"

#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class QPainter;
class QTimer;
class RowItem;

using LRESULT = qintptr;

// One column of the header, owned by the control.
struct LUMVIOBASE_EXPORT _struct_HEADERCOLUMN {
    int m_nReserved = 0;
    // Alignment 0 left, 1 centred, 2 right; TLCF_CHECKBOX, TLCF_TREE_LINES, TLCF_TREE_COLUMN.
    int m_nFormat = 0;
    int m_nWidth = 0;
    // Kept as given; the control does not read them.
    int m_nValue1 = 0;
    int m_nValue2 = 0;
    int m_nValue3 = 0;
    // An empty caption keeps the column out of the column menu.
    QString m_sCaption;
    int m_bHot = 0;
    int m_bHidden = 0;
    // The header cell as last painted.
    QRect m_rcRect;
};

struct _struct_HITINFO {
    int x = 0;
    int y = 0;
    int nPart = 0;
};

// What every notification carries (lParam is its address); it lives only while the
// notification is being sent.
struct _struct_LUMLISTNOTIFMSG {
    QWidget* hwndFrom = nullptr;
    unsigned idFrom = 0;
    unsigned code = 0;
    unsigned uValue = 0;
    _struct_HITINFO hitInfo;
    RowItem* pRow = nullptr;
    int nReserved = 0;
    unsigned uState = 0;
    qint32 lValue = 0;
};

// The owner-drawn list of the kit: rows (RowItem) with typed cells under a header of
// columns, nested in a tree column, with check boxes, images, bold rows and a
// selection. It paints everything itself, header and scroll bars included, sorts its rows
// by a column and reports what the user does as notifications (28000 to 28005) sent to
// itself and, with m_bNotifyParent, to its parent. Owners configure it by writing the
// public fields after construction. Rows, sorting, selection and counts work without the
// window ever being shown; painting stores the rectangles that hit tests use.
//
// The source is split by concern: TreeListCtrl.cpp (columns, rows, selection,
// notifications), TreeListCtrlPaint.cpp (layout, painting, scrolling, sorting) and
// TreeListCtrlInput.cpp (mouse, keys, hit tests).
class LUMVIOBASE_EXPORT TreeListCtrl : public QWidget {
    Q_OBJECT
public:
    static TreeListCtrl* CreateObject();
    explicit TreeListCtrl(QWidget* parent = nullptr);
    ~TreeListCtrl() override;

    int Initialize() { return 1; }
    // Takes the place of the parent's child carrying that control id: same rectangle,
    // same id; the placeholder is destroyed. 0 when the parent has no such child.
    int CreateFromStatic(unsigned id, QWidget* parent);

    // --- Columns ---
    // The caller's alignment bits (1 left, 2 centre, 4 right) become the column's.
    int InsertHeaderColumn(int index, int width, const QString& caption, int format, int value1,
        int value2, int value3);
    // Takes ownership of the column.
    int InsertHeaderColumn(int index, _struct_HEADERCOLUMN* column);
    virtual void ClearHeaderColumns();
    QList<_struct_HEADERCOLUMN*>& GetColumns() { return m_aColumns; }
    int GetColumnIndexToOrder(int index) const { return m_aIndexToOrder.at(index); }
    void SetColumnIndexToOrder(int index, int value) { m_aIndexToOrder[index] = value; }
    int GetColumnOrderToIndex(int index) const { return m_aOrderToIndex.at(index); }
    void SetColumnOrderToIndex(int index, int value) { m_aOrderToIndex[index] = value; }
    // A lone column is at least as wide as the client area.
    int GetColumnWidth(int column) const;
    QRect GetColumnRect(int column) const;
    // Loads bitmap ":/bitmaps/<id>.png" cut into images of the width, into the control's
    // own list (own set) or, once per process, the shared default list.
    void SetListImage(unsigned bitmapId, int imageWidth, int own);
    void UpdateListHeaderRect();
    void OnMenuItemSelected(unsigned id);

    // --- Rows ---
    RowItem* CreateRow();
    // The control takes the row; a parent is a row of this control.
    void InsertRow(RowItem* row, RowItem* parent, int cumulative);
    virtual void FinishCumulativeInsertion();
    void InsertRowItems(const QList<RowItem*>& rows);
    // A null row is the current row. 1 when removed; the row is freed.
    int DeleteRow(RowItem* row, int silent);
    void DeleteRowItems(const QList<RowItem*>& rows);
    int DeleteAllRows();
    void MoveRow(RowItem* row, RowItem* newParent);
    void MoveRowUp(RowItem* row);
    void MoveRowDown(RowItem* row);
    virtual void UpdateRowOrder();
    void RecalculateVirtualHeight();
    virtual void SetVirtualHeight(int rows);
    void ExpandAllRows(int expand, int childrenOnly);
    int GetRowCount() const { return int(m_aRows.size()); }
    // The rows before and after in the painted order; null at the ends.
    RowItem* GetPreviousRow(RowItem* row);
    RowItem* GetNextRow(RowItem* row);
    // The position of a shown row in the painted order; -1 for a hidden one.
    int GetVisibleIndex(RowItem* row);
    // Scrolls the least that shows the row at that position of the painted order whole.
    void MakeRowVisible(int position);

    // --- Selection, focus and check boxes ---
    void SelectRow(
        RowItem* row, int silent, int doubleClick, int hover, int exclusive, int notifyNow);
    RowItem* GetSelectedRow() const { return m_pCurrentRow; }
    void GetSelectedRows(QList<RowItem*>* rows);
    void GetCheckedRows(QList<RowItem*>* rows);
    void InvertCheckBoxSelections();
    void SetOnFocusRow(RowItem* row);
    virtual void OnSetFocus();
    virtual void OnKillFocus();
    virtual void OnTimer(unsigned id);

    // --- Notifications ---
    int Notify(unsigned message, RowItem* row, int unused, unsigned state, qint32 value,
        _struct_HITINFO* hit);
    int Notify(unsigned message, unsigned value, _struct_HITINFO* hit);
    void NotifyParent(_struct_LUMLISTNOTIFMSG* note);

    // --- Operations that change nothing ---
    int ModifyStyle(quint32, quint32, unsigned) { return 1; }
    int ShowHeaderColumn(int, int) { return -1; }
    int HideHeaderColumn(int) { return 0; }
    void MakeColumnVisible(int) { }
    void CalculateRowHeights() { }
    int IsRowVisible(int) { return 0; }
    void SetRowHeight(int height);
    void SetPreviewStatus(int status);

    // --- Painting and scrolling (TreeListCtrlPaint.cpp) ---
    void DrawRow(QPainter* painter, RowItem* row, QRect& rect);
    void DrawListHeader(QPainter* painter, QRect header, int offset);
    void DrawScrollBar(QPainter* painter);
    void DrawBackground(QPainter* painter, QRect rect);
    void GoUp(int steps);
    void GoDown(int steps);
    // Vertical positions in rows, horizontal in pixels.
    void ScrollWindow(int bar, int position);
    void OnHScroll(int code, int position);
    void OnVScroll(int code, int position);
    int GetScrollPosition(int bar) const;
    int GetScrollTrackPosition(int bar) const;
    void SetScrollPosition(int bar, int position, int redraw);
    int GetVisibleRows(int* first, int* last, int unused, int fromLast);
    static void QuickSort(QList<RowItem*>& rows, int column, int low, int high, int ascending);
    void OnSize(int cx, int cy, int oldHeight);

    // --- Mouse, keys and hit tests (TreeListCtrlInput.cpp) ---
    RowItem* GetRowFromPoint(QPoint point);
    int IsClickedOnRow(QPoint point);
    int IsFocusedAreaPressed(QPoint point);
    void OnLButtonDown(QPoint point);
    void OnLButtonUp(QPoint point);
    void OnLButtonDblClk(QPoint point);
    void OnRButtonDown(QPoint point);
    void OnMouseMove(QPoint point);
    void OnMouseLeave();
    void OnMouseWheel(int delta);
    void OnKeyDown(int key);
    void CheckHitTest(QPoint point, int doubleClick, int rightClick);
    // While a thumb is dragged, every left button release of the program reaches
    // MouseHookProc, so that a release outside the window ends the drag.
    void SetMouseHook();
    void RemoveMouseHook();
    virtual LRESULT MouseHookProc(int code, WPARAM wParam, LPARAM lParam);

    // --- Fields, written directly by owners and derived classes ---
    int m_nRowHeight = TREELIST_ROW_HEIGHT;
    int m_nSortColumn = 0;
    int m_nPressedColumn = -1;
    int m_bSortAscending = 1;
    int m_bResizingColumn = 0;
    int m_bHasFocus = 0;
    int m_bMultiSelect = 0;
    int m_bLoading = 0;
    QRect m_rcHeader;
    QRect m_rcClient;
    QRect m_rcBackground;
    RowItem* m_pCurrentRow = nullptr;
    RowItem* m_pFocusRow = nullptr;
    RowItem* m_pPendingRow = nullptr;
    QList<RowItem*> m_aRows;
    unsigned m_nPendingState = 0;
    RowItem* m_pLastSelectedRow = nullptr;
    int m_nIndent = TREELIST_INDENT;
    int m_nChildIndent = TREELIST_CHILD_INDENT;
    quint32 m_dwStyle = TLS_DEFAULT;
    QPoint m_ptHeaderPress { -1, -1 };
    QPoint m_ptHeaderDrag { -1, -1 };
    QPoint m_ptMultiPress { -1, -1 };
    FontCtrl m_NormalFont;
    FontCtrl m_BoldFont;
    int m_nDwellTimer = -1;
    int m_bPreviewStatus = 0;
    QString m_sEmptyText;
    int m_bNotifyParent = 0;
    int m_bColumnsReordered = 0;
    int m_bCumulativeInsertion = 0;
    QRect m_rcVScrollBar;
    QRect m_rcHScrollBar;
    QRect m_rcVThumb;
    QRect m_rcHThumb;
    QPoint m_ptThumbDrag;
    int m_nVScrollOffset = 0;
    int m_nHScrollOffset = 0;
    int m_bVScrollBar = 0;
    int m_bHScrollBar = 0;
    int m_bVThumbHot = 0;
    int m_bHThumbHot = 0;
    int m_bVThumbDrag = 0;
    int m_bHThumbDrag = 0;
    int m_bHeaderChanged = 0;
    int m_nTotalWidth = 0;
    int m_nVirtualHeight = 0;
    int m_nDwellTime = TREELIST_DWELL_MS;
    QList<_struct_HEADERCOLUMN*> m_aColumns;
    QList<int> m_aOrderToIndex;
    QList<int> m_aIndexToOrder;
    QRect m_rcRows;
    QSize m_szImage;
    QList<QPixmap> m_ImageList;

    // Shared by all lists: check boxes, expand buttons and the record images.
    static QList<QPixmap> m_DefaultImageList;
    static QSize m_szDefaultImage;
    static int m_bDefaultImageListLoaded;
    static FontCtrl m_ProgressBarFont;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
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

    // Every message sent or posted to the control (its own notifications included);
    // the control itself answers none.
    virtual LRESULT OnWindowMessage(unsigned message, WPARAM wParam, LPARAM lParam);
    // Called for each row about to be freed: the row alone, or with its whole subtree.
    virtual void OnDeletingRow(RowItem* row, int withSubtree);
    // The sum of the visible columns' widths, or 0 for a one-column list, which measures
    // its content again while painting.
    void ResetTotalWidth();
    // Expands or collapses the row and keeps the count of visible rows.
    void ExpandRowCounted(RowItem* row, int expand);
    // The painted order must be worked out again before it is next used.
    void InvalidateRowLayout() { m_bRowLayoutValid = false; }

private:
    void OnPaint(QPainter& painter);
    void DrawBandText(QPainter* painter, const QString& text);
    void ShadeSortColumn(QPainter* painter);
    void DrawVerticalBar(QPainter* painter, int contentHeight);
    void DrawHorizontalBar(QPainter* painter, int contentWidth);
    void EnsureFonts(QPaintDevice* device);
    void UpdateLayout();
    void EnsureRowLayout();
    void ResetPaintedRows();
    int ContentHeight() const;
    int RowsViewHeight() const;
    int MaxVScrollOffset() const;
    void SetVScrollOffset(int offset);
    void SetHScrollOffset(int offset);

    bool IsCtrlDown() const;
    void RestartDwellTimer();
    void KillDwellTimer();
    void SendNotification(_struct_LUMLISTNOTIFMSG& note);
    // Rows that show when the row is shown: itself and its expanded descendants.
    static int VisibleRowsOf(const RowItem* row);
    static bool IsShown(const RowItem* row);
    static bool IsInSubtree(const RowItem* row, const RowItem* root);
    // Clears every pointer of the control that points at the row or, with subtree set,
    // into its subtree.
    void ForgetRows(const RowItem* root, bool subtree);
    void AttachChild(RowItem* parent, RowItem* child);
    // The row that took the place of a deleted one, else the one before it, else none.
    static RowItem* RowInPlace(const QList<RowItem*>& rows, qsizetype at, RowItem* none);
    void DeselectAll(RowItem* except);
    int SelectedRowCount();
    void SelectAndShow(RowItem* row);
    void ShowColumnMenu(QPoint point);
    int HeaderBottom() const;
    void ClearHotColumns();
    static void ReleaseSharedResources();

    QTimer* m_pDwellTimer = nullptr;
    QTimer* m_pKillFocusTimer = nullptr;
    bool m_bMouseHook = false;
    // The painted order of the shown rows, worked out again after a change of the tree.
    QList<RowItem*> m_aRowLayout;
    bool m_bRowLayoutValid = false;
    // The rows whose rectangles the last paint set.
    QList<RowItem*> m_aPaintedRows;
};
