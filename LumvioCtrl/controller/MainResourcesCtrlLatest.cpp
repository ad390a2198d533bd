#include "controller/MainResourcesCtrl.h"

void MainResourcesCtrl::UpdateLatestPosts(int, const QList<Focusable*>&) { }
void MainResourcesCtrl::GetLatestPosts(int, QList<Focusable*>*, int) { }
void MainResourcesCtrl::LoadDownloadedEpsBin() { }
void MainResourcesCtrl::LoadRatedEpsBin() { }
void MainResourcesCtrl::UpdateDownloadSettingsOfBins(int, int) { }
int MainResourcesCtrl::GetIntStatistic(int)
{
    return -1;
}
