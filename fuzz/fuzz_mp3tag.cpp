// Treats arbitrary bytes as an episode file: the MP3 tag is read, every text looked at,
// a title set and the tag written back; then the same bytes go through the wave reader,
// once as a file and once as samples in memory.
#include "media/CWaveFile.h"
#include "media/MP3TagExtractor.h"

#include <QFile>
#include <QMessageLogger>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

qint64 Touch(const MP3TagExtractor& tag)
{
    qint64 sum = tag.m_nBitrate + tag.m_nVBRBitrate + tag.m_nDuration + tag.m_nTrack + tag.m_nYear;
    for (const QString* text : { &tag.m_sTitle, &tag.m_sArtist, &tag.m_sAlbum, &tag.m_sComment,
             &tag.m_sGenre, &tag.m_sYear, &tag.m_sTrack, &tag.m_sURL, &tag.m_sComposer,
             &tag.m_sOriginalFileName, &tag.m_sBitrate, &tag.m_sChannelMode })
        sum += text->size();
    return sum;
}

qint64 ReadToEnd(CWaveFile& wave)
{
    quint8 buffer[4096];
    qint64 total = 0;
    for (quint32 read = 1; read > 0;) {
        if (wave.Read(buffer, sizeof buffer, &read) != MediaConstants::S_OK)
            break;
        total += read;
    }
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A refused write is reported on every damaged input; the fuzzer needs no log.
    static const QtMessageHandler quiet
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    (void)quiet;
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("episode.mp3"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }

    MP3TagExtractor tag;
    if (tag.Init(path)) {
        volatile qint64 sum = Touch(tag);
        (void)sum;
        tag.SetTitle(QStringLiteral("Fuzzed \u20AC title"));
        tag.SetGenre(QString());
        tag.SetTagString(ID3FID_YEAR, QStringLiteral("2024"));
        tag.Free();
        tag.Init(path);
    }

    CWaveFile wave;
    if (wave.Open(path, nullptr, MediaConstants::WAVEFILE_READ) == MediaConstants::S_OK) {
        ReadToEnd(wave);
        wave.ResetFile();
        ReadToEnd(wave);
    }
    const WAVEFORMATEX format { MediaConstants::WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0 };
    if (wave.OpenFromMemory(data, quint32(size), &format, MediaConstants::WAVEFILE_READ)
        == MediaConstants::S_OK)
        ReadToEnd(wave);
    return 0;
}
