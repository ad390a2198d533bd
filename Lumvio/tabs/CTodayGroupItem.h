#pragma once

#include "tabs/CLumvioListItem.h"

#include <QList>
#include <QPixmap>

class BinItem;

// The header row of one source of the Today tab (a subscription, or "Finished
// Downloads" without a source): icon, title, count, and while open the mark-read and
// delete buttons acting on all its entries.
class CTodayGroupItem : public CLumvioListItem {
public:
    enum : int { HeaderHeight = 27, DownloadsIcon = 6 };

    explicit CTodayGroupItem(BinItem* source);
    ~CTodayGroupItem() override;

    int GetItemHeight(bool withChildren) override;
    int DrawItem(
        QPainter* dc, QRect rowRect, int index, const QList<LumListColumn*>& columns) override;
    int OnItemMouseMove(int x, int y) override;
    int OnItemMouseLeave(int x, int y) override;
    int OnItemLButtonDown(int x, int y) override;
    int OnItemLButtonUp(int x, int y) override;
    int UpdateItemContent(int redraw) override;

    // "(%d)", or "(%d of %d)" when the source reports more new items than rows.
    QString CountText() const;
    void SetTitle(const QString& title) { m_sSpare = title; }
    QString GetTitle() const { return m_sSpare; }
    void SetCount(int count) { m_nCount = count; }
    int GetCount() const { return m_nCount; }
    int GetIcon() const { return m_nIcon; }
    BinItem* GetSource() const { return m_pSource; }
    QRect GetMarkReadRect() const { return m_rcMarkRead; }
    QRect GetDeleteRect() const { return m_rcDelete; }

    // The images the Today rows share.
    static const QList<QPixmap>& GroupIcons();
    static const QList<QPixmap>& ButtonImages();
    static const QList<QPixmap>& ActionImages();
    // The Today tab's own buttons (its menu button uses images 18 and 19).
    static const QList<QPixmap>& CaptionButtonImages();

private:
    void Repaint(const QRect& rect);
    // The records of the entries, those whose status has the bits (all for 0).
    QList<class Focusable*> ChildRecords(int status, bool notDeleted) const;

    int m_nCount = 0;
    int m_nIcon = -1;
    BinItem* m_pSource = nullptr;
    QRect m_rcMarkRead;
    QRect m_rcDelete;
    bool m_bMarkReadHot = false;
    bool m_bDeleteHot = false;
    bool m_bMarkReadPressed = false;
    bool m_bDeletePressed = false;
};
