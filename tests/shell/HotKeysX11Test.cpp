// Hot keys on a real X server. The test run starts these under Xvfb with the xcb platform
// (scripts/test.sh); on any other platform they are skipped.
#include "ShellTestSupport.h"

#include "database/RelationIds.h"
#include "platform/GlobalHotKeys.h"
#include "platform/MessageBox.h"
#include "player/PlayerEngine.h"
#include "shell/CKeyboardShortcutManager.h"
#include "shell/CMainFrame.h"
#include "shell/LumvioFrameManager.h"

#include <QGuiApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace {

constexpr xcb_keysym_t XK_r_Sym = 0x72;
constexpr quint16 CtrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

// Another program on the same display, holding keys of its own.
class OtherClient {
public:
    OtherClient()
        : m_pConnection(xcb_connect(nullptr, nullptr))
    {
        m_nRoot = xcb_setup_roots_iterator(xcb_get_setup(m_pConnection)).data->root;
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_pConnection);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, XK_r_Sym);
        m_nKeyR = codes ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
    }
    ~OtherClient() { xcb_disconnect(m_pConnection); }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    // Grabs Ctrl+Alt+R; false when another client holds it.
    bool GrabCtrlAltR()
    {
        xcb_generic_error_t* error = xcb_request_check(m_pConnection,
            xcb_grab_key_checked(m_pConnection, 1, m_nRoot, CtrlAlt, m_nKeyR, XCB_GRAB_MODE_ASYNC,
                XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }
    void ReleaseCtrlAltR()
    {
        xcb_ungrab_key(m_pConnection, m_nKeyR, m_nRoot, CtrlAlt);
        xcb_flush(m_pConnection);
    }

private:
    xcb_connection_t* m_pConnection;
    xcb_window_t m_nRoot = 0;
    xcb_keycode_t m_nKeyR = 0;
};

class HotKeysX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (scripts/test.sh runs this under Xvfb)";
        CMainFrame::SetTrayAvailability(0);
        m_settings.SetBool(Setting::DeskbarIntroduced, 1);
    }
    void TearDown() override
    {
        if (PlayerEngine* engine = PlayerEngine::GetEngine())
            engine->CloseAllInstances();
        PlayerEngine::End();
        m_pFrame.reset();
        CMainFrame::SetTrayAvailability(-1);
    }
    void CreateFrame()
    {
        m_pFrame = std::make_unique<CMainFrame>();
        ASSERT_EQ(m_pFrame->Create(), 0);
        m_pFrame->show();
    }

    ShellSettings m_settings;
    ScriptedMessageBox m_boxes;
    std::unique_ptr<CMainFrame> m_pFrame;
};

TEST_F(HotKeysX11Test, CtrlAltR_SentByXTest_RestoresTheHiddenMainWindow)
{
    CreateFrame();
    m_pFrame->hide();
    QProcess xdotool;
    xdotool.start(
        QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("ctrl+alt+r") });
    ASSERT_TRUE(xdotool.waitForFinished(20000));
    ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
    EXPECT_TRUE(WaitFor([&] { return m_pFrame->isVisible(); }, 10000));
}

TEST_F(HotKeysX11Test, KeyHeldElsewhere_FailsQuietly_ClearPanelLetsGo)
{
    OtherClient other;
    ASSERT_TRUE(other.GrabCtrlAltR());
    CreateFrame();
    // The other program keeps its key; the program asks nobody about it.
    EXPECT_EQ(
        GlobalHotKeys::Get()->RegisterShortcut(CKeyboardShortcutManager::ActionRestoreLumvio, 3082),
        GlobalHotKeys::Refused);
    EXPECT_TRUE(m_boxes.AskedBoxes().isEmpty());
    other.ReleaseCtrlAltR();

    // Ours once free; the other program gets it again only after the panel is cleared.
    m_pFrame.reset();
    CreateFrame();
    EXPECT_FALSE(other.GrabCtrlAltR());
    m_pFrame->GetFrameManager()->ClearPanel(1, 1);
    EXPECT_TRUE(other.GrabCtrlAltR());
    other.ReleaseCtrlAltR();
}

} // namespace
