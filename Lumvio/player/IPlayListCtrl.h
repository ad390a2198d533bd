#pragma once

#include "framework/Focusable.h"
#include "framework/IPanel.h"

#include <memory>

class Focusable;
class PlayerVideoFrame;

// What the player needs of the playlist panel. The engine calls these on its own thread
// and on the caller's, a playback instance on its thread and on the GUI thread: an
// implementation serialises its rows itself and never waits for the GUI thread here.
// The panel's window (IIPanel::GetCWnd) receives WM_PLAYER_GRAPH_EVENT and the finished
// fetch of a playlist file.
class IPlayListCtrl : public IPanel {
public:
    // The entry (a playlist entry record) of the current row, of the first or last row;
    // null when there is none. Every entry query hands the entry reserved: the caller
    // releases it (another thread may remove the row meanwhile).
    virtual Focusable* GetCurrentItem() = 0;
    virtual Focusable* GetFirstItem() = 0;
    virtual Focusable* GetLastItem() = 0;
    // The entry after (before) the reference row, or a random one under Shuffle Play.
    virtual Focusable* GetNextItem(int wrap) = 0;
    virtual Focusable* GetPreviousItem() = 0;
    // True when every row carries the failed mark, also for an empty playlist.
    virtual bool AreAllItemsFailed() = 0;
    virtual void RemoveItem(Focusable* entry) = 0;
    // Makes the entry's row current with that status; a null entry clears the current row.
    virtual void SetItemStatus(Focusable* entry, int status) = 0;
    virtual int GetRowCount() = 0;
    // The current item's duration and elapsed time.
    virtual void SetDuration(int seconds) = 0;
    virtual void SetPlayTime(int seconds, int minutes) = 0;
    // The current item played to its end: it counts as played even when it ended before
    // the panel's count did.
    virtual void OnItemFinished() { }
    // What the main window asks of the panel: whether its video area is shown (the
    // window's layout depends on it), and the view mode it is about to switch to.
    virtual bool IsVideoAreaShown() { return false; }
    virtual void OnViewModeChanged(int /*mode*/, int /*force*/) { }
    // Move the current row one down (up) without playing it; the transport buttons use
    // them while nothing plays.
    virtual void SelectNextItem() { }
    virtual void SelectPreviousItem() { }
    // Where a playback instance puts the pictures of a video medium; null when the panel
    // shows none.
    virtual std::shared_ptr<PlayerVideoFrame> GetVideoWindow() { return nullptr; }
};

// Holds an entry that a playlist query handed over reserved, and releases it.
class EntryHold {
public:
    explicit EntryHold(Focusable* reserved = nullptr)
        : m_pEntry(reserved)
    {
    }
    ~EntryHold() { Reset(nullptr); }
    EntryHold(const EntryHold&) = delete;
    EntryHold& operator=(const EntryHold&) = delete;

    void Reset(Focusable* reserved)
    {
        if (m_pEntry)
            m_pEntry->Release(nullptr);
        m_pEntry = reserved;
    }
    operator Focusable*() const { return m_pEntry; }
    explicit operator bool() const { return m_pEntry != nullptr; }

private:
    Focusable* m_pEntry;
};
