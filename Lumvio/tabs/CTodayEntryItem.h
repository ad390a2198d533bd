#pragma once

#include "tabs/CLumvioListItem.h"

#include <QList>
#include <QPixmap>

class Focusable;

// One new post or episode of the Today tab: its title, age, size and duration, the
// action buttons on the left and mark-read and delete on the right while selected. The
// row reads its record into its own fields so that painting needs no record access; the
// tab keeps the record alive while the row shows.
class CTodayEntryItem : public CLumvioListItem {
public:
    enum : int { Height = 38 };
    enum Action : int { NoAction = -1, ActionDownload = 0, ActionPlay, ActionPlaylist, ActionList };

    explicit CTodayEntryItem(Focusable* record);
    ~CTodayEntryItem() override;

    int GetItemHeight(bool withChildren) override;
    int DrawItem(
        QPainter* dc, QRect rowRect, int index, const QList<LumListColumn*>& columns) override;
    int OnItemMouseMove(int x, int y) override;
    int OnItemMouseLeave(int x, int y) override;
    int OnItemLButtonDown(int x, int y) override;
    int OnItemLButtonUp(int x, int y) override;
    // Reads the record again; 1 when something shown changed (repainted with redraw).
    int UpdateItemContent(int redraw) override;

    // The action buttons from setting 225: -1 none, 0-7 the pairs; other values keep
    // the previous actions.
    static void SetActionButtons(int setting);
    static Action FirstAction();
    static Action SecondAction();
    // "%1.1f MBs", "%1.1f KBs" or empty; sizes of 102 bytes or less keep the given text.
    static QString SizeText(qint64 size, const QString& previous);
    static QString DurationText(qint64 seconds);

    Focusable* GetRecord() const { return m_pRecord; }
    QString GetTitle() const { return m_sSpare; }
    QString GetSizeText() const { return m_sSizeText; }
    QString GetDurationText() const { return m_sDurationText; }
    qint64 GetFileSize() const { return m_nFileSize; }
    int GetStatus() const { return m_nStatus; }
    QRect GetMarkReadRect() const { return m_rcMarkRead; }
    QRect GetDeleteRect() const { return m_rcDelete; }
    QRect GetActionRect(int which) const { return which == 0 ? m_rcAction1 : m_rcAction2; }

private:
    void Repaint(const QRect& rect);
    // Hot state of a button: entering sets it, leaving clears it; repaints a change.
    void Track(const QRect& rect, bool* hot, int x, int y);

    qint64 m_nFileSize = 0;
    qint64 m_nDuration = 0;
    int m_nStatus = 0;
    OleDateTime m_dtPublished = OleDateTime::Invalid();
    Focusable* m_pRecord = nullptr;
    QString m_sDurationText;
    QString m_sSizeText;
    QRect m_rcAction1;
    QRect m_rcAction2;
    bool m_bAction1Hot = false;
    bool m_bAction2Hot = false;
    bool m_bAction1Pressed = false;
    bool m_bAction2Pressed = false;
    QRect m_rcMarkRead;
    QRect m_rcDelete;
    bool m_bMarkReadHot = false;
    bool m_bDeleteHot = false;
    bool m_bMarkReadPressed = false;
    bool m_bDeletePressed = false;
};
