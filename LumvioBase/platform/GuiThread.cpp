/*
 * Runs work on the application object's thread: directly when already there or when no application
 * exists, otherwise through that thread's event queue.
 */
#include "platform/GuiThread.h"

#include <QCoreApplication>
#include <QThread>

bool IsGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void RunOnGuiThreadAndWait(const std::function<void()>& work)
{
    if (IsGuiThread()) {
        work();
        return;
    }
    // A blocking queued call to the caller's own thread would deadlock, hence the direct path
    // above.
    QMetaObject::invokeMethod(QCoreApplication::instance(), work, Qt::BlockingQueuedConnection);
}

void RunOnGuiThread(std::function<void()> work)
{
    if (IsGuiThread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}
