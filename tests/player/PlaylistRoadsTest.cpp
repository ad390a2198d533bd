// The real playlist panel with its neighbours: the player engine's fetch of a web
// playlist file answered through the panel's window, and the main window opening the
// playlist on its first row.

#include "PlayerWidgetsSupport.h"

#include "common/ScriptedHttpServer.h"
#include "download/CommunicationCtrl.h"
#include "framework/ActivityCtrl.h"
#include "player/PlayerEngine.h"
#include "shell/CMainFrame.h"

#include <gtest/gtest.h>

namespace {

using Request = ScriptedHttpServer::Request;
using Response = ScriptedHttpServer::Response;

class PlaylistRoads : public PlayerWidgetsTest {
protected:
    void TearDown() override
    {
        m_pFrame.reset();
        PlayerEngine::End();
        if (CommunicationCtrl* downloads = CommunicationCtrl::GetInstance()) {
            QPointer<QThread> thread = downloads->GetQThread();
            downloads->CloseResourceCtrl();
            EXPECT_TRUE(WaitFor([&] { return thread.isNull(); }, 30000));
        }
        if (m_pActivities)
            m_pActivities->CloseResourceCtrl();
        m_server.Stop();
        PlayerWidgetsTest::TearDown();
    }

    ScriptedHttpServer m_server;
    ActivityCtrl* m_pActivities = nullptr;
    std::unique_ptr<CMainFrame> m_pFrame;
};

TEST_F(PlaylistRoads, WebPlaylistFile_ThePanelHandsTheAnswerToTheEngine)
{
    m_server.SetHandler([this](const Request& request) {
        Response answer(404);
        if (request.Path() == "/list.asx") {
            answer = Response();
            answer.m_aBody = QStringLiteral("<ASX version=\"3.0\"><Entry><Ref href=\"%1\"/></Entry>"
                                            "</ASX>")
                                 .arg(m_server.Url(QStringLiteral("/first.mp3")))
                                 .toUtf8();
        }
        return answer;
    });
    ASSERT_TRUE(m_server.Start());
    Preferences::SetCurrentPreferencesIntValue(Setting::FreeSpaceThreshold, 0);
    m_pActivities = new ActivityCtrl;
    CommunicationCtrl::Start();
    ASSERT_NE(CommunicationCtrl::GetInstance(), nullptr);
    PlayerEngine* engine = PlayerEngine::Start(m_pPanel.get());
    ASSERT_NE(engine, nullptr);

    const QString list = m_server.Url(QStringLiteral("/list.asx"));
    Focusable* entry = NewEntry(QStringLiteral("List"), 0, list);
    entry->SetValueStr(SoundCtrlConstants::PLAYABLE_PATH, list, 1);
    // Added while nothing plays: the panel plays it.
    GlobalResourceCtrl::SendRC2PanelMessage(m_pSound, PVNM_ITEM_ADDED, PVNK_ADDED, entry);
    EXPECT_TRUE(engine->IsLoadingPlaylistFile());
    ASSERT_EQ(m_pPanel->GetRowStatus(0), PLAYLIST_STATUS_CONNECTING);
    // The engine reads the fetched file and goes on to its entry: no longer connecting.
    ASSERT_TRUE(WaitFor([&] { return !engine->IsLoadingPlaylistFile(); }, 30000));
    EXPECT_NE(m_pPanel->GetRowStatus(0), PLAYLIST_STATUS_CONNECTING);
}

TEST_F(PlaylistRoads, TheMainWindowOpensThePlaylistOnItsFirstRow)
{
    AddEntries({ QStringLiteral("First"), QStringLiteral("Second") });
    // The program's own panel comes with the main window, over the stored rows.
    m_pPanel.reset();
    Preferences::SetCurrentPreferencesBoolValue(Setting::DeskbarIntroduced, 1);
    m_pFrame = std::make_unique<CMainFrame>();
    ASSERT_EQ(m_pFrame->Create(), 0);
    PlayListCtrl* panel = PlayListCtrl::GetPlayListCtrl();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(WaitFor([&] { return panel->GetRowCount() == 2; }, 10000));
    ASSERT_TRUE(WaitFor([&] { return panel->GetCurrentRowIndex() == 0; }, 5000));
}

} // namespace
