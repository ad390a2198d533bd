#pragma once

#include "framework/GlobalResourceCtrl.h"
#include "framework/ResourceController.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

// Each test gets its own data folder (LUMVIO_HOME) and a fresh registry with the program
// folder pointing at it; the registry is cleared and deleted afterwards.
class SystemTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString DataFolder() const { return m_dir.path(); }
    // Serves this thread's events until the condition holds or the time is up.
    static bool PumpUntil(const std::function<bool()>& condition, int milliseconds = 10000);

    QTemporaryDir m_dir;
    QByteArray m_sOldHome;
    GlobalResourceCtrl* m_pRegistry = nullptr;
};

// A controller that counts its maintenance calls and where they ran.
class CountingController : public ResourceController {
public:
    explicit CountingController(int id) { SetResourceControllerID(id); }
    void PerformMaintenance(int key) override;
    int IsResourceCtrlClosed() override { return m_bReportClosed.load(); }

    std::atomic<int> m_nCalls { 0 };
    std::atomic<int> m_nLastKey { -1 };
    std::atomic<QThread*> m_pThread { nullptr };
    std::atomic<int> m_bReportClosed { 0 };
    // Run inside the maintenance call, on the scheduler thread.
    std::function<void(CountingController*, int)> m_fOnCall;
};
