/*
 * Defines a GStreamer bin that puts a parser, a queue and a decoder behind two ghost pads, and
 * registers it for this process. Encoded data enters at the sink pad and leaves decoded at the src
 * pad, where a probe watches buffers and events. Seeks come upstream through a replaced event
 * function, which keeps a stop position and clamps the rate. The probe reads that stop while data
 * flows, so the two sides share atomics in the instance struct.
 */
#include "player/CAudioReaderFilter.h"

#include "player/PlayerConstants.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {

struct LumvioAudioReader {
    // Must stay the first member: GObject hands out a pointer to the GstBin part, and ReaderOf
    // casts that same address back to the whole struct.
    GstBin m_bin;
    // The stop position of a stop-only seek in stream time; -1 when none is set.
    std::atomic<gint64> m_nStop;
    // End of stream has gone downstream in this run.
    std::atomic<bool> m_bEndOfStream;
};

struct LumvioAudioReaderClass {
    GstBinClass m_class;
};

GstElementClass* g_pParentClass = nullptr;

GstStaticPadTemplate g_sinkTemplate = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(AUDIOREADER_SINK_CAPS));
GstStaticPadTemplate g_srcTemplate
    = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-raw"));

LumvioAudioReader* ReaderOf(GstObject* object)
{
    return reinterpret_cast<LumvioAudioReader*>(object);
}

// The rest of this run is dropped, and whoever pushes learns that the stream has ended.
GstPadProbeReturn EndOfRun(GstPadProbeInfo* info)
{
    // HANDLED tells GStreamer that the probe has taken the data over, so the reference is dropped
    // here and the pointer cleared; without the unref the data would leak.
    gst_mini_object_unref(GST_MINI_OBJECT_CAST(GST_PAD_PROBE_INFO_DATA(info)));
    GST_PAD_PROBE_INFO_DATA(info) = nullptr;
    GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_EOS;
    return GST_PAD_PROBE_HANDLED;
}

// Watches what leaves the element: ends the stream at a kept stop position and lets
// one end of stream through per run.
GstPadProbeReturn OutputProbe(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    auto* self = static_cast<LumvioAudioReader*>(data);
    if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        // A flush opens a new run, so its end of stream may pass again. For EOS, exchange returns
        // the earlier value: the first finds false and passes, a second finds true and is dropped.
        if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP)
            self->m_bEndOfStream = false;
        else if (GST_EVENT_TYPE(event) == GST_EVENT_EOS && self->m_bEndOfStream.exchange(true))
            return GST_PAD_PROBE_DROP;
        return GST_PAD_PROBE_OK;
    }
    if (self->m_bEndOfStream)
        return EndOfRun(info);
    if (!(info->type & GST_PAD_PROBE_TYPE_BUFFER))
        return GST_PAD_PROBE_OK;
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const gint64 stop = self->m_nStop;
    if (stop < 0 || !GST_BUFFER_PTS_IS_VALID(buffer)
        || static_cast<gint64>(GST_BUFFER_PTS(buffer)) < stop)
        return GST_PAD_PROBE_OK;
    // This event runs through OutputProbe again on its way out, and that inner call sets
    // m_bEndOfStream. Later buffers then stop at the check above, and the decoder's own end of
    // stream is dropped. With a stop of 5 s, a buffer stamped 4.98 s passes and one stamped 5.00 s
    // ends the run.
    gst_pad_push_event(pad, gst_event_new_eos());
    return EndOfRun(info);
}

gboolean OutputEvent(GstPad* pad, GstObject* parent, GstEvent* event)
{
    if (GST_EVENT_TYPE(event) != GST_EVENT_SEEK)
        return gst_pad_event_default(pad, parent, event);
    LumvioAudioReader* self = ReaderOf(parent);
    gdouble rate = 1.0;
    GstFormat format = GST_FORMAT_UNDEFINED;
    GstSeekFlags flags = GST_SEEK_FLAG_NONE;
    GstSeekType startType = GST_SEEK_TYPE_NONE;
    GstSeekType stopType = GST_SEEK_TYPE_NONE;
    gint64 start = 0;
    gint64 stop = -1;
    gst_event_parse_seek(event, &rate, &format, &flags, &startType, &start, &stopType, &stop);
    if (format != GST_FORMAT_TIME) {
        gst_event_unref(event);
        return FALSE;
    }
    // Kept for a seek that moves the start as well. A stop type of NONE leaves the earlier value
    // in place; SET with -1 clears it, as the probe skips negative stops.
    if (stopType == GST_SEEK_TYPE_SET)
        self->m_nStop = stop;
    if (startType == GST_SEEK_TYPE_NONE && stopType != GST_SEEK_TYPE_NONE) {
        // Only the stop moves: nothing to restart, the output ends there.
        gst_event_unref(event);
        return TRUE;
    }
    GstEvent* clamped = gst_event_new_seek(
        CAudioReaderFilter::ClampRate(rate), format, flags, startType, start, stopType, stop);
    gst_event_set_seqnum(clamped, gst_event_get_seqnum(event));
    gst_event_unref(event);
    // Cleared here too, because a seek without the flush flag brings no FLUSH_STOP to clear it in
    // the probe.
    self->m_bEndOfStream = false;
    return gst_pad_event_default(pad, parent, clamped);
}

gboolean OutputQuery(GstPad* pad, GstObject* parent, GstQuery* query)
{
    if (GST_QUERY_TYPE(query) == GST_QUERY_SEEKING) {
        GstFormat format = GST_FORMAT_UNDEFINED;
        gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
        if (format != GST_FORMAT_TIME) {
            gst_query_set_seeking(query, format, FALSE, -1, -1);
            return TRUE;
        }
    }
    return gst_pad_query_default(pad, parent, query);
}

GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition)
{
    // Reset before the parent's handler runs, since that handler starts the children and data may
    // reach the probe before it returns.
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED)
        ReaderOf(GST_OBJECT(element))->m_bEndOfStream = false;
    return g_pParentClass->change_state(element, transition);
}

void ClassInit(gpointer klass, gpointer)
{
    auto* elementClass = GST_ELEMENT_CLASS(klass);
    g_pParentClass = GST_ELEMENT_CLASS(g_type_class_peek_parent(klass));
    gst_element_class_set_static_metadata(elementClass, "Lumvio audio reader",
        "Codec/Decoder/Audio", "Reads MPEG audio episodes for the Lumvio player", "Lumvio");
    gst_element_class_add_static_pad_template(elementClass, &g_sinkTemplate);
    gst_element_class_add_static_pad_template(elementClass, &g_srcTemplate);
    elementClass->change_state = ChangeState;
}

// Without a child the ghost pad gets no target: the element still shows the pad its template
// promises, but no data passes. The template and target references taken here are released again;
// the caller gets the new pad.
GstPad* MakeGhostPad(const char* name, GstStaticPadTemplate* padTemplate, GstElement* child,
    const char* childPadName)
{
    GstPadTemplate* made = gst_static_pad_template_get(padTemplate);
    GstPad* target = child ? gst_element_get_static_pad(child, childPadName) : nullptr;
    GstPad* ghost = target ? gst_ghost_pad_new_from_template(name, target, made)
                           : gst_ghost_pad_new_no_target_from_template(name, made);
    if (target)
        gst_object_unref(target);
    gst_object_unref(made);
    return ghost;
}

void InstanceInit(GTypeInstance* instance, gpointer)
{
    auto* self = reinterpret_cast<LumvioAudioReader*>(instance);
    // GObject hands over zeroed memory and runs no C++ constructors, so the atomics are built in
    // place. Zero would count as a stop position, hence -1.
    new (&self->m_nStop) std::atomic<gint64>(-1);
    new (&self->m_bEndOfStream) std::atomic<bool>(false);

    GstElement* parser = gst_element_factory_make(AUDIOREADER_PARSER, "parse");
    GstElement* queue = gst_element_factory_make("queue", "queue");
    GstElement* decoder = gst_element_factory_make(AUDIOREADER_DECODER, "decoder");
    const bool complete = parser && queue && decoder;
    if (complete) {
        // g_object_set reads its variadic arguments by property type, so the casts must match: 64
        // bits for the time, 32 for the counts. Zero turns the byte limit off, which leaves one
        // second or 200 buffers, whichever comes first.
        g_object_set(queue, "max-size-time", guint64(AUDIOREADER_QUEUE_TIME_NS), "max-size-buffers",
            guint(AUDIOREADER_QUEUE_BUFFERS), "max-size-bytes", guint(0), nullptr);
        gst_bin_add_many(GST_BIN(self), parser, queue, decoder, nullptr);
        gst_element_link_many(parser, queue, decoder, nullptr);
    } else {
        // Without its parts the element cannot link and the decoding goes on without it.
        for (GstElement* part : { parser, queue, decoder }) {
            if (part)
                gst_object_unref(gst_object_ref_sink(part));
        }
        parser = decoder = nullptr;
    }
    gst_element_add_pad(GST_ELEMENT(self), MakeGhostPad("sink", &g_sinkTemplate, parser, "sink"));
    GstPad* output = MakeGhostPad("src", &g_srcTemplate, decoder, "src");
    gst_pad_set_event_function(output, OutputEvent);
    gst_pad_set_query_function(output, OutputQuery);
    gst_pad_add_probe(output,
        GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST
            | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        OutputProbe, self, nullptr);
    gst_element_add_pad(GST_ELEMENT(self), output);
}

} // namespace

GType CAudioReaderFilter::GetType()
{
    static const GType type = g_type_register_static_simple(GST_TYPE_BIN, "LumvioAudioReader",
        sizeof(LumvioAudioReaderClass), ClassInit, sizeof(LumvioAudioReader), InstanceInit,
        GTypeFlags(0));
    return type;
}

bool CAudioReaderFilter::Register()
{
    static const bool registered = [] {
        if (!gst_init_check(nullptr, nullptr, nullptr))
            return false;
        // Checked up front because InstanceInit cannot report a missing part; it would yield an
        // element that passes no data.
        for (const char* part : { AUDIOREADER_PARSER, "queue", AUDIOREADER_DECODER }) {
            GstElementFactory* factory = gst_element_factory_find(part);
            if (!factory)
                return false;
            gst_object_unref(factory);
        }
        return gst_element_register(nullptr, AUDIOREADER_FACTORY, GST_RANK_MARGINAL, GetType())
            != FALSE;
    }();
    return registered;
}

// A rate of 0.5 gives 1, 0 gives 1, -0.3 gives -1, 12 gives 10 and -20 gives -10. The cast affects
// the tests alone; an accepted rate is returned in full double precision.
double CAudioReaderFilter::ClampRate(double rate)
{
    // Compared in single precision, as the rate was kept.
    const float value = static_cast<float>(rate);
    if (value >= -AUDIOREADER_RATE_MIN && value < 0.0f)
        return -AUDIOREADER_RATE_MIN;
    if (value < -AUDIOREADER_RATE_MAX)
        return -AUDIOREADER_RATE_MAX;
    if (value >= 0.0f && value < AUDIOREADER_RATE_MIN)
        return AUDIOREADER_RATE_MIN;
    if (value > AUDIOREADER_RATE_MAX)
        return AUDIOREADER_RATE_MAX;
    return rate;
}

bool CAudioReaderFilter::IsReaderFactory(GstElementFactory* factory)
{
    return factory
        && std::strcmp(
               gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), AUDIOREADER_FACTORY)
        == 0;
}
