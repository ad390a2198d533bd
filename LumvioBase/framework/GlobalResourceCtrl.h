#pragma once

#include "LumvioBaseExport.h"
#include "platform/Locks.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>

class ABrixDB;
class Focusable;
class GlobalRelationsCtrl;
class IIPanel;
class RavlinManager;
class ResourceController;
struct PANELVIEWMESSAGE;

// 1 while the registry is initialised; cleared when it is cleared or destroyed.
extern LUMVIOBASE_EXPORT std::atomic<int> g_bGlobalResourceCtrlLoaded;

// The one process-wide registry of controllers (by controller id), panels (by panel id
// and by the controllers they listen to) and record stores (by database id with their
// owners). It dispatches GUI commands to the controllers, fans controller notifications
// out to panels, and carries the closing flag. The static operations reach the one
// instance and answer 0, null or an empty text while there is none.
class LUMVIOBASE_EXPORT GlobalResourceCtrl {
public:
    // Destroying the registry clears the published instance; the next
    // GetGlobalResourceCtrl makes a new one.
    virtual ~GlobalResourceCtrl();
    GlobalResourceCtrl(const GlobalResourceCtrl&) = delete;
    GlobalResourceCtrl& operator=(const GlobalResourceCtrl&) = delete;

    // Creates the instance on the first call.
    static GlobalResourceCtrl* GetGlobalResourceCtrl();
    // The record kinds, created with the registry and deleted with it.
    GlobalRelationsCtrl* GetGlobalRelationsCtrl() const { return m_pRelationsCtrl; }
    static void InitializeGlobalResourceCtrl();
    static int IsGlobalResourceValid();
    // From now on lookups find nothing, registrations are refused and notifications stop.
    static void InvalidateGlobalResources();

    static long RegisterResourceCtrl(ResourceController* controller);
    static long DeRegisterResourceCtrl(ResourceController* controller);
    // The controller with that id; only safe on a thread the log-off cannot overlap (the
    // controller is freed at log-off). Other threads take a ControllerHold.
    static ResourceController* GetResourceController(int id);

    // A controller looked up as GetResourceController does, held while in scope: the
    // log-off closes and frees a fixed-id controller only once no hold on it is left,
    // and no hold is given out from the moment it starts closing it. Empty when there
    // is no such controller or it is closing.
    class LUMVIOBASE_EXPORT ControllerHold {
    public:
        explicit ControllerHold(int id);
        ~ControllerHold();
        ControllerHold(const ControllerHold&) = delete;
        ControllerHold& operator=(const ControllerHold&) = delete;

        ResourceController* Get() const { return m_pController; }
        ResourceController* operator->() const { return m_pController; }
        explicit operator bool() const { return m_pController != nullptr; }

    private:
        friend class GlobalResourceCtrl;
        ControllerHold(ResourceController* controller, GlobalResourceCtrl* registry);
        ResourceController* m_pController = nullptr;
        GlobalResourceCtrl* m_pRegistry = nullptr;
    };
    static ResourceController* GetPostCtrl(int databaseID);

    // Offers the command to the fixed-id controllers in id order; 1 when one accepted it.
    static int InterpretGUICommand(PANELVIEWMESSAGE* message, int* handled);
    static int InterpretGUICommand(
        int command, Focusable* record, QList<Focusable*>* records, int* handled);

    // 0 only when the panel was already registered on that controller.
    static long RegisterPanel(IIPanel* panel, int controllerID, int fill);
    static long DeRegisterPanel(IIPanel* panel, int controllerID);
    static IIPanel* GetPanel(int panelID);

    // Direct notification of every panel registered on the sender, on this thread.
    static int SendRC2PanelMessage(
        ResourceController* sender, unsigned message, int kind, Focusable* record);
    static int SendRC2PanelMessage_Multi(
        ResourceController* sender, unsigned message, int kind, QList<Focusable*>* records);
    // Posts one heap copy per panel to the panel's window, which owns it from then on.
    static int PostRC2PanelMessage(
        ResourceController* sender, unsigned message, int kind, Focusable* record);
    static int PostRC2PanelMessage_Multi(
        ResourceController* sender, unsigned message, int kind, QList<Focusable*>* records);

    static long RegisterDBCtrl(ABrixDB* database, ResourceController* owner);
    void RegisterNewDB(ABrixDB* database, ResourceController* owner, int unused);
    static long DeRegisterDBCtrl(ABrixDB* database);
    static void DeleteDBCache(ABrixDB* database);
    static ABrixDB* GetDBCtrl(int databaseID);
    // Deletes every registered store object.
    void ClearDBRegisteries();
    static int AreDBsCleared();
    // The last database id handed out; -1 before the first.
    static int GetLastDBID();
    static void SetLastDBID(int id);

    static int IsRavlinClosing();
    static void SetRavlinClosing(int closing);
    void StartClosingResources();
    // Closes the fixed-id controllers but the download controller, then empties the
    // panel tables, and the database table once no controller is left that may still
    // write through it (else the caller clears it when they have gone).
    long OnClear();
    static int IsAllResourcesClosed();
    // The controllers still registered, each as "id (type)", and the threads of those
    // that run one, for waiting until they have ended too.
    static QStringList DescribeOpenResources();
    static QList<QPointer<QThread>> GetResourceThreads();
    static void SetAllResourcesLoadedAtStartUp();

    static void SetGlobalLumPath(const QString& folder);
    static QString GetGlobalLumPath();
    static int UseGecko();
    static void SetUseGecko(int useGecko);
    static QString GetMyDocumentsFolder();

private:
    GlobalResourceCtrl();

    // The panel at the index of the controller's list and the list's size, read under
    // the panels lock; false when the list is gone.
    bool ReadPanelSlot(int controllerID, qsizetype index, IIPanel** panel, qsizetype* size);
    qsizetype PanelListSize(int controllerID);
    bool IsPanelListed(IIPanel* panel);
    static int SendToPanels(ResourceController* sender, unsigned message, int kind,
        Focusable* record, QList<Focusable*>* records, bool multi);
    static int PostToPanels(ResourceController* sender, unsigned message, int kind,
        Focusable* record, QList<Focusable*>* records, bool multi);
    // Under m_csResourcesLock: a hold on the controller, unless it is closing.
    bool TakeHold(ResourceController* controller);
    void GiveBackHold(ResourceController* controller);
    // Marks the controller closing and waits until the holds of other threads on it have
    // ended (for a while: a hold kept by a stuck thread does not stop the log-off). A
    // hold of the closing thread itself cannot end meanwhile and is not waited for.
    void WaitForHolders(ResourceController* controller);

    QList<ResourceController*> m_aResourceCtrls;
    QHash<int, ResourceController*> m_mDBOwners;
    QHash<int, ABrixDB*> m_mDBs;
    // Store objects another one replaced under their id: records read through them may
    // still use them, so they are freed with the rest when the stores are cleared.
    QList<ABrixDB*> m_aReplacedDBs;
    QHash<int, QList<IIPanel*>> m_mPanelLists;
    QHash<int, IIPanel*> m_mPanels;
    // Under m_csResourcesLock: the holds on each held controller (by the thread that took
    // each), and the controllers that are closing.
    QHash<ResourceController*, QList<Qt::HANDLE>> m_mHolds;
    QSet<ResourceController*> m_aClosingCtrls;
    QString m_sLumPath;
    std::atomic<int> m_bInvalid { 0 };
    std::atomic<int> m_bAllLoadedAtStartUp { 0 };
    std::atomic<int> m_bClosing { 0 };
    std::atomic<int> m_bDBsCleared { 0 };
    int m_nNextPanelID = 15;
    int m_nLastDBID = -1;
    ResourceController* m_pUserPlatformCtrl = nullptr;
    RavlinManager* m_pRavlinManager = nullptr;
    GlobalRelationsCtrl* m_pRelationsCtrl = nullptr;
    RecursiveLock m_csDBLock;
    RecursiveLock m_csResourcesLock;
    // Guards the panel map and the panel lists, which any thread reads and changes; it
    // is never held while a panel is called.
    RecursiveLock m_csPanelsLock;
};
