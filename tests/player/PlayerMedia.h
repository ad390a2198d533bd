#pragma once

#include <QString>

// Short media files made with GStreamer's own elements, for the player's tests and its
// benchmark: a sine tone as WAV, as MP3 (with or without the Xing header that carries
// its duration), or a picture without sound.
enum class PlayerMediaKind { Wav, Mp3, Mp3Xing, Video };

// True when the file was written whole.
bool MakePlayerMedia(const QString& path, PlayerMediaKind kind, double seconds);
