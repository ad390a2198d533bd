#include "framework/IIPanel.h"

#include "platform/GuiThread.h"

namespace {

// How far a store's thread runs ahead of a posting panel's window. The window applies
// every notice queued before its pass in that one pass, and answers input late by all of
// them: a few ahead keep both threads busy, and the window's passes as short as when the
// store's thread waited for the panel lock.
constexpr int MostNoticesAhead = 8;
// Not longer than this, should the window not take its notices (a long modal task).
constexpr std::chrono::milliseconds MostWaitForWindow { 250 };

} // namespace

void PostedNotices::Enter()
{
    const std::lock_guard<std::mutex> lock(m_csLock);
    ++m_nQueued;
}

void PostedNotices::Leave()
{
    {
        const std::lock_guard<std::mutex> lock(m_csLock);
        --m_nQueued;
    }
    m_cvLeft.notify_all();
}

void PostedNotices::WaitBelow(int most, std::chrono::milliseconds deadline)
{
    std::unique_lock<std::mutex> lock(m_csLock);
    m_cvLeft.wait_for(lock, deadline, [this, most] { return m_bClosed || m_nQueued < most; });
}

void PostedNotices::Close()
{
    {
        const std::lock_guard<std::mutex> lock(m_csLock);
        m_bClosed = true;
    }
    m_cvLeft.notify_all();
}

int PostedNotices::Queued()
{
    const std::lock_guard<std::mutex> lock(m_csLock);
    return m_nQueued;
}

IIPanel::IIPanel() = default;

IIPanel::~IIPanel()
{
    StopPostingFromOtherThreads();
}

void IIPanel::LockPanel()
{
    m_csPanelLock.lock();
}

void IIPanel::UnLockPanel()
{
    m_csPanelLock.unlock();
}

LRESULT IIPanel::SendPanelMessage(unsigned message, WPARAM wParam, LPARAM lParam)
{
    if (!IsGuiThread()) {
        std::unique_lock<std::mutex> posting(m_csPosting);
        if (m_bPostsFromOtherThreads) {
            // The panel may go while this thread waits: its destructor's stop wakes the
            // wait and waits in turn until this thread has counted itself out.
            const std::shared_ptr<PostedNotices> queue = m_pPosted;
            ++m_nWaitingSenders;
            posting.unlock();
            queue->WaitBelow(MostNoticesAhead, MostWaitForWindow);
            posting.lock();
            --m_nWaitingSenders;
            if (!m_bPostsFromOtherThreads) {
                // The window is going; the notice goes with it.
                m_cvWaitersLeft.notify_all();
                return 0;
            }
            return OnSendPanelMessage(message, wParam, lParam);
        }
    }
    LockPanel();
    const LRESULT result = OnSendPanelMessage(message, wParam, lParam);
    UnLockPanel();
    return result;
}

void IIPanel::PostFromOtherThreads()
{
    const std::lock_guard<std::mutex> posting(m_csPosting);
    m_bPostsFromOtherThreads = true;
}

void IIPanel::StopPostingFromOtherThreads()
{
    std::unique_lock<std::mutex> posting(m_csPosting);
    if (!m_bPostsFromOtherThreads && m_nWaitingSenders == 0)
        return;
    m_bPostsFromOtherThreads = false;
    m_pPosted->Close();
    m_cvWaitersLeft.wait(posting, [this] { return m_nWaitingSenders == 0; });
}

LRESULT IIPanel::OnSendPanelMessage(unsigned, WPARAM, LPARAM)
{
    return 0;
}

LRESULT IIPanel::PostPanelMessage(
    unsigned message, WPARAM wParam, LPARAM lParam, std::unique_ptr<MessageRecord> record)
{
    const QPointer<QObject> window = GetCWnd();
    if (window.isNull())
        return 0;
    return PostWindowMessage(window, message, wParam, lParam, std::move(record)) ? 1 : 0;
}

void IIPanel::GetRegisteredResources(QList<int>*) { }

void IIPanel::AddRegisteredResource(int) { }

int IIPanel::RemoveRegisteredResource(int)
{
    return 0;
}

void IIPanel::ClearRegisteredResource() { }

void IIPanel::ClearPanel(int, int) { }

void IIPanel::InitializePanel() { }

void IIPanel::UpdatePanel() { }

void IIPanel::ProcessPVNM(PANELVIEWMESSAGE*) { }
