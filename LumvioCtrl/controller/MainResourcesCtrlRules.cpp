#include "controller/MainResourcesCtrl.h"

void MainResourcesCtrl::LoadCustomizedCommandsForNewEpisodes() { }
void MainResourcesCtrl::LoadCustomizedCommandsForDownloadedEpisodes() { }
void MainResourcesCtrl::CheckForRunCommandForNewEpisode(const QString&) { }
void MainResourcesCtrl::CheckForRunCommandForDownloadedEpisode(PodcastItem*) { }
void MainResourcesCtrl::CheckForExportDirForDownloadedEpisode(const QString&) { }
int MainResourcesCtrl::CheckForAddToPlayListForDownloadedEpisode(const QString&)
{
    return 0;
}
void MainResourcesCtrl::PlayNotifSoundForNewEpisode() { }
void MainResourcesCtrl::PlayNotifSoundForDownloadedEpisode() { }
bool MainResourcesCtrl::StartUserCommand(
    const QString&, const QHash<QString, QString>&, const QStringList&)
{
    return false;
}
