#include "ControllerTestSupport.h"

#include "items/ChannelItem.h"
#include "items/ItemConstants.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSet>

#include <cstdio>

namespace {

const char* const FolderVariable = "LUMVIO_KILLED_WRITER_DIR";
const char* const RoundVariable = "LUMVIO_KILLED_WRITER_ROUND";
constexpr int Rounds = 12;
constexpr int WritesPerChild = 400;

// The child: starts the controller in the shared data folder, tells which channels it
// loaded, then adds channels and renames old ones, telling each one once it is saved,
// until it is killed. Run only by the test below, in a process of its own.
class KilledWriterChild : public ControllerTest {
protected:
    void SetUp() override
    {
        const QString folder = qEnvironmentVariable(FolderVariable);
        if (folder.isEmpty())
            GTEST_SKIP();
        ControllerTest::SetUp();
        // The fixture's own folder is left for the shared one.
        qputenv("LUMVIO_HOME", folder.toUtf8());
        GlobalResourceCtrl::SetGlobalLumPath(folder);
        m_pSettings->SetUserRunningPath(folder + QStringLiteral("/LumvioUser"));
        QDir().mkpath(folder + QStringLiteral("/LumvioUser"));
        SetText(Setting::LastReconfiguredVersion, QStringLiteral("1.0"));
        SetBool(Setting::AutoSynchAtStartup, 0);
        // Last good copies are taken soon after each change.
        MainResourcesCtrl::SetTimerScale(0.01);
    }
};

void Tell(const char* what, const QString& address)
{
    std::printf("%s %s\n", what, qPrintable(address));
    std::fflush(stdout);
}

TEST_F(KilledWriterChild, DISABLED_WriteUntilKilled)
{
    const int round = qEnvironmentVariableIntValue(RoundVariable);
    MainResourcesCtrl* controller = StartController();
    ASSERT_NE(controller, nullptr);
    QList<ChannelItem*> channels = MainResourcesCtrl::GetChannelList(0);
    for (ChannelItem* channel : std::as_const(channels))
        Tell("loaded", channel->GetChannelFeedAddress());
    Tell("ready", QString());
    for (int i = 0; i < WritesPerChild; ++i) {
        if (i % 3 == 2 && !channels.isEmpty()) {
            ChannelItem* old = channels[QRandomGenerator::global()->bounded(channels.size())];
            old->SetTreeItemCaption(QStringLiteral("Renamed %1 %2").arg(round).arg(i));
            controller->UpdateFocusable(old, 1);
            continue;
        }
        const QString address = QStringLiteral("http://r%1-%2.example/feed").arg(round).arg(i);
        auto* channel = new ChannelItem(nullptr, RELATION_TREEITEM);
        channel->SetChannelFeedAddress(address);
        ASSERT_EQ(controller->AddTreeItem(channel), 1);
        channels.append(channel);
        Tell("saved", address);
        QCoreApplication::processEvents();
    }
    Tell("done", QString());
}

// Every channel a writer reported saved is there at the next start, however the writer
// before was killed, mid-write included.
TEST(KilledWriter, EveryLoadHoldsEveryChannelSavedBeforeItsRound)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);
    QSet<QString> saved;
    for (int round = 0; round <= Rounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const QSet<QString> savedBefore = saved;
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(FolderVariable), dir.path());
        environment.insert(QString::fromLatin1(RoundVariable), QString::number(round));
        // A killed child cannot remove its temporary folders: they stay inside this one.
        QDir().mkpath(dir.path() + QStringLiteral("/tmp"));
        environment.insert(QStringLiteral("TMPDIR"), dir.path() + QStringLiteral("/tmp"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_also_run_disabled_tests"),
                QStringLiteral("--gtest_filter=KilledWriterChild.DISABLED_WriteUntilKilled") });
        ASSERT_TRUE(child.waitForStarted(60000));

        QSet<QString> loaded;
        bool ready = false;
        int savedThisRound = 0;
        const auto readLines = [&] {
            while (child.canReadLine()) {
                const QString line = QString::fromUtf8(child.readLine()).trimmed();
                const QString address = line.section(u' ', 1);
                if (line.startsWith(QLatin1String("loaded "))) {
                    loaded.insert(address);
                } else if (line == QLatin1String("ready")) {
                    ready = true;
                } else if (line.startsWith(QLatin1String("saved "))) {
                    saved.insert(address);
                    ++savedThisRound;
                }
            }
        };
        // The last round only loads; the others are killed after a few writes, at a moment
        // that falls anywhere in the writing.
        const int killAfter = round == Rounds ? 0 : random.bounded(1, 25);
        QDeadlineTimer deadline(120000);
        while (!deadline.hasExpired() && child.state() == QProcess::Running
            && (!ready || savedThisRound < killAfter)) {
            child.waitForReadyRead(100);
            readLines();
        }
        if (ready && round < Rounds)
            QThread::usleep(random.bounded(20000));
        child.kill();
        child.waitForFinished(60000);
        readLines();
        ASSERT_TRUE(ready) << "the writer did not start";
        for (const QString& address : savedBefore)
            EXPECT_TRUE(loaded.contains(address)) << "lost " << qPrintable(address);
    }
    EXPECT_GT(saved.size(), Rounds);
}

} // namespace
