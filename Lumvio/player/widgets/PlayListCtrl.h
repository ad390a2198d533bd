#pragma once

#include "controls/CRavlinDib.h"
#include "player/IPlayListCtrl.h"
#include "player/PlayerVideoFrame.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QMenu;

// One row of the playlist panel: a playlist entry (reserved while the row exists) with
// what the panel shows of it.
struct PlayListRow {
    QString m_sTitle; // every "&" doubled
    int m_nHours = 0;
    int m_nMinutes = 0;
    int m_nSeconds = 0;
    int m_nDuration = 0;
    int m_nOrder = 0;
    QRect m_rcRow;
    bool m_bUnplayed = false;
    bool m_bHot = false;
    bool m_bFailed = false;
    bool m_bSelected = false;
    double m_dRating = -1.0;
    int m_nStatus = 0;
    Focusable* m_pEntry = nullptr;

    void SetDuration(int seconds);
    QString GetDurationText() const;
};

// The playlist and now-playing panel of the player tab: the rows of the playlist
// controller's entries, the current row with its playback status, the info area of the
// current entry and the video picture. One panel exists; GetPlayListCtrl reaches it.
//
// Threads: the panel lock (IIPanel::LockPanel) guards the rows, the current row and the
// play time; it is held only while they are read or changed, never across a call to the
// engine, a controller or a window. Panel messages from other threads, and the window
// work of the engine's and the instances' calls, are posted to the GUI thread in order;
// the row queries hand the engine its entry reserved.
class PlayListCtrl : public QWidget, public IPlayListCtrl {
    Q_OBJECT
public:
    explicit PlayListCtrl(QWidget* parent = nullptr);
    ~PlayListCtrl() override;

    static PlayListCtrl* GetPlayListCtrl() { return s_pInstance; }

    // IIPanel / IPanel.
    QPointer<QObject> GetCWnd() override { return this; }
    LRESULT SendPanelMessage(unsigned message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnSendPanelMessage(unsigned message, WPARAM wParam, LPARAM lParam) override;
    void SetFocusedFocusable(Focusable* record) override;
    void ClearPanel(int full, int unused) override;

    // IPlayListCtrl: the entries come reserved for the caller, who releases them.
    Focusable* GetCurrentItem() override;
    Focusable* GetFirstItem() override;
    Focusable* GetLastItem() override;
    Focusable* GetNextItem(int wrap) override;
    Focusable* GetPreviousItem() override;
    bool AreAllItemsFailed() override;
    void RemoveItem(Focusable* entry) override;
    void SetItemStatus(Focusable* entry, int status) override;
    int GetRowCount() override;
    void SetDuration(int seconds) override;
    void SetPlayTime(int seconds, int minutes) override;
    void OnItemFinished() override;
    bool IsVideoAreaShown() override { return IsVideoAreaShownInMode(); }
    void OnViewModeChanged(int mode, int force) override;
    void SelectNextItem() override;
    void SelectPreviousItem() override;
    std::shared_ptr<PlayerVideoFrame> GetVideoWindow() override { return m_pVideoFrame; }

    // Queries of the position bar and the menus (GUI thread).
    bool IsPlaylistEmpty();
    QString GetCurrentItemText();
    QString GetNextItemText();
    double GetCurrentItemRating();
    bool IsCurrentItemRateable();
    // The elapsed time and duration of the current item as last reported.
    int GetElapsedSeconds();
    int GetElapsedMinutes();
    int GetCurrentDuration();

    // Commands (GUI thread).
    void OnCommand(int id);
    void SelectFirstItem();
    void ClearPlaylist();
    void RemoveSelected();
    void MoveSelectedUp();
    void MoveSelectedDown();
    // Rates the selected rows (the context menu) with command - 19010 stars.
    void RateSelected(int command);
    // Rates the current row (the position bar's stars, the desk-bar strip).
    void RateCurrent(int command);
    void ToggleInfoArea();
    void ToggleTheaterMode();
    void ToggleListBesideVideo();
    void ToggleTheaterControls();
    static bool IsVideoAreaShownInMode();
    // The main window's view mode; Full (0) while there is no main window.
    static int ViewMode();
    bool IsInfoAreaShown();
    // The drag manager's answers: whether a drag from that panel may drop here, and the
    // drop itself (Ctrl adds instead of playing).
    static bool CanAcceptDrop(int sourcePanelID);
    int OnDragDrop(int sourcePanelID, bool ctrlHeld);
    // The answer to the engine's fetch of a web playlist file (WM_NETWORK_ACTIVITY_FINISHED
    // with the request); false for any other message.
    static bool TakeNetworkAnswer(unsigned message, LPARAM lParam);
    // The order of the shown rows (tests and the desk bar).
    QList<Focusable*> GetRowEntries();
    // Copies of the rows as last laid out, for the test build's layout log.
    QList<PlayListRow> GetRowCopies();
    QList<int> GetSelectedRows();
    int GetCurrentRowIndex();
    int GetRowStatus(int index);
    int GetFirstVisibleRow() const { return m_nFirstVisible; }
    int GetRowsPerPage() const { return m_nRowsPerPage; }
    QRect GetListRect() const { return m_rcList; }
    QRect GetPictureRect() const { return m_rcPicture; }
    QRect GetVideoRect() const { return m_rcVideo; }
    QRect GetStatusRect() const { return m_rcStatus; }
    int GetListWidth() const { return m_nListWidth; }
    QStringList GetInfoTexts() const;
    // Timer periods, shortened by tests.
    static void SetTimerScale(double scale);
    void SetPlayerTab(QWidget* tab) { m_pPlayerTab = tab; }
    // The bars stop the theatre's idle timer while the user drags their seek markers.
    void StopTheatreIdle() { m_tTheatreIdle.stop(); }

    // Texts of the row statuses 0-12 for the status line.
    static QString StatusText(int status);

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    friend class PlayListCtrlTestAccess;

    // Model (PlayListCtrl.cpp). The *Locked functions run under the panel lock.
    void FillFromController();
    void OnItemAdded(const QList<Focusable*>& entries, bool list);
    void OnItemUpdated(Focusable* entry);
    void OnItemDeleted(Focusable* entry);
    void AddRowLocked(Focusable* entry, bool readAll);
    int RowIndexLocked(Focusable* entry) const;
    int ReferenceRowLocked(bool playing) const;
    Focusable* EntryAtLocked(int index) const;
    // Takes the entry's row out; the row's entry is handed to the caller, who releases it.
    // -1 when no row has it.
    int DetachRowLocked(Focusable* entry, bool* wasCurrent, Focusable** released);
    void MoveToNeighbourAfterRemoval(int index, bool hadCurrent);
    void SetCurrentRow(int index);
    void SelectRowLocked(int index);
    void RemoveRow(Focusable* entry, bool isCurrent);
    void OnItemStarted(Focusable* entry, int duration);
    void StartCountTimers(int duration, bool afterDuration);
    // The entry of the row now playing, held; null when none plays.
    Focusable* HeldPlayingEntry();
    void OnCountPlayed();
    void CountPlayed(Focusable* entry);
    void OnPlayedMinute();
    void OnStoppedShown();
    void SaveOrder();
    QString ItemText(int index) const;
    void ReapplyButtons();
    void TellInfoLine();
    // Tells the desk-bar strip which entry to show (GUI thread).
    static void NotifyDeskbar(Focusable* entry, int status);
    // Runs the work on the GUI thread: now when called there, else posted in order.
    void RunOnGuiThread(std::function<void()> work, Focusable* hold = nullptr);
    void Repaint();
    void ScrollIntoViewLocked(int index);

    // Drawing and the info area (PlayListCtrlPaint.cpp).
    void LayoutAreas();
    void SetInfoItem(Focusable* entry);
    void DrawRows(QPainter& dc);
    void DrawRow(QPainter& dc, PlayListRow* row, bool isCurrent);
    void DrawListScrollBar(QPainter& dc, int count);
    void DrawTitleStrip(QPainter& dc);
    void DrawStatusLine(QPainter& dc);
    void DrawInfoArea(QPainter& dc);
    void DrawVideo(QPainter& dc, const QRect& target);
    bool IsVideoShown();
    bool NeedsListScrollBar() const;

    // Input (PlayListCtrlInput.cpp).
    int RowAt(const QPoint& point) const;
    void PressRow(int index, Qt::KeyboardModifiers modifiers, const QPoint& point);
    void OpenLink(int link);
    void ShowContextMenu(const QPoint& global, int clicked);

    static inline PlayListCtrl* s_pInstance = nullptr;
    static inline double s_dTimerScale = 1.0;

    QList<PlayListRow*> m_aRows;
    QHash<Focusable*, PlayListRow*> m_mRows;
    PlayListRow* m_pCurrent = nullptr;
    int m_nFirstVisible = 0;
    int m_nRowsPerPage = 0;
    PlayListRow* m_pAnchor = nullptr;
    PlayListRow* m_pPressed = nullptr;
    int m_nElapsedSeconds = 0;
    int m_nElapsedMinutes = 0;
    int m_nDuration = 0;
    bool m_bHideInfo = false;
    // The frame asked for the first row before the controller's rows had arrived.
    bool m_bSelectFirstPending = false;
    bool m_bColumnMode = false;
    bool m_bTheatre = false;
    int m_nRememberedMode = -1;
    bool m_bListBesideVideo = true;
    int m_nListWidth = 160;
    QPointer<QWidget> m_pPlayerTab;

    // Info texts: title, description, link, posted, podcast, duration, size, enclosure,
    // folder.
    enum {
        INFO_TITLE,
        INFO_DESC,
        INFO_LINK,
        INFO_POSTED,
        INFO_PODCAST,
        INFO_DURATION,
        INFO_SIZE,
        INFO_ENCLOSURE,
        INFO_FOLDER,
        INFO_COUNT
    };
    QString m_aInfo[INFO_COUNT];
    Focusable* m_pInfoEntry = nullptr; // compared only, never dereferenced

    // View state.
    QRect m_rcList, m_rcVideo, m_rcTitleStrip, m_rcStatus, m_rcPicture;
    QRect m_rcListScroll, m_rcInfoScroll, m_rcTime;
    enum { LINK_TITLE, LINK_PODCAST, LINK_ENCLOSURE, LINK_FOLDER, LINK_COUNT };
    QRect m_aLinkRects[LINK_COUNT];
    int m_nHoveredLink = -1;
    int m_nPressedLink = -1;
    int m_nInfoOffset = 0;
    int m_nInfoTotal = 0;
    bool m_bInfoScrollable = false;
    int m_nDurationWidth = -1;
    enum class Drag { None, ListScroll, InfoScroll, Splitter, Window, Row, Button };
    Drag m_eDrag = Drag::None;
    QPoint m_ptDrag;
    QPoint m_ptPress;
    bool m_bRowDragging = false;
    int m_nPressedButton = 0;
    int m_nHotButton = 0;
    QRect m_rcButtonTheatre, m_rcButtonList;
    bool m_bMenuOpen = false;
    QPoint m_ptCursorHidden;
    bool m_bCursorHidden = false;

    QTimer m_tStopped; // 103
    QTimer m_tCountPlayed; // 108
    // The play of the current row was counted (by the timer or at its end).
    bool m_bPlayCounted = false;
    QTimer m_tPlayedMinute; // 109
    QTimer m_tTheatreIdle; // 106
    QTimer m_tTheatreCursor; // 107

    std::shared_ptr<PlayerVideoFrame> m_pVideoFrame;
    CRavlinDib m_dibMark;
};
