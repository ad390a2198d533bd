#pragma once

#include "LumvioCtrlExport.h"

#include <QList>
#include <QString>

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
};
