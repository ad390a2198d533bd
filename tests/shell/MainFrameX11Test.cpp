// The main frame on a real X server, with the test in the window manager's place. The test
// run starts these under Xvfb with the xcb platform (scripts/xvfb-tests.sh); on any other
// platform they are skipped.
#include "ShellTestSupport.h"

#include "database/RelationIds.h"
#include "framework/Preferences.h"
#include "shell/CMainFrame.h"
#include "shell/LumvioFrameManager.h"
#include "shell/ShellConstants.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t NormalState = 1;
constexpr uint32_t IconicState = 3;

// A window manager of the test's own: it sets the state of the frame's window as one
// does when it minimises and restores it (its task bar), and reads the hints it would
// read at the window's next map.
class WindowManager {
public:
    WindowManager()
        : m_pConnection(xcb_connect(nullptr, nullptr))
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_pConnection, xcb_intern_atom(m_pConnection, 0, 8, "WM_STATE"), nullptr);
        m_nWmState = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
    }
    ~WindowManager() { xcb_disconnect(m_pConnection); }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    void SetState(xcb_window_t window, uint32_t state)
    {
        const std::array<uint32_t, 2> value { state, XCB_WINDOW_NONE };
        xcb_change_property(m_pConnection, XCB_PROP_MODE_REPLACE, window, m_nWmState, m_nWmState,
            32, uint32_t(value.size()), value.data());
        xcb_flush(m_pConnection);
    }
    // The initial state the window's hints ask for; 0 without one.
    uint32_t InitialState(xcb_window_t window)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(m_pConnection,
            xcb_get_property(m_pConnection, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9),
            nullptr);
        std::array<uint32_t, 9> hints {};
        if (reply && reply->format == 32)
            std::memcpy(hints.data(), xcb_get_property_value(reply),
                size_t(std::min(xcb_get_property_value_length(reply), int(sizeof(hints)))));
        std::free(reply);
        return (hints[0] & (1U << 1)) ? hints[2] : 0;
    }

private:
    xcb_connection_t* m_pConnection;
    xcb_atom_t m_nWmState = XCB_ATOM_NONE;
};

class MainFrameX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (scripts/xvfb-tests.sh runs this under Xvfb)";
        CMainFrame::SetTrayAvailability(0);
        m_settings.SetBool(Setting::DeskbarIntroduced, 1);
        m_settings.SetBool(Setting::MinimizeIntoSystemTray, 0);
    }
    void TearDown() override { CMainFrame::SetTrayAvailability(-1); }

    ShellSettings m_settings;
};

// Minimised by its own button, restored by the window manager, later hidden by the desk
// bar: its Full button maps the frame again, and the window manager must map it normal.
TEST_F(MainFrameX11Test, RestoredByTheWindowManager_TheDeskbarsFullButtonShowsItNormal)
{
    auto frame = std::make_unique<CMainFrame>();
    ASSERT_EQ(frame->Create(), 0);
    frame->show();
    LumvioFrameManager* manager = frame->GetFrameManager();
    ASSERT_EQ(manager->GetViewMode(), VIEWMODE_FULL);
    const auto window = xcb_window_t(frame->winId());
    WindowManager wm;

    frame->OnSysCommand(SC_MINIMIZE);
    wm.SetState(window, IconicState);
    ASSERT_TRUE(WaitFor([&] { return frame->isMinimized(); }, 5000));
    wm.SetState(window, NormalState);
    ASSERT_TRUE(WaitFor([&] { return !frame->isMinimized(); }, 5000)) << "not restored";

    LumvioFrameManager::SwitchViewMode(VIEWMODE_DESKBAR, 0, 0);
    EXPECT_FALSE(frame->isVisible());
    LumvioFrameManager::SwitchViewMode(VIEWMODE_FULL, 0, 0);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->isMinimized());
    EXPECT_EQ(wm.InitialState(window), NormalState) << "the window manager maps it minimised";
}

} // namespace
