/*
 * Gives the new podcast wizard two addresses without a scheme, then one that a scripted server
 * answers, and checks that the program survives all three and can be ended from its menu.
 * SubmitAddress does the same wizard steps for each address; what follows tells them apart, a
 * message box for a refusal and a new request at the server for the good one. Each box has to be
 * closed before the next address is tried.
 */
#include "E2eSession.h"
#include "E2eSteps.h"
#include "common/ScriptedHttpServer.h"

#include <gtest/gtest.h>

#include <iostream>

// The new podcast wizard given addresses the program refuses, then a good one: each
// refusal is told in a box, and the program goes on to subscribe to the good address.
namespace {

// Controls of the new podcast wizard: the address field and Finish.
constexpr int AddressField = 4010;
constexpr int FinishButton = 12325;
// Not a control of the wizard: the test clicks it at the end, after the wizard has closed, to open
// the menu.
constexpr int MainMenuButton = 19102;

// The only item has no enclosure, so the feed names no media file to download.
QByteArray Feed()
{
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\"><channel>"
        "<title>Kept Going</title><link>http://127.0.0.1/</link><description>d</description>"
        "<item><title>Still Here</title><guid>kept-1</guid></item></channel></rss>\n");
}

class RefusedAddress : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_server.SetHandler([](const ScriptedHttpServer::Request& request) {
            if (request.Path() != "/feed.xml")
                return ScriptedHttpServer::Response(404);
            ScriptedHttpServer::Response response;
            response.m_aBody = Feed();
            response.Header("Content-Type", "text/xml; charset=utf-8");
            return response;
        });
        ASSERT_TRUE(m_server.Start());
        ASSERT_TRUE(m_session.StartDisplay()) << m_session.Error().toStdString();
    }
    void TearDown() override
    {
        // A passed test needs neither the picture nor the output; only a failed one goes on.
        if (!HasFailure())
            return;
        m_session.Screenshot(QStringLiteral("failed-refused-address"));
        std::cerr << "--- program output (end) ---\n"
                  << m_session.ProgramOutput().right(6000).toStdString() << std::endl;
    }

    // Ctrl+N (again while no wizard comes), the address, Finish: the wizard closes.
    bool SubmitAddress(const QString& address)
    {
        const QString wizard = QStringLiteral("Adding a new podcast");
        bool opened = false;
        // At most three tries of 15 seconds each. The loop ends as soon as the wizard is seen, so
        // the key is not pressed again over an open one.
        for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
            if (!m_session.FocusMainWindow() || !m_session.Key(QStringLiteral("ctrl+n")))
                return false;
            opened = m_session.WaitForLayout(
                [&](const Layout& l) { return l.WindowTitled(wizard) != nullptr; }, 15000);
        }
        // The steps run in this order and the first that fails ends the chain. True means that the
        // wizard closed, not that the address was accepted: the refused addresses pass here too,
        // and their box is looked for afterwards.
        return opened && m_session.FocusWindow(wizard) && m_session.TypeInto(AddressField, address)
            && m_session.ClickControl(FinishButton) && m_session.WindowGone(wizard);
    }
    int FeedRequests() const { return RequestsFor(m_server, "/feed.xml"); }

    ScriptedHttpServer m_server;
    E2eSession m_session;
};

TEST_F(RefusedAddress, TwoRefusedAddresses_ThenAGoodOne_TheProgramGoesOn)
{
    ASSERT_TRUE(m_session.StartProgram()) << m_session.Error().toStdString();
    ASSERT_TRUE(
        m_session.WaitForLayout([](const Layout& l) { return l.MainWindow() != nullptr; }, StartMs))
        << "no main window";
    // The main window can be there before its page, so the test also waits for a link of the home
    // page before it sends keys.
    ASSERT_TRUE(m_session.WaitForLayout(
        [](const Layout& l) { return l.Link(QStringLiteral("initpreferences:")) != nullptr; },
        StartMs))
        << "the home page did not come up";

    const QString box = QStringLiteral("QMessageBox");
    for (const char* refused : { "example.com/feed.xml", "127.0.0.1:8080/feed.xml" }) {
        // Both passes run the same lines; the trace adds the address to a failure message, so it
        // is clear which one failed.
        SCOPED_TRACE(refused);
        ASSERT_TRUE(SubmitAddress(QString::fromLatin1(refused)));
        // The box names the address (the layout log does not list a box's text: see the
        // screenshot).
        ASSERT_TRUE(m_session.FocusWindow(box)) << "the refusal was not told";
        m_session.Screenshot(QStringLiteral("refused-address-box"));
        ASSERT_TRUE(m_session.Key(QStringLiteral("Return")));
        // A box still open would be taken for the next refusal, and the next pass needs the main
        // window to take Ctrl+N.
        ASSERT_TRUE(m_session.WindowGone(box));
        ASSERT_TRUE(m_session.IsRunning()) << "the program ended after the refusal";
    }

    // Taken just before the address is submitted, so only a request that comes afterwards ends the
    // wait.
    const int before = FeedRequests();
    ASSERT_TRUE(SubmitAddress(m_server.Url(QStringLiteral("/feed.xml"))));
    EXPECT_TRUE(E2eSession::WaitFor([&] { return FeedRequests() > before; }))
        << "the good address was not fetched";
    ASSERT_TRUE(m_session.IsRunning());
    m_session.Screenshot(QStringLiteral("refused-address-then-subscribed"));

    ASSERT_TRUE(m_session.ClickControl(MainMenuButton));
    // Any window besides the main one counts as the open menu, which is why the wizard and the
    // boxes must be gone by now.
    ASSERT_TRUE(m_session.WaitForLayout(
        [](const Layout& l) { return l.OtherWindows().size() >= 1; }, 10000))
        << "the main menu did not open";
    // Two keys in one string: Up moves to an entry of the menu and Return chooses it. The program
    // is then expected to exit by itself within StepMs.
    ASSERT_TRUE(m_session.Key(QStringLiteral("Up Return")));
    const int code = m_session.WaitForExit(StepMs);
    EXPECT_TRUE(m_session.EndedCleanly(code)) << "the program ended with code " << code;
}

} // namespace
