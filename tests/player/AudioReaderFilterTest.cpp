/*
 * Runs the lumvioaudioreader element in a small GStreamer pipeline and checks how it treats seeks,
 * the end of the stream and the duration. ReaderPipeline builds the pipeline and places a probe at
 * either end of the reader; the probes note what passes and let it go on. A test first pauses,
 * which waits until data has reached the sink, then seeks or plays, and finally reads the notes.
 * The fixture registers the element and makes a three-second MP3 for each test.
 */
#include "PlayerMedia.h"

#include "player/CAudioReaderFilter.h"

#include <QTemporaryDir>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

constexpr GstClockTime kWait = 20 * GST_SECOND;

// The reader alone between a file and a fake sink, watched at both of its ends: the
// seeks that reach its decoder, and what reaches the sink.
class ReaderPipeline {
public:
    explicit ReaderPipeline(const QString& path)
    {
        // With sync=false the sink does not wait for the clock, so the file runs through as fast
        // as it decodes.
        m_pPipeline = gst_parse_launch(
            "filesrc name=source ! lumvioaudioreader name=reader ! fakesink name=sink sync=false",
            nullptr);
        GstElement* source = gst_bin_get_by_name(GST_BIN(m_pPipeline), "source");
        g_object_set(source, "location", path.toUtf8().constData(), nullptr);
        gst_object_unref(source);
        // gst_bin_get_by_name returns a reference of its own. This one is kept until the
        // destructor, while those of the other elements are given back here.
        m_pReader = gst_bin_get_by_name(GST_BIN(m_pPipeline), "reader");
        GstElement* decoder = gst_bin_get_by_name(GST_BIN(m_pReader), "decoder");
        GstPad* decoded = gst_element_get_static_pad(decoder, "src");
        // Placed on the decoder inside the reader, this probe sees a seek only after the reader
        // has dealt with it, so a seek that is refused or kept never shows up here.
        gst_pad_add_probe(decoded, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, OnUpstream, this, nullptr);
        gst_object_unref(decoded);
        gst_object_unref(decoder);
        GstElement* sink = gst_bin_get_by_name(GST_BIN(m_pPipeline), "sink");
        GstPad* input = gst_element_get_static_pad(sink, "sink");
        gst_pad_add_probe(input,
            GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
            OnDownstream, this, nullptr);
        gst_object_unref(input);
        gst_object_unref(sink);
    }
    ~ReaderPipeline()
    {
        // The pipeline has to be stopped before the references go: its streaming threads call the
        // probes, and those write to this object.
        gst_element_set_state(m_pPipeline, GST_STATE_NULL);
        gst_object_unref(m_pReader);
        gst_object_unref(m_pPipeline);
    }

    bool Pause()
    {
        gst_element_set_state(m_pPipeline, GST_STATE_PAUSED);
        // The change to PAUSED completes in the background, so this blocks until it is done or 20
        // seconds are over. Without it a seek could arrive before the reader has any data.
        return gst_element_get_state(m_pPipeline, nullptr, nullptr, kWait)
            == GST_STATE_CHANGE_SUCCESS;
    }
    // Runs until the pipeline reports its end.
    bool PlayToEnd()
    {
        gst_element_set_state(m_pPipeline, GST_STATE_PLAYING);
        GstBus* bus = gst_element_get_bus(m_pPipeline);
        // Returns null when neither message arrives in time, so a timeout, like an error, counts
        // as not ended.
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, kWait, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        const bool ended = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
        if (message)
            gst_message_unref(message);
        gst_object_unref(bus);
        return ended;
    }
    // A seek sent to the reader's output, as the sink sends it upstream.
    bool Seek(double rate, GstFormat format, GstSeekType startType, gint64 start,
        GstSeekType stopType, gint64 stop)
    {
        // The call takes over the event, so there is nothing to release here.
        return gst_element_send_event(m_pReader,
            gst_event_new_seek(
                rate, format, GST_SEEK_FLAG_FLUSH, startType, start, stopType, stop));
    }

    GstElement* Reader() const { return m_pReader; }
    std::vector<double> SeekRates()
    {
        // The probes run on GStreamer's threads, so the getters copy under the same lock under
        // which the probes write.
        std::lock_guard guard(m_lock);
        return m_aSeekRates;
    }
    int EndsOfStream()
    {
        std::lock_guard guard(m_lock);
        return m_nEndsOfStream;
    }
    GstClockTime LastBufferTime()
    {
        std::lock_guard guard(m_lock);
        return m_nLastBufferTime;
    }

private:
    static GstPadProbeReturn OnUpstream(GstPad*, GstPadProbeInfo* info, gpointer data)
    {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK) {
            double rate = 0;
            // Only the rate is of interest; null skips the other fields.
            gst_event_parse_seek(
                event, &rate, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            auto* self = static_cast<ReaderPipeline*>(data);
            std::lock_guard guard(self->m_lock);
            self->m_aSeekRates.push_back(rate);
        }
        return GST_PAD_PROBE_OK;
    }
    static GstPadProbeReturn OnDownstream(GstPad*, GstPadProbeInfo* info, gpointer data)
    {
        auto* self = static_cast<ReaderPipeline*>(data);
        std::lock_guard guard(self->m_lock);
        if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
            // Each buffer overwrites the time before it, leaving the start time of the last one to
            // reach the sink.
            self->m_nLastBufferTime = GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info));
        } else if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS) {
            ++self->m_nEndsOfStream;
        }
        return GST_PAD_PROBE_OK;
    }

    GstElement* m_pPipeline = nullptr;
    GstElement* m_pReader = nullptr;
    std::mutex m_lock;
    std::vector<double> m_aSeekRates;
    int m_nEndsOfStream = 0;
    GstClockTime m_nLastBufferTime = GST_CLOCK_TIME_NONE;
};

class AudioReaderFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before a pipeline is built, since gst_parse_launch finds the element by its
        // registered name. It runs for every test, so registering again has to succeed too.
        ASSERT_TRUE(CAudioReaderFilter::Register());
        ASSERT_TRUE(m_folder.isValid());
        m_sFile = m_folder.filePath("tone.mp3");
        ASSERT_TRUE(MakePlayerMedia(m_sFile, PlayerMediaKind::Mp3Xing, 3.0));
    }

    QTemporaryDir m_folder;
    QString m_sFile;
};

// Pairs the rate a seek asks for with the one the decoder should receive. The name becomes part of
// the test's name, so it may hold only letters, digits and underscores.
struct RateCase {
    const char* m_szName;
    double m_dAsked;
    double m_dArrives;
};

class ReaderRateTest : public AudioReaderFilterTest,
                       public ::testing::WithParamInterface<RateCase> { };

TEST_P(ReaderRateTest, SeekRate_ArrivesClamped)
{
    ReaderPipeline pipeline(m_sFile);
    ASSERT_TRUE(pipeline.Pause());
    const RateCase& rateCase = GetParam();
    // Both ends are set, as a negative rate plays from the stop back to the start. What counts is
    // the rate that arrives, so the return value is not looked at.
    pipeline.Seek(
        rateCase.m_dAsked, GST_FORMAT_TIME, GST_SEEK_TYPE_SET, 0, GST_SEEK_TYPE_SET, GST_SECOND);
    const std::vector<double> rates = pipeline.SeekRates();
    // Exactly one seek must get through; a second would mean that the reader had sent its own in
    // addition.
    ASSERT_EQ(rates.size(), 1u);
    EXPECT_DOUBLE_EQ(rates.front(), rateCase.m_dArrives);
}

// The size of the rate is held between 1 and 10 and the sign is kept: 0.5 becomes 1, -20 becomes
// -10, while 2 and -3 pass unchanged.
INSTANTIATE_TEST_SUITE_P(Rates, ReaderRateTest,
    ::testing::Values(RateCase { "Half", 0.5, 1.0 }, RateCase { "Twenty", 20.0, 10.0 },
        RateCase { "MinusHalf", -0.5, -1.0 }, RateCase { "MinusTwenty", -20.0, -10.0 },
        RateCase { "Two", 2.0, 2.0 }, RateCase { "MinusThree", -3.0, -3.0 }),
    [](const ::testing::TestParamInfo<RateCase>& info) { return info.param.m_szName; });

TEST_F(AudioReaderFilterTest, StopOnlySeek_IsKeptAndTheStreamEndsThereOnce)
{
    ReaderPipeline pipeline(m_sFile);
    ASSERT_TRUE(pipeline.Pause());
    // Half a second into a file of three, so that the asked stop and the file's own end are far
    // apart.
    const gint64 stop = GST_SECOND / 2;
    EXPECT_TRUE(
        pipeline.Seek(1.0, GST_FORMAT_TIME, GST_SEEK_TYPE_NONE, 0, GST_SEEK_TYPE_SET, stop));
    // Kept, not passed on: nothing restarts.
    EXPECT_TRUE(pipeline.SeekRates().empty());
    ASSERT_TRUE(pipeline.PlayToEnd());
    // The parser's own end, at the end of the file, must not follow.
    g_usleep(300 * 1000);
    // A second end of stream would be counted during the pause above, as the probe goes on
    // watching after PlayToEnd has returned.
    EXPECT_EQ(pipeline.EndsOfStream(), 1);
    // The last buffer has to start before the stop at 500 ms.
    EXPECT_LT(pipeline.LastBufferTime(), GstClockTime(stop));
}

TEST_F(AudioReaderFilterTest, ByteSeek_IsRefusedAndNotOffered)
{
    ReaderPipeline pipeline(m_sFile);
    ASSERT_TRUE(pipeline.Pause());
    EXPECT_FALSE(
        pipeline.Seek(1.0, GST_FORMAT_BYTES, GST_SEEK_TYPE_SET, 1000, GST_SEEK_TYPE_NONE, -1));
    EXPECT_TRUE(pipeline.SeekRates().empty());

    GstPad* output = gst_element_get_static_pad(pipeline.Reader(), "src");
    for (GstFormat format : { GST_FORMAT_BYTES, GST_FORMAT_TIME }) {
        GstQuery* query = gst_query_new_seeking(format);
        // Stays FALSE if the query is not answered at all, so for bytes no answer and a plain "no"
        // both pass. For time the reader has to answer with TRUE.
        gboolean seekable = FALSE;
        if (gst_pad_query(output, query))
            gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
        EXPECT_EQ(seekable, format == GST_FORMAT_TIME ? TRUE : FALSE);
        gst_query_unref(query);
    }
    gst_object_unref(output);
}

TEST_F(AudioReaderFilterTest, XingFile_DurationMatchesTheFile)
{
    ReaderPipeline pipeline(m_sFile);
    ASSERT_TRUE(pipeline.Pause());
    gint64 duration = 0;
    ASSERT_TRUE(gst_element_query_duration(pipeline.Reader(), GST_FORMAT_TIME, &duration));
    // Asked while paused, so the duration must be known without playing the file through.
    EXPECT_NEAR(double(duration) / GST_SECOND, 3.0, 0.1);
}

TEST_F(AudioReaderFilterTest, WholeFile_DecodesToItsEndOnce)
{
    ReaderPipeline pipeline(m_sFile);
    ASSERT_TRUE(pipeline.Pause());
    ASSERT_TRUE(pipeline.PlayToEnd());
    EXPECT_EQ(pipeline.EndsOfStream(), 1);
    // The time is where the last buffer starts, slightly before the real end; the tolerance of 0.1
    // seconds covers that gap.
    EXPECT_NEAR(double(pipeline.LastBufferTime()) / GST_SECOND, 3.0, 0.1);
}

} // namespace
