// The peer of bench/startup_window: the engine's part of a start-up without any window.
// It starts the user platform, which loads LumvioCtrl by name as the program does, on the
// data folder of LUMVIO_HOME, waits until the subscription tree is ready, then loads the
// posts of the tree node LUMVIO_FIRST_PAINT_OPEN names and sorts them newest first, as
// the episode list orders them. At that moment it appends one line to the file
// LUMVIO_FIRST_PAINT_LOG names (the program's own first-paint line), then logs off.
#include "controller/MainResourcesCtrl.h"
#include "database/RelationIds.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/IIPanel.h"
#include "framework/LumUserResourcesCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "items/BinItem.h"
#include "posts/PostCtrl.h"

#include "SubscriptionTreeData.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int ReadyDeadlineMs = 600000;

} // namespace

int main(int argc, char** argv)
{
    const QString logPath = qEnvironmentVariable("LUMVIO_FIRST_PAINT_LOG");
    bool ok = false;
    const int nodeID = qEnvironmentVariableIntValue("LUMVIO_FIRST_PAINT_OPEN", &ok);
    if (logPath.isEmpty() || !ok) {
        std::fprintf(stderr, "LUMVIO_FIRST_PAINT_LOG and LUMVIO_FIRST_PAINT_OPEN are needed\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    auto* platform
        = new LumUserResourcesCtrl(RELATION_SETTINGS, QStringLiteral("LumvioUser"), QString());
    platform->AddUserFolder(QStringLiteral("Indeces"));
    platform->AddDLLValidFileName(QStringLiteral("libLumvioCtrl.so"));
    bench::ReadyPanel panel;
    panel.m_timer.start();
    GlobalResourceCtrl::RegisterPanel(&panel, RCID_SUBSCRIPTIONS, 0);
    if (!platform->StartUserPlatform(0))
        return 1;
    const QDeadlineTimer deadline(ReadyDeadlineMs);
    while (!panel.m_nReadyNs.load() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(100);
    }

    int code = 1;
    auto* node = dynamic_cast<BinItem*>(MainResourcesCtrl::GetInstance()
            ? MainResourcesCtrl::GetInstance()->GetFocusable_wID(nodeID)
            : nullptr);
    PostCtrl* store = node ? node->GetPostCtrl(0) : nullptr;
    if (panel.m_nReadyNs.load() && store) {
        QList<Focusable*> posts;
        store->GetFocusables_wFilter(&posts, nullptr);
        std::vector<std::pair<OleDateTime, Focusable*>> order;
        order.reserve(size_t(posts.size()));
        for (Focusable* post : std::as_const(posts))
            order.emplace_back(post->GetPublicationDateTime(), post);
        std::stable_sort(order.begin(), order.end(),
            [](const auto& a, const auto& b) { return b.first < a.first; });
        // Opened without a seek: the name may be a pipe the measuring process reads.
        const int log = ::open(QFile::encodeName(logPath).constData(),
            O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (!order.empty() && log >= 0) {
            const QByteArray line = QStringLiteral("tree ready: %1 posts of node %2 sorted\n")
                                        .arg(order.size())
                                        .arg(nodeID)
                                        .toUtf8();
            if (::write(log, line.constData(), size_t(line.size())) == line.size())
                code = 0;
        }
        if (log >= 0)
            ::close(log);
        for (Focusable* post : std::as_const(posts))
            post->Release(nullptr);
    }
    GlobalResourceCtrl::DeRegisterPanel(&panel, RCID_SUBSCRIPTIONS);
    platform->LogoffActiveUser();
    platform->CloseResourceCtrl();
    return code;
}
