/*
 * Runs playback for the player: it takes a playlist entry, starts one PlayerInstance for its path
 * and drives that instance with calls and thread messages. PlayItem is the way in for a row; a
 * playlist file detours through PlayPlaylistFile and OpenAsx, which reach StartInstance with the
 * address found inside. m_csLock guards the current instance, the instance slots, the pending
 * entry and the running fetches, while m_windowLock guards the pointers to the panel and the two
 * bars. Start has to come first; CloseAllInstances bars new starts, and End destroys the engine.
 */
#include "player/PlayerEngine.h"

#include "database/RelationIds.h"
#include "download/ComRequest.h"
#include "download/DownloadConstants.h"
#include "feeds/RSSContentParser.h"
#include "feeds/Tag.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "platform/MessageBox.h"
#include "player/IPlayListCtrl.h"
#include "player/IPositionSeeker.h"
#include "player/IVolumeSeeker.h"
#include "player/PlayerInstance.h"
#include "player/PlayerVideoFrame.h"
#include "shell/LumvioFrameManager.h"
#include "utilities/Utility.h"

#include <algorithm>
#include <mutex>

namespace {

// What GetEngine hands out. CloseAllInstances clears it while g_pRunningEngine stays set, so
// windows can still be detached from an engine that no longer starts anything.
std::atomic<PlayerEngine*> g_pPlayerEngine { nullptr };
// The engine object from Start to End, whether or not it still answers as the engine.
PlayerEngine* g_pRunningEngine = nullptr;

std::mutex g_factoryLock;
PlayerEngine::InstanceFactory g_fInstanceFactory;

std::shared_ptr<PlayerInstance> MakeInstance(PlayerEngine* engine)
{
    // The factory is copied under the lock and called outside it, so a factory that itself calls
    // SetInstanceFactory does not lock up. An instance from a factory is returned as it comes,
    // without StartThread.
    PlayerEngine::InstanceFactory factory;
    {
        std::lock_guard guard(g_factoryLock);
        factory = g_fInstanceFactory;
    }
    if (factory)
        return factory(engine);
    auto instance = std::make_shared<PlayerInstance>(engine);
    if (!instance->StartThread())
        return nullptr;
    return instance;
}

// A playlist file: the first ".asx" of the path, as written, is its last four characters.
bool IsPlaylistFile(const QString& path)
{
    // For "a.asx" the find is at 1 and 5 - 4 = 1, so it matches; "a.asx.asx" is also found at 1
    // but would need 5, and ".ASX" is not found.
    const qsizetype at = path.indexOf(QLatin1String(PLAYER_PLAYLIST_EXTENSION));
    return at >= 0 && at == path.size() - qsizetype(qstrlen(PLAYER_PLAYLIST_EXTENSION));
}

bool IsWebPlaylistFile(const QString& path)
{
    return path.toLower().startsWith(QLatin1String("http"));
}

bool IsWebAddress(const QString& text)
{
    const QString lower = text.trimmed().toLower();
    return lower.startsWith(QLatin1String("http://"))
        || lower.startsWith(QLatin1String("https://"));
}

bool IsStreamAddress(const QString& path)
{
    return path.startsWith(QLatin1String("http:")) || path.startsWith(QLatin1String("https:"))
        || path.startsWith(QLatin1String("mms"));
}

} // namespace

PlayerEngine::PlayerEngine(IPlayListCtrl* playList)
    : m_pPlayList(playList)
    , m_nVolume(Preferences::GetCurrentPreferencesIntValue(Setting::VolumeLevel))
{
}

PlayerEngine::~PlayerEngine()
{
    PostThreadMessage(WM_QUIT);
    WaitForThreadEnd();
}

PlayerEngine* PlayerEngine::Start(IPlayListCtrl* playList)
{
    if (g_pRunningEngine)
        return g_pRunningEngine;
    auto* engine = new PlayerEngine(playList);
    if (!engine->StartThread()) {
        delete engine;
        return nullptr;
    }
    g_pRunningEngine = engine;
    g_pPlayerEngine = engine;
    return engine;
}

PlayerEngine* PlayerEngine::GetEngine()
{
    return g_pPlayerEngine;
}

void PlayerEngine::End()
{
    PlayerEngine* engine = g_pRunningEngine;
    if (!engine)
        return;
    g_pRunningEngine = nullptr;
    PlayerEngine* expected = engine;
    // CloseAllInstances may have cleared the pointer already; the exchange removes it just when it
    // still names this engine.
    g_pPlayerEngine.compare_exchange_strong(expected, nullptr);
    delete engine;
}

void PlayerEngine::SetInstanceFactory(InstanceFactory factory)
{
    std::lock_guard guard(g_factoryLock);
    g_fInstanceFactory = std::move(factory);
}

int PlayerEngine::StatusOfFailure(HRESULT code)
{
    switch (code) {
    case PLAYER_E_NOT_FOUND:
        return PLAYLIST_STATUS_NOT_FOUND;
    case PLAYER_E_ABORT:
        return PLAYLIST_STATUS_STOPPED;
    case PLAYER_E_CANNOT_CONNECT:
        return PLAYLIST_STATUS_CANNOT_CONNECT;
    case PLAYER_E_INVALID_FILE_FORMAT:
        return PLAYLIST_STATUS_INVALID_FORMAT;
    case PLAYER_E_UNKNOWN_FILE_TYPE:
        return PLAYLIST_STATUS_UNKNOWN_TYPE;
    case PLAYER_E_UNSUPPORTED_STREAM:
        return PLAYLIST_STATUS_UNSUPPORTED;
    default:
        return PLAYLIST_STATUS_FAILED;
    }
}

// Enters the calling thread as a user and copies the window pointers under the lock; the calls on
// the windows then run without it. Until the destructor has run, ReplaceWindow on another thread
// does not return, so the copied pointers stay usable. A thread may nest uses, which puts its id
// in the list more than once.
PlayerEngine::WindowUse::WindowUse(const PlayerEngine* engine)
    : m_pEngine(engine)
{
    std::lock_guard guard(engine->m_windowLock);
    engine->m_aWindowUsers.append(std::this_thread::get_id());
    m_pPlayList = engine->m_pPlayList;
    m_pPositionBar = engine->m_pPositionBar;
    m_pVolumeBar = engine->m_pVolumeBar;
}

PlayerEngine::WindowUse::~WindowUse()
{
    {
        std::lock_guard guard(m_pEngine->m_windowLock);
        m_pEngine->m_aWindowUsers.removeOne(std::this_thread::get_id());
    }
    m_pEngine->m_windowLeft.notify_all();
}

// Puts the new window in the slot, then waits until no other thread is inside a WindowUse, after
// which the old window may be destroyed. With users A, A and B, a call from A waits for B alone.
// The caller must not hold a lock that such a thread needs to finish, or the wait does not end.
template <class Window> void PlayerEngine::ReplaceWindow(Window*& slot, Window* window)
{
    std::unique_lock lock(m_windowLock);
    if (slot == window)
        return;
    slot = window;
    // This thread's own calls further up its stack go on with the old window.
    const std::thread::id self = std::this_thread::get_id();
    m_windowLeft.wait(lock, [this, self] {
        return std::all_of(m_aWindowUsers.cbegin(), m_aWindowUsers.cend(),
            [self](std::thread::id user) { return user == self; });
    });
}

void PlayerEngine::SetPositionBar(IPositionSeeker* positionBar)
{
    ReplaceWindow(m_pPositionBar, positionBar);
}

void PlayerEngine::SetVolumeBar(IVolumeSeeker* volumeBar)
{
    ReplaceWindow(m_pVolumeBar, volumeBar);
}

template <class Window> void PlayerEngine::DetachWindow(Window* PlayerEngine::*slot, Window* window)
{
    // Works on g_pRunningEngine, as a window may go after CloseAllInstances has cleared the public
    // pointer. A window that is no longer in the slot returns early, so an old bar that goes late
    // does not remove its successor.
    PlayerEngine* engine = g_pRunningEngine;
    if (!engine || !window)
        return;
    {
        std::lock_guard guard(engine->m_windowLock);
        if (engine->*slot != window)
            return;
    }
    engine->ReplaceWindow(engine->*slot, static_cast<Window*>(nullptr));
}

void PlayerEngine::DetachPlayListCtrl(IPlayListCtrl* playList)
{
    DetachWindow(&PlayerEngine::m_pPlayList, playList);
}

void PlayerEngine::DetachPositionBar(IPositionSeeker* positionBar)
{
    DetachWindow(&PlayerEngine::m_pPositionBar, positionBar);
}

void PlayerEngine::DetachVolumeBar(IVolumeSeeker* volumeBar)
{
    DetachWindow(&PlayerEngine::m_pVolumeBar, volumeBar);
}

IPlayListCtrl* PlayerEngine::GetPlayListCtrl() const
{
    std::lock_guard guard(m_windowLock);
    return m_pPlayList;
}

QRect PlayerEngine::GetVideoRect() const
{
    const WindowUse use(this);
    const std::shared_ptr<PlayerVideoFrame> holder
        = use.PlayList() ? use.PlayList()->GetVideoWindow() : nullptr;
    return holder ? holder->GetPictureRect() : QRect();
}

// Returns 1 once an instance or a playlist file has been taken on, which for a playlist file does
// not mean that something plays. The caller keeps the entry reserved for the length of the call.
int PlayerEngine::PlayItem(Focusable* entry)
{
    m_nLastFailure = 0;
    if (const WindowUse use(this); use.PlayList() && !m_bClosed)
        use.PlayList()->SetFocusedFocusable(entry);
    ShowButtons(PLAYER_BUTTONS_OPENING);
    if (!entry || entry->GetFocusableRelation() != RELATION_PLAYLISTENTRY) {
        SetStatus(entry, PLAYLIST_STATUS_FAILED);
        return 0;
    }
    const QString path = entry->GetFieldString(PLAYER_ENTRY_FIELD_PATH, 0);
    if (path.isEmpty()) {
        SetStatus(entry, PLAYLIST_STATUS_NONE);
        SetStatus(entry, PLAYLIST_STATUS_FAILED);
        return 0;
    }
    CloseCurrent(0);
    if (IsPlaylistFile(path)) {
        PlayPlaylistFile(path, entry);
        return 1;
    }
    // Drops a playlist file still being fetched, so its late answer finds nothing pending in
    // OpenAsx and cannot replace this item.
    SetPendingItem(nullptr, false);
    return StartInstance(path, entry);
}

void PlayerEngine::PlayPlaylistFile(const QString& path, Focusable* entry)
{
    const bool fromWeb = IsWebPlaylistFile(path);
    SetPendingItem(entry, fromWeb);
    m_bLoadingPlaylistFile = true;
    if (!fromWeb) {
        // Any local path is read; a file that cannot be read moves on like an empty one.
        OpenAsx(Utility::ReadFileContent(path));
        return;
    }
    SetStatus(entry, PLAYLIST_STATUS_CONNECTING);
    ComRequest* request = nullptr;
    {
        RecursiveLockGuard guard(m_csLock);
        // The file asked again while its fetch runs (the row played twice): the answer
        // under way serves the entry. A second fetch of the address would be turned away
        // at once, and its empty answer would fail the row and move on.
        if (std::any_of(m_aFetches.cbegin(), m_aFetches.cend(),
                [&path](const auto& fetch) { return fetch.second == path; }))
            return;
        // Known before it is handed over, as the answer may come on another thread.
        request = new ComRequest;
        m_aFetches.append({ request, path });
    }
    request->m_nKind = REQUEST_KIND_FETCH;
    request->m_sURL = path;
    if (const WindowUse use(this); use.PlayList())
        request->m_pNotifyWnd = use.PlayList()->GetCWnd();
    // This reference travels with the message, which carries the request as a bare number; it is
    // given back below when no download controller exists to take it.
    request->Reserve();
    PANELVIEWMESSAGE message;
    message.m_nCommand = RC_COMMAND_START_REQUEST;
    message.m_nAttachedObject = quintptr(request);
    if (GlobalResourceCtrl::InterpretGUICommand(&message, nullptr)
        || GlobalResourceCtrl::ControllerHold(RCID_DOWNLOADS))
        return; // the download engine reports back, also when it refuses the request
    // Nobody will answer, so the fetch is struck off and an empty text sent through OpenAsx, which
    // marks the row failed and moves on.
    FetchAnswered(request);
    request->Release();
    OpenAsx(QString());
}

// Has to run when a fetch is over, else its address stays in m_aFetches and PlayPlaylistFile would
// wait for an answer that is not coming. The request is compared by pointer and not read.
void PlayerEngine::FetchAnswered(const ComRequest* request)
{
    RecursiveLockGuard guard(m_csLock);
    m_aFetches.removeIf([request](const auto& fetch) { return fetch.first == request; });
}

int PlayerEngine::StartInstance(const QString& path, Focusable* entry)
{
    // One medium plays at a time.
    CloseCurrent(0);
    std::shared_ptr<PlayerInstance> instance = MakeInstance(this);
    if (!instance) {
        LumMessageBox(QString::fromLatin1(PLAYER_INSTANCE_FAILED_TEXT), QStringLiteral("Lumvio"),
            MB_OK | MB_ICONWARNING);
        SetStatus(entry, PLAYLIST_STATUS_FAILED);
        ShowButtons(PLAYER_BUTTONS_STOPPED);
        return 0;
    }
    auto play = std::make_unique<PANELVIEWMESSAGE>();
    play->m_sFirstText = path;
    play->m_pFocusable = entry;
    // This reservation goes with the slot added below and is released by whoever gets the entry
    // back from LetGo, or on the closed path here. The entry must not be null.
    entry->Reserve();
    SetStatus(entry, IsStreamAddress(path) ? PLAYLIST_STATUS_STREAMING : PLAYLIST_STATUS_OPENING);
    instance->PrepareOpening(path, m_nVolume, m_bMuted);
    // The GUI thread and the engine's may start an item at the same time: the one that
    // comes second closes what the first started, so one medium plays.
    std::shared_ptr<PlayerInstance> displaced;
    Focusable* displacedEntry = nullptr;
    bool closed = false;
    {
        RecursiveLockGuard guard(m_csLock);
        closed = m_bClosed;
        if (!closed) {
            if (m_pCurrent) {
                displaced = std::move(m_pCurrent);
                displacedEntry = LetGo(displaced);
            }
            m_aInstances.append({ instance, entry, false });
            m_pCurrent = instance;
        }
    }
    if (displaced)
        displaced->Close(0);
    if (displacedEntry)
        displacedEntry->Release(nullptr);
    if (closed) {
        // The engine was closed meanwhile: nothing may start any more. The instance,
        // which has built nothing, ends its thread when it is let go here.
        entry->Release(nullptr);
        return 0;
    }
    // Sent last, once the instance is current and has its slot, so its work cannot run ahead of
    // that bookkeeping.
    instance->PostThreadMessage(
        WM_PLAYER_PLAY, 0, 0, std::make_unique<PanelMessageRecord>(std::move(play)));
    return 1;
}

// Takes the text of the pending playlist file; an empty text stands for one that could not be had.
// A local file that fails leads through PlayNext and PlayItem back in here, and the failed marks
// left on the way let PlayNext end that chain.
void PlayerEngine::OpenAsx(const QString& text)
{
    bool fromWeb = false;
    Focusable* pending = TakePendingItem(&fromWeb);
    bool started = false;
    if (pending && !text.isEmpty()) {
        SetStatus(pending, PLAYLIST_STATUS_CONNECTING);
        started = StartAsxEntry(text, pending, fromWeb);
    }
    // Cleared before PlayNext, which may open the next playlist file and set the flag again.
    m_bLoadingPlaylistFile = false;
    // A playlist file that arrives after another item was chosen changes nothing.
    if (pending && !started) {
        // Marked failed, so that a playlist of such files stops instead of looping.
        SetStatus(pending, PLAYLIST_STATUS_FAILED);
        PlayNext();
    }
    if (pending)
        pending->Release(nullptr);
}

// Goes from the root tag to entry, ref and its href, and returns false when a step is missing. The
// address goes straight to StartInstance, so one that names another playlist file is not unfolded.
bool PlayerEngine::StartAsxEntry(const QString& text, Focusable* pending, bool fromWeb)
{
    RSSContentParser parser(text);
    if (!parser.parseDocument(0, 0) || !parser.GetRootTag())
        return false;
    Tag* entry = parser.GetRootTag()->getChildTag(QStringLiteral("entry"));
    Tag* ref = entry ? entry->getChildTag(QStringLiteral("ref")) : nullptr;
    const QString address = ref ? ref->attributeValue(QStringLiteral("href")) : QString();
    if (address.isEmpty())
        return false;
    // A fetched playlist may only name web addresses.
    if (fromWeb && !IsWebAddress(address))
        return false;
    return StartInstance(address, pending) != 0;
}

int PlayerEngine::CloseCurrent(int noStop)
{
    std::shared_ptr<PlayerInstance> current;
    Focusable* entry = nullptr;
    {
        RecursiveLockGuard guard(m_csLock);
        // Taking the pointer under the lock lets one of two simultaneous callers close the
        // instance; the other finds null and returns 0.
        current = std::move(m_pCurrent);
        m_pCurrent.reset();
        if (current)
            entry = LetGo(current);
    }
    if (!current)
        return 0;
    current->Close(noStop);
    if (entry)
        entry->Release(nullptr);
    RestartInfoRotation();
    m_nState = PLAYER_STATE_STOPPED;
    EnableSeeking(0);
    ShowButtons(PLAYER_BUTTONS_STOPPED);
    SetStatusOfCurrentEntry(PLAYLIST_STATUS_STOPPED);
    ShowPosition(0);
    return 1;
}

// An opened instance gets a stop message and remains current; one still opening is closed and let
// go here. The engine's own state and the position bar are reset at once in both cases, ahead of
// the instance's thread.
void PlayerEngine::Stop(int updateButtons)
{
    RestartInfoRotation();
    m_nState = PLAYER_STATE_STOPPED;
    EnableSeeking(0);
    ShowPosition(0);
    std::shared_ptr<PlayerInstance> current = GetCurrentInstance();
    if (current && !current->IsOpening()) {
        current->PostThreadMessage(WM_PLAYER_STOP);
    } else {
        if (current) {
            // Still opening: closed at once, its build ends without a report.
            Focusable* entry = nullptr;
            {
                RecursiveLockGuard guard(m_csLock);
                if (m_pCurrent == current)
                    m_pCurrent.reset();
                entry = LetGo(current);
            }
            current->Close(0);
            if (entry)
                entry->Release(nullptr);
        }
        SetStatusOfCurrentEntry(PLAYLIST_STATUS_STOPPED);
    }
    if (updateButtons)
        ShowButtons(PLAYER_BUTTONS_STOPPED);
}

void PlayerEngine::PlayPause()
{
    RestartInfoRotation();
    if (IsPlaying()) {
        Pause();
        return;
    }
    if (m_nState == PLAYER_STATE_PAUSED) {
        Resume();
        return;
    }
    Focusable* focused = nullptr;
    if (const WindowUse use(this); use.PlayList()) {
        // The focused entry comes without a reservation, unlike the panel's entry queries, so one
        // is taken while the use is held; EntryHold gives it back after PlayItem.
        focused = use.PlayList()->GetFocusedFocusable();
        if (focused)
            focused->Reserve();
    }
    const EntryHold hold(focused);
    if (focused)
        PlayItem(focused);
}

int PlayerEngine::Resume()
{
    std::shared_ptr<PlayerInstance> current = GetCurrentInstance();
    return current && current->PostThreadMessage(WM_PLAYER_PLAY) ? 1 : 0;
}

int PlayerEngine::Pause()
{
    std::shared_ptr<PlayerInstance> current = GetCurrentInstance();
    return current && current->PostThreadMessage(WM_PLAYER_PAUSE) ? 1 : 0;
}

int PlayerEngine::PlayNext()
{
    RestartInfoRotation();
    EntryHold next;
    bool allFailed = false;
    {
        const WindowUse use(this);
        IPlayListCtrl* playList = use.PlayList();
        if (!playList)
            return 0;
        next.Reset(playList->GetNextItem(
            Preferences::GetCurrentPreferencesBoolValue(Setting::LoopPlaylist)));
        // Also true for an empty playlist, so the fallback to the first row is tried just when
        // some row has not failed. With two of three rows failed, playback goes on; with three of
        // three it stops.
        allFailed = playList->AreAllItemsFailed();
        if (!allFailed && !next)
            next.Reset(playList->GetFirstItem());
    }
    if (allFailed) {
        RestartInfoRotation();
        EnableSeeking(0);
        ShowButtons(PLAYER_BUTTONS_STOPPED);
        return 0;
    }
    return PlayItem(next);
}

int PlayerEngine::PlayPrevious()
{
    RestartInfoRotation();
    EntryHold previous;
    {
        const WindowUse use(this);
        if (!use.PlayList())
            return 0;
        previous.Reset(use.PlayList()->GetPreviousItem());
        if (!previous)
            previous.Reset(use.PlayList()->GetLastItem());
    }
    return PlayItem(previous);
}

void PlayerEngine::SeekToPercent(double percent)
{
    if (std::shared_ptr<PlayerInstance> current = GetCurrentInstance())
        current->SeekToPercent(percent);
}

// The level is stored in m_nVolume in either case, as StartInstance passes it to the next
// instance. Without a current instance the preference is written here and force has no effect.
void PlayerEngine::SetVolume(int volume, int force)
{
    if (std::shared_ptr<PlayerInstance> current = GetCurrentInstance())
        current->SetVolume(volume, force);
    else
        Preferences::SetCurrentPreferencesIntValue(Setting::VolumeLevel, volume);
    m_nVolume = volume;
    ShowVolume();
}

// With a current instance the flag is left alone and the instance is asked; SetMuteShown is what
// sets flag and bar then. Without one the flag flips here for the next instance, and the result is
// 0.
int PlayerEngine::ToggleMute()
{
    if (std::shared_ptr<PlayerInstance> current = GetCurrentInstance())
        return current->PostThreadMessage(m_bMuted ? WM_PLAYER_UNMUTE : WM_PLAYER_MUTE) ? 1 : 0;
    m_bMuted = !m_bMuted;
    ShowVolume();
    return 0;
}

int PlayerEngine::HandleGraphEvents()
{
    std::shared_ptr<PlayerInstance> current = GetCurrentInstance();
    return current ? current->HandleGraphEvents() : 0;
}

void PlayerEngine::CloseAllInstances()
{
    std::shared_ptr<PlayerInstance> current;
    QList<Focusable*> entries;
    {
        RecursiveLockGuard guard(m_csLock);
        // Set under the same lock in which StartInstance tests it: a start at the same moment
        // either sees the flag and gives up, or has already added its instance, which is then
        // found below.
        m_bClosed = true;
        current = std::move(m_pCurrent);
        m_pCurrent.reset();
        if (current)
            entries.append(LetGo(current));
        for (InstanceSlot& slot : m_aInstances) {
            if (slot.m_pEntry)
                entries.append(std::exchange(slot.m_pEntry, nullptr));
        }
    }
    if (current)
        current->Close(1);
    for (Focusable* entry : entries) {
        if (entry)
            entry->Release(nullptr);
    }
    PlayerEngine* self = this;
    g_pPlayerEngine.compare_exchange_strong(self, nullptr);
}

// PlayNext reads this preference at each call, so a change counts from the next step on and the
// running instance need not be told.
void PlayerEngine::ToggleContinuousPlay()
{
    Preferences::SetCurrentPreferencesBoolValue(
        Setting::LoopPlaylist, !Preferences::GetCurrentPreferencesBoolValue(Setting::LoopPlaylist));
}

void PlayerEngine::ToggleShufflePlay()
{
    Preferences::SetCurrentPreferencesBoolValue(Setting::ShufflePlaylist,
        !Preferences::GetCurrentPreferencesBoolValue(Setting::ShufflePlaylist));
}

void PlayerEngine::SetMuteShown(int muted)
{
    m_bMuted = muted != 0;
    ShowVolume();
}

void PlayerEngine::ShowPosition(double percent)
{
    if (const WindowUse use(this); use.PositionBar() && !m_bClosed)
        use.PositionBar()->SetPosition(percent);
}

void PlayerEngine::EnableSeeking(int enabled)
{
    if (const WindowUse use(this); use.PositionBar() && !m_bClosed)
        use.PositionBar()->SetSeekEnabled(enabled);
}

// The instance's own state counts while there is one; m_nState answers otherwise. The two can
// differ for a while, as Stop sets m_nState before the instance has handled its message.
bool PlayerEngine::IsPlaying() const
{
    std::shared_ptr<PlayerInstance> current = GetCurrentInstance();
    return current ? current->GetState() == PLAYER_STATE_PLAYING : m_nState == PLAYER_STATE_PLAYING;
}

bool PlayerEngine::IsPaused() const
{
    std::shared_ptr<PlayerInstance> current = GetCurrentInstance();
    return current ? current->GetState() == PLAYER_STATE_PAUSED : m_nState == PLAYER_STATE_PAUSED;
}

bool PlayerEngine::IsConnectingStream() const
{
    std::shared_ptr<PlayerInstance> current = GetCurrentInstance();
    return current && current->IsOpening() && !current->IsLocalFile();
}

bool PlayerEngine::IsOpeningLocalFile() const
{
    std::shared_ptr<PlayerInstance> current = GetCurrentInstance();
    return current && current->IsOpening() && current->IsLocalFile();
}

bool PlayerEngine::IsAudioOnly() const
{
    std::shared_ptr<PlayerInstance> current = GetCurrentInstance();
    return current && current->IsAudioOnly();
}

bool PlayerEngine::CanPlayNext() const
{
    const WindowUse use(this);
    return use.PlayList() && use.PlayList()->GetRowCount() > 0;
}

// The returned copy keeps the instance alive while another thread lets it go. Callers fetch it
// once and work on that copy, since a second call might return a different instance or null.
std::shared_ptr<PlayerInstance> PlayerEngine::GetCurrentInstance() const
{
    RecursiveLockGuard guard(m_csLock);
    return m_pCurrent;
}

int PlayerEngine::GetInstanceCount() const
{
    RecursiveLockGuard guard(m_csLock);
    return int(m_aInstances.size());
}

void PlayerEngine::SetPendingItem(Focusable* entry, bool fromWeb)
{
    // The new entry is reserved before the old one is released, so setting the same entry again
    // cannot drop its last reservation in between.
    if (entry)
        entry->Reserve();
    Focusable* previous = nullptr;
    {
        RecursiveLockGuard guard(m_csLock);
        previous = std::exchange(m_pPendingItem, entry);
        m_bPendingFromWeb = fromWeb;
    }
    if (previous)
        previous->Release(nullptr);
}

// Hands the reservation over to the caller, who must release it. The slot is emptied in the same
// step, so two answers arriving together cannot both get the entry.
Focusable* PlayerEngine::TakePendingItem(bool* fromWeb)
{
    RecursiveLockGuard guard(m_csLock);
    *fromWeb = m_bPendingFromWeb;
    return std::exchange(m_pPendingItem, nullptr);
}

void PlayerEngine::ShowButtons(int state)
{
    if (m_bClosed)
        return;
    LumvioFrameManager::SetPlayerButtonsState(state);
}

void PlayerEngine::SetStatus(Focusable* entry, int status)
{
    if (const WindowUse use(this); use.PlayList() && !m_bClosed)
        use.PlayList()->SetItemStatus(entry, status);
}

void PlayerEngine::SetStatusOfCurrentEntry(int status)
{
    const WindowUse use(this);
    if (!use.PlayList() || m_bClosed)
        return;
    // The entry comes reserved and EntryHold releases it once the status is set. With no current
    // row it is null, and SetItemStatus is called with null.
    const EntryHold current(use.PlayList()->GetCurrentItem());
    use.PlayList()->SetItemStatus(current, status);
}

void PlayerEngine::RestartInfoRotation()
{
    if (const WindowUse use(this); use.PositionBar() && !m_bClosed)
        use.PositionBar()->RestartInfoRotation();
}

void PlayerEngine::ShowVolume()
{
    if (const WindowUse use(this); use.VolumeBar() && !m_bClosed)
        use.VolumeBar()->ShowVolume(m_nVolume, m_bMuted);
}
