#include "controller/LumvioStatistics.h"

void LumvioStatistics::InitializeStatistics(const QString&) { }
void LumvioStatistics::CloseStatistics() { }
int LumvioStatistics::UpdateStat(int, int)
{
    return 0;
}
void LumvioStatistics::UpdateStatistic(int) { }
long LumvioStatistics::GetTotalCount(int)
{
    return 0;
}
long LumvioStatistics::GetDailyCount(int, int)
{
    return 0;
}
double LumvioStatistics::GetAverageCount(int)
{
    return 0;
}
int LumvioStatistics::AddLastAction(int, Focusable*)
{
    return 0;
}
void LumvioStatistics::GetLastUsedFocusables(int, int, QList<Focusable*>*) { }
Focusable* LumvioStatistics::GetLastFocusableWithGUID(const QString&)
{
    return nullptr;
}
