#include "media/ITunesCtrl.h"

#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "items/PlayListItem.h"
#include "media/ITunesCtrlRecords.h"
#include "media/itunes/ITunesFactory.h"
#include "media/itunes/IiTunes.h"
#include "platform/GuiThread.h"
#include "platform/Locks.h"
#include "platform/MessageBox.h"
#include "posts/PostCtrl.h"

#include <QCoreApplication>
#include <QMutex>

using namespace ITunesConstants;

namespace {

std::atomic<ITunesCtrl*> g_pInstance { nullptr };
QMutex g_StartLock;

} // namespace

ITunesCtrl::ITunesCtrl() = default;

ITunesCtrl::~ITunesCtrl()
{
    ITunesCtrl* self = this;
    g_pInstance.compare_exchange_strong(self, nullptr);
    PostThreadMessage(WM_QUIT);
    WaitForThreadEnd();
}

void ITunesCtrl::Start()
{
    QMutexLocker locker(&g_StartLock);
    if (g_pInstance.load())
        return;
    auto* controller = new ITunesCtrl;
    controller->SetResourceControllerID(RCID_ITUNES);
    controller->SetThreadResource(controller);
    controller->SetFirstValidIDForGUID(FirstRecordID);
    controller->UpdateLastUsedGUID(FirstRecordID);
    if (!controller->StartThread()) {
        delete controller;
        LumMessageBox(QStringLiteral("Couldn't start Lumvio iTunes Controller! Please report "
                                     "this incident."),
            QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
        return;
    }
    g_pInstance = controller;
    // The thread cannot free the object it runs on: once its loop has ended, the
    // application thread does.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QObject::connect(
            controller->GetQThread(), &QThread::finished, app, [controller] { delete controller; },
            Qt::QueuedConnection);
    }
    // Registered before this returns, so that a command sent right after Start (the
    // reload when iPod support is switched on) finds the controller.
    GlobalResourceCtrl::RegisterResourceCtrl(controller);
}

ITunesCtrl* ITunesCtrl::GetInstance()
{
    return g_pInstance.load();
}

bool ITunesCtrl::InitInstance()
{
    m_bPlayListsLoaded = 0;
    SetThreadTimer(DeviceCheckTimerID, DeviceCheckIntervalMs);
    return true;
}

void ITunesCtrl::ExitInstance()
{
    KillThreadTimer(DeviceCheckTimerID);
    // Whatever closing left behind is let go of on the thread that made it.
    UnAdviseITunesInterface();
    {
        ResourceLock lock(this);
        m_pITunes.reset();
    }
    GlobalResourceCtrl::DeRegisterResourceCtrl(this);
}

void ITunesCtrl::OnThreadMessage(
    unsigned message, WPARAM wParam, LPARAM lParam, std::unique_ptr<MessageRecord> record)
{
    // A store the work calls into may pump this thread's messages: what arrives meanwhile
    // waits its turn, so that commands run one at a time and in posting order.
    if (m_bHandling) {
        m_aDeferred.push_back({ message, wParam, lParam, std::move(record), {} });
        return;
    }
    m_bHandling = true;
    HandleThreadMessage(message, wParam, record.get());
    record.reset();
    while (!m_aDeferred.empty()) {
        Deferred next = std::move(m_aDeferred.front());
        m_aDeferred.pop_front();
        if (next.m_fnWork)
            next.m_fnWork();
        else
            HandleThreadMessage(next.m_nMessage, next.m_wParam, next.m_pRecord.get());
    }
    m_bHandling = false;
}

void ITunesCtrl::RunHandedWork(std::function<void()> work)
{
    if (m_bHandling) {
        m_aDeferred.push_back({ 0, 0, 0, nullptr, std::move(work) });
        return;
    }
    work();
}

void ITunesCtrl::HandleThreadMessage(unsigned message, WPARAM wParam, MessageRecord* record)
{
    switch (message) {
    case WM_TIMER:
        if (unsigned(wParam) == DeviceCheckTimerID)
            CheckDevice();
        return;
    case WM_ITUNES_COMMAND:
        if (auto* command = dynamic_cast<ITunesCommandRecord*>(record))
            OnApplyCommand(command->Take());
        return;
    default:
        return;
    }
}

void ITunesCtrl::LoadResources(const QString& runningPath)
{
    if (GetLoadStatus(1))
        return;
    SetRunningPath(runningPath);
    SetLoaded(1);
}

void ITunesCtrl::CloseResourceCtrl()
{
    ITunesCtrl* self = this;
    g_pInstance.compare_exchange_strong(self, nullptr);
    if (!RunOnControllerThread([this] { CloseOnThread(); }, CloseWaitMs))
        CloseOnThread();
}

void ITunesCtrl::CloseOnThread()
{
    // The registry marks every controller closed before it asks each to close: the
    // closing work runs once all the same.
    if (m_bCloseDone.exchange(1))
        return;
    KillThreadTimer(DeviceCheckTimerID);
    ResourceController::CloseResourceCtrl();
    UnAdviseITunesInterface();
    QList<Focusable*> nodes;
    {
        ResourceLock lock(this);
        nodes = GetFocusables();
        m_mPlayListsByID.clear();
        m_mPlayListsByITunesID.clear();
        m_mPlayListsByTitle.clear();
        m_mTitlesByPlayList.clear();
    }
    for (Focusable* node : nodes) {
        if (auto* item = dynamic_cast<PlayListItem*>(node)) {
            if (PostCtrl* store = item->GetPostCtrl(1))
                store->CloseResourceCtrl();
        }
        if (DeRegisterFocusable(node, nullptr, 0))
            node->Release(nullptr);
    }
    Release();
}

// ---- The connection ----

std::shared_ptr<IiTunes> ITunesCtrl::Application()
{
    ResourceLock lock(this);
    return m_pITunes;
}

int ITunesCtrl::IsConnected()
{
    return Application() ? 1 : 0;
}

int ITunesCtrl::AdviseITunesInterface()
{
    if (Application())
        return 1;
    std::shared_ptr<IiTunes> app = ITunesFactory::CreateITunes();
    if (!app)
        return 0;
    {
        ResourceLock lock(this);
        m_pITunes = app;
    }
    m_EventHandler.m_pITunesCtrl = this;
    quint32 cookie = 0;
    if (Failed(app->Advise(&m_EventHandler, cookie)))
        return 0;
    m_dwAdviseCookie = cookie;
    m_bAdvised = true;
    return 1;
}

int ITunesCtrl::UnAdviseITunesInterface()
{
    const std::shared_ptr<IiTunes> app = Application();
    if (!app || !m_bAdvised)
        return 0;
    const HRESULT hr = app->Unadvise(m_dwAdviseCookie);
    m_bAdvised = false;
    {
        ResourceLock lock(this);
        m_pITunes.reset();
    }
    return Succeeded(hr) ? 1 : 0;
}

void ITunesCtrl::EnableITunesSupport()
{
    LoadCurrentPlayLists(1);
}

void ITunesCtrl::DisableITunesSupport()
{
    RemoveAllPlayLists();
    // The sink is disconnected first: an application still held elsewhere would otherwise
    // keep calling it.
    const std::shared_ptr<IiTunes> app = Application();
    if (app && m_bAdvised)
        app->Unadvise(m_dwAdviseCookie);
    m_bAdvised = false;
    m_dwAdviseCookie = 0;
    ResourceLock lock(this);
    m_pITunes.reset();
}

void ITunesCtrl::CheckDevice()
{
    // The application raises OnQuittingEvent to the sink when its device has gone.
    if (const std::shared_ptr<IiTunes> app = Application())
        app->CheckConnection();
}

void ITunesCtrl::TellPanels(unsigned message, int kind, Focusable* record)
{
    GlobalResourceCtrl::SendRC2PanelMessage(this, message, kind, record);
}
