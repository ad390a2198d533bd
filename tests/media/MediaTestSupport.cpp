/*
 * Makes MP3 data and ID3 tags for tests and reads them back by separate means. A GStreamer
 * pipeline writes the audio to a numbered file, which is loaded into memory; tags are joined from
 * bytes, frame bodies first, then frames, then the header. Reading back walks the raw tag bytes or
 * asks GStreamer's discoverer and decoder. The GStreamer functions need the library initialised
 * first, which the fixture does before each test.
 */
#include "MediaTestSupport.h"

#include <QFile>
#include <QUrl>
#include <QtEndian>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

namespace MediaTest {

void InitGStreamer()
{
    // Every test program would otherwise scan all plug-ins into its own temporary home.
    if (!qEnvironmentVariableIsSet("GST_REGISTRY"))
        qputenv("GST_REGISTRY", LUMVIO_TEST_TOOLS "/gst-registry-media.bin");
    // The variable must be set before this call, which loads the registry; a value already in the
    // environment wins. Repeated calls do nothing more, so each test may come through here.
    gst_init(nullptr, nullptr);
}

bool RunPipeline(const QString& launch)
{
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(launch.toUtf8().constData(), &error);
    // The parser can report an error and still return a partly built pipeline, so both are checked
    // and the pipeline is released too.
    if (!pipeline || error) {
        ADD_FAILURE() << "pipeline " << launch.toStdString() << ": "
                      << (error ? error->message : "not made");
        g_clear_error(&error);
        if (pipeline)
            gst_object_unref(pipeline);
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* msg = gst_bus_timed_pop_filtered(
        bus, 120 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    // No message means the 120 seconds ran out, which counts as a failure like an error message.
    const bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
    if (msg)
        gst_message_unref(msg);
    gst_object_unref(bus);
    // An element must be in the NULL state before its last reference goes; this also closes the
    // output file before callers read it.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

QByteArray MakeMp3(const QString& folder, const Mp3Options& o)
{
    static int counter = 0;
    const QString path = folder + QStringLiteral("/made-%1.mp3").arg(++counter);
    const int samplesPerBuffer = 1024;
    // Rounded down to whole buffers: 2.5 s at 44100 Hz is 110250 samples, so 107 buffers and about
    // 2.48 s of sound.
    const int buffers = int(o.seconds * o.rate / samplesPerBuffer);
    QString encoder = o.bitrate > 0
        ? QStringLiteral("lamemp3enc target=bitrate cbr=true bitrate=%1").arg(o.bitrate)
        : QStringLiteral("lamemp3enc target=quality quality=2");
    if (o.bitrate <= 0 || o.xing)
        encoder += QStringLiteral(" ! xingmux");
    const QString launch
        = QStringLiteral("audiotestsrc num-buffers=%1 samplesperbuffer=%2 wave=%3 ! "
                         "audio/x-raw,rate=%4,channels=%5 ! %6 ! filesink location=\"%7\"")
              .arg(buffers)
              .arg(samplesPerBuffer)
              .arg(o.bitrate > 0 ? "sine" : "white-noise")
              .arg(o.rate)
              .arg(o.channels)
              .arg(encoder, path);
    if (!RunPipeline(launch))
        return QByteArray();
    const QByteArray bytes = ReadAll(path);
    QFile::remove(path);
    return bytes;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Puts seven bits in each byte, lowest last: 300 becomes 00 00 02 2C. Bits above the 28th are
// dropped.
QByteArray SyncSafe(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 3; i >= 0; --i, value >>= 7)
        bytes[i] = char(value & 0x7F);
    return bytes;
}

static QByteArray BigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray FrameV23(const QByteArray& id, const QByteArray& body, quint16 flags)
{
    return id + BigEndian32(quint32(body.size())) + char(flags >> 8) + char(flags & 0xFF) + body;
}

// Differs from version 2.3 only in the size bytes, which agree for bodies under 128 bytes; neither
// size counts the ten header bytes.
QByteArray FrameV24(const QByteArray& id, const QByteArray& body, quint16 flags)
{
    return id + SyncSafe(quint32(body.size())) + char(flags >> 8) + char(flags & 0xFF) + body;
}

QByteArray TagV2(int version, const QByteArray& frames, int padding, quint8 flags)
{
    const QByteArray body = frames + QByteArray(padding, '\0');
    return QByteArray("ID3") + char(version) + char(0) + char(flags)
        + SyncSafe(quint32(body.size())) + body;
}

QByteArray Text(quint8 encoding, const QByteArray& bytes)
{
    return char(encoding) + bytes;
}

QByteArray Latin1(const char* text)
{
    return Text(0, QByteArray(text));
}

QByteArray Comment(const QByteArray& description, const QByteArray& text)
{
    // The first zero is the encoding byte, the second ends the description; the text itself has no
    // terminator.
    return QByteArray(1, '\0') + "eng" + description + '\0' + text;
}

QByteArray V1Tag(const QByteArray& title, const QByteArray& artist, const QByteArray& album,
    const QByteArray& comment, int track, int genre)
{
    // Pads with zeros or cuts to the exact width, which keeps the total at 3 + 90 + 4 + 28 + 3 =
    // 128 bytes.
    const auto field = [](QByteArray text, int size) {
        text.resize(size, '\0');
        return text;
    };
    return "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + "2004"
        + field(comment, 28) + char(0) + char(track) + char(genre);
}

qint64 TagSizeOf(const QByteArray& file)
{
    if (!file.startsWith("ID3") || file.size() < 10)
        return 0;
    quint32 size = 0;
    // Undoes SyncSafe: 00 00 02 2C gives 2 * 128 + 44 = 300, so 310 bytes with the header, or 320
    // when flag 0x10 announces a footer.
    for (int i = 6; i < 10; ++i)
        size = (size << 7) | (quint8(file[i]) & 0x7F);
    return 10 + qint64(size) + ((quint8(file[5]) & 0x10) ? 10 : 0);
}

StoredFrame FindFrameV23(const QByteArray& file, const QByteArray& id, int index)
{
    StoredFrame result;
    if (!file.startsWith("ID3") || file[3] != 3)
        return result;
    const qint64 end = TagSizeOf(file);
    // A zero byte where a frame identifier would start is padding and ends the walk.
    for (qint64 pos = 10; pos + 10 <= end && file[pos] != 0;) {
        const quint32 size = qFromBigEndian<quint32>(file.constData() + pos + 4);
        // The index drops only on a matching identifier, so 1 finds the second frame of that kind.
        if (file.mid(pos, 4) == id && index-- == 0) {
            result.found = true;
            result.body = file.mid(pos + 10, size);
            return result;
        }
        pos += 10 + size;
    }
    return result;
}

QMap<QString, QString> DiscoveredTags(const QString& path)
{
    QMap<QString, QString> tags;
    GstDiscoverer* discoverer = gst_discoverer_new(60 * GST_SECOND, nullptr);
    if (!discoverer)
        return tags;
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri.constData(), nullptr);
    g_object_unref(discoverer);
    if (!info)
        return tags;
    if (const GstTagList* list = gst_discoverer_info_get_tags(info)) {
        for (int i = 0; i < gst_tag_list_n_tags(list); ++i) {
            const gchar* name = gst_tag_list_nth_tag_name(list, i);
            gchar* value = nullptr;
            // The type is checked first because the string getter accepts string tags only. It
            // hands out a copy, freed below.
            if (gst_tag_get_type(name) == G_TYPE_STRING
                && gst_tag_list_get_string_index(list, name, 0, &value) && value)
                tags.insert(QString::fromUtf8(name), QString::fromUtf8(value));
            g_free(value);
        }
    }
    gst_discoverer_info_unref(info);
    return tags;
}

double DecodedSeconds(const QString& path)
{
    constexpr int Rate = 8000;
    const QString raw = path + QStringLiteral(".raw");
    if (!RunPipeline(
            QStringLiteral("filesrc location=\"%1\" ! decodebin ! audioconvert ! audioresample ! "
                           "audio/x-raw,format=S16LE,channels=1,rate=%2 ! filesink location=\"%3\"")
                .arg(path)
                .arg(Rate)
                .arg(raw)))
        return -1;
    // Two bytes a sample, one channel: 40000 bytes are 20000 samples, 2.5 s at 8000 Hz.
    const double seconds = double(QFile(raw).size()) / 2 / Rate;
    QFile::remove(raw);
    return seconds;
}

void MediaFixture::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    InitGStreamer();
}

} // namespace MediaTest
