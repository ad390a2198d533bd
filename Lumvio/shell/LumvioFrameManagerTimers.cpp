// The frame manager's timers: the status line, the free-space watchdog and the periodic
// save of the settings.
#include "shell/LumvioFrameManager.h"

#include "database/GlobalRelationsCtrl.h"
#include "database/RelationIds.h"
#include "download/CommunicationCtrl.h"
#include "framework/BackgroundWork.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/Preferences.h"
#include "platform/MessageBox.h"
#include "shell/ShellConstants.h"

#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {
double g_dTimerScale = 1.0;
std::function<void()> g_fnPauseDownloads;

int Scaled(int period)
{
    return std::max(1, int(std::lround(period * g_dTimerScale)));
}

int Statistic(int controller, int key, bool* found)
{
    const GlobalResourceCtrl::ControllerHold owner(controller);
    *found = bool(owner);
    return owner ? owner->GetIntStatistic(key) : 0;
}

}

void LumvioFrameManager::SetTimerScale(double scale)
{
    g_dTimerScale = scale > 0 ? scale : 1.0;
}

void LumvioFrameManager::SetDownloadPauserForTesting(std::function<void()> pauser)
{
    g_fnPauseDownloads = std::move(pauser);
}

void LumvioFrameManager::StartFrameTimers()
{
    auto makeTimer = [this](int period, void (LumvioFrameManager::*handler)()) {
        auto* timer = new QTimer(this);
        timer->setInterval(Scaled(period));
        connect(timer, &QTimer::timeout, this, handler);
        return timer;
    };
    m_pFeedCheckTimer = makeTimer(FRAME_STATUS_PERIOD, &LumvioFrameManager::OnFeedCheckTimer);
    m_pRemoteMediaTimer = makeTimer(FRAME_STATUS_PERIOD, &LumvioFrameManager::OnRemoteMediaTimer);
    m_pFreeSpaceTimer = makeTimer(FRAME_FREE_SPACE_PERIOD, &LumvioFrameManager::OnFreeSpaceTimer);
    m_pSaveSettingsTimer
        = makeTimer(FRAME_SAVE_SETTINGS_PERIOD, &LumvioFrameManager::OnSaveSettingsTimer);
    connect(BackgroundWork::Instance(), &BackgroundWork::WorkChanged, this,
        &LumvioFrameManager::OnBackgroundWork);
    // Work queued before the window was made is found by a first round.
    m_pFeedCheckTimer->start();
    m_pFreeSpaceTimer->start();
    m_pSaveSettingsTimer->start();
}

void LumvioFrameManager::OnBackgroundWork()
{
    if (!m_pFeedCheckTimer->isActive() && !m_pRemoteMediaTimer->isActive())
        m_pFeedCheckTimer->start();
    if (!m_pFreeSpaceTimer->isActive())
        m_pFreeSpaceTimer->start();
}

void LumvioFrameManager::OnFeedCheckTimer()
{
    bool found = false;
    const int running = Statistic(RCID_DOWNLOADS, DOWNLOAD_STAT_SYNCHS_RUNNING, &found);
    const int queued = Statistic(RCID_DOWNLOADS, DOWNLOAD_STAT_SYNCHS_QUEUED, &found);
    if (found && (running != m_nShownSynchsRunning || queued != m_nShownSynchsQueued)) {
        m_nShownSynchsRunning = running;
        m_nShownSynchsQueued = queued;
        // Queued checks count too: three waiting and none running are still checks.
        const int checks = running + queued;
        SetStatusText(checks > 0
                ? QStringLiteral("Checking %1 subscriptions for updates").arg(checks)
                : QString());
    }
    m_pFeedCheckTimer->stop();
    m_pRemoteMediaTimer->start();
}

void LumvioFrameManager::OnRemoteMediaTimer()
{
    bool found = false;
    const int checks = Statistic(RCID_SUBSCRIPTIONS, SUBSCRIPTIONS_STAT_REMOTE_CHECKS, &found);
    const bool changed = found && checks != m_nShownRemoteChecks;
    if (changed) {
        m_nShownRemoteChecks = checks;
        if (checks > 0)
            SetStatusText(QStringLiteral("Checking %1 for Remote Media").arg(checks));
    }
    m_pRemoteMediaTimer->stop();
    // The pair rests once a round found the remote-media count as shown and no feed check
    // under way or still on the line; a queued or started check wakes it.
    const int running = Statistic(RCID_DOWNLOADS, DOWNLOAD_STAT_SYNCHS_RUNNING, &found);
    const int queued = Statistic(RCID_DOWNLOADS, DOWNLOAD_STAT_SYNCHS_QUEUED, &found);
    if (!changed && running + queued == 0 && m_nShownSynchsRunning + m_nShownSynchsQueued == 0)
        return;
    m_pFeedCheckTimer->start();
}

void LumvioFrameManager::OnFreeSpaceTimer()
{
    CheckFreeSpace();
    // Only downloads fill the disk, and only a freeze waits for space to come back: with
    // neither the watchdog rests until the next queued download.
    bool found = false;
    const int downloads = Statistic(RCID_DOWNLOADS, DOWNLOAD_STAT_DOWNLOADS_RUNNING, &found)
        + Statistic(RCID_DOWNLOADS, DOWNLOAD_STAT_DOWNLOADS_QUEUED, &found);
    if (downloads == 0 && !GlobalRelationsCtrl::IsAllActivitiesFreezed())
        m_pFreeSpaceTimer->stop();
}

void LumvioFrameManager::CheckFreeSpace()
{
    const int threshold = Preferences::GetCurrentPreferencesIntValue(Setting::FreeSpaceThreshold);
    if (threshold < 1) {
        CheckDataDriveSpace();
        return;
    }
    const int free = CommunicationCtrl::FreeSpaceInMB(CommunicationCtrl::FreeSpacePath());
    if (free == -1 || free > threshold) {
        CheckDataDriveSpace();
        return;
    }
    FreezeForSpace(CommunicationCtrl::NoSpaceMessage(CommunicationCtrl::FreeSpacePath()));
}

void LumvioFrameManager::CheckDataDriveSpace()
{
    if (CommunicationCtrl::IsDataSpaceEnough()) {
        GlobalRelationsCtrl::FreezeAllActivities(0);
        return;
    }
    FreezeForSpace(CommunicationCtrl::NoDataSpaceMessage(GlobalResourceCtrl::GetGlobalLumPath()));
}

void LumvioFrameManager::FreezeForSpace(const QString& warning)
{
    // A second low reading finds the freeze and stays silent, also while the box of the
    // first waits for the user and the timers go on.
    if (GlobalRelationsCtrl::IsAllActivitiesFreezed())
        return;
    GlobalRelationsCtrl::FreezeAllActivities(1);
    CommunicationCtrl::WatchFreeze();
    if (g_fnPauseDownloads)
        g_fnPauseDownloads();
    else if (const GlobalResourceCtrl::ControllerHold held(RCID_DOWNLOADS);
             auto* downloads = dynamic_cast<CommunicationCtrl*>(held.Get()))
        downloads->PauseAllDownloads();
    LumMessageBox(warning, QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
}

void LumvioFrameManager::OnSaveSettingsTimer()
{
    if (GlobalResourceCtrl::IsRavlinClosing())
        return;
    Preferences* settings = Preferences::GetCurrentPreferences();
    if (settings && settings->NeedToSave())
        settings->SaveFocusable();
}
