/*
 * Writes the player's test media by building a GStreamer pipeline as text and running it to its
 * end. DescriptionOf turns a kind and a length into such a text, whose last element is a file sink
 * named "out"; RunIntoFile points that sink at the path and waits for the result. MakePlayerMedia
 * is one such run, while MakeVbrMp3 does two and joins their output. The calls block until the
 * file is closed or a run has failed.
 */
#include "PlayerMedia.h"

#include <QFile>
#include <QtGlobal>
#include <gst/gst.h>

namespace {

#ifdef LUMVIO_TEST_TOOLS
// Each test program runs with a home folder of its own, where GStreamer would scan
// every plugin again; the tests share its plugin cache in the build folder instead.
// GStreamer replaces that file whole, so parallel programs never read half of one.
const bool g_bSharedPluginCache = [] {
    // GStreamer reads this variable while it initialises, so it is set during static
    // initialisation, ahead of the gst_init_check call in RunIntoFile. A value already in the
    // environment is kept.
    if (!qEnvironmentVariableIsSet("GST_REGISTRY_1_0"))
        qputenv("GST_REGISTRY_1_0", LUMVIO_TEST_TOOLS "/gstreamer-registry.bin");
    return true;
}();
#endif

constexpr int SampleRate = 44100;
constexpr int SamplesPerBuffer = 1024;
constexpr int VideoFramesPerSecond = 10;
// The limit holds for one pipeline run; MakeVbrMp3 makes two and can wait twice as long.
constexpr GstClockTime MakeTimeout = 60 * GST_SECOND;

QString DescriptionOf(PlayerMediaKind kind, double seconds)
{
    // Rounding down and adding one makes the sound slightly longer than asked and gives at least
    // one buffer: 0.4 s is 17.2 buffers, so 18 are made, about 0.418 s.
    const int buffers = int(seconds * SampleRate / SamplesPerBuffer) + 1;
    const QString tone = QStringLiteral("audiotestsrc num-buffers=%1 samplesperbuffer=%2 ! "
                                        "audio/x-raw,rate=%3,channels=2 ! audioconvert ! ")
                             .arg(buffers)
                             .arg(SamplesPerBuffer)
                             .arg(SampleRate);
    switch (kind) {
    case PlayerMediaKind::Wav:
        return tone + QStringLiteral("wavenc ! filesink name=out");
    case PlayerMediaKind::Mp3:
        return tone + QStringLiteral("lamemp3enc target=bitrate cbr=true ! filesink name=out");
    case PlayerMediaKind::Mp3Xing:
        return tone
            + QStringLiteral("lamemp3enc target=bitrate cbr=true ! xingmux ! filesink name=out");
    case PlayerMediaKind::Video:
        return QStringLiteral("videotestsrc num-buffers=%1 ! "
                              "video/x-raw,width=64,height=48,framerate=%2/1 ! jpegenc ! "
                              "avimux ! filesink name=out")
            .arg(int(seconds * VideoFramesPerSecond) + 1)
            .arg(VideoFramesPerSecond);
    case PlayerMediaKind::RedVideo:
        return QStringLiteral("videotestsrc pattern=red num-buffers=%1 ! "
                              "video/x-raw,width=320,height=240,framerate=%2/1 ! jpegenc ! "
                              "avimux ! filesink name=out")
            .arg(int(seconds * VideoFramesPerSecond) + 1)
            .arg(VideoFramesPerSecond);
    }
    // Reached only for a value outside the enumeration, since each enumerator returns from the
    // switch.
    return QString();
}

// Runs the description, whose "out" element is a file sink, into the file.
bool RunIntoFile(const QString& description, const QString& path)
{
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return false;
    GError* error = nullptr;
    // The parser can report an error, such as a missing element, and still return a partly built
    // pipeline, so both are freed and the run counts as failed.
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (error) {
        g_error_free(error);
        if (pipeline)
            gst_object_unref(pipeline);
        return false;
    }
    // The lookup returns a reference of its own, which is dropped once the location is set. The
    // sink opens its file when the pipeline starts, so the path must be set before that; as a
    // property it also needs no quoting.
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    g_object_set(out, "location", path.toUtf8().constData(), nullptr);
    gst_object_unref(out);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, MakeTimeout, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    // The message is null when the time ran out. End of stream reaches the bus only after the sink
    // has received it, so the muxer has finished by then.
    const bool written = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    // A pipeline must be back in the null state before its last reference goes; this also closes
    // the file, which MakeVbrMp3 then opens again.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return written;
}

} // namespace

bool MakePlayerMedia(const QString& path, PlayerMediaKind kind, double seconds)
{
    return RunIntoFile(DescriptionOf(kind, seconds), path);
}

bool MakeVbrMp3(const QString& path, double quietSeconds, double loudSeconds)
{
    // MPEG audio frames stand alone: the two parts are one stream once joined.
    const auto part = [](const char* wave, double seconds, const QString& out) {
        // A quality target makes the encoder vary its bit rate, so silence takes few bytes per
        // second and white noise many.
        return RunIntoFile(QStringLiteral("audiotestsrc wave=%1 num-buffers=%2 samplesperbuffer=%3 "
                                          "! audio/x-raw,rate=%4,channels=2 ! audioconvert ! "
                                          "lamemp3enc target=quality quality=0 ! filesink name=out")
                               .arg(QLatin1String(wave))
                               .arg(int(seconds * SampleRate / SamplesPerBuffer) + 1)
                               .arg(SamplesPerBuffer)
                               .arg(SampleRate),
            out);
    };
    const QString loudPath = path + QStringLiteral(".loud");
    QFile quiet(path);
    QFile loud(loudPath);
    // The order matters: the quiet part creates the file at the path, and the loud part is
    // appended to it. The chain stops at the first step that fails, and a loud part without any
    // bytes counts as a failure.
    const bool made = part("silence", quietSeconds, path)
        && part("white-noise", loudSeconds, loudPath) && loud.open(QIODevice::ReadOnly)
        && quiet.open(QIODevice::Append) && quiet.write(loud.readAll()) > 0;
    // Runs after a failure too, so the temporary part does not stay behind.
    loud.remove();
    return made;
}
