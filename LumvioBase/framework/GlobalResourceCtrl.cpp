/*
 * Keeps the process-wide registry of controllers, panels and record stores, reached through one
 * atomic instance pointer. Controllers sit in a table indexed by their id, panels are listed under
 * the controller ids they listen to, and stores are kept by database id beside their owners; each
 * group has its own recursive lock. Notifications walk a controller's panel list slot by slot and
 * call the panels with the panel lock released. For closing, InvalidateGlobalResources refuses
 * further registrations and lookups, then OnClear waits for the holds on each fixed controller,
 * closes it, and deletes the stores once the table is empty.
 */
#include "framework/GlobalResourceCtrl.h"

#include "feeds/ReaderShutdown.h"

#include "controls/RavlinManager.h"
#include "database/ABrixDB.h"
#include "database/GlobalRelationsCtrl.h"
#include "framework/FrameworkConstants.h"
#include "framework/IIPanel.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "framework/ResourceController.h"
#include "platform/ControllerThread.h"
#include "platform/Folders.h"
#include "platform/ProfileStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSet>
#include <QThread>

// Set from InitializeGlobalResourceCtrl until OnClear or the destructor. While it is set a further
// initialization returns at once, so it cannot reset the flags of a running registry.
std::atomic<int> g_bGlobalResourceCtrlLoaded { 0 };

namespace {
std::atomic<GlobalResourceCtrl*> s_pGlobalResourceCtrl { nullptr };

GlobalResourceCtrl* Instance()
{
    return s_pGlobalResourceCtrl.load();
}

// While a panel leaves a controller that is going away, look again this often.
constexpr unsigned long PANEL_LEAVE_POLL_MS = 10;

// Moves the loop index back by the panels that left the list during a call; false when
// the index falls below the start, which ends the loop.
bool StepBackOverLeftPanels(qsizetype* index, qsizetype before, qsizetype after)
{
    // Example: at index 2 of 4 panels the handler removes one, so 4 becomes 3 and the index drops
    // to 1; the loop's increment brings it back to 2, where the next neighbour now stands. A list
    // that grew leaves the index alone.
    if (after < before)
        *index -= before - after;
    // An index of -1 is still good, because the loop's increment turns it into 0.
    return *index >= -1;
}
}

GlobalResourceCtrl::GlobalResourceCtrl()
{
    m_pRelationsCtrl = new GlobalRelationsCtrl;
    // Has to be stored before InitializeGlobalResourceCtrl runs: that method finds the object
    // through this pointer and does nothing while it is null.
    s_pGlobalResourceCtrl = this;
    m_pRavlinManager = new RavlinManager;
    RavlinManager::SetRavlinManager(m_pRavlinManager);
    InitializeGlobalResourceCtrl();
    // The feed reader stops reading and cleaning text once the registry is dismantled.
    SetReaderShutdownTest([] { return IsGlobalResourceValid() == 0; });
}

GlobalResourceCtrl::~GlobalResourceCtrl()
{
    // The test and the global manager pointer are taken back before the objects behind them go, so
    // nobody reaches a half-destroyed registry through them.
    SetReaderShutdownTest(nullptr);
    RavlinManager::SetRavlinManager(nullptr);
    delete m_pRavlinManager;
    delete m_pRelationsCtrl;
    g_bGlobalResourceCtrlLoaded = 0;
    GlobalResourceCtrl* self = this;
    // Clears the pointer only if it still names this object; another instance that has taken the
    // place stays registered.
    s_pGlobalResourceCtrl.compare_exchange_strong(self, nullptr);
}

GlobalResourceCtrl* GlobalResourceCtrl::GetGlobalResourceCtrl()
{
    if (GlobalResourceCtrl* self = Instance())
        return self;
    // The result needs no storing here, since the constructor enters the new object in the
    // instance pointer itself.
    return new GlobalResourceCtrl;
}

// Puts the registry into its starting state, for the first start and again after OnClear on the
// same object. A table that had grown to 53 entries keeps that size, so the next controller
// without a fixed id gets 53.
void GlobalResourceCtrl::InitializeGlobalResourceCtrl()
{
    GlobalResourceCtrl* self = Instance();
    if (!self || g_bGlobalResourceCtrlLoaded)
        return;
    {
        RecursiveLockGuard guard(self->m_csResourcesLock);
        // Entries past the fixed ids stay, so that ids are never handed out twice.
        if (self->m_aResourceCtrls.size() < RC_FIXED_ID_COUNT)
            self->m_aResourceCtrls.resize(RC_FIXED_ID_COUNT, nullptr);
    }
    self->m_bAllLoadedAtStartUp = 0;
    {
        RecursiveLockGuard guard(self->m_csPanelsLock);
        self->m_nNextPanelID = PANELID_FIRST_FREE;
    }
    g_bGlobalResourceCtrlLoaded = 1;
    self->m_bInvalid = 0;
    self->m_bClosing = 0;
    self->m_bDBsCleared = 0;
}

// Also answers 0 when there is no registry at all, so waiting loops can use it as their single
// stop condition.
int GlobalResourceCtrl::IsGlobalResourceValid()
{
    GlobalResourceCtrl* self = Instance();
    return self && !self->m_bInvalid ? 1 : 0;
}

// The flag stays set until the next effective InitializeGlobalResourceCtrl. Lookups and
// registrations fail from here on, while deregistration keeps working so that closing controllers
// can still leave the table.
void GlobalResourceCtrl::InvalidateGlobalResources()
{
    GlobalResourceCtrl* self = Instance();
    if (!self)
        return;
    // Under the lock that registrations take: a controller registering on another thread
    // is either in the table before the closing walks it, or refused.
    RecursiveLockGuard guard(self->m_csResourcesLock);
    self->m_bInvalid = 1;
}

// Returns 0 when the controller was refused and 1 when it was entered. An id from 0 to 49 is kept
// and fills that slot; -1, or an id of 50 and above, is replaced by the next free index, so the
// first such controller gets 50 and the second 51.
long GlobalResourceCtrl::RegisterResourceCtrl(ResourceController* controller)
{
    GlobalResourceCtrl* self = Instance();
    if (!self || !controller)
        return 0;
    RecursiveLockGuard guard(self->m_csResourcesLock);
    if (self->m_bInvalid)
        return 0;
    controller->LoadRelatedRelations();
    const int id = controller->GetResourceControllerID();
    // This id lies within the fixed range, so it must be tested first. The controller is kept
    // outside the table, and the loops over the table, such as command dispatch and OnClear, do
    // not meet it.
    if (id == RCID_USER_PLATFORM) {
        self->m_pUserPlatformCtrl = controller;
    } else if (id >= 0 && id < RC_FIXED_ID_COUNT) {
        controller->SetResourceControllerType(RCTYPE_FIXED);
        self->m_aResourceCtrls[id] = controller;
    } else {
        // The table size is the index the append below will fill, so id and slot agree. The two
        // steps must stay together under the lock.
        controller->SetResourceControllerID(int(self->m_aResourceCtrls.size()));
        self->m_aResourceCtrls.append(controller);
    }
    return 1;
}

// Asks the listening panels to leave, waits for them for a bounded time, then empties the
// controller's slot. The result is 0 in every case and tells the caller nothing.
long GlobalResourceCtrl::DeRegisterResourceCtrl(ResourceController* controller)
{
    GlobalResourceCtrl* self = Instance();
    if (!self || !controller)
        return 0;
    const int id = controller->GetResourceControllerID();
    // After invalidation SendToPanels delivers nothing, so no panel would react and the wait would
    // only run out its time.
    if (!self->m_bInvalid && self->PanelListSize(id) > 0) {
        SendRC2PanelMessage(controller, PVNM_CONTROLLER_CLOSING, PVNK_GENERAL, nullptr);
        // Panels leave in their handler; give late ones time, without holding any lock.
        const QDeadlineTimer deadline(RC_PANEL_LEAVE_TIMEOUT_MS);
        while (self->PanelListSize(id) > 0 && !deadline.hasExpired())
            QThread::msleep(PANEL_LEAVE_POLL_MS);
    }
    RecursiveLockGuard guard(self->m_csResourcesLock);
    // The slot is emptied only if it still holds this very controller; one registered later under
    // the same fixed id is left in place.
    if (id >= 0 && id < self->m_aResourceCtrls.size() && self->m_aResourceCtrls[id] == controller)
        self->m_aResourceCtrls[id] = nullptr;
    return 0;
}

// The returned pointer carries no hold, so OnClear does not wait for whoever uses it. Code that
// may run beside the log-off should take a ControllerHold instead.
ResourceController* GlobalResourceCtrl::GetResourceController(int id)
{
    GlobalResourceCtrl* self = Instance();
    if (!self || self->m_bInvalid)
        return nullptr;
    ResourceController* controller = nullptr;
    {
        RecursiveLockGuard guard(self->m_csResourcesLock);
        if (id == RCID_USER_PLATFORM)
            controller = self->m_pUserPlatformCtrl;
        else if (id >= 0 && id < self->m_aResourceCtrls.size())
            controller = self->m_aResourceCtrls[id];
    }
    // Loading starts after the resources lock is released, so a slow load does not block other
    // threads' lookups. Validity is asked again because the registry may have been invalidated
    // since the first test.
    if (controller && !controller->GetLoadStatus(1) && IsGlobalResourceValid())
        controller->LateLoadResource(QString());
    return controller;
}

// Looks the controller up and takes the hold under one lock, so OnClear cannot close it between
// the two steps. For an unknown id or a controller already closing the hold stays empty, and
// callers must test it before use.
GlobalResourceCtrl::ControllerHold::ControllerHold(int id)
{
    GlobalResourceCtrl* self = Instance();
    if (!self || self->m_bInvalid)
        return;
    {
        RecursiveLockGuard guard(self->m_csResourcesLock);
        ResourceController* controller = nullptr;
        if (id == RCID_USER_PLATFORM)
            controller = self->m_pUserPlatformCtrl;
        else if (id >= 0 && id < self->m_aResourceCtrls.size())
            controller = self->m_aResourceCtrls[id];
        if (!controller || !self->TakeHold(controller))
            return;
        m_pController = controller;
        m_pRegistry = self;
    }
    // The hold is already taken here, so the log-off waits for a late load in progress, up to its
    // time limit.
    if (!m_pController->GetLoadStatus(1) && IsGlobalResourceValid())
        m_pController->LateLoadResource(QString());
}

// Adopts a hold the caller has already obtained from TakeHold and takes none itself. The
// destructor gives back exactly that one, so calling this without a successful TakeHold would
// release somebody else's entry.
GlobalResourceCtrl::ControllerHold::ControllerHold(
    ResourceController* controller, GlobalResourceCtrl* registry)
    : m_pController(controller)
    , m_pRegistry(registry)
{
}

GlobalResourceCtrl::ControllerHold::~ControllerHold()
{
    if (m_pController)
        m_pRegistry->GiveBackHold(m_pController);
}

// Refuses a controller that WaitForHolders has marked as closing, even to a thread that already
// holds it.
bool GlobalResourceCtrl::TakeHold(ResourceController* controller)
{
    RecursiveLockGuard guard(m_csResourcesLock);
    if (m_aClosingCtrls.contains(controller))
        return false;
    // One entry is added for each hold, so a thread that holds the controller twice appears twice
    // and must give it back twice.
    m_mHolds[controller].append(QThread::currentThreadId());
    return true;
}

void GlobalResourceCtrl::GiveBackHold(ResourceController* controller)
{
    RecursiveLockGuard guard(m_csResourcesLock);
    const auto held = m_mHolds.find(controller);
    if (held == m_mHolds.end())
        return;
    // Removes one entry of the calling thread: from A, A, B a release on A leaves A, B. A hold
    // must therefore be given back on the thread that took it, or its entry stays and the log-off
    // waits in vain.
    held.value().removeOne(QThread::currentThreadId());
    if (held.value().isEmpty())
        m_mHolds.erase(held);
}

// Marks the controller as closing first, so the number of holds can only fall, then polls until no
// other thread has one. The lock is released between rounds; otherwise GiveBackHold could not run
// and the wait would block itself.
void GlobalResourceCtrl::WaitForHolders(ResourceController* controller)
{
    {
        RecursiveLockGuard guard(m_csResourcesLock);
        m_aClosingCtrls.insert(controller);
    }
    const QDeadlineTimer deadline(RC_PANEL_LEAVE_TIMEOUT_MS);
    for (;;) {
        {
            RecursiveLockGuard guard(m_csResourcesLock);
            const QList<Qt::HANDLE> holders = m_mHolds.value(controller);
            // Holds of the waiting thread do not count, or it would wait for itself. On thread A
            // the holders A, A, B give 2 against 3 and the wait goes on; A, A gives 2 against 2
            // and ends it, as does an empty list.
            if (holders.count(QThread::currentThreadId()) == holders.size())
                return;
        }
        // A holder that never finishes must not stop the log-off: when the time is up a warning is
        // logged and the caller goes on to close the controller.
        if (deadline.hasExpired()) {
            qWarning("Log-off closes controller %d while a thread still holds it",
                controller->GetResourceControllerID());
            return;
        }
        QThread::msleep(PANEL_LEAVE_POLL_MS);
    }
}

// Returns null for an unknown id, for a store registered without an owner, and after
// DeRegisterDBCtrl, even though GetDBCtrl may still find the store. Unlike GetResourceController
// it starts no late load.
ResourceController* GlobalResourceCtrl::GetPostCtrl(int databaseID)
{
    GlobalResourceCtrl* self = Instance();
    if (!self || self->m_bInvalid)
        return nullptr;
    RecursiveLockGuard guard(self->m_csDBLock);
    return self->m_mDBOwners.value(databaseID, nullptr);
}

// Offers the command to the fixed slots in ascending id order until one returns non-zero.
// Controllers from index 50 on are not asked, nor is the user platform controller, which is not in
// the table.
int GlobalResourceCtrl::InterpretGUICommand(PANELVIEWMESSAGE* message, int* handled)
{
    GlobalResourceCtrl* self = Instance();
    if (!self)
        return 0;
    for (int id = 0; id < RC_FIXED_ID_COUNT; ++id) {
        ResourceController* controller = nullptr;
        {
            RecursiveLockGuard guard(self->m_csResourcesLock);
            if (id >= self->m_aResourceCtrls.size())
                break;
            controller = self->m_aResourceCtrls[id];
            // Held over the call, so that the log-off does not free it meanwhile.
            if (!controller || !self->TakeHold(controller))
                continue;
        }
        // Adopts the hold taken under the lock and gives it back at the end of each round,
        // including the early return.
        const ControllerHold hold(controller, self);
        if (controller->InterpretGUICommand(message, handled))
            return 1;
    }
    return 0;
}

int GlobalResourceCtrl::InterpretGUICommand(
    int command, Focusable* record, QList<Focusable*>* records, int* handled)
{
    PANELVIEWMESSAGE message;
    message.m_nCommand = command;
    message.m_pFocusable = record;
    message.m_pFocusables = records;
    return InterpretGUICommand(&message, handled);
}

// Enters the panel under its own id and, unless the controller id is -1, in that controller's
// list. With fill set it then sends the panel its first content. The result is 0 only when the
// panel was already listed for the controller; no second fill follows in that case.
long GlobalResourceCtrl::RegisterPanel(IIPanel* panel, int controllerID, int fill)
{
    GlobalResourceCtrl* self = Instance();
    if (!self || self->m_bInvalid || !panel)
        return 1;
    bool resourceAdded = false;
    {
        RecursiveLockGuard guard(self->m_csPanelsLock);
        int id = panel->GetIPanelID();
        if (id == -1 || self->m_mPanels.value(id, nullptr) != panel) {
            // A panel that brings an id nobody uses keeps it, which is how fixed ids such as 1
            // work. If another panel already has id 1, the newcomer gets the next free number,
            // beginning with 15.
            if (id == -1 || self->m_mPanels.contains(id)) {
                id = self->m_nNextPanelID++;
                panel->SetIPanelID(id);
            }
            self->m_mPanels.insert(id, panel);
            resourceAdded = controllerID != -1;
        }
    }
    // The panel is called with no lock held. The flag makes sure the controller is noted once:
    // here for a newly entered panel, or after the list entry below for a known one.
    if (resourceAdded)
        panel->AddRegisteredResource(controllerID);
    if (controllerID == -1)
        return 1;
    {
        RecursiveLockGuard guard(self->m_csPanelsLock);
        QList<IIPanel*>& list = self->m_mPanelLists[controllerID];
        if (list.contains(panel))
            return 0;
        list.append(panel);
    }
    if (!resourceAdded)
        panel->AddRegisteredResource(controllerID);

    if (!fill)
        return 1;
    const ControllerHold controller(controllerID);
    if (!controller)
        return 1;
    const int loaded
        = controller->IsRCReserved() ? controller->GetLoadStatus(0) : controller->GetLoadStatus(1);
    // The message lives on this stack and is gone after the return, so it has to be sent and not
    // posted. It goes to the new panel alone, not to the controller's other listeners.
    if (loaded) {
        PANELVIEWMESSAGE message;
        message.m_nResourceCtrlID = controllerID;
        message.m_nCommand = int(PVNM_FILL);
        panel->SendPanelMessage(PVNM_FILL, 0, reinterpret_cast<LPARAM>(&message));
    }
    return 1;
}

// With controller id -1 the panel leaves everything; otherwise it leaves one controller's list and
// stays reachable while another list still has it.
long GlobalResourceCtrl::DeRegisterPanel(IIPanel* panel, int controllerID)
{
    GlobalResourceCtrl* self = Instance();
    if (!self || !panel)
        return 0;
    const int panelID = panel->GetIPanelID();
    if (controllerID == -1) {
        {
            RecursiveLockGuard guard(self->m_csPanelsLock);
            // The id may meanwhile belong to another panel, whose entry must stay.
            if (self->m_mPanels.value(panelID, nullptr) == panel)
                self->m_mPanels.remove(panelID);
        }
        QList<int> ids;
        // The panel's own record decides which lists are searched, so each list entry must have
        // its matching AddRegisteredResource; a controller missing from that record would keep a
        // pointer to the panel.
        panel->GetRegisteredResources(&ids);
        {
            RecursiveLockGuard guard(self->m_csPanelsLock);
            for (int id : std::as_const(ids)) {
                auto it = self->m_mPanelLists.find(id);
                if (it != self->m_mPanelLists.end())
                    it->removeAll(panel);
            }
        }
        panel->ClearRegisteredResource();
        return 0;
    }
    qsizetype removed = 0;
    {
        RecursiveLockGuard guard(self->m_csPanelsLock);
        auto it = self->m_mPanelLists.find(controllerID);
        if (it != self->m_mPanelLists.end())
            removed = it->removeAll(panel);
        // A panel that still listens to other controllers stays reachable by its id.
        if (!self->IsPanelListed(panel) && self->m_mPanels.value(panelID, nullptr) == panel)
            self->m_mPanels.remove(panelID);
    }
    // Undoes one AddRegisteredResource for each list entry removed, outside the lock; a panel that
    // was not listed is not called.
    for (qsizetype i = 0; i < removed; ++i)
        panel->RemoveRegisteredResource(controllerID);
    return 0;
}

IIPanel* GlobalResourceCtrl::GetPanel(int panelID)
{
    GlobalResourceCtrl* self = Instance();
    if (!self || self->m_bInvalid)
        return nullptr;
    RecursiveLockGuard guard(self->m_csPanelsLock);
    return self->m_mPanels.value(panelID, nullptr);
}

// Returns false only when the controller has no list entry at all. An index out of range still
// gives the size along with a null panel, and callers pass -1 to ask for the size alone.
bool GlobalResourceCtrl::ReadPanelSlot(
    int controllerID, qsizetype index, IIPanel** panel, qsizetype* size)
{
    RecursiveLockGuard guard(m_csPanelsLock);
    const auto it = m_mPanelLists.constFind(controllerID);
    if (it == m_mPanelLists.constEnd())
        return false;
    *panel = index >= 0 && index < it->size() ? it->at(index) : nullptr;
    *size = it->size();
    return true;
}

qsizetype GlobalResourceCtrl::PanelListSize(int controllerID)
{
    RecursiveLockGuard guard(m_csPanelsLock);
    const auto it = m_mPanelLists.constFind(controllerID);
    return it == m_mPanelLists.constEnd() ? 0 : it->size();
}

bool GlobalResourceCtrl::IsPanelListed(IIPanel* panel)
{
    // DeRegisterPanel calls this with the panels lock already held, which works because the lock
    // is recursive.
    RecursiveLockGuard guard(m_csPanelsLock);
    for (const QList<IIPanel*>& list : std::as_const(m_mPanelLists)) {
        if (list.contains(panel))
            return true;
    }
    return false;
}

int GlobalResourceCtrl::SendRC2PanelMessage(
    ResourceController* sender, unsigned message, int kind, Focusable* record)
{
    return SendToPanels(sender, message, kind, record, nullptr, false);
}

int GlobalResourceCtrl::SendRC2PanelMessage_Multi(
    ResourceController* sender, unsigned message, int kind, QList<Focusable*>* records)
{
    return SendToPanels(sender, message, kind, nullptr, records, true);
}

// Calls the panels one after another on the calling thread and reads each slot afresh, as a
// handler may change the list. A single notification reports whether anyone was listed at the
// start, a multiple one whether anyone is listed at the end.
int GlobalResourceCtrl::SendToPanels(ResourceController* sender, unsigned message, int kind,
    Focusable* record, QList<Focusable*>* records, bool multi)
{
    GlobalResourceCtrl* self = Instance();
    // Updates are dropped while the application closes; added, deleted and closing notifications
    // still go out. PostToPanels has no such test.
    if (kind == PVNK_UPDATED && self && self->m_bClosing)
        return 0;
    if (!self || self->m_bInvalid || !sender)
        return 0;
    const int senderID = sender->GetResourceControllerID();
    IIPanel* panel = nullptr;
    qsizetype startSize = 0;
    if (!self->ReadPanelSlot(senderID, -1, &panel, &startSize))
        return 0;
    for (qsizetype i = 0; !self->m_bInvalid; ++i) {
        qsizetype before = 0;
        if (!self->ReadPanelSlot(senderID, i, &panel, &before) || i >= before)
            break;
        if (!panel)
            continue;
        // Built anew for every panel, so whatever one handler writes into it does not reach the
        // next.
        PANELVIEWMESSAGE note;
        note.m_nResourceCtrlID = senderID;
        note.m_nCommand = kind;
        note.m_pFocusable = record;
        note.m_pFocusables = records;
        panel->SendPanelMessage(message, 0, reinterpret_cast<LPARAM>(&note));
        if (multi)
            continue;
        // A panel that left the list in its handler must not make its neighbour be skipped.
        if (!StepBackOverLeftPanels(&i, before, self->PanelListSize(senderID)))
            break;
    }
    if (multi)
        return self->PanelListSize(senderID) > 0 ? 1 : 0;
    return startSize > 0 ? 1 : 0;
}

int GlobalResourceCtrl::PostRC2PanelMessage(
    ResourceController* sender, unsigned message, int kind, Focusable* record)
{
    return PostToPanels(sender, message, kind, record, nullptr, false);
}

int GlobalResourceCtrl::PostRC2PanelMessage_Multi(
    ResourceController* sender, unsigned message, int kind, QList<Focusable*>* records)
{
    return PostToPanels(sender, message, kind, nullptr, records, true);
}

// The posting counterpart of SendToPanels: it hands each panel a message to be handled later. The
// result tells whether panels are listed at the end, not whether a message was posted.
int GlobalResourceCtrl::PostToPanels(ResourceController* sender, unsigned message, int kind,
    Focusable* record, QList<Focusable*>* records, bool multi)
{
    GlobalResourceCtrl* self = Instance();
    if (!self || self->m_bInvalid || !sender)
        return 0;
    const int senderID = sender->GetResourceControllerID();
    IIPanel* first = nullptr;
    qsizetype startSize = 0;
    if (!self->ReadPanelSlot(senderID, -1, &first, &startSize))
        return 0;
    for (qsizetype i = 0;; ++i) {
        if (self->m_bInvalid && !multi)
            break;
        IIPanel* panel = nullptr;
        qsizetype before = 0;
        if (!self->ReadPanelSlot(senderID, i, &panel, &before) || i >= before)
            break;
        if (!panel || self->m_bInvalid)
            continue;
        // Each panel needs its own heap copy, because the message is read after this method has
        // returned and the panels finish with it at different times.
        auto copy = std::make_unique<PANELVIEWMESSAGE>();
        copy->m_nResourceCtrlID = senderID;
        copy->m_nCommand = kind;
        copy->m_pFocusable = record;
        copy->m_pFocusables = records;
        copy->m_bPosted = 1;
        // The address is taken before the move below, which empties this pointer. The object
        // itself does not move, so the address stays right.
        const LPARAM address = reinterpret_cast<LPARAM>(copy.get());
        // The window owns the copy once posted; a copy that cannot be posted is freed with
        // its record.
        panel->PostPanelMessage(
            message, 0, address, std::make_unique<PanelMessageRecord>(std::move(copy)));
        if (multi || message != PVNM_CONTROLLER_CLOSING)
            continue;
        IIPanel* unused = nullptr;
        qsizetype after = 0;
        if (!self->ReadPanelSlot(senderID, -1, &unused, &after)
            || !StepBackOverLeftPanels(&i, before, after))
            break;
    }
    return self->PanelListSize(senderID) > 0 ? 1 : 0;
}

// Gives the store an id if it has none, then records store and owner under it. Returns 1 once
// registered, and 0 without a valid registry or a store.
long GlobalResourceCtrl::RegisterDBCtrl(ABrixDB* database, ResourceController* owner)
{
    GlobalResourceCtrl* self = Instance();
    if (!self || self->m_bInvalid || !database)
        return 0;
    RecursiveLockGuard guard(self->m_csDBLock);
    // Example: with 4 as the next id, a store that brings 6 raises it to 7, while one that brings
    // 2 leaves it at 4.
    int id = database->GetDBID();
    if (id == -1) {
        self->RegisterNewDB(database, owner, 0);
        database->updateDBHeader();
        // Read again because RegisterNewDB has just changed it; the entries below must use the new
        // id.
        id = database->GetDBID();
    } else if (self->m_nLastDBID <= id) {
        // The value is the next id to hand out, so it must pass every id in use.
        self->m_nLastDBID = id + 1;
    }
    // A post store that meets a store of another owner under its id moves to a new id.
    if (self->m_mDBOwners.value(id, nullptr) && owner && !owner->IsRCReserved()) {
        self->RegisterNewDB(database, owner, 0);
        database->updateDBHeader();
        id = database->GetDBID();
    }
    self->m_mDBOwners.insert(id, owner);
    // With a reserved owner, or none, the newcomer takes over an occupied id. The store it
    // displaces is set aside, so that ClearDBRegisteries still deletes it.
    ABrixDB*& entry = self->m_mDBs[id];
    if (entry && entry != database)
        self->m_aReplacedDBs.append(entry);
    // A store that was displaced earlier and now returns must not count as replaced while it is in
    // use.
    self->m_aReplacedDBs.removeAll(database);
    entry = database;
    return 1;
}

void GlobalResourceCtrl::RegisterNewDB(ABrixDB* database, ResourceController*, int)
{
    if (!database)
        return;
    RecursiveLockGuard guard(m_csDBLock);
    // -1 means no id was handed out yet, so numbering begins at 0 and the following store gets 1.
    const int id = m_nLastDBID == -1 ? 0 : m_nLastDBID;
    database->SetDBID(id, 1);
    m_nLastDBID = id + 1;
}

// Forgets only the owner. GetDBCtrl still finds the store, and the registry still deletes it in
// ClearDBRegisteries.
long GlobalResourceCtrl::DeRegisterDBCtrl(ABrixDB* database)
{
    GlobalResourceCtrl* self = Instance();
    if (!self || !database)
        return 0;
    RecursiveLockGuard guard(self->m_csDBLock);
    self->m_mDBOwners.remove(database->GetDBID());
    return 1;
}

// Deletes no store: it drops the owner entry like DeRegisterDBCtrl, but only while the registry is
// valid.
void GlobalResourceCtrl::DeleteDBCache(ABrixDB* database)
{
    GlobalResourceCtrl* self = Instance();
    if (!self || self->m_bInvalid || !database)
        return;
    RecursiveLockGuard guard(self->m_csDBLock);
    const int id = database->GetDBID();
    if (self->m_mDBOwners.value(id, nullptr))
        self->m_mDBOwners.remove(id);
}

// The registry owns the store, so callers must not delete it, nor use it after ClearDBRegisteries.
ABrixDB* GlobalResourceCtrl::GetDBCtrl(int databaseID)
{
    GlobalResourceCtrl* self = Instance();
    if (!self || self->m_bInvalid)
        return nullptr;
    RecursiveLockGuard guard(self->m_csDBLock);
    return self->m_mDBs.value(databaseID, nullptr);
}

// Empties the tables under the store lock and deletes the stores after releasing it, so a store's
// destructor may call the registry without finding half-cleared tables.
void GlobalResourceCtrl::ClearDBRegisteries()
{
    QList<ABrixDB*> databases;
    {
        RecursiveLockGuard guard(m_csDBLock);
        // Set before the first store is deleted: a record released during the deletion asks
        // AreDBsCleared and then skips its save.
        m_bDBsCleared = 1;
        // The replaced ones first: the store object in use has the last word on its file.
        databases = std::exchange(m_aReplacedDBs, {});
        databases += std::exchange(m_mDBs, {}).values();
        m_mDBOwners.clear();
    }
    // A store that was registered under two ids is still deleted once.
    QSet<ABrixDB*> deleted;
    for (ABrixDB* database : std::as_const(databases)) {
        if (database && !deleted.contains(database)) {
            deleted.insert(database);
            delete database;
        }
    }
}

// Without a registry the answer is 1, so late releases of records do not try to save.
int GlobalResourceCtrl::AreDBsCleared()
{
    GlobalResourceCtrl* self = Instance();
    return self ? self->m_bDBsCleared.load() : 1;
}

int GlobalResourceCtrl::GetLastDBID()
{
    // The next store id lives in the settings, so it survives a restart.
    if (Preferences::GetCurrentPreferences())
        return Preferences::GetCurrentPreferencesIntValue(Setting::LastDBID);
    GlobalResourceCtrl* self = Instance();
    if (!self)
        return -1;
    RecursiveLockGuard guard(self->m_csDBLock);
    return self->m_nLastDBID;
}

// The settings are written even when no registry exists; the member is kept in step for
// RegisterNewDB, which reads only that.
void GlobalResourceCtrl::SetLastDBID(int id)
{
    Preferences::SetCurrentPreferencesIntValue(Setting::LastDBID, id);
    GlobalResourceCtrl* self = Instance();
    if (!self)
        return;
    RecursiveLockGuard guard(self->m_csDBLock);
    self->m_nLastDBID = id;
}

// Without a registry this answers 0, the opposite of AreDBsCleared: it reports a closing in
// progress, not a finished one.
int GlobalResourceCtrl::IsRavlinClosing()
{
    GlobalResourceCtrl* self = Instance();
    return self ? self->m_bClosing.load() : 0;
}

void GlobalResourceCtrl::SetRavlinClosing(int closing)
{
    if (GlobalResourceCtrl* self = Instance())
        self->m_bClosing = closing;
}

// Reaches every controller in the table, post stores and downloads included. The resources lock is
// held over the calls, so a StartClosingResourceCtrl that waited for a thread needing this lock
// would hang.
void GlobalResourceCtrl::StartClosingResources()
{
    RecursiveLockGuard guard(m_csResourcesLock);
    for (ResourceController* controller : std::as_const(m_aResourceCtrls)) {
        if (controller)
            controller->StartClosingResourceCtrl();
    }
}

// Closes the fixed controllers in ascending id order, then clears the panels and, if no controller
// is left, the stores. As long as one table entry remains the stores are kept and AreDBsCleared
// stays 0.
long GlobalResourceCtrl::OnClear()
{
    // Closing may end a controller's thread, which deregisters it, and may free the
    // controllers it owns: no lock is held while one closes, and each slot is read afresh.
    for (qsizetype i = 0;; ++i) {
        ResourceController* controller = nullptr;
        {
            RecursiveLockGuard guard(m_csResourcesLock);
            if (i >= m_aResourceCtrls.size())
                break;
            controller = m_aResourceCtrls[i];
            // Controllers of another type and the download controller are not closed here; their
            // slots stay filled until they deregister themselves.
            if (!controller || controller->GetResourceControllerType() != RCTYPE_FIXED
                || controller->GetResourceControllerID() == RCID_DOWNLOADS)
                continue;
        }
        // A thread that holds it finishes its call first; no new hold is given out.
        WaitForHolders(controller);
        controller->CloseResourceCtrl();
        RecursiveLockGuard guard(m_csResourcesLock);
        // The controller may be freed by now, so only its address is compared and nothing is read
        // through it.
        if (i < m_aResourceCtrls.size() && m_aResourceCtrls[i] == controller)
            m_aResourceCtrls[i] = nullptr;
        // Its address may be given to a controller made later.
        m_aClosingCtrls.remove(controller);
    }
    RecursiveLockGuard guard(m_csResourcesLock);
    {
        // The panels lock is taken inside the resources lock. Code that needs both must keep this
        // order, or two threads could block each other.
        RecursiveLockGuard panelsGuard(m_csPanelsLock);
        m_nNextPanelID = PANELID_FIRST_FREE;
    }
    // A post store or the download controller still closing writes through its store.
    if (IsAllResourcesClosed())
        ClearDBRegisteries();
    {
        RecursiveLockGuard panelsGuard(m_csPanelsLock);
        m_mPanelLists.clear();
        m_mPanels.clear();
    }
    // Lets InitializeGlobalResourceCtrl run again on this same object for the next start.
    g_bGlobalResourceCtrlLoaded = 0;
    return 0;
}

// Looks at the whole table, not only the fixed ids. The user platform controller is not in it and
// does not count. Without a registry the answer is 0, not 1.
int GlobalResourceCtrl::IsAllResourcesClosed()
{
    GlobalResourceCtrl* self = Instance();
    if (!self)
        return 0;
    RecursiveLockGuard guard(self->m_csResourcesLock);
    for (ResourceController* controller : std::as_const(self->m_aResourceCtrls)) {
        if (controller)
            return 0;
    }
    return 1;
}

// Gives one text per controller still in the table; an open download controller, id 3 and a fixed
// type, reads "3 (type 0)".
QStringList GlobalResourceCtrl::DescribeOpenResources()
{
    QStringList open;
    GlobalResourceCtrl* self = Instance();
    if (!self)
        return open;
    RecursiveLockGuard guard(self->m_csResourcesLock);
    for (ResourceController* controller : std::as_const(self->m_aResourceCtrls)) {
        if (controller)
            open.append(QStringLiteral("%1 (type %2)")
                            .arg(controller->GetResourceControllerID())
                            .arg(controller->GetResourceControllerType()));
    }
    return open;
}

// The guarded pointers turn null when a thread object is destroyed, so a caller can keep the list
// after the lock is released but must test each entry before use.
QList<QPointer<QThread>> GlobalResourceCtrl::GetResourceThreads()
{
    QList<QPointer<QThread>> threads;
    GlobalResourceCtrl* self = Instance();
    if (!self)
        return threads;
    RecursiveLockGuard guard(self->m_csResourcesLock);
    for (ResourceController* controller : std::as_const(self->m_aResourceCtrls)) {
        ControllerThread* thread = controller ? controller->GetResourceThread() : nullptr;
        if (thread && thread->GetQThread())
            threads.append(thread->GetQThread());
    }
    return threads;
}

void GlobalResourceCtrl::SetAllResourcesLoadedAtStartUp()
{
    if (GlobalResourceCtrl* self = Instance())
        self->m_bAllLoadedAtStartUp = 1;
}

void GlobalResourceCtrl::SetGlobalLumPath(const QString& folder)
{
    GlobalResourceCtrl* self = Instance();
    if (!self)
        return;
    RecursiveLockGuard guard(self->m_csResourcesLock);
    self->m_sLumPath = folder;
}

QString GlobalResourceCtrl::GetGlobalLumPath()
{
    GlobalResourceCtrl* self = Instance();
    if (!self)
        return QString();
    // The copy is made under the lock, so a folder being set on another thread cannot be read
    // halfway.
    RecursiveLockGuard guard(self->m_csResourcesLock);
    return self->m_sLumPath;
}

// Only the exact text 1 switches it on; a missing entry falls back to 0, and other text such as
// "true" counts as 0 too.
int GlobalResourceCtrl::UseGecko()
{
    return ProfileStore::GetProfileString(
               QLatin1String(PROFILE_APP_SECTION), QStringLiteral("UseGecko"), QStringLiteral("0"))
            == QLatin1String("1")
        ? 1
        : 0;
}

void GlobalResourceCtrl::SetUseGecko(int useGecko)
{
    // Without an application object nothing is written and the stored choice stays as it was.
    if (!QCoreApplication::instance())
        return;
    ProfileStore::WriteProfileString(QLatin1String(PROFILE_APP_SECTION), QStringLiteral("UseGecko"),
        useGecko ? QStringLiteral("1") : QStringLiteral("0"));
}

QString GlobalResourceCtrl::GetMyDocumentsFolder()
{
    return Folders::DocumentsFolder();
}
