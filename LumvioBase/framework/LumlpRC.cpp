/*
 * Keeps the help records in memory and answers queries on them. Start creates the controller once;
 * its constructor sets the running folder and file, registers the controller and calls
 * LoadResources, which opens the store through LoadDB, reads it slot by slot and registers each
 * readable record. The static queries reach the controller through one atomic pointer and walk its
 * registered records; with a null pointer they add nothing. CloseResourceCtrl and the destructor
 * both go through ReleaseRecords and DeRegisterStores, and the load status turns a second
 * ReleaseRecords into a no-op.
 */
#include "framework/LumlpRC.h"

#include "database/ABrixDB.h"
#include "database/DBTaskItem.h"
#include "database/RelationIds.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/HelpItem.h"
#include "framework/LibraryEntry.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <atomic>

namespace {
std::atomic<LumlpRC*> g_pHelpCtrl { nullptr };

const QString HelpFolderName = QStringLiteral("Help");
const QString HelpStoreName = QStringLiteral("HelpSections");
constexpr int HelpStoreUnused = 50;
}

LumlpRC::LumlpRC()
{
    g_pHelpCtrl = this;
    // Folder and file must be set before LoadResources below, because LoadDB builds the store's
    // path from them.
    SetRunningPath(GlobalResourceCtrl::GetGlobalLumPath() + u'/' + HelpFolderName);
    SetRunningFile(HelpStoreName);
    SetResourceControllerID(RCID_HELP);
    GlobalResourceCtrl::RegisterResourceCtrl(this);
    // The loader takes no folder: the store lives in the controller's running folder.
    LoadResources(QString());
}

LumlpRC::~LumlpRC()
{
    LockResource();
    // Cleared before the records go, so that a static query made from here on finds no controller
    // and returns.
    g_pHelpCtrl = nullptr;
    for (Focusable* tip : std::as_const(m_aTips)) {
        tip->Release(nullptr);
        tip->ReleaseHeader(RCID_HELP);
    }
    m_aTips.clear();
    ReleaseRecords();
    // The registry owns the store objects and deletes them when it is cleared.
    DeRegisterStores();
    GlobalResourceCtrl::DeRegisterResourceCtrl(this);
    UnLockResource();
}

void LumlpRC::Start()
{
    if (g_pHelpCtrl.load())
        return;
    auto* controller = new LumlpRC;
    // Returns at once when the constructor has already opened the store.
    controller->LoadDB();
}

LumlpRC* LumlpRC::GetHelpCtrl()
{
    return g_pHelpCtrl.load();
}

void LumlpRC::ProvideHelpStore()
{
    const QString store = GetRunningPath() + u'/' + HelpStoreName + QStringLiteral(".kdb");
    // A store that is already there is never replaced by the shipped one.
    if (QFile::exists(store))
        return;
    const QString shipped
        = GetModuleFolder() + u'/' + HelpFolderName + u'/' + HelpStoreName + QStringLiteral(".kdb");
    if (!QFile::exists(shipped))
        return;
    QDir().mkpath(GetRunningPath());
    // The shipped file is read-only; the copy must be writable like every store.
    if (QFile::copy(shipped, store))
        QFile::setPermissions(store, QFile::ReadOwner | QFile::WriteOwner);
}

void LumlpRC::LoadDB()
{
    if (m_pHelpDB || !GlobalResourceCtrl::IsGlobalResourceValid())
        return;
    ProvideHelpStore();
    // ProvideHelpStore makes the folder only when it has a file to copy, so it is made here for
    // the other cases.
    QDir().mkpath(GetRunningPath());
    auto* store = new ABrixDB(GetRunningPath(), GetRunningFile(), HelpStoreUnused, 0);
    store->SetDBID(RCID_HELP, 1);
    // A store the registry refuses still belongs to this method and is deleted here; m_pHelpDB
    // stays null, so a later call can try again.
    if (!GlobalResourceCtrl::RegisterDBCtrl(store, this)) {
        delete store;
        return;
    }
    m_pHelpDB = store;
}

void LumlpRC::LoadResources(const QString&)
{
    if (GetLoadStatus(1))
        return;
    if (!m_pHelpDB)
        LoadDB();
    SetLoaded(1);
    if (!m_pHelpDB)
        return;
    int highest = HELP_FIRST_ID;
    DBTaskItem task;
    task.m_bAllFields = 1;
    // The one task object serves the whole loop and carries the slot index from read to read. Each
    // pass needs a new item because a registered one stays in use. The loop ends at the first
    // failure that is not DBERR_READ.
    for (;;) {
        auto* item = new HelpItem(1);
        if (!m_pHelpDB->readFocusableSlot(item, nullptr, &task)) {
            delete item;
            if (m_pHelpDB->GetLastDBErrorMsgCode() != ABrixDB::DBERR_READ)
                break;
            // An unreadable record gives its slot back; the rest still loads.
            HelpItem broken(1);
            broken.SetDBSlotIndex(task.m_iSlotIndex);
            m_pHelpDB->deleteFocusableSlot(&broken, nullptr, nullptr);
            continue;
        }
        if (!RegisterFocusable(item, 0, 0)) {
            delete item;
            continue;
        }
        highest = qMax(highest, item->GetFocusableID());
        // This reservation is given back by ReleaseRecords.
        item->Reserve();
    }
    // Raises the last used id to the highest one loaded, so that new ids start above the stored
    // records. With ids 120 and 135 loaded and 130 last used, it becomes 135; with 140 last used,
    // it stays.
    if (GetLastUsedGUID() < highest)
        UpdateLastUsedGUID(highest);
}

int LumlpRC::InterpretGUICommand(PANELVIEWMESSAGE*, int*)
{
    return 0;
}

Focusable* LumlpRC::GetFocusable_wID(int id)
{
    // Records are looked up by a text key of controller and id: with 13 for RCID_HELP, id 42 gives
    // "R13_G42".
    return CheckFocusable(QStringLiteral("R%1_G%2").arg(RCID_HELP).arg(id), 0);
}

void LumlpRC::UpdateFocusable(Focusable* record, int notify)
{
    if (!record)
        return;
    record->UpdateNeeded();
    record->SaveFocusable();
    if (notify)
        GlobalResourceCtrl::SendRC2PanelMessage(this, PVNM_NODE_UPDATED, PVNK_UPDATED, record);
}

void LumlpRC::DeleteFocusable(Focusable* record, int notify)
{
    if (!record)
        return;
    // The qualified call runs the Focusable version itself, even where the record's class
    // overrides it.
    if (record->IsSavable())
        record->Focusable::DeleteFocusable();
    if (record->GetFocusableRelation() == RELATION_TIP)
        m_aTips.removeAll(record);
    // The panels are told before the record is deregistered, while the pointer they get is still a
    // registered record.
    if (notify)
        GlobalResourceCtrl::SendRC2PanelMessage(this, PVNM_NODE_DELETED, PVNK_DELETED, record);
    DeRegisterFocusable(record, nullptr, 0);
}

void LumlpRC::CloseResourceCtrl()
{
    ResourceController::CloseResourceCtrl();
    ReleaseRecords();
    DeRegisterStores();
    GlobalResourceCtrl::DeRegisterResourceCtrl(this);
    Release();
}

void LumlpRC::ReleaseRecords()
{
    if (!GetLoadStatus(0))
        return;
    // Walks a copy, so that deregistering a record inside the loop cannot disturb the iteration.
    const QList<Focusable*> records = *GetFocusablesPtr();
    for (Focusable* record : records) {
        record->Release(nullptr);
        DeRegisterFocusable(record, nullptr, 0);
    }
    SetLoaded(0);
}

void LumlpRC::DeRegisterStores()
{
    for (ABrixDB* store : { m_pHelpDB, m_pTipsDB }) {
        if (store)
            GlobalResourceCtrl::DeRegisterDBCtrl(store);
    }
}

// Appends to the caller's list without clearing it. The relation is checked before the cast to
// HelpItem, and parentage is decided by comparing GUIDs.
void LumlpRC::GetItemsUnder(Focusable* section, int relation, QList<HelpItem*>* items)
{
    LumlpRC* self = g_pHelpCtrl.load();
    if (!self || !section || !items || section->GetFocusableRelation() != RELATION_HELPSECTION)
        return;
    const QString guid = section->GetGUID();
    for (Focusable* record : self->GetFocusables()) {
        if (record->GetFocusableRelation() != relation)
            continue;
        auto* item = static_cast<HelpItem*>(record);
        if (item->GetParentHelpItemGUID() == guid)
            items->append(item);
    }
}

void LumlpRC::GetHelpSectionsUnder(Focusable* section, QList<HelpItem*>* sections)
{
    GetItemsUnder(section, RELATION_HELPSECTION, sections);
}

void LumlpRC::GetHelpTopicsUnder(Focusable* section, QList<HelpItem*>* topics)
{
    GetItemsUnder(section, RELATION_HELPTOPIC, topics);
}

void LumlpRC::GetHowTos(QList<Focusable*>* records)
{
    LumlpRC* self = g_pHelpCtrl.load();
    if (!self || !records)
        return;
    for (Focusable* record : self->GetFocusables()) {
        if (record->GetFocusableStatus() & HELP_STATUS_HOWTO)
            records->append(record);
    }
}

void LumlpRC::GetAllTags(QStringList* tags)
{
    LumlpRC* self = g_pHelpCtrl.load();
    if (!self || !tags)
        return;
    // Starts from the tags the caller already has, so these are not added twice and new ones keep
    // the order in which they are found: a list with "a" and a record tagged "a", "b" gain only
    // "b".
    QSet<QString> seen(tags->cbegin(), tags->cend());
    for (Focusable* record : self->GetFocusables()) {
        QStringList words;
        static_cast<HelpItem*>(record)->GetAssociatedTags(&words);
        for (const QString& word : std::as_const(words)) {
            if (!seen.contains(word)) {
                seen.insert(word);
                tags->append(word);
            }
        }
    }
}

void LumlpRC::GetHelpItems_wTag(QList<Focusable*>* records, const QString& tag)
{
    LumlpRC* self = g_pHelpCtrl.load();
    if (!self || !records)
        return;
    for (Focusable* record : self->GetFocusables()) {
        if (static_cast<HelpItem*>(record)->IsAssociated_wTag(tag))
            records->append(record);
    }
}

QList<Focusable*>* LumlpRC::GetTips()
{
    return &m_aTips;
}

int LumlpRC::AddHelpItem(Focusable*)
{
    return 1;
}

int LumlpRC::RemoveHelpItem(Focusable*)
{
    return 1;
}

int LumlpRC::AddTip(Focusable*)
{
    return 1;
}

void LumlpRC::IndexHelpDB() { }
