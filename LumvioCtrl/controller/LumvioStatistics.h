#pragma once

#include "LumvioCtrlExport.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <array>
#include <memory>

class ABrixDB;
class Focusable;

// The user's own usage figures: five counters (posts retrieved, read, episodes played,
// downloaded, rated) with a total and a few days of history each, and the last episodes
// played, downloaded and rated. One object, made by the main controller while it runs;
// every operation is static and does nothing without it.
class LUMVIOCTRL_EXPORT LumvioStatistics {
public:
    // Creates the object and its "LastActions" store in the folder and loads the last
    // actions.
    static void InitializeStatistics(const QString& userDataFolder);
    // Writes the changed histories and deletes the object.
    static void CloseStatistics();

    // Adds amount to the kind's total and today's count; 1 when counted.
    static int UpdateStat(int kind, int amount);
    // Writes the kind's per-day text when it changed.
    static void UpdateStatistic(int kind);
    static long GetTotalCount(int kind);
    static long GetDailyCount(int kind, int daysBack);
    static double GetAverageCount(int kind);

    // Records an action (1 played, 2 downloaded, 4 rated) on the record: 1 for a new
    // entry, 0 when an entry was refreshed or there are no statistics.
    static int AddLastAction(int actionKind, Focusable* record);
    // Appends up to count entries of the kind's list, each reserved once for the caller.
    static void GetLastUsedFocusables(int actionKind, int count, QList<Focusable*>* records);
    // The entry whose located key is the text, reserved once for the caller; or null.
    static Focusable* GetLastFocusableWithGUID(const QString& located);

    ~LumvioStatistics();
    LumvioStatistics(const LumvioStatistics&) = delete;
    LumvioStatistics& operator=(const LumvioStatistics&) = delete;

private:
    explicit LumvioStatistics(const QString& userDataFolder);

    // The per-day (flag 0) or total (flag 1) setting of a kind; -1 for another kind.
    static int GetStatCode(int kind, int total);
    // The rest run under the statistics lock.
    void LoadStatistic(int kind);
    void WriteStatistic(int kind);
    qint64 DailyCount(int kind, int daysBack);
    void LoadLastActions();
    // Refreshes size and duration of the episode's entries.
    void CheckForUpdate(Focusable* episode);
    int AddAction(int actionKind, Focusable* record);
    QList<Focusable*>* ListOf(int actionKind);

    struct History {
        QMap<QString, qint64> m_mDays;
        int m_bLoaded = 0;
        int m_bUpdated = 0;
    };
    std::array<History, 5> m_aHistories;
    std::unique_ptr<ABrixDB> m_pStore;
    QHash<QString, Focusable*> m_mLastActions;
    // Played, downloaded, rated; newest first, each entry reserved once.
    std::array<QList<Focusable*>, 3> m_aLastActions;
    int m_nSequence = 0;
};
