/*
 * Reads and writes RIFF wave data through one QIODevice, or straight from caller memory without a
 * device. Open closes whatever was open, then parses the header with ReadMMIO or writes a fresh
 * one with WriteMMIO; ResetFile then finds or creates the data chunk and sets the position. Read
 * and Write carry on from that position, m_nDataPosition, and seek to it themselves, so nothing
 * depends on where the device was left. While writing, the "data" and "RIFF" size fields hold zero
 * until Close fills them in, so a written file is complete only after Close, which the destructor
 * also calls.
 */
#include "CWaveFile.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>
#include <cstring>

using namespace MediaConstants;

namespace {

constexpr qint64 RiffHeaderSize = 12; // "RIFF", size, "WAVE"
constexpr qint64 RiffSizeOffset = 4;
constexpr int ChunkSizeOffset = 4;
constexpr quint32 FactSize = 4;

QByteArray Le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray ChunkHeader(const char* id, quint32 size)
{
    return QByteArray(id, 4) + Le32(size);
}

// Bytes of the format as a "fmt " chunk stores it: PCM without the extra-size field.
QByteArray FormatBytes(const WAVEFORMATEX* pwfx)
{
    if (pwfx->wFormatTag == WAVE_FORMAT_PCM)
        return QByteArray(reinterpret_cast<const char*>(pwfx), WaveFormatPcmSize);
    // The caller's structure must be followed in memory by the cbSize extra bytes it announces,
    // since they are copied along with it.
    return QByteArray(reinterpret_cast<const char*>(pwfx), WaveFormatExSize + pwfx->cbSize);
}

bool WriteAt(QIODevice& device, qint64 offset, const QByteArray& bytes)
{
    return device.seek(offset) && device.write(bytes) == bytes.size();
}

} // namespace

CWaveFile::CWaveFile() = default;

// Close has to run before the members go: m_aResourceCopy is declared after m_pFile and so
// destroyed first, while a QBuffer in m_pFile would still point at it. The status of completing a
// written file is lost here; a caller who needs it calls Close itself.
CWaveFile::~CWaveFile()
{
    Close();
    ReleaseFormat();
}

// m_pwfx points either into m_pOwnedFormat or, after OpenFromMemory, at the caller's structure.
// Only the owned buffer is freed, and pointers GetFormat gave out for it end here.
void CWaveFile::ReleaseFormat()
{
    m_pwfx = nullptr;
    m_pOwnedFormat.reset();
}

CWaveFile::HRESULT CWaveFile::Open(
    const QString& sFileName, const WAVEFORMATEX* pwfx, quint32 dwFlags)
{
    if (sFileName.isEmpty())
        return E_INVALIDARG;
    Close();
    ReleaseFormat();
    m_dwFlags = dwFlags;
    m_dwSize = 0;

    if (dwFlags == WAVEFILE_READ) {
        auto file = std::make_unique<QFile>(sFileName);
        if (file->open(QIODevice::ReadOnly)) {
            m_pFile = std::move(file);
        } else {
            QFile resource(QStringLiteral(":/wave/") + sFileName);
            if (!resource.open(QIODevice::ReadOnly))
                return E_FAIL;
            m_aResourceCopy = resource.readAll();
            // QBuffer works on the member itself, not on a copy, so m_aResourceCopy must stay
            // untouched until the buffer is gone.
            auto buffer = std::make_unique<QBuffer>(&m_aResourceCopy);
            if (!buffer->open(QIODevice::ReadOnly)) {
                m_aResourceCopy.clear();
                return E_FAIL;
            }
            m_pFile = std::move(buffer);
        }
        HRESULT hr = ReadMMIO();
        if (hr == S_OK)
            hr = ResetFile();
        if (hr != S_OK) {
            // The device goes first because a QBuffer still refers to m_aResourceCopy.
            m_pFile.reset();
            m_aResourceCopy.clear();
            ReleaseFormat();
        }
        return hr;
    }

    if (!pwfx)
        return E_INVALIDARG;
    auto file = std::make_unique<QFile>(sFileName);
    if (!file->open(QIODevice::ReadWrite | QIODevice::Truncate))
        return E_FAIL;
    m_pFile = std::move(file);
    // ResetFile takes offset zero to mean that no "data" chunk exists yet, and appends one.
    m_nDataOffset = 0;
    HRESULT hr = WriteMMIO(pwfx);
    if (hr == S_OK)
        hr = ResetFile();
    if (hr != S_OK) {
        // Dropped directly instead of through Close, which would patch sizes into a header that
        // was not fully written.
        m_pFile.reset();
        ReleaseFormat();
    }
    return hr;
}

CWaveFile::HRESULT CWaveFile::OpenFromMemory(
    const quint8* pbData, quint32 ulDataSize, const WAVEFORMATEX* pwfx, quint32 dwFlags)
{
    if (dwFlags != WAVEFILE_READ)
        return E_NOTIMPL;
    if (!pbData || !pwfx)
        return E_INVALIDARG;
    Close();
    ReleaseFormat();
    m_dwFlags = dwFlags;
    // Nothing is copied: the samples and the format must stay valid while this object uses them.
    // m_pOwnedFormat stays empty, so ReleaseFormat will not free the caller's structure.
    m_pwfx = const_cast<WAVEFORMATEX*>(pwfx);
    m_bIsReadingFromMemory = true;
    m_pbData = pbData;
    m_pbDataCur = pbData;
    m_ulDataSize = ulDataSize;
    m_dwSize = ulDataSize;
    return S_OK;
}

CWaveFile::HRESULT CWaveFile::ReadMMIO()
{
    QIODevice& file = *m_pFile;
    const QByteArray riff = file.seek(0) ? file.read(RiffHeaderSize) : QByteArray();
    if (riff.size() < RiffHeaderSize || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return E_FAIL;
    const quint32 riffSize = qFromLittleEndian<quint32>(riff.constData() + RiffSizeOffset);
    // A RIFF size beyond the file end is a file cut short: read what is there.
    m_nRiffEnd = qMin<qint64>(RiffChunkHeaderSize + qint64(riffSize), file.size());

    qint64 offset = 0;
    quint32 size = 0;
    bool cutShort = false;
    // The format has to be whole, so a chunk cut short is refused here, while ResetFile accepts a
    // shortened "data" chunk.
    if (!FindChunk("fmt ", &offset, &size, &cutShort) || cutShort || size < WaveFormatPcmSize)
        return E_FAIL;
    if (!file.seek(offset))
        return E_FAIL;
    QByteArray format = file.read(WaveFormatPcmSize);
    if (format.size() != WaveFormatPcmSize)
        return E_FAIL;
    quint16 extra = 0;
    const quint16 tag = qFromLittleEndian<quint16>(format.constData());
    if (tag != WAVE_FORMAT_PCM && size >= WaveFormatExSize) {
        const QByteArray extraSize = file.read(2);
        if (extraSize.size() != 2)
            return E_FAIL;
        extra = qFromLittleEndian<quint16>(extraSize.constData());
        // The extra bytes lie inside the "fmt " chunk, or the size lies.
        if (WaveFormatExSize + qint64(extra) > size)
            return E_FAIL;
        const QByteArray extraBytes = file.read(extra);
        if (extraBytes.size() != extra)
            return E_FAIL;
        format += extraSize + extraBytes;
    } else {
        // A zero cbSize completes the stored fields to the full 18 bytes, so that the block can be
        // read as a WAVEFORMATEX. This also serves PCM files whose chunk is longer; their further
        // bytes are ignored.
        format += QByteArray(2, '\0');
    }
    m_pOwnedFormat = std::make_unique<quint8[]>(format.size());
    std::memcpy(m_pOwnedFormat.get(), format.constData(), format.size());
    m_pwfx = reinterpret_cast<WAVEFORMATEX*>(m_pOwnedFormat.get());
    return S_OK;
}

bool CWaveFile::FindChunk(const char* id, qint64* offset, quint32* size, bool* cutShort)
{
    QIODevice& file = *m_pFile;
    // Each step moves on by at least a chunk header, so even chunks of size zero cannot stall the
    // walk. Positions are 64-bit, so a declared size near 4 GB does not wrap. For example, a
    // 5-byte chunk at 12 has its body at 20 and the next chunk at 26.
    for (qint64 pos = RiffHeaderSize; pos + RiffChunkHeaderSize <= m_nRiffEnd;) {
        if (!file.seek(pos))
            return false;
        const QByteArray header = file.read(RiffChunkHeaderSize);
        if (header.size() != RiffChunkHeaderSize)
            return false;
        const quint32 declared = qFromLittleEndian<quint32>(header.constData() + ChunkSizeOffset);
        const qint64 body = pos + RiffChunkHeaderSize;
        if (header.startsWith(id)) {
            const qint64 available = m_nRiffEnd - body;
            *offset = body;
            *size = quint32(qMin<qint64>(declared, available));
            if (cutShort)
                *cutShort = declared > available;
            return true;
        }
        // Bodies of odd size are followed by a pad byte.
        pos = body + declared + (declared & 1);
    }
    return false;
}

CWaveFile::HRESULT CWaveFile::ResetFile()
{
    if (m_bIsReadingFromMemory) {
        m_pbDataCur = m_pbData;
        return S_OK;
    }
    // After Close, or a failed Open, there is no device left to reset.
    if (!m_pFile)
        return CO_E_NOTINITIALIZED;

    if (m_dwFlags == WAVEFILE_READ) {
        qint64 offset = 0;
        quint32 size = 0;
        if (!FindChunk("data", &offset, &size))
            return E_FAIL;
        // A file cut short, or a chunk declared one byte odd, ends inside a sample
        // frame: only whole frames are sound.
        if (m_pwfx && m_pwfx->nBlockAlign > 0)
            size -= size % m_pwfx->nBlockAlign;
        // With a block size of 4, 1003 available bytes have become 1000 by now, and Read stops
        // there.
        m_nDataOffset = offset;
        m_nDataPosition = offset;
        m_dwSize = size;
        return S_OK;
    }

    // Writing: a new "data" chunk after the header, or the old one emptied.
    if (m_nDataOffset == 0) {
        // After the header WriteMMIO writes for PCM the file is 48 bytes long, so the chunk header
        // lands at 48 and the samples start at 56.
        const qint64 end = m_pFile->size();
        if (!WriteAt(*m_pFile, end, ChunkHeader("data", 0)))
            return E_FAIL;
        m_nDataOffset = end + RiffChunkHeaderSize;
    } else if (!static_cast<QFile&>(*m_pFile).resize(m_nDataOffset)) {
        return E_FAIL;
    }
    // In both writing cases the samples start over, and whatever was written before no longer
    // counts.
    m_nDataPosition = m_nDataOffset;
    m_dwSize = 0;
    return S_OK;
}

CWaveFile::HRESULT CWaveFile::Read(quint8* pBuffer, quint32 dwSizeToRead, quint32* pdwSizeRead)
{
    if (pdwSizeRead)
        *pdwSizeRead = 0;
    if (m_bIsReadingFromMemory) {
        if (!m_pbDataCur)
            return CO_E_NOTINITIALIZED;
        if (!pBuffer)
            return E_INVALIDARG;
        // Bytes left up to the end of the caller's buffer. At the end this is 0, and Read returns
        // success with a count of zero.
        const quint32 left = quint32(m_pbData + m_ulDataSize - m_pbDataCur);
        const quint32 count = qMin(dwSizeToRead, left);
        std::memcpy(pBuffer, m_pbDataCur, count);
        m_pbDataCur += count;
        if (pdwSizeRead)
            *pdwSizeRead = count;
        return S_OK;
    }
    if (!m_pFile)
        return CO_E_NOTINITIALIZED;
    if (!pBuffer)
        return E_INVALIDARG;
    if (m_dwFlags != WAVEFILE_READ)
        return E_FAIL;
    const qint64 left = m_nDataOffset + m_dwSize - m_nDataPosition;
    const qint64 count = qMin<qint64>(dwSizeToRead, left);
    // The end of the samples is success with a count of zero, so callers must look at pdwSizeRead
    // to stop.
    if (count == 0)
        return S_OK;
    if (!m_pFile->seek(m_nDataPosition))
        return E_FAIL;
    const qint64 read = m_pFile->read(reinterpret_cast<char*>(pBuffer), count);
    // Bytes were still expected here, so getting none is a failure and not the end. A shorter read
    // is accepted and reported through pdwSizeRead.
    if (read <= 0)
        return E_FAIL;
    m_nDataPosition += read;
    if (pdwSizeRead)
        *pdwSizeRead = quint32(read);
    return S_OK;
}

CWaveFile::HRESULT CWaveFile::Write(
    quint32 nSizeToWrite, const quint8* pbData, quint32* pnSizeWrote)
{
    if (pnSizeWrote)
        *pnSizeWrote = 0;
    if (m_bIsReadingFromMemory)
        return E_NOTIMPL;
    if (!m_pFile)
        return CO_E_NOTINITIALIZED;
    if (!pbData)
        return E_INVALIDARG;
    if (m_dwFlags == WAVEFILE_READ)
        return E_FAIL;
    // The RIFF size, pad byte included, has to fit its 32 bits.
    const qint64 end = m_nDataPosition + nSizeToWrite;
    if (end + (end & 1) - RiffChunkHeaderSize > RiffSizeLimit)
        return E_FAIL;
    if (!m_pFile->seek(m_nDataPosition))
        return E_FAIL;
    const qint64 written = m_pFile->write(reinterpret_cast<const char*>(pbData), nSizeToWrite);
    // A short write fails without moving m_nDataPosition, so its bytes are not counted and the
    // next Write starts over them.
    if (written != qint64(nSizeToWrite))
        return E_FAIL;
    m_nDataPosition = end;
    m_dwSize = quint32(end - m_nDataOffset);
    if (pnSizeWrote)
        *pnSizeWrote = nSizeToWrite;
    return S_OK;
}

CWaveFile::HRESULT CWaveFile::WriteMMIO(const WAVEFORMATEX* pwfxDest)
{
    const QByteArray format = FormatBytes(pwfxDest);
    QByteArray header = ChunkHeader("RIFF", 0) + QByteArray("WAVE", 4);
    header += ChunkHeader("fmt ", quint32(format.size())) + format;
    if (format.size() & 1)
        header.append('\0');
    header += ChunkHeader("fact", FactSize);
    // Close needs this place to replace the placeholder. For PCM it is 12 + 24 + 8 = 44.
    m_nFactOffset = header.size();
    header += Le32(FactPlaceholder);
    if (!WriteAt(*m_pFile, 0, header))
        return E_FAIL;
    // The written file's format, kept for GetFormat.
    const QByteArray own = QByteArray(reinterpret_cast<const char*>(pwfxDest), WaveFormatExSize)
        + format.mid(WaveFormatExSize);
    m_pOwnedFormat = std::make_unique<quint8[]>(own.size());
    std::memcpy(m_pOwnedFormat.get(), own.constData(), own.size());
    m_pwfx = reinterpret_cast<WAVEFORMATEX*>(m_pOwnedFormat.get());
    // The PCM chunk carries no extra bytes and none were copied, so a cbSize left over in the
    // caller's structure must not announce any.
    if (pwfxDest->wFormatTag == WAVE_FORMAT_PCM)
        m_pwfx->cbSize = 0;
    return S_OK;
}

CWaveFile::HRESULT CWaveFile::Close()
{
    // m_pwfx is left alone here and in the file case, so GetFormat still answers after Close until
    // the next successful start of an open or the destructor.
    if (m_bIsReadingFromMemory) {
        m_bIsReadingFromMemory = false;
        m_pbData = m_pbDataCur = nullptr;
        m_ulDataSize = 0;
        return S_OK;
    }
    if (!m_pFile)
        return S_OK;
    HRESULT hr = S_OK;
    if (m_dwFlags != WAVEFILE_READ) {
        // Sizes of "data" and "RIFF" as written, and the "fact" value 0.
        const qint64 dataSize = m_nDataPosition - m_nDataOffset;
        qint64 end = m_nDataPosition;
        // The size field is the last 4 bytes before the chunk's body. With samples from 56 and
        // 1001 bytes written, "data" gets 1001, a pad byte goes to 1057, and "RIFF" gets 1058 - 8
        // = 1050: the pad counts in the outer size only.
        bool ok = WriteAt(*m_pFile, m_nDataOffset - ChunkSizeOffset, Le32(quint32(dataSize)));
        if (ok && (dataSize & 1)) {
            ok = WriteAt(*m_pFile, end, QByteArray(1, '\0'));
            ++end;
        }
        ok = ok && WriteAt(*m_pFile, RiffSizeOffset, Le32(quint32(end - RiffChunkHeaderSize)))
            && WriteAt(*m_pFile, m_nFactOffset, Le32(0));
        // Flushing brings out errors of buffered writes while they can still reach the returned
        // status.
        ok = ok && static_cast<QFile&>(*m_pFile).flush();
        hr = ok ? S_OK : E_FAIL;
    }
    m_pFile.reset();
    m_aResourceCopy.clear();
    m_nDataOffset = 0;
    m_nDataPosition = 0;
    m_nFactOffset = -1;
    return hr;
}
