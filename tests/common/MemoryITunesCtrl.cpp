/*
 * Runs an ITunesCtrl over a MemoryITunes by handing the factory a creator and starting the
 * controller, and undoes both on destruction. Construction, reload and shutdown share m_pCtrl;
 * when it is null, Reload returns false and the destructor skips the wait.
 */
#include "common/MemoryITunesCtrl.h"

#include "controller/ControllerCommands.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "media/ITunesCtrl.h"
#include "media/itunes/ITunesFactory.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>

MemoryITunesCtrl::MemoryITunesCtrl(ResourceController* standIn)
    : m_pLibrary(std::make_shared<MemoryITunes>())
    , m_pStandIn(standIn)
{
    if (m_pStandIn)
        GlobalResourceCtrl::DeRegisterResourceCtrl(m_pStandIn);
    // The creator captures a shared pointer of its own, not this, so it stays valid however long
    // the factory keeps it.
    const std::shared_ptr<MemoryITunes> library = m_pLibrary;
    ITunesFactory::SetCreator([library] { return library; });
    ITunesCtrl::Start();
    m_pCtrl = ITunesCtrl::GetInstance();
}

MemoryITunesCtrl::~MemoryITunesCtrl()
{
    if (m_pCtrl) {
        const QPointer<QThread> thread = m_pCtrl->GetQThread();
        m_pCtrl->CloseResourceCtrl();
        // The controller is freed on this thread once its own has ended.
        const QDeadlineTimer deadline(20000);
        // The QPointer turns null once the thread object is deleted; otherwise the wait ends after
        // 20 seconds.
        while (!thread.isNull() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ITunesFactory::SetCreator(nullptr);
    if (m_pStandIn)
        GlobalResourceCtrl::RegisterResourceCtrl(m_pStandIn);
}

bool MemoryITunesCtrl::Reload(int lastID)
{
    if (!m_pCtrl)
        return false;
    if (lastID > 0)
        m_pCtrl->UpdateLastUsedGUID(lastID);
    PANELVIEWMESSAGE reload;
    reload.m_nCommand = CMD_ITUNES_RELOAD_PLAYLISTS;
    reload.m_nFollowUpCommand = 1;
    m_pCtrl->InterpretGUICommand(&reload, nullptr);
    return m_pCtrl->RunOnControllerThread([] {}, 60000);
}
