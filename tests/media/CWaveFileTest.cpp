/*
 * Builds small WAV files in memory and checks what CWaveFile makes of them, then has it write
 * files that are read back through itself and through GStreamer. Chunk and Riff can declare a size
 * other than the real one, which gives the reading table its headers that promise too much or too
 * little. Each table entry is opened, read to the end, rewound and read again. Other tests cover
 * samples in memory, the status of wrong calls, and a reset in the middle of writing.
 */
#include "MediaTestSupport.h"

#include "media/CWaveFile.h"

#include <QtEndian>
#include <cstring>
#include <vector>

using namespace MediaTest;
using namespace MediaConstants;

namespace {

// Puts the low byte first whatever the host's byte order, as RIFF size fields need: 36 becomes 24
// 00 00 00 in hex.
QByteArray Le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A declared size of zero or more replaces the real one in the header only. The padding byte goes
// by the real body length and is not counted in the size, so "abc" gets size 3 but takes 8 + 4
// bytes.
QByteArray Chunk(const char* id, const QByteArray& body, qint64 declared = -1)
{
    QByteArray chunk
        = QByteArray(id, 4) + Le32(quint32(declared < 0 ? body.size() : declared)) + body;
    if (body.size() & 1)
        chunk.append('\0');
    return chunk;
}

// The size field covers everything after itself, so the four bytes of "WAVE" are added to the
// chunks.
QByteArray Riff(const QByteArray& chunks, qint64 declared = -1)
{
    return "RIFF" + Le32(quint32(declared < 0 ? chunks.size() + 4 : declared)) + "WAVE" + chunks;
}

// Derives the two dependent fields: 2 channels of 16 bits at 8000 Hz give a frame of 4 bytes and
// 32000 bytes per second. cbSize starts at zero.
WAVEFORMATEX Format(quint16 tag, quint16 channels, quint32 rate, quint16 bits)
{
    const quint16 align = quint16(channels * bits / 8);
    return WAVEFORMATEX { tag, channels, rate, rate * align, align, bits, 0 };
}

// Copies the struct's memory as the chunk body, which relies on its fields lying unpadded and in
// little-endian order. Sixteen bytes end before cbSize, eighteen include it.
QByteArray FmtBody(const WAVEFORMATEX& f, bool withExtraSize)
{
    return QByteArray(reinterpret_cast<const char*>(&f), withExtraSize ? 18 : 16);
}

// The values step by 7 modulo 256 and repeat only after 256 bytes, so dropped or shifted data
// shows. A shorter run is a prefix of a longer one, which lets a case expect Samples(20) from a
// file that holds Samples(50).
QByteArray Samples(int count)
{
    QByteArray bytes(count, '\0');
    for (int i = 0; i < count; ++i)
        bytes[i] = char(i * 7 + 3);
    return bytes;
}

// 333 is odd, so the requests do not line up with 2- or 4-byte frames. A failed read ends the loop
// just as the end of the data does; callers notice it by comparing the bytes.
QByteArray ReadToEnd(CWaveFile& wave)
{
    QByteArray all;
    char buffer[333];
    for (;;) {
        quint32 read = 0;
        if (wave.Read(reinterpret_cast<quint8*>(buffer), sizeof buffer, &read) != S_OK || read == 0)
            return all;
        all.append(buffer, read);
    }
}

} // namespace

// --- Reading: sizes are bounded by the chunk around them and by the bytes there ------

struct ReadCase {
    const char* name;
    QByteArray file;
    bool opens;
    QByteArray samples; // what reading to the end gives
};

class WaveRead : public MediaFixture, public ::testing::WithParamInterface<ReadCase> { };

TEST_P(WaveRead, OpensAndReadsWhatIsThere)
{
    const ReadCase& c = GetParam();
    WriteAll(Path("a.wav"), c.file);
    CWaveFile wave;
    const auto result = wave.Open(Path("a.wav"), nullptr, WAVEFILE_READ);
    ASSERT_EQ(result == S_OK, c.opens) << std::hex << result;
    if (!c.opens) {
        EXPECT_LT(result, 0);
        EXPECT_EQ(wave.GetFormat(), nullptr);
        return;
    }
    EXPECT_EQ(wave.GetSize(), quint32(c.samples.size()));
    EXPECT_EQ(ReadToEnd(wave), c.samples);
    ASSERT_EQ(wave.ResetFile(), S_OK);
    EXPECT_EQ(ReadToEnd(wave), c.samples);
}

// These must outlive the wave objects: the memory test passes the address of Pcm16 and expects the
// same address back. The frame sizes are 2, 4 and 1 byte.
static const WAVEFORMATEX Pcm16 = Format(WAVE_FORMAT_PCM, 1, 8000, 16);
static const WAVEFORMATEX Stereo16 = Format(WAVE_FORMAT_PCM, 2, 8000, 16);
static const WAVEFORMATEX Alaw = Format(WAVE_FORMAT_ALAW, 1, 8000, 8);

// With a 16-byte format the RIFF size is 4 + 24 + 8 = 36 plus the sample bytes. Where sizes
// disagree the smallest bound wins, cut to whole frames: 602 bytes of 4-byte frames give 600, and
// a RIFF size of 56 leaves 20 of 50 bytes. The huge LIST size would wrap in 32-bit arithmetic: its
// body starts at 44, and 44 + 0xFFFFFFF0 comes out as 28, back inside the format chunk.
INSTANTIATE_TEST_SUITE_P(Files, WaveRead,
    ::testing::Values(
        ReadCase { "Pcm", Riff(Chunk("fmt ", FmtBody(Pcm16, false)) + Chunk("data", Samples(600))),
            true, Samples(600) },
        ReadCase { "OtherChunksSkipped_OddOnesPadded",
            Riff(Chunk("LIST", "abc") + Chunk("fmt ", FmtBody(Pcm16, false)) + Chunk("junk", "x")
                + Chunk("data", Samples(10))),
            true, Samples(10) },
        ReadCase { "DataCutShort_ReadsWhatIsThere",
            Riff(Chunk("fmt ", FmtBody(Pcm16, false)) + Chunk("data", Samples(300), 1000),
                1000 + 36),
            true, Samples(300) },
        ReadCase { "DataCutInsideFrame_WholeFramesOnly",
            Riff(Chunk("fmt ", FmtBody(Stereo16, false)) + Chunk("data", Samples(602), 1000),
                1000 + 36),
            true, Samples(600) },
        ReadCase { "DataSizeNotWholeFrames_WholeFramesOnly",
            Riff(Chunk("fmt ", FmtBody(Pcm16, false)) + Chunk("data", Samples(2001))), true,
            Samples(2000) },
        ReadCase { "RiffSizeAllOnes_BoundedByFile",
            Riff(Chunk("fmt ", FmtBody(Pcm16, false)) + Chunk("data", Samples(50)), 0xFFFFFFFF),
            true, Samples(50) },
        ReadCase { "DataBeyondRiffChunk_BoundedByIt",
            Riff(
                Chunk("fmt ", FmtBody(Pcm16, false)) + Chunk("data", Samples(50)), 4 + 24 + 8 + 20),
            true, Samples(20) },
        ReadCase { "NotRiff", "RIFX" + Riff(QByteArray()).mid(4), false, {} },
        ReadCase { "NotWave", "RIFF" + Le32(4) + "AVI ", false, {} },
        ReadCase { "FmtPastRiff", Riff(Chunk("fmt ", FmtBody(Pcm16, false), 1000)), false, {} },
        ReadCase { "FmtTooShort",
            Riff(Chunk("fmt ", FmtBody(Pcm16, false).left(14)) + Chunk("data", "ab")), false, {} },
        ReadCase { "ExtraSizeBeyondFmt",
            Riff(Chunk("fmt ", FmtBody(Alaw, false) + QByteArray("\x28\x00", 2))
                + Chunk("data", "ab")),
            false, {} },
        ReadCase { "HugeChunkBeforeData_NoData",
            Riff(Chunk("fmt ", FmtBody(Pcm16, false)) + Chunk("LIST", "abcd", 0xFFFFFFF0)
                + Chunk("data", "ab")),
            false, {} },
        ReadCase { "RiffTooSmallForFmt",
            Riff(Chunk("fmt ", FmtBody(Pcm16, false)) + Chunk("data", "ab"), 4), false, {} },
        ReadCase { "Empty", QByteArray(), false, {} }),
    [](const auto& info) { return std::string(info.param.name); });

using WaveFile = MediaFixture;

TEST_F(WaveFile, PcmFormat_HasNoExtraBytes_NonPcmKeepsThem)
{
    WriteAll(Path("pcm.wav"), Riff(Chunk("fmt ", FmtBody(Pcm16, true)) + Chunk("data", "ab")));
    CWaveFile wave;
    ASSERT_EQ(wave.Open(Path("pcm.wav"), nullptr, WAVEFILE_READ), S_OK);
    EXPECT_EQ(wave.GetFormat()->cbSize, 0);
    EXPECT_EQ(wave.GetFormat()->nSamplesPerSec, 8000u);
    EXPECT_EQ(wave.GetFormat()->wBitsPerSample, 16);

    WAVEFORMATEX withExtra = Alaw;
    withExtra.cbSize = 2;
    // The body is 18 + 2 bytes, in agreement with cbSize. The object was not closed after the
    // first file, so this second Open has to replace the old format.
    WriteAll(Path("alaw.wav"),
        Riff(Chunk("fmt ", FmtBody(withExtra, true) + "xy") + Chunk("data", "ab")));
    ASSERT_EQ(wave.Open(Path("alaw.wav"), nullptr, WAVEFILE_READ), S_OK);
    // Asserted, because the next line reads the two bytes that follow the 18-byte structure.
    ASSERT_EQ(wave.GetFormat()->cbSize, 2);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(wave.GetFormat()) + 18, "xy", 2), 0);
}

TEST_F(WaveFile, Memory_ReadsInStepsAndRewinds)
{
    const QByteArray samples = Samples(1500);
    CWaveFile wave;
    ASSERT_EQ(wave.OpenFromMemory(reinterpret_cast<const quint8*>(samples.constData()), 1500,
                  &Pcm16, WAVEFILE_READ),
        S_OK);
    // The caller's own structure is returned, not a copy, so it has to stay alive as long as the
    // wave uses it.
    EXPECT_EQ(wave.GetFormat(), &Pcm16);
    std::vector<quint8> buffer(1000);
    quint32 read = 0;
    ASSERT_EQ(wave.Read(buffer.data(), 1000, &read), S_OK);
    EXPECT_EQ(read, 1000u);
    // Only 500 of the 1500 bytes are left: a short read still succeeds, and the count tells how
    // much of the buffer is new.
    ASSERT_EQ(wave.Read(buffer.data(), 1000, &read), S_OK);
    EXPECT_EQ(read, 500u);
    EXPECT_EQ(std::memcmp(buffer.data(), samples.constData() + 1000, 500), 0);
    ASSERT_EQ(wave.ResetFile(), S_OK);
    ASSERT_EQ(wave.Read(buffer.data(), 1, &read), S_OK);
    EXPECT_EQ(buffer[0], quint8(samples[0]));
    quint32 wrote = 0;
    EXPECT_EQ(wave.Write(1, buffer.data(), &wrote), E_NOTIMPL);
}

TEST_F(WaveFile, MisuseGetsItsStatus)
{
    CWaveFile wave;
    quint8 byte = 0;
    quint32 count = 0;
    EXPECT_EQ(wave.Read(&byte, 1, &count), CO_E_NOTINITIALIZED);
    EXPECT_EQ(wave.Write(1, &byte, &count), CO_E_NOTINITIALIZED);
    EXPECT_EQ(wave.ResetFile(), CO_E_NOTINITIALIZED);
    EXPECT_EQ(wave.Open(QString(), nullptr, WAVEFILE_READ), E_INVALIDARG);
    EXPECT_LT(wave.Open(Path("missing.wav"), nullptr, WAVEFILE_READ), 0);
    // The other arguments are those of a valid memory read, so it is the write flag that gets
    // refused here.
    EXPECT_EQ(wave.OpenFromMemory(&byte, 1, &Pcm16, WAVEFILE_WRITE), E_NOTIMPL);
    EXPECT_EQ(wave.OpenFromMemory(nullptr, 1, &Pcm16, WAVEFILE_READ), E_INVALIDARG);
    EXPECT_EQ(wave.Open(Path("new.wav"), nullptr, WAVEFILE_WRITE), E_INVALIDARG);
}

// --- Writing: sizes right after Close, read back alike here and by GStreamer ----------

struct WriteCase {
    const char* name;
    WAVEFORMATEX format;
    int bytes;
    const char* caps; // what wavparse makes of it
};

class WaveWrite : public MediaFixture, public ::testing::WithParamInterface<WriteCase> { };

TEST_P(WaveWrite, ClosedFileReadsBackEqual)
{
    const WriteCase& c = GetParam();
    const QByteArray samples = Samples(c.bytes);
    const QString path = Path("w.wav");
    {
        CWaveFile wave;
        ASSERT_EQ(wave.Open(path, &c.format, WAVEFILE_WRITE), S_OK);
        for (int at = 0; at < samples.size(); at += 1000) {
            const quint32 count = quint32(qMin(1000, int(samples.size()) - at));
            quint32 wrote = 0;
            ASSERT_EQ(wave.Write(
                          count, reinterpret_cast<const quint8*>(samples.constData()) + at, &wrote),
                S_OK);
            EXPECT_EQ(wrote, count);
        }
        ASSERT_EQ(wave.Close(), S_OK);
    }

    const QByteArray file = ReadAll(path);
    EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 4), quint32(file.size() - 8));
    // A plain search is enough: neighbouring sample bytes differ by 7 modulo 256, which the
    // letters of "fact" and "data" do not, so samples cannot match by chance.
    const qsizetype fact = file.indexOf("fact");
    ASSERT_GT(fact, 0);
    EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + fact + 8), 0u);
    const qsizetype data = file.indexOf("data");
    EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + data + 4), quint32(c.bytes));
    EXPECT_EQ(file.mid(data + 8, c.bytes), samples);

    CWaveFile wave;
    ASSERT_EQ(wave.Open(path, nullptr, WAVEFILE_READ), S_OK);
    EXPECT_EQ(wave.GetFormat()->wFormatTag, c.format.wFormatTag);
    EXPECT_EQ(wave.GetFormat()->wBitsPerSample, c.format.wBitsPerSample);
    EXPECT_EQ(wave.GetSize(), quint32(c.bytes));
    EXPECT_EQ(ReadToEnd(wave), samples);

    // GStreamer's own reader sees the same samples.
    const QString out = Path("w.raw");
    // The caps between the elements make the pipeline fail if wavparse finds another format. A-law
    // is passed on undecoded, so its bytes can be compared directly too.
    ASSERT_TRUE(RunPipeline(
        QStringLiteral("filesrc location=\"%1\" ! wavparse ! %2 ! filesink location=\"%3\"")
            .arg(path, c.caps, out)));
    EXPECT_EQ(ReadAll(out), samples);
}

INSTANTIATE_TEST_SUITE_P(Formats, WaveWrite,
    ::testing::Values(WriteCase { "Pcm8Mono", Format(WAVE_FORMAT_PCM, 1, 11025, 8), 2500,
                          "audio/x-raw,format=U8,channels=1" },
        WriteCase { "Pcm16Stereo", Format(WAVE_FORMAT_PCM, 2, 22050, 16), 8000,
            "audio/x-raw,format=S16LE,channels=2" },
        WriteCase { "Alaw", Format(WAVE_FORMAT_ALAW, 1, 8000, 8), 4000, "audio/x-alaw,rate=8000" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaveFile, ResetWhileWriting_StartsTheSamplesAgain_OddSizePadded)
{
    CWaveFile wave;
    ASSERT_EQ(wave.Open(Path("w.wav"), &Pcm16, WAVEFILE_WRITE), S_OK);
    const QByteArray first = Samples(100);
    quint32 wrote = 0;
    ASSERT_EQ(wave.Write(100, reinterpret_cast<const quint8*>(first.constData()), &wrote), S_OK);
    ASSERT_EQ(wave.ResetFile(), S_OK);
    ASSERT_EQ(wave.Write(3, reinterpret_cast<const quint8*>("abc"), &wrote), S_OK);
    ASSERT_EQ(wave.Close(), S_OK);
    const QByteArray file = ReadAll(Path("w.wav"));
    EXPECT_EQ(file.size() % 2, 0);
    EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 4), quint32(file.size() - 8));
    // The file ends with the size field, "abc" and one padding byte, so the size sits 8 bytes
    // before the end. Finding 3 there also shows that nothing of the first 100 bytes is left
    // behind them.
    EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + file.size() - 4 - 4), 3u);
    // Reading gives whole sample frames: one 16-bit sample of the three bytes.
    ASSERT_EQ(wave.Open(Path("w.wav"), nullptr, WAVEFILE_READ), S_OK);
    EXPECT_EQ(wave.GetSize(), 2u);
    EXPECT_EQ(ReadToEnd(wave), QByteArray("ab"));
}
