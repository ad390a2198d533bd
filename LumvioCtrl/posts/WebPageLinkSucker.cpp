#include "posts/WebPageLinkSucker.h"

#include "database/RelationIds.h"
#include "download/ComRequest.h"
#include "download/DownloadConstants.h"
#include "download/DownloadCtrlConstants.h"
#include "framework/BackgroundWork.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "items/RecordHold.h"
#include "media/SoundCtrl.h"
#include "platform/ThreadMessage.h"
#include "posts/PostCtrl.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPointer>

#include <atomic>

namespace {

// Guards the instance pointer against the statistic's readers on other threads.
QMutex g_instanceLock;
WebPageLinkSucker* g_pInstance = nullptr;
std::atomic<int> g_nPageTimeoutMs { LINKSUCKER_PAGE_TIMEOUT_MS };

// The controller of the post store that holds the post (empty when there is none), held
// while in use.
GlobalResourceCtrl::ControllerHold StoreOf(Focusable* post)
{
    return GlobalResourceCtrl::ControllerHold(post->GetSourceResourceControllerID());
}

} // namespace

// Takes the engine's completions for a checker. Once the checker is gone it gives each
// remaining one back and goes itself with the last.
class LinkSuckerRelay : public MessageWindow {
public:
    explicit LinkSuckerRelay(WebPageLinkSucker* owner)
        : m_pOwner(owner)
    {
    }
    void Expect() { ++m_nOutstanding; }
    void Detach()
    {
        m_pOwner = nullptr;
        if (m_nOutstanding == 0)
            delete this;
    }

protected:
    void OnWindowMessage(
        unsigned message, WPARAM, LPARAM lParam, std::unique_ptr<MessageRecord>) override
    {
        auto* request = reinterpret_cast<ComRequest*>(lParam);
        if (message != WM_NETWORK_ACTIVITY_FINISHED || !request)
            return;
        --m_nOutstanding;
        if (m_pOwner) {
            m_pOwner->DocumentComplete(request);
            return;
        }
        request->Release();
        if (m_nOutstanding <= 0)
            deleteLater();
    }

private:
    WebPageLinkSucker* m_pOwner;
    int m_nOutstanding = 0;
};

WebPageLinkSucker::WebPageLinkSucker()
    : m_pRelay(new LinkSuckerRelay(this))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &WebPageLinkSucker::OnPageTimeout);
    QMutexLocker locker(&g_instanceLock);
    g_pInstance = this;
}

WebPageLinkSucker::~WebPageLinkSucker()
{
    {
        QMutexLocker locker(&g_instanceLock);
        if (g_pInstance == this)
            g_pInstance = nullptr;
    }
    StopNavigation();
    QList<QueuedPost> queue;
    {
        RecursiveLockGuard guard(m_csLock);
        queue.swap(m_aQueue);
    }
    // The marks go when the stores load again; nothing is written while closing.
    for (const QueuedPost& queued : std::as_const(queue)) {
        if (queued.m_bHeld)
            queued.m_pPost->Release(nullptr);
    }
    ReleaseCurrentPost();
    m_pRelay->Detach();
}

WebPageLinkSucker* WebPageLinkSucker::GetInstance()
{
    QMutexLocker locker(&g_instanceLock);
    return g_pInstance;
}

int WebPageLinkSucker::GetQueueStatistic()
{
    QMutexLocker locker(&g_instanceLock);
    return g_pInstance ? g_pInstance->GetQueueLength() + 1 : 0;
}

void WebPageLinkSucker::SetPageTimeout(int milliseconds)
{
    g_nPageTimeoutMs = milliseconds;
}

int WebPageLinkSucker::GetPageTimeout()
{
    return g_nPageTimeoutMs;
}

int WebPageLinkSucker::Create(QObject* parent)
{
    if (parent)
        setParent(parent);
    return 1;
}

int WebPageLinkSucker::IsBusy()
{
    RecursiveLockGuard guard(m_csLock);
    return m_bBusy;
}

int WebPageLinkSucker::GetQueueLength()
{
    RecursiveLockGuard guard(m_csLock);
    return int(m_aQueue.size());
}

void WebPageLinkSucker::CheckWebPage(Focusable* post)
{
    if (!post || post->IsFocusableDeleted())
        return;
    {
        RecursiveLockGuard guard(m_csLock);
        if (post == m_pCurrentPost)
            return;
        for (const QueuedPost& queued : std::as_const(m_aQueue)) {
            if (queued.m_pPost == post)
                return;
        }
        // A post its store or another holder keeps is held here too, so that deleting
        // it meanwhile leaves it readable; one nobody keeps stays its caller's.
        const bool held = post->GetOriginedResourceControllerID() != -1 || post->IsInUse();
        if (held)
            post->Reserve();
        m_aQueue.append({ post, held });
    }
    BackgroundWork::Changed();
    post->ReSetFocusableStatus(EPISODE_STATUS_WEB_PAGE, 0);
    const QPointer<WebPageLinkSucker> self(this);
    post->BroadCastUpdate(0, PVNM_ITEM_UPDATED);
    if (self)
        CheckQueue();
}

void WebPageLinkSucker::CheckQueue()
{
    // A call from a handler that a post's end ran comes back here: this loop goes on.
    if (m_bInCheckQueue)
        return;
    const QPointer<WebPageLinkSucker> self(this);
    m_bInCheckQueue = true;
    for (;;) {
        {
            RecursiveLockGuard guard(m_csLock);
            if (m_bBusy || m_aQueue.isEmpty())
                break;
            const QueuedPost next = m_aQueue.takeFirst();
            m_pCurrentPost = next.m_pPost;
            m_bCurrentHeld = next.m_bHeld;
            m_bBusy = 1;
        }
        // The remote-media count fell: the status line shows it.
        BackgroundWork::Changed();
        if (StartPost())
            break;
        EndPost(QString());
        if (!self)
            return;
    }
    m_bInCheckQueue = false;
}

bool WebPageLinkSucker::StartPost()
{
    Focusable* post = m_pCurrentPost;
    m_aFrames.clear();
    m_aFetched.clear();
    m_nFramesFetched = 0;
    if (post->IsFocusableDeleted())
        return false;
    m_pCurrentLoad = std::make_unique<RecordHold>(post);
    // Only web pages are fetched: another scheme ends the check at once.
    const QString address = post->GetFieldString(POST_LINK, 0).trimmed();
    if (!SoundCtrl::IsHttpAddress(address))
        return false;
    return Navigate(address, 0);
}

bool WebPageLinkSucker::Navigate(const QString& address, int depth)
{
    auto* request = new ComRequest;
    request->m_nKind = REQUEST_KIND_FETCH;
    request->m_sURL = address;
    request->m_pNotifyWnd = m_pRelay;
    request->m_nMaxBodyBytes = LINKSUCKER_MAX_PAGE_BYTES;
    request->Reserve(); // the completion's
    request->Reserve(); // ours, while the fetch is in work
    m_pRequest = request;
    m_sCurrentAddress = address;
    m_nCurrentDepth = depth;
    m_aFetched.insert(address);
    m_timer.start(GetPageTimeout());
    PANELVIEWMESSAGE message;
    message.m_nCommand = CMD_COM_QUEUE_REQUEST;
    message.m_nAttachedObject = reinterpret_cast<quintptr>(request);
    // The engine answers a request it turns away (one on an address in work) through
    // the completion as well, and then says it took nothing.
    if (GlobalResourceCtrl::InterpretGUICommand(&message, nullptr)
        || GlobalResourceCtrl::ControllerHold(RCID_DOWNLOADS)) {
        m_pRelay->Expect();
        return true;
    }
    m_timer.stop();
    m_pRequest = nullptr;
    request->Release();
    request->Release();
    return false;
}

void WebPageLinkSucker::DocumentComplete(ComRequest* request)
{
    if (!request)
        return;
    if (request != m_pRequest) {
        // A fetch given up before (stopped, timed out): its end changes nothing.
        request->Release();
        return;
    }
    m_timer.stop();
    m_pRequest = nullptr;
    const bool read
        = !request->m_bCancelled && request->m_nStatus >= 200 && request->m_nStatus < 300;
    const QString text = read ? request->m_sResponse : QString();
    // A page moved by a redirect: its relative links point from where it was found.
    if (read && !request->m_sAnsweredURL.isEmpty())
        m_sCurrentAddress = request->m_sAnsweredURL;
    request->Release();
    request->Release();
    if (!read) {
        NextFrameOrEnd();
        return;
    }
    ProcessCompleteDocument(text);
}

void WebPageLinkSucker::ProcessCompleteDocument(const QString& text)
{
    const PageLinks found = findObjectTag(text, m_sCurrentAddress);
    if (!found.m_aLinks.isEmpty()) {
        StopNavigation();
        EndPost(found.m_aLinks.first());
        return;
    }
    if (m_nCurrentDepth < LINKSUCKER_MAX_FRAME_DEPTH) {
        // Depth first, in document order: a frame's own frames come before its siblings.
        QList<Frame> frames;
        for (const QString& address : found.m_aFrames)
            frames.append({ address, m_nCurrentDepth + 1 });
        m_aFrames = frames + m_aFrames;
    }
    NextFrameOrEnd();
}

void WebPageLinkSucker::NextFrameOrEnd()
{
    while (!m_aFrames.isEmpty() && m_nFramesFetched < LINKSUCKER_MAX_FRAMES) {
        const Frame frame = m_aFrames.takeFirst();
        if (m_aFetched.contains(frame.m_sAddress))
            continue;
        ++m_nFramesFetched;
        if (Navigate(frame.m_sAddress, frame.m_nDepth))
            return;
    }
    m_aFrames.clear();
    EndPost(QString());
}

void WebPageLinkSucker::EndPost(const QString& link)
{
    const QPointer<WebPageLinkSucker> self(this);
    Focusable* post = m_pCurrentPost;
    if (post && !post->IsFocusableDeleted()) {
        const bool enclosureGiven
            = !link.isEmpty() && post->GetFieldString(POST_ENCLOSURE, 0).isEmpty();
        if (enclosureGiven) {
            const GlobalResourceCtrl::ControllerHold held = StoreOf(post);
            if (auto* store = dynamic_cast<PostCtrl*>(held.Get()))
                store->SetFoundEnclosure(post, link);
            else
                post->SetValueStr(POST_ENCLOSURE, link, 1);
        }
        post->ReSetFocusableStatus(0, EPISODE_STATUS_WEB_PAGE);
        if (enclosureGiven)
            post->SaveFocusable();
        post->BroadCastUpdate(0, PVNM_ITEM_UPDATED);
        // The post stays held by us until it is let go below; this object may be gone.
        if (!self)
            return;
        if (enclosureGiven && !post->IsFocusableDeleted())
            ApplyChannelRules(post);
        if (!self)
            return;
    }
    ReleaseCurrentPost();
    {
        RecursiveLockGuard guard(m_csLock);
        m_bBusy = 0;
    }
    CheckQueue();
}

void WebPageLinkSucker::ApplyChannelRules(Focusable* post)
{
    const GlobalResourceCtrl::ControllerHold held = StoreOf(post);
    auto* store = dynamic_cast<PostCtrl*>(held.Get());
    if (!store || !store->m_pOwnerItem
        || store->m_pOwnerItem->GetTreeItemType() != TREETYPE_CHANNEL)
        return;
    auto* channel = dynamic_cast<ChannelItem*>(store->m_pOwnerItem);
    if (!channel)
        return;
    const UseHold hold(channel);
    QList<Focusable*> posts { post };
    channel->ApplyFunctionsForNewEpisodes(&posts);
}

void WebPageLinkSucker::ReleaseCurrentPost()
{
    Focusable* post = nullptr;
    bool held = false;
    {
        RecursiveLockGuard guard(m_csLock);
        post = m_pCurrentPost;
        held = m_bCurrentHeld;
        m_pCurrentPost = nullptr;
        m_bCurrentHeld = false;
    }
    m_pCurrentLoad.reset();
    if (post && held)
        post->Release(nullptr);
}

void WebPageLinkSucker::StopNavigation()
{
    m_timer.stop();
    ComRequest* request = m_pRequest;
    if (!request)
        return;
    m_pRequest = nullptr;
    request->m_bCancelled = 1;
    if (GlobalResourceCtrl::IsGlobalResourceValid()) {
        PANELVIEWMESSAGE cancel;
        cancel.m_nCommand = CMD_COM_CANCEL;
        cancel.m_sFirstText = request->m_sURL;
        GlobalResourceCtrl::InterpretGUICommand(&cancel, nullptr);
    }
    // The completion, whenever it comes, gives back its own reference.
    request->Release();
}

void WebPageLinkSucker::OnPageTimeout()
{
    if (!m_pRequest)
        return;
    StopNavigation();
    NextFrameOrEnd();
}
