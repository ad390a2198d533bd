/*
 * Declares a DownloadWorker that owns one DownloadThread and is created with the ControllerThread
 * it works for.
 */
#pragma once

#include "download/CommunicationCtrl.h"

#include <memory>

class DownloadThread;

// The download controller's link to one real HTTP worker thread.
class RealDownloadWorker : public DownloadWorker {
public:
    explicit RealDownloadWorker(ControllerThread* controller);
    // Defined out of line because the unique_ptr below needs the complete DownloadThread to delete
    // it, and this header only forward declares that class.
    ~RealDownloadWorker() override;

    quintptr Key() const override;
    DownloadThread* GetThread() override;
    bool Launch() override;
    void Assign(ComRequest* request) override;
    void Start() override;
    void Pause() override;
    void Cancel() override;
    void Stop() override;
    void Reset() override;
    void RestartRateWindow() override;
    int DecrementWatchdog() override;
    void AddWatchdog(int seconds) override;
    int IsConnecting() override;
    int GetConnectAttemptsLeft() override;
    void TimeOutConnection() override;
    int IsRetrySoon() override;
    int IsRetryLater() override;

private:
    // Sole owner of the thread object, which is destroyed together with this worker.
    std::unique_ptr<DownloadThread> m_pThread;
};
