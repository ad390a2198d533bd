#pragma once

#include "LumvioBaseExport.h"
#include "platform/Locks.h"
#include "platform/ThreadMessage.h"
#include "platform/WinMessages.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

struct PANELVIEWMESSAGE;

using LRESULT = qintptr;

// The notices a panel's window has been posted from other threads and not applied yet. A
// notice counts from its making until it is freed: applied, or dropped with its window.
class LUMVIOBASE_EXPORT PostedNotices {
public:
    void Enter();
    void Leave();
    // Waits until fewer than `most` notices are queued, the deadline passed or the queue
    // was closed.
    void WaitBelow(int most, std::chrono::milliseconds deadline);
    // Its window goes: whoever waits stops waiting.
    void Close();
    int Queued();

private:
    std::mutex m_csLock;
    std::condition_variable m_cvLeft;
    int m_nQueued = 0;
    bool m_bClosed = false;
};

// The panel interface the registry talks to: an id, a lock and three ways in.
class LUMVIOBASE_EXPORT IIPanel {
public:
    IIPanel();
    virtual ~IIPanel();
    IIPanel(const IIPanel&) = delete;
    IIPanel& operator=(const IIPanel&) = delete;

    virtual void LockPanel();
    virtual void UnLockPanel();
    // Runs OnSendPanelMessage on the calling thread, holding the panel lock; on another
    // thread than the GUI's, without it for a panel that posts from there (see below).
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
    // What a posting panel's notices hold their place in (see below); shared, as a notice
    // may outlive its panel.
    const std::shared_ptr<PostedNotices>& GetPostedNotices() const { return m_pPosted; }

protected:
    // For a panel whose OnSendPanelMessage, on another thread than the GUI's, reads none of
    // its state and only posts the notice to its window, the records reserved: a store's
    // thread then does not wait for the panel lock, which the GUI thread holds while it
    // applies what came before (a refresh's whole batch of rows). It waits only while the
    // window is several notices behind.
    void PostFromOtherThreads();
    // First in the destructor of a panel that posts: a notice under way is posted, one
    // waiting for the window is dropped, and no other thread is in the panel's posting
    // when this returns. Later sends take the panel lock.
    void StopPostingFromOtherThreads();

private:
    const std::shared_ptr<PostedNotices> m_pPosted = std::make_shared<PostedNotices>();
    // Held while another thread posts, and while it counts itself in or out of the wait,
    // so that the destructor's stop waits for a post under way and for every waiter.
    std::mutex m_csPosting;
    std::condition_variable m_cvWaitersLeft;
    int m_nWaitingSenders = 0;
    bool m_bPostsFromOtherThreads = false;
    std::atomic<int> m_nPanelID { -1 };
    RecursiveLock m_csPanelLock;
};
