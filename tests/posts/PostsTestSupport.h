#pragma once

#include "controller/ControllerRelations.h"
#include "database/RelationIds.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/IIPanel.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "framework/ResourceController.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "posts/PostCtrl.h"
#include "posts/PostStoreServices.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

// The subscriptions controller as the stores meet it: it takes the change records the
// stores forward and keeps the owner's unread count as the real one does, and it takes
// the commands a test lets it take.
class StandInParent : public ResourceController {
public:
    // Plain numbers copied out of the change record, so a test can check them after the store's
    // message is gone.
    struct Report {
        int m_iStore = -1;
        int m_iChangeKind = 0;
        int m_iUnreadAdded = 0;
        int m_iUnreadRemoved = 0;
        int m_iCount = 0;
    };
    // The record pointers are borrowed: compare them freely, but follow them only while the
    // records still live.
    struct Command {
        int m_nCode = 0;
        Focusable* m_pRecord = nullptr;
        QList<Focusable*> m_aSelection;
        QString m_sText;
        quintptr m_nAttached = 0;
    };

    StandInParent()
    {
        SetResourceControllerID(RCID_SUBSCRIPTIONS);
        SetLoaded(1);
    }

    void OnUpdateResourceCtrl(_struct_RESCTRLNOTIFMSG* message) override
    {
        m_aReports.append({ message->m_nResourceCtrlID, message->m_iChangeKind,
            message->m_iUnreadAdded, message->m_iUnreadRemoved, message->m_iCount });
        // Changes of this kind are logged but leave the owner's unread count alone.
        if (message->m_iChangeKind == 0x100)
            return;
        // The message carries only the store's id, so the store is looked up in the registry. The
        // cast gives null for an unknown id and for a controller that is no PostCtrl, and the
        // count is then left as it is.
        auto* store = dynamic_cast<PostCtrl*>(
            GlobalResourceCtrl::GetResourceController(message->m_nResourceCtrlID));
        if (!store || !store->m_pOwnerItem)
            return;
        // Additions go in before removals: a report of 2 added and 1 removed on a count of 3 goes
        // through 5 to 4.
        store->m_pOwnerItem->IncrementUnreadPostCount(message->m_iUnreadAdded);
        store->m_pOwnerItem->DecrementUnreadPostCount(message->m_iUnreadRemoved);
    }

    // Returns 1 for a command listed in m_aAccepts and 0 for others, which leave no trace in
    // m_aCommands. With the list empty, as it starts, every command is turned down.
    int InterpretGUICommand(PANELVIEWMESSAGE* message, int*) override
    {
        if (!m_aAccepts.contains(message->m_nCommand))
            return 0;
        m_aCommands.append({ message->m_nCommand, message->m_pFocusable, message->m_aSelection,
            message->m_sFirstText, message->m_nAttachedObject });
        // Runs after the command is recorded, so the callback already finds it as the last entry
        // of m_aCommands. The check is needed because calling an empty std::function throws.
        if (m_fnOnCommand)
            m_fnOnCommand(message);
        return 1;
    }

    QList<int> m_aAccepts;
    QList<Command> m_aCommands;
    QList<Report> m_aReports;
    std::function<void(PANELVIEWMESSAGE*)> m_fnOnCommand;
};

// The counters, bins and statistics the stores report to.
class StandInServices : public PostStoreServices {
public:
    // An id without a bin gives null, and asking for it adds no entry to the map.
    BinItem* GetBin_wID(int id) override { return m_mBins.value(id, nullptr); }
    int IsThisFirstUpdateRun() override { return m_bFirstUpdateRun; }
    void UpdateNewCount(int newCount, int oldCount, int kind, int) override
    {
        // Keeps the net change, not the last count: 4 to 7 and then 7 to 5 leaves 1. The kind is
        // used as the index, so it must be 0, 1 or 2.
        m_aNew[size_t(kind)] += newCount - oldCount;
    }
    void UpdateUnreadCount(int newCount, int oldCount, int kind) override
    {
        m_aUnread[size_t(kind)] += newCount - oldCount;
    }
    void UpdateStat(int kind, int delta) override
    {
        // Only statistic kind 1 is totalled; the other kinds are dropped.
        if (kind == 1)
            m_nRead += delta;
    }

    QHash<int, BinItem*> m_mBins;
    int m_bFirstUpdateRun = 0;
    std::array<int, 3> m_aNew {};
    std::array<int, 3> m_aUnread {};
    int m_nRead = 0;
};

// A list panel of one store: it keeps the panel messages it gets.
class RecordingPanel : public IIPanel {
public:
    struct Note {
        unsigned m_nMessage = 0;
        int m_nKind = 0;
        QList<Focusable*> m_aRecords;
    };

    QPointer<QObject> GetCWnd() override { return nullptr; }
    LRESULT OnSendPanelMessage(unsigned message, WPARAM, LPARAM lParam) override
    {
        auto* note = reinterpret_cast<PANELVIEWMESSAGE*>(lParam);
        // The panel takes itself off the closing controller's list and keeps no note, so a test
        // will not find this message in m_aNotes.
        if (message == PVNM_CONTROLLER_CLOSING) {
            GlobalResourceCtrl::DeRegisterPanel(this, note->m_nResourceCtrlID);
            return 0;
        }
        Note kept { message, note->m_nCommand, {} };
        // A message may carry one record, a list, both or neither. The single record comes first,
        // and one that is also in the list appears twice.
        if (note->m_pFocusable)
            kept.m_aRecords.append(note->m_pFocusable);
        if (note->m_pFocusables)
            kept.m_aRecords += *note->m_pFocusables;
        m_aNotes.append(kept);
        return 0;
    }
    // The messages of that number, in order.
    QList<Note> Of(unsigned message) const
    {
        QList<Note> notes;
        for (const Note& note : m_aNotes) {
            if (note.m_nMessage == message)
                notes.append(note);
        }
        return notes;
    }

    QList<Note> m_aNotes;
};

// The registry, the record kinds, a settings record, a data folder, the stand-in parent
// and services, and bins and channels made on the heap as the tree makes them.
class PostsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_pRegistry = GlobalResourceCtrl::GetGlobalResourceCtrl();
        // Set to the same number before each test, so store ids do not depend on the tests that
        // ran earlier.
        GlobalResourceCtrl::SetLastDBID(FirstStoreID);
        RegisterControllerRelations();
        m_pSettings = std::make_unique<Preferences>();
        // The global pointer is only lent; m_pSettings stays the owner, which is why TearDown
        // clears the global before it frees the record.
        Preferences::SetGlobalPreferences(m_pSettings.get());
        m_pParent = new StandInParent;
        m_pParent->SetRunningPath(m_dir.path());
        GlobalResourceCtrl::RegisterResourceCtrl(m_pParent);
        PostStoreServices::Set(&m_Services);
    }
    void TearDown() override
    {
        // The panels are freed with the fixture's members, after TearDown has deleted the
        // registry, so they must be taken off it here.
        for (auto& panel : m_aPanels)
            GlobalResourceCtrl::DeRegisterPanel(panel.get(), -1);
        // Bins go while the services, parent and settings are still in place, so whatever they or
        // their stores report on the way out has somewhere to go.
        for (BinItem* bin : std::as_const(m_aBins))
            delete bin;
        m_aBins.clear();
        PostStoreServices::Set(nullptr);
        GlobalResourceCtrl::DeRegisterResourceCtrl(m_pParent);
        m_pParent->Release();
        Preferences::SetGlobalPreferences(nullptr);
        m_pSettings.reset();
        m_pRegistry->ClearDBRegisteries();
        delete m_pRegistry;
    }

    // A bin of the tree with its id, held as the tree holds its items. Built-in ids are
    // known to the stand-in services by id.
    BinItem* MakeBin(int id, const QString& caption = QStringLiteral("Bin"))
    {
        return Keep(new BinItem(m_pParent, RELATION_TREEITEM), id, caption);
    }
    // MakeChannel(12) gives the GUID "R7_G12" and the caption "Channel 12". The tree type is set
    // before the item becomes known to the services.
    ChannelItem* MakeChannel(int id, int treeType = TREETYPE_CHANNEL)
    {
        auto* channel = new ChannelItem(m_pParent, RELATION_TREEITEM);
        channel->SetTreeItemType(treeType);
        Keep(channel, id, QStringLiteral("Channel %1").arg(id));
        return channel;
    }
    // Puts the id into the GUID text, from which GetFocusableID reads it back, and takes one
    // reservation. From here on the fixture deletes the item, so a test that wants it gone earlier
    // calls Drop.
    template <class T> T* Keep(T* item, int id, const QString& caption)
    {
        item->SetGUID(QStringLiteral("R7_G%1").arg(id));
        item->SetTreeItemCaption(caption);
        item->Reserve();
        m_aBins.append(item);
        m_Services.m_mBins.insert(id, item);
        return item;
    }
    // Deletes the bin with its store, as the tree does when the program ends.
    void Drop(BinItem* bin)
    {
        // The bin leaves both collections first: TearDown would otherwise delete it a second time,
        // and its id can be read only while it lives.
        m_aBins.removeAll(bin);
        m_Services.m_mBins.remove(bin->GetFocusableID());
        delete bin;
    }

    RecordingPanel* Watch(PostCtrl* store)
    {
        // Each panel is a heap object of its own, so the pointers handed out stay valid when the
        // vector grows.
        m_aPanels.push_back(std::make_unique<RecordingPanel>());
        GlobalResourceCtrl::RegisterPanel(
            m_aPanels.back().get(), store->GetResourceControllerID(), 0);
        return m_aPanels.back().get();
    }

    // Drops every store object the registry keeps, so a new store reads its file anew.
    void ForgetStoreFiles() { m_pRegistry->ClearDBRegisteries(); }

    // The caller owns the episode until it hands it on. An empty postGuid is replaced by one made
    // from the GUID, "a" giving "feed-a", so episodes with different GUIDs also differ there.
    static PodcastItem* NewEpisode(const QString& guid, int status,
        const QString& postGuid = QString(), const QString& enclosure = QString())
    {
        auto* episode = new PodcastItem(nullptr);
        episode->SetGUID(guid);
        episode->SetValueStr(
            PODCAST_POSTGUID, postGuid.isEmpty() ? QStringLiteral("feed-") + guid : postGuid, 1);
        episode->SetValueStr(PODCAST_TITLE, QStringLiteral("Title ") + guid, 1);
        episode->SetValueStr(PODCAST_ENCLOSURE, enclosure, 1);
        episode->SetValueInt(FIELD_STATUS, status, 1);
        episode->SetFullyLoaded(1);
        return episode;
    }

    // The message lives on the stack and is valid only during the call; the result is whatever
    // InsertMsg answers.
    static int Insert(PostCtrl* store, QList<Focusable*> records, int flags = 0)
    {
        _struct_RESCTRLNOTIFMSG insert;
        insert.m_iChangeKind = 1;
        insert.m_iFlags = flags;
        insert.m_aFocusables = std::move(records);
        return store->InsertMsg(&insert);
    }

    // A file that cannot be opened and an empty file both give an empty array.
    static QByteArray FileBytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A failed open ends only this helper and marks the test failed; the calling test runs on. The
    // bytes are flushed when the file object closes on return.
    static void WriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    static constexpr int FirstStoreID = 5;

    // Removes the folder when the fixture is destroyed, so stores can still write to it during
    // TearDown.
    QTemporaryDir m_dir;
    GlobalResourceCtrl* m_pRegistry = nullptr;
    std::unique_ptr<Preferences> m_pSettings;
    StandInParent* m_pParent = nullptr;
    StandInServices m_Services;
    QList<BinItem*> m_aBins;
    std::vector<std::unique_ptr<RecordingPanel>> m_aPanels;
};
