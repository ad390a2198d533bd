#include "PlayerMedia.h"
#include "PlayerWidgetsSupport.h"

#include "player/PlayerEngine.h"
#include "player/PlayerInstance.h"

namespace {

// The information line with a running engine: it rotates while something plays and
// rests, without a timer, while it has one text to show.
class PositionBarRest : public PlayerWidgetsTest {
protected:
    void SetUp() override
    {
        PlayerWidgetsTest::SetUp();
        PlayerInstance::SetAudioSinkDescription(QStringLiteral("fakesink sync=true"));
        m_pEngine = PlayerEngine::Start(m_pPanel.get());
        ASSERT_NE(m_pEngine, nullptr);
        SetBool(Setting::PlayFirstAddedInPlaylist, false);
    }
    void TearDown() override
    {
        if (PlayerEngine* engine = PlayerEngine::GetEngine())
            engine->CloseAllInstances();
        PlayerEngine::End();
        PlayerInstance::SetAudioSinkDescription(QString());
        PlayerWidgetsTest::TearDown();
    }
    // Resting, and still resting a while later (many periods of the shortened timers).
    bool RestsWith(const QString& text)
    {
        if (!WaitFor(
                [&] { return m_pBar->IsInfoResting() && m_pBar->GetInfoText() == text; }, 20000))
            return false;
        PumpFor(100);
        return m_pBar->IsInfoResting() && !m_pBar->IsRotating() && m_pBar->GetInfoText() == text;
    }
    PlayerEngine* m_pEngine = nullptr;
};

TEST_F(PositionBarRest, NothingToRotate_RestsUntilThePlaylistOrThePlayerChangesIt)
{
    m_pBar->SetRange(100);
    EXPECT_TRUE(RestsWith(QStringLiteral("No item in the playlist")));

    // A new row: its notice shows, then the current row's text, which stays.
    const QString path = m_dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(MakePlayerMedia(path, PlayerMediaKind::Wav, 30));
    Focusable* entry = NewEntry(QStringLiteral("Tone"), 0, QString());
    entry->SetValueStr(SoundCtrlConstants::PLAYABLE_PATH, path, 1);
    GlobalResourceCtrl::SendRC2PanelMessage(m_pSound, PVNM_ITEM_ADDED, PVNK_ADDED, entry);
    ASSERT_TRUE(WaitFor([&] { return m_pPanel->GetRowCount() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return m_pBar->GetInfoText().contains(QStringLiteral("Tone")); }));
    ASSERT_TRUE(WaitFor([&] { return m_pBar->IsInfoResting(); }, 20000));
    const QString current = m_pBar->GetInfoText();
    EXPECT_FALSE(current.startsWith(QStringLiteral("New in Playlist")));
    EXPECT_NE(current, QStringLiteral("No item in the playlist"));
    EXPECT_TRUE(RestsWith(current)) << current.toStdString();

    // Playing: the line rotates the whole time.
    m_pEngine->PlayItem(entry);
    ASSERT_TRUE(WaitFor([&] { return m_pEngine->IsPlaying() != 0; }, 30000));
    for (int i = 0; i < 5; ++i) {
        PumpFor(40);
        EXPECT_TRUE(m_pBar->IsRotating());
        EXPECT_FALSE(m_pBar->IsInfoResting());
    }

    // Stopped and the row gone: the line says so and rests again.
    m_pEngine->Stop(1);
    m_pPanel->ClearPlaylist();
    ASSERT_TRUE(WaitFor([&] { return m_pPanel->GetRowCount() == 0; }));
    EXPECT_TRUE(RestsWith(QStringLiteral("No item in the playlist")));
}

} // namespace
