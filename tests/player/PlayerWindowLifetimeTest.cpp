#include "PlayerTestSupport.h"

#include "tabs/CLumvioPlayerTab.h"

#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <thread>

namespace {

// What a panel's call showed after the panel was deleted; kept outside the panel.
struct CallGate {
    std::atomic<bool> m_bInside { false };
    std::atomic<bool> m_bOpen { false };
    std::atomic<bool> m_bReturned { false };
};

// A panel whose first play-time report, made on a playback instance's thread, waits
// until the test opens the gate.
class GatedPlayList : public StandInPlayList {
public:
    explicit GatedPlayList(std::shared_ptr<CallGate> gate)
        : m_pGate(std::move(gate))
    {
    }
    ~GatedPlayList() override { PlayerEngine::DetachPlayListCtrl(this); }

    void SetPlayTime(int seconds, int minutes) override
    {
        StandInPlayList::SetPlayTime(seconds, minutes);
        if (m_bWaited.exchange(true))
            return;
        m_pGate->m_bInside = true;
        while (!m_pGate->m_bOpen)
            QThread::msleep(1);
        m_pGate->m_bReturned = true;
    }

private:
    std::shared_ptr<CallGate> m_pGate;
    std::atomic<bool> m_bWaited { false };
};

// The engine running over a panel the test deletes.
class PlayerWindowLifetimeTest : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        // The fixture's engine runs with its own panel: this test's engine is its own.
        PlayerEngine::End();
        m_pGated = new GatedPlayList(m_pGate);
        m_pEngine = PlayerEngine::Start(m_pGated);
        ASSERT_NE(m_pEngine, nullptr);
        m_pEngine->SetPositionBar(&m_position);
        m_pEngine->SetVolumeBar(&m_volume);
    }
    void TearDown() override
    {
        m_pGate->m_bOpen = true;
        PlayerTest::TearDown();
        delete m_pGated;
    }

    std::shared_ptr<CallGate> m_pGate = std::make_shared<CallGate>();
    GatedPlayList* m_pGated = nullptr;
};

} // namespace

TEST_F(PlayerWindowLifetimeTest, PanelDeletedWhileAnInstanceCallsIt_WaitsThenIsNeverReached)
{
    Focusable* entry
        = m_pGated->AddEntry("A", MakeFile("a.wav", PlayerMediaKind::Wav, kLongMediumSeconds));
    ASSERT_EQ(m_pEngine->PlayItem(entry), 1);
    ASSERT_TRUE(WaitFor([&] { return m_pGate->m_bInside.load(); }));

    // The deletion waits for the call inside the panel: the gate opens only once the
    // engine has let the panel go, and the call has returned when the deletion does.
    std::thread opener([this] {
        QDeadlineTimer deadline(30000);
        while (m_pEngine->GetPlayListCtrl() && !deadline.hasExpired())
            QThread::msleep(1);
        m_pGate->m_bOpen = true;
    });
    delete std::exchange(m_pGated, nullptr);
    EXPECT_TRUE(m_pGate->m_bReturned);
    opener.join();
    EXPECT_EQ(m_pEngine->GetPlayListCtrl(), nullptr);

    // Without a panel the engine still plays, stops and moves on, reaching no panel.
    auto* loose = new Focusable(RELATION_PLAYLISTENTRY, nullptr);
    loose->SetFullyLoaded(1);
    loose->Reserve();
    loose->SetValueStr(
        PLAYER_ENTRY_FIELD_PATH, MakeFile("b.wav", PlayerMediaKind::Wav, kLongMediumSeconds), 1);
    ASSERT_EQ(m_pEngine->PlayItem(loose), 1);
    EXPECT_TRUE(WaitFor([&] { return m_pEngine->IsPlaying(); }));
    EXPECT_TRUE(m_pEngine->GetVideoRect().isEmpty());
    EXPECT_EQ(m_pEngine->PlayNext(), 0);
    m_pEngine->Stop(1);
    EXPECT_TRUE(WaitFor([&] { return !m_pEngine->IsPlaying(); }));
    m_pEngine->CloseAllInstances();
    PlayerEngine::End();
    loose->Release(nullptr);
}

// The Player tab ends the engine that runs over its panel, and no other.
TEST_F(PlayerTest, PlayerTabGoes_EndsOnlyTheEngineOverItsPanel)
{
    // An engine running over another panel stays.
    auto tab = std::make_unique<CLumvioPlayerTab>(nullptr, 1);
    tab.reset();
    EXPECT_EQ(PlayerEngine::GetEngine(), m_pEngine);

    // A tab whose panel the running engine took over, before the tab started one itself,
    // ends it before the panel goes.
    PlayerEngine::End();
    tab = std::make_unique<CLumvioPlayerTab>(nullptr, 2);
    ASSERT_NE(PlayerEngine::Start(tab->GetPlayList()), nullptr);
    tab.reset();
    EXPECT_EQ(PlayerEngine::GetEngine(), nullptr);
}
