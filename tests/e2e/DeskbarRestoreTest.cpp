#include "E2eSession.h"
#include "E2eSteps.h"
#include "common/ScriptedHttpServer.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

// The frame minimised by its own button and restored by the window manager (as its task
// bar does), later the desk bar and its Full button: the frame comes back shown, not
// minimised, in Full mode. The steps build on each other.
namespace {

constexpr char MainFrame[] = "CMainFrame";
constexpr char Deskbar[] = "CLumvioDeskbarWnd";
constexpr int FrameMinimise = 19101;
constexpr int FrameDeskbarMode = 19106;
// The desk bar's Full button.
constexpr int DeskbarFull = 19109;

// The window manager on the suite's display, ended with it.
struct WindowManager {
    std::unique_ptr<QProcess> m_pProcess;
    ~WindowManager()
    {
        if (!m_pProcess)
            return;
        m_pProcess->terminate();
        if (!m_pProcess->waitForFinished(5000))
            m_pProcess->kill();
        m_pProcess->waitForFinished(5000);
    }
};

} // namespace

class DeskbarRestore : public StepSuite {
protected:
    static void SetUpTestSuite()
    {
        CreateSuite();
        StartSuite(
            [](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::Response(404); },
            true);
        s_pWindowManager = std::make_unique<WindowManager>();
    }
    static void TearDownTestSuite()
    {
        EndSuite();
        s_pWindowManager.reset();
    }
    void TearDown() override
    {
        if (HasFailure())
            Failed(QStringLiteral("deskbar-restore-failed-"), std::string());
    }

    // A tool on the suite's display; its output, or a null string when it failed.
    static QString Run(const QString& program, const QStringList& arguments)
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), Session().Display());
        tool.setProcessEnvironment(env);
        tool.start(program, arguments);
        if (!tool.waitForFinished(20000) || tool.exitCode() != 0)
            return QString();
        return QString::fromLocal8Bit(tool.readAllStandardOutput()) + QLatin1Char(' ');
    }
    static QString Xdotool(const QStringList& arguments)
    {
        return Run(QStringLiteral("xdotool"), arguments);
    }
    // True while the X window is mapped (not minimised, not withdrawn).
    static bool Viewable(const QString& window)
    {
        const QString visible = Xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"),
            QStringLiteral("--class"), QStringLiteral("lumvio") });
        return visible.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)
            .contains(window);
    }
    // The window's state as the window manager keeps it (WM_STATE, _NET_WM_STATE).
    static QString WindowStates(const QString& window)
    {
        return Run(QStringLiteral("xprop"),
            { QStringLiteral("-id"), window, QStringLiteral("WM_STATE"),
                QStringLiteral("_NET_WM_STATE"), QStringLiteral("WM_HINTS") })
            .simplified();
    }
    static QString WindowOf(const Layout& l, const char* className)
    {
        const LayoutEntry* window = l.WindowTitled(QString::fromLatin1(className));
        return window ? window->m_sName : QString();
    }
    // Full mode as a user sees it: the frame at its full size with the Home page.
    static bool FullModeShown(const Layout& l)
    {
        const LayoutEntry* frame = l.MainWindow();
        const LayoutEntry* link = l.Link(QStringLiteral("initpreferences:"));
        return frame && frame->m_rect.width() >= 600 && frame->m_rect.height() >= 400 && link
            && !link->m_rect.isEmpty() && frame->m_rect.contains(link->m_rect.center());
    }
    // Clicks the control of the window once it is listed.
    static bool ClickControlOf(const QString& window, int id)
    {
        QPoint point;
        if (!Session().WaitForLayout([&](const Layout& l) {
                const LayoutEntry* button = l.ControlOf(window, QString::number(id));
                point = button ? button->m_rect.center() : QPoint();
                return button != nullptr;
            }))
            return false;
        return Session().Click(point);
    }

    static inline std::unique_ptr<WindowManager> s_pWindowManager;
    static inline QString s_sFrame;
};

TEST_F(DeskbarRestore, Step01_FrameMinimisedByItsButton_RestoredByTheWindowManager)
{
    s_pWindowManager->m_pProcess = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), Session().Display());
    s_pWindowManager->m_pProcess->setProcessEnvironment(env);
    s_pWindowManager->m_pProcess->setStandardOutputFile(
        Session().Root() + QStringLiteral("/openbox.log"));
    s_pWindowManager->m_pProcess->setStandardErrorFile(
        Session().Root() + QStringLiteral("/openbox.log"));
    s_pWindowManager->m_pProcess->start(QStringLiteral("openbox"), {});
    ASSERT_TRUE(s_pWindowManager->m_pProcess->waitForStarted(10000))
        << "openbox is missing (scripts/install-deps.sh)";
    ASSERT_TRUE(Session().WaitFor([] {
        return !Xdotool({ QStringLiteral("get_desktop") }).isNull();
    })) << "the window manager did not start";
    ASSERT_TRUE(Session().StartProgram()) << Session().Error().toStdString();
    ASSERT_TRUE(Session().WaitForLayout(FullModeShown, StartMs)) << "no home page in Full mode";
    s_sFrame = WindowOf(Session().CurrentLayout(), MainFrame);
    ASSERT_FALSE(s_sFrame.isEmpty());

    ASSERT_TRUE(Session().ClickControl(FrameMinimise));
    ASSERT_TRUE(Session().WaitFor([] { return !Viewable(s_sFrame); })) << "not minimised";
    ASSERT_FALSE(Xdotool({ QStringLiteral("windowactivate"), s_sFrame }).isNull());
    ASSERT_TRUE(Session().WaitFor([] { return Viewable(s_sFrame); })) << "not restored";
    EXPECT_TRUE(Session().WaitForLayout(FullModeShown));
    Session().Screenshot(QStringLiteral("deskbar-restore-01-restored"));
}

TEST_F(DeskbarRestore, Step02_DeskbarThenItsFullButton_TheFrameIsShownNormalInFullMode)
{
    ASSERT_TRUE(ClickControlOf(s_sFrame, FrameDeskbarMode));
    // The first switch explains the mode once; the window manager may still move the new
    // dialog after its button was read, so a click that missed is made again.
    ASSERT_TRUE(Session().WaitForLayout([](const Layout& l) {
        const LayoutEntry* intro = l.WindowTitled(QStringLiteral("CDeskbarModeIntroDlg"));
        return intro && l.ControlOf(intro->m_sName, QStringLiteral("OK"));
    })) << "no introduction of the desk bar";
    bool gone = false;
    for (int attempt = 0; attempt < 3 && !gone; ++attempt) {
        const Layout layout = Session().CurrentLayout();
        const LayoutEntry* intro = layout.WindowTitled(QStringLiteral("CDeskbarModeIntroDlg"));
        if (const LayoutEntry* ok
            = intro ? layout.ControlOf(intro->m_sName, QStringLiteral("OK")) : nullptr) {
            ASSERT_TRUE(Session().ClickEntry(*ok));
        }
        gone = Session().WindowGone(QStringLiteral("CDeskbarModeIntroDlg"), 5000);
    }
    ASSERT_TRUE(gone);
    QString bar;
    ASSERT_TRUE(Session().WaitForLayout([&](const Layout& l) {
        bar = WindowOf(l, Deskbar);
        return !bar.isEmpty();
    }));
    ASSERT_TRUE(Session().WaitFor([&] { return Viewable(bar) && !Viewable(s_sFrame); }))
        << "the desk bar shows with the frame";
    Session().Screenshot(QStringLiteral("deskbar-restore-02-deskbar"));

    ASSERT_TRUE(ClickControlOf(bar, DeskbarFull));
    EXPECT_TRUE(Session().WaitFor([&] { return Viewable(s_sFrame) && !Viewable(bar); }))
        << "the frame did not come back alone: " << WindowStates(s_sFrame).toStdString();
    const QString states = WindowStates(s_sFrame);
    EXPECT_TRUE(states.contains(QLatin1String("Normal"))) << states.toStdString();
    EXPECT_FALSE(states.contains(QLatin1String("_NET_WM_STATE_HIDDEN"))) << states.toStdString();
    EXPECT_TRUE(Session().WaitForLayout(FullModeShown)) << "the frame is not in Full mode";
    Session().Screenshot(QStringLiteral("deskbar-restore-02-full-again"));
}
