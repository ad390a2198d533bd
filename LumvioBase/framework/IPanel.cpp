/*
 * Keeps the books of a view panel: the records it shows, the view item that stands for each, the
 * selected record, and the panels, controllers and resources tied to it. RegisterFocusable
 * reserves a record and enters it in a list and two hashes, DeRegisterFocusable takes it out and
 * releases it, and ClearPanel empties everything at once; list and hashes have to stay in step.
 * Links are replaced by what they stand for on the way in and in most look-ups. The methods work
 * on this state without taking the panel lock themselves.
 */
#include "framework/IPanel.h"

#include "database/RelationIds.h"
#include "framework/ContentFilter.h"
#include "framework/FocusableLink.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "utilities/Prefetch.h"

#include <QSet>
#include <QWidget>

// The state behind IPanel's pointer. Other panels and controllers are plain pointers that are not
// deleted from here; the filter is owned, and the listed records are reserved.
class IPanelImpl {
public:
    virtual ~IPanelImpl() = default;

    QList<ResourceController*> m_aContentSources;
    int m_nPanelPosition = 0;
    int m_nResourceCtrlID = -1;
    IPanel* m_pParentPanel = nullptr;
    IPanel* m_pFilterPanel = nullptr;
    Focusable* m_pFocusedFocusable = nullptr;
    // In order of registration. Each entry stands for one Reserve, to be matched by one Release
    // when the record leaves.
    QList<Focusable*> m_aFocusables;
    QHash<void*, Focusable*> m_mViewable2Focusable;
    // A record registered without a view item is a key here too, with a null value, so this hash
    // and not its counterpart tells whether a record is shown.
    QHash<Focusable*, void*> m_mFocusable2Viewable;
    QHash<int, int> m_mGUICom2RCCom;
    // The GUIDs of records that left since the last clear: a record of the same GUID that
    // stays no longer counts. Print counts are asked rarely, so a fill of thousands of
    // records reads no GUID.
    QSet<QString> m_aDepartedGUIDs;
    int m_bActive = 0;
    int m_bFilled = 0;
    int m_bInFocus = 0;
    int m_bShown = 0;
    int m_bInitialized = 0;
    std::unique_ptr<ContentFilter> m_pFilter = std::make_unique<ContentFilter>();
    ResourceController* m_pPanelResourceCtrl = nullptr;
    QList<IPanel*> m_aMatePanels;
    QList<IPanel*> m_aChildPanels;
    QList<int> m_aRegisteredResources;
};

namespace {
// Views work with what a link stands for.
Focusable* ResolveLink(Focusable* record)
{
    // Null and ordinary records pass through unchanged. A link can resolve to null, so callers
    // that go on to use the record test it after this call, not before.
    if (!record || record->GetFocusableRelation() != RELATION_LINK)
        return record;
    auto* link = dynamic_cast<FocusableLink*>(record);
    return link ? link->GetLinkedFocusable() : record;
}

QWidget* LiveWidget(const QPointer<QObject>& window)
{
    // Gives null both for a window that is gone and for one that is no widget, so callers need a
    // single test.
    return qobject_cast<QWidget*>(window.data());
}
}

IPanel::IPanel()
    : m_pImpl(std::make_unique<IPanelImpl>())
{
    m_pImpl->m_aMatePanels.reserve(5);
}

// Defined here, where IPanelImpl is a complete type, as its unique_ptr needs that to delete it.
IPanel::~IPanel() = default;

void IPanel::GetRegisteredResources(QList<int>* ids)
{
    if (ids)
        ids->append(m_pImpl->m_aRegisteredResources);
}

void IPanel::AddRegisteredResource(int id)
{
    // Duplicates are kept: an id added twice has to be removed twice before IsResourceRegistered
    // gives 0.
    m_pImpl->m_aRegisteredResources.append(id);
}

int IPanel::RemoveRegisteredResource(int id)
{
    return m_pImpl->m_aRegisteredResources.removeOne(id) ? 1 : 0;
}

void IPanel::ClearRegisteredResource()
{
    m_pImpl->m_aRegisteredResources.clear();
}

void IPanel::ClearPanel(int full, int)
{
    IPanelImpl& d = *m_pImpl;
    // The list is taken out before the first release, so code that a release runs into finds it
    // empty instead of holding records already let go.
    QList<Focusable*> records = std::exchange(d.m_aFocusables, {});
    for (qsizetype i = 0; i < records.size(); ++i) {
        PrefetchAhead(records, i);
        records.at(i)->Release(nullptr);
    }
    // The emptied table keeps its room for the panel's next fill.
    records.clear();
    // Swapped back only if the panel's list is still empty, so that entries made during the
    // releases are not thrown out of it.
    if (d.m_aFocusables.isEmpty())
        d.m_aFocusables.swap(records);
    d.m_aDepartedGUIDs.clear();
    d.m_mViewable2Focusable.clear();
    d.m_mFocusable2Viewable.clear();
    d.m_aContentSources.clear();
    d.m_pFocusedFocusable = nullptr;
    d.m_bFilled = 0;
    d.m_bActive = 0;
    // Parent, filter, mate and child panels, the registered resources and the shown and focus
    // flags outlast even a full clear.
    if (full)
        d.m_pPanelResourceCtrl = nullptr;
}

void IPanel::InitializePanel()
{
    m_pImpl->m_bInitialized = 1;
}

void IPanel::UpdatePanel()
{
    SendPanelMessage(PVNM_UPDATE_PANEL, 0, 0);
}

void IPanel::ProcessPVNM(PANELVIEWMESSAGE*) { }

void IPanel::SetPanelRect(const QRect&) { }

ContentFilter* IPanel::GetContentFilter()
{
    return m_pImpl->m_pFilter.get();
}

void IPanel::SetFilterPanel(IPanel* panel)
{
    m_pImpl->m_pFilterPanel = panel;
}

void IPanel::KillPanelFocus()
{
    m_pImpl->m_bInFocus = 0;
}

void IPanel::SetPanelFocus()
{
    m_pImpl->m_bInFocus = 1;
}

void IPanel::OnChildPanelUpdated(IPanel*) { }

void IPanel::OnChildPanelClosed(IPanel*) { }

int IPanel::SelectedChanged(Focusable* record)
{
    record = ResolveLink(record);
    // Compared after resolving, so moving from a link to its own target is no change: the result
    // is 0 and the child panels are not updated.
    if (record == m_pImpl->m_pFocusedFocusable)
        return 0;
    // Stored before the children are updated, so that GetFocusedFocusable already gives the new
    // record by then.
    m_pImpl->m_pFocusedFocusable = record;
    if (!m_pImpl->m_aChildPanels.isEmpty())
        UpdateChildPanel(record, nullptr);
    return 1;
}

int IPanel::SelectedFocusableChanged(Focusable* record)
{
    // The qualified call runs this class's version even if a derived class overrides
    // SelectedChanged.
    return IPanel::SelectedChanged(record);
}

int IPanel::AddContentSourceResourceController(ResourceController* controller)
{
    if (m_pImpl->m_aContentSources.contains(controller))
        return 0;
    m_pImpl->m_aContentSources.append(controller);
    return 1;
}

void IPanel::SetPanelInitialized(int initialized)
{
    m_pImpl->m_bInitialized = initialized;
}

int IPanel::IsPanelInitialized()
{
    return m_pImpl->m_bInitialized;
}

void IPanel::UpdateChildPanel(Focusable*, ContentFilter*) { }

// Gives 1 only for a record that was not shown yet. A repeated call neither reserves again nor
// changes the view item; UpdateViewable is there for that.
int IPanel::RegisterFocusable(Focusable* record, void* viewable, int)
{
    IPanelImpl& d = *m_pImpl;
    record = ResolveLink(record);
    if (!record)
        return 0;
    // One look-up: the slot is made when the record is new.
    const qsizetype before = d.m_mFocusable2Viewable.size();
    // The subscript adds a null entry for an unknown record, and the size tells which case it was:
    // from 3 to 4 the record is new, still 3 and it was there. The reference is filled at once,
    // before a later change of the hash could invalidate it.
    void*& shown = d.m_mFocusable2Viewable[record];
    if (d.m_mFocusable2Viewable.size() == before)
        return 0;
    shown = viewable;
    d.m_aFocusables.append(record);
    record->Reserve();
    if (viewable)
        d.m_mViewable2Focusable.insert(viewable, record);
    // A record that comes back counts for printing again, so its GUID must not stay among the
    // departed.
    if (!d.m_aDepartedGUIDs.isEmpty())
        d.m_aDepartedGUIDs.remove(record->GetGUID());
    return 1;
}

// Without a view item the one on file is used. The result is what Release returned, or 0 when the
// panel did not hold the record.
int IPanel::DeRegisterFocusable(Focusable* record, void* viewable)
{
    IPanelImpl& d = *m_pImpl;
    record = ResolveLink(record);
    if (!record)
        return 0;
    // Read now because the record may not exist after the release below.
    d.m_aDepartedGUIDs.insert(record->GetGUID());
    // A panel that is never cleared keeps only the departed GUIDs a record still has.
    if (d.m_aDepartedGUIDs.size() > 2 * d.m_aFocusables.size() + 64) {
        // With 10 records shown this runs once more than 84 GUIDs have gathered. Dropping those no
        // listed record has changes no print count, as these are 0 anyway. The leaving record is
        // still in the list, so its own GUID, just added, survives.
        QSet<QString> shown;
        for (Focusable* other : std::as_const(d.m_aFocusables))
            shown.insert(other->GetGUID());
        d.m_aDepartedGUIDs.intersect(shown);
    }
    const auto found = d.m_mFocusable2Viewable.constFind(record);
    if (found != d.m_mFocusable2Viewable.constEnd()) {
        // Has to be read before the erase, which ends the iterator's use.
        if (!viewable)
            viewable = found.value();
        d.m_mFocusable2Viewable.erase(found);
    }
    if (viewable)
        d.m_mViewable2Focusable.remove(viewable);
    // The release may delete the record, so it comes last.
    int result = 0;
    // Only a record found in the list is released, since only that one was reserved by this panel.
    if (d.m_aFocusables.removeOne(record)) {
        int deleted = 0;
        result = record->Release(&deleted);
    }
    return result;
}

int IPanel::IsPanelEmpty()
{
    return m_pImpl->m_aFocusables.isEmpty() ? 1 : 0;
}

int IPanel::IsPanelInFocus()
{
    return m_pImpl->m_bInFocus;
}

void IPanel::SetFocusedFocusable(Focusable* record)
{
    // Unlike SelectedChanged, this does not update the child panels.
    m_pImpl->m_pFocusedFocusable = ResolveLink(record);
}

void IPanel::ShowPanel()
{
    if (QWidget* widget = LiveWidget(GetCWnd()))
        widget->show();
    // Set even when there is no live widget; IsPanelViewable reports this flag, not the widget's
    // real visibility.
    m_pImpl->m_bShown = 1;
}

void IPanel::HidePanel()
{
    if (QWidget* widget = LiveWidget(GetCWnd()))
        widget->hide();
    m_pImpl->m_bShown = 0;
}

int IPanel::IsResourceRegistered(int id) const
{
    return m_pImpl->m_aRegisteredResources.contains(id) ? 1 : 0;
}

void IPanel::SetGUICom2RCCom(int guiCommand, int controllerCommand)
{
    m_pImpl->m_mGUICom2RCCom.insert(guiCommand, controllerCommand);
}

int IPanel::GetGUICom2RCCom(int guiCommand) const
{
    // -1 stands for a command without a mapping.
    return m_pImpl->m_mGUICom2RCCom.value(guiCommand, -1);
}

void IPanel::SetPanelPosition(int position)
{
    m_pImpl->m_nPanelPosition = position;
}

int IPanel::GetPanelPosition() const
{
    return m_pImpl->m_nPanelPosition;
}

QList<Focusable*>& IPanel::GetFocusables()
{
    // This is the panel's own list, not a copy. Adding or removing here bypasses the hashes and
    // the reservations.
    return m_pImpl->m_aFocusables;
}

QList<Focusable*>* IPanel::GetFocusablesPtr()
{
    return &m_pImpl->m_aFocusables;
}

int IPanel::IsFocusableExist(Focusable* record, int resolve) const
{
    // Registration stores what a link stands for, so without resolve a link is normally not found
    // even when its target is shown.
    if (resolve)
        record = ResolveLink(record);
    return record && m_pImpl->m_mFocusable2Viewable.contains(record) ? 1 : 0;
}

// Moves a record to another view item. Take a record shown by A: (A, B) replaces A by B in both
// hashes; (null, B) makes B lead to the record too, while GetViewableItem still gives A; (C, B)
// changes nothing, as C is out of date.
void IPanel::UpdateViewable(Focusable* record, void* oldViewable, void* newViewable)
{
    IPanelImpl& d = *m_pImpl;
    record = ResolveLink(record);
    if (!record || !d.m_mFocusable2Viewable.contains(record))
        return;
    void* current = d.m_mFocusable2Viewable.value(record);
    if (oldViewable == current) {
        d.m_mFocusable2Viewable.insert(record, newViewable);
        d.m_mViewable2Focusable.remove(oldViewable);
    } else if (oldViewable) {
        return;
    }
    d.m_mViewable2Focusable.insert(newViewable, record);
}

void* IPanel::GetViewableItem(Focusable* record) const
{
    return m_pImpl->m_mFocusable2Viewable.value(ResolveLink(record), nullptr);
}

Focusable* IPanel::GetFocusable(void* viewable) const
{
    return m_pImpl->m_mViewable2Focusable.value(viewable, nullptr);
}

QHash<void*, Focusable*>& IPanel::GetViewable2Focusable()
{
    return m_pImpl->m_mViewable2Focusable;
}

QHash<Focusable*, void*>& IPanel::GetFocusable2Viewable()
{
    return m_pImpl->m_mFocusable2Viewable;
}

Focusable* IPanel::GetFocusedFocusable() const
{
    return m_pImpl->m_pFocusedFocusable;
}

int IPanel::IsPanelActive() const
{
    return m_pImpl->m_bActive;
}

void IPanel::SetPanelActive(int active)
{
    m_pImpl->m_bActive = active;
}

int IPanel::IsPanelFilled() const
{
    return m_pImpl->m_bFilled;
}

void IPanel::SetPanelViewFilled(int filled)
{
    m_pImpl->m_bFilled = filled;
}

int IPanel::IsPanelViewable() const
{
    return m_pImpl->m_bShown;
}

// With adopt the panel becomes the owner of the filter passed in and returns 1. Otherwise it keeps
// a filter object of its own, made or set from the given one, and returns 0 when the two are
// already the same.
int IPanel::SetContentFilter(ContentFilter* filter, int adopt)
{
    IPanelImpl& d = *m_pImpl;
    if (adopt) {
        // Resetting a unique_ptr to the pointer it already holds would delete the filter and keep
        // a dangling pointer.
        if (filter != d.m_pFilter.get())
            d.m_pFilter.reset(filter);
        return 1;
    }
    // Reached after a null filter was adopted, which leaves the panel with none.
    if (!d.m_pFilter) {
        d.m_pFilter = std::make_unique<ContentFilter>(filter);
        return 1;
    }
    if (d.m_pFilter->IsSame(filter))
        return 0;
    d.m_pFilter->SetContentFilter(filter, 0);
    return 1;
}

IPanel* IPanel::GetParentPanel() const
{
    return m_pImpl->m_pParentPanel;
}

void IPanel::SetParentPanel(IPanel* panel)
{
    m_pImpl->m_pParentPanel = panel;
}

IPanel* IPanel::GetFilterPanel() const
{
    return m_pImpl->m_pFilterPanel;
}

void IPanel::SetPanelResourceCtrl(ResourceController* controller)
{
    m_pImpl->m_pPanelResourceCtrl = controller;
}

ResourceController* IPanel::GetPanelResourceCtrl() const
{
    // Looked up by id on each call, so the answer follows what the global registry holds at that
    // moment.
    return GlobalResourceCtrl::GetResourceController(m_pImpl->m_nResourceCtrlID);
}

void IPanel::SetResourceControllerID(int id)
{
    m_pImpl->m_nResourceCtrlID = id;
}

int IPanel::GetResourceControllerID() const
{
    return m_pImpl->m_nResourceCtrlID;
}

void IPanel::AddMateIPanel(IPanel* panel)
{
    m_pImpl->m_aMatePanels.append(panel);
}

int IPanel::AddChildPanel(IPanel* panel)
{
    if (!m_pImpl->m_aChildPanels.contains(panel))
        m_pImpl->m_aChildPanels.append(panel);
    // For a newly added child this is its index for GetChildPanel. Removing an earlier child moves
    // the later ones down by one.
    return int(m_pImpl->m_aChildPanels.size()) - 1;
}

int IPanel::RemoveChildPanel(IPanel* panel)
{
    return m_pImpl->m_aChildPanels.removeOne(panel) ? 1 : 0;
}

IPanel* IPanel::GetChildPanel(int index) const
{
    // An index out of range gives null.
    return m_pImpl->m_aChildPanels.value(index);
}

QList<IPanel*>* IPanel::GetChildrenPanels()
{
    return &m_pImpl->m_aChildPanels;
}

void IPanel::Send2ChildrenPanels(PANELVIEWMESSAGE* message)
{
    if (!message)
        return;
    // A copy, so a child that adds or removes panels while it handles the message does not disturb
    // the loop.
    const QList<IPanel*> children = m_pImpl->m_aChildPanels;
    for (IPanel* child : children)
        child->SendPanelMessage(
            unsigned(message->m_nCommand), 0, reinterpret_cast<LPARAM>(message));
}

// Answers 1 or 0, never more, and compares GUIDs rather than pointers: another object with the
// same GUID counts as the record.
int IPanel::GetFocusablePrintCount(Focusable* record) const
{
    const IPanelImpl& d = *m_pImpl;
    record = ResolveLink(record);
    if (!record)
        return 0;
    const QString guid = record->GetGUID();
    // A departed GUID decides at once, even if a second record with that GUID is still listed.
    if (d.m_aDepartedGUIDs.contains(guid))
        return 0;
    for (Focusable* shown : d.m_aFocusables) {
        if (shown->GetGUID() == guid)
            return 1;
    }
    return 0;
}
