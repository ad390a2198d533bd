#pragma once

#include <QString>

// Short media files made with GStreamer's own elements, for the player's tests and its
// benchmark: a sine tone as WAV, as MP3 (with or without the Xing header that carries
// its duration), or a picture without sound (a small test card, or a red 320 x 240 one).
enum class PlayerMediaKind { Wav, Mp3, Mp3Xing, Video, RedVideo };

// True when the file was written whole.
bool MakePlayerMedia(const QString& path, PlayerMediaKind kind, double seconds);
// A variable bit rate MP3 without a Xing header: quiet first and loud after, so that a
// duration estimated from its first frames is far too long.
bool MakeVbrMp3(const QString& path, double quietSeconds, double loudSeconds);
