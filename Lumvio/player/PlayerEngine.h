#pragma once

#include "platform/ControllerThread.h"
#include "platform/Locks.h"
#include "player/PlayerConstants.h"

#include <QList>
#include <QRect>
#include <QSet>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class ComRequest;
class Focusable;
class IPlayListCtrl;
class IPositionSeeker;
class IVolumeSeeker;
class PlayerInstance;

// The one thread that controls playback. It turns the user's commands into messages for
// the playback instance of the item that plays, receives the instances' reports, and
// keeps the playlist panel, the transport buttons and the position and volume bars in
// step with them; it decides what plays next, opens ".asx" playlist files itself and
// marks on the episode whether its medium has a picture.
//
// Commands run on the caller's thread (the GUI thread, or the engine's own after an item
// ended); reports and the progress timer run on the engine's thread. The current
// instance and the instances the engine holds are behind the engine's lock; a caller
// holds an instance by shared reference while it calls it, and an instance is deleted
// only after its thread has ended. The engine never calls the panel or the bars while
// it holds its lock.
//
// The panel and the bars are windows of the GUI thread that may go while the engine and
// the instances still run: every call into them is made under a WindowUse, and a window
// that leaves (DetachPlayListCtrl, or a bar set to null) waits until no other thread is
// inside it. A call into a window never waits for the GUI thread.
class PlayerEngine : public ControllerThread {
public:
    // The engine's windows as they are while it lives; those that left are null.
    class WindowUse {
    public:
        explicit WindowUse(const PlayerEngine* engine);
        ~WindowUse();
        WindowUse(const WindowUse&) = delete;
        WindowUse& operator=(const WindowUse&) = delete;
        IPlayListCtrl* PlayList() const { return m_pPlayList; }
        IPositionSeeker* PositionBar() const { return m_pPositionBar; }
        IVolumeSeeker* VolumeBar() const { return m_pVolumeBar; }

    private:
        const PlayerEngine* m_pEngine;
        IPlayListCtrl* m_pPlayList = nullptr;
        IPositionSeeker* m_pPositionBar = nullptr;
        IVolumeSeeker* m_pVolumeBar = nullptr;
    };

    using InstanceFactory = std::function<std::shared_ptr<PlayerInstance>(PlayerEngine*)>;

    // Starts the engine thread once with the playlist panel; later calls return the
    // running engine. Null when the thread cannot start.
    static PlayerEngine* Start(IPlayListCtrl* playList);
    // The engine while it runs; null before Start and after CloseAllInstances.
    static PlayerEngine* GetEngine();
    // Ends the engine thread and deletes the engine (the player tab, when it goes).
    static void End();
    // How instances are made and their threads started; null restores the real ones. A
    // factory answering null stands for a thread that could not be created.
    static void SetInstanceFactory(InstanceFactory factory);
    // The playlist row status that shows a failure code.
    static int StatusOfFailure(HRESULT code);

    // A bar set in place of another (or null) returns once no other thread is inside
    // the old one.
    void SetPositionBar(IPositionSeeker* positionBar);
    void SetVolumeBar(IVolumeSeeker* volumeBar);
    // A window leaves (first thing in its destructor): the running engine and its
    // instances reach it no more, and a call into it on another thread has returned.
    // Nothing happens when the engine holds another window.
    static void DetachPlayListCtrl(IPlayListCtrl* playList);
    static void DetachPositionBar(IPositionSeeker* positionBar);
    static void DetachVolumeBar(IVolumeSeeker* volumeBar);

    // 1 when something was started or requested, else 0.
    int PlayItem(Focusable* entry);
    void PlayPause();
    int Resume();
    int Pause();
    void Stop(int updateButtons);
    int CloseCurrent(int noStop);
    int PlayNext();
    int PlayPrevious();
    void SeekToPercent(double percent);
    void SetVolume(int volume, int force);
    int ToggleMute();
    int HandleGraphEvents();
    void OpenAsx(const QString& text);
    // The panel has the download engine's answer to a playlist file's fetch; called before
    // its text goes to OpenAsx.
    void FetchAnswered(const ComRequest* request);
    // Where the panel paints the picture of a video medium, in the panel's coordinates;
    // empty while the panel has no video area or has left.
    QRect GetVideoRect() const;
    void CloseAllInstances();
    void ToggleContinuousPlay();
    void ToggleShufflePlay();

    // Called by the instances, on their threads.
    void SetMuteShown(int muted);
    void ShowPosition(double percent);
    void EnableSeeking(int enabled);
    // Timer ids deliver WM_TIMER to the engine's thread; 0 while the registry is not valid.
    unsigned AddTimer(unsigned periodMs);
    void RemoveTimer(unsigned id);

    bool IsPlaying() const;
    bool IsPaused() const;
    bool IsMuted() const { return m_bMuted; }
    bool IsLoadingPlaylistFile() const { return m_bLoadingPlaylistFile; }
    bool IsConnectingStream() const;
    bool IsOpeningLocalFile() const;
    bool IsAudioOnly() const;
    bool HasLastPlayFailed() const { return m_nLastFailure != 0; }
    bool CanPlayNext() const;
    bool CanPlayPrevious() const { return CanPlayNext(); }

    // The panel for the GUI thread, which alone deletes it; other threads take a
    // WindowUse.
    IPlayListCtrl* GetPlayListCtrl() const;
    int GetEngineState() const { return m_nState; }
    int GetVolume() const { return m_nVolume; }
    HRESULT GetLastFailure() const { return m_nLastFailure; }
    std::shared_ptr<PlayerInstance> GetCurrentInstance() const;
    // Instances the engine still holds, also those let go whose threads have not ended.
    int GetInstanceCount() const;

protected:
    void OnThreadMessage(unsigned message, WPARAM wParam, LPARAM lParam,
        std::unique_ptr<MessageRecord> record) override;
    void ExitInstance() override;

private:
    struct InstanceSlot {
        std::shared_ptr<PlayerInstance> m_pInstance;
        Focusable* m_pEntry = nullptr; // reserved while the slot holds it
        bool m_bLetGo = false; // told to end; deleted once its thread has ended
    };

    explicit PlayerEngine(IPlayListCtrl* playList);
    ~PlayerEngine() override;

    int StartInstance(const QString& path, Focusable* entry);
    void PlayPlaylistFile(const QString& path, Focusable* entry);
    // Starts the ".asx" text's first entry; false when the text names none it may play.
    bool StartAsxEntry(const QString& text, Focusable* pending, bool fromWeb);

    // PlayerEngineReports.cpp: the instances' reports, timers and the instances' lives.
    void OnStarted(const std::shared_ptr<PlayerInstance>& instance);
    void OnPaused(const std::shared_ptr<PlayerInstance>& instance);
    void OnStopped(const std::shared_ptr<PlayerInstance>& instance);
    void OnFinished(const std::shared_ptr<PlayerInstance>& instance);
    void OnFailed(const std::shared_ptr<PlayerInstance>& instance, HRESULT code);
    void OnTimer(unsigned id);
    void MarkAudioOnly(Focusable* entry, bool audioOnly);
    // The episode of a medium played to its end keeps the length measured there.
    void KeepPlayedDuration(const std::shared_ptr<PlayerInstance>& instance, int seconds);
    // Forgets the instance as current, tells its thread to end and releases its entry;
    // true when it was the current instance.
    bool ReleaseInstance(const std::shared_ptr<PlayerInstance>& instance);
    // Marks the instance let go (it is deleted once its thread has ended) and takes its
    // entry, which the caller releases.
    Focusable* LetGo(const std::shared_ptr<PlayerInstance>& instance);
    bool IsCurrent(const std::shared_ptr<PlayerInstance>& instance) const;
    // The held instance with that serial number, or null.
    std::shared_ptr<PlayerInstance> FindHeld(quint64 serial) const;
    // The instance's entry with a reservation of the caller's, or null.
    Focusable* HoldEntryOf(const std::shared_ptr<PlayerInstance>& instance) const;
    void ReapEndedInstances();
    void EndAllInstances();
    void SetPendingItem(Focusable* entry, bool fromWeb);
    Focusable* TakePendingItem(bool* fromWeb);

    // The display, skipped once CloseAllInstances has run.
    void ShowButtons(int state);
    void SetStatus(Focusable* entry, int status);
    void SetStatusOfCurrentEntry(int status);
    void RestartInfoRotation();
    void ShowVolume();

    // Replaces a window and waits until no other thread uses the old one.
    template <class Window> void ReplaceWindow(Window*& slot, Window* window);
    template <class Window> static void DetachWindow(Window* PlayerEngine::*slot, Window* window);

    // The windows and the threads inside them, behind their own lock (never held across
    // a call into a window).
    mutable std::mutex m_windowLock;
    mutable std::condition_variable m_windowLeft;
    mutable QList<std::thread::id> m_aWindowUsers;
    IPlayListCtrl* m_pPlayList;
    IPositionSeeker* m_pPositionBar = nullptr;
    IVolumeSeeker* m_pVolumeBar = nullptr;

    mutable RecursiveLock m_csLock;
    std::shared_ptr<PlayerInstance> m_pCurrent;
    QList<InstanceSlot> m_aInstances;
    Focusable* m_pPendingItem = nullptr; // reserved while pending
    bool m_bPendingFromWeb = false;
    // The fetches of playlist files handed to the download engine and not yet answered:
    // the request (compared, never read) and its address.
    QList<std::pair<const ComRequest*, QString>> m_aFetches;
    QSet<unsigned> m_aTimers;
    unsigned m_nNextTimerID = PLAYER_FIRST_TIMER_ID;
    bool m_bReapTimerOn = false;

    std::atomic<int> m_nState { PLAYER_STATE_STOPPED };
    std::atomic<int> m_nVolume { PLAYER_VOLUME_FULL };
    std::atomic<bool> m_bMuted { false };
    std::atomic<bool> m_bLoadingPlaylistFile { false };
    std::atomic<HRESULT> m_nLastFailure { 0 };
    std::atomic<bool> m_bClosed { false };
};
