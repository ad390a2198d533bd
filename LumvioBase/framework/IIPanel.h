#pragma once

#include "LumvioBaseExport.h"
#include "platform/Locks.h"
#include "platform/ThreadMessage.h"
#include "platform/WinMessages.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <memory>

struct PANELVIEWMESSAGE;

using LRESULT = qintptr;

// The panel interface the registry talks to: an id, a lock and three ways in.
class LUMVIOBASE_EXPORT IIPanel {
public:
    IIPanel();
    virtual ~IIPanel();
    IIPanel(const IIPanel&) = delete;
    IIPanel& operator=(const IIPanel&) = delete;

    virtual void LockPanel();
    virtual void UnLockPanel();
    // Runs OnSendPanelMessage on the calling thread, holding the panel lock.
    virtual LRESULT SendPanelMessage(unsigned message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnSendPanelMessage(unsigned message, WPARAM wParam, LPARAM lParam);
    // Posts to the panel's window; nonzero when posted. A record that was not posted is
    // freed here.
    virtual LRESULT PostPanelMessage(unsigned message, WPARAM wParam, LPARAM lParam,
        std::unique_ptr<MessageRecord> record = nullptr);
    // The window the panel lives in; posted messages go there.
    virtual QPointer<QObject> GetCWnd() = 0;
    virtual void GetRegisteredResources(QList<int>* ids);
    virtual void AddRegisteredResource(int id);
    virtual int RemoveRegisteredResource(int id);
    virtual void ClearRegisteredResource();
    virtual void ClearPanel(int full, int unused);
    virtual void InitializePanel();
    virtual void UpdatePanel();
    virtual void ProcessPVNM(PANELVIEWMESSAGE* message);

    int GetIPanelID() const { return m_nPanelID; }
    void SetIPanelID(int id) { m_nPanelID = id; }

private:
    std::atomic<int> m_nPanelID { -1 };
    RecursiveLock m_csPanelLock;
};
