#pragma once

#include "platform/WinMessages.h"

// The playlist controller's thread message and the fields of a playlist entry (record
// kind 56).
namespace SoundCtrlConstants {

// Posted to the controller's thread, without parameters: work off the duration queue.
constexpr unsigned WM_CALC_DURATION = WM_USER + 17977;

// The compressor format as "codec:format:rate"; no schema declares it.
constexpr int CodecFormatSetting = 209;

// The first record id of the entries' GUIDs ("R29_G100" up).
constexpr int FirstEntryID = 100;
// Milliseconds one measurement may take.
constexpr int DefaultDurationTimeoutMs = 20000;
// Milliseconds Start waits for the thread's start.
constexpr unsigned long StartWaitMs = 30000;

// The store, in the user's data folder.
inline constexpr char PlaylistStoreName[] = "Playlist";
constexpr int PlaylistStoreUnused = 40;
// The older release's playlist, under the program folder.
inline constexpr char OlderPlaylistFile[] = "/LumvioUser/Playlist.kdb";

enum : int {
    PLAYABLE_GUID = 0,
    PLAYABLE_STATUS = 1,
    PLAYABLE_PUBDATE = 3,
    PLAYABLE_TITLE = 4,
    PLAYABLE_DESC = 5,
    PLAYABLE_LINK = 6,
    PLAYABLE_AUTHOR = 7,
    PLAYABLE_FIELD8 = 8,
    PLAYABLE_PATH = 9,
    PLAYABLE_EPISODEKEY = 10,
    PLAYABLE_DURATION = 11,
    PLAYABLE_TAGS = 12,
    PLAYABLE_RATING = 13,
    PLAYABLE_SIZE = 14,
    PLAYABLE_CHANNEL = 15,
    PLAYABLE_ENCLOSURE = 16,
    PLAYABLE_FOLDER = 17,
    PLAYABLE_FIELD18 = 18,
};

// Status bits of an entry.
enum : int {
    PLAYABLE_STATUS_READ = 0x1,
    PLAYABLE_STATUS_UNREAD = 0x2,
    PLAYABLE_STATUS_PLAY = 0x20,
    PLAYABLE_STATUS_NO_DURATION = 0x1000,
};

} // namespace SoundCtrlConstants
