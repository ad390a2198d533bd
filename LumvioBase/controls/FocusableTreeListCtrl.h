#pragma once

#include "controls/TreeListCtrl.h"
#include "framework/IPanel.h"

#include <QHash>
#include <QSet>
#include <QString>

class ContentFilter;
class Focusable;
struct PANELVIEWMESSAGE;

// The tree-list control joined to the panel interface: one row per record, nested by the
// records' parent GUIDs. It fills itself from a panel message (the records it carries, or
// those of the controller it names) and keeps three maps so that later notifications
// insert, refresh and delete single rows. A click makes the row's record the panel's
// focused record and refills the child panels, a double click opens the record and a
// right click shows its properties. Each record shown holds one reference, given back
// when its row goes or by ClearPanel.
class LUMVIOBASE_EXPORT FocusableTreeListCtrl : public TreeListCtrl, public IPanel {
    Q_OBJECT
public:
    static FocusableTreeListCtrl* CreateObject();
    explicit FocusableTreeListCtrl(QWidget* parent = nullptr);
    ~FocusableTreeListCtrl() override;

    // Categories of the rows' sort keys, in the order the rows are listed.
    enum SortRank : int {
        SortRankOther = 0,
        SortRankBin,
        SortRankChannel,
        SortRankStoppedChannel,
        SortRankNewChannel,
        SortRankVirtualChannel,
        SortRankWatchdog,
        SortRankSmartPlaylist,
        SortRankPlaylist,
        SortRankBulkChannel,
        SortRankFixedBin,
    };
    // The category of a tree node (record kind 54); -1 for any other record.
    static int TreeNodeSortRank(Focusable* record);
    // The category first, then the first code unit of the lower-cased caption, so that a
    // caption in any script stays within its category; -1 (text order) for rank -1.
    static int SortKey(int rank, const QString& caption);

    virtual RowItem* ConvertFocusable2RowItem(Focusable* record, RowItem* row);
    // Adds the rows of the records the message designates; existing rows stay.
    virtual void FillPanelView(PANELVIEWMESSAGE* message, ContentFilter* filter);
    // The record's row, made (after the rows of its missing ancestors) when it has none.
    virtual RowItem* InsertFocusable(Focusable* record, int cumulative);
    // One row under the row of the record's parent GUID, without searching for parents.
    virtual RowItem* InsertFocusableRow(Focusable* record);
    // 1 when the record's row was refreshed, 0 when it has none.
    virtual int UpdateFocusableRow(Focusable* record);
    // Removes the record's row; with an out-pointer the row stays in the control and is
    // handed to the caller. 1 when giving back the panel's reference freed the record.
    virtual int DeleteFocusableRow(Focusable* record, RowItem** row);
    virtual void GetSelectedFocusables(QList<Focusable*>* records);
    virtual void GetCheckedFocusables(QList<Focusable*>* records);
    virtual RowItem* GetRow_withGUID(const QString& guid);
    virtual Focusable* GetSelectedFocusable();
    // Null clears the selection without a notification; a record without a row changes
    // nothing.
    virtual void SetSelectedFocusable(Focusable* record);
    virtual void SetOnFocusFocusable(Focusable* record);
    virtual Focusable* GetOnFocusFocusable();
    virtual void ExpandFocusable(Focusable* record);

    // Panel operations.
    QPointer<QObject> GetCWnd() override;
    // With deregister set, also leaves the registry for the panel's controller.
    void ClearPanel(int full, int deregister) override;
    void UpdateChildPanel(Focusable* record, ContentFilter* filter) override;

    LRESULT OnSelectionChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnRButtonOnItemClicked(WPARAM wParam, LPARAM lParam);

    int m_bFlatList = 0;
    int m_bNoPropertiesMenu = 0;
    int m_bNoOpenOnDoubleClick = 0;
    int m_bDoubleClickSelects = 0;
    // Records of the fill and of later child rows by GUID; no reference is held.
    QHash<QString, Focusable*> m_mGUID2Focusable;
    QHash<QString, RowItem*> m_mGUID2Row;
    QHash<Focusable*, int> m_mParentFocusables;

protected:
    LRESULT OnWindowMessage(unsigned message, WPARAM wParam, LPARAM lParam) override;
    void OnDeletingRow(RowItem* row, int withSubtree) override;

private:
    RowItem* InsertTopLevel(Focusable* record, int cumulative);
    RowItem* InsertUnder(Focusable* record, RowItem* parentRow, int cumulative);
    // The map keeps no reference: after a fill it holds only records the panel shows (a
    // link's target rather than the link, which the fill's release may free).
    void KeepShownRecordsMapped(const QList<Focusable*>& records);
    // The records of the rows, in order; rows without a record are left out.
    void AppendRecords(const QList<RowItem*>& rows, QList<Focusable*>* records);
    // Takes the record out of the three maps, the entries of its row alone.
    void ForgetRecord(Focusable* record, const QString& guid, RowItem* row);
    // Takes the record of the row out of the maps and gives its reference back.
    void ReleaseRowRecord(RowItem* row);
    // The records whose insertion is under way, so that parents in a cycle end.
    QSet<Focusable*> m_sInsertionPath;
    bool m_bClearing = false;
};
