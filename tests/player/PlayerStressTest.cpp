#include "PlayerTestSupport.h"

#include <QRandomGenerator>

namespace {

constexpr int kRounds = 8;
constexpr int kEntries = 4;

// The GUI thread seeks, changes the volume, mutes and skips while the engine thread
// moves from item to item, stops and shuts down; under the sanitizers nothing may be
// touched after it was freed, and every entry must come back with only its owner's
// reservation.
TEST(PlayerStressTest, GuiCallsWhileTheEngineMovesOnStopsAndEnds_EveryEntryReleased)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    GlobalResourceCtrl::GetGlobalResourceCtrl();
    Preferences settings(QStringLiteral("LumvioUser"), QString(), RELATION_SETTINGS);
    Preferences::SetGlobalPreferences(&settings);
    // Without clock sync the sink takes sound as fast as it is decoded, so the engine moves
    // between items far more often.
    PlayerInstance::SetAudioSinkDescription(QStringLiteral("fakesink sync=false"));
    QStringList files;
    for (int i = 0; i < kEntries; ++i) {
        const bool mp3 = i % 2 == 1;
        files.append(folder.filePath(QStringLiteral("item%1.%2").arg(i).arg(mp3 ? "mp3" : "wav")));
        ASSERT_TRUE(MakePlayerMedia(
            files.last(), mp3 ? PlayerMediaKind::Mp3Xing : PlayerMediaKind::Wav, 0.4));
    }
    // The fixed seed repeats the sequence of values, though timing still decides how many are
    // drawn.
    QRandomGenerator random(29);
    for (int round = 0; round < kRounds; ++round) {
        QList<Focusable*> entries;
        {
            StandInPlayList playList;
            StandInPositionBar position;
            StandInVolumeBar volume;
            StandInFrameManager frame;
            // Odd rounds loop; rounds 3 and 7 also remove played entries.
            Preferences::SetCurrentPreferencesBoolValue(Setting::LoopPlaylist, round % 2);
            Preferences::SetCurrentPreferencesBoolValue(
                Setting::AutoRemovePlayedInPlaylist, round % 4 == 3);
            PlayerEngine* engine = PlayerEngine::Start(&playList);
            ASSERT_NE(engine, nullptr);
            engine->SetPositionBar(&position);
            engine->SetVolumeBar(&volume);
            for (int i = 0; i < kEntries; ++i) {
                Focusable* entry = playList.AddEntry(QStringLiteral("Item %1").arg(i), files[i]);
                // The test's own hold keeps the entry alive after the panel removes it or is
                // destroyed, so that the count can be checked below.
                entry->Reserve();
                entries.append(entry);
            }
            engine->PlayItem(entries.first());
            // Between 300 and 699 ms.
            QDeadlineTimer until(300 + random.bounded(400));
            while (!until.hasExpired()) {
                engine->SeekToPercent(random.bounded(100.0));
                engine->SetVolume(random.bounded(101), 0);
                if (random.bounded(10) == 0)
                    engine->ToggleMute();
                if (random.bounded(20) == 0)
                    engine->PlayNext();
                // Delivers the messages waiting for this thread, among them the graph events that
                // the panel passes to the engine.
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            // Stopped at times, else shut down while something plays.
            if (round % 3 == 0)
                engine->Stop(1);
            // The engine is ended while the windows it was given still exist; they go at the end
            // of this block.
            engine->CloseAllInstances();
            PlayerEngine::End();
        }
        for (Focusable* entry : entries) {
            // Stays 0 if anything still holds the entry after the engine and the panel are gone.
            int deleted = 0;
            entry->Release(&deleted);
            EXPECT_EQ(deleted, 1) << "round " << round;
        }
    }
    PlayerInstance::SetAudioSinkDescription(QString());
    // The settings object lives on this function's stack, so the global pointer to it is cleared
    // before it goes.
    Preferences::SetGlobalPreferences(nullptr);
}

} // namespace
