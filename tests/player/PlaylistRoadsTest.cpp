// The real playlist panel with its neighbours: the player engine's fetch of a web
// playlist file answered through the panel's window, and the main window opening the
// playlist on its first row.

#include "PlayerWidgetsSupport.h"

#include "common/ScriptedHttpServer.h"
#include "download/CommunicationCtrl.h"
#include "framework/ActivityCtrl.h"
#include "player/PlayerEngine.h"
#include "shell/CMainFrame.h"

#include <QTest>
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

    // The server's "/list.asx" names "/entry.mp3" (which is not there), answered after the
    // delay; the download engine and the player engine run.
    PlayerEngine* StartWithWebPlaylistFile(int delayMs)
    {
        m_server.SetHandler([this, delayMs](const Request& request) {
            Response answer(404);
            if (request.Path() == "/list.asx") {
                answer = Response();
                answer.m_nDelayBeforeHeadersMs = delayMs;
                answer.m_aBody
                    = QStringLiteral("<ASX version=\"3.0\"><Entry><Ref href=\"%1\"/></Entry></ASX>")
                          .arg(m_server.Url(QStringLiteral("/entry.mp3")))
                          .toUtf8();
            }
            return answer;
        });
        if (!m_server.Start())
            return nullptr;
        Preferences::SetCurrentPreferencesIntValue(Setting::FreeSpaceThreshold, 0);
        m_pActivities = new ActivityCtrl;
        CommunicationCtrl::Start();
        if (!CommunicationCtrl::GetInstance())
            return nullptr;
        return PlayerEngine::Start(m_pPanel.get());
    }
    // The playlist file's entry, added as the controller announces it.
    void AddWebPlaylistEntry()
    {
        const QString list = m_server.Url(QStringLiteral("/list.asx"));
        Focusable* entry = NewEntry(QStringLiteral("List"), 0, list);
        entry->SetValueStr(SoundCtrlConstants::PLAYABLE_PATH, list, 1);
        GlobalResourceCtrl::SendRC2PanelMessage(m_pSound, PVNM_ITEM_ADDED, PVNK_ADDED, entry);
    }
    int Asked(const char* path) const
    {
        int count = 0;
        for (const Request& request : m_server.Requests())
            count += request.Path() == path ? 1 : 0;
        return count;
    }

    ScriptedHttpServer m_server;
    ActivityCtrl* m_pActivities = nullptr;
    std::unique_ptr<CMainFrame> m_pFrame;
};

TEST_F(PlaylistRoads, WebPlaylistFile_ThePanelHandsTheAnswerToTheEngine)
{
    PlayerEngine* engine = StartWithWebPlaylistFile(0);
    ASSERT_NE(engine, nullptr);
    // Added while nothing plays: the panel plays it.
    AddWebPlaylistEntry();
    EXPECT_TRUE(engine->IsLoadingPlaylistFile());
    ASSERT_EQ(m_pPanel->GetRowStatus(0), PLAYLIST_STATUS_CONNECTING);
    // The engine reads the fetched file and goes on to its entry: no longer connecting.
    ASSERT_TRUE(WaitFor([&] { return !engine->IsLoadingPlaylistFile(); }, 30000));
    EXPECT_NE(m_pPanel->GetRowStatus(0), PLAYLIST_STATUS_CONNECTING);
}

// The user double-clicks the row again while its playlist file is still on its way: the
// row keeps waiting for that answer and then plays the file's entry. A second fetch of
// the address is not asked; the download engine would turn it away, and its empty answer
// failed the row and moved on while the first fetch still ran.
TEST_F(PlaylistRoads, WebPlaylistFile_PlayedAgainWhileItsFetchRuns_WaitsForTheAnswerUnderWay)
{
    PlayerEngine* engine = StartWithWebPlaylistFile(3000);
    ASSERT_NE(engine, nullptr);
    AddWebPlaylistEntry();
    ASSERT_TRUE(WaitFor([&] { return Asked("/list.asx") == 1; }, 10000));

    m_pPanel->grab();
    QTest::mouseDClick(m_pPanel.get(), Qt::LeftButton, {}, RowPoint(m_pPanel.get(), 0));
    PumpFor(300);
    EXPECT_EQ(m_pPanel->GetRowStatus(0), PLAYLIST_STATUS_CONNECTING);
    EXPECT_TRUE(engine->IsLoadingPlaylistFile());
    // The answer under way starts the file's entry.
    EXPECT_TRUE(WaitFor([&] { return Asked("/entry.mp3") > 0; }, 30000));
    EXPECT_EQ(Asked("/list.asx"), 1);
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
