#include "PlayerTestSupport.h"

#include "controller/ControllerRelations.h"
#include "framework/FrameworkConstants.h"
#include "items/BinItem.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "platform/MessageBox.h"
#include "posts/PostCtrl.h"

#include <QRandomGenerator>
#include <atomic>
#include <cmath>
#include <functional>

namespace {

// The titles of the entries that started playing, in order.
QStringList PlayedTitles(const StandInPlayList& playList)
{
    QStringList titles;
    // Resuming after a pause is reported as playing again, so such an entry would appear twice.
    for (const StandInCall& call : playList.Calls()) {
        if (call.m_sWhat == QLatin1String("SetItemStatus")
            && call.m_nValue == PLAYLIST_STATUS_PLAYING)
            titles.append(call.m_sTitle);
    }
    return titles;
}

struct LocalCase {
    // Becomes part of the test's name, so it has to be unique within its table.
    const char* m_szName;
    PlayerMediaKind m_eKind;
    const char* m_szFile;
    bool m_bReader; // decoded by the program's own reader
};

class LocalPlaybackTest : public PlayerTest, public ::testing::WithParamInterface<LocalCase> { };

TEST_P(LocalPlaybackTest, LocalFile_PlaysPausesResumesSeeksAndStopRewinds)
{
    const LocalCase& local = GetParam();
    Focusable* entry = m_playList.AddEntry(
        QStringLiteral("Tone"), MakeFile(local.m_szFile, local.m_eKind, kLongMediumSeconds));
    ASSERT_EQ(m_pEngine->PlayItem(entry), 1);
    ASSERT_TRUE(WaitForStatus(entry, PLAYLIST_STATUS_PLAYING));
    // The record is compared whole: one opening, one playing and nothing else, so a repeated or
    // extra report fails too.
    EXPECT_EQ(m_playList.StatusesOf(entry),
        QList<int>({ PLAYLIST_STATUS_OPENING, PLAYLIST_STATUS_PLAYING }));
    EXPECT_TRUE(WaitForButtons(PLAYER_BUTTONS_PLAYING));
    EXPECT_EQ(Buttons(), QList<int>({ PLAYER_BUTTONS_OPENING, PLAYER_BUTTONS_PLAYING }));
    EXPECT_EQ(UsedReader(entry), local.m_bReader);
    EXPECT_TRUE(m_pEngine->IsPlaying());
    EXPECT_TRUE(m_pEngine->IsAudioOnly());
    // Reports are handled on the engine's thread.
    for (const StandInCall& call : m_playList.Calls()) {
        if (call.m_sWhat == QLatin1String("SetItemStatus")
            && call.m_nValue == PLAYLIST_STATUS_PLAYING) {
            EXPECT_EQ(call.m_pThread, m_pEngine->GetQThread());
        }
    }
    // Duration and progress; an MP3 without its Xing header learns its length later.
    ASSERT_TRUE(WaitFor([&] { return m_playList.LastDuration() == int(kLongMediumSeconds); }));
    ASSERT_TRUE(WaitFor([&] { return m_position.SeekEnabled() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return m_position.HighestPosition() > 0; }));

    m_pEngine->PlayPause();
    ASSERT_TRUE(WaitForStatus(entry, PLAYLIST_STATUS_PAUSED));
    EXPECT_TRUE(m_pEngine->IsPaused());
    EXPECT_TRUE(WaitForButtons(PLAYER_BUTTONS_PAUSED));
    m_pEngine->PlayPause();
    // The 2 asks for the second playing report. The first is still in the record and would satisfy
    // a plain wait at once.
    ASSERT_TRUE(WaitForStatus(entry, PLAYLIST_STATUS_PLAYING, 2));
    EXPECT_TRUE(WaitForButtons(PLAYER_BUTTONS_PLAYING));

    m_pEngine->SeekToPercent(50);
    // Asking for 45 after a seek to 50 leaves room for landing a little short.
    ASSERT_TRUE(WaitFor([&] { return m_position.Position() >= 45; }));

    m_pEngine->Stop(1);
    ASSERT_TRUE(WaitForStatus(entry, PLAYLIST_STATUS_STOPPED));
    EXPECT_TRUE(WaitForButtons(PLAYER_BUTTONS_STOPPED));
    // Read without a wait: position and seek state have to be reset by the time the buttons show
    // stopped. The instance may go a little later, so that is waited for below.
    EXPECT_EQ(m_position.Position(), 0);
    EXPECT_EQ(m_position.SeekEnabled(), 0);
    EXPECT_FALSE(m_pEngine->IsPlaying());
    EXPECT_TRUE(WaitForNoInstance());
}

// The WAV is expected to bypass the program's own reader, and the MP3 to go through it with or
// without its Xing header.
INSTANTIATE_TEST_SUITE_P(Media, LocalPlaybackTest,
    ::testing::Values(LocalCase { "Wav", PlayerMediaKind::Wav, "tone.wav", false },
        LocalCase { "Mp3WithXing", PlayerMediaKind::Mp3Xing, "tone.mp3", true },
        LocalCase { "Mp3WithoutXing", PlayerMediaKind::Mp3, "plain.mp3", true }),
    [](const ::testing::TestParamInfo<LocalCase>& info) { return info.param.m_szName; });

struct EndCase {
    const char* m_szName;
    bool m_bContinuous;
    bool m_bShuffle;
    bool m_bRemovePlayed;
    int m_nShufflePick; // row index, -1 for none
    QStringList m_aPlayed; // from "A" on
    // False where looping or shuffle would go on without end; the test then stops playback itself.
    bool m_bEndsByItself;
    // Checked only where playback ends by itself.
    int m_nRowsLeft;
};

class EndOfMediumTest : public PlayerFastTest, public ::testing::WithParamInterface<EndCase> { };

TEST_P(EndOfMediumTest, EndOfMedium_NextEntryByThePlaylistSettings)
{
    const EndCase& end = GetParam();
    Preferences::SetCurrentPreferencesBoolValue(Setting::LoopPlaylist, end.m_bContinuous);
    Preferences::SetCurrentPreferencesBoolValue(Setting::ShufflePlaylist, end.m_bShuffle);
    Preferences::SetCurrentPreferencesBoolValue(
        Setting::AutoRemovePlayedInPlaylist, end.m_bRemovePlayed);
    QList<Focusable*> entries;
    for (const QString title : { "A", "B", "C" })
        entries.append(
            m_playList.AddEntry(title, MakeFile(title + ".wav", PlayerMediaKind::Wav, 0.3)));
    // Fixes the random choice to one row, so the shuffled order can be foretold.
    if (end.m_nShufflePick >= 0)
        m_playList.SetShufflePick(entries[end.m_nShufflePick]);

    ASSERT_EQ(m_pEngine->PlayItem(entries.first()), 1);
    // A further entry may already have started when the record is looked at, hence at least as
    // many titles and not exactly as many.
    ASSERT_TRUE(WaitFor([&] { return PlayedTitles(m_playList).size() >= end.m_aPlayed.size(); }));
    if (end.m_bEndsByItself) {
        // A missing instance alone could also be a gap between two entries, so the last button
        // report has to be stopped as well. isEmpty() guards last(), which needs a list with
        // something in it.
        ASSERT_TRUE(WaitFor([&] {
            return m_pEngine->GetInstanceCount() == 0 && !Buttons().isEmpty()
                && Buttons().last() == PLAYER_BUTTONS_STOPPED;
        }));
        EXPECT_EQ(PlayedTitles(m_playList), end.m_aPlayed);
        EXPECT_EQ(m_playList.GetRowCount(), end.m_nRowsLeft);
    } else {
        m_pEngine->Stop(1);
        // Further entries may start before the stop takes hold, so just the expected beginning is
        // compared: for A, C a record of A, C, C passes too.
        EXPECT_EQ(PlayedTitles(m_playList).mid(0, end.m_aPlayed.size()), end.m_aPlayed);
    }
}

// In the last case A plays and is removed, then the pick C plays and is removed, and B is the one
// row left: A, C, B, with 0 rows at the end. With shuffle alone C stays in the list and can be
// picked again, so that case does not end by itself.
INSTANTIATE_TEST_SUITE_P(Settings, EndOfMediumTest,
    ::testing::Values(EndCase { "ContinuousPlayOff_EndsAfterTheLast", false, false, false, -1,
                          { "A", "B", "C" }, true, 3 },
        EndCase { "ContinuousPlayOn_TheFirstFollowsTheLast", true, false, false, -1,
            { "A", "B", "C", "A" }, false, 3 },
        EndCase { "RemoveAfterPlay_WhatTakesItsPlacePlays", false, false, true, -1,
            { "A", "B", "C" }, true, 0 },
        EndCase { "Shuffle_TheRandomPickPlays", false, true, false, 2, { "A", "C" }, false, 3 },
        EndCase { "ShuffleAndRemoveAfterPlay_TheRandomPickPlays", false, true, true, 2,
            { "A", "C", "B" }, true, 0 }),
    [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.m_szName; });

TEST_F(PlayerFastTest, AllRowsFailed_NothingFurtherStartsAndButtonsShowStopped)
{
    // Neither file is created. The failure of A has to lead on to B, and that of B must not lead
    // back to A.
    Focusable* first = m_playList.AddEntry("A", m_folder.filePath("missing-a.wav"));
    Focusable* second = m_playList.AddEntry("B", m_folder.filePath("missing-b.wav"));
    ASSERT_EQ(m_pEngine->PlayItem(first), 1);
    ASSERT_TRUE(WaitForStatus(second, PLAYLIST_STATUS_NOT_FOUND));
    ASSERT_TRUE(WaitForNoInstance());
    // Gives a wrong further start time to show. The exact lists below then prove that both entries
    // were opened just once.
    PumpFor(300);
    EXPECT_EQ(m_playList.StatusesOf(first),
        QList<int>({ PLAYLIST_STATUS_OPENING, PLAYLIST_STATUS_NOT_FOUND }));
    EXPECT_EQ(m_playList.StatusesOf(second),
        QList<int>({ PLAYLIST_STATUS_OPENING, PLAYLIST_STATUS_NOT_FOUND }));
    EXPECT_TRUE(WaitForButtons(PLAYER_BUTTONS_STOPPED));
    EXPECT_EQ(m_pEngine->GetLastFailure(), PLAYER_E_NOT_FOUND);
    EXPECT_TRUE(m_pEngine->HasLastPlayFailed());
}

struct FailureCase {
    const char* m_szName;
    // A function and not a finished path, because the table is built before the test and its
    // temporary folder exist.
    std::function<QString(PlayerTest&)> m_fPath;
    int m_nStatus;
    bool m_bSystemDecodersOff;
};

// The path functions in the table are lambdas outside the class, so the fixture's helpers and
// folder are given public access here.
class FailureTest : public PlayerFastTest, public ::testing::WithParamInterface<FailureCase> {
public:
    using PlayerTest::MakeFile;
    using PlayerTest::ReadFile;
    using PlayerTest::WriteFile;
    QTemporaryDir& Folder() { return m_folder; }
};

TEST_P(FailureTest, Failure_ShowsItsStatusAndTheNextEntryStarts)
{
    const FailureCase& failure = GetParam();
    // Lives to the end of the test, so the switch covers the good entry as well. That one is a WAV
    // and needs no MPEG decoder.
    std::unique_ptr<SystemMpegDecodersOff> decodersOff;
    if (failure.m_bSystemDecodersOff)
        decodersOff = std::make_unique<SystemMpegDecodersOff>();
    Focusable* bad = m_playList.AddEntry("Bad", failure.m_fPath(*this));
    Focusable* good = m_playList.AddEntry("Good", MakeFile("good.wav", PlayerMediaKind::Wav, 0.3));
    ASSERT_EQ(m_pEngine->PlayItem(bad), 1);
    ASSERT_TRUE(WaitFor([&] { return PlayedTitles(m_playList).contains("Good"); }));
    // The good entry has started by now, so the last status of the bad one is the one it is left
    // with.
    EXPECT_EQ(m_playList.StatusesOf(bad).last(), failure.m_nStatus);
    EXPECT_FALSE(PlayedTitles(m_playList).contains("Bad"));
    EXPECT_TRUE(m_playList.StatusesOf(good).contains(PLAYLIST_STATUS_PLAYING));
}

// The fixed seed gives the same bytes on each run, so a failure can be repeated. bounded(256)
// yields 0 to 255, the whole range of a byte.
QByteArray RandomBytes(int size)
{
    QRandomGenerator generator(29);
    QByteArray bytes(size, '\0');
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// The expected statuses keep the causes apart: a file that is not there, content of no known type,
// a type without a decoder, and plain failure. The last covers the Flash file and also two
// addresses that are not absolute file paths.
INSTANTIATE_TEST_SUITE_P(Media, FailureTest,
    ::testing::Values(FailureCase { "MissingFile",
                          [](PlayerTest& test) {
                              // The cast holds because FailureTest is what passes itself in. No
                              // file of this name is written, so the path leads nowhere.
                              return static_cast<FailureTest&>(test).Folder().filePath(
                                  "missing.mp3");
                          },
                          PLAYLIST_STATUS_NOT_FOUND, false },
        FailureCase { "RandomBytesNamedMp3",
            [](PlayerTest& test) {
                return static_cast<FailureTest&>(test).WriteFile("noise.mp3", RandomBytes(65536));
            },
            PLAYLIST_STATUS_UNKNOWN_TYPE, false },
        FailureCase { "MpegAudioNamedBinWithoutSystemDecoders",
            [](PlayerTest& test) {
                // These are real MP3 bytes under another name. With the system's MPEG decoders off
                // the entry ends as unsupported and not as unknown type, which is what the random
                // bytes above give.
                auto& self = static_cast<FailureTest&>(test);
                const QString mp3 = self.MakeFile("tone.mp3", PlayerMediaKind::Mp3Xing, 0.5);
                return self.WriteFile("tone.bin", FailureTest::ReadFile(mp3));
            },
            PLAYLIST_STATUS_UNSUPPORTED, true },
        FailureCase { "FlashFile",
            [](PlayerTest& test) {
                // FWS is the signature at the start of an uncompressed Flash file; these three
                // bytes are all the file holds.
                return static_cast<FailureTest&>(test).WriteFile("movie.swf", "FWS");
            },
            PLAYLIST_STATUS_FAILED, false },
        FailureCase { "DescriptorAddress", [](PlayerTest&) { return QStringLiteral("fd://0"); },
            PLAYLIST_STATUS_FAILED, false },
        FailureCase { "RelativePath", [](PlayerTest&) { return QStringLiteral("tone.wav"); },
            PLAYLIST_STATUS_FAILED, false }),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.m_szName; });

TEST_F(PlayerFastTest, DamagedMp3_EndsWithoutHanging)
{
    const QString path = MakeFile("damaged.mp3", PlayerMediaKind::Mp3, 3.0);
    QByteArray bytes = ReadFile(path);
    ASSERT_GT(bytes.size(), 4096);
    const QByteArray noise = RandomBytes(int(bytes.size() / 3));
    // Overwrites the middle third with noise of the same length: in a file of 9000 bytes, 3000 to
    // 5999. The beginning stays intact, so playback starts on good data and meets the damage on
    // its way.
    bytes.replace(int(bytes.size() / 3), noise.size(), noise);
    WriteFile("damaged.mp3", bytes);
    Focusable* entry = m_playList.AddEntry("Damaged", path);
    ASSERT_EQ(m_pEngine->PlayItem(entry), 1);
    ASSERT_TRUE(WaitFor([&] {
        return m_pEngine->GetInstanceCount() == 0 && !Buttons().isEmpty()
            && Buttons().last() == PLAYER_BUTTONS_STOPPED;
    }));
    // Damage inside the stream counts as an ordinary end: the entry is left stopped, not failed.
    EXPECT_EQ(m_playList.StatusesOf(entry).last(), PLAYLIST_STATUS_STOPPED);
}

// Without a Xing header the length can only be estimated at first, and a changing bit rate makes
// the early frames a poor guide. The last report has to be the length really played, cut to whole
// seconds: 3.6 gives 3, where rounding would give 4.
TEST_F(PlayerFastTest, VbrMp3WithoutXing_DurationEndsAsThePlayedLength)
{
    const QString path = m_folder.filePath(QStringLiteral("vbr.mp3"));
    ASSERT_TRUE(MakeVbrMp3(path, 2.0, 1.5));
    Focusable* entry = m_playList.AddEntry(QStringLiteral("Vbr"), path);
    ASSERT_EQ(m_pEngine->PlayItem(entry), 1);
    ASSERT_TRUE(WaitForStatus(entry, PLAYLIST_STATUS_STOPPED));
    // About 3.6 seconds were played, whatever the first frames made of it.
    EXPECT_EQ(m_playList.LastDuration(), 3);
}

// PlayItem answers 0 in both cases and no instance is left. For the empty path the record goes
// from none straight to failed, with no opening in between. The second item is an episode and not
// a playlist entry.
TEST_F(PlayerFastTest, NoPlayableRecord_FailsWithoutStopping)
{
    Focusable* empty = m_playList.AddEntry("Empty", QString());
    EXPECT_EQ(m_pEngine->PlayItem(empty), 0);
    EXPECT_EQ(
        m_playList.StatusesOf(empty), QList<int>({ PLAYLIST_STATUS_NONE, PLAYLIST_STATUS_FAILED }));
    Focusable episode(RELATION_EPISODE, nullptr);
    EXPECT_EQ(m_pEngine->PlayItem(&episode), 0);
    EXPECT_EQ(m_pEngine->GetInstanceCount(), 0);
}

TEST_F(PlayerFastTest, InstanceThreadCannotStart_FailsWithStoppedButtonsAndABox)
{
    // Has to be in place before PlayItem, which raises the box, so that the test can read its
    // text.
    ScriptedMessageBox boxes;
    // Returning null makes the engine see an instance that could not be started, although the file
    // itself is fine.
    PlayerEngine::SetInstanceFactory([](PlayerEngine*) { return nullptr; });
    Focusable* entry = m_playList.AddEntry("A", MakeFile("a.wav", PlayerMediaKind::Wav, 0.3));
    EXPECT_EQ(m_pEngine->PlayItem(entry), 0);
    EXPECT_EQ(m_playList.StatusOf(entry), PLAYLIST_STATUS_FAILED);
    EXPECT_TRUE(WaitForButtons(PLAYER_BUTTONS_STOPPED));
    ASSERT_EQ(boxes.AskedBoxes().size(), 1);
    EXPECT_EQ(boxes.AskedBoxes().first().text, QString::fromLatin1(PLAYER_INSTANCE_FAILED_TEXT));
}

TEST_F(PlayerTest, PlayingAnotherEntry_StopsThePlayingOneFirst)
{
    Focusable* first
        = m_playList.AddEntry("A", MakeFile("a.wav", PlayerMediaKind::Wav, kLongMediumSeconds));
    Focusable* second
        = m_playList.AddEntry("B", MakeFile("b.wav", PlayerMediaKind::Wav, kLongMediumSeconds));
    ASSERT_EQ(m_pEngine->PlayItem(first), 1);
    ASSERT_TRUE(WaitForStatus(first, PLAYLIST_STATUS_PLAYING));
    ASSERT_EQ(m_pEngine->PlayItem(second), 1);
    ASSERT_TRUE(WaitForStatus(second, PLAYLIST_STATUS_PLAYING));
    // Puts the reports of both entries into one sequence, which StatusesOf cannot show because it
    // looks at a single entry. The old medium has to be stopped before the new one is opening.
    QList<QPair<QString, int>> order;
    for (const StandInCall& call : m_playList.Calls()) {
        if (call.m_sWhat == QLatin1String("SetItemStatus"))
            order.append({ call.m_sTitle, call.m_nValue });
    }
    EXPECT_LT(order.indexOf({ "A", PLAYLIST_STATUS_STOPPED }),
        order.indexOf({ "B", PLAYLIST_STATUS_OPENING }));
    // The first instance may still be closing when the second already plays, so the count is
    // waited for.
    ASSERT_TRUE(WaitFor([&] { return m_pEngine->GetInstanceCount() == 1; }));
}

// Stepping wraps at both ends: next from the last row plays the first, and previous from there
// plays the last again, whose playing report is then its second.
TEST_F(PlayerTest, NextButtonAtTheLastEntry_PlaysTheFirst)
{
    Focusable* first
        = m_playList.AddEntry("A", MakeFile("a.wav", PlayerMediaKind::Wav, kLongMediumSeconds));
    Focusable* last
        = m_playList.AddEntry("B", MakeFile("b.wav", PlayerMediaKind::Wav, kLongMediumSeconds));
    ASSERT_EQ(m_pEngine->PlayItem(last), 1);
    ASSERT_TRUE(WaitForStatus(last, PLAYLIST_STATUS_PLAYING));
    EXPECT_EQ(m_pEngine->PlayNext(), 1);
    ASSERT_TRUE(WaitForStatus(first, PLAYLIST_STATUS_PLAYING));
    EXPECT_EQ(m_pEngine->PlayPrevious(), 1);
    ASSERT_TRUE(WaitForStatus(last, PLAYLIST_STATUS_PLAYING, 2));
}

struct VolumeCase {
    int m_nVolume;
    // In hundredths of a decibel, from 0 for full volume down to -4000.
    int m_nLevel;
};

TEST_F(PlayerTest, Volume_LevelsMuteAndForcedVolume)
{
    Focusable* entry
        = m_playList.AddEntry("A", MakeFile("a.wav", PlayerMediaKind::Wav, kLongMediumSeconds));
    ASSERT_EQ(m_pEngine->PlayItem(entry), 1);
    ASSERT_TRUE(WaitForStatus(entry, PLAYLIST_STATUS_PLAYING));
    // Comes with a reference that the test gives back at its end, after the last read of a
    // property.
    GstElement* pipeline = CurrentPipeline();
    ASSERT_NE(pipeline, nullptr);
    auto volumeOf = [&] {
        // A volume cannot be negative, so a read that changed nothing would fail the checks.
        // g_object_get writes through the pointer, so the variable has to have the property's
        // type.
        gdouble volume = -1;
        g_object_get(pipeline, "volume", &volume, nullptr);
        return volume;
    };
    auto mutedOf = [&] {
        gboolean muted = FALSE;
        g_object_get(pipeline, "mute", &muted, nullptr);
        return muted == TRUE;
    };
    // From 10 upwards a step is worth 25: volume 50 gives (50 - 100) * 25 = -1250. Below 10 the
    // level is volume * 40 - 4000, so 9 gives -3640, a sharp drop from -2250 at 10. The values 10
    // and 9 test that edge.
    for (const VolumeCase& volume : { VolumeCase { 100, 0 }, VolumeCase { 50, -1250 },
             VolumeCase { 10, -2250 }, VolumeCase { 9, -3640 }, VolumeCase { 0, -4000 } }) {
        m_pEngine->SetVolume(volume.m_nVolume, 0);
        EXPECT_EQ(PlayerInstance::LevelOfVolume(volume.m_nVolume), volume.m_nLevel);
        // The pipeline takes a linear factor, 10 to the power of decibels / 20, and with
        // hundredths of a decibel that becomes level / 2000. Level -1250 gives about 0.237. Level
        // -4000 gives 0.01, so volume 0 is very quiet but not a factor of zero.
        EXPECT_NEAR(volumeOf(), std::pow(10.0, volume.m_nLevel / 2000.0), 1e-6)
            << "volume " << volume.m_nVolume;
        EXPECT_EQ(
            Preferences::GetCurrentPreferencesIntValue(Setting::VolumeLevel), volume.m_nVolume);
        EXPECT_EQ(m_volume.Shown(), qMakePair(volume.m_nVolume, 0));
    }

    // The toggle answers 1 with a medium playing and 0 when idle, as the next test shows.
    // Pipeline, flag and display may follow a little later, hence the waits.
    EXPECT_EQ(m_pEngine->ToggleMute(), 1);
    ASSERT_TRUE(WaitFor([&] { return mutedOf(); }));
    EXPECT_TRUE(WaitFor([&] { return m_pEngine->IsMuted() && m_volume.Shown().second == 1; }));

    // A change of volume ends the mute.
    m_pEngine->SetVolume(30, 0);
    ASSERT_TRUE(WaitFor([&] { return !m_pEngine->IsMuted(); }));
    EXPECT_TRUE(WaitFor([&] { return m_volume.Shown() == qMakePair(30, 0); }));
    EXPECT_FALSE(mutedOf());
    // Volume 30 is (30 - 100) * 25 = -1750, a factor of about 0.133.
    EXPECT_NEAR(volumeOf(), std::pow(10.0, -1750 / 2000.0), 1e-6);

    // The volume given when a medium is built keeps the mute and reports nothing.
    m_pEngine->ToggleMute();
    ASSERT_TRUE(WaitFor([&] { return mutedOf() && m_pEngine->IsMuted(); }));
    // The second argument is 1 here, against the 0 of the calls above. The value is still saved as
    // the preference, but the mute stays on.
    m_pEngine->GetCurrentInstance()->SetVolume(70, 1);
    // Gives an unwanted end of the mute time to arrive before the flag is read.
    PumpFor(300);
    EXPECT_TRUE(m_pEngine->IsMuted());
    EXPECT_TRUE(mutedOf());
    EXPECT_EQ(Preferences::GetCurrentPreferencesIntValue(Setting::VolumeLevel), 70);
    m_pEngine->ToggleMute();
    ASSERT_TRUE(WaitFor([&] { return !mutedOf(); }));
    EXPECT_TRUE(WaitFor([&] { return !m_pEngine->IsMuted(); }));
    // The 70 set during the mute is now heard: (70 - 100) * 25 = -750, a factor of about 0.42.
    EXPECT_NEAR(volumeOf(), std::pow(10.0, -750 / 2000.0), 1e-6);
    gst_object_unref(pipeline);
}

// With nothing playing, the flag and the display change at once, so they are read without a wait.
// The flag then has to reach the pipeline that is built for the next medium.
TEST_F(PlayerTest, MuteWhileIdle_FlipsTheFlagAndTheNextMediumStartsMuted)
{
    EXPECT_EQ(m_pEngine->ToggleMute(), 0);
    EXPECT_TRUE(m_pEngine->IsMuted());
    EXPECT_EQ(m_volume.Shown().second, 1);
    Focusable* entry
        = m_playList.AddEntry("A", MakeFile("a.wav", PlayerMediaKind::Wav, kLongMediumSeconds));
    ASSERT_EQ(m_pEngine->PlayItem(entry), 1);
    ASSERT_TRUE(WaitForStatus(entry, PLAYLIST_STATUS_PLAYING));
    GstElement* pipeline = CurrentPipeline();
    ASSERT_NE(pipeline, nullptr);
    gboolean muted = FALSE;
    g_object_get(pipeline, "mute", &muted, nullptr);
    EXPECT_TRUE(muted);
    gst_object_unref(pipeline);
}

// An episode that counts the reservations taken and given back on it.
class CountedEpisode : public PodcastItem {
public:
    void Reserve() override
    {
        ++m_nHeld;
        PodcastItem::Reserve();
    }
    // Counts down before calling the base class, whose Release may delete the object and m_nHeld
    // with it.
    int Release(int* deleted) override
    {
        --m_nHeld;
        return PodcastItem::Release(deleted);
    }
    // Counts from 0 whatever the base class starts with, so it serves to compare before and after.
    // It is atomic because reservations can be made on the engine's threads.
    std::atomic<int> m_nHeld { 0 };
};

TEST_F(PlayerFastTest, AudioOnlyMark_SetForSoundClearedForPictureUsageUnchanged)
{
    // A bin whose post store keeps its episodes in a record file of the test's folder;
    // the settings and activity stores of a running program hold the first store ids.
    constexpr int FirstPostStoreID = 5;
    // Set before the store is created, so that the store gets an id past those first ones.
    GlobalResourceCtrl::SetLastDBID(FirstPostStoreID);
    RegisterControllerRelations();
    ResourceController subscriptions;
    subscriptions.SetResourceControllerID(RCID_SUBSCRIPTIONS);
    subscriptions.SetRunningPath(m_folder.path());
    // The controller lives in this function while the registry is global, so it has to be
    // deregistered before the test returns.
    ASSERT_TRUE(GlobalResourceCtrl::RegisterResourceCtrl(&subscriptions));
    auto bin = std::make_unique<BinItem>(&subscriptions, RELATION_TREEITEM);
    bin->SetGUID(QStringLiteral("R7_G12"));
    PostCtrl* store = bin->GetPostCtrl(0);
    ASSERT_NE(store, nullptr);
    ASSERT_GT(store->m_iIndexerID, 0);
    auto* sound = new CountedEpisode;
    sound->SetGUID(QStringLiteral("ep-sound"));
    auto* picture = new CountedEpisode;
    picture->SetGUID(QStringLiteral("ep-picture"));
    // The picture episode starts marked as sound only, the sound episode unmarked.
    picture->ReSetFocusableStatus(EPISODE_STATUS_AUDIO, 0);
    _struct_RESCTRLNOTIFMSG insert;
    insert.m_iChangeKind = 1;
    insert.m_aFocusables = { sound, picture };
    ASSERT_EQ(store->InsertMsg(&insert), 1);
    // Taken after the insertion, so whatever the store itself holds is part of the baseline and a
    // later difference comes from playback.
    const int soundHeld = sound->m_nHeld;
    const int pictureHeld = picture->m_nHeld;
    // An entry names its episode by store id and GUID: with a store id of 6 the sound entry
    // carries 6;ep-sound.
    const QString located = QString::number(store->m_iIndexerID) + u';';

    Focusable* soundEntry = m_playList.AddEntry(
        "Sound", MakeFile("sound.wav", PlayerMediaKind::Wav, 0.3), located + sound->GetGUID());
    Focusable* pictureEntry = m_playList.AddEntry("Picture",
        MakeFile("picture.avi", PlayerMediaKind::Video, 0.5), located + picture->GetGUID());
    ASSERT_EQ(m_pEngine->PlayItem(soundEntry), 1);
    ASSERT_TRUE(WaitFor([&] { return PlayedTitles(m_playList).size() == 2; }));
    // An instance may hold a reservation while it lives, so marks and counts are compared after
    // the last one is gone.
    ASSERT_TRUE(WaitForNoInstance());
    EXPECT_TRUE(m_playList.StatusesOf(pictureEntry).contains(PLAYLIST_STATUS_PLAYING));

    EXPECT_TRUE(sound->GetFocusableStatus() & EPISODE_STATUS_AUDIO);
    EXPECT_FALSE(picture->GetFocusableStatus() & EPISODE_STATUS_AUDIO);
    EXPECT_EQ(sound->m_nHeld, soundHeld);
    EXPECT_EQ(picture->m_nHeld, pictureHeld);

    // Taken down in reverse order: first the instances, then the bin built on the controller, then
    // the controller's registration.
    m_pEngine->CloseAllInstances();
    bin.reset();
    GlobalResourceCtrl::DeRegisterResourceCtrl(&subscriptions);
}

TEST_F(PlayerFastTest, PlayedToItsEnd_EpisodeKeepsTheMeasuredLength)
{
    constexpr int FirstPostStoreID = 5;
    // The store is set up as in the test before, with the id raised first and the controller
    // registered before the bin asks for its store.
    GlobalResourceCtrl::SetLastDBID(FirstPostStoreID);
    RegisterControllerRelations();
    ResourceController subscriptions;
    subscriptions.SetResourceControllerID(RCID_SUBSCRIPTIONS);
    subscriptions.SetRunningPath(m_folder.path());
    ASSERT_TRUE(GlobalResourceCtrl::RegisterResourceCtrl(&subscriptions));
    auto bin = std::make_unique<BinItem>(&subscriptions, RELATION_TREEITEM);
    bin->SetGUID(QStringLiteral("R7_G12"));
    PostCtrl* store = bin->GetPostCtrl(0);
    ASSERT_NE(store, nullptr);
    // The length a header reader guessed from the first frames of the file.
    auto* episode = new CountedEpisode;
    episode->SetGUID(QStringLiteral("ep-vbr"));
    // Far off the 3.6 seconds the file plays, so a length left untouched cannot pass for a
    // measured one.
    episode->SetValueInt(PODCAST_DURATION, 30, 1);
    _struct_RESCTRLNOTIFMSG insert;
    insert.m_iChangeKind = 1;
    insert.m_aFocusables = { episode };
    ASSERT_EQ(store->InsertMsg(&insert), 1);
    const int held = episode->m_nHeld;

    const QString path = m_folder.filePath(QStringLiteral("vbr.mp3"));
    ASSERT_TRUE(MakeVbrMp3(path, 2.0, 1.5));
    Focusable* entry = m_playList.AddEntry(
        "Vbr", path, QString::number(store->m_iIndexerID) + u';' + episode->GetGUID());
    ASSERT_EQ(m_pEngine->PlayItem(entry), 1);
    ASSERT_TRUE(WaitForStatus(entry, PLAYLIST_STATUS_STOPPED));
    // The stopped report can come before the instance is gone, and the episode is read only after
    // both.
    ASSERT_TRUE(WaitForNoInstance());
    // The measured length replaces the guess in whole seconds, the same 3 that the playlist is
    // given for this file.
    EXPECT_EQ(episode->GetFieldInt(PODCAST_DURATION), 3);
    EXPECT_EQ(episode->m_nHeld, held);

    m_pEngine->CloseAllInstances();
    bin.reset();
    GlobalResourceCtrl::DeRegisterResourceCtrl(&subscriptions);
}

} // namespace
