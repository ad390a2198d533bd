/*
 * Turns the playback instances' messages and the engine's timer ticks into changes of state,
 * display and playlist. A report is matched to a held instance by serial number, and all but the
 * mute reports change the playback state only for the current instance. Stopped, finished and
 * failed reports first pass through ReleaseInstance, which lets the instance go; after a finish or
 * a failure the next item may start. An instance let go stays in the list until the reap timer
 * finds its thread ended. m_csLock guards the list, the current instance and the timer ids, and
 * entries taken out under it are released after it is given up.
 */
#include "player/PlayerEngine.h"

#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/Preferences.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "player/IPlayListCtrl.h"
#include "player/PlayerInstance.h"

#include <vector>

void PlayerEngine::OnThreadMessage(
    unsigned message, WPARAM wParam, LPARAM lParam, std::unique_ptr<MessageRecord>)
{
    if (message == WM_TIMER) {
        OnTimer(unsigned(wParam));
        return;
    }
    // A report names its instance by serial number; one the engine no longer holds is
    // ignored.
    std::shared_ptr<PlayerInstance> instance = FindHeld(quint64(wParam));
    // An instance let go is still found here until it is reaped, so the handlers check for the
    // current one themselves.
    if (!instance)
        return;
    switch (message) {
    case WM_PLAYER_STARTED:
        OnStarted(instance);
        break;
    case WM_PLAYER_PAUSED:
        OnPaused(instance);
        break;
    case WM_PLAYER_STOPPED:
        OnStopped(instance);
        break;
    case WM_PLAYER_FINISHED:
        // Must come before OnFinished, which releases the instance and its entry; after that the
        // episode could no longer be reached from it.
        KeepPlayedDuration(instance, int(lParam));
        OnFinished(instance);
        break;
    case WM_PLAYER_FAILED:
        OnFailed(instance, HRESULT(lParam));
        break;
    case WM_PLAYER_MUTED:
    case WM_PLAYER_UNMUTED:
        // A change of volume unmutes without showing it: the bar learns it here.
        if (m_bMuted.exchange(message == WM_PLAYER_MUTED) != (message == WM_PLAYER_MUTED))
            ShowVolume();
        break;
    default:
        break;
    }
}

void PlayerEngine::ExitInstance()
{
    EndAllInstances();
}

// A start reported by an instance that has since been replaced changes nothing, so it can't
// overwrite the state of its successor.
void PlayerEngine::OnStarted(const std::shared_ptr<PlayerInstance>& instance)
{
    if (!IsCurrent(instance))
        return;
    m_nState = PLAYER_STATE_PLAYING;
    ShowButtons(PLAYER_BUTTONS_PLAYING);
    // The reservation keeps the entry usable below even if another thread lets the instance go
    // meanwhile.
    Focusable* entry = HoldEntryOf(instance);
    if (!entry)
        return;
    if (!entry->IsFocusableDeleted()) {
        SetStatus(entry, PLAYLIST_STATUS_PLAYING);
        MarkAudioOnly(entry, instance->IsAudioOnly());
    }
    entry->Release(nullptr);
}

void PlayerEngine::MarkAudioOnly(Focusable* entry, bool audioOnly)
{
    PodcastItem* episode = PodcastItem::GetPodcastItem_wGUID(
        entry->GetFieldString(PLAYER_ENTRY_FIELD_EPISODEKEY, 0));
    if (!episode)
        return;
    // Either way the episode is reserved once here and let go at the end.
    if (!episode->IsFullyLoaded(1))
        episode->LoadFocusable(nullptr, 1);
    const bool marked = episode->GetFocusableStatus() & EPISODE_STATUS_AUDIO;
    // Listeners are told only when the mark really changes; replaying an episode already marked
    // correctly sends no update.
    if (audioOnly != marked) {
        if (audioOnly)
            episode->ReSetFocusableStatus(EPISODE_STATUS_AUDIO, 0);
        else
            episode->ReSetFocusableStatus(0, EPISODE_STATUS_AUDIO);
        episode->BroadCastUpdate(0, PVNM_ITEM_UPDATED);
    }
    episode->SaveFocusable();
    episode->Release(nullptr);
}

void PlayerEngine::KeepPlayedDuration(const std::shared_ptr<PlayerInstance>& instance, int seconds)
{
    // A length of zero or less is no measurement, and the stored one stays.
    if (seconds <= 0 || !IsCurrent(instance))
        return;
    Focusable* entry = HoldEntryOf(instance);
    if (!entry)
        return;
    PodcastItem* episode = PodcastItem::GetPodcastItem_wGUID(
        entry->GetFieldString(PLAYER_ENTRY_FIELD_EPISODEKEY, 0));
    // The entry was needed only for its episode key, so its reservation ends before the episode is
    // checked and no return below can leak it.
    entry->Release(nullptr);
    if (!episode)
        return;
    if (!episode->IsFullyLoaded(1))
        episode->LoadFocusable(nullptr, 1);
    // A length read from the file's header may be a guess; the played one is not.
    if (episode->GetFieldInt(PODCAST_DURATION) != seconds) {
        episode->SetValueInt(PODCAST_DURATION, seconds, 1);
        episode->BroadCastUpdate(0, PVNM_ITEM_UPDATED);
    }
    episode->SaveFocusable();
    episode->Release(nullptr);
}

void PlayerEngine::OnPaused(const std::shared_ptr<PlayerInstance>& instance)
{
    if (!IsCurrent(instance))
        return;
    m_nState = PLAYER_STATE_PAUSED;
    SetStatusOfCurrentEntry(PLAYLIST_STATUS_PAUSED);
    ShowButtons(PLAYER_BUTTONS_PAUSED);
}

// Releases the instance even when another is current; only the display steps depend on the answer.
void PlayerEngine::OnStopped(const std::shared_ptr<PlayerInstance>& instance)
{
    // The display belongs to the current instance only.
    if (!ReleaseInstance(instance))
        return;
    m_nState = PLAYER_STATE_STOPPED;
    // A progress step of this thread may have moved the bar after the instance rewound it.
    ShowPosition(0);
    EnableSeeking(0);
    SetStatusOfCurrentEntry(PLAYLIST_STATUS_STOPPED);
    ShowButtons(PLAYER_BUTTONS_STOPPED);
}

void PlayerEngine::OnFinished(const std::shared_ptr<PlayerInstance>& instance)
{
    if (!ReleaseInstance(instance))
        return;
    m_nState = PLAYER_STATE_STOPPED;
    EnableSeeking(0);
    // The panel is looked up anew for each step, since it may leave between two of them.
    if (const WindowUse use(this); use.PlayList() && !m_bClosed)
        use.PlayList()->OnItemFinished();
    SetStatusOfCurrentEntry(PLAYLIST_STATUS_STOPPED);
    const bool removePlayed
        = Preferences::GetCurrentPreferencesBoolValue(Setting::AutoRemovePlayedInPlaylist);
    if (const WindowUse use(this); removePlayed && use.PlayList()) {
        const EntryHold played(use.PlayList()->GetCurrentItem());
        if (played)
            use.PlayList()->RemoveItem(played);
    }
    ShowButtons(PLAYER_BUTTONS_STOPPED);
    // Holds the chosen entry beyond the WindowUse, so that PlayItem runs without keeping a leaving
    // panel waiting.
    EntryHold next;
    {
        const WindowUse use(this);
        IPlayListCtrl* playList = use.PlayList();
        if (!playList || m_bClosed)
            return;
        // With the played entry removed and shuffle off, the panel's current item is taken as it
        // stands; otherwise GetNextItem chooses. Only when that gives nothing does looping start
        // again from the first item.
        next.Reset(
            removePlayed && !Preferences::GetCurrentPreferencesBoolValue(Setting::ShufflePlaylist)
                ? playList->GetCurrentItem()
                : playList->GetNextItem(0));
        if (!next && Preferences::GetCurrentPreferencesBoolValue(Setting::LoopPlaylist))
            next.Reset(playList->GetFirstItem());
    }
    if (next)
        PlayItem(next);
}

void PlayerEngine::OnFailed(const std::shared_ptr<PlayerInstance>& instance, HRESULT code)
{
    if (!ReleaseInstance(instance))
        return;
    // A medium that broke off while it played leaves nothing playing.
    m_nState = PLAYER_STATE_STOPPED;
    EnableSeeking(0);
    // Recorded before the panel is checked, so HasLastPlayFailed answers correctly even when the
    // panel has left.
    m_nLastFailure = code;
    EntryHold current;
    {
        const WindowUse use(this);
        if (!use.PlayList() || m_bClosed)
            return;
        current.Reset(use.PlayList()->GetCurrentItem());
    }
    // The failure must be shown before PlayNext, which may move on to another item.
    if (current)
        SetStatus(current, StatusOfFailure(code));
    PlayNext();
}

void PlayerEngine::OnTimer(unsigned id)
{
    if (id == PLAYER_REAP_TIMER_ID) {
        ReapEndedInstances();
        return;
    }
    if (!GlobalResourceCtrl::IsGlobalResourceValid())
        return;
    std::shared_ptr<PlayerInstance> current = GetCurrentInstance();
    {
        // A tick can still be queued when its timer is removed; its id is then missing from the
        // set and the tick is dropped.
        RecursiveLockGuard guard(m_csLock);
        if (!m_aTimers.contains(id))
            return;
    }
    if (current && current->GetProgressTimerID() == id)
        current->ProgressTick();
}

unsigned PlayerEngine::AddTimer(unsigned periodMs)
{
    if (!GlobalResourceCtrl::IsGlobalResourceValid())
        return 0;
    unsigned id = 0;
    {
        RecursiveLockGuard guard(m_csLock);
        id = m_nNextTimerID++;
        // The id is entered before the timer starts, so that OnTimer already knows it at the first
        // tick.
        m_aTimers.insert(id);
    }
    SetThreadTimer(id, periodMs);
    return id;
}

void PlayerEngine::RemoveTimer(unsigned id)
{
    {
        RecursiveLockGuard guard(m_csLock);
        m_aTimers.remove(id);
    }
    KillThreadTimer(id);
}

// Clearing the current instance and taking its entry happen under one lock, so no other thread
// sees an instance that is current but already let go. The lock is recursive, which lets LetGo
// take it again.
bool PlayerEngine::ReleaseInstance(const std::shared_ptr<PlayerInstance>& instance)
{
    bool wasCurrent = false;
    Focusable* entry = nullptr;
    {
        RecursiveLockGuard guard(m_csLock);
        wasCurrent = m_pCurrent == instance;
        if (wasCurrent)
            m_pCurrent.reset();
        entry = LetGo(instance);
    }
    instance->PostThreadMessage(WM_QUIT);
    if (entry)
        entry->Release(nullptr);
    return wasCurrent;
}

Focusable* PlayerEngine::LetGo(const std::shared_ptr<PlayerInstance>& instance)
{
    RecursiveLockGuard guard(m_csLock);
    Focusable* entry = nullptr;
    for (InstanceSlot& slot : m_aInstances) {
        if (slot.m_pInstance != instance)
            continue;
        slot.m_bLetGo = true;
        // The slot gives up its entry only once: a second call for the same instance returns null,
        // and the reservation isn't released twice.
        entry = std::exchange(slot.m_pEntry, nullptr);
    }
    // One timer serves all instances let go; it is started by the first and runs until none is
    // waiting.
    if (!m_bReapTimerOn) {
        m_bReapTimerOn = true;
        SetThreadTimer(PLAYER_REAP_TIMER_ID, PLAYER_REAP_PERIOD_MS);
    }
    return entry;
}

void PlayerEngine::ReapEndedInstances()
{
    // Declared outside the locked block, so the instances are destroyed after the lock is given
    // up.
    std::vector<std::shared_ptr<PlayerInstance>> ended;
    {
        RecursiveLockGuard guard(m_csLock);
        bool waiting = false;
        // Runs backwards because removal shifts later slots: taking out index 2 of 3 leaves 0 and
        // 1, still to be visited, in place.
        for (qsizetype i = m_aInstances.size() - 1; i >= 0; --i) {
            InstanceSlot& slot = m_aInstances[i];
            if (!slot.m_bLetGo)
                continue;
            // Nobody else holds it and its thread is over: it can go.
            if (slot.m_pInstance.use_count() == 1 && !slot.m_pInstance->IsThreadRunning()) {
                ended.push_back(std::move(slot.m_pInstance));
                m_aInstances.removeAt(i);
            } else {
                waiting = true;
            }
        }
        // Decided under the lock that LetGo takes too: an instance let go just afterwards finds
        // the flag false and starts the timer again.
        if (!waiting) {
            m_bReapTimerOn = false;
            KillThreadTimer(PLAYER_REAP_TIMER_ID);
        }
    }
}

void PlayerEngine::EndAllInstances()
{
    CloseAllInstances();
    QList<InstanceSlot> held;
    Focusable* pending = nullptr;
    {
        RecursiveLockGuard guard(m_csLock);
        // Emptying the list under the lock makes FindHeld answer null for reports that still
        // arrive.
        held.swap(m_aInstances);
        pending = std::exchange(m_pPendingItem, nullptr);
    }
    for (InstanceSlot& slot : held) {
        slot.m_pInstance->PostThreadMessage(WM_QUIT);
        // Waits without the lock, because an ending instance may call RemoveTimer, which needs it;
        // holding it here could block both threads for good.
        slot.m_pInstance->WaitForThreadEnd();
        if (slot.m_pEntry)
            slot.m_pEntry->Release(nullptr);
    }
    if (pending)
        pending->Release(nullptr);
}

// The answer holds only for the moment of the call, as another thread may change the current
// instance once the lock is free.
bool PlayerEngine::IsCurrent(const std::shared_ptr<PlayerInstance>& instance) const
{
    RecursiveLockGuard guard(m_csLock);
    return m_pCurrent == instance;
}

std::shared_ptr<PlayerInstance> PlayerEngine::FindHeld(quint64 serial) const
{
    RecursiveLockGuard guard(m_csLock);
    for (const InstanceSlot& slot : m_aInstances) {
        // The returned reference raises the use count above 1, which keeps the instance from being
        // reaped while its report is handled.
        if (slot.m_pInstance->GetSerial() == serial)
            return slot.m_pInstance;
    }
    return nullptr;
}

Focusable* PlayerEngine::HoldEntryOf(const std::shared_ptr<PlayerInstance>& instance) const
{
    RecursiveLockGuard guard(m_csLock);
    for (const InstanceSlot& slot : m_aInstances) {
        if (slot.m_pInstance == instance && slot.m_pEntry) {
            // Reserved while the lock is still held, before another thread could take the entry
            // from the slot and release it. The caller must release it.
            slot.m_pEntry->Reserve();
            return slot.m_pEntry;
        }
    }
    return nullptr;
}
