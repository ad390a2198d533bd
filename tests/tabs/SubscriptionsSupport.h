#pragma once

#include "EpisodeListSupport.h"
#include "controls/ColumnItem.h"
#include "controls/RowItem.h"
#include "items/BinItem.h"
#include "items/PlayListItem.h"
#include "media/ITunesCtrl.h"
#include "media/itunes/ITunesFactory.h"
#include "media/itunes/MemoryITunes.h"
#include "platform/ProfileStore.h"
#include "tabs/SubscriptionsConstants.h"
#include "tabs/SubscriptionsTreeListCtrl.h"

#include <QTest>

#include <thread>

// The subscriptions controller with the tree and an episode list below it, on the GUI
// thread; a recorder takes the GUI commands the tree hands on.
class SubscriptionsTreeTest : public ControllerTest {
protected:
    static int& ViewMode()
    {
        static int mode = 0;
        return mode;
    }
    static int CurrentMode() { return ViewMode(); }

    void SetUp() override
    {
        ControllerTest::SetUp();
        ViewMode() = 0;
        m_pPreviousSource = SubscriptionsTreeListCtrl::SetViewModeSource(&CurrentMode);
        StartController();
        m_pCommands = new CommandRecorder(1,
            { CMD_SUBS_OPEN_DOWNLOAD_FOLDER, CMD_SUBS_MOVE_RECORDS_INTO, CMD_ITUNES_ADD_EPISODES,
                CMD_SUBS_DELETE_RECORDS, CMD_ITUNES_DELETE_TRACKS, CMD_SUBS_SYNCHRONIZE,
                CMD_SUBS_RUN_SWEEPER, CMD_DLG_ADD_PODCAST, CMD_DLG_NEW_FOLDER,
                CMD_SUBS_MARK_ALL_READ, CMD_PLAYLIST_PLAY, CMD_SUBS_DOWNLOAD });
        GlobalResourceCtrl::RegisterResourceCtrl(m_pCommands);
        m_owner.resize(700, 500);
    }
    void TearDown() override
    {
        delete m_pList;
        m_pList = nullptr;
        delete m_pTree;
        m_pTree = nullptr;
        StopITunes();
        SubscriptionsTreeListCtrl::SetViewModeSource(m_pPreviousSource);
        GlobalResourceCtrl::DeRegisterResourceCtrl(m_pCommands);
        m_pCommands->Release();
        ControllerTest::TearDown();
    }

    void CreateTree()
    {
        m_pTree = new SubscriptionsTreeListCtrl;
        m_pTree->Create(&m_owner, IDW_SUBSCRIPTIONS_TAB);
        m_pTree->setGeometry(0, 0, 300, 500);
        m_pList = new CLumvioEpisodeListCtrl(&m_owner);
        m_pList->setGeometry(300, 0, 400, 500);
        m_pTree->AddChildPanel(m_pList);
    }
    // Fills the tree again from the controller, as a new registration would.
    void Refill(int controllerID = RCID_SUBSCRIPTIONS)
    {
        PANELVIEWMESSAGE fill;
        fill.m_nResourceCtrlID = controllerID;
        m_pTree->SendPanelMessage(PVNM_FILL, 0, reinterpret_cast<LPARAM>(&fill));
    }
    // The iTunes controller over a library in memory, in place of the fixture's stand-in.
    std::shared_ptr<MemoryITunes> StartITunes()
    {
        auto library = std::make_shared<MemoryITunes>();
        ITunesFactory::SetCreator([library] { return library; });
        GlobalResourceCtrl::DeRegisterResourceCtrl(m_pITunes);
        ITunesCtrl::Start();
        m_pITunesCtrl = ITunesCtrl::GetInstance();
        EXPECT_NE(m_pITunesCtrl, nullptr);
        return library;
    }
    // Reloads the playlists as iPod support does: quiet, one fill; else a message per node.
    // Returns once the controller has told the tree and the tree has applied it.
    void ReloadITunes(bool quiet)
    {
        PANELVIEWMESSAGE message;
        message.m_nCommand = CMD_ITUNES_RELOAD_PLAYLISTS;
        message.m_nFollowUpCommand = quiet ? 1 : 0;
        GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
        ASSERT_TRUE(m_pITunesCtrl->RunOnControllerThread([] {}, 60000));
        QCoreApplication::processEvents();
    }
    void StopITunes()
    {
        if (!m_pITunesCtrl)
            return;
        if (m_pTree)
            GlobalResourceCtrl::DeRegisterPanel(m_pTree, RCID_ITUNES);
        QPointer<QThread> thread = m_pITunesCtrl->GetQThread();
        m_pITunesCtrl->CloseResourceCtrl();
        EXPECT_TRUE(PumpUntil([&] { return thread.isNull(); }));
        m_pITunesCtrl = nullptr;
        ITunesFactory::SetCreator({});
        GlobalResourceCtrl::RegisterResourceCtrl(m_pITunes);
    }
    // The controller's playlist node with that title, or null.
    PlayListItem* Playlist(const QString& title)
    {
        PlayListItem* found = nullptr;
        m_pITunesCtrl->RunOnControllerThread(
            [&] {
                for (Focusable* record : m_pITunesCtrl->GetFocusables()) {
                    if (record->GetFocusableTitle() == title)
                        found = dynamic_cast<PlayListItem*>(record);
                }
            },
            60000);
        return found;
    }

    RowItem* RowOf(Focusable* record) const
    {
        return record ? m_pTree->GetRow_withGUID(record->GetGUID()) : nullptr;
    }
    // How many rows show the record (by GUID), anywhere in the tree.
    int RowsOf(const QString& guid) const
    {
        int count = 0;
        QList<RowItem*> pending = m_pTree->m_aRows;
        while (!pending.isEmpty()) {
            RowItem* row = pending.takeFirst();
            Focusable* record = m_pTree->GetFocusable(row);
            count += record && record->GetGUID() == guid ? 1 : 0;
            pending += row->m_aChildren;
        }
        return count;
    }
    QStringList TopCaptions() const
    {
        QStringList captions;
        for (RowItem* row : m_pTree->m_aRows)
            captions.append(row->GetColumnText(0));
        return captions;
    }
    // Every row's record, in tree order.
    QList<Focusable*> AllRecords() const
    {
        QList<Focusable*> records;
        QList<RowItem*> pending = m_pTree->m_aRows;
        while (!pending.isEmpty()) {
            RowItem* row = pending.takeFirst();
            records.append(m_pTree->GetFocusable(row));
            pending = row->m_aChildren + pending;
        }
        return records;
    }
    void Select(Focusable* record) { m_pTree->SelectRow(RowOf(record), 0, 0, 0, 0, 0); }
    QPoint PointOf(Focusable* record)
    {
        QImage image(m_pTree->size(), QImage::Format_ARGB32);
        m_pTree->render(&image);
        return RowOf(record)->m_rcRow.center();
    }
    void SetHost(const QString& host)
    {
        ProfileStore::WriteProfileString(
            QLatin1String(PROFILE_APP_SECTION), QStringLiteral("ProductWebHost"), host);
    }

    QWidget m_owner;
    SubscriptionsTreeListCtrl* m_pTree = nullptr;
    CLumvioEpisodeListCtrl* m_pList = nullptr;
    CommandRecorder* m_pCommands = nullptr;
    SubscriptionsTreeListCtrl::ViewModeSource m_pPreviousSource = nullptr;
    ITunesCtrl* m_pITunesCtrl = nullptr;
};
