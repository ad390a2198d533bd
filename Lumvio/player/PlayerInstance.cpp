/*
 * Carries out the commands for one medium on its own thread and keeps the player's display in step
 * with it. Messages arrive in OnThreadMessage; OnPlay creates and builds the playbin, runs it,
 * then starts the progress timer and the range probe. The end or an error of the medium comes back
 * as a posted message as well. Close, volume and seek calls may come from other threads, so shared
 * state is atomic, and a caller of RefPipeline must give its reference back.
 */
#include "player/PlayerInstance.h"

#include "database/RelationIds.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "player/IPlayListCtrl.h"
#include "player/PlayerEngine.h"
#include "utilities/Utility.h"

#include <QNetworkAccessManager>

#include <gst/gst.h>

#include <mutex>

namespace {

// Starts at 1 and counts up, so a serial of 0 names no instance.
std::atomic<quint64> g_nNextSerial { 1 };

// Guards g_sAudioSink, which one thread may set while an instance's thread reads it in
// CreateGraph; a change reaches playbins created afterwards.
std::mutex g_sinkLock;
QString g_sAudioSink;

} // namespace

PlayerInstance::PlayerInstance(PlayerEngine* engine)
    : m_pEngine(engine)
    , m_nSerial(g_nNextSerial++)
    , m_pEvents(MakeGraphEvents())
    , m_pReaderChoice(std::make_shared<std::atomic<bool>>(false))
{
}

PlayerInstance::~PlayerInstance()
{
    // The thread must be over before the members it uses go away. The release afterwards does
    // nothing when ExitInstance already took the pipeline.
    PostThreadMessage(WM_QUIT);
    WaitForThreadEnd();
    ReleaseGraph();
}

void PlayerInstance::SetAudioSinkDescription(const QString& description)
{
    std::lock_guard guard(g_sinkLock);
    g_sAudioSink = description;
}

QString PlayerInstance::GetAudioSinkDescription()
{
    std::lock_guard guard(g_sinkLock);
    return g_sAudioSink;
}

int PlayerInstance::LevelOfVolume(int volume)
{
    // Clamped first, so -5 counts as 0. Two straight lines make up the curve, and
    // PLAYER_LEVEL_LOW_BELOW itself already belongs to the upper one.
    volume = qBound(0, volume, PLAYER_VOLUME_FULL);
    return volume >= PLAYER_LEVEL_LOW_BELOW
        ? PLAYER_LEVEL_STEP_HIGH * volume + PLAYER_LEVEL_BASE_HIGH
        : PLAYER_LEVEL_STEP_LOW * volume + PLAYER_LEVEL_BASE_LOW;
}

bool PlayerInstance::IsFlashFile(const QString& path)
{
    // The query goes first, since its dot would be taken for the extension's: "clip.SWF?v=1.2" is
    // cut to "clip.SWF" and passes.
    const qsizetype query = path.lastIndexOf(QLatin1Char('?'));
    const QString file = query >= 0 ? path.left(query) : path;
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return dot >= 0
        && file.mid(dot + 1).compare(QLatin1String(PLAYER_FLASH_EXTENSION), Qt::CaseInsensitive)
        == 0;
}

bool PlayerInstance::IsMp3Path(const QString& path)
{
    // "A.MP3" passes; "a.mp3?x=1" fails, as the text from its last dot is ".mp3?x=1".
    const QString lower = path.toLower();
    const qsizetype dot = lower.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && lower.mid(dot) == QLatin1String(PLAYER_MP3_EXTENSION);
}

void PlayerInstance::PrepareOpening(const QString& path, int volume, int muted)
{
    // With m_bOpening set, a Close that comes before the thread reaches WM_PLAYER_PLAY leaves the
    // ending to OnPlay, which looks for the request.
    m_nVolume = volume;
    m_bMuted = muted != 0;
    m_bLocalFile = !Utility::IsValidWebAddress(path);
    m_bOpening = true;
}

void PlayerInstance::OnThreadMessage(
    unsigned message, WPARAM, LPARAM lParam, std::unique_ptr<MessageRecord> record)
{
    switch (message) {
    case WM_PLAYER_PLAY:
        OnPlay(std::move(record));
        break;
    case WM_PLAYER_PAUSE:
        OnPause();
        break;
    case WM_PLAYER_STOP:
        OnStop();
        break;
    case WM_PLAYER_MUTE:
    case WM_PLAYER_UNMUTE:
        OnMute(message == WM_PLAYER_MUTE);
        break;
    case WM_PLAYER_ENDED:
        OnEnded();
        break;
    case WM_PLAYER_BROKEN:
        OnBroken(HRESULT(lParam));
        break;
    default:
        break;
    }
}

void PlayerInstance::ExitInstance()
{
    // The reply belongs to m_pProbeNet, so the probe ends before its manager is destroyed; both
    // were made on this thread.
    EndRangeProbe(RANGES_REFUSED);
    m_pProbeNet.reset();
    StopProgressTimer();
    ReleaseGraph();
}

void PlayerInstance::OnPlay(std::unique_ptr<MessageRecord> record)
{
    // Play on a paused medium only resumes it: the pipeline is kept and the record is not looked
    // at.
    if (m_nState == PLAYER_STATE_PAUSED) {
        if (Run()) {
            StartProgressTimer();
            Report(WM_PLAYER_STARTED);
        }
        return;
    }
    const std::unique_ptr<PANELVIEWMESSAGE> play
        = PanelMessageRecord::TakeMessage(std::move(record));
    if (!play)
        return;
    if (m_bCloseRequested) {
        PostThreadMessage(WM_QUIT);
        return;
    }
    const QString path = play->m_sFirstText;
    // A Flash file gets no playbin here; BuildGraph then fails with PLAYER_E_NOINTERFACE.
    if (!IsFlashFile(path)) {
        ReleaseGraph();
        CreateGraph();
    }
    EnableSeeking(1);
    HRESULT code = 0;
    const bool built = BuildGraph(path, &code);
    if (m_bCloseRequested) {
        // Closed while it was built: the thread ends without a report.
        PostThreadMessage(WM_QUIT);
        return;
    }
    if (built && Run()) {
        // The duration is read before the probe starts, as EndRangeProbe offers seeking only for a
        // known length.
        ReadDuration();
        StartProgressTimer();
        Report(WM_PLAYER_STARTED);
        StartRangeProbe();
        return;
    }
    Report(WM_PLAYER_FAILED, built ? 0 : code);
    EnableSeeking(0);
}

void PlayerInstance::OnPause()
{
    if (m_nState != PLAYER_STATE_PLAYING)
        return;
    StopProgressTimer();
    if (GstElement* pipeline = RefPipeline()) {
        if (gst_element_set_state(pipeline, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE)
            m_nState = PLAYER_STATE_PAUSED;
        gst_object_unref(pipeline);
    }
    Report(WM_PLAYER_PAUSED);
}

void PlayerInstance::OnStop()
{
    // A medium that was built but has not run is in the stopped state too; m_bNotYetRun lets its
    // graph still be released.
    if (m_nState == PLAYER_STATE_STOPPED && !m_bNotYetRun)
        return;
    StopProgressTimer();
    StopGraph();
    if (GstElement* pipeline = RefPipeline()) {
        gst_element_get_state(pipeline, nullptr, nullptr, PLAYER_STOP_WAIT_MS * GST_MSECOND);
        gst_object_unref(pipeline);
    }
    // The medium starts from its beginning next time: it is opened anew.
    ShowPosition(0);
    EnableSeeking(0);
    ReleaseGraph();
    Report(WM_PLAYER_STOPPED);
}

void PlayerInstance::OnEnded()
{
    EndOpening();
    // StopGraph zeroes m_nDuration, so the length comes from m_nPlayedLength, which
    // KeepFinalDuration set before this message was posted: 185.7 seconds are reported as 185.
    StopGraph();
    // The length measured at the end, in whole seconds, for the episode to keep.
    Report(WM_PLAYER_FINISHED, LPARAM(m_nPlayedLength / qint64(GST_SECOND)));
}

void PlayerInstance::OnBroken(HRESULT code)
{
    EndOpening();
    StopProgressTimer();
    StopGraph();
    Report(WM_PLAYER_FAILED, code);
}

void PlayerInstance::OnMute(bool muted)
{
    m_bMuted = muted;
    if (!m_bCloseRequested)
        m_pEngine->SetMuteShown(muted ? 1 : 0);
    GstElement* pipeline = RefPipeline();
    if (!pipeline)
        return;
    ApplyAudioLevel(pipeline);
    gst_object_unref(pipeline);
    Report(muted ? WM_PLAYER_MUTED : WM_PLAYER_UNMUTED);
}

void PlayerInstance::Close(int noStop)
{
    // Stored before m_bOpening is read; in the other order, a build that finishes in between could
    // leave nobody to end the thread.
    m_bCloseRequested = true;
    m_nState = PLAYER_STATE_STOPPED;
    // While the medium is being built the build sees the request and ends the thread.
    if (m_bOpening)
        return;
    if (!noStop)
        StopGraph();
    ReleaseGraph();
    PostThreadMessage(WM_QUIT);
}

void PlayerInstance::SetVolume(int volume, int force)
{
    if (!force && volume == m_nVolume)
        return;
    m_nVolume = volume;
    Preferences::SetCurrentPreferencesIntValue(Setting::VolumeLevel, volume);
    // Without a pipeline the volume is only kept; CreateGraph calls again with force set, and the
    // level is worked out then.
    GstElement* pipeline = RefPipeline();
    if (!pipeline)
        return;
    m_nSavedLevel = LevelOfVolume(volume);
    // A change of volume also ends a mute; the volume given when the medium is built
    // leaves the mute as it is.
    if (!force)
        m_bMuted = false;
    ApplyAudioLevel(pipeline);
    gst_object_unref(pipeline);
    if (!force)
        Report(WM_PLAYER_UNMUTED);
}

void PlayerInstance::SeekToPercent(double percent)
{
    // One copy is checked and used, as another thread may zero the duration meanwhile. With 200
    // seconds and 25 percent the target is 50 seconds.
    const qint64 duration = m_nDuration;
    if (duration <= 0)
        return;
    GstElement* pipeline = RefPipeline();
    if (!pipeline)
        return;
    // A medium that cannot be sought plays on where it is.
    const auto target = static_cast<gint64>(double(duration) * percent / 100.0);
    const bool sought = IsSeekable()
        && gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, target);
    gst_object_unref(pipeline);
    if (sought)
        ShowPlayTime(target);
}

void PlayerInstance::ProgressTick()
{
    if (m_pEngine->GetEngineState() != PLAYER_STATE_PLAYING)
        return;
    UpdateDuration();
    GstElement* pipeline = RefPipeline();
    if (!pipeline)
        return;
    gint64 position = 0;
    const bool known = gst_element_query_position(pipeline, GST_FORMAT_TIME, &position);
    gst_object_unref(pipeline);
    if (!known)
        return;
    const qint64 duration = m_nDuration;
    // 30 of 120 seconds gives 25.0; an unknown length gives 0.0 instead of a division by zero.
    ShowPosition(duration > 0 ? double(position) * 100.0 / double(duration) : 0.0);
    ShowPlayTime(position);
}

GstElement* PlayerInstance::RefPipeline() const
{
    RecursiveLockGuard guard(m_csLock);
    return m_pPipeline ? GST_ELEMENT(gst_object_ref(m_pPipeline)) : nullptr;
}

void PlayerInstance::StartProgressTimer()
{
    StopProgressTimer();
    m_nTimerID = m_pEngine->AddTimer(PLAYER_PROGRESS_PERIOD_MS);
}

void PlayerInstance::StopProgressTimer()
{
    // The exchange hands the id to one caller, so a timer stopped from two threads at once is
    // removed once.
    if (const unsigned id = m_nTimerID.exchange(0))
        m_pEngine->RemoveTimer(id);
}

void PlayerInstance::Report(unsigned message, LPARAM lParam)
{
    if (m_bCloseRequested)
        return;
    if (PlayerEngine* engine = PlayerEngine::GetEngine(); engine == m_pEngine)
        engine->PostThreadMessage(message, WPARAM(m_nSerial), lParam);
}

void PlayerInstance::ShowPosition(double percent)
{
    if (!m_bCloseRequested)
        m_pEngine->ShowPosition(percent);
}

void PlayerInstance::EnableSeeking(int enabled)
{
    if (!m_bCloseRequested)
        m_pEngine->EnableSeeking(enabled);
}

void PlayerInstance::ShowDuration(int seconds)
{
    const PlayerEngine::WindowUse use(m_pEngine);
    if (use.PlayList() && !m_bCloseRequested)
        use.PlayList()->SetDuration(seconds);
}

void PlayerInstance::ShowPlayTime(qint64 nanoseconds)
{
    const PlayerEngine::WindowUse use(m_pEngine);
    if (!use.PlayList() || m_bCloseRequested)
        return;
    // Whole milliseconds, then seconds in single precision, as the time was always shown.
    const auto seconds = int(float(nanoseconds / qint64(GST_MSECOND)) / 1000.0f);
    // 125.999 seconds become 125 and go out as 5 seconds and 2 minutes; the minutes run on past
    // 59.
    use.PlayList()->SetPlayTime(seconds % 60, seconds / 60);
}
