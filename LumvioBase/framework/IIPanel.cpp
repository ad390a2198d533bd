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
    m_cvLeft.wait_for(lock, deadline, [this, most] { return m_nQueued < most; });
}

int PostedNotices::Queued()
{
    const std::lock_guard<std::mutex> lock(m_csLock);
    return m_nQueued;
}

IIPanel::IIPanel() = default;

IIPanel::~IIPanel() = default;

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
        bool posts = false;
        {
            const std::lock_guard<std::mutex> posting(m_csPosting);
            posts = m_bPostsFromOtherThreads;
        }
        if (posts)
            m_pPosted->WaitBelow(MostNoticesAhead, MostWaitForWindow);
        const std::lock_guard<std::mutex> posting(m_csPosting);
        if (m_bPostsFromOtherThreads)
            return OnSendPanelMessage(message, wParam, lParam);
    }
    LockPanel();
    const LRESULT result = OnSendPanelMessage(message, wParam, lParam);
    UnLockPanel();
    return result;
}

void IIPanel::SetPostsFromOtherThreads(bool posts)
{
    const std::lock_guard<std::mutex> posting(m_csPosting);
    m_bPostsFromOtherThreads = posts;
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
