/*
 * Supplies records, links, controllers, panels and stores that log what the registry does with
 * them, so that tests can compare the logs afterwards. A notification reaches a TestPanel directly
 * in OnSendPanelMessage, or a TestPanelWindow as a posted copy; NoteOf reduces both to the same
 * PanelNote. The RegistryTest fixture obtains the registry before the test body and deletes it
 * after, which means that fakes local to a body are already destroyed when the registry goes.
 */
#pragma once

#include <gtest/gtest.h>

#include "database/ABrixDB.h"
#include "database/RelationIds.h"
#include "framework/FocusableLink.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/IPanel.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/ResourceController.h"
#include "platform/ThreadMessage.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <functional>
#include <memory>

// A record that counts its reservations and header holds and never deletes itself.
class TestRecord : public Focusable {
public:
    // The default relation 4 makes a record count as a post; relations 2, 22 and 54 make it a tree
    // item instead.
    explicit TestRecord(QString guid = QString(), int relation = 4, int status = 0)
        : m_sGUID(std::move(guid))
        , m_nRelation(relation)
        , m_nStatus(status)
    {
    }

    void Reserve() override { ++m_nUsage; }
    // Returns 1 when no reservation is left. A release without a reservation also returns 1 and
    // leaves the count at 0 rather than below it. The deleted flag, when asked for, is set to 0
    // because the test owns the record.
    int Release(int* deleted) override
    {
        if (deleted)
            *deleted = 0;
        if (m_nUsage == 0)
            return 1;
        return --m_nUsage == 0 ? 1 : 0;
    }
    int ReleaseHeader(int controllerID) override
    {
        m_aReleasedHeaders.append(controllerID);
        return 0;
    }
    void SetOriginedResourceControllerID(int id, int) override { m_nOrigin = id; }
    QString GetGUID() override { return m_sGUID; }
    void SetGUID(const QString& guid) override { m_sGUID = guid; }
    int GetFocusableID() override
    {
        // Takes the number behind "_G": for "R7_G3" the marker is at index 2 and the text from
        // index 4 gives 3. Without the marker toInt is not called and ok stays false, so the
        // result is -1, as it is for text that is no number.
        const qsizetype at = m_sGUID.indexOf(QLatin1String("_G"));
        bool ok = false;
        const int number = at < 0 ? -1 : m_sGUID.mid(at + 2).toInt(&ok);
        return ok ? number : -1;
    }
    int GetFocusableRelation() override { return m_nRelation; }
    int IsPostFocusable() override { return m_nRelation == 4 || m_nRelation == 11; }
    int IsTreeItemFocusable() override
    {
        return m_nRelation == 2 || m_nRelation == 22 || m_nRelation == 54;
    }
    int GetFocusableStatus() override { return m_nStatus; }

    QString m_sGUID;
    int m_nRelation;
    int m_nStatus;
    int m_nUsage = 0;
    int m_nOrigin = -1;
    QList<int> m_aReleasedHeaders;
};

// Forwards identity, post state and status to its target but reports itself as a link and never as
// a tree item. Reserving or releasing the link leaves the target's counters alone. The target must
// not be null and must outlive the link.
class TestLink : public FocusableLink {
public:
    explicit TestLink(Focusable* target)
        : m_pTarget(target)
    {
    }
    Focusable* GetLinkedFocusable() override { return m_pTarget; }
    void Reserve() override { }
    int Release(int*) override { return 0; }
    int ReleaseHeader(int) override { return 0; }
    void SetOriginedResourceControllerID(int, int) override { }
    QString GetGUID() override { return m_pTarget->GetGUID(); }
    void SetGUID(const QString&) override { }
    int GetFocusableID() override { return m_pTarget->GetFocusableID(); }
    int GetFocusableRelation() override { return RELATION_LINK; }
    int IsPostFocusable() override { return m_pTarget->IsPostFocusable(); }
    int IsTreeItemFocusable() override { return 0; }
    int GetFocusableStatus() override { return m_pTarget->GetFocusableStatus(); }

    Focusable* m_pTarget;
};

// Accepts the commands it is given and logs its id for every command it is offered.
class TestController : public ResourceController {
public:
    // Several controllers can share one offers list, which then shows the order across all of
    // them. The list is not owned and may be null; without accepted commands the controller
    // refuses everything.
    explicit TestController(int id, QList<int>* offers = nullptr, QList<int> accepts = {})
        : m_pOffers(offers)
        , m_aAccepts(std::move(accepts))
    {
        SetResourceControllerID(id);
    }

    int InterpretGUICommand(PANELVIEWMESSAGE* message, int*) override
    {
        // The id is logged before the answer is worked out, so refused offers show up as well.
        if (m_pOffers)
            m_pOffers->append(GetResourceControllerID());
        return m_aAccepts.contains(message->m_nCommand) ? 1 : 0;
    }
    void LateLoadResource(const QString&) override
    {
        ++m_nLateLoads;
        // Marking itself loaded is what keeps the next lookup from loading again; the counter
        // shows whether that held.
        SetLoaded(1);
    }
    void OnUpdateResourceCtrl(_struct_RESCTRLNOTIFMSG* message) override
    {
        m_aParentUpdates.append(message->m_nResourceCtrlID);
    }

    QList<int>* m_pOffers;
    QList<int> m_aAccepts;
    int m_nLateLoads = 0;
    QList<int> m_aParentUpdates;
};

// What a panel received, copied out of the message.
struct PanelNote {
    // The record and list pointers are addresses only, neither owned nor reserved here.
    unsigned message;
    int controllerID;
    int kind;
    Focusable* record;
    QList<Focusable*>* records;
    int posted;
};

// The lParam carries a pointer to the message, so this has to run while the message is alive. A
// null pointer gives -1 for both controller and kind, which tells it apart from a real message.
inline PanelNote NoteOf(unsigned message, LPARAM lParam)
{
    const auto* note = reinterpret_cast<const PANELVIEWMESSAGE*>(lParam);
    if (!note)
        return { message, -1, -1, nullptr, nullptr, 0 };
    return { message, note->m_nResourceCtrlID, note->m_nCommand, note->m_pFocusable,
        note->m_pFocusables, note->m_bPosted };
}

// A panel window: takes over every posted copy and keeps what it carried.
class TestPanelWindow : public MessageWindow {
public:
    QList<PanelNote> m_aReceived;

protected:
    void OnWindowMessage(
        unsigned message, WPARAM, LPARAM, std::unique_ptr<MessageRecord> record) override
    {
        // Ownership moves from the event record into this unique_ptr, so the copy is freed when
        // the handler ends. The note is taken before that.
        const std::unique_ptr<PANELVIEWMESSAGE> copy
            = PanelMessageRecord::TakeMessage(std::move(record));
        m_aReceived.append(NoteOf(message, reinterpret_cast<LPARAM>(copy.get())));
    }
};

// A panel that logs the direct messages it gets and can run a step in its handler.
class TestPanel : public IPanel {
public:
    // Without a window the panel can be reached by direct messages only.
    explicit TestPanel(int id = -1, QObject* window = nullptr)
        : m_pWindow(window)
    {
        SetIPanelID(id);
    }

    QPointer<QObject> GetCWnd() override { return m_pWindow; }
    LRESULT OnSendPanelMessage(unsigned message, WPARAM, LPARAM lParam) override
    {
        {
            // The lock covers the append alone. The step below may call Received() or leave the
            // registry, and a call to Received() under this non-recursive mutex would block for
            // good.
            QMutexLocker locker(&m_mutex);
            m_aReceived.append(NoteOf(message, lParam));
        }
        if (m_fnOnMessage)
            m_fnOnMessage(message);
        return 0;
    }
    void UpdateChildPanel(Focusable* record, ContentFilter*) override
    {
        m_aChildUpdates.append(record);
    }
    QList<PanelNote> Received()
    {
        // Hands out a copy made under the lock, so a test can index it while another thread is
        // still delivering.
        QMutexLocker locker(&m_mutex);
        return m_aReceived;
    }

    // A QPointer turns null by itself once the window is destroyed, so a panel that outlives its
    // window does not hand out a dangling pointer.
    QPointer<QObject> m_pWindow;
    std::function<void(unsigned)> m_fnOnMessage;
    QList<Focusable*> m_aChildUpdates;

private:
    QMutex m_mutex;
    QList<PanelNote> m_aReceived;
};

class TestDB : public ABrixDB {
public:
    explicit TestDB(int id, bool* deleted = nullptr)
        : ABrixDB(QString(), QStringLiteral("TestDB"), 10, 0)
        , m_nID(id)
        , m_pDeleted(deleted)
    {
    }
    // Reports the deletion through a flag owned by the test, which must outlive the store; the
    // freed object itself need not be touched to find out.
    ~TestDB() override
    {
        if (m_pDeleted)
            *m_pDeleted = true;
    }
    int GetDBID() override { return m_nID; }
    void SetDBID(int id, int write) override
    {
        m_nID = id;
        // Setting an id counts as a write only when the caller asks for one; updateDBHeader adds
        // its own.
        m_nWrites += write ? 1 : 0;
    }
    int updateDBHeader() override
    {
        ++m_nWrites;
        return 1;
    }

    int m_nID;
    int m_nWrites = 0;
    bool* m_pDeleted;
};

// Every test starts from a fresh registry.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { m_pRegistry = GlobalResourceCtrl::GetGlobalResourceCtrl(); }
    void TearDown() override { delete m_pRegistry; }

    GlobalResourceCtrl* m_pRegistry = nullptr;
};
