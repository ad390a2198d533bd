/*
 * Plays the windows' side of the conversation with the player engine and keeps what was said for
 * the tests to read. The playlist answers the engine's questions about entries from its rows,
 * records the statuses it is given, and passes window messages on to the engine. The two bars and
 * the frame manager keep the values they were shown. Each object guards its data with its own
 * mutex and hands out copies; the playlist lets go of that mutex before it calls the status hook
 * or the engine, since either may call back.
 */
#include "PlayerStandIns.h"

#include "database/RelationIds.h"
#include "download/ComRequest.h"
#include "download/DownloadConstants.h"
#include "framework/Focusable.h"
#include "framework/Preferences.h"
#include "player/PlayerConstants.h"
#include "player/PlayerEngine.h"

#include <QRandomGenerator>

namespace {
constexpr int EntryTitleField = 4;

// The panel hands the engine its entries reserved.
Focusable* Held(Focusable* entry)
{
    // Callers hold the panel's lock here, so RemoveItem on another thread cannot release the entry
    // between its lookup and this reservation. Null passes through as "no entry"; otherwise the
    // receiver owes a Release.
    if (entry)
        entry->Reserve();
    return entry;
}
}

StandInPlayList::StandInPlayList() = default;

StandInPlayList::~StandInPlayList()
{
    // Comes first, while the rows still hold their entries. It is a static call, and the stress
    // test reaches it after PlayerEngine::End.
    PlayerEngine::DetachPlayListCtrl(this);
    for (const Row& row : std::as_const(m_aRows))
        row.m_pEntry->Release(nullptr);
}

Focusable* StandInPlayList::AddEntry(
    const QString& title, const QString& path, const QString& episodeKey)
{
    auto* entry = new Focusable(RELATION_PLAYLISTENTRY, nullptr);
    entry->SetFullyLoaded(1);
    // This reservation belongs to the row, and RemoveItem or the destructor gives it back. The
    // returned pointer carries none of its own, so a caller that needs the entry for longer must
    // reserve it.
    entry->Reserve();
    entry->SetValueStr(EntryTitleField, title, 1);
    entry->SetValueStr(PLAYER_ENTRY_FIELD_PATH, path, 1);
    entry->SetValueStr(PLAYER_ENTRY_FIELD_EPISODEKEY, episodeKey, 1);
    // The entry is filled before it becomes a row, so other threads never find one without its
    // title or path.
    QMutexLocker locker(&m_lock);
    m_aRows.append({ entry, 0, false });
    return entry;
}

void StandInPlayList::SetShufflePick(Focusable* entry)
{
    QMutexLocker locker(&m_lock);
    m_pShufflePick = entry;
}

void StandInPlayList::SetStatusHook(std::function<void(Focusable*, int)> hook)
{
    QMutexLocker locker(&m_lock);
    m_fStatusHook = std::move(hook);
}

int StandInPlayList::StatusOf(Focusable* entry) const
{
    QMutexLocker locker(&m_lock);
    const qsizetype row = RowOf(entry);
    // A row starts at 0, so -1 tells an entry that is not in the list from one without a status.
    return row >= 0 ? m_aRows[row].m_nStatus : -1;
}

QList<int> StandInPlayList::StatusesOf(Focusable* entry) const
{
    QMutexLocker locker(&m_lock);
    QList<int> statuses;
    // The history outlives the row, so a removed entry still has its statuses here. The reset to 0
    // that SetRowStatus gives the former current row is not part of it.
    for (const auto& [named, status] : m_aStatuses) {
        if (named == entry)
            statuses.append(status);
    }
    return statuses;
}

bool StandInPlayList::Contains(Focusable* entry) const
{
    QMutexLocker locker(&m_lock);
    return RowOf(entry) >= 0;
}

QList<StandInCall> StandInPlayList::Calls() const
{
    QMutexLocker locker(&m_lock);
    return m_aCalls;
}

int StandInPlayList::LastDuration() const
{
    QMutexLocker locker(&m_lock);
    return m_nDuration;
}

int StandInPlayList::DurationCalls() const
{
    QMutexLocker locker(&m_lock);
    return m_nDurationCalls;
}

int StandInPlayList::GraphEvents() const
{
    QMutexLocker locker(&m_lock);
    return m_nGraphEvents;
}

void StandInPlayList::SetFocusedFocusable(Focusable* record)
{
    // The base class keeps the focused record, and ReferenceRow reads it under this same lock.
    QMutexLocker locker(&m_lock);
    IPanel::SetFocusedFocusable(record);
}

Focusable* StandInPlayList::GetCurrentItem()
{
    QMutexLocker locker(&m_lock);
    return Held(m_nCurrent >= 0 ? m_aRows[m_nCurrent].m_pEntry : nullptr);
}

Focusable* StandInPlayList::GetFirstItem()
{
    QMutexLocker locker(&m_lock);
    return Held(m_aRows.isEmpty() ? nullptr : m_aRows.first().m_pEntry);
}

Focusable* StandInPlayList::GetLastItem()
{
    QMutexLocker locker(&m_lock);
    return Held(m_aRows.isEmpty() ? nullptr : m_aRows.last().m_pEntry);
}

Focusable* StandInPlayList::GetNextItem(int wrap)
{
    QMutexLocker locker(&m_lock);
    if (m_aRows.isEmpty())
        return nullptr;
    // Shuffle looks at neither the current row nor wrap, and the random choice may be the current
    // row again.
    if (Preferences::GetCurrentPreferencesBoolValue(Setting::ShufflePlaylist)) {
        // The pick is held without a reservation, so it is returned only while it is still a row;
        // until then its pointer is merely compared.
        if (m_pShufflePick && RowOf(m_pShufflePick) >= 0)
            return Held(m_pShufflePick);
        return Held(m_aRows[QRandomGenerator::global()->bounded(int(m_aRows.size()))].m_pEntry);
    }
    const qsizetype reference = ReferenceRow();
    if (reference < 0)
        return nullptr;
    // With three rows and row 2 as the reference, the answer is row 0 when wrap is set and null
    // when it is not.
    if (reference + 1 < m_aRows.size())
        return Held(m_aRows[reference + 1].m_pEntry);
    return Held(wrap ? m_aRows.first().m_pEntry : nullptr);
}

Focusable* StandInPlayList::GetPreviousItem()
{
    QMutexLocker locker(&m_lock);
    const qsizetype reference = ReferenceRow();
    if (reference < 0)
        return nullptr;
    // Going back wraps regardless of settings: from row 0 of four it gives row 3.
    return Held(m_aRows[reference > 0 ? reference - 1 : m_aRows.size() - 1].m_pEntry);
}

bool StandInPlayList::AreAllItemsFailed()
{
    QMutexLocker locker(&m_lock);
    for (const Row& row : std::as_const(m_aRows)) {
        if (!row.m_bFailed)
            return false;
    }
    // An empty list also counts as all failed.
    return true;
}

void StandInPlayList::RemoveItem(Focusable* entry)
{
    QMutexLocker locker(&m_lock);
    // Logged before the lookup, so calls for entries that are not in the list show up too, and
    // before the release below, because the log reads the entry's title.
    Log(QStringLiteral("RemoveItem"), entry, 0);
    const qsizetype row = RowOf(entry);
    if (row < 0)
        return;
    // With four rows and row 2 current, removing row 0 makes the current index 1, and removing row
    // 2 leaves it at 2, the former row 3. If row 3 is current and removed, the index drops to 2.
    m_aRows.removeAt(row);
    // The row that takes the removed one's place becomes current.
    if (row == m_nCurrent)
        m_nCurrent = m_aRows.isEmpty() ? -1 : std::min(row, m_aRows.size() - 1);
    else if (row < m_nCurrent)
        --m_nCurrent;
    // This may be the last reservation, so the entry must not be used after it.
    entry->Release(nullptr);
}

void StandInPlayList::SetItemStatus(Focusable* entry, int status)
{
    // The hook is copied under the lock and run without it, so it can call the panel's getters;
    // the mutex is not recursive and would deadlock.
    std::function<void(Focusable*, int)> hook;
    {
        QMutexLocker locker(&m_lock);
        hook = m_fStatusHook;
    }
    // The hook runs before the status is recorded: a test that waits for the status then
    // also sees what the hook noted about it.
    if (hook)
        hook(entry, status);
    QMutexLocker locker(&m_lock);
    SetRowStatus(entry, status);
}

void StandInPlayList::SetRowStatus(Focusable* entry, int status)
{
    Log(QStringLiteral("SetItemStatus"), entry, status);
    m_aStatuses.append({ entry, status });
    const qsizetype row = entry ? RowOf(entry) : -1;
    // A null entry means that nothing is current. The former row keeps its last status, and the
    // navigation falls back to the focused record.
    if (!entry) {
        m_nCurrent = -1;
        return;
    }
    if (row < 0)
        return;
    if (m_nCurrent >= 0 && m_nCurrent != row)
        m_aRows[m_nCurrent].m_nStatus = 0;
    m_nCurrent = row;
    m_aRows[row].m_nStatus = status;
    // Other statuses leave the failed mark alone, as does the reset to 0 above, so
    // AreAllItemsFailed still counts a row after playback has moved on.
    if (status == PLAYLIST_STATUS_PLAYING)
        m_aRows[row].m_bFailed = false;
    else if (status > PLAYLIST_STATUS_STREAMING)
        m_aRows[row].m_bFailed = true;
}

int StandInPlayList::GetRowCount()
{
    QMutexLocker locker(&m_lock);
    return int(m_aRows.size());
}

void StandInPlayList::SetDuration(int seconds)
{
    QMutexLocker locker(&m_lock);
    Log(QStringLiteral("SetDuration"), nullptr, seconds);
    m_nDuration = seconds;
    ++m_nDurationCalls;
}

void StandInPlayList::SetPlayTime(int seconds, int minutes)
{
    QMutexLocker locker(&m_lock);
    // Seconds come first in the arguments; the log holds the total, so (5, 2) is logged as 125.
    Log(QStringLiteral("SetPlayTime"), nullptr, minutes * 60 + seconds);
}

void StandInPlayList::OnWindowMessage(
    unsigned message, WPARAM, LPARAM lParam, std::unique_ptr<MessageRecord>)
{
    if (message == WM_PLAYER_GRAPH_EVENT) {
        {
            // The lock covers the counter alone, because the panel methods the engine may call in
            // response take it again. The event is counted even when there is no engine.
            QMutexLocker locker(&m_lock);
            ++m_nGraphEvents;
        }
        if (PlayerEngine* engine = PlayerEngine::GetEngine())
            engine->HandleGraphEvents();
    } else if (message == WM_NETWORK_ACTIVITY_FINISHED) {
        auto* request = reinterpret_cast<ComRequest*>(lParam);
        if (PlayerEngine* engine = PlayerEngine::GetEngine())
            engine->OpenAsx(request->m_sResponse);
        // The message brings a reservation on the request, given back whether or not an engine
        // took the response, and only after the response was read.
        request->Release();
    }
}

qsizetype StandInPlayList::RowOf(Focusable* entry) const
{
    for (qsizetype i = 0; i < m_aRows.size(); ++i) {
        if (m_aRows[i].m_pEntry == entry)
            return i;
    }
    return -1;
}

qsizetype StandInPlayList::ReferenceRow() const
{
    // Gives -1 when nothing is current and the focused record is not a row.
    return m_nCurrent >= 0 ? m_nCurrent : RowOf(GetFocusedFocusable());
}

void StandInPlayList::Log(const QString& what, Focusable* entry, int value)
{
    // The title is copied at the time of the call, so the record stays readable after the entry is
    // gone.
    m_aCalls.append({ what, entry ? entry->GetFieldString(EntryTitleField, 0) : QString(), value,
        QThread::currentThread() });
}

void StandInPositionBar::RestartInfoRotation() { }

void StandInPositionBar::SetPosition(double percent)
{
    QMutexLocker locker(&m_lock);
    m_dPosition = percent;
    // Keeps the furthest point reached, even after the position has gone back to the start.
    m_dHighest = std::max(m_dHighest, percent);
}

void StandInPositionBar::SetSeekEnabled(int enabled)
{
    QMutexLocker locker(&m_lock);
    m_nSeekEnabled = enabled;
}

double StandInPositionBar::Position() const
{
    QMutexLocker locker(&m_lock);
    return m_dPosition;
}

double StandInPositionBar::HighestPosition() const
{
    QMutexLocker locker(&m_lock);
    return m_dHighest;
}

int StandInPositionBar::SeekEnabled() const
{
    QMutexLocker locker(&m_lock);
    return m_nSeekEnabled;
}

void StandInVolumeBar::ShowVolume(int volume, int muted)
{
    QMutexLocker locker(&m_lock);
    m_shown = { volume, muted };
}

QPair<int, int> StandInVolumeBar::Shown() const
{
    QMutexLocker locker(&m_lock);
    return m_shown;
}

void StandInFrameManager::ShowPlayerButtons(int state)
{
    // The base class runs first and without the lock, so a test that sees the record knows that
    // the base call has returned. The name recorded below differs from the method's, and tests
    // must look for the recorded one.
    LumvioFrameManager::ShowPlayerButtons(state);
    QMutexLocker locker(&m_lock);
    m_aCalls.append(
        { QStringLiteral("SetPlayerButtonsState"), QString(), state, QThread::currentThread() });
}

QList<StandInCall> StandInFrameManager::Calls() const
{
    QMutexLocker locker(&m_lock);
    return m_aCalls;
}
