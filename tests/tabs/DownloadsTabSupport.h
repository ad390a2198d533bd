#pragma once

#include "controller/CLumvioMenu.h"
#include "downloadrequests/DownloadRequestsSupport.h"
#include "tabs/CDownloadListItem.h"
#include "tabs/CLumvioDownloadsTab.h"
#include "tabs/CLumvioListCtrl.h"
#include "tabs/DownloadsTabConstants.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMutex>
#include <QWidget>

// Sees every GUI command before the controllers do and keeps what it carried; the codes
// it is told to take stop with it, all others go on to the controllers.
class CommandSpy : public ResourceController {
public:
    // Holds plain copies, since the records a command carries may be gone by the time a test
    // looks. A relation of -1 means the command carried no record.
    struct Seen {
        int m_nCode = 0;
        QString m_sRecordGUID;
        int m_nRelation = -1;
        QStringList m_aSelectionGUIDs;
        QString m_sFirstText;
        // Fields of a new episode, read while it lives.
        QString m_sTitle;
        QString m_sEnclosure;
        QString m_sFileType;
    };

    CommandSpy()
    {
        SetResourceControllerID(1);
        SetLoaded(1);
    }
    // Replaces the earlier list of codes, so a second call must name again the codes that should
    // still be stopped.
    void Take(QList<int> codes)
    {
        QMutexLocker locker(&m_mutex);
        m_aTaken = std::move(codes);
    }
    int InterpretGUICommand(PANELVIEWMESSAGE* message, int*) override
    {
        // The copy is made before the lock is taken, so no call into a record runs under the
        // mutex. Commands can come from the tests' own threads as well as the main one, hence the
        // lock around both lists.
        Seen seen;
        seen.m_nCode = message->m_nCommand;
        if (Focusable* record = message->m_pFocusable) {
            seen.m_sRecordGUID = record->GetGUID();
            seen.m_nRelation = record->GetFocusableRelation();
            if (seen.m_nRelation == RELATION_EPISODE) {
                seen.m_sTitle = record->GetFieldString(PODCAST_TITLE, 0);
                seen.m_sEnclosure = record->GetFieldString(PODCAST_ENCLOSURE, 0);
                seen.m_sFileType = record->GetFieldString(PODCAST_FILETYPE, 0);
            }
        }
        for (Focusable* record : std::as_const(message->m_aSelection))
            seen.m_aSelectionGUIDs.append(record->GetGUID());
        seen.m_sFirstText = message->m_sFirstText;
        QMutexLocker locker(&m_mutex);
        m_aSeen.append(seen);
        return m_aTaken.contains(message->m_nCommand) ? 1 : 0;
    }
    // Returns copies in order of arrival, so a test can keep the result across a later Clear.
    QList<Seen> Of(int code) const
    {
        QMutexLocker locker(&m_mutex);
        QList<Seen> found;
        for (const Seen& seen : m_aSeen) {
            if (seen.m_nCode == code)
                found.append(seen);
        }
        return found;
    }
    void Clear()
    {
        // Forgets what was seen but not which codes are taken.
        QMutexLocker locker(&m_mutex);
        m_aSeen.clear();
    }

private:
    mutable QMutex m_mutex;
    QList<int> m_aTaken;
    QList<Seen> m_aSeen;
};

// The tab's two dialogs, answered as the test says.
class ScriptedDownloadsDialogs : public IDownloadsTabDialogs {
public:
    ScriptedDownloadsDialogs()
        : m_pPrevious(CLumvioDownloadsTab::SetDialogs(this))
    {
    }
    ~ScriptedDownloadsDialogs() override { CLumvioDownloadsTab::SetDialogs(m_pPrevious); }
    int AskNewDownload(QWidget*, QString* address, int* downloadNow) override
    {
        ++m_nAsked;
        *address = m_sAddress;
        *downloadNow = m_bDownloadNow;
        return m_nAnswer;
    }
    int AskPlaylistName(QWidget*, QString* name) override
    {
        ++m_nAsked;
        *name = m_sName;
        return m_nAnswer;
    }
    // Cancel is the default, so a dialog a test did not expect changes nothing.
    int m_nAnswer = IDCANCEL;
    QString m_sAddress;
    int m_bDownloadNow = 0;
    QString m_sName;
    int m_nAsked = 0;

private:
    IDownloadsTabDialogs* m_pPrevious;
};

// One entry of a menu as the user would see it.
struct DownloadsMenuEntry {
    QString m_sText;
    int m_nCommand = 0;
    bool m_bGreyed = false;
    bool m_bChecked = false;
    // 0 for the menu itself, 1 for its submenus, and so on.
    int m_nDepth = 0;
};

// What an activity record starts with.
struct ActivityValues {
    int m_nKind = ACTIVITY_TYPE_DOWNLOAD;
    int m_nState = ACTIVITY_STATE_PAUSED;
    QString m_sStatus = QStringLiteral("Paused");
    int m_nOrder = 2000;
    int m_nBits = 0;
    // 4,096,000 bytes are 3.9 MB, and 40,960 bytes received make one percent, which the size texts
    // in the tests rely on.
    qint64 m_nTotal = 4096000;
    int m_nReceived = 0;
    QString m_sAddress = QStringLiteral("http://media.example/show.mp3");
};

// The subscriptions controller with the real download engine and activity list against
// the scripted server, and the Downloads tab in a window, with its menus, dialogs and
// opened links answered by the test and every GUI command seen by a spy.
class DownloadsTabTest : public DownloadRequestsTest {
public:
    using DownloadRequestsTest::Item;

protected:
    void SetUp() override
    {
        DownloadRequestsTest::SetUp();
        if (HasFatalFailure())
            return;
        m_pSpy = new CommandSpy;
        GlobalResourceCtrl::RegisterResourceCtrl(m_pSpy);
        m_owner.resize(900, 500);
        m_pTab = new CLumvioDownloadsTab(&m_owner);
        m_pTab->setGeometry(0, 0, 900, 500);
        CLumvioMenu::SetChooser([this](CLumvioMenu* menu) {
            // The list describes the latest menu only. Pointers that Entry and EntryText returned
            // for an earlier menu dangle from here on.
            m_aMenu.clear();
            ReadMenu(menu, 0);
            ++m_nMenus;
            return m_nChoice;
        });
        // The opener captures nothing, so its list is static and outlives the fixture; without
        // this a test would start with the links of the one before.
        s_aOpened.clear();
        CLumvioDownloadsTab::SetLinkOpener([](const QString& url) {
            s_aOpened.append(url);
            return true;
        });
    }
    void TearDown() override
    {
        CLumvioMenu::SetChooser(nullptr);
        CLumvioDownloadsTab::SetLinkOpener(nullptr);
        // The tab goes first, while the spy and the activities its rows point to still exist. The
        // held references are dropped only after that.
        delete m_pTab;
        m_pTab = nullptr;
        GlobalResourceCtrl::DeRegisterResourceCtrl(m_pSpy);
        m_pSpy->Release();
        for (Focusable* record : std::as_const(m_aHeld))
            record->Release(nullptr);
        m_aHeld.clear();
        DownloadRequestsTest::TearDown();
    }

    // Walks depth first, so the entries of a submenu directly follow the entry that opens it.
    void ReadMenu(QMenu* menu, int depth)
    {
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                // Separators get command 0, which keeps them out of lookups by a real command.
                m_aMenu.append({ QStringLiteral("-"), 0, false, false, depth });
                continue;
            }
            m_aMenu.append({ action->text(), CLumvioMenu::GetCommandID(action),
                !action->isEnabled(), action->isChecked(), depth });
            if (action->menu())
                ReadMenu(action->menu(), depth + 1);
        }
    }
    // Finds the first match at any depth, so submenu entries are found too. Null means the latest
    // menu had no such entry.
    const DownloadsMenuEntry* Entry(int command) const
    {
        for (const DownloadsMenuEntry& entry : m_aMenu) {
            if (entry.m_nCommand == command)
                return &entry;
        }
        return nullptr;
    }
    const DownloadsMenuEntry* EntryText(const QString& text) const
    {
        for (const DownloadsMenuEntry& entry : m_aMenu) {
            if (entry.m_sText == text)
                return &entry;
        }
        return nullptr;
    }

    // An activity for the episode (or none), handed to the activity list; the test
    // keeps a reference until it ends.
    Focusable* AddActivity(Focusable* episode, const ActivityValues& values = {})
    {
        auto* activity = new Focusable(RELATION_ACTIVITY, nullptr);
        activity->SetFullyLoaded(1);
        // This is the reference that TearDown releases. It lets tests go on changing and
        // broadcasting an activity after the list has dropped it.
        activity->Reserve();
        activity->SetValueInt(ACTIVITY_TYPE, values.m_nKind, 1);
        activity->SetValueInt(ACTIVITY_STATE, values.m_nState, 1);
        activity->SetValueStr(ACTIVITY_STATUSTEXT, values.m_sStatus, 1);
        activity->SetValueInt(ACTIVITY_SORTKEY, values.m_nOrder, 1);
        activity->SetValueLong(ACTIVITY_TOTALSIZE, values.m_nTotal, 1);
        activity->SetValueInt(ACTIVITY_BYTES, values.m_nReceived, 1);
        activity->SetValueStr(ACTIVITY_ADDRESS, values.m_sAddress, 1);
        activity->SetValueStr(ACTIVITY_TITLE, QStringLiteral("Activity %1").arg(m_aHeld.size()), 1);
        activity->SetFocusableStatus(values.m_nBits);
        if (episode) {
            // The episode is linked by GUID and database ID rather than by pointer, so a test can
            // break the link by overwriting the GUID.
            activity->SetValueStr(ACTIVITY_SERVEDGUID, episode->GetGUID(), 1);
            if (ABrixDB* database = episode->GetDB())
                activity->SetValueInt(ACTIVITY_SERVEDDBID, database->GetDBID(), 1);
        }
        // Sent last, when the fields are filled, so the list never sees a half-built record. It
        // runs on the caller's thread.
        Run(RC_COMMAND_ADD_ACTIVITY, activity);
        m_aHeld.append(activity);
        return activity;
    }
    // Serves the posted copies and merges them.
    void Merge()
    {
        QApplication::processEvents();
        QApplication::processEvents();
        // Merging by hand spares the tests the wait for the tab's merge timer.
        m_pTab->MergePendingChanges();
        QApplication::processEvents();
    }
    CLumvioListCtrl* List() const { return m_pTab->GetList(); }
    CDownloadListItem* Row(int index) const
    {
        // The index must be below the row count, so tests check the count first.
        return static_cast<CDownloadListItem*>(List()->GetRows().at(index));
    }
    // Compares record pointers, not texts or GUIDs. Null means that the activity has no row, for
    // example because the filter hides it.
    CDownloadListItem* RowOf(Focusable* activity) const
    {
        for (CLumvioListItem* row : List()->GetRows()) {
            if (static_cast<CDownloadListItem*>(row)->GetActivity() == activity)
                return static_cast<CDownloadListItem*>(row);
        }
        return nullptr;
    }
    QStringList Statuses() const
    {
        QStringList texts;
        for (CLumvioListItem* row : List()->GetRows())
            texts.append(static_cast<CDownloadListItem*>(row)->m_sStatusText);
        return texts;
    }
    void Select(Focusable* activity)
    {
        CDownloadListItem* row = RowOf(activity);
        // A failure here leaves only this function; the calling test goes on.
        ASSERT_NE(row, nullptr);
        List()->SelectRow(row, 0, 0, false, true);
        QApplication::processEvents();
    }
    // Takes the way of a button press or menu command, and acts on the current selection.
    void Command(int id) { SendWindowMessage(m_pTab, WM_COMMAND, WPARAM(id)); }
    // The context menu of the activity's row, answered with the choice.
    void ContextMenu(Focusable* activity, int choice = 0)
    {
        Select(activity);
        m_nChoice = choice;
        // The point is the same whichever row is meant, so it is the selection made above that
        // names the activity. It is passed by address and must live until the message is handled.
        QPoint point(100, 20);
        SendWindowMessage(m_pTab, WM_LUMLIST_CONTEXTMENU, WPARAM(&point), 0);
        QApplication::processEvents();
    }
    void OptionsMenu(int choice = 0)
    {
        m_nChoice = choice;
        SendWindowMessage(m_pTab, WM_DOWNLOADS_OPTIONS_MENU);
        QApplication::processEvents();
    }

    static inline QStringList s_aOpened;
    QWidget m_owner;
    CLumvioDownloadsTab* m_pTab = nullptr;
    CommandSpy* m_pSpy = nullptr;
    // Built with the fixture and so in place before SetUp runs.
    ScriptedDownloadsDialogs m_dialogs;
    QList<DownloadsMenuEntry> m_aMenu;
    int m_nChoice = 0;
    int m_nMenus = 0;
    QList<Focusable*> m_aHeld;
};
