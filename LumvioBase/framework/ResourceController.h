#pragma once

#include "LumvioBaseExport.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>

class ContentFilter;
class ControllerThread;
class Focusable;
class ResourceControllerImpl;
struct PANELVIEWMESSAGE;

// The change record a child controller or tree record hands to its parent controller.
// The controllers library fills and reads the fields after the first.
struct LUMVIOBASE_EXPORT _struct_RESCTRLNOTIFMSG {
    // The controller that passes the record on.
    int m_nResourceCtrlID = -1;
    // 1 insert, 2 delete, 4 update; 0x100 a store has loaded.
    int m_iChangeKind = 0;
    int m_iFlags = 0;
    // Records that left the highlights.
    int m_iCount = 0;
    QString m_sText;
    // The records concerned, in order; not owned.
    QList<Focusable*> m_aFocusables;
    // Status of each record before an update.
    QHash<Focusable*, int> m_mPrevStatus;
    int m_iUnreadAdded = 0;
    int m_iUnreadRemoved = 0;
    int m_iClearMask = 0;
    int m_iSetMask = 0;
};

// Per-day counts with the records behind them, merged into a parent's change record.
struct LUMVIOBASE_EXPORT _struct_CALDAYINFO {
    qint16 m_iFirstCount = 0;
    qint16 m_iSecondCount = 0;
    QList<Focusable*> m_aFocusables;

    // Adds the other's counts; its records join this list when both its counts are 0 or
    // more, and otherwise leave it.
    void UpdateCalDayInfo(const _struct_CALDAYINFO* other, int unused);
};

// The base of every model-side component: an id in the registry, a reference count, a
// lock, an optional thread of its own, its records with an index by GUID text, GUID
// generation and load and close state. The defaults do little, so subclasses override
// only what they need.
class LUMVIOBASE_EXPORT ResourceController {
public:
    ResourceController();
    // Waits for any current holder of the lock.
    virtual ~ResourceController();
    ResourceController(const ResourceController&) = delete;
    ResourceController& operator=(const ResourceController&) = delete;

    virtual int GetLoadStatus(int countRecords);
    virtual void SetLoaded(int loaded);
    virtual Focusable* GenerateFocusable(int kind);
    virtual int LoadRelatedRelations();
    // Nonzero when the controller accepted the command.
    virtual int InterpretGUICommand(PANELVIEWMESSAGE* message, int* handled);
    virtual int RegisterFocusable(Focusable* record, int listOnly, int replace);
    virtual int DeRegisterFocusable(Focusable* record, int* released, int force);
    // 1 when this was the last reference: the controller is gone, or its thread was told
    // to end and disposes of it.
    virtual int Release(int* unused = nullptr);
    virtual void Reserve();
    virtual void UpdateMsg(_struct_RESCTRLNOTIFMSG* message);
    virtual void DeleteMsg(_struct_RESCTRLNOTIFMSG* message);
    virtual int InsertMsg(_struct_RESCTRLNOTIFMSG* message);
    virtual void UpdateFocusable(Focusable* record, int flags);
    virtual void DeleteFocusable(Focusable* record, int notify);
    virtual int AddFocusable(Focusable* record);
    virtual void RefreshFocusables(Focusable* record, QList<Focusable*>* records);
    virtual void SuspendFocusable(Focusable* record);
    virtual void AwakeFocusable(Focusable* record);
    virtual Focusable* CheckFocusable(const QString& guid, int scan);
    virtual Focusable* GetFocusable_wID(int id);
    virtual int AddExternalGUID(const QString& guid, Focusable* record);
    virtual void OnUpdateResourceCtrl(_struct_RESCTRLNOTIFMSG* message);
    virtual void UpdateParentResourceCtrl(_struct_RESCTRLNOTIFMSG* message);
    virtual void LoadResources(const QString& argument);
    virtual void LateLoadResource(const QString& argument);
    virtual void CloseResourceCtrl();
    virtual void StartClosingResourceCtrl();
    virtual int IsResourceCtrlClosed();
    virtual void PerformMaintenance(int key);
    virtual int GetIntStatistic(int key);
    virtual void LockResource();
    virtual void UnLockResource();
    virtual void GetFocusables_wFilter(QList<Focusable*>* records, ContentFilter* filter);
    virtual void GetNewFocusables_wFilter(QList<Focusable*>* records, ContentFilter* filter);
    virtual int GetResourceControllerID();
    virtual void SetResourceControllerID(int id);
    virtual QString GetAvailableGUID();

    // A controller with a thread of its own is ended through it rather than deleted.
    void SetThreadResource(ControllerThread* thread);
    ControllerThread* GetResourceThread() const;
    int GetResourceControllerType() const;
    void SetResourceControllerType(int type);
    // 1 for a fixed-id controller.
    int IsRCReserved() const;
    void SetParentResourceCtrl(ResourceController* parent);
    ResourceController* GetParentResourceCtrl() const;
    void SetParentGUID(const QString& guid);
    QString GetParentGUID() const;
    void SetRunningPath(const QString& path);
    QString GetRunningPath() const;
    void SetRunningFile(const QString& file);
    QString GetRunningFile() const;
    QString GetDBName() const;
    // Both load the records first when the controller is not loaded yet.
    QList<Focusable*>& GetFocusables();
    QList<Focusable*>* GetFocusablesPtr();
    // Room for that many more records in the list and the GUID index, so that a load of a
    // known size grows neither, and for room more in the list alone (a hash keeps spare
    // room of its own).
    void ReserveFocusables(qsizetype count, qsizetype room = 0);
    void SetFirstValidIDForGUID(int number);
    int GetFirstValidIDForGUID() const;
    void UpdateLastUsedGUID(int number);
    int GetLastUsedGUID() const;
    // 0 switches GUID generation to handing out the lowest free number.
    void UseIncrementalIDs(int incremental);

private:
    void MarkGUIDNumberUsed(int number);

    std::unique_ptr<ResourceControllerImpl> m_pImpl;
};

// Holds a controller's own lock while in scope.
class ResourceLock {
public:
    explicit ResourceLock(ResourceController* controller)
        : m_pController(controller)
    {
        m_pController->LockResource();
    }
    ~ResourceLock() { m_pController->UnLockResource(); }
    ResourceLock(const ResourceLock&) = delete;
    ResourceLock& operator=(const ResourceLock&) = delete;

private:
    ResourceController* m_pController;
};
