#pragma once

#include "framework/IPanel.h"
#include "platform/Locks.h"
#include "platform/ThreadMessage.h"
#include "shell/CMainFrame.h"
#include "shell/CTabHeaderPainter.h"
#include "tabs/ITabSwitcherHost.h"

#include <QHash>
#include <QList>
#include <QRect>
#include <QSet>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>

class CDownloadListItem;
class CLumvioListCtrl;
class CLumvioListItem;
class CLumvioMenu;
class CRavlinXPButton;
class LumvioEpisodeTooltip;
class QTimer;
struct PANELVIEWMESSAGE;

// The two small dialogs the Downloads tab asks the user with; tests install a scripted
// stand-in.
class IDownloadsTabDialogs {
public:
    virtual ~IDownloadsTabDialogs() = default;
    // "New Download": IDOK with the address and whether to download it now, else
    // IDCANCEL.
    virtual int AskNewDownload(QWidget* parent, QString* address, int* downloadNow) = 0;
    // The name of a new iPod playlist: IDOK with the name, else IDCANCEL.
    virtual int AskPlaylistName(QWidget* parent, QString* name) = 0;
};

// The main window's tab 1106: one row per download and (unless hidden) feed check of the
// activity controller (19), with eight buttons in its header band, an options menu and a
// context menu per row.
//
// Activity notifications arrive on whichever thread makes the change (download workers
// report progress about once a second). There the tab only copies the notification,
// reserves its record and posts the copy to its window; on the GUI thread the copies are
// sorted into pending sets, which a 250 ms timer merges into the list, so that a row is
// refreshed at most once per merge. Only the GUI thread touches the list: a fill asked for
// on another thread is posted too.
//
// The source is split by concern: CLumvioDownloadsTab.cpp (window, panel, hand-off, merge,
// filters, buttons) and CLumvioDownloadsTabCommands.cpp (commands and menus).
class CLumvioDownloadsTab : public QWidget,
                            public IPanel,
                            public CTabHeaderPainter,
                            public ITrayDownloadsTab,
                            public IShownTab {
    Q_OBJECT
public:
    explicit CLumvioDownloadsTab(QWidget* parent = nullptr);
    ~CLumvioDownloadsTab() override;

    // The one instance; null when there is none.
    static inline CLumvioDownloadsTab* m_pDownloadsTab = nullptr;

    // IPanel
    LRESULT OnSendPanelMessage(unsigned message, WPARAM wParam, LPARAM lParam) override;
    QPointer<QObject> GetCWnd() override;
    void ClearPanel(int full, int unused) override;

    // IShownTab: written by the tab switcher.
    void SetShownTab(int shown) override { m_bShown = shown; }
    int IsShownTab() const { return m_bShown; }

    // The tray menu's counts (ITrayDownloadsTab).
    int CountDownloads() override;
    int CountPausedDownloads() override;
    int GetSynchCount() override { return m_nSynchRows; }
    QObject* GetCommandWindow() override { return this; }

    // Keyboard shortcuts: move the focused download one place in the queue.
    void MoveSelectedUp();
    void MoveSelectedDown();
    // Commands 19118-19130 (and the shortcuts' 19000 and 19001).
    void OnCommandRange(int id);

    // The pending changes go into the list now (timer 150 does this every 250 ms).
    void MergePendingChanges();
    // The downloaded kilobytes counted so far go into the usage statistics (timer 100).
    void FlushStatistics();

    CLumvioListCtrl* GetList() const { return m_pList; }
    CRavlinXPButton* GetButton(int id) const;
    int GetDownloadRowCount() const { return m_nDownloadRows; }
    qint64 GetDownloadedKB();

    // The small dialogs (null restores the real ones); returns the previous.
    static IDownloadsTabDialogs* SetDialogs(IDownloadsTabDialogs* dialogs);
    // The outside opener of addresses; tests replace it. True when opened.
    using LinkOpener = bool (*)(const QString& url);
    static LinkOpener SetLinkOpener(LinkOpener opener);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class PostedCopy;

    void OnCreate();
    void OnSize();
    void OnWindowMessage(
        unsigned message, WPARAM wParam, LPARAM lParam, std::unique_ptr<MessageRecord> record);
    void OnTimer(int id);

    // --- Hand-off and merge (CLumvioDownloadsTab.cpp) ---
    void PostCopy(unsigned message, const PANELVIEWMESSAGE& received);
    void OnPanelMessageCopy(unsigned message, PANELVIEWMESSAGE* copy);
    void OnPostedItemUpdated(PANELVIEWMESSAGE* received);
    void OnItemAdded(PANELVIEWMESSAGE* copy);
    void OnItemUpdated(PANELVIEWMESSAGE* copy);
    void OnItemDeleted(PANELVIEWMESSAGE* copy);
    void CountProgress(Focusable* record);
    void DropPendingRemoval(Focusable* record);
    int OnFill();
    // Creates, adds, counts and registers a row for the record.
    void ListActivity(Focusable* record);
    // Removes, deregisters and uncounts the record's row.
    void UnlistActivity(Focusable* record, bool keepView);
    bool HasRow(Focusable* record) const;
    // Marks the activity as deleted: its late updates bring no row back. Forgotten when it
    // is added again.
    void RememberRemoved(Focusable* record);
    bool IsRemoved(Focusable* record) const;
    void ForgetRemoved(Focusable* record);
    CDownloadListItem* MakeOrUpdateRow(Focusable* record, CDownloadListItem* row);
    bool IsActivityListed(Focusable* record) const;
    void ShowSynchronizationRows(bool show);
    void RefilterDownloadRows();
    int RecountDownloads();
    void RequestButtonUpdate(int singleOnly);
    void OnUpdateButtons(int singleOnly);
    static void EnableButton(CRavlinXPButton* button, bool enable);
    // The controller's records, each reserved for the caller, who releases them.
    static QList<Focusable*> ReservedActivities();
    static void ReleaseAll(const QList<Focusable*>& records);

    // --- Commands and menus (CLumvioDownloadsTabCommands.cpp) ---
    void OnNewDownload();
    void OnResume();
    void OnPause();
    void OnCancel();
    void OnResumeAll();
    void OnPauseAll();
    void OnCancelAll();
    void OnOptionsMenu();
    void OnContextMenu(QPoint point);
    void OnDblClk();
    void OnDeleteKey();
    void OnSelChange();
    void OnGUICommand(int command);
    void OnIPodPlaylistCommand(int id);
    void BuildActivityMenu(CLumvioMenu* menu, Focusable* activity, Focusable* episode);
    void AddIPodSubmenu(CLumvioMenu* menu, Focusable* activity, bool grayed);
    void SendActivityCommand(Focusable* activity, int command);
    void FilterCommand(int id);
    void TogglePlaylistAtFinish();
    void OpenFile();
    void OpenAssociatedWebPage();
    // The records of the selected rows, in selection order; of the focused row.
    QList<Focusable*> SelectedActivities() const;
    Focusable* FocusedActivity() const;
    // A download's episode (loaded and reserved for the caller), or a feed check's tree
    // item (reserved); null when there is none.
    static Focusable* ResolveEpisode(Focusable* activity);
    static Focusable* ResolveTreeItem(Focusable* activity);
    static void SendCommand(
        int command, Focusable* record, const QList<Focusable*>& selection = {});
    static bool IsDownload(Focusable* activity);
    static bool IsFinished(Focusable* activity);

    CLumvioListCtrl* m_pList = nullptr;
    LumvioEpisodeTooltip* m_pTooltip = nullptr;
    std::array<CRavlinXPButton*, 8> m_apButtons {};
    std::array<QRect, 8> m_arcButtons {};
    int m_nDownloadRows = 0;
    qint64 m_nDownloadedKB = 0;
    int m_nSynchRows = 0;
    int m_bAutoOrderDisabled = 0;
    QRect m_rcClient;
    int m_bShown = 0;
    int m_nPaused = 0;
    int m_nQueued = 0;
    int m_nAll = 0;
    int m_nFocusedKind = -1;
    int m_nFocusedState = 0;
    QString m_sFocusedText;
    RecursiveLock m_csChange;
    RecursiveLock m_csStatistics;
    QHash<Focusable*, qint64> m_mLastByteCount;
    // Activities deleted while listed or hidden, by GUID: their late updates bring no row
    // back until they are added again. Never by address, which a new activity may reuse.
    // The most recent ones only, oldest first in the order list.
    static constexpr qsizetype RemovedActivitiesKept = 1000;
    QSet<QString> m_mRemoved;
    QList<QString> m_aRemovedOrder;
    QSet<Focusable*> m_mToAdd;
    QSet<Focusable*> m_mToRemove;
    QSet<Focusable*> m_mToUpdate;
    // Entries of m_mToRemove that leave because their activity was deleted (no reference):
    // only those ignore later updates. A row that a filter took away comes back with the
    // next update.
    QSet<Focusable*> m_mDeleting;
    QTimer* m_pStatisticsTimer = nullptr;
    QTimer* m_pMergeTimer = nullptr;
    // Set in the destructor: posted copies are only freed from then on.
    bool m_bClosing = false;
};
