/*
 * Lists the audio encoders GStreamer offers and converts a sound file with one of them. The
 * constructor fills m_aCodecs; BuildGraph looks up codec and format there and builds a pipeline
 * from file source through decoder, converter, resampler and encoder to file sink. RunGraph then
 * plays it, holding up the calling thread until it ends or fails. m_pGraph is made and released
 * within one BuildGraph call, and RunGraph relies on it. OnDecodedPad joins decoder and converter
 * once the pipeline is running.
 */
#include "CSoundEncoder.h"

#include "CSoundCodec.h"
#include "CSoundCodecFormat.h"

#include "platform/MessageBox.h"

#include <QFile>
#include <gst/gst.h>

using namespace MediaConstants;

namespace {

constexpr int StereoChannels = 2;

// Links each audio stream the decoder finds to the converter, once.
void OnDecodedPad(GstElement*, GstPad* pad, gpointer converter)
{
    GstPad* sink = gst_element_get_static_pad(GST_ELEMENT(converter), "sink");
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const bool audio = caps && !gst_caps_is_empty(caps)
        && g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "audio/");
    // The converter has a single sink pad, so of several audio streams the first to appear is
    // encoded; video pads stay unlinked.
    if (audio && !gst_pad_is_linked(sink))
        gst_pad_link(pad, sink);
    if (caps)
        gst_caps_unref(caps);
    gst_object_unref(sink);
}

} // namespace

CSoundEncoder::CSoundEncoder()
{
    BuildCodecArray();
}

CSoundEncoder::~CSoundEncoder() = default;

void CSoundEncoder::BuildCodecArray()
{
    BuildCodecArray(&m_aCodecs);
}

// Appends to the list it is given; when GStreamer cannot be initialised the list stays as it is.
void CSoundEncoder::BuildCodecArray(std::vector<std::unique_ptr<CSoundCodec>>* pCodecs)
{
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return;
    GList* factories = gst_element_factory_list_get_elements(
        GST_ELEMENT_FACTORY_TYPE_AUDIO_ENCODER, GST_RANK_NONE);
    for (GList* item = factories; item; item = item->next) {
        auto* factory = GST_ELEMENT_FACTORY(item->data);
        // The codec takes its own reference to the factory, which therefore outlives the list
        // freed below.
        auto codec = std::make_unique<CSoundCodec>(factory);
        codec->m_sName = QString::fromUtf8(
            gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_LONGNAME));
        codec->BuildCodecFormatArray();
        pCodecs->push_back(std::move(codec));
    }
    gst_plugin_feature_list_free(factories);
}

// The bin owns the new element, so the caller must not release the pointer handed back in
// ppFilter, which is null after a failure. A name that is not empty must be unique within the bin.
CSoundEncoder::HRESULT CSoundEncoder::AddFilterByClsid(
    GstElement* pGraph, const QString& sName, const QString& sFactory, GstElement** ppFilter)
{
    if (ppFilter)
        *ppFilter = nullptr;
    if (!pGraph || !GST_IS_BIN(pGraph))
        return E_INVALIDARG;
    GstElement* element = gst_element_factory_make(
        sFactory.toUtf8().constData(), sName.isEmpty() ? nullptr : sName.toUtf8().constData());
    if (!element)
        return E_FAIL;
    if (!gst_bin_add(GST_BIN(pGraph), element)) {
        gst_object_unref(element);
        return E_FAIL;
    }
    if (ppFilter)
        *ppFilter = element;
    return S_OK;
}

// Looks for a capsfilter linked to a source pad of pFilter and sets the format on it, so the
// elements must be linked before the call. Returns 0 when there is none or when the pad's template
// cannot yield the format.
int CSoundEncoder::SetFilterFormat(GstCaps* pMediaType, GstElement* pFilter)
{
    if (!pMediaType || !pFilter)
        return 0;
    int accepted = 0;
    GstIterator* pads = gst_element_iterate_src_pads(pFilter);
    GValue value = G_VALUE_INIT;
    while (gst_iterator_next(pads, &value) == GST_ITERATOR_OK) {
        auto* pad = GST_PAD(g_value_get_object(&value));
        GstCaps* templateCaps = gst_pad_get_pad_template_caps(pad);
        GstPad* peer = gst_pad_get_peer(pad);
        GstElement* next = peer ? gst_pad_get_parent_element(peer) : nullptr;
        GstElementFactory* factory = next ? gst_element_get_factory(next) : nullptr;
        const bool capsFilter = factory
            && g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "capsfilter")
                == 0;
        if (capsFilter && gst_caps_can_intersect(templateCaps, pMediaType)) {
            g_object_set(next, "caps", pMediaType, nullptr);
            accepted = 1;
        }
        if (next)
            gst_object_unref(next);
        if (peer)
            gst_object_unref(peer);
        gst_caps_unref(templateCaps);
        g_value_reset(&value);
    }
    g_value_unset(&value);
    gst_iterator_free(pads);
    return accepted;
}

// Returns 1 when the source was encoded to its end, otherwise 0. The codec is matched by its long
// name, and rate, byte rate and stereo must all agree with one of its formats; the first that fits
// is used.
int CSoundEncoder::BuildGraph(const QString& sSource, const QString& sDestination,
    const QString& sCodec, quint32 nSamplesPerSec, quint32 nBytesPerSec, int bStereo)
{
    CSoundCodec* codec = nullptr;
    CSoundCodecFormat* format = nullptr;
    for (const auto& candidate : m_aCodecs) {
        if (candidate->m_sName == sCodec) {
            codec = candidate.get();
            break;
        }
    }
    for (int i = 0; codec && i < codec->GetSize() && !format; ++i) {
        CSoundCodecFormat* f = codec->GetAt(i);
        // An unknown channel count is taken as mono. A compressed format has UnknownDWord as its
        // byte rate, so nBytesPerSec must be that same value for it to match.
        const bool stereo
            = f->NumberOfChannels() != UnknownWord && f->NumberOfChannels() >= StereoChannels;
        if (f->SamplesPerSecond() == nSamplesPerSec && f->BytesPerSec() == nBytesPerSec
            && stereo == (bStereo != 0))
            format = f;
    }
    // A codec that was not found leaves format null as well, so the test ends before codec is
    // dereferenced.
    if (!format || !codec->m_pMoniker)
        return 0;

    m_pGraph = gst_pipeline_new("Lumvio encoder");
    GstElement *source = nullptr, *parser = nullptr, *convert = nullptr, *resample = nullptr,
               *raw = nullptr, *encoder = nullptr, *formatFilter = nullptr, *wavDest = nullptr,
               *writer = nullptr;
    const QString factory
        = QString::fromUtf8(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(codec->m_pMoniker)));
    // The chain stops at the first element that cannot be made; those already added go away with
    // the pipeline.
    bool built = AddFilterByClsid(m_pGraph, "Source", "filesrc", &source) == S_OK
        && AddFilterByClsid(m_pGraph, "Parser", "decodebin", &parser) == S_OK
        && AddFilterByClsid(m_pGraph, "Convert", "audioconvert", &convert) == S_OK
        && AddFilterByClsid(m_pGraph, "Resample", "audioresample", &resample) == S_OK
        && AddFilterByClsid(m_pGraph, "Raw Format", "capsfilter", &raw) == S_OK
        && AddFilterByClsid(m_pGraph, "ACM Codec", factory, &encoder) == S_OK
        && AddFilterByClsid(m_pGraph, "Format", "capsfilter", &formatFilter) == S_OK
        && AddFilterByClsid(m_pGraph, "File Writer", "filesink", &writer) == S_OK;

    // A wave writer only where the encoder's output is something a wave file holds.
    GstElementFactory* wavenc = built ? gst_element_factory_find("wavenc") : nullptr;
    if (wavenc && gst_element_factory_can_sink_any_caps(wavenc, format->m_pMediaType))
        built = AddFilterByClsid(m_pGraph, "WavDest", "wavenc", &wavDest) == S_OK;
    if (wavenc)
        gst_object_unref(wavenc);

    if (built) {
        g_object_set(source, "location", QFile::encodeName(sSource).constData(), nullptr);
        g_object_set(writer, "location", QFile::encodeName(sDestination).constData(), nullptr);
        // Fixes what the encoder is fed: a 48000 Hz stereo source is brought to 22050 Hz mono
        // ahead of it when the chosen format says so.
        GstCaps* rawCaps = gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT,
            int(format->SamplesPerSecond()), "channels", G_TYPE_INT,
            int(format->NumberOfChannels()), nullptr);
        g_object_set(raw, "caps", rawCaps, nullptr);
        gst_caps_unref(rawCaps);
        // decodebin has no source pads until it has looked into the data, so this link is made
        // from the signal and not with the others.
        g_signal_connect(parser, "pad-added", G_CALLBACK(OnDecodedPad), convert);
        // SetFilterFormat comes last because it finds formatFilter through its link to the
        // encoder.
        built = gst_element_link(source, parser)
            && gst_element_link_many(convert, resample, raw, encoder, formatFilter, nullptr)
            && (wavDest ? gst_element_link_many(formatFilter, wavDest, writer, nullptr)
                        : gst_element_link(formatFilter, writer))
            && SetFilterFormat(format->m_pMediaType, encoder);
    }

    int result = 0;
    if (built) {
        // Reached only once the graph stands, so a failed build leaves an existing destination
        // file alone.
        QFile::remove(sDestination);
        result = RunGraph(sDestination) ? 1 : 0;
    }
    // GStreamer wants elements in the NULL state before their last reference goes; a graph that
    // was never started passes here too.
    gst_element_set_state(m_pGraph, GST_STATE_NULL);
    gst_object_unref(m_pGraph);
    m_pGraph = nullptr;
    return result;
}

bool CSoundEncoder::RunGraph(const QString& sDestination)
{
    GstBus* bus = gst_element_get_bus(m_pGraph);
    QString error;
    if (gst_element_set_state(m_pGraph, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        error = QStringLiteral("The encoder could not be started.");
    // Runs until the whole source is encoded or something fails.
    GstMessage* message = nullptr;
    // The wait has no time limit; a failed start has set error already and skips it.
    while (error.isEmpty() && !message) {
        message = gst_bus_timed_pop_filtered(
            bus, GST_CLOCK_TIME_NONE, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    }
    if (message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* gerror = nullptr;
        gst_message_parse_error(message, &gerror, nullptr);
        error = QString::fromUtf8(gerror ? gerror->message : "").left(ErrorTextLimit);
        g_clear_error(&gerror);
    }
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    if (error.isEmpty())
        return true;
    // Stopping the graph closes the destination file before it is removed.
    gst_element_set_state(m_pGraph, GST_STATE_NULL);
    // A half-written file is of no use to anyone.
    QFile::remove(sDestination);
    LumMessageBox(error, QStringLiteral("Lumvio"), MB_OK);
    return false;
}
