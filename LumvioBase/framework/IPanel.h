#pragma once

#include "framework/IIPanel.h"

#include <QHash>
#include <QList>
#include <QRect>

class ContentFilter;
class Focusable;
class IPanelImpl;
class ResourceController;

// The state the list, tree and page views share: the controllers a panel is registered
// on, the records it shows with the viewable (row, node) showing each, a command map, a
// focused record, related panels and the panel's own filter. The operations take no lock;
// panels guard their state with LockPanel/UnLockPanel.
class LUMVIOBASE_EXPORT IPanel : public IIPanel {
public:
    IPanel();
    ~IPanel() override;

    void GetRegisteredResources(QList<int>* ids) override;
    void AddRegisteredResource(int id) override;
    int RemoveRegisteredResource(int id) override;
    void ClearRegisteredResource() override;
    void ClearPanel(int full, int unused) override;
    void InitializePanel() override;
    void UpdatePanel() override;
    void ProcessPVNM(PANELVIEWMESSAGE* message) override;

    virtual void SetPanelRect(const QRect& rect);
    virtual ContentFilter* GetContentFilter();
    virtual void SetFilterPanel(IPanel* panel);
    virtual void KillPanelFocus();
    virtual void SetPanelFocus();
    virtual void OnChildPanelUpdated(IPanel* child);
    virtual void OnChildPanelClosed(IPanel* child);
    virtual int SelectedChanged(Focusable* record);
    virtual int SelectedFocusableChanged(Focusable* record);
    virtual int AddContentSourceResourceController(ResourceController* controller);
    virtual void SetPanelInitialized(int initialized);
    virtual int IsPanelInitialized();
    virtual void UpdateChildPanel(Focusable* record, ContentFilter* filter);
    virtual int RegisterFocusable(Focusable* record, void* viewable, int unused);
    virtual int DeRegisterFocusable(Focusable* record, void* viewable);
    virtual int IsPanelEmpty();
    virtual int IsPanelInFocus();
    virtual void SetFocusedFocusable(Focusable* record);
    virtual void ShowPanel();
    virtual void HidePanel();

    int IsResourceRegistered(int id) const;
    void SetGUICom2RCCom(int guiCommand, int controllerCommand);
    // -1 when the GUI command is not mapped.
    int GetGUICom2RCCom(int guiCommand) const;
    void SetPanelPosition(int position);
    int GetPanelPosition() const;
    QList<Focusable*>& GetFocusables();
    QList<Focusable*>* GetFocusablesPtr();
    int IsFocusableExist(Focusable* record, int resolve) const;
    void UpdateViewable(Focusable* record, void* oldViewable, void* newViewable);
    void* GetViewableItem(Focusable* record) const;
    Focusable* GetFocusable(void* viewable) const;
    QHash<void*, Focusable*>& GetViewable2Focusable();
    QHash<Focusable*, void*>& GetFocusable2Viewable();
    Focusable* GetFocusedFocusable() const;
    int IsPanelActive() const;
    void SetPanelActive(int active);
    int IsPanelFilled() const;
    void SetPanelViewFilled(int filled);
    int IsPanelViewable() const;
    // Adopting keeps the given object (the panel deletes it); otherwise it is copied.
    // 0 when a copy would change nothing.
    int SetContentFilter(ContentFilter* filter, int adopt);
    IPanel* GetParentPanel() const;
    void SetParentPanel(IPanel* panel);
    IPanel* GetFilterPanel() const;
    void SetPanelResourceCtrl(ResourceController* controller);
    // The registered controller under the panel's controller id.
    ResourceController* GetPanelResourceCtrl() const;
    void SetResourceControllerID(int id);
    int GetResourceControllerID() const;
    void AddMateIPanel(IPanel* panel);
    // The child's index; a panel that is already a child is not added again.
    int AddChildPanel(IPanel* panel);
    int RemoveChildPanel(IPanel* panel);
    IPanel* GetChildPanel(int index) const;
    QList<IPanel*>* GetChildrenPanels();
    void Send2ChildrenPanels(PANELVIEWMESSAGE* message);
    int GetFocusablePrintCount(Focusable* record) const;

private:
    std::unique_ptr<IPanelImpl> m_pImpl;
};
