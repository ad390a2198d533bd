#pragma once

#include "controls/FontCtrl.h"
#include "tabs/CLumvioListCtrl.h"

#include <QList>
#include <QRect>
#include <QString>

#include <vector>

class ABrixDB;
class BinItem;
class CEpisodeListItem;
class CLumvioMenu;
class PostCtrl;

// What the list asks of the tab that hosts it.
class IEpisodeListHost {
public:
    virtual ~IEpisodeListHost() = default;
    // The selection changed: the tab's toolbar buttons follow it.
    virtual void UpdateToolbarButtons() = 0;
};

// The episodes and posts of the subscription chosen in the subscriptions tree (a bin,
// channel, virtual channel, word watchdog, dynamic OPML list or iPod playlist), kept
// current from the post store's notifications. It is panel 51: the tree fills it with
// panel message 1025 naming the store, and it hands the focused record to its child
// panel (the post content view). Its menus turn the user's choices into GUI commands.
//
// Store notifications (1055-1058) arrive on the store's thread: the records are reserved
// and one copy is posted to the window, which applies it on the GUI thread under the
// panel lock. A copy posted before the latest fill is dropped, because that fill read
// the store later. A closing controller (1059) is left at once on the calling thread;
// the rows are cleared on the GUI thread.
//
// The source is split by concern: CLumvioEpisodeListCtrl.cpp (panel, fill, notifications,
// downloaded-file check), CLumvioEpisodeListCtrlMenus.cpp (menus, commands, drag start)
// and CLumvioEpisodeListCtrlNotice.cpp (the feed-error notice and its links).
class CLumvioEpisodeListCtrl : public CLumvioListCtrl {
    Q_OBJECT
public:
    explicit CLumvioEpisodeListCtrl(QWidget* parent = nullptr);
    ~CLumvioEpisodeListCtrl() override;

    LRESULT OnSendPanelMessage(unsigned message, WPARAM wParam, LPARAM lParam) override;
    void ClearPanel(int full, int deregister) override;
    // The host re-evaluates its buttons; the child panels show the record (null: none).
    void UpdateChildPanel(Focusable* record, ContentFilter* filter) override;

    // Appends the record of every selected row, in selection order; their number.
    int GetSelectedFocusables(QList<Focusable*>* records);
    // "%d:%s": the record's originating controller and its GUID.
    static QString RowKey(Focusable* record);

    // Sorts every row again by the order factor in the direction.
    void ReSort(int orderFactor, bool ascending);
    // Whether a drag of the selection may start from the point (client coordinates);
    // sets m_bDragHasEnclosure when it may.
    int OnDragEnter(QPoint point);
    // The store shown, and the bin or channel that owns it; null when there is none.
    PostCtrl* GetShownStore() const;
    BinItem* GetOwnerItem() const;
    bool IsFilling() const { return m_bFilling; }

    // The outside opener of the notice's link; tests replace it. True when opened.
    using LinkOpener = bool (*)(const QString& url);
    static LinkOpener SetLinkOpener(LinkOpener opener);

    int m_bAscending = 1;
    int m_bDragHasEnclosure = 0;
    int m_nFeedErrorState = 0;
    int m_nOrderFactor = 0;
    QString m_sFeedAddress;
    QRect m_rcHtmlLink;
    QRect m_rcClose;
    IEpisodeListHost* m_pSubscriptionsTab = nullptr;

protected:
    bool event(QEvent* event) override;
    LRESULT OnWindowMessage(unsigned message, WPARAM wParam, LPARAM lParam) override;
    // The feed's notice over the rows; the list's own paint keeps its frame bookkeeping.
    void DrawOverList(QPainter* dc) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // --- Panel and rows (CLumvioEpisodeListCtrl.cpp) ---
    void Fill(int controllerID);
    // A fill that holds the store's file open names it.
    void InsertFocusable(Focusable* record, bool batch, ABrixDB* openFile = nullptr);
    bool RemoveFocusable(Focusable* record, bool keepView);
    // A row a fill made and registered, its key in the list, and its sort key where the
    // key is a date or a number.
    struct MadeRow {
        CEpisodeListItem* m_pRow = nullptr;
        QString m_sKey;
        double m_dKey = 0;
        qint64 m_nKey = 0;
    };
    static void SortMadeRows(std::vector<MadeRow>& made, int sortKey, bool ascending);
    // The made rows join the list in their order.
    void AddMadeRows(std::vector<MadeRow>& made);
    // A new row of the record joins the list, unless the record has one already.
    void AddEpisodeRow(CEpisodeListItem* row, Focusable* record, bool batch);
    // Deregisters the record whose row the list holds under the key, before a new row
    // takes that row's place.
    void ForgetRowOfKey(const QString& key);
    // The list's sort key of an order factor.
    static int SortKeyOf(int orderFactor);
    // ReSort over rows whose keys for the order factor are filled; sorted: the rows are
    // in that order already.
    void SortByFilledKeys(int orderFactor, bool ascending, bool sorted = false);
    void UpdateFocusable(Focusable* record);
    // The four store notifications, on the GUI thread under the panel lock.
    void ApplyNotice(unsigned message, const QList<Focusable*>& records, bool list);
    void CheckDownloadedFiles();
    // Whether a missing file may be taken as gone: its folder is there, and holds other
    // files or is a folder of the download base on the base's mounted file system (an
    // emptied folder, not an unmounted drive).
    static bool IsFolderReadable(const QString& path);
    void RepairDownloadedEpisode(Focusable* episode);
    CEpisodeListItem* RowOf(Focusable* record) const;

    // --- Menus and commands (CLumvioEpisodeListCtrlMenus.cpp) ---
    void ShowSortMenu(QPoint point);
    void ShowContextMenu(QPoint point, Focusable* focused);
    void BuildShortMenu(CLumvioMenu* menu, const QList<Focusable*>& selected);
    void BuildPostMenu(CLumvioMenu* menu);
    void BuildEpisodeMenu(CLumvioMenu* menu, const QList<Focusable*>& selected);
    void OnSortCommand(int command);
    void OnGUICommand(int command);
    void OnIPodPlaylistCommand(int command);
    void OnDoubleClick(Focusable* record);
    void OnDeleteKey();
    void OnDwell(Focusable* record);

    // --- Feed-error notice (CLumvioEpisodeListCtrlNotice.cpp) ---
    void DrawNotice(QPainter* dc);
    // True when the notice's links took the event.
    bool NoticeMouseMove(QPoint point);
    bool NoticeMouseDown(QPoint point);
    bool NoticeMouseUp(QPoint point);

    bool m_bFilling = false;
    // Counts fills; a posted notice of an older fill is stale.
    quint64 m_nFillCount = 0;
    FontCtrl m_NormalFont;
    FontCtrl m_BoldFont;
    FontCtrl m_UnderlinedFont;
    bool m_bLinkHovered = false;
    bool m_bLinkPressed = false;
    bool m_bCloseHovered = false;
    bool m_bClosePressed = false;
};
