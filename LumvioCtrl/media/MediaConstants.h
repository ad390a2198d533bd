#pragma once

#include <QtGlobal>

// Fixed numbers of the media-file classes: ID3 tags, the encoder graph and wave files.
namespace MediaConstants {

// Status results in the form callers compare against: 0 success, negative failure.
using HRESULT = qint32;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
constexpr HRESULT CO_E_NOTINITIALIZED = HRESULT(0x800401F0u);

// ID3v1 genres: names 0 to 147; 255 means none.
constexpr int ID3v1GenreCount = 148;
constexpr int ID3v1NoGenre = 255;
constexpr int ID3v1OtherGenre = 12;
constexpr int ID3v1TagSize = 128;
constexpr int ID3v1TitleSize = 30;
constexpr int ID3v1ArtistSize = 30;
constexpr int ID3v1AlbumSize = 30;
constexpr int ID3v1YearSize = 4;
constexpr int ID3v1CommentSize = 30;

constexpr int ID3v2HeaderSize = 10;
constexpr int ID3v2WritePadding = 1024; // room left for later edits in place
constexpr int ID3v2WriteVersion = 3;

// Average bit rates in bit/s; MPEG header bit rates come in kbit/s.
constexpr int BitsPerKilobit = 1000;

// Lyrics3 tags end with one of these markers just before the ID3v1 tag.
constexpr int Lyrics3MarkerSize = 9;

// Wave files.
constexpr quint32 WAVEFILE_READ = 1;
constexpr quint32 WAVEFILE_WRITE = 2;
constexpr quint16 WAVE_FORMAT_PCM = 1;
constexpr quint16 WAVE_FORMAT_ALAW = 6;
constexpr quint16 WAVE_FORMAT_MULAW = 7;
constexpr int WaveFormatPcmSize = 16; // "fmt " body of a PCM format
constexpr int WaveFormatExSize = 18; // the format with its extra-size field
constexpr int RiffChunkHeaderSize = 8;
constexpr quint32 FactPlaceholder = 0xFFFFFFFFu;
constexpr qint64 RiffSizeLimit = 0xFFFFFFFFll; // largest size a RIFF chunk can declare

// Codec formats: unknown values have all bits set.
constexpr quint16 UnknownWord = 0xFFFF;
constexpr quint32 UnknownDWord = 0xFFFFFFFFu;
constexpr int ErrorTextLimit = 1024;

} // namespace MediaConstants
