/*
 * Checks the sound encoder from its list of codecs and formats to the files it writes. Codecs are
 * looked up by the long name GStreamer gives an element, and the same name is passed to BuildGraph
 * to choose the encoder. The source is a generated sine wave, and results are checked by decoding
 * them or reading their headers. ScriptedMessageBox records the boxes a run would show, so tests
 * can tell a quiet refusal from a reported failure.
 */
#include "MediaTestSupport.h"

#include "media/CSoundCodec.h"
#include "media/CSoundCodecFormat.h"
#include "media/CSoundEncoder.h"
#include "media/CWaveFile.h"
#include "media/MP3TagExtractor.h"
#include "platform/MessageBox.h"

#include <QFile>
#include <gst/gst.h>

using namespace MediaTest;
using namespace MediaConstants;

namespace {

// Returns a null string when the element is not installed; FindCodec then has no real name to
// match.
QString LongName(const char* factory)
{
    GstElementFactory* f = gst_element_factory_find(factory);
    if (!f)
        return QString();
    // The metadata text belongs to the factory, so it is copied into a QString before the
    // reference is released.
    const QString name
        = QString::fromUtf8(gst_element_factory_get_metadata(f, GST_ELEMENT_METADATA_LONGNAME));
    gst_object_unref(f);
    return name;
}

// Returns the encoder's own entry, not a copy, or null when no name matches exactly.
CSoundCodec* FindCodec(const CSoundEncoder& encoder, const QString& name)
{
    for (int i = 0; i < encoder.GetSize(); ++i) {
        if (encoder.GetAt(i)->m_sName == name)
            return encoder.GetAt(i);
    }
    return nullptr;
}

// Compares only rate and channels; of several formats that agree in both, the first listed is
// returned.
CSoundCodecFormat* FindFormat(const CSoundCodec& codec, quint32 rate, quint16 channels)
{
    for (int i = 0; i < codec.GetSize(); ++i) {
        CSoundCodecFormat* format = codec.GetAt(i);
        if (format->SamplesPerSecond() == rate && format->NumberOfChannels() == channels)
            return format;
    }
    return nullptr;
}

class SoundEncoder : public MediaFixture {
protected:
    // A mono sine wave file of the given length.
    QString MakeWave(double seconds)
    {
        const QString path = Path("source.wav");
        // 22050 / 1050 makes 21 buffers a second, and a fraction is cut off: 2.0 seconds give 42
        // buffers, but 0.5 gives 10 instead of 10.5, about 0.48 seconds of sound.
        const int buffers = int(seconds * 22050 / 1050);
        EXPECT_TRUE(
            RunPipeline(QStringLiteral("audiotestsrc num-buffers=%1 samplesperbuffer=1050 ! "
                                       "audio/x-raw,format=S16LE,rate=22050,channels=1 ! wavenc ! "
                                       "filesink location=\"%2\"")
                            .arg(buffers)
                            .arg(path)));
        return path;
    }
};

} // namespace

TEST_F(SoundEncoder, EncodersOfferTheirFormats)
{
    CSoundEncoder encoder;
    CSoundCodec* lame = FindCodec(encoder, LongName("lamemp3enc"));
    ASSERT_NE(lame, nullptr);
    CSoundCodecFormat* stereo = FindFormat(*lame, 44100, 2);
    ASSERT_NE(stereo, nullptr);
    EXPECT_EQ(stereo->BytesPerSec(), UnknownDWord); // a bit rate is the encoder's choice
    EXPECT_EQ(stereo->BitsPerSample(), UnknownWord);

    CSoundCodec* alaw = FindCodec(encoder, LongName("alawenc"));
    ASSERT_NE(alaw, nullptr);
    CSoundCodecFormat* phone = FindFormat(*alaw, 8000, 1);
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(phone->BitsPerSample(), 8);
    // 8000 samples a second, one channel and one byte per sample.
    EXPECT_EQ(phone->BytesPerSec(), 8000u);

    // A format that was never filled in answers with the unknown markers, not with zero.
    const CSoundCodecFormat empty;
    EXPECT_EQ(empty.NumberOfChannels(), UnknownWord);
    EXPECT_EQ(empty.SamplesPerSecond(), UnknownDWord);
}

TEST_F(SoundEncoder, Mp3Graph_EncodesTheWholeSource)
{
    const QString source = MakeWave(2.0);
    const QString target = Path("out.mp3");
    CSoundEncoder encoder;
    ScriptedMessageBox boxes;
    EXPECT_EQ(
        encoder.BuildGraph(source, target, LongName("lamemp3enc"), 44100, UnknownDWord, 1), 1);
    // The graph has run and been let go by the time BuildGraph returns.
    EXPECT_EQ(encoder.m_pGraph, nullptr);
    EXPECT_TRUE(boxes.AskedBoxes().isEmpty());
    // MP3 is coded in whole frames of 1152 samples, about 26 ms at 44100 Hz, so the length cannot
    // match exactly.
    EXPECT_NEAR(DecodedSeconds(target), 2.0, 0.1);
    MP3TagExtractor tag;
    ASSERT_NE(tag.Init(target), 0);
    EXPECT_EQ(tag.m_nFrequency, 44100);
    // The source is mono, so the target's channels come from the requested format.
    EXPECT_NE(tag.m_sChannelMode, "Single Channel");
}

TEST_F(SoundEncoder, AlawGraph_WritesAWaveFile)
{
    const QString source = MakeWave(1.0);
    const QString target = Path("out.wav");
    CSoundEncoder encoder;
    EXPECT_EQ(encoder.BuildGraph(source, target, LongName("alawenc"), 8000, 8000, 0), 1);
    CWaveFile wave;
    ASSERT_EQ(wave.Open(target, nullptr, WAVEFILE_READ), S_OK);
    EXPECT_EQ(wave.GetFormat()->wFormatTag, WAVE_FORMAT_ALAW);
    EXPECT_EQ(wave.GetFormat()->nSamplesPerSec, 8000u);
    EXPECT_EQ(wave.GetFormat()->nChannels, 1);
    // One second of A-law at 8000 bytes a second; the margin of 400 bytes is 50 ms.
    EXPECT_NEAR(wave.GetSize(), 8000.0, 400.0);
}

TEST_F(SoundEncoder, UnknownEncoderOrFormat_BuildsNothing)
{
    const QString source = MakeWave(0.5);
    const QString target = Path("out.mp3");
    // Existing content shows whether a refused call touches the target: it must return before
    // opening the file for writing.
    WriteAll(target, "kept");
    CSoundEncoder encoder;
    ScriptedMessageBox boxes;
    EXPECT_EQ(encoder.BuildGraph(source, target, "No such encoder", 44100, UnknownDWord, 1), 0);
    // The encoder exists, but the stereo format above has UnknownDWord as its byte rate, so asking
    // for 16000 matches nothing.
    EXPECT_EQ(encoder.BuildGraph(source, target, LongName("lamemp3enc"), 44100, 16000, 1), 0);
    EXPECT_EQ(ReadAll(target), QByteArray("kept"));
    EXPECT_TRUE(boxes.AskedBoxes().isEmpty());
}

TEST_F(SoundEncoder, FailedRun_ShowsTheErrorAndLeavesNoFile)
{
    // These bytes have no wave header. Encoder and format are valid, so the failure comes only
    // when the graph runs, which is why a box appears here and not in the test above.
    WriteAll(Path("noise.wav"), QByteArray(4000, '\x5A'));
    const QString target = Path("out.mp3");
    CSoundEncoder encoder;
    ScriptedMessageBox boxes;
    EXPECT_EQ(encoder.BuildGraph(
                  Path("noise.wav"), target, LongName("lamemp3enc"), 44100, UnknownDWord, 1),
        0);
    ASSERT_EQ(boxes.AskedBoxes().size(), 1);
    EXPECT_FALSE(boxes.AskedBoxes()[0].text.isEmpty());
    EXPECT_EQ(boxes.AskedBoxes()[0].type, MB_OK);
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(SoundEncoder, FilterHelpers)
{
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement *encoder = nullptr, *filter = nullptr;
    // A failed call must leave the output pointer null.
    EXPECT_EQ(CSoundEncoder::AddFilterByClsid(pipeline, "x", "no-such-element", &encoder), E_FAIL);
    EXPECT_EQ(encoder, nullptr);
    ASSERT_EQ(CSoundEncoder::AddFilterByClsid(pipeline, "ACM Codec", "lamemp3enc", &encoder), S_OK);
    GstCaps* mp3 = gst_caps_from_string("audio/mpeg,mpegversion=1,layer=3,rate=44100,channels=2");
    GstCaps* alaw = gst_caps_from_string("audio/x-alaw,rate=8000,channels=1");
    EXPECT_EQ(CSoundEncoder::SetFilterFormat(mp3, encoder), 0); // nothing follows it yet
    ASSERT_EQ(CSoundEncoder::AddFilterByClsid(pipeline, "Format", "capsfilter", &filter), S_OK);
    // SetFilterFormat works on the element that follows the encoder, so it can succeed only after
    // this link.
    ASSERT_TRUE(gst_element_link(encoder, filter));
    // The MP3 encoder cannot produce A-law, so these caps are refused even with the filter in
    // place.
    EXPECT_EQ(CSoundEncoder::SetFilterFormat(alaw, encoder), 0);
    EXPECT_EQ(CSoundEncoder::SetFilterFormat(mp3, encoder), 1);
    GstCaps* set = nullptr;
    // g_object_get hands out a new reference to the caps, which is released below separately from
    // mp3.
    g_object_get(filter, "caps", &set, nullptr);
    EXPECT_TRUE(set && gst_caps_is_equal(set, mp3));
    gst_caps_unref(set);
    gst_caps_unref(mp3);
    gst_caps_unref(alaw);
    gst_object_unref(pipeline);
}
