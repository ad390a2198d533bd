// Our player (engine, playback instance, our MP3 reader element) against gst-launch-1.0
// playbin with the same fake sinks, on a 60-minute MP3 made here:
// - first audio: PlayItem to the first buffer at the sink, against gst-launch's time
//   from "Setting pipeline to PAUSED" to "Pipeline is PREROLLED";
// - CPU for the whole file decoded as fast as it goes (sync=false);
// - CPU for 60 s of playback in real time, scaled to an hour.
// The two sides take turns round by round (ours first, then gst-launch, and so on) and
// each figure is the median of its rounds. Prints the figures and a "ratio:" line per
// measure (ours / gst-launch).
#include "PlayerMedia.h"
#include "PlayerStandIns.h"
#include "PlayerWait.h"

#include "database/RelationIds.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/Preferences.h"
#include "player/PlayerConstants.h"
#include "player/PlayerEngine.h"
#include "player/PlayerInstance.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int kSegmentSeconds = 10;
constexpr int kSegments = 360; // one hour
constexpr int kFirstAudioRounds = 20;
constexpr int kWholeFileRounds = 3;
constexpr int kRealTimeRounds = 3;
constexpr int kRealTimeSeconds = 60;
constexpr int kHourFactor = 3600 / kRealTimeSeconds;
constexpr int kWait = 600000;

double CpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The monotonic time of the first buffer that reached a fake sink since the last reset.
std::atomic<gint64> g_nFirstBuffer { 0 };

gboolean OnSinkBuffer(GSignalInvocationHint*, guint, const GValue*, gpointer)
{
    gint64 none = 0;
    g_nFirstBuffer.compare_exchange_strong(none, g_get_monotonic_time());
    return TRUE;
}

void WatchFakeSinks()
{
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    const guint signal = g_signal_lookup("preroll-handoff", G_OBJECT_TYPE(sink));
    g_signal_add_emission_hook(signal, 0, OnSinkBuffer, nullptr, nullptr);
    gst_object_unref(gst_object_ref_sink(sink));
}

class Bench {
public:
    Bench(const QString& file)
        : m_sFile(file)
        , m_sUri(QString::fromLatin1(QUrl::fromLocalFile(file).toEncoded()))
    {
        m_pEngine = PlayerEngine::Start(&m_playList);
        m_pEngine->SetPositionBar(&m_position);
        m_pEngine->SetVolumeBar(&m_volume);
        m_pEntry = m_playList.AddEntry(QStringLiteral("Hour"), file);
    }
    ~Bench()
    {
        m_pEngine->CloseAllInstances();
        PlayerEngine::End();
    }

    // Seconds from PlayItem to the first buffer at the sink.
    double OurFirstAudio()
    {
        PlayerInstance::SetAudioSinkDescription(
            QStringLiteral("fakesink sync=true signal-handoffs=true"));
        g_nFirstBuffer = 0;
        const gint64 start = g_get_monotonic_time();
        m_pEngine->PlayItem(m_pEntry);
        WaitFor([] { return g_nFirstBuffer != 0; }, kWait);
        const double seconds = double(g_nFirstBuffer - start) / 1e6;
        StopOurs();
        return seconds;
    }
    double TheirFirstAudio()
    {
        QProcess launch;
        launch.start(Launcher(), Arguments(QStringLiteral("fakesink sync=true")));
        QElapsedTimer clock;
        clock.start();
        qint64 paused = -1;
        qint64 prerolled = -1;
        while (prerolled < 0 && launch.waitForReadyRead(kWait)) {
            while (launch.canReadLine()) {
                const QByteArray line = launch.readLine();
                if (line.startsWith("Setting pipeline to PAUSED"))
                    paused = clock.nsecsElapsed();
                else if (line.startsWith("Pipeline is PREROLLED"))
                    prerolled = clock.nsecsElapsed();
            }
        }
        launch.kill();
        launch.waitForFinished(kWait);
        return double(prerolled - paused) / 1e9;
    }

    // CPU seconds for the whole file at full speed.
    double OurWholeFile()
    {
        PlayerInstance::SetAudioSinkDescription(QStringLiteral("fakesink sync=false"));
        const double cpu = CpuSeconds(RUSAGE_SELF);
        m_pEngine->PlayItem(m_pEntry);
        WaitFor([&] { return m_pEngine->GetInstanceCount() == 0 && Stopped(); }, kWait);
        return CpuSeconds(RUSAGE_SELF) - cpu;
    }
    double TheirWholeFile() { return TheirCpu(QStringLiteral("fakesink sync=false"), -1); }
    // CPU seconds for a minute of playback in real time.
    double OurRealTime()
    {
        PlayerInstance::SetAudioSinkDescription(QStringLiteral("fakesink sync=true"));
        const double cpu = CpuSeconds(RUSAGE_SELF);
        m_pEngine->PlayItem(m_pEntry);
        PumpFor(kRealTimeSeconds * 1000);
        StopOurs();
        return CpuSeconds(RUSAGE_SELF) - cpu;
    }
    double TheirRealTime()
    {
        return TheirCpu(QStringLiteral("fakesink sync=true"), kRealTimeSeconds);
    }

    bool Failed() const { return m_pEngine->HasLastPlayFailed(); }

private:
    static QString Launcher() { return QStandardPaths::findExecutable("gst-launch-1.0"); }
    QStringList Arguments(const QString& audioSink) const
    {
        return { QStringLiteral("playbin"), QStringLiteral("uri=") + m_sUri,
            QStringLiteral("audio-sink=") + audioSink, QStringLiteral("video-sink=fakesink") };
    }
    // CPU seconds of a gst-launch run to the file's end, or for so many seconds.
    double TheirCpu(const QString& audioSink, int seconds) const
    {
        const double cpu = CpuSeconds(RUSAGE_CHILDREN);
        QProcess launch;
        QStringList arguments = Arguments(audioSink);
        arguments.prepend(QStringLiteral("-q"));
        launch.start(Launcher(), arguments);
        if (seconds >= 0) {
            PumpFor(seconds * 1000);
            launch.terminate();
        }
        launch.waitForFinished(kWait);
        return CpuSeconds(RUSAGE_CHILDREN) - cpu;
    }
    bool Stopped() const { return m_playList.StatusOf(m_pEntry) == PLAYLIST_STATUS_STOPPED; }
    void StopOurs()
    {
        m_pEngine->Stop(1);
        WaitFor([&] { return m_pEngine->GetInstanceCount() == 0; }, kWait);
    }

    QString m_sFile;
    QString m_sUri;
    StandInPlayList m_playList;
    StandInPositionBar m_position;
    StandInVolumeBar m_volume;
    StandInFrameManager m_frame;
    PlayerEngine* m_pEngine = nullptr;
    Focusable* m_pEntry = nullptr;
};

// Our figure and gst-launch's, each the median of its rounds, taken in turns.
template <typename Ours, typename Theirs>
std::pair<double, double> Alternate(int rounds, Ours ours, Theirs theirs)
{
    std::vector<double> our;
    std::vector<double> their;
    for (int round = 0; round < rounds; ++round) {
        our.push_back(ours());
        their.push_back(theirs());
    }
    return { Median(our), Median(their) };
}

void Report(const char* name, const char* unit, double scale, std::pair<double, double> figures)
{
    std::printf("%s: ours %.3f %s, gst-launch %.3f %s\n", name, figures.first * scale, unit,
        figures.second * scale, unit);
    std::printf("ratio: %s %.3f\n", name, figures.first / std::max(figures.second, 1e-9));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    // The player's controls are widgets, so it needs a widget application; offscreen keeps
    // the benchmark free of a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int realTimeRounds = kRealTimeRounds;
    if (argc > 2 && std::strcmp(argv[1], "--realtime-rounds") == 0)
        realTimeRounds = std::max(1, std::atoi(argv[2]));
    if (QStandardPaths::findExecutable("gst-launch-1.0").isEmpty()) {
        std::fprintf(stderr, "gst-launch-1.0 is missing (gstreamer1.0-tools)\n");
        return 1;
    }
    QTemporaryDir folder;
    const QString segment = folder.filePath("segment.mp3");
    const QString hour = folder.filePath("hour.mp3");
    if (!MakePlayerMedia(segment, PlayerMediaKind::Mp3, kSegmentSeconds)) {
        std::fprintf(stderr, "cannot make the MP3\n");
        return 1;
    }
    {
        QFile in(segment);
        QFile out(hour);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return 1;
        const QByteArray bytes = in.readAll();
        for (int i = 0; i < kSegments; ++i)
            out.write(bytes);
    }
    WatchFakeSinks();

    GlobalResourceCtrl::GetGlobalResourceCtrl();
    Preferences settings(QStringLiteral("LumvioUser"), QString(), RELATION_SETTINGS);
    Preferences::SetGlobalPreferences(&settings);
    Preferences::SetCurrentPreferencesIntValue(Setting::VolumeLevel, PLAYER_VOLUME_FULL);
    int failures = 0;
    {
        Bench bench(hour);
        Report("first-audio", "ms", 1000,
            Alternate(
                kFirstAudioRounds, [&] { return bench.OurFirstAudio(); },
                [&] { return bench.TheirFirstAudio(); }));
        Report("cpu-whole-file", "s", 1,
            Alternate(
                kWholeFileRounds, [&] { return bench.OurWholeFile(); },
                [&] { return bench.TheirWholeFile(); }));
        Report("cpu-realtime-per-hour", "s", kHourFactor,
            Alternate(
                realTimeRounds, [&] { return bench.OurRealTime(); },
                [&] { return bench.TheirRealTime(); }));
        failures = bench.Failed() ? 1 : 0;
    }
    Preferences::SetGlobalPreferences(nullptr);
    return failures;
}
