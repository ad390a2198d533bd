#pragma once

#include "platform/OleDateTime.h"

#include <QList>
#include <QRect>
#include <QString>
#include <atomic>

class CLumvioListCtrl;
class QPainter;
struct LumListColumn;

// The base of every row of CLumvioListCtrl: where it was drawn, its height, expansion,
// selection and hover state, one level of child rows it owns, three sort keys and a
// reference count. Subclasses measure and draw themselves; the list decides where a row
// goes, which rows show and which are selected.
//
// A row starts with one reference (its creator's), which AddRow hands to the list. A row
// found with CLumvioListCtrl::FindRow is reserved and its caller releases it, on any
// thread. A row is freed exactly once: when the last reference goes and the list is not
// painting it, or when painting ends after the last reference went.
class CLumvioListItem {
public:
    CLumvioListItem();
    virtual ~CLumvioListItem();
    CLumvioListItem(const CLumvioListItem&) = delete;
    CLumvioListItem& operator=(const CLumvioListItem&) = delete;

    // The row's height, with its children's when asked (the base counts them whether or
    // not the row is expanded; subclasses count them only while expanded).
    virtual int GetItemHeight(bool withChildren);
    // Negative, zero or positive as this row sorts before, with or after the other in
    // ascending order of the sort key (0 date, 1 text, 2 number). A class that overrides
    // it also overrides UsesBaseCompare.
    virtual int CompareItem(CLumvioListItem* other, int sortKey);
    // True when the row's class keeps this base CompareItem: then rows may be ordered by
    // their date or number keys directly, without a call per comparison.
    virtual bool UsesBaseCompare() const { return true; }
    // The sort date as a plain value that orders as CompareItem orders dates (-1 for an
    // invalid date, which comes first); false for a date before 1900, which does not.
    bool GetPlainSortDate(double& value) const;
    // Forgets where the row and its children were drawn, so they cannot be hit.
    virtual void ResetItemRects();
    // The row or shown child under a client point; an expanded row's children answer first.
    virtual CLumvioListItem* HitTestItem(int x, int y);
    // Draws the row from rowRect's top (top = bottom = the row's y) between its left and
    // right edges, sets m_rcItem and returns the vertical space used.
    virtual int DrawItem(
        QPainter* dc, QRect rowRect, int index, const QList<LumListColumn*>& columns);
    virtual int OnItemAuxPress(int x, int y);
    virtual int OnItemAuxRelease(int x, int y);
    // Keeps the hover flag: 1 while the point is in the row.
    virtual int OnItemMouseMove(int x, int y);
    virtual int OnItemMouseLeave(int x, int y);
    // Nonzero when the row took the press itself (the list then does not toggle it).
    virtual int OnItemLButtonDown(int x, int y);
    virtual int OnItemLButtonUp(int x, int y);
    // Shows the owning list's hidden columns for which this drawn row has text.
    virtual void RefreshItemColumns(bool redraw);
    virtual QString GetItemColumnText(int column);
    virtual int UpdateItemContent(int flag);
    // Nonzero when the Space key should stop at the row.
    virtual int IsKeyJumpTarget();
    // The list marks a row in use while it draws it; clearing the mark frees a row whose
    // last reference went meanwhile.
    virtual void SetItemInUse(bool inUse);

    void Reserve();
    // 1 when this call freed the row.
    int Release();
    int GetRefCount();
    bool IsItemInUse();
    // The top-level row holding this one; null for a top-level row and once the parent
    // is gone.
    CLumvioListItem* GetParentRow();

    // Appends a child; the row takes the child's reference.
    void AddChildRow(CLumvioListItem* child);

    QRect m_rcItem;
    QString m_sSpare;
    int m_nSpareState = -1;
    int m_nHeight = 0;
    bool m_bExpanded = false;
    bool m_bAboveView = false;
    bool m_bSelected = false;
    bool m_bHover = false;
    QList<CLumvioListItem*> m_aChildren;
    OleDateTime m_dtSort = OleDateTime::Invalid();
    // 64-bit: episode sizes pass 2 GB.
    qint64 m_nSortNumber = 0;
    QString m_sSortText;
    CLumvioListCtrl* m_pList = nullptr;

private:
    friend class CLumvioListCtrl;
    void SetParentRow(CLumvioListItem* parent);

    // The key the list holds the row under; written under the list's rows lock.
    QString m_sListKey;
    // The reference count and the in-use mark share one word and change together, so
    // that the thread dropping the last reference and the painter clearing its mark agree
    // on one delete: the row is freed by whichever call brings the word to zero.
    static constexpr quint32 InUseMark = 1;
    static constexpr quint32 OneReference = 2;
    std::atomic<quint32> m_nState { OneReference };
    // Read on any thread: a child found by FindRow may outlive its parent.
    std::atomic<CLumvioListItem*> m_pParent { nullptr };
};
