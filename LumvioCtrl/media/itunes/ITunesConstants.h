#pragma once

#include "media/MediaConstants.h"

// Fixed numbers of the iTunes automation layer: the result codes the iTunes commands tell
// apart, playlist kinds, event dispatch ids and what an iPod plays.
namespace ITunesConstants {

using MediaConstants::E_FAIL; // unspecified failure: no room, failed copy, database not written
using MediaConstants::E_INVALIDARG; // empty or unplayable file, index out of range
using MediaConstants::HRESULT;
using MediaConstants::S_OK;
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
constexpr HRESULT CONNECT_E_NOCONNECTION = HRESULT(0x80040200u);
constexpr HRESULT ITUNES_E_OBJECTDELETED = HRESULT(0xA0040202u);
constexpr HRESULT ITUNES_E_OBJECTLOCKED = HRESULT(0xA0040203u); // locked or read-only

constexpr bool Succeeded(HRESULT hr)
{
    return hr >= 0;
}
constexpr bool Failed(HRESULT hr)
{
    return hr < 0;
}

// IITPlaylist::Kind
constexpr qint32 ITPlaylistKindUnknown = 0;
constexpr qint32 ITPlaylistKindLibrary = 1;
constexpr qint32 ITPlaylistKindUser = 2;

// IiTunesEvents dispatch ids.
constexpr int ITEventDatabaseChanged = 1;
constexpr int ITEventPlayerPlay = 2;
constexpr int ITEventPlayerStop = 3;
constexpr int ITEventPlayerPlayingTrackChanged = 4;
constexpr int ITEventUserInterfaceEnabled = 5;
constexpr int ITEventCOMCallsDisabled = 6;
constexpr int ITEventCOMCallsEnabled = 7;
constexpr int ITEventQuitting = 8;
constexpr int ITEventAboutToPromptUserToQuit = 9;
constexpr int ITEventSoundVolumeChanged = 10;

// How often the owner of an application asks IiTunes::CheckConnection whether the device
// is still there.
constexpr int DeviceCheckIntervalMs = 2000;

// Ratings run from 0 to 100 in steps of 20 per star.
constexpr qint32 RatingMaximum = 100;
constexpr qint32 RatingPerStar = 20;

// Per-connection playlist and track ids start here; 0 is never an id.
constexpr qint32 FirstObjectID = 1;

// File name extensions (lower case) of the files an iPod plays.
inline constexpr const char* PlayableExtensions[]
    = { "mp3", "m4a", "m4b", "wav", "aif", "aiff", "mp4", "m4v", "mov" };

constexpr int MillisecondsPerSecond = 1000;

// Fields of a track record (kind 53) that the record kind does not name: the date the
// track was added, and its size, kept in memory only.
constexpr int ITUNESTRACK_ADDEDDATE = 2;
constexpr int ITUNESTRACK_SIZE = 9;

// The iTunes controller.
constexpr unsigned WM_ITUNES_COMMAND = 19000; // a posted command copy
constexpr unsigned DeviceCheckTimerID = 1;
constexpr int FirstRecordID = 100; // record ids the controller hands out start here
// AddFile's status is read again after this pause, for at most AddFileMaxWaitMs.
constexpr int AddFilePollPauseMs = 50;
constexpr int AddFileMaxWaitMs = 10 * 60 * 1000;
// Longer episode titles written into an MP3 file's title are cut to this and get "...".
constexpr int MaxTitleLength = 200;
// How long a closing caller waits for the controller thread to let go of the device.
constexpr unsigned long CloseWaitMs = 30000;
constexpr int BitsPerKilobit = MediaConstants::BitsPerKilobit;

} // namespace ITunesConstants
