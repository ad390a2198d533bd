/*
 * Provides the fixture for tests of the subscription tree, with helpers that find rows, walk the
 * tree and select records. SetUp prepares the controller and the command recorder but no panels: a
 * test adds its records and settings first and then calls CreateTree. TearDown removes the panels
 * while the controllers are still registered. PlaylistSource can take the place of the iTunes
 * controller for part of a test, between UsePlaylistSource and DropPlaylistSource.
 */
#pragma once

#include "EpisodeListSupport.h"
#include "controls/ColumnItem.h"
#include "controls/RowItem.h"
#include "items/BinItem.h"
#include "items/PlayListItem.h"
#include "platform/ProfileStore.h"
#include "tabs/SubscriptionsConstants.h"
#include "tabs/SubscriptionsTreeListCtrl.h"

#include <QTest>

#include <thread>

// The iTunes controller's stand-in: playlist nodes under "My iPod", kept in its list.
class PlaylistSource : public ResourceController {
public:
    PlaylistSource()
    {
        SetResourceControllerID(RCID_ITUNES);
        SetLoaded(1);
    }
    // Undoes the registration AddNode made for the nodes still listed. RemoveNode takes its node
    // off the list first, so no node is deregistered twice.
    ~PlaylistSource() override
    {
        for (Focusable* node : std::as_const(m_aNodes))
            DeRegisterFocusable(node, nullptr, 1);
    }
    // The GUID joins controller and node id, so id 7 ends in "_G7"; ids must differ within a
    // source. The values are set before registration, so the node is complete once it is
    // registered.
    PlayListItem* AddNode(int id, const QString& title, bool smart = false)
    {
        auto* node = new PlayListItem(this, RELATION_PLAYLIST);
        node->SetFullyLoaded(1);
        node->SetGUID(QStringLiteral("R%1_G%2").arg(RCID_ITUNES).arg(id));
        node->SetFocusableID(id);
        node->SetValueStr(PLAYLIST_TITLE, title, 1);
        node->SetValueBOOL(PLAYLIST_SMART, smart ? 1 : 0, 1);
        RegisterFocusable(node, 0, 0);
        m_aNodes.append(node);
        return node;
    }
    void RemoveNode(PlayListItem* node)
    {
        m_aNodes.removeAll(node);
        DeRegisterFocusable(node, nullptr, 1);
    }
    QList<Focusable*> m_aNodes;
};

// The subscriptions controller with the tree and an episode list below it, on the GUI
// thread; a recorder takes the GUI commands the tree hands on.
class SubscriptionsTreeTest : public ControllerTest {
protected:
    // The view mode source is a static function with no fixture to read from, so the mode lives in
    // a function static. It outlasts a test, which is why SetUp puts it back to 0.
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
        // Deleted here because m_owner, the list's parent, is destroyed only after TearDown, when
        // the controllers are gone. Both pointers are null if CreateTree was not called, which
        // delete accepts.
        delete m_pList;
        m_pList = nullptr;
        delete m_pTree;
        m_pTree = nullptr;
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
        // The message lies on this stack frame, so it has to be handled before SendPanelMessage
        // returns.
        fill.m_nResourceCtrlID = controllerID;
        m_pTree->SendPanelMessage(PVNM_FILL, 0, reinterpret_cast<LPARAM>(&fill));
    }
    // Stands the real iTunes controller's stand-in of the fixture aside for a source.
    void UsePlaylistSource(PlaylistSource* source)
    {
        GlobalResourceCtrl::DeRegisterResourceCtrl(m_pITunes);
        GlobalResourceCtrl::RegisterResourceCtrl(source);
    }
    void DropPlaylistSource(PlaylistSource* source)
    {
        // The tree leaves the source before the source is deregistered, so this must run while the
        // tree exists, ahead of TearDown.
        GlobalResourceCtrl::DeRegisterPanel(m_pTree, RCID_ITUNES);
        GlobalResourceCtrl::DeRegisterResourceCtrl(source);
        GlobalResourceCtrl::RegisterResourceCtrl(m_pITunes);
    }

    RowItem* RowOf(Focusable* record) const
    {
        return record ? m_pTree->GetRow_withGUID(record->GetGUID()) : nullptr;
    }
    // How many rows show the record (by GUID), anywhere in the tree.
    int RowsOf(const QString& guid) const
    {
        int count = 0;
        // Works on a copy of the row list, so taking rows off it leaves the tree alone. Children
        // join at the back, since order does not matter for a count.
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
            // Children go in front of the waiting rows, which gives tree order: with A holding a1
            // and a2, and then B, the result is A, a1, a2, B. A null from GetFocusable is kept as
            // an entry, while RowsOf skips it.
            pending = row->m_aChildren + pending;
        }
        return records;
    }
    void Select(Focusable* record) { m_pTree->SelectRow(RowOf(record), 0, 0, 0, 0, 0); }
    QPoint PointOf(Focusable* record)
    {
        // Rendering lets the rows note where they are drawn. The record must have a row, as the
        // result of RowOf is used unchecked.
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
};
