#include "E2eSession.h"
#include "E2eSteps.h"
#include "common/ScriptedHttpServer.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

// The Home page's browser has a window of its own set into the main window, which paints
// first without OpenGL: the main window is never made again when the browser comes, no
// window of the browser's shows anywhere else, and the keys typed into the page's fields
// reach them while the program's own keys go on working.
namespace {

constexpr char Word[] = "lumvio";

} // namespace

class HomeKeys : public StepSuite {
protected:
    static void SetUpTestSuite()
    {
        CreateSuite();
        StartSuite(
            [](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::Response(404); },
            true);
    }
    static void TearDownTestSuite() { EndSuite(); }
    void TearDown() override
    {
        if (!HasFailure())
            return;
        Failed(QStringLiteral("home-keys-failed-"),
            "--- page text ---\n" + Session().CurrentLayout().PageText().toStdString());
    }

    static bool HomeShows(const Layout& l)
    {
        return l.Link(QStringLiteral("preferences:")) != nullptr;
    }
    static bool FieldHolds(const QString& text)
    {
        return Session().WaitForLayout(
            [&](const Layout& l) { return l.SearchInsideField().m_sText == text; });
    }
    static bool TabShows(int id)
    {
        return Session().WaitForLayout([id](const Layout& l) {
            const LayoutEntry* tab = l.Control(id);
            return tab && !tab->m_rect.isEmpty();
        });
    }

    static inline QString s_sMainWindow;
};

TEST_F(HomeKeys, Step01_BrowserArrives_TheMainWindowIsNeverMadeAgain)
{
    ASSERT_TRUE(Session().StartProgram()) << Session().Error().toStdString();
    ASSERT_TRUE(
        Session().WaitForLayout([](const Layout& l) { return l.MainWindow() != nullptr; }, StartMs))
        << "no main window";
    s_sMainWindow = Session().CurrentLayout().MainWindow()->m_sName;
    ASSERT_TRUE(Session().WaitForLayout(HomeShows, StartMs)) << "no home page";
    // A while after the page showed, still the window of the first paint and no other.
    QElapsedTimer watched;
    watched.start();
    while (watched.elapsed() < 1500) {
        const Layout layout = Session().CurrentLayout();
        ASSERT_NE(layout.MainWindow(), nullptr);
        EXPECT_EQ(layout.MainWindow()->m_sName, s_sMainWindow) << "the main window was made again";
        for (const LayoutEntry& other : layout.OtherWindows())
            ADD_FAILURE() << "a window of its own shows: " << other.m_sClass.toStdString();
        if (HasFailure())
            break;
        QThread::msleep(100);
    }
    Session().Screenshot(QStringLiteral("home-keys-01-home"));
}

TEST_F(HomeKeys, Step02_ClickedSearchField_TakesTypingAndEditingKeys)
{
    ASSERT_TRUE(Session().ClickLink(QStringLiteral("showsearch:"), [](const Layout& l) {
        return !l.SearchInsideField().m_rect.isEmpty();
    })) << "the Search tab shows no search field";
    ASSERT_TRUE(Session().ClickEntry(Session().CurrentLayout().SearchInsideField()));
    ASSERT_TRUE(Session().Type(QString::fromLatin1(Word)));
    ASSERT_TRUE(FieldHolds(QString::fromLatin1(Word))) << "the typed word did not reach the field";
    ASSERT_TRUE(Session().Key(QStringLiteral("BackSpace BackSpace")));
    ASSERT_TRUE(FieldHolds(QStringLiteral("lumv"))) << "the field took no editing keys";
    Session().Screenshot(QStringLiteral("home-keys-02-typed"));
}

TEST_F(HomeKeys, Step03_ProgramKeysWhileThePageHasTheKeys_SwitchTabsAndBackTheFieldTypes)
{
    // Ctrl+3 and Ctrl+1 are the program's keys for the Subscriptions and Home tabs.
    ASSERT_TRUE(Session().Key(QStringLiteral("ctrl+3")));
    ASSERT_TRUE(TabShows(1105)) << "the program's key did not reach it from the page";
    ASSERT_TRUE(Session().Key(QStringLiteral("ctrl+1")));
    ASSERT_TRUE(TabShows(1108)) << "the Home tab did not come back";
    ASSERT_TRUE(Session().WaitForLayout(
        [](const Layout& l) { return !l.SearchInsideField().m_rect.isEmpty(); }));
    ASSERT_TRUE(Session().ClickEntry(Session().CurrentLayout().SearchInsideField()));
    ASSERT_TRUE(Session().Key(QStringLiteral("End")));
    ASSERT_TRUE(Session().Type(QStringLiteral("io")));
    ASSERT_TRUE(FieldHolds(QString::fromLatin1(Word))) << "the field took no keys after the tabs";
}
