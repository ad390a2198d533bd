#pragma once

#include "LumvioCtrlExport.h"
#include "MediaConstants.h"

#include <QByteArray>
#include <QString>
#include <memory>

class QIODevice;

// The wave format as RIFF files store it: 18 bytes, the extra bytes follow it.
#pragma pack(push, 1)
struct WAVEFORMATEX {
    quint16 wFormatTag;
    quint16 nChannels;
    quint32 nSamplesPerSec;
    quint32 nAvgBytesPerSec;
    quint16 nBlockAlign;
    quint16 wBitsPerSample;
    quint16 cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == MediaConstants::WaveFormatExSize);

// Reads and writes RIFF WAVE sound files: the format and samples of a file on disk, of
// a wave resource (":/wave/<name>"), or of samples in memory. Every operation returns 0
// for success and a negative status for failure. Sizes declared in a file are checked
// against the chunk around them and the bytes really there.
class LUMVIOCTRL_EXPORT CWaveFile {
public:
    using HRESULT = MediaConstants::HRESULT;

    CWaveFile();
    ~CWaveFile();
    CWaveFile(const CWaveFile&) = delete;
    CWaveFile& operator=(const CWaveFile&) = delete;

    // Mode WAVEFILE_READ reads the file (or, when there is none, the wave resource of
    // that name); any other mode creates the file with the given format.
    HRESULT Open(const QString& sFileName, const WAVEFORMATEX* pwfx, quint32 dwFlags);
    // Reads samples from the caller's buffer in the caller's format; both stay the
    // caller's. Only WAVEFILE_READ is supported.
    HRESULT OpenFromMemory(
        const quint8* pbData, quint32 ulDataSize, const WAVEFORMATEX* pwfx, quint32 dwFlags);
    HRESULT Close();

    HRESULT Read(quint8* pBuffer, quint32 dwSizeToRead, quint32* pdwSizeRead);
    HRESULT Write(quint32 nSizeToWrite, const quint8* pbData, quint32* pnSizeWrote);
    // Back to the first sample (reading), or the start of the sample data (writing).
    HRESULT ResetFile();

    // Sample bytes of the file: those really present when the file is cut short.
    quint32 GetSize() const { return m_dwSize; }
    WAVEFORMATEX* GetFormat() const { return m_pwfx; }

protected:
    HRESULT ReadMMIO();
    HRESULT WriteMMIO(const WAVEFORMATEX* pwfxDest);

private:
    // Finds a chunk among the sub-chunks of the RIFF chunk; offset and size of its body,
    // the size bounded by the RIFF chunk.
    bool FindChunk(const char* id, qint64* offset, quint32* size, bool* cutShort = nullptr);
    void ReleaseFormat();

    WAVEFORMATEX* m_pwfx = nullptr;
    std::unique_ptr<quint8[]> m_pOwnedFormat; // m_pwfx when the file's own
    std::unique_ptr<QIODevice> m_pFile;
    qint64 m_nRiffEnd = 0; // end of the RIFF chunk's body within the file
    qint64 m_nDataOffset = 0; // first byte of the "data" chunk's body
    qint64 m_nDataPosition = 0; // next sample byte to read or write
    qint64 m_nFactOffset = -1; // body of the "fact" chunk of a written file
    quint32 m_dwSize = 0;
    quint32 m_dwFlags = 0;
    bool m_bIsReadingFromMemory = false;
    const quint8* m_pbData = nullptr;
    const quint8* m_pbDataCur = nullptr;
    quint32 m_ulDataSize = 0;
    QByteArray m_aResourceCopy;
};
