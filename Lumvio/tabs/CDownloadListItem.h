#pragma once

#include "tabs/CLumvioListItem.h"

#include <QList>
#include <QPixmap>
#include <QString>

class Focusable;

// One row of the Downloads tab: a download or feed check (an activity record) as a
// 62-pixel band with its title, address and description, a progress bar, the size,
// remaining time and status texts and, for downloads, three small icons. The texts are
// made from the record's raw fields only when the tab refreshes the row; drawing uses
// them as they are.
//
// The row does not reserve its activity: the tab's panel registration holds it for as
// long as the row is listed.
class CDownloadListItem : public CLumvioListItem {
public:
    explicit CDownloadListItem(Focusable* activity);
    ~CDownloadListItem() override;

    int GetItemHeight(bool withChildren) override;
    int DrawItem(
        QPainter* dc, QRect rowRect, int index, const QList<LumListColumn*>& columns) override;
    int OnItemMouseMove(int x, int y) override;
    // Re-reads the record; 1 when something shown changed. With redraw set a change
    // repaints the list.
    int UpdateItemContent(int redraw) override;

    Focusable* GetActivity() const { return m_pActivity; }

    // The shared small icons (bitmap 141, 16 pixels).
    static const QList<QPixmap>& SmallIcons();

    // "%d:%.2d remains" and its longer forms for a number of seconds; empty for none.
    static QString RemainingText(qint64 seconds);

    int m_bDownload = 0;
    int m_bDownloading = 0;
    int m_bPlaylistMark = 0;
    int m_bIPodMark = 0;
    QString m_sAddress;
    QString m_sDescription;
    double m_dSpeed = 0;
    int m_nPercent = 0;
    QString m_sSizeText;
    QString m_sStatusText;
    int m_nStatusBits = 0;
    int m_nIcon = -1;
    int m_nOrderKey = -1;
    QString m_sRemainingText;
    // The title as shown (cleaned, "&" doubled).
    QString m_sTitle;
    // The progress bar's box and fill, where it was last drawn (the fill is empty at 0).
    QRect m_rcBar;
    QRect m_rcBarFill;

private:
    // The raw texts the shown ones were cleaned from.
    QString m_sRawTitle;
    QString m_sRawDescription;
    Focusable* m_pActivity = nullptr;
};
