#include "ShellTestSupport.h"

#include "dialogs/CFeedbackDlg.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "platform/ProfileStore.h"
#include "shell/CMainApp.h"
#include "shell/CMainFrame.h"
#include "shell/ShellConstants.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The application object in this process on a data folder of its own; modal dialogs it
// opens are noted and declined.
class AppStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_sOldHome = qgetenv("LUMVIO_HOME");
        qputenv("LUMVIO_HOME", m_dir.path().toUtf8());
        connect();
    }
    void TearDown() override
    {
        if (GlobalResourceCtrl* registry = GlobalResourceCtrl::GetGlobalResourceCtrl()) {
            registry->ClearDBRegisteries();
            delete registry;
        }
        qputenv("LUMVIO_HOME", m_sOldHome);
    }
    void connect()
    {
        m_watch.setInterval(20);
        QObject::connect(&m_watch, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                // The feedback dialog counts; a box of the controllers (a failed fetch of
                // the service's messages, say) is only declined.
                if (dialog->objectName() == QString::number(CFeedbackDlg::IDD))
                    m_aDialogs.append(dialog->windowTitle());
                dialog->reject();
            }
        });
        m_watch.start();
    }
    QString Marker() const { return m_dir.path() + u'/' + QLatin1String(EXIT_MARK_FILE); }
    void LeaveMarker()
    {
        QFile marker(Marker());
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    }
    // One run of the program: start-up, then the tray's "Exit Lumvio" and shut-down.
    void RunOnce()
    {
        CMainApp app;
        ASSERT_EQ(app.InitInstance({}), 1);
        ASSERT_NE(app.GetMainFrame(), nullptr);
        EXPECT_TRUE(app.GetMainFrame()->isVisible());
        QFile marker(Marker());
        ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
        EXPECT_EQ(marker.readAll(), QByteArray("\xEF\xBB\xBF"));
        marker.close();
        app.GetMainFrame()->OnCommand(ID_TRAY_EXIT);
        EXPECT_FALSE(QFile::exists(Marker()));
        EXPECT_EQ(app.ExitInstance(), 0);
    }

    QTemporaryDir m_dir;
    QByteArray m_sOldHome;
    QTimer m_watch;
    QStringList m_aDialogs;
};

TEST_F(AppStartTest, FirstStartOpensNoDialog_LeftMarkerOffersReportOnceWithServiceOnly)
{
    RunOnce();
    EXPECT_TRUE(m_aDialogs.isEmpty());

    // Without the maker's service nothing is offered.
    LeaveMarker();
    RunOnce();
    EXPECT_TRUE(m_aDialogs.isEmpty());

    ProfileStore::WriteProfileString(QLatin1String(PROFILE_APP_SECTION),
        QStringLiteral("ProductWebHost"), QStringLiteral("https://127.0.0.1:1"));
    LeaveMarker();
    RunOnce();
    EXPECT_EQ(m_aDialogs, QStringList({ "Like to report abnormal termination of Lumvio?" }));
    RunOnce();
    EXPECT_EQ(m_aDialogs.size(), 1);
}

} // namespace
