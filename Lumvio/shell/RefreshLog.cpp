/*
 * Measures one refresh by polling: a timer asks every 10 ms whether feed requests are pending, the
 * first yes starts the measurement and the next no ends it. The result then passes through the
 * controller's thread for the post count and back to the window's thread, where Write appends the
 * line and the object deletes itself.
 */
#include "shell/RefreshLog.h"

#include "controller/MainResourcesCtrl.h"
#include "items/ChannelItem.h"
#include "posts/PostCtrl.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int LookMs = 10;

// User and system time together, for all the threads of the process.
double ProcessCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

// Needs the application object to exist, since that becomes the parent. An unset or empty variable
// starts nothing.
void RefreshLog::InstallIfAsked()
{
    const QString path = qEnvironmentVariable("LUMVIO_REFRESH_LOG");
    if (!path.isEmpty())
        new RefreshLog(path);
}

RefreshLog::RefreshLog(const QString& path)
    : QObject(qApp)
    , m_sPath(path)
    , m_pTimer(new QTimer(this))
{
    // A coarse timer's own slack would count as lateness.
    m_pTimer->setTimerType(Qt::PreciseTimer);
    m_pTimer->setInterval(LookMs);
    connect(m_pTimer, &QTimer::timeout, this, &RefreshLog::Look);
    m_clock.start();
    m_nLastLookNs = m_clock.nsecsElapsed();
    m_pTimer->start();
}

void RefreshLog::Look()
{
    const qint64 now = m_clock.nsecsElapsed();
    // A look 13.4 ms after the last one is 3.4 ms late.
    const double late = double(now - m_nLastLookNs) / 1e6 - LookMs;
    m_nLastLookNs = now;
    // The timer runs on until Write, and without this check each further look would post another
    // count.
    if (m_bEnding)
        return;
    MainResourcesCtrl* controller = MainResourcesCtrl::GetInstance();
    const bool pending = controller && controller->HasPendingFeedRequests();
    if (m_nStartNs < 0) {
        if (pending) {
            m_nStartNs = now;
            m_dStartCpu = ProcessCpuSeconds();
        }
        return;
    }
    m_aLateMs.push_back(std::max(late, 0.0));
    if (pending)
        return;
    // The last completion took its count off before it stored the document: the line
    // waits for the controller's thread to be through it, then for the window's thread
    // to be through what the controller sent it until then.
    m_bEnding = true;
    // The object can go with the application before the answer comes. The controller's thread only
    // carries the pointer; it is tested and used on the window's thread.
    const QPointer<RefreshLog> self(this);
    controller->PostToControllerThread([self] {
        qint64 posts = 0;
        const QList<ChannelItem*> channels = MainResourcesCtrl::GetChannelList(1);
        for (ChannelItem* channel : channels) {
            if (PostCtrl* store = channel->GetPostCtrl(0))
                posts += store->GetTotalPostCount();
            channel->Release(nullptr);
        }
        QMetaObject::invokeMethod(
            qApp,
            [self, posts] {
                if (self)
                    self->Write(posts);
            },
            Qt::QueuedConnection);
    });
}

void RefreshLog::Write(qint64 posts)
{
    m_pTimer->stop();
    const double wall = double(m_clock.nsecsElapsed() - m_nStartNs) / 1e9;
    const double cpu = ProcessCpuSeconds() - m_dStartCpu;
    std::sort(m_aLateMs.begin(), m_aLateMs.end());
    // With 200 looks this takes index 198, the second largest; with 50 it takes 49, the largest.
    const double p99 = m_aLateMs.empty() ? 0 : m_aLateMs[m_aLateMs.size() * 99 / 100];
    const double max = m_aLateMs.empty() ? 0 : m_aLateMs.back();
    // Opened without a seek, so that the name may be a pipe the measuring process reads.
    const int log = ::open(
        QFile::encodeName(m_sPath).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (log >= 0) {
        const QByteArray line
            = QStringLiteral("refresh: wall %1 s, processor %2 s, %3 posts, timer late p99 %4 "
                             "ms, max %5 ms\n")
                  .arg(wall, 0, 'f', 3)
                  .arg(cpu, 0, 'f', 3)
                  .arg(posts)
                  .arg(p99, 0, 'f', 1)
                  .arg(max, 0, 'f', 1)
                  .toUtf8();
        [[maybe_unused]] const ssize_t written
            = ::write(log, line.constData(), size_t(line.size()));
        ::close(log);
    }
    deleteLater();
}
