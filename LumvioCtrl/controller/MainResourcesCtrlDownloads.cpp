// Episode downloads handed to the download controller, and their completion.
#include "controller/MainResourcesCtrl.h"
#include "download/ComRequest.h"
#include "framework/Focusable.h"

bool MainResourcesCtrl::AddDownloadInFlight(const QString& address, Focusable* episode)
{
    QMutexLocker guard(&m_csDownloadsInFlight);
    if (m_mDownloadsInFlight.contains(address))
        return false;
    m_mDownloadsInFlight.insert(address, episode);
    return true;
}

void MainResourcesCtrl::RemoveDownloadInFlight(const QString& address, Focusable* episode)
{
    QMutexLocker guard(&m_csDownloadsInFlight);
    if (m_mDownloadsInFlight.remove(address))
        return;
    for (auto it = m_mDownloadsInFlight.begin(); it != m_mDownloadsInFlight.end(); ++it) {
        if (it.value() == episode) {
            m_mDownloadsInFlight.erase(it);
            return;
        }
    }
}

int MainResourcesCtrl::IsDownloadInFlight(const QString& address)
{
    QMutexLocker guard(&m_csDownloadsInFlight);
    return m_mDownloadsInFlight.contains(address) ? 1 : 0;
}

void MainResourcesCtrl::OnEpisodeDownloadFinished(ComRequest* request)
{
    request->Release();
}
