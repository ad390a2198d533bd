/*
 * Builds, watches and tears down the GStreamer playbin behind a player instance. CreateGraph makes
 * the playbin with its sinks, BuildGraph gives it the address and prerolls it, with a second
 * attempt for some media, and Run starts it. During preroll, messages are popped from the bus on
 * the instance's thread; afterwards a sync handler collects the relevant ones in GraphEvents, and
 * HandleGraphEvents passes an end or an error back to that thread. For web media, a range request
 * sent once playback runs settles whether seeking is offered.
 */
#include "player/PlayerInstance.h"

#include "platform/ThreadMessage.h"
#include "player/CAudioReaderFilter.h"
#include "player/IPlayListCtrl.h"
#include "player/PlayerEngine.h"
#include "player/PlayerVideoFrame.h"
#include "utilities/Utility.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <gst/app/gstappsink.h>
#include <gst/audio/streamvolume.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstring>
#include <mutex>

namespace {

using VideoFramePtr = std::shared_ptr<PlayerVideoFrame>;

// Each decoded picture goes, converted to 32-bit pixels, into the panel's holder; the
// holder tells the panel, which paints the newest one.
GstFlowReturn OnNewVideoSample(GstAppSink* sink, gpointer data)
{
    // Runs on a streaming thread. A picture that cannot be pulled or mapped is skipped with
    // GST_FLOW_OK, since an error returned here would stop the pipeline.
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer && gst_video_info_from_caps(&info, gst_sample_get_caps(sample))
        && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // The view only wraps the mapped bytes, so the holder gets a deep copy before the buffer
        // is unmapped. BGRx in memory matches Format_RGB32 on a little-endian machine, and the
        // stride is passed because rows may be padded.
        const QImage view(map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
            GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB32);
        (*static_cast<VideoFramePtr*>(data))->SetFrame(view.copy());
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

void DeleteVideoFramePtr(gpointer data)
{
    delete static_cast<VideoFramePtr*>(data);
}

// "videoconvert ! appsink" handing pictures to the holder; null when it cannot be made.
GstElement* MakeVideoSink(const VideoFramePtr& holder)
{
    GError* error = nullptr;
    // max-buffers=1 with drop=true keeps just the newest picture, so a slow reader does not hold
    // up decoding. TRUE gives the bin a sink pad of its own, which playbin needs to link it.
    GstElement* bin = gst_parse_bin_from_description(
        "videoconvert ! appsink name=picture caps=video/x-raw,format=BGRx max-buffers=1 drop=true "
        "sync=true emit-signals=false",
        TRUE, &error);
    // An error can come together with a partly built bin. Its reference is still floating, so it
    // is sunk before it is released.
    if (error) {
        g_error_free(error);
        if (bin)
            gst_object_unref(gst_object_ref_sink(bin));
        return nullptr;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(bin), "picture");
    if (!sink) {
        gst_object_unref(gst_object_ref_sink(bin));
        return nullptr;
    }
    GstAppSinkCallbacks callbacks {};
    callbacks.new_sample = OnNewVideoSample;
    // The sink owns this copy of the shared pointer and deletes it with the callbacks, so the
    // holder lives as long as pictures can arrive.
    gst_app_sink_set_callbacks(
        GST_APP_SINK(sink), &callbacks, new VideoFramePtr(holder), DeleteVideoFramePtr);
    gst_object_unref(sink);
    return bin;
}

using ReaderChoicePtr = std::shared_ptr<std::atomic<bool>>;

void DeleteReaderChoice(gpointer data, GClosure*)
{
    delete static_cast<ReaderChoicePtr*>(data);
}

// Version 1 covers MP3 and its sister layers; AAC carries the same name with mpegversion 2 or 4
// and is not matched. Null caps give false.
bool IsMpegAudio(GstCaps* caps)
{
    for (guint i = 0; caps && i < gst_caps_get_size(caps); ++i) {
        const GstStructure* structure = gst_caps_get_structure(caps, i);
        int version = 0;
        if (gst_structure_has_name(structure, "audio/mpeg")
            && gst_structure_get_int(structure, "mpegversion", &version) && version == 1)
            return true;
    }
    return false;
}

// The decoding of a medium that wants the program's own reader skips the system's MPEG
// audio parsers and decoders; every other medium skips the reader.
gint OnAutoplugSelect(
    GstElement*, GstPad*, GstCaps* caps, GstElementFactory* factory, gpointer data)
{
    // The flag is read at each choice, so what BuildGraph stored before a preroll holds for that
    // attempt. With it set, an MP3 stream passes over the system's decoder and tries the reader;
    // with it clear, only the reader is skipped.
    const bool wantReader = **static_cast<ReaderChoicePtr*>(data);
    if (CAudioReaderFilter::IsReaderFactory(factory))
        return wantReader ? PLAYER_AUTOPLUG_TRY : PLAYER_AUTOPLUG_SKIP;
    return wantReader && IsMpegAudio(caps) ? PLAYER_AUTOPLUG_SKIP : PLAYER_AUTOPLUG_TRY;
}

void OnDeepElementAdded(GstBin*, GstBin*, GstElement* element, gpointer data)
{
    // Playbin makes its uridecodebin while it changes state, so the handler is attached when the
    // element turns up. The closure gets a shared pointer of its own, freed by DeleteReaderChoice.
    GstElementFactory* factory = gst_element_get_factory(element);
    if (!factory
        || std::strcmp(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "uridecodebin")
            != 0)
        return;
    g_signal_connect_data(element, "autoplug-select", G_CALLBACK(OnAutoplugSelect),
        new ReaderChoicePtr(*static_cast<ReaderChoicePtr*>(data)), DeleteReaderChoice,
        GConnectFlags(0));
}

// A web source gives up on a silent server instead of waiting for ever.
void OnSourceSetup(GstElement*, GstElement* source, gpointer)
{
    // Some sources have no such property, and others have a 64-bit one in another unit. The type
    // check leaves those alone, as g_object_set would read an argument of the wrong size.
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(source), "timeout");
    if (spec && G_PARAM_SPEC_VALUE_TYPE(spec) == G_TYPE_UINT)
        g_object_set(source, "timeout", guint(PLAYER_STREAM_TIMEOUT_S), nullptr);
}

} // namespace

// Filled on the threads that post to the bus, emptied on the GUI thread. The window
// hears of an event only once it is in the list, so it never looks too early.
struct PlayerInstance::GraphEvents {
    std::mutex m_lock;
    QList<GstMessageType> m_aTypes;
    QPointer<QObject> m_pWindow;
    bool m_bLocalFile = false;
    HRESULT m_nErrorCode = 0; // of the first error

    // True when the event is one the player acts on; it is then kept.
    bool Keep(GstMessage* message)
    {
        const GstMessageType type = GST_MESSAGE_TYPE(message);
        if (type != GST_MESSAGE_EOS && type != GST_MESSAGE_ERROR
            && type != GST_MESSAGE_DURATION_CHANGED)
            return false;
        std::lock_guard guard(m_lock);
        // A later error in the same batch does not replace the first one's code, which stays until
        // Take empties the list.
        if (type == GST_MESSAGE_ERROR && !m_aTypes.contains(GST_MESSAGE_ERROR))
            m_nErrorCode = CodeOfError(message, m_bLocalFile);
        m_aTypes.append(type);
        return true;
    }
    void Notify()
    {
        // The window is copied under the lock and the message posted outside it, so posting does
        // not hold up a thread that wants the list.
        QPointer<QObject> window;
        {
            std::lock_guard guard(m_lock);
            window = m_pWindow;
        }
        PostWindowMessage(window, WM_PLAYER_GRAPH_EVENT);
    }
    QList<GstMessageType> Take(HRESULT* errorCode)
    {
        std::lock_guard guard(m_lock);
        *errorCode = std::exchange(m_nErrorCode, 0);
        return std::exchange(m_aTypes, {});
    }
};

namespace {

using GraphEventsPtr = std::shared_ptr<PlayerInstance::GraphEvents>;

void DeleteGraphEvents(gpointer data)
{
    delete static_cast<GraphEventsPtr*>(data);
}

// Every message goes through here; the bus itself keeps none.
GstBusSyncReply OnBusMessage(GstBus*, GstMessage* message, gpointer data)
{
    // The handler has a shared pointer of its own, so the events stay alive even if the instance
    // goes while a message is being handled.
    const GraphEventsPtr& events = *static_cast<GraphEventsPtr*>(data);
    if (events->Keep(message))
        events->Notify();
    return GST_BUS_DROP;
}

} // namespace

double PlayerInstance::LinearOfLevel(int level)
{
    // Level 0 gives 1.0, and a level of -20 decibels gives 0.1.
    return gst_stream_volume_convert_volume(GST_STREAM_VOLUME_FORMAT_DB,
        GST_STREAM_VOLUME_FORMAT_LINEAR, double(level) / PLAYER_LEVEL_PER_DECIBEL);
}

QString PlayerInstance::UriOfPath(const QString& path)
{
    const QString trimmed = path.trimmed();
    const QString lower = trimmed.toLower();
    if (lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"))) {
        // The scheme is matched without regard to case, and an address without a host is refused.
        // The encoded form turns a space into %20.
        const QUrl url(trimmed);
        if (!url.isValid() || url.host().isEmpty())
            return QString();
        return QString::fromLatin1(url.toEncoded());
    }
    // Playbin opens devices, descriptors and listeners too: of local names only absolute
    // paths of files pass.
    if (!path.startsWith(QLatin1Char('/')))
        return QString();
    // The call escapes the name too, so "/music/a b.mp3" ends in "a%20b.mp3"; when it fails, the
    // null becomes an empty string.
    gchar* uri = gst_filename_to_uri(path.toUtf8().constData(), nullptr);
    const QString result = uri ? QString::fromUtf8(uri) : QString();
    g_free(uri);
    return result;
}

bool PlayerInstance::CreateGraph()
{
    CAudioReaderFilter::Register();
    if (!gst_is_initialized())
        return false;
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (!playbin)
        return false;
    // The factory returns a floating reference; sinking it makes it the instance's own, which
    // ReleaseGraph gives back.
    gst_object_ref_sink(playbin);
    const QString sinkDescription = GetAudioSinkDescription();
    if (!sinkDescription.isEmpty()) {
        GError* error = nullptr;
        GstElement* sink
            = gst_parse_bin_from_description(sinkDescription.toUtf8().constData(), TRUE, &error);
        // A description that does not parse leaves the property unset, and playbin picks its usual
        // output.
        if (error) {
            g_error_free(error);
            if (sink)
                gst_object_unref(gst_object_ref_sink(sink));
            sink = nullptr;
        }
        if (sink)
            g_object_set(playbin, "audio-sink", sink, nullptr);
    }
    // The pictures go to the playlist panel's holder; without one they go nowhere.
    VideoFramePtr holder;
    if (m_pEngine) {
        const PlayerEngine::WindowUse use(m_pEngine);
        holder = use.PlayList() ? use.PlayList()->GetVideoWindow() : nullptr;
    }
    // With no video sink set, playbin would choose one itself and could open a window, so fakesink
    // swallows the pictures when there is no holder.
    GstElement* videoSink = holder ? MakeVideoSink(holder) : nullptr;
    if (!videoSink)
        videoSink = gst_element_factory_make("fakesink", nullptr);
    if (videoSink)
        g_object_set(playbin, "video-sink", videoSink, nullptr);
    g_signal_connect(playbin, "source-setup", G_CALLBACK(OnSourceSetup), nullptr);
    g_signal_connect_data(playbin, "deep-element-added", G_CALLBACK(OnDeepElementAdded),
        new ReaderChoicePtr(m_pReaderChoice), DeleteReaderChoice, GConnectFlags(0));
    {
        RecursiveLockGuard guard(m_csLock);
        m_pPipeline = playbin;
    }
    // The volume equals m_nVolume, so without force SetVolume would return at once and the new
    // playbin would not get its level. Force also leaves a mute in place.
    SetVolume(m_nVolume, 1);
    return true;
}

bool PlayerInstance::BuildGraph(const QString& path, HRESULT* code)
{
    m_bNotYetRun = true;
    m_bOpening = true;
    m_bLocalFile = !Utility::IsValidWebAddress(path);
    // A web server sends parts once it answered a request for one.
    m_nRanges = m_bLocalFile ? RANGES_TAKEN : RANGES_UNKNOWN;
    *code = PLAYER_E_NOINTERFACE;
    // The code set above stands for a medium without a playbin or a usable address; Preroll starts
    // again from 0.
    GstElement* pipeline = IsFlashFile(path) ? nullptr : RefPipeline();
    const QString uri = UriOfPath(path);
    m_sUri = uri;
    if (!pipeline || uri.isEmpty()) {
        if (pipeline)
            gst_object_unref(pipeline);
        EndOpening();
        return false;
    }
    // A local MP3 uses the reader at once and gets no second attempt. A web address ending in
    // ".mp3" is tried without the reader, then with it; any other medium is tried twice the same
    // way.
    const bool localMp3 = m_bLocalFile && IsMp3Path(path);
    *m_pReaderChoice = localMp3;
    g_object_set(pipeline, "uri", uri.toUtf8().constData(), nullptr);
    bool built = Preroll(pipeline, code);
    if (!built && !localMp3 && !m_bCloseRequested) {
        // Once more; an ".mp3" address now through the program's own reader.
        *m_pReaderChoice = IsMp3Path(path);
        HRESULT retryCode = 0;
        built = Preroll(pipeline, &retryCode);
        if (retryCode)
            *code = retryCode;
    }
    if (built) {
        gint videos = 0;
        g_object_get(pipeline, "n-video", &videos, nullptr);
        m_bAudioOnly = videos == 0;
    }
    // Has to come before the close request is read: Close stores the request and then looks at
    // m_bOpening, so at least one of the two sides sees the other and ends the thread. It also
    // clears m_bLocalFile, which Preroll needed until now.
    EndOpening();
    if (m_bCloseRequested) {
        gst_object_unref(pipeline);
        PostThreadMessage(WM_QUIT);
        *code = PLAYER_E_NOINTERFACE;
        return false;
    }
    // Not earlier, as the bus handler would take away the messages Preroll waits for.
    if (built)
        NotifyPanelOfEvents(pipeline);
    gst_object_unref(pipeline);
    return built;
}

bool PlayerInstance::Preroll(GstElement* pipeline, HRESULT* code)
{
    *code = 0;
    GstBus* bus = gst_element_get_bus(pipeline);
    // PAUSED makes playbin load the medium up to its first data. This mostly goes on in the
    // background until ASYNC_DONE; a live source returns NO_PREROLL and counts as ready at once.
    const GstStateChangeReturn change = gst_element_set_state(pipeline, GST_STATE_PAUSED);
    bool prerolled = change == GST_STATE_CHANGE_SUCCESS || change == GST_STATE_CHANGE_NO_PREROLL;
    bool failed = false;
    // A refused change names its error on the bus, if at all, within a few slices.
    unsigned slicesForError = PLAYER_FAILURE_ERROR_SLICES;
    // In slices, so that a close request ends the wait.
    while (!prerolled && !failed && !m_bCloseRequested) {
        GstMessage* message
            = gst_bus_timed_pop_filtered(bus, PLAYER_BUILD_WAIT_SLICE_MS * GST_MSECOND,
                GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_ELEMENT));
        if (!message) {
            // Only empty slices after a refused change count down; a change still under way is
            // waited for until a message or a close request.
            failed = change == GST_STATE_CHANGE_FAILURE && --slicesForError == 0;
            continue;
        }
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT) {
            NoteWebAnswer(message);
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE) {
            prerolled = true;
        } else {
            *code = CodeOfError(message, m_bLocalFile);
            failed = true;
        }
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    // A failed or aborted build leaves nothing running.
    if (!prerolled)
        gst_element_set_state(pipeline, GST_STATE_NULL);
    return prerolled;
}

HRESULT PlayerInstance::CodeOfError(GstMessage* message, bool localFile)
{
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    if (!error) {
        g_free(debug);
        return 0;
    }
    ErrorFacts facts;
    facts.m_nDomain = error->domain;
    facts.m_nCode = error->code;
    facts.m_sDebug = QString::fromUtf8(debug);
    facts.m_bLocalFile = localFile;
    GstObject* origin = GST_MESSAGE_SRC(message);
    facts.m_bFromSource = origin && GST_IS_ELEMENT(origin)
        && GST_OBJECT_FLAG_IS_SET(origin, GST_ELEMENT_FLAG_SOURCE);
    // The details belong to the message and are not freed here. Without them, or without the
    // field, the status stays 0.
    const GstStructure* details = nullptr;
    gst_message_parse_error_details(message, &details);
    if (details)
        gst_structure_get_uint(details, "http-status-code", &facts.m_nHttpStatus);
    g_error_free(error);
    g_free(debug);
    return CodeOfError(facts);
}

HRESULT PlayerInstance::CodeOfError(const ErrorFacts& facts)
{
    const bool gone
        = facts.m_nHttpStatus == PLAYER_HTTP_NOT_FOUND || facts.m_nHttpStatus == PLAYER_HTTP_GONE;
    if (facts.m_nDomain == GST_RESOURCE_ERROR) {
        // A web answer of not found or gone goes before the error's own code. Any other web
        // resource error means no connection, while a local one other than a missing file has no
        // code.
        if ((facts.m_bLocalFile && facts.m_nCode == GST_RESOURCE_ERROR_NOT_FOUND) || gone)
            return PLAYER_E_NOT_FOUND;
        return facts.m_bLocalFile ? 0 : PLAYER_E_CANNOT_CONNECT;
    }
    if (facts.m_nDomain == GST_CORE_ERROR)
        return facts.m_nCode == GST_CORE_ERROR_MISSING_PLUGIN ? PLAYER_E_UNSUPPORTED_STREAM : 0;
    if (facts.m_nDomain != GST_STREAM_ERROR)
        return 0;
    switch (facts.m_nCode) {
    case GST_STREAM_ERROR_TYPE_NOT_FOUND:
        return PLAYER_E_UNKNOWN_FILE_TYPE;
    case GST_STREAM_ERROR_CODEC_NOT_FOUND:
        return PLAYER_E_UNSUPPORTED_STREAM;
    case GST_STREAM_ERROR_DECODE:
    case GST_STREAM_ERROR_DEMUX:
    case GST_STREAM_ERROR_FORMAT:
        return PLAYER_E_INVALID_FILE_FORMAT;
    case GST_STREAM_ERROR_FAILED:
        break;
    default:
        return 0;
    }
    // The web source on libsoup 3 reports a server it cannot reach only as its own
    // streaming failure ("reason error"); one that stopped because something after it
    // refused the data names another reason.
    const QString ownFailure = QStringLiteral("reason %1 (%2)")
                                   .arg(QString::fromLatin1(gst_flow_get_name(GST_FLOW_ERROR)))
                                   .arg(int(GST_FLOW_ERROR));
    // The text looked for is "reason error (-5)". A source stopped by an unlinked neighbour says
    // "reason not-linked (-1)" instead and gets 0.
    if (facts.m_bLocalFile || !facts.m_bFromSource || !facts.m_sDebug.contains(ownFailure))
        return 0;
    return gone ? PLAYER_E_NOT_FOUND : PLAYER_E_CANNOT_CONNECT;
}

void PlayerInstance::NoteWebAnswer(GstMessage* message)
{
    const GstStructure* headers = gst_message_get_structure(message);
    if (!headers || !gst_structure_has_name(headers, "http-headers"))
        return;
    const GstStructure* response = nullptr;
    if (gst_structure_has_field_typed(headers, "response-headers", GST_TYPE_STRUCTURE))
        response = gst_value_get_structure(gst_structure_get_value(headers, "response-headers"));
    // The header is optional and may lie: only a server that says it sends no parts
    // is believed without asking it for one.
    for (int i = 0; response && i < gst_structure_n_fields(response); ++i) {
        const gchar* name = gst_structure_nth_field_name(response, i);
        // Header names ignore case, so the fields are walked through instead of looked up. A value
        // of " None " counts as a refusal; "bytes" leaves the question to the probe.
        if (g_ascii_strcasecmp(name, "Accept-Ranges") != 0)
            continue;
        const gchar* value = gst_structure_get_string(response, name);
        if (value && QByteArray(value).trimmed().toLower() == "none")
            m_nRanges = RANGES_REFUSED;
    }
}

void PlayerInstance::StartRangeProbe()
{
    if (m_nRanges != RANGES_UNKNOWN || m_pProbe || m_bCloseRequested)
        return;
    // A medium without a length (a radio stream) is never sought: nothing to ask.
    GstElement* pipeline = RefPipeline();
    if (!pipeline)
        return;
    GstQuery* query = gst_query_new_seeking(GST_FORMAT_TIME);
    gboolean seekable = FALSE;
    if (gst_element_query(pipeline, query))
        gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
    gst_query_unref(query);
    gst_object_unref(pipeline);
    if (!seekable) {
        m_nRanges = RANGES_REFUSED;
        return;
    }
    if (!m_pProbeNet)
        m_pProbeNet = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request { QUrl(m_sUri) };
    request.setRawHeader("Range", PLAYER_RANGE_PROBE);
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(int(PLAYER_STREAM_TIMEOUT_S * 1000));
    m_pProbe = m_pProbeNet->get(request);
    // The status decides as soon as the answer's first bytes (or its end) arrive.
    const auto decide = [this] {
        if (!m_pProbe)
            return;
        // A server that ignores the range answers 200 and starts on the whole medium, so the
        // status is judged at the first bytes and the rest is cut off. A request that ends without
        // a status gives 0 and counts as refused.
        const QVariant status = m_pProbe->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() && !m_pProbe->isFinished())
            return;
        EndRangeProbe(
            status.toInt() == PLAYER_HTTP_PARTIAL_CONTENT ? RANGES_TAKEN : RANGES_REFUSED);
    };
    QObject::connect(m_pProbe, &QNetworkReply::readyRead, m_pProbe, decide);
    QObject::connect(m_pProbe, &QNetworkReply::finished, m_pProbe, decide);
}

void PlayerInstance::EndRangeProbe(int ranges)
{
    // m_pProbe is cleared and the signals are cut before the abort, because abort emits finished
    // and would run decide again. deleteLater is needed as this may be running inside a signal of
    // the reply itself.
    QNetworkReply* probe = std::exchange(m_pProbe, nullptr);
    if (!probe)
        return;
    QObject::disconnect(probe, nullptr, nullptr, nullptr);
    probe->abort();
    probe->deleteLater();
    m_nRanges = ranges;
    // While the support was unknown, ReadDuration left seeking off; a good answer turns it on now,
    // unless the medium has stopped or has no length.
    if (m_nState != PLAYER_STATE_STOPPED && m_nDuration > 0)
        EnableSeeking(IsSeekable());
}

bool PlayerInstance::Run()
{
    // Serves both the first start and the resume from a pause. When a first start is refused,
    // m_bNotYetRun stays set, so OnStop can still release the graph.
    GstElement* pipeline = RefPipeline();
    if (!pipeline)
        return false;
    const bool running
        = gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    if (running) {
        ApplyAudioLevel(pipeline);
        m_nState = PLAYER_STATE_PLAYING;
        m_bNotYetRun = false;
    } else {
        EndOpening();
    }
    gst_object_unref(pipeline);
    return running;
}

void PlayerInstance::StopGraph()
{
    GstElement* pipeline = RefPipeline();
    if (!pipeline)
        return;
    // READY gives up the stream but keeps the playbin. When the change is refused, state and
    // duration stay as they are.
    if (m_nState != PLAYER_STATE_STOPPED
        && gst_element_set_state(pipeline, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE) {
        m_nDuration = 0;
        m_nState = PLAYER_STATE_STOPPED;
    }
    gst_object_unref(pipeline);
}

void PlayerInstance::ReleaseGraph()
{
    StopProgressTimer();
    GstElement* pipeline = nullptr;
    {
        RecursiveLockGuard guard(m_csLock);
        // Whoever takes the pointer out frees it, so calls from two threads release it once.
        // Holders of a RefPipeline reference keep the object alive until they let go.
        pipeline = std::exchange(m_pPipeline, nullptr);
    }
    if (!pipeline)
        return;
    GstBus* bus = gst_element_get_bus(pipeline);
    // Taking the handler off first keeps the shutdown from adding events. An element must be in
    // the NULL state before its last reference goes.
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

void PlayerInstance::ReadDuration()
{
    m_nDuration = 0;
    ShowPosition(0);
    GstElement* pipeline = RefPipeline();
    gint64 duration = 0;
    const bool known = pipeline && gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration)
        && duration > 0;
    if (pipeline)
        gst_object_unref(pipeline);
    if (known)
        m_nDuration = duration;
    ShowDuration(known ? int(duration / gint64(GST_SECOND)) : 0);
    EnableSeeking(known ? IsSeekable() : 0);
}

void PlayerInstance::UpdateDuration()
{
    if (m_nState == PLAYER_STATE_STOPPED)
        return;
    GstElement* pipeline = RefPipeline();
    if (!pipeline)
        return;
    gint64 duration = 0;
    const bool known
        = gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration) && duration > 0;
    gst_object_unref(pipeline);
    if (!known || duration == m_nDuration)
        return;
    // Both the progress step and a duration event can get here, on different threads; the exchange
    // lets just one of them see the 0 and turn seeking on.
    const bool first = m_nDuration.exchange(duration) == 0;
    ShowDuration(int(duration / gint64(GST_SECOND)));
    if (first)
        EnableSeeking(IsSeekable());
}

void PlayerInstance::KeepFinalDuration()
{
    GstElement* pipeline = RefPipeline();
    if (!pipeline)
        return;
    // The position has to be read while the pipeline still stands at the end. OnEnded later takes
    // it to READY, so HandleGraphEvents calls this before it posts WM_PLAYER_ENDED.
    gint64 position = 0;
    const bool known
        = gst_element_query_position(pipeline, GST_FORMAT_TIME, &position) && position > 0;
    gst_object_unref(pipeline);
    // A medium of unknown length, such as a radio stream, leaves m_nPlayedLength unset.
    if (!known || m_nDuration <= 0)
        return;
    m_nPlayedLength = position;
    if (position == m_nDuration)
        return;
    m_nDuration = position;
    ShowDuration(int(position / gint64(GST_SECOND)));
}

int PlayerInstance::IsSeekable() const
{
    // RANGES_UNKNOWN counts as no, so a web medium cannot be sought until the probe is answered.
    if (m_nRanges != RANGES_TAKEN)
        return 0;
    GstElement* pipeline = RefPipeline();
    if (!pipeline)
        return 0;
    GstQuery* query = gst_query_new_seeking(GST_FORMAT_TIME);
    gboolean seekable = FALSE;
    if (gst_element_query(pipeline, query))
        gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
    gst_query_unref(query);
    gst_object_unref(pipeline);
    return seekable ? 1 : 0;
}

// Made where GraphEvents is defined; the shared_ptr remembers how to delete it, so the instance's
// destructor compiles without the definition.
std::shared_ptr<PlayerInstance::GraphEvents> PlayerInstance::MakeGraphEvents()
{
    return std::make_shared<GraphEvents>();
}

int PlayerInstance::HandleGraphEvents()
{
    HRESULT errorCode = 0;
    // Take empties the list, and the first end or error in it decides; whatever follows that one
    // is dropped.
    const QList<GstMessageType> types = m_pEvents->Take(&errorCode);
    for (const GstMessageType type : types) {
        // Stopped and reported on the instance's thread, after it reported the start. An
        // error breaks the medium off: it did not play to its end.
        if (type == GST_MESSAGE_ERROR) {
            PostThreadMessage(WM_PLAYER_BROKEN, 0, LPARAM(errorCode));
            return 1;
        }
        if (type == GST_MESSAGE_EOS) {
            KeepFinalDuration();
            PostThreadMessage(WM_PLAYER_ENDED);
            return 1;
        }
        UpdateDuration();
    }
    return 0;
}

void PlayerInstance::NotifyPanelOfEvents(GstElement* pipeline)
{
    QPointer<QObject> window;
    {
        const PlayerEngine::WindowUse use(m_pEngine);
        if (!use.PlayList())
            return;
        window = use.PlayList()->GetCWnd();
    }
    {
        std::lock_guard guard(m_pEvents->m_lock);
        m_pEvents->m_aTypes.clear();
        m_pEvents->m_nErrorCode = 0;
        // EndOpening has already cleared the instance's m_bLocalFile, so the address has to tell.
        m_pEvents->m_bLocalFile = m_sUri.startsWith(QLatin1String("file:"));
        m_pEvents->m_pWindow = window;
    }
    GstBus* bus = gst_element_get_bus(pipeline);
    // Set before the queue is emptied: a message goes either to the queue read below or to the
    // handler, and none falls in between.
    gst_bus_set_sync_handler(bus, OnBusMessage, new GraphEventsPtr(m_pEvents), DeleteGraphEvents);
    // What came before the handler is taken from the bus now.
    bool kept = false;
    while (GstMessage* message = gst_bus_pop(bus)) {
        // Keep stands on the left because, with kept first, the || would skip the call after the
        // first hit and lose events.
        kept = m_pEvents->Keep(message) || kept;
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    if (kept)
        m_pEvents->Notify();
}

void PlayerInstance::ApplyAudioLevel(GstElement* pipeline)
{
    // A mute leaves the volume property alone; unmuting sets the saved level and clears the mute
    // in one call.
    if (m_bMuted) {
        g_object_set(pipeline, "mute", TRUE, nullptr);
        return;
    }
    g_object_set(pipeline, "volume", LinearOfLevel(m_nSavedLevel), "mute", FALSE, nullptr);
}

void PlayerInstance::EndOpening()
{
    // Both flags hold only while a medium is opening, so code that runs later cannot ask
    // m_bLocalFile where the medium came from.
    m_bOpening = false;
    m_bLocalFile = false;
}
