#pragma once

#include "platform/ControllerThread.h"
#include "platform/Locks.h"
#include "player/PlayerConstants.h"

#include <QString>
#include <atomic>
#include <memory>

class PlayerEngine;
class QNetworkAccessManager;
class QNetworkReply;
typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;

// One thread per opened medium: it owns the medium's playbin, builds it for a local path
// or a web address, runs, pauses and stops it, applies volume and mute, and reports every
// change of state to the engine. The engine creates it, hands it over the path with
// WM_PLAYER_PLAY and lets it go when the medium ends; it never opens a second medium.
//
// Other threads call Close, SetVolume, SeekToPercent, HandleGraphEvents and ProgressTick
// while the engine holds the instance: they take the pipeline with a reference of their
// own under the instance's lock and call it outside the lock; the pipeline is freed once.
// A closed instance sends no report and no longer touches the player's display.
class PlayerInstance : public ControllerThread {
public:
    // The medium's events the player acts on, kept for the GUI thread; known only to the
    // playbin code.
    struct GraphEvents;

    // What an error of the medium's pipeline says, as the failure code is chosen from it.
    struct ErrorFacts {
        quint32 m_nDomain = 0; // the error's domain (a GLib quark)
        int m_nCode = 0;
        QString m_sDebug; // the debug text that comes with the error
        unsigned m_nHttpStatus = 0; // the web server's answer, when the source gave one
        bool m_bFromSource = false; // posted by the element that reads the medium
        bool m_bLocalFile = false;
    };
    // The failure code of an error, 0 when no code fits. Web sources of either HTTP
    // library report the same failure differently; both map to the same code.
    static HRESULT CodeOfError(const ErrorFacts& facts);

    explicit PlayerInstance(PlayerEngine* engine);
    ~PlayerInstance() override;

    // The audio output of every instance, as a launch description such as "fakesink";
    // empty (the default) lets GStreamer choose the system's output.
    static void SetAudioSinkDescription(const QString& description);
    static QString GetAudioSinkDescription();
    // The audio level in hundredths of a decibel for a volume of 0-100.
    static int LevelOfVolume(int volume);
    // The playbin volume (linear) of an audio level in hundredths of a decibel.
    static double LinearOfLevel(int level);
    // The extension after the last "." once everything from the last "?" is cut is "swf".
    static bool IsFlashFile(const QString& path);
    // The lower-cased path ends in ".mp3" after its last "." (so a query part fails).
    static bool IsMp3Path(const QString& path);
    // The address playbin may open for the path: http and https addresses and absolute
    // local paths only; empty for any other.
    static QString UriOfPath(const QString& path);

    // Called by the engine before it posts WM_PLAYER_PLAY: the medium counts as opening
    // from here on, with the engine's volume and mute flag.
    void PrepareOpening(const QString& path, int volume, int muted);

    void Close(int noStop);
    void SetVolume(int volume, int force);
    void SeekToPercent(double percent);
    // 1 when the medium can be sought: the pipeline says so, and a web server answered a
    // request for a part with that part (one that ignores ranges, whatever its headers
    // say, would break the medium off at the seek).
    int IsSeekable() const;
    // Takes the medium's waiting events without blocking; 1 when the medium ended.
    int HandleGraphEvents();
    // The progress step, on the engine's thread.
    void ProgressTick();

    bool IsOpening() const { return m_bOpening; }
    bool IsLocalFile() const { return m_bLocalFile; }
    bool IsAudioOnly() const { return m_bAudioOnly; }
    int GetState() const { return m_nState; }
    unsigned GetProgressTimerID() const { return m_nTimerID; }
    // Names the instance in its reports; never used twice in a process.
    quint64 GetSerial() const { return m_nSerial; }
    // The medium's playbin with a reference of the caller's, or null.
    GstElement* RefPipeline() const;

protected:
    void OnThreadMessage(unsigned message, WPARAM wParam, LPARAM lParam,
        std::unique_ptr<MessageRecord> record) override;
    void ExitInstance() override;

private:
    void OnPlay(std::unique_ptr<MessageRecord> record);
    void OnPause();
    void OnStop();
    void OnEnded();
    void OnBroken(HRESULT code);
    // Mutes, or unmutes back to the saved level.
    void OnMute(bool muted);

    // PlayerInstanceGraph.cpp: the playbin.
    static std::shared_ptr<GraphEvents> MakeGraphEvents();
    bool CreateGraph();
    // False with the failure's code (0 when no code fits) when the medium cannot be opened.
    bool BuildGraph(const QString& path, HRESULT* code);
    // One attempt to bring the playbin to its first picture or sound.
    bool Preroll(GstElement* pipeline, HRESULT* code);
    bool Run();
    void StopGraph();
    void ReleaseGraph();
    void ReadDuration();
    // Reads the duration again: the length of a medium without a summary header is an
    // estimate that grows better as it plays.
    void UpdateDuration();
    // At the end of the medium, the played length is the true duration.
    void KeepFinalDuration();
    void NoteWebAnswer(GstMessage* message);
    // Asks the web server for one byte of the medium, on the instance's thread; its answer
    // decides whether the medium can be sought.
    void StartRangeProbe();
    void EndRangeProbe(int ranges);
    void NotifyPanelOfEvents(GstElement* pipeline);
    void ApplyAudioLevel(GstElement* pipeline);
    void EndOpening();
    static HRESULT CodeOfError(GstMessage* message, bool localFile);

    void StartProgressTimer();
    void StopProgressTimer();
    void Report(unsigned message, LPARAM lParam = 0);
    // The display calls of an instance that is not closed.
    void ShowPosition(double percent);
    void EnableSeeking(int enabled);
    void ShowDuration(int seconds);
    void ShowPlayTime(qint64 nanoseconds);

    PlayerEngine* m_pEngine;
    const quint64 m_nSerial;
    const std::shared_ptr<GraphEvents> m_pEvents;
    mutable RecursiveLock m_csLock; // guards m_pPipeline
    GstElement* m_pPipeline = nullptr;
    // Read by the playbin's choice of decoders: whether the MPEG audio of this medium goes
    // through the program's own reader.
    std::shared_ptr<std::atomic<bool>> m_pReaderChoice;

    std::atomic<int> m_nState { PLAYER_STATE_STOPPED };
    std::atomic<qint64> m_nDuration { 0 }; // nanoseconds, 0 until known
    // Nanoseconds played when a medium with a length ended, 0 before.
    std::atomic<qint64> m_nPlayedLength { 0 };
    std::atomic<unsigned> m_nTimerID { 0 };
    std::atomic<int> m_nVolume { PLAYER_VOLUME_FULL };
    std::atomic<int> m_nSavedLevel { 0 };
    std::atomic<bool> m_bMuted { false };
    std::atomic<bool> m_bOpening { false };
    std::atomic<bool> m_bLocalFile { false };
    std::atomic<bool> m_bNotYetRun { false };
    std::atomic<bool> m_bCloseRequested { false };
    std::atomic<bool> m_bAudioOnly { false };
    // Whether the medium's source sends parts of it: always for a local file, for a web
    // server once it answered a request for a part.
    enum RangeSupport { RANGES_REFUSED = 0, RANGES_TAKEN = 1, RANGES_UNKNOWN = -1 };
    std::atomic<int> m_nRanges { RANGES_TAKEN };
    QString m_sUri; // the medium's address, on the instance's thread
    // On the instance's thread: the range request and what sends it.
    std::unique_ptr<QNetworkAccessManager> m_pProbeNet;
    QNetworkReply* m_pProbe = nullptr;
};
