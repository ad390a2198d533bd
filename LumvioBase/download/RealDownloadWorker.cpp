/*
 * Wraps one DownloadThread, created with the worker and owned by it, and carries out the worker's
 * operations through that thread's methods or directly on its fields.
 */
#include "download/RealDownloadWorker.h"

#include "download/DownloadConstants.h"
#include "download/DownloadThread.h"

RealDownloadWorker::RealDownloadWorker(ControllerThread* controller)
    : m_pThread(std::make_unique<DownloadThread>(controller))
{
}

RealDownloadWorker::~RealDownloadWorker() = default;

// The key is the thread object's address, so no two living workers share one, but a key kept after
// its worker is gone may match a later worker.
quintptr RealDownloadWorker::Key() const
{
    return quintptr(m_pThread.get());
}

DownloadThread* RealDownloadWorker::GetThread()
{
    return m_pThread.get();
}

bool RealDownloadWorker::Launch()
{
    return m_pThread->StartThread();
}

void RealDownloadWorker::Assign(ComRequest* request)
{
    m_pThread->StartRequest(request);
}

void RealDownloadWorker::Start()
{
    // Goes out as a thread message, while Pause and Cancel call the thread's methods directly.
    m_pThread->PostThreadMessage(WM_START_DOWNLOAD);
}

void RealDownloadWorker::Pause()
{
    m_pThread->PauseDownload();
}

void RealDownloadWorker::Cancel()
{
    m_pThread->CancelDownload();
}

void RealDownloadWorker::Stop()
{
    m_pThread->Stop();
}

void RealDownloadWorker::Reset()
{
    m_pThread->Reset();
}

void RealDownloadWorker::RestartRateWindow()
{
    m_pThread->m_nRateWindowStart = 0;
}

int RealDownloadWorker::DecrementWatchdog()
{
    // Returns the count after the step: 1 gives 0, and the next call gives -1.
    return --m_pThread->m_nWatchdog;
}

void RealDownloadWorker::AddWatchdog(int seconds)
{
    m_pThread->m_nWatchdog += seconds;
}

int RealDownloadWorker::IsConnecting()
{
    return m_pThread->m_bConnecting;
}

int RealDownloadWorker::GetConnectAttemptsLeft()
{
    return m_pThread->m_nConnectAttempts;
}

void RealDownloadWorker::TimeOutConnection()
{
    // Marked before the cancel, so that whatever the cancel sets off can already tell it from a
    // plain Cancel.
    m_pThread->m_bTimedOut = 1;
    m_pThread->CancelDownload();
}

int RealDownloadWorker::IsRetrySoon()
{
    return m_pThread->m_bRetrySoon;
}

int RealDownloadWorker::IsRetryLater()
{
    return m_pThread->m_bRetryLater;
}
