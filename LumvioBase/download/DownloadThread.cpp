#include "download/DownloadThread.h"

#include "database/RelationIds.h"
#include "download/ComRequest.h"
#include "download/DownloadConstants.h"
#include "download/DownloadSettings.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "utilities/Utility.h"

#include <QMutex>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <climits>
#include <unistd.h>

std::atomic<double> g_dDownloadSpeedShare { 0.0 };

namespace {

QMutex g_authLock;
DownloadThread::AuthenticationHandler g_authHandler;
std::atomic<int> g_nRetryWaitMs { DOWNLOAD_RETRY_WAIT_SECONDS * 1000 };
QMutex g_limitsLock;
DownloadLimits g_limits = DownloadThread::DefaultLimits();

qint64 TickCount()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The statuses that end a transfer at once, with their texts.
QString FinalStatusText(int status)
{
    switch (status) {
    case 304:
        return QStringLiteral("No Update Detected");
    case 402:
        return QStringLiteral("Payment Required");
    case 403:
        return QStringLiteral("Forbidden");
    case 404:
        return QStringLiteral("File Not Found");
    case 405:
        return QStringLiteral("Method Not Allowed");
    case 408:
        return QStringLiteral("Request Timeout");
    case 500:
        return QStringLiteral("Internal Server Error");
    case 503:
        return QStringLiteral("Service Unavailable");
    case 504:
        return QStringLiteral("Gateway Timeout");
    case 505:
        return QStringLiteral("HTTP Version Not Supported");
    default:
        return QString();
    }
}

QString FileErrorText(int cause)
{
    static const char* const texts[] = { "Error Not Detected", "Generic Error", "File Not Found",
        "Bad Path", "Too Many Open Files", "Access Denied", "Invalid File",
        "Cannot Remove Directory", "Directory Full", "Error Seeking", "Hardware Error",
        "Sharing Violation", "Lock Violation", "Disk Drive Full", "End of File" };
    if (cause < 0 || cause >= static_cast<int>(std::size(texts)))
        return QString();
    return QString::fromLatin1(texts[cause]);
}

// What credentials are bound to: scheme, host and port.
QString HostKey(const QString& url)
{
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return scheme + QStringLiteral("://") + parsed.host().toLower() + ':'
        + QString::number(parsed.port(defaultPort));
}

}

DownloadThread::DownloadThread(ControllerThread* controller)
    : m_pController(controller)
    , m_pSession(std::make_unique<HttpSession>())
{
    Reset();
}

DownloadThread::~DownloadThread()
{
    if (IsThreadRunning()) {
        m_bQuit = 1;
        m_pSession->Interrupt();
        PostThreadMessage(WM_QUIT);
        WaitForThreadEnd();
    }
    CloseTempFile();
    ReleaseOwnNames();
}

void DownloadThread::SetAuthenticationHandler(AuthenticationHandler handler)
{
    QMutexLocker locker(&g_authLock);
    g_authHandler = std::move(handler);
}

void DownloadThread::SetRetryWaitMilliseconds(int milliseconds)
{
    g_nRetryWaitMs = milliseconds;
}

void DownloadThread::SetLimits(const DownloadLimits& limits)
{
    QMutexLocker locker(&g_limitsLock);
    g_limits = limits;
}

DownloadLimits DownloadThread::GetLimits()
{
    QMutexLocker locker(&g_limitsLock);
    return g_limits;
}

DownloadLimits DownloadThread::DefaultLimits()
{
    return { DOWNLOAD_MAX_BODY_BYTES, DOWNLOAD_MAX_BODY_SECONDS * 1000, DOWNLOAD_MAX_DECODING_RATIO,
        DOWNLOAD_DECODING_RATIO_FLOOR };
}

void DownloadThread::SetFinishHandler(FinishHandler handler)
{
    m_fnFinish = std::move(handler);
}

void DownloadThread::Reset()
{
    m_pRequest = nullptr;
    m_sStatusText.clear();
    m_pActivity = nullptr;
    m_bRequestOpen = false;
    m_pSession->ClearInterrupt();
    CloseTempFile();
    m_sTempName.clear();
    m_sBaseName.clear();
    m_sExtension.clear();
    m_sCandidatePath.clear();
    m_bRangeRequested = 0;
    m_bEncodingKnown = 0;
    m_bUseDefaultCodePage = 0;
    m_nCodePage = 0;
    m_bHeld = 0;
    m_sBody.clear();
    m_aBodyBytes.clear();
    m_nBodyLength = 0;
    m_nBodyDigest = 0;
    m_nBodyMode = 0;
    m_bKnownBody = 0;
    m_nRangeEnd = 0;
    m_nRangeStart = 0;
    m_nRetryWaitSeconds = DOWNLOAD_RETRY_WAIT_SECONDS;
    m_nPort = 0;
    m_sServer.clear();
    m_sObject.clear();
    m_sRequestURL.clear();
    m_sCredentialHost.clear();
    m_bCredentialsOffered = false;
    m_nLoginsRefused = 0;
    m_nLeadingBlanks = 0;
    // Cleared in place, never replaced: the worker's thread may be reading them as it
    // starts while its owner prepares the first request.
    m_hEndEvent->Reset();
    m_hStopEvent->Reset();
    m_nReceived = 0;
    m_nContentLength = 0;
    m_nTotalSize = 0;
    m_nStatus = 0;
    m_sURL.clear();
    m_nSpeedBytes = 0;
    m_nSpeedTick = 0;
    m_nBroadcastTick = 0;
    m_nRateWindowStart = 0;
    m_nRateMarkTick = 0;
    m_nRateBytes = 0;
    m_nRateMarkBytes = 0;
    m_nLastSleep = 0;
    m_dSpeed = 0.0;
    m_nWatchdog = DOWNLOAD_WATCHDOG_SECONDS;
    m_nConnectAttempts = DOWNLOAD_CONNECT_ATTEMPTS;
    m_bCancel = 0;
    m_bQuit = 0;
    m_bPause = 0;
    m_bTimedOut = 0;
    m_bConnecting = 0;
    m_bRetrySoon = 0;
    m_bRetryLater = 0;
    m_nRedirects = 0;
    m_nRetryRounds = 0;
    m_nFileError = -1;
    m_bBodyEndedCleanly = false;
    m_bLengthUnreadable = false;
    m_bNameFromResponse = false;
    m_nAnswerRangeBytes = 0;
    m_bRangePastTotal = false;
    m_bAskForRest = false;
}

int DownloadThread::StartRequest(ComRequest* request)
{
    m_pRequest = request;
    m_sURL = request->m_sURL;
    request->Reserve();
    const int parsed = ParseAddress();
    m_sCredentialHost = HostKey(m_sRequestURL);
    return parsed;
}

void DownloadThread::PauseDownload()
{
    {
        RecursiveLockGuard guard(m_csLock);
        m_bPause = 1;
    }
    CloseConnection();
    m_hStopEvent->Set();
    if (QThread* thread = GetQThread())
        thread->setPriority(QThread::HighPriority);
}

void DownloadThread::CancelDownload()
{
    if (m_bHeld && m_pRequest && m_pRequest->m_nKind == REQUEST_KIND_EPISODE) {
        DeleteTempFile();
        return;
    }
    int wasCancelled = 0;
    {
        RecursiveLockGuard guard(m_csLock);
        wasCancelled = m_bCancel;
        m_bCancel = 1;
        m_bPause = 0;
    }
    if (!wasCancelled)
        CloseConnection();
}

void DownloadThread::Stop()
{
    m_bQuit = 1;
}

int DownloadThread::ParseAddress()
{
    if (m_sURL.isEmpty())
        return 0;
    QString address = m_sURL;
    if (address.startsWith(QLatin1String("www")))
        address.prepend(QStringLiteral("http://"));
    if (address.count('/') < 3) {
        address += '/';
        m_sURL += '/';
    }
    const QUrl parsed(address);
    m_sServer = parsed.host();
    m_sObject = parsed.path(QUrl::FullyEncoded);
    if (parsed.hasQuery())
        m_sObject += '?' + parsed.query(QUrl::FullyEncoded);
    m_nPort
        = static_cast<quint16>(parsed.port(parsed.scheme() == QLatin1String("https") ? 443 : 80));
    m_sRequestURL = address;
    return 1;
}

bool DownloadThread::InitInstance()
{
    m_bQuit = 0;
    if (m_hStopEvent->TryWait()) {
        m_sStatusText = QStringLiteral("Cancelled");
        return false;
    }
    return true;
}

void DownloadThread::ExitInstance()
{
    m_hEndEvent->Set();
}

void DownloadThread::OnThreadMessage(
    unsigned message, WPARAM, LPARAM, std::unique_ptr<MessageRecord>)
{
    if (message == WM_START_DOWNLOAD && m_pRequest)
        Run();
}

bool DownloadThread::IsEpisodeDownload() const
{
    return m_pRequest && m_pRequest->m_nKind == REQUEST_KIND_EPISODE;
}

bool DownloadThread::IsEpisodeRecord() const
{
    return m_pRequest && m_pRequest->m_pResponsible
        && m_pRequest->m_pResponsible->GetFocusableRelation() == RELATION_EPISODE;
}

void DownloadThread::SetStatusText(const QString& text)
{
    if (text == QLatin1String("Connected") && !m_bQuit && IsEpisodeDownload() && IsEpisodeRecord()
        && m_pActivity)
        m_pActivity->SetValueLong(
            ACTIVITY_TOTALSIZE, m_pRequest->m_pResponsible->GetFieldLong(EPISODE_ANNOUNCEDSIZE), 1);
    if (m_pActivity && !m_bQuit && !GlobalResourceCtrl::IsRavlinClosing()) {
        m_pActivity->SetValueStr(ACTIVITY_STATUSTEXT, text, 1);
        if (!m_bCancel)
            m_pActivity->BroadCastUpdate(0, PVNM_ITEM_UPDATED);
    }
    m_sStatusText = text;
}

void DownloadThread::SetActivityState(int state)
{
    if (m_pActivity && m_pActivity->GetFieldInt(ACTIVITY_STATE) != state)
        m_pActivity->SetValueInt(ACTIVITY_STATE, state, 1);
}

void DownloadThread::CloseConnection()
{
    if (IsOnThread() || !IsThreadRunning()) {
        m_pSession->CloseRequest();
        m_bRequestOpen = false;
        return;
    }
    // Another thread only asks: the transfer's own callbacks end it.
    m_pSession->Interrupt();
}

void DownloadThread::Run()
{
    m_bHeld = 0;
    if (!m_pActivity) {
        m_pActivity = m_pRequest->CreateRequestActivityItem(0);
        SetActivityState(ACTIVITY_STATE_CONNECTING);
        SetStatusText(QStringLiteral("Connecting..."));
    } else {
        SetStatusText(QStringLiteral("Resuming"));
    }
    Transfer();
    // Between runs the partial file on disk keeps its name taken.
    ReleaseOwnNames();
    if (m_bQuit) {
        PostThreadMessage(WM_QUIT);
        return;
    }
    if (m_pActivity)
        m_pActivity->SetValueDouble(ACTIVITY_SPEED, 0.0, 1);
    m_sStatusText.replace('\n', ' ');
    m_sStatusText.remove('\r');
    if (!m_bPause && m_hStopEvent->TryWait()) {
        m_bHeld = 1;
        return;
    }
    // Asked before the request is closed: the transfer knows where it ended.
    const QString answered = m_pSession ? AnsweringAddress() : QString();
    CloseConnection();
    m_bCancel |= m_pRequest->m_bCancelled.load();
    m_bPause |= m_pRequest->m_bPaused.load();

    ComRequest* request = m_pRequest;
    if (m_bRetrySoon && IsEpisodeDownload()) {
        --request->m_nQuickRetries;
        if (request->m_nQuickRetries <= 0 || request->m_nAttempts > DOWNLOAD_RETRY_LATER_ATTEMPTS) {
            m_bRetrySoon = 0;
            m_bRetryLater = 1;
            m_bPause = 1;
            request->m_bPaused = 1;
            request->m_nQuickRetries = REQUEST_QUICK_RETRIES;
            ++request->m_nAttempts;
        }
    }
    if (m_bCancel)
        m_bRetrySoon = 0;
    if (m_bQuit) {
        PostThreadMessage(WM_QUIT);
        return;
    }
    request->m_nStatus = m_nStatus;
    request->m_nContentLength = m_nContentLength;
    request->m_sResponse = m_sBody;
    request->m_sAnsweredURL = answered;
    request->m_nBodyLength = m_nBodyLength;
    request->m_nBodyDigest = m_nBodyDigest;
    request->m_nBodyMode = m_nBodyMode;
    request->m_bKnownBody = m_bKnownBody;
    request->m_aRawResponse.clear();
    if (m_bKnownBody)
        request->m_aRawResponse.swap(m_aBodyBytes);
    request->m_nReceived = m_nReceived;
    request->m_bPaused = m_bPause.load();
    request->m_bCancelled = m_bCancel.load();
    request->m_bFinished = 1;

    if (m_pActivity && !m_bRetrySoon) {
        if (m_bCancel && !GlobalResourceCtrl::IsRavlinClosing()) {
            SetActivityState(ACTIVITY_STATE_CANCELLED);
            SetStatusText(
                m_bTimedOut ? QStringLiteral("Connection Timeout") : QStringLiteral("Cancelled"));
        } else if (m_bRetryLater) {
            SetActivityState(ACTIVITY_STATE_PAUSED);
            const int attempts = request->m_nAttempts;
            if (attempts <= 1)
                SetStatusText(QStringLiteral("Retry in 30 secs"));
            else if (attempts <= 5)
                SetStatusText(QStringLiteral("Retry in 30 secs (%1)").arg(attempts));
            else
                SetStatusText(QStringLiteral("Retry in 1 minute (%1)").arg(attempts));
        } else if (m_bPause) {
            SetActivityState(ACTIVITY_STATE_PAUSED);
            SetStatusText(QStringLiteral("Paused"));
        }
    }
    request->m_nTransferSize = m_bRangeRequested ? m_nTotalSize : m_nContentLength;
    if (IsEpisodeDownload()) {
        // The file stays for the controller: a finished one is marked downloaded on this
        // report, an unfinished one is continued from its end later, perhaps after a
        // restart. Its bytes reach the disk first, so that a power cut leaves no holes in
        // either.
        const bool onDisk = !m_bCancel && m_pFile && FlushWrites() && m_pFile->flush()
            && ::fdatasync(m_pFile->handle()) == 0;
        // And its name, made in the incomplete folder when the download began.
        if (onDisk)
            Folders::SyncFolderOf(m_pFile->fileName());
        CloseTempFile();
        // Only now does the record learn the length: a resume after a power cut keeps no
        // more of the file than the record says (see KeepStoredLength).
        if (onDisk && IsEpisodeRecord()) {
            Focusable* episode = m_pRequest->m_pResponsible;
            episode->SetValueLong(EPISODE_DOWNLOADEDSIZE, m_nReceived, 1);
            if (!m_bQuit && !GlobalResourceCtrl::IsRavlinClosing())
                episode->SaveFocusable();
        }
    }
    if (m_bQuit) {
        request->Release();
        request->Release();
        PostThreadMessage(WM_QUIT);
        return;
    }
    if (m_bCancel && !GlobalResourceCtrl::IsRavlinClosing() && IsEpisodeDownload()
        && !m_sTempName.isEmpty())
        DeleteTempFile();
    if (!m_bPause && !m_bQuit && m_hStopEvent->TryWait()) {
        m_bHeld = 1;
        return;
    }
    // A feed's new document is read here, on this worker, beside the other workers' and
    // the owner's work; while the owners are behind, this worker waits for them rather
    // than fetch more.
    if (!m_bCancel && !m_bPause && !m_bRetrySoon && !m_bRetryLater)
        request->ReadDocumentAhead([this] { return m_bQuit.load() || m_bCancel.load(); });
    // The handler lets go of the request's address before its owner hears, so that the
    // owner may ask for it again at once. It may give this worker its next request: no
    // member is read after it.
    const int retryLater = m_bRetryLater;
    const int retrySoon = m_bRetrySoon;
    const bool taken = m_fnFinish && m_fnFinish(request);
    if (!retryLater) {
        if (retrySoon)
            request->Release();
        else if (!request->SendDownloadDone())
            request->Release();
    }
    // The controller still holds the request while the report travels.
    const auto requestParam = reinterpret_cast<LPARAM>(request);
    request->Release();
    if (taken)
        return;
    if (m_pController)
        m_pController->PostThreadMessage(
            WM_DOWNLOAD_FINISHED, reinterpret_cast<WPARAM>(this), requestParam);
}

HttpSession::RequestOptions DownloadThread::BuildOptions()
{
    HttpSession::RequestOptions options;
    options.m_sAgent = QString::fromLatin1(DOWNLOAD_AGENT_PREFIX)
        + QString::fromLatin1(DOWNLOAD_PRODUCT_HOST) + QString::fromLatin1(DOWNLOAD_AGENT_MIDDLE)
        + Utility::GetOSVersion() + ')';
    options.m_aHeaders.append("Accept: */*");
    if (!m_pRequest->m_sLastModified.isEmpty())
        options.m_aHeaders.append("If-Modified-Since:" + m_pRequest->m_sLastModified.toUtf8());
    m_bRangeRequested = 0;
    if (m_nRangeEnd != 0 && m_nRangeStart > 0) {
        options.m_aHeaders.append("Range: bytes=" + QByteArray::number(m_nRangeStart) + '-'
            + QByteArray::number(m_nRangeEnd));
        m_bRangeRequested = 1;
    }
    if (HostKey(m_sRequestURL) == m_sCredentialHost) {
        options.m_sUser = m_pRequest->m_sUser;
        options.m_sPassword = m_pRequest->m_sPassword;
    }
    m_bCredentialsOffered = !options.m_sUser.isEmpty();
    options.m_sProxy = DownloadSettings::GetString(Setting::ProxyServer);
    options.m_nProxyPort = DownloadSettings::GetInt(Setting::ProxyPort);
    options.m_sProxyUser = DownloadSettings::GetString(Setting::ProxyUsername);
    options.m_sProxyPassword = DownloadSettings::GetString(Setting::ProxyPassword);
    // Episode downloads follow their redirects here, since a redirect may name the file;
    // the other kinds let the session follow them.
    options.m_bFollowRedirects = !IsEpisodeDownload();
    options.m_nMaxRedirects = DOWNLOAD_MAX_REDIRECTS;
    options.m_bAskCompression = !IsEpisodeDownload();
    options.m_bPost = m_pRequest->m_bPost != 0;
    options.m_aPostBody = m_pRequest->m_aPostBody;
    return options;
}

// True when a pause ended the wait.
bool DownloadThread::WaitBeforeRetry()
{
    SetStatusText(QStringLiteral("Waiting to retry"));
    const int wait = g_nRetryWaitMs * m_nRetryWaitSeconds / DOWNLOAD_RETRY_WAIT_SECONDS;
    return WaitWithMessagePump(*m_hStopEvent, static_cast<unsigned>(wait)) == 1;
}

void DownloadThread::Transfer()
{
    SetStatusText(QStringLiteral("Connecting..."));
    m_bPause = 0;
    m_pRequest->m_bPaused = 0;
    if (IsEpisodeDownload()) {
        PrepareResume();
        if (m_nTotalSize != 0 && m_nTotalSize == m_nReceived) {
            // The file is complete already: a finished download.
            m_nStatus = 200;
            SetActivityState(ACTIVITY_STATE_DONE);
            SetStatusText(QStringLiteral("Downloaded"));
            return;
        }
    }
    SetActivityState(ACTIVITY_STATE_TRANSFERRING);
    for (;;) {
        while (m_nConnectAttempts > 0) {
            bool success = false;
            if (!ConnectionRound(success))
                return;
            if (success)
                m_nConnectAttempts = 0;
        }
        m_nRateWindowStart = m_nRateMarkTick = TickCount();
        m_nRateBytes = m_nRateMarkBytes = m_nLastSleep = 0;
        if (m_nStatus == 0) {
            SetActivityState(ACTIVITY_STATE_FAILED);
            SetStatusText(QStringLiteral("Failed to Connect"));
            return;
        }
        if (IsEpisodeDownload())
            ChooseEpisodeFileName();
        SetStatusText(QStringLiteral("Downloading"));
        ReadLoop();
        if (!m_bAskForRest)
            return;
        // A server may send less than it was asked for: the rest is asked for from where
        // the file ends now. Every answer taken brought at least one byte, so this ends.
        m_bAskForRest = false;
        m_nRangeStart = m_nReceived;
        m_nRangeEnd = m_nTotalSize;
        m_nConnectAttempts = DOWNLOAD_CONNECT_ATTEMPTS;
    }
}

bool DownloadThread::ConnectionRound(bool& success)
{
    const HttpSession::RequestOptions options = BuildOptions();
    if (m_bCancel)
        return false;
    m_bConnecting = 1;
    if (m_nConnectAttempts == DOWNLOAD_CONNECT_ATTEMPTS)
        SetStatusText(
            m_nStatus == 302 ? QStringLiteral("Redirecting...") : QStringLiteral("Connecting..."));
    else
        SetStatusText(QStringLiteral("Retrying to connect(%1)")
                          .arg(DOWNLOAD_CONNECT_ATTEMPTS - m_nConnectAttempts));
    if (!m_pSession->SendRequest(m_sRequestURL, options)) {
        m_bRequestOpen = false;
        m_nWatchdog = DOWNLOAD_WATCHDOG_AFTER_SEND_FAILED;
        const bool cancelled = m_bCancel || m_pRequest->m_bCancelled;
        const HttpSession::Error error = m_pSession->GetLastError();
        // These do not mend themselves by asking again.
        const bool permanent = error == HttpSession::ErrorUnsupportedProtocol
            || error == HttpSession::ErrorTooManyRedirects
            || error == HttpSession::ErrorSecureChannel;
        if (permanent && !cancelled) {
            m_nStatus = 0;
            SetActivityState(ACTIVITY_STATE_FAILED);
            SetStatusText(error == HttpSession::ErrorUnsupportedProtocol
                    ? QStringLiteral("Unsupported Address")
                    : error == HttpSession::ErrorTooManyRedirects
                    ? QStringLiteral("Too Many Redirects")
                    : QStringLiteral("Secure Connection Failed"));
            m_nConnectAttempts = 0;
            return false;
        }
        if (!cancelled)
            m_nStatus = 404;
        if (m_bPause || m_pRequest->m_bPaused || cancelled)
            m_nConnectAttempts = 0;
        CloseConnection();
        --m_nConnectAttempts;
        return true;
    }
    m_bRequestOpen = true;
    SetStatusText(QStringLiteral("Connected"));
    m_bConnecting = 0;
    m_nWatchdog = -1;
    if (m_bCancel)
        return false;
    if (ProcessResponseHeaders()) {
        success = true;
        return true;
    }
    if (m_bCancel || m_nConnectAttempts <= 0)
        return false;
    const QString finalText = FinalStatusText(m_nStatus);
    if (!finalText.isEmpty()) {
        SetActivityState(ACTIVITY_STATE_FAILED);
        SetStatusText(finalText);
        return false;
    }
    const bool redirect
        = m_nStatus == 301 || m_nStatus == 302 || m_nStatus == 303 || m_nStatus == 307;
    if (redirect ? m_nRedirects > DOWNLOAD_MAX_REDIRECTS
                 : ++m_nRetryRounds > DOWNLOAD_MAX_RETRY_ROUNDS) {
        SetActivityState(ACTIVITY_STATE_FAILED);
        SetStatusText(redirect ? QStringLiteral("Too Many Redirects")
                               : QStringLiteral("Failed with code : %1").arg(m_nStatus));
        return false;
    }
    if (m_nStatus != 302 && WaitBeforeRetry()) {
        --m_nConnectAttempts;
        return false;
    }
    return true;
}

void DownloadThread::ReadLoop()
{
    qint64 transferBytes = 0;
    int timeoutsLeft = DOWNLOAD_READ_TIMEOUTS;
    const bool episode = IsEpisodeDownload();
    DownloadLimits limits = GetLimits();
    if (m_pRequest->m_nMaxBodyBytes > 0)
        limits.m_nMaxBodyBytes = std::min(limits.m_nMaxBodyBytes, m_pRequest->m_nMaxBodyBytes);
    // Only a row that was in the activity list can be removed from it.
    const bool activityListed
        = m_pActivity && m_pActivity->GetOriginedResourceControllerID() != RCID_NONE;
    m_bBodyEndedCleanly = false;
    m_bAskForRest = false;
    if (m_bLengthUnreadable && m_bRequestOpen) {
        // Asking again brings the same length.
        EndReadAsFailure(false);
        return;
    }
    if (m_bRangePastTotal && m_bRequestOpen) {
        // Asking again brings the same range; the partial file stays for a later try.
        EndReadAsFailure(false);
        SetStatusText(QStringLiteral("Invalid Range Response"));
        return;
    }
    if (!episode && m_bRequestOpen) {
        // A fetch's body is held in memory: it is bounded in size and in time, and the
        // feed watchdog gives the worker up should it still run past that time.
        m_pSession->SetBodyDeadline(limits.m_nMaxBodyMs);
        m_nWatchdog = limits.m_nMaxBodyMs / 1000 + DOWNLOAD_WATCHDOG_BODY_MARGIN;
        if (m_nContentLength > limits.m_nMaxBodyBytes) {
            FailBody(QStringLiteral("Response Too Large"));
            return;
        }
        // The announced length, within the bound just checked, is room enough in one go.
        if (m_nContentLength > 0)
            m_aBodyBytes.reserve(static_cast<qsizetype>(m_nContentLength));
        // The session writes the body straight into it, within the bound.
        if (!m_pSession->SetBodySink(&m_aBodyBytes, limits.m_nMaxBodyBytes)) {
            FailBody(QStringLiteral("Response Too Large"));
            return;
        }
    }
    m_nAnswerWritten = 0;
    m_eBodyStop = BodyStop::None;
    if (episode && m_bRequestOpen) {
        // The body goes to the file as it arrives; what waits in the write buffer is
        // written whenever the session has to wait for more, so that a slow body reaches
        // the file as soon as it came.
        m_pSession->SetBodyWriter([this, limits](const char* data,
                                      qint64 count) { return WriteBody(data, count, limits); },
            [this] { FlushWrites(); });
    }
    while (!m_bCancel && !m_bPause && !m_bQuit) {
        qint64 available = 0;
        if (!m_bRequestOpen || !m_pSession->QueryDataAvailable(&available)) {
            const HttpSession::Error error = m_pSession->GetLastError();
            if (m_bRequestOpen && error == HttpSession::ErrorBodyRefused) {
                switch (m_eBodyStop) {
                case BodyStop::PastRange:
                    // An answer that contradicts itself: resumed from the range's end.
                    EndReadAsFailure();
                    return;
                case BodyStop::DecodingBomb:
                    FailBody(QStringLiteral("Response Too Large"));
                    return;
                case BodyStop::FileError:
                case BodyStop::None:
                    HandleFileError(m_nFileError);
                    return;
                }
            }
            if (m_bRequestOpen && error == HttpSession::ErrorDeadline) {
                FailBody(QStringLiteral("Response Too Slow"));
                return;
            }
            if (m_bRequestOpen && error == HttpSession::ErrorStrayBytes) {
                // The answer may be another request's: nothing of it is kept.
                if (episode)
                    DropAnswerBytes();
                EndReadAsFailure();
                return;
            }
            if (m_bRequestOpen && error == HttpSession::ErrorBodyTooLarge) {
                FailBody(QStringLiteral("Response Too Large"));
                return;
            }
            if (m_bRequestOpen && error == HttpSession::ErrorTimeout) {
                if (timeoutsLeft-- > 0)
                    continue;
                EndReadAsFailure();
                SetStatusText(QStringLiteral("Connection Timeout"));
                return;
            }
            if (!m_bRequestOpen) {
                // Never connected: the sends failed.
                EndReadAsFailure();
                SetStatusText(error == HttpSession::ErrorTimeout
                        ? QStringLiteral("Connection Timeout")
                        : QStringLiteral("Failed to Connect"));
                return;
            }
            if (error == HttpSession::ErrorInterrupted) {
                m_bCancel |= m_pRequest->m_bCancelled.load();
                m_bPause |= m_pRequest->m_bPaused.load();
                if (m_bCancel || m_bPause || m_bQuit)
                    break;
            }
            EndReadAsFailure();
            return;
        }
        if (available == 0) {
            // The body ended cleanly.
            m_bBodyEndedCleanly = true;
            if (transferBytes == 0 && episode) {
                const QString path = QUrl(m_sURL).path();
                bool servicePage = false;
                for (const char* page : DOWNLOAD_SERVICE_PAGES)
                    servicePage |= path.startsWith(QLatin1String(page));
                if (!servicePage) {
                    m_bRetrySoon = 1;
                    m_pRequest->m_bPaused = 1;
                }
            }
            CloseConnection();
            break;
        }
        qint64 read = 0;
        const char* data = nullptr;
        // The body is in place already, where the session wrote it (a fetch's in
        // m_aBodyBytes, an episode's in its file): the read only takes what came.
        m_pSession->ReadData(&data, available, &read);
        if (activityListed && m_pActivity->GetOriginedResourceControllerID() == RCID_NONE)
            m_pRequest->m_bCancelled = 1;
        // A range answer's body that runs past its range: the bytes beyond are no part of
        // the file and are never taken (an episode's writer stops before them).
        const bool pastRange
            = m_nAnswerRangeBytes > 0 && transferBytes + read > m_nAnswerRangeBytes;
        if (pastRange)
            read = m_nAnswerRangeBytes - transferBytes;
        if (read > 0) {
            SetActivityState(ACTIVITY_STATE_TRANSFERRING);
            // A fetch's bound is kept by the session as it writes the body.
            if (!episode)
                DetectBodyEncoding(false);
            transferBytes += read;
            ReportProgress(read);
        }
        if (pastRange) {
            // An answer that contradicts itself: resumed from the range's end.
            EndReadAsFailure();
            return;
        }
        m_bCancel |= m_pRequest->m_bCancelled.load();
        m_bPause |= m_pRequest->m_bPaused.load();
    }
    if (m_bQuit)
        return;
    // Every byte counted is in the file before the answer's outcome is told.
    if (episode && !FlushWrites()) {
        HandleFileError(m_nFileError);
        return;
    }
    FinishBody();
    if (m_bBodyEndedCleanly && m_nAnswerRangeBytes > 0 && !m_bRetrySoon) {
        if (transferBytes < m_nAnswerRangeBytes) {
            // The body ended before its range did: a cut, resumed from where it ended.
            EndReadAsFailure();
            return;
        }
        if (m_nReceived < m_nTotalSize && !m_bPause && !m_bCancel) {
            m_bAskForRest = true;
            return;
        }
    }
    if (m_bBodyEndedCleanly && m_nContentLength == 0 && transferBytes > 0) {
        // No length was announced: the clean end of the body is the end of the file.
        m_nContentLength = transferBytes;
        m_nTotalSize = m_nReceived;
        if (m_pActivity)
            m_pActivity->SetValueLong(ACTIVITY_TOTALSIZE, m_nTotalSize, 1);
        if (episode && IsEpisodeRecord())
            m_pRequest->m_pResponsible->SetValueLong(EPISODE_ANNOUNCEDSIZE, m_nTotalSize, 1);
    }
    if (m_bRetrySoon) {
        SetStatusText(QStringLiteral("Retrying..."));
    } else if (m_bPause) {
        SetStatusText(QStringLiteral("Paused"));
    } else if (m_bCancel) {
        SetStatusText(
            m_bTimedOut ? QStringLiteral("Connection Timeout") : QStringLiteral("Cancelled"));
    } else if (m_nStatus == 200 || m_nStatus == 206) {
        SetActivityState(ACTIVITY_STATE_DONE);
        SetStatusText(QStringLiteral("Downloaded"));
    } else {
        SetActivityState(ACTIVITY_STATE_FAILED);
        SetStatusText(m_nStatus == 0 ? QStringLiteral("Failed")
                                     : QStringLiteral("Failed with code : %1").arg(m_nStatus));
    }
}

qint64 DownloadThread::WriteBody(const char* data, qint64 count, const DownloadLimits& limits)
{
    qint64 take = count;
    if (m_nAnswerRangeBytes > 0 && m_nAnswerWritten + take > m_nAnswerRangeBytes) {
        take = m_nAnswerRangeBytes - m_nAnswerWritten;
        m_eBodyStop = BodyStop::PastRange;
    }
    if (take <= 0)
        return 0;
    if (IsDecodingBomb(m_nAnswerWritten + take, limits)) {
        m_eBodyStop = BodyStop::DecodingBomb;
        return 0;
    }
    if (!WriteChunk(data, take)) {
        m_eBodyStop = BodyStop::FileError;
        return 0;
    }
    m_nAnswerWritten += take;
    return take;
}

// An episode download is started again soon; a fetch cut in its body has nothing its
// owner could read.
void DownloadThread::EndReadAsFailure(bool mayRetry)
{
    m_nStatus = 0;
    CloseConnection();
    if (mayRetry && IsEpisodeDownload()) {
        m_bRetrySoon = 1;
        m_bPause = 1;
        m_pRequest->m_bPaused = 1;
        SetStatusText(QStringLiteral("Retrying..."));
        return;
    }
    m_aBodyBytes.clear();
    m_sBody.clear();
    SetActivityState(ACTIVITY_STATE_FAILED);
    SetStatusText(QStringLiteral("Failed"));
}

void DownloadThread::FailBody(const QString& text)
{
    m_nStatus = 0;
    CloseConnection();
    m_aBodyBytes.clear();
    m_sBody.clear();
    if (IsEpisodeDownload()) {
        DeleteTempFile();
        m_nReceived = 0;
        if (IsEpisodeRecord()) {
            Focusable* episode = m_pRequest->m_pResponsible;
            episode->SetValueStr(EPISODE_SAVEDFILE, QString(), 1);
            episode->SetValueLong(EPISODE_DOWNLOADEDSIZE, 0, 1);
            episode->SaveFocusable();
        }
    }
    SetActivityState(ACTIVITY_STATE_FAILED);
    SetStatusText(text);
}

bool DownloadThread::IsDecodingBomb(qint64 decodedBytes, const DownloadLimits& limits) const
{
    if (!m_pSession->IsBodyDecoded() || decodedBytes <= limits.m_nDecodingRatioFloor)
        return false;
    // Both counts as the session has them now: what it decoded ahead is counted with the
    // bytes it came from.
    const qint64 wire = std::max<qint64>(m_pSession->GetWireBodyBytes(), 1);
    return m_pSession->GetBodyBytes() / wire > limits.m_nMaxDecodingRatio;
}

void DownloadThread::HandleFileError(int cause)
{
    const QString text = FileErrorText(cause);
    if (!text.isEmpty())
        m_sStatusText = text;
    m_sStatusText = QStringLiteral("Error : ") + m_sStatusText;
    LumMessageBox(m_sStatusText, QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
    CloseConnection();
    SetStatusText(QStringLiteral("Failed"));
    if (IsEpisodeDownload()) {
        m_pRequest->m_bPaused = 1;
        m_bPause = 1;
    }
}

void DownloadThread::ReportProgress(qint64 bytes)
{
    if (GlobalResourceCtrl::IsRavlinClosing())
        return;
    m_bCancel |= m_pRequest->m_bCancelled.load();
    m_bPause |= m_pRequest->m_bPaused.load();
    m_nReceived += bytes;
    m_nSpeedBytes += bytes;
    m_nRateBytes += bytes;
    const qint64 now = TickCount();
    if (m_pActivity)
        m_pActivity->SetValueInt(
            ACTIVITY_BYTES, static_cast<int>(std::min<qint64>(m_nReceived, INT_MAX)), 1);
    const qint64 sinceSample = now - m_nSpeedTick;
    if (sinceSample > DOWNLOAD_SPEED_SAMPLE_MS) {
        m_dSpeed = m_bPause || m_bCancel ? 0.0
                                         : static_cast<double>(m_nSpeedBytes) * 1000.0
                / static_cast<double>(sinceSample) / 1024.0;
        m_nSpeedTick = now;
        m_nSpeedBytes = 0;
        if (m_pActivity) {
            if (m_nTotalSize != 0)
                m_pActivity->SetValueInt(
                    ACTIVITY_PERCENT, static_cast<int>(m_nReceived * 100 / m_nTotalSize), 1);
            m_pActivity->SetValueDouble(ACTIVITY_SPEED, m_dSpeed, 1);
        }
    }
    if (now - m_nBroadcastTick > DOWNLOAD_BROADCAST_MS) {
        m_nBroadcastTick = now;
        if (m_pActivity && !m_bCancel)
            m_pActivity->BroadCastUpdate(0, PVNM_ITEM_UPDATED);
    }
    if (!IsEpisodeDownload())
        return;
    // The episode's downloaded size grows only once the bytes are on the disk, when the
    // run reports: a save of the record meanwhile must not store a length the file may
    // not hold after a power cut. The activity shows the progress.
    Throttle(now);
}

void DownloadThread::Throttle(qint64 now)
{
    if (now - m_nRateMarkTick > DOWNLOAD_RATE_WINDOW_MS) {
        if (m_nRateMarkBytes == 0) {
            m_nRateMarkTick = now;
            m_nRateMarkBytes = m_nRateBytes;
        } else {
            m_nRateBytes -= m_nRateMarkBytes;
            m_nRateMarkBytes = 0;
            m_nRateWindowStart = m_nRateMarkTick;
            m_nRateMarkTick = now;
        }
    }
    const double share = g_dDownloadSpeedShare.load();
    if (share <= 0.0)
        return;
    const qint64 elapsed = std::max<qint64>(now - m_nRateWindowStart, 1);
    const double rate = static_cast<double>(m_nRateBytes) / static_cast<double>(elapsed);
    if (rate <= share)
        return;
    qint64 pause = static_cast<qint64>(static_cast<double>(m_nRateBytes) / share) - elapsed;
    const qint64 computed = pause;
    if (pause > DOWNLOAD_MIN_SLEEP_MS) {
        if (pause > DOWNLOAD_LONG_SLEEP_MS
            && std::abs(pause - m_nLastSleep) > DOWNLOAD_SLEEP_CUT_MS)
            pause = DOWNLOAD_SLEEP_CUT_MS;
        QThread::msleep(static_cast<unsigned long>(pause));
    }
    m_nLastSleep = computed;
}

QString DownloadThread::AnsweringAddress() const
{
    const QString effective = m_pSession->GetEffectiveURL();
    if (effective.isEmpty() || effective.toUtf8() == HttpSession::WireAddress(m_sRequestURL))
        return m_sRequestURL;
    return effective;
}

void DownloadThread::Authenticate(bool proxy)
{
    AuthenticationHandler handler;
    {
        QMutexLocker locker(&g_authLock);
        handler = g_authHandler;
    }
    // The dialog names the server that asks, which after a redirect is not the first.
    const QString asking = AnsweringAddress();
    QString login;
    QString password;
    int answer = IDCANCEL;
    if (proxy) {
        login = DownloadSettings::GetString(Setting::ProxyUsername);
        if (!login.isEmpty() && !DownloadSettings::GetString(Setting::ProxyPassword).isEmpty())
            return;
        if (handler)
            answer = handler(
                QStringLiteral("Proxy Authentication Required"), asking, &login, &password);
        if (answer == IDOK) {
            DownloadSettings::SetString(Setting::ProxyUsername, login);
            DownloadSettings::SetString(Setting::ProxyPassword, password);
            return;
        }
    } else {
        const bool refused = m_bCredentialsOffered && HostKey(asking) == m_sCredentialHost;
        if (refused && ++m_nLoginsRefused >= DOWNLOAD_LOGIN_REFUSALS) {
            SetActivityState(ACTIVITY_STATE_FAILED);
            SetStatusText(QStringLiteral("Login Refused"));
            m_nConnectAttempts = 0;
            CloseConnection();
            return;
        }
        m_pRequest->m_sUser.clear();
        m_pRequest->m_sPassword.clear();
        if (handler)
            answer = handler(
                QStringLiteral("Re-enter Authentication Info"), asking, &login, &password);
        if (answer == IDOK) {
            m_pRequest->m_sUser = login;
            m_pRequest->m_sPassword = password;
            // Typed for the server that asked, and sent to it alone: when a redirect the
            // session followed led there, the next round asks that server directly.
            m_sCredentialHost = HostKey(asking);
            if (asking != m_sRequestURL) {
                m_sURL = asking;
                ParseAddress();
            }
            return;
        }
    }
    CloseConnection();
    SetStatusText(QStringLiteral("Aborted"));
    m_bCancel = 1;
}
