#pragma once

#include "platform/ThreadMessage.h"
#include "player/IPlayListCtrl.h"
#include "player/IPositionSeeker.h"
#include "player/IVolumeSeeker.h"
#include "shell/LumvioFrameManager.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

#include <functional>

class Focusable;

// Stand-ins for the windows the player talks to, for its tests and its benchmark. Each
// logs what it was told and on which thread; all of them may be called from any thread.

// One call a stand-in received.
struct StandInCall {
    QString m_sWhat;
    QString m_sTitle; // the entry's title, where the call names an entry
    int m_nValue = 0;
    QThread* m_pThread = nullptr;
};

// The playlist panel: rows of playlist entries with a status, a failed mark and a
// current row, chosen the way the real panel chooses them. Its window lives on the GUI
// thread and hands graph events and fetched playlist files to the engine.
class StandInPlayList : public MessageWindow, public IPlayListCtrl {
public:
    StandInPlayList();
    ~StandInPlayList() override;

    // A new playlist entry (record kind 56) in memory, held by the panel as its row.
    Focusable* AddEntry(
        const QString& title, const QString& path, const QString& episodeKey = QString());
    // The entry Shuffle Play picks next (a random one when none is set).
    void SetShufflePick(Focusable* entry);
    // Called after each status is set, on the setting thread, without the panel's lock.
    void SetStatusHook(std::function<void(Focusable*, int)> hook);

    int StatusOf(Focusable* entry) const;
    // Every status set on the entry, in order.
    QList<int> StatusesOf(Focusable* entry) const;
    bool Contains(Focusable* entry) const;
    QList<StandInCall> Calls() const;
    int LastDuration() const;
    int DurationCalls() const;
    int GraphEvents() const;

    QPointer<QObject> GetCWnd() override { return this; }
    void SetFocusedFocusable(Focusable* record) override;

    Focusable* GetCurrentItem() override;
    Focusable* GetFirstItem() override;
    Focusable* GetLastItem() override;
    Focusable* GetNextItem(int wrap) override;
    Focusable* GetPreviousItem() override;
    bool AreAllItemsFailed() override;
    void RemoveItem(Focusable* entry) override;
    void SetItemStatus(Focusable* entry, int status) override;
    int GetRowCount() override;
    void SetDuration(int seconds) override;
    void SetPlayTime(int seconds, int minutes) override;

protected:
    void OnWindowMessage(unsigned message, WPARAM wParam, LPARAM lParam,
        std::unique_ptr<MessageRecord> record) override;

private:
    struct Row {
        Focusable* m_pEntry = nullptr;
        int m_nStatus = 0;
        bool m_bFailed = false;
    };

    // Called with the lock held.
    void SetRowStatus(Focusable* entry, int status);
    qsizetype RowOf(Focusable* entry) const;
    qsizetype ReferenceRow() const;
    void Log(const QString& what, Focusable* entry, int value);

    mutable QMutex m_lock;
    QList<Row> m_aRows;
    qsizetype m_nCurrent = -1;
    Focusable* m_pShufflePick = nullptr;
    std::function<void(Focusable*, int)> m_fStatusHook;
    QList<StandInCall> m_aCalls;
    QList<QPair<Focusable*, int>> m_aStatuses;
    int m_nDuration = -1;
    int m_nDurationCalls = 0;
    int m_nGraphEvents = 0;
};

class StandInPositionBar : public IPositionSeeker {
public:
    void RestartInfoRotation() override;
    void SetPosition(double percent) override;
    void SetSeekEnabled(int enabled) override;

    double Position() const;
    double HighestPosition() const;
    int SeekEnabled() const;

private:
    mutable QMutex m_lock;
    double m_dPosition = 0;
    double m_dHighest = 0;
    int m_nSeekEnabled = 0;
};

class StandInVolumeBar : public IVolumeSeeker {
public:
    void ShowVolume(int volume, int muted) override;
    QPair<int, int> Shown() const;

private:
    mutable QMutex m_lock;
    QPair<int, int> m_shown { -1, -1 };
};

class StandInFrameManager : public LumvioFrameManager {
public:
    QList<StandInCall> Calls() const;

protected:
    void ShowPlayerButtons(int state) override;

private:
    mutable QMutex m_lock;
    QList<StandInCall> m_aCalls;
};
