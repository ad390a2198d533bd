/*
 * Gives each system test its own home folder and registry, and lets a test wait for other threads
 * while it keeps serving its own events.
 */
#include "SystemTestSupport.h"

#include <QDir>

void SystemTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    m_sOldHome = qgetenv("LUMVIO_HOME");
    qputenv("LUMVIO_HOME", m_dir.path().toUtf8());
    m_pRegistry = GlobalResourceCtrl::GetGlobalResourceCtrl();
    GlobalResourceCtrl::SetGlobalLumPath(m_dir.path());
}

void SystemTest::TearDown()
{
    if (GlobalResourceCtrl* registry = GlobalResourceCtrl::GetGlobalResourceCtrl()) {
        registry->ClearDBRegisteries();
        delete registry;
    }
    // Events left by the teardown are served while LUMVIO_HOME still names the test's folder.
    QCoreApplication::processEvents();
    qputenv("LUMVIO_HOME", m_sOldHome);
}

bool SystemTest::PumpUntil(const std::function<bool()>& condition, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    // The condition is tested before the deadline, so one that already holds succeeds even with no
    // time left.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

void CountingController::PerformMaintenance(int key)
{
    // Thread and key are stored before the count rises, so whoever sees the new count finds them
    // set.
    m_pThread = QThread::currentThread();
    m_nLastKey = key;
    ++m_nCalls;
    if (m_fOnCall)
        m_fOnCall(this, key);
}
