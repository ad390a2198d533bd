#pragma once

#include "controller/ControllerCommands.h"
#include "controller/ControllerRelations.h"
#include "controller/MainResourcesCtrl.h"
#include "database/ABrixDB.h"
#include "database/DBTaskItem.h"
#include "database/RelationIds.h"
#include "download/ComRequest.h"
#include "download/DownloadCtrlConstants.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/IIPanel.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "framework/ResourceController.h"
#include "platform/MessageBox.h"
#include "platform/ThreadMessage.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

class ActivityCtrl;
class PodcastItem;
class PostCtrl;

// Serves this thread's events until the condition holds or the time is up.
inline bool PumpUntil(const std::function<bool()>& condition, int milliseconds = 20000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// A panel on the subscriptions controller that keeps every message it gets, sent (on
// the sender's thread) or posted (to its window), and leaves when the controller goes.
class RecordingPanel : public IIPanel {
public:
    struct Note {
        unsigned m_nMessage = 0;
        int m_nKind = 0;
        Focusable* m_pRecord = nullptr;
        bool m_bPosted = false;
        // Taken while a sent message's record still lives; empty for posted ones.
        QString m_sGUID;
    };

    class Window : public MessageWindow {
    public:
        explicit Window(RecordingPanel* panel)
            : m_pPanel(panel)
        {
        }

    protected:
        void OnWindowMessage(
            unsigned message, WPARAM, LPARAM, std::unique_ptr<MessageRecord> record) override
        {
            const auto copy = PanelMessageRecord::TakeMessage(std::move(record));
            m_pPanel->Add({ message, copy ? copy->m_nCommand : 0,
                copy ? copy->m_pFocusable : nullptr, true, {} });
        }

    private:
        RecordingPanel* m_pPanel;
    };

    RecordingPanel()
        : m_window(this)
    {
    }

    LRESULT OnSendPanelMessage(unsigned message, WPARAM, LPARAM lParam) override
    {
        const auto* note = reinterpret_cast<PANELVIEWMESSAGE*>(lParam);
        Focusable* record = note ? note->m_pFocusable : nullptr;
        Add({ message, note ? note->m_nCommand : 0, record, false,
            record ? record->GetGUID() : QString() });
        if (message == PVNM_CONTROLLER_CLOSING && note)
            GlobalResourceCtrl::DeRegisterPanel(this, note->m_nResourceCtrlID);
        return 0;
    }
    QPointer<QObject> GetCWnd() override { return &m_window; }

    void Add(const Note& note)
    {
        QMutexLocker locker(&m_mutex);
        m_aNotes.append(note);
    }
    QList<Note> Notes() const
    {
        QMutexLocker locker(&m_mutex);
        return m_aNotes;
    }
    int Count(unsigned message, Focusable* record = nullptr) const
    {
        int count = 0;
        for (const Note& note : Notes())
            count += note.m_nMessage == message && (!record || note.m_pRecord == record);
        return count;
    }
    void Clear()
    {
        QMutexLocker locker(&m_mutex);
        m_aNotes.clear();
    }

private:
    mutable QMutex m_mutex;
    QList<Note> m_aNotes;
    Window m_window;
};

// A stand-in for a controller of another subsystem: takes the commands it is told to, on
// whichever thread offers them, and keeps them.
class CommandRecorder : public ResourceController {
public:
    struct Command {
        int m_nCode = 0;
        int m_nFollowUp = 0;
        Focusable* m_pRecord = nullptr;
        QList<Focusable*> m_aSelection;
        quintptr m_nAttached = 0;
        // The kind of a request handed over for queueing, read while it surely lives.
        int m_nRequestKind = 0;
        int m_nParam = -1;
        // A copy of the sender's record list, which lives only as long as the call.
        QList<Focusable*> m_aRecordList;
    };

    CommandRecorder(int id, QList<int> accepts)
        : m_aAccepts(std::move(accepts))
    {
        SetResourceControllerID(id);
        SetLoaded(1);
    }
    int InterpretGUICommand(PANELVIEWMESSAGE* message, int*) override
    {
        if (!m_aAccepts.contains(message->m_nCommand))
            return 0;
        QMutexLocker locker(&m_mutex);
        auto* request = message->m_nCommand == CMD_COM_QUEUE_REQUEST
            ? reinterpret_cast<ComRequest*>(message->m_nAttachedObject)
            : nullptr;
        m_aCommands.append({ message->m_nCommand, message->m_nFollowUpCommand,
            message->m_pFocusable, message->m_aSelection, message->m_nAttachedObject,
            request ? request->m_nKind : 0, message->m_nParam,
            message->m_pFocusables ? *message->m_pFocusables : QList<Focusable*>() });
        return 1;
    }
    QList<Command> Commands(int code) const
    {
        QList<Command> taken;
        for (const Command& command : Commands()) {
            if (command.m_nCode == code)
                taken.append(command);
        }
        return taken;
    }
    QList<Command> Commands() const
    {
        QMutexLocker locker(&m_mutex);
        return m_aCommands;
    }

private:
    QList<int> m_aAccepts;
    mutable QMutex m_mutex;
    QList<Command> m_aCommands;
};

// The dialog launcher's stand-in: keeps the subscription dialog (29217), the bin picker
// (29218) and the file deletion confirmation (29224), and answers the bin picker as the
// user would: with the bin set by ChooseBin, the record goes out again as its follow-up
// command with that bin's id as parameter; after CancelBinChoice nothing happens.
class DialogsStandIn : public CommandRecorder {
public:
    DialogsStandIn()
        : CommandRecorder(
            RCID_DIALOGS, { CMD_DLG_SUBSCRIBE, CMD_DLG_CHOOSE_BIN, CMD_DLG_CONFIRM_DELETE_FILES })
    {
    }
    void ChooseBin(int id) { m_nChosenBin.storeRelaxed(id); }
    void CancelBinChoice() { m_nChosenBin.storeRelaxed(NoChoice); }

    int InterpretGUICommand(PANELVIEWMESSAGE* message, int* result) override
    {
        if (!CommandRecorder::InterpretGUICommand(message, result))
            return 0;
        const int bin = m_nChosenBin.loadRelaxed();
        if (message->m_nCommand != CMD_DLG_CHOOSE_BIN || bin == NoChoice)
            return 1;
        PANELVIEWMESSAGE chosen(*message);
        chosen.m_nCommand = message->m_nFollowUpCommand;
        chosen.m_nParam = bin;
        GlobalResourceCtrl::InterpretGUICommand(&chosen, nullptr);
        return 1;
    }

private:
    static constexpr int NoChoice = -2;
    QAtomicInt m_nChosenBin { NoChoice };
};

// One tree node as a store holds it.
struct StoredNode {
    StoredNode(int id, int parent, int type, const QString& caption, const QString& address = {},
        const QString& cycle = {})
        : m_nID(id)
        , m_nParent(parent)
        , m_nType(type)
        , m_sCaption(caption)
        , m_sAddress(address)
        , m_sCycle(cycle)
    {
    }
    int m_nID;
    int m_nParent;
    int m_nType;
    QString m_sCaption;
    QString m_sAddress;
    QString m_sCycle;
};

// A data folder of its own, the registry, the settings record and a recording panel on
// the subscriptions controller; stand-ins take the download, dialog and iTunes commands.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString UserFolder() const { return m_dir.path() + QStringLiteral("/LumvioUser"); }
    QString StorePath(const QString& name) const
    {
        return UserFolder() + u'/' + name + QStringLiteral(".kdb");
    }

    // Starts the controller and waits until its tree is ready.
    MainResourcesCtrl* StartController();
    // Closes it from this thread and waits until its thread has ended.
    void StopController();
    // As a new process would: the controller stops, a fresh registry takes over, and the
    // controller starts again.
    MainResourcesCtrl* Restart();
    void RenewRegistry();
    // Gives back the feed requests the download stand-in took since the last call.
    void ReleaseFeedRequests();
    void RegisterStandIns();
    QList<CommandRecorder*> StandIns() const { return { m_pDownloads, m_pDialogs, m_pITunes }; }
    // A folder or a channel added through the controller, as the user's commands add them.
    BinItem* AddFolderItem(const QString& caption, int parent = -1);
    ChannelItem* AddChannelItem(const QString& address, int parent = -1);
    // Completes every feed request the download stand-in took since the last call, as the
    // engine would with "not modified", and waits until the controller handled them.
    void CompleteFeedRequests();
    // The real download controller, its workers and the activity list in place of the
    // download stand-in; call before StartController.
    void StartDownloadEngine();
    // Lets running downloads end and their completions be handled, then closes the
    // controller, the download controller and the activity list, in that order.
    void StopDownloadEngine();
    // Stores a fully loaded episode; the stored record, which the store holds.
    static PodcastItem* InsertEpisode(PostCtrl* store, PodcastItem* episode);

    // Writes records into a store file before the controller opens it.
    void StoreNodes(const QString& store, const QList<StoredNode>& nodes, int relation = 54);
    void StoreDescription(const QString& guid, const QString& address, const QString& cache = {});
    // The GUIDs a store file holds, in slot order.
    QStringList StoredGUIDs(const QString& store);
    // A field of the stored record with that GUID; -2 (or "(none)") when there is none.
    int StoredInt(const QString& store, const QString& guid, int field);
    QString StoredString(const QString& store, const QString& guid, int field);
    QByteArray FileBytes(const QString& path);
    void WriteFileBytes(const QString& path, const QByteArray& bytes);

    // Offers a command to the controllers as the user interface would; their answer.
    int Run(int code, Focusable* record = nullptr, const QList<Focusable*>& selection = {},
        int parameter = -1)
    {
        PANELVIEWMESSAGE message;
        message.m_nCommand = code;
        message.m_pFocusable = record;
        message.m_aSelection = selection;
        message.m_nParam = parameter;
        return GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
    }

    void SetBool(int setting, int value)
    {
        Preferences::SetCurrentPreferencesBoolValue(setting, value);
    }
    void SetText(int setting, const QString& value)
    {
        Preferences::SetCurrentPreferencesStringValue(setting, value);
    }
    QString Text(int setting) { return Preferences::GetCurrentPreferencesStringValue(setting); }

    QTemporaryDir m_dir;
    QByteArray m_sOldHome;
    GlobalResourceCtrl* m_pRegistry = nullptr;
    std::unique_ptr<Preferences> m_pSettings;
    RecordingPanel m_panel;
    std::unique_ptr<ScriptedMessageBox> m_pBoxes;
    CommandRecorder* m_pDownloads = nullptr;
    DialogsStandIn* m_pDialogs = nullptr;
    CommandRecorder* m_pITunes = nullptr;
    MainResourcesCtrl* m_pController = nullptr;
    ActivityCtrl* m_pActivities = nullptr;
    qsizetype m_nFeedRequestsReleased = 0;
    qsizetype m_nFeedRequestsCompleted = 0;
};
