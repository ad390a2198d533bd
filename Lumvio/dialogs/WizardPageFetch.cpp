/*
 * Start queues one request with the download engine, event picks out the network-finished message,
 * and OnRequestDone takes the request back, drops it and emits Finished. m_pRequest marks the
 * fetch that is out: it stays set after Cancel until the answer comes, so Start refuses a new
 * fetch for that long.
 */
#include "dialogs/WizardPageFetch.h"

#include "download/ComRequest.h"
#include "download/DownloadConstants.h"
#include "download/DownloadCtrlConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "platform/ThreadMessage.h"

WizardPageFetch::WizardPageFetch(QObject* page)
    : QObject(page)
{
}

WizardPageFetch::~WizardPageFetch() = default;

bool WizardPageFetch::Start(const QString& address, const QString& user, const QString& password)
{
    if (m_pRequest)
        return false;
    auto* request = new ComRequest;
    request->m_bNoActivity = 1;
    request->m_sURL = address;
    request->m_sUser = user;
    request->m_sPassword = password;
    request->m_nKind = REQUEST_KIND_FETCH;
    request->m_pNotifyWnd = this;
    request->Reserve();

    PANELVIEWMESSAGE command;
    command.m_nCommand = CMD_COM_QUEUE_REQUEST;
    command.m_nAttachedObject = reinterpret_cast<quintptr>(request);
    // Stored before the command runs, because OnRequestDone drops an answer whose request doesn't
    // match this pointer.
    m_pRequest = request;
    m_sAddress = address;
    m_bCancelled = 0;
    int handled = 0;
    if (!GlobalResourceCtrl::InterpretGUICommand(&command, &handled) && !handled) {
        // No engine: nobody else holds the request.
        m_pRequest = nullptr;
        request->m_pNotifyWnd = nullptr;
        request->Release();
        return false;
    }
    return true;
}

void WizardPageFetch::Cancel()
{
    if (!m_pRequest || m_bCancelled)
        return;
    m_bCancelled = 1;
    PANELVIEWMESSAGE command;
    command.m_nCommand = CMD_COM_CANCEL;
    command.m_nParam = 1;
    command.m_sFirstText = m_sAddress;
    int handled = 0;
    GlobalResourceCtrl::InterpretGUICommand(&command, &handled);
}

void WizardPageFetch::Abandon()
{
    if (!m_pRequest) {
        deleteLater();
        return;
    }
    Cancel();
    m_bAbandoned = 1;
    // Without a parent the page's destruction no longer deletes this object; OnRequestDone does it
    // when the answer arrives.
    setParent(nullptr);
}

bool WizardPageFetch::event(QEvent* e)
{
    if (e->type() != ThreadMessageEvent::EventType())
        return QObject::event(e);
    auto* message = static_cast<ThreadMessageEvent*>(e);
    if (message->message() == WM_NETWORK_ACTIVITY_FINISHED)
        OnRequestDone(reinterpret_cast<ComRequest*>(message->lParam()));
    return true;
}

void WizardPageFetch::OnRequestDone(ComRequest* request)
{
    if (!request)
        return;
    // Only the answer to the fetch this object holds counts.
    if (request != m_pRequest) {
        request->Release();
        return;
    }
    // Status and text are copied out before Release, after which the request may be gone. A
    // negative status is reported as 0.
    const int status = request->m_nStatus > 0 ? request->m_nStatus : 0;
    const QString text = request->m_sResponse;
    // Cleared before Finished is emitted, so a slot may call Start again on this object.
    m_pRequest = nullptr;
    request->Release();
    if (m_bAbandoned) {
        deleteLater();
        return;
    }
    if (m_bCancelled)
        return;
    emit Finished(status, text);
}
