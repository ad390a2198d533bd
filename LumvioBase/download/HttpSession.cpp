/*
 * Runs one HTTP request at a time over libcurl and lets the caller pull the answer with blocking
 * calls. SendRequest sets up the easy handle, attaches it to the session's multi handle and drives
 * it in Pump until the final headers are in; QueryDataAvailable then pumps for body bytes and
 * ReadData hands them out. OnBody puts those bytes in an internal buffer, a caller's QByteArray or
 * a writer callback, the last two chosen after SendRequest. Connections stay cached in the multi
 * handle between requests, and they are dropped when bytes turn up that belong to no answer.
 * Interrupt sets a flag that Pump and the callbacks test.
 */
#include "download/HttpSession.h"

#include "download/DownloadConstants.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <curl/curl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Shared by the sessions of the process, and atomic so that they can be changed while another
// thread is pumping a transfer.
std::atomic<int> g_nConnectTimeoutMs { DOWNLOAD_CONNECT_TIMEOUT_MS };
std::atomic<int> g_nReceiveTimeoutMs { DOWNLOAD_RECEIVE_TIMEOUT_MS };
std::atomic<int> g_nSendTimeoutMs { DOWNLOAD_SEND_TIMEOUT_MS };

// Guards g_sCAFile, since a QString cannot be assigned in one thread while another reads it.
QMutex g_caLock;
QString g_sCAFile;

// One global initialisation of libcurl for the process, before the first handle.
void InitCurlOnce()
{
    // A function-local static is initialised once even if several threads arrive together; later
    // calls just pass over it.
    static const bool initialised
        = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)initialised;
}

// The steady clock does not jump when the system time is set, so idle times and deadlines computed
// from it hold.
qint64 NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Body bytes waiting beyond this make the transfer pause until the reader catches up.
constexpr size_t kBufferHighWater = 4 * 1024 * 1024;
// Socket buffer that curl reads into.
constexpr long kReceiveBufferSize = 512 * 1024;
// Longest single wait for socket activity; interrupts wake it earlier.
constexpr int kPollSliceMs = 500;
// Longest wait for bytes following an answer on a kept connection. A server that answers
// at once is waited for about as long as it took to answer.
constexpr qint64 kStrayBytesWaitMaxUs = 50 * 1000;

// Other 3xx codes, such as 304, are final answers even if they carry a Location header.
bool IsRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}

HttpSession::HttpSession()
{
    InitCurlOnce();
    m_pMulti = curl_multi_init();
    m_pEasy = curl_easy_init();
}

// The order matters: CloseRequest detaches the easy handle before either handle is freed. Freeing
// the multi handle closes cached connections and may still call OnCloseSocket on this object,
// whose members are alive until the destructor body ends.
HttpSession::~HttpSession()
{
    CloseRequest();
    curl_easy_cleanup(static_cast<CURL*>(m_pEasy));
    curl_multi_cleanup(static_cast<CURLM*>(m_pMulti));
}

// Looks at the socket the previous request left in the cache before the next request can reuse it.
// A byte waiting there would be read as the start of the next answer.
bool HttpSession::LastConnectionIsClean()
{
    if (m_nLastSocket < 0)
        return true;
    char byte = 0;
    ssize_t peeked = 0;
    do
        peeked = ::recv(m_nLastSocket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    while (peeked < 0 && errno == EINTR);
    // Bytes, the peer's close or an error: only a socket with nothing to read is clean.
    return peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

// Called by Pump when a transfer ends well, while the handle is still attached and can tell its
// socket. The result is kept in m_bStrayBytes, which SendRequest and QueryDataAvailable report as
// ErrorStrayBytes and which makes CloseRequest drop the connections.
void HttpSession::CheckAnswerEnd()
{
    CURL* easy = static_cast<CURL*>(m_pEasy);
    long connects = 1;
    // Only a kept connection may carry bytes meant to answer an earlier request.
    if (curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects) != CURLE_OK || connects != 0)
        return;
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(easy, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK
        || socket == CURL_SOCKET_BAD) {
        // libcurl closed the connection at the answer's end. Unless the answer ends it
        // (it says so, or its body runs to the close), that is for bytes that came beyond
        // the answer in the same read.
        QByteArray value;
        // For example, an HTTP/1.1 answer with Content-Length and no "Connection: close" should
        // have left the connection open, so closing is false and the answer is marked as followed
        // by stray bytes.
        const bool closing = m_aRawHeaders.startsWith("HTTP/1.0")
            || (QueryHeader("Connection", &value) && value.toLower().contains("close"))
            || (!QueryHeader("Content-Length", &value)
                && !QueryHeader("Transfer-Encoding", &value));
        m_bStrayBytes = !closing;
        return;
    }
    curl_off_t sent = 0;
    curl_off_t answered = 0;
    curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &sent);
    curl_easy_getinfo(easy, CURLINFO_STARTTRANSFER_TIME_T, &answered);
    // An answer that began 3 ms after the request went out is waited on for 3000 us, one that took
    // 200 ms for the 50000 us limit. If libcurl gives no times, both stay 0 and the socket is
    // checked without waiting.
    const qint64 waitUs = std::clamp<qint64>(answered - sent, 0, kStrayBytesWaitMaxUs);
    pollfd descriptor { static_cast<int>(socket), POLLIN, 0 };
    // ppoll takes nanoseconds where poll takes whole milliseconds: 3000 us become 0 s and 3000000
    // ns.
    const timespec wait { static_cast<time_t>(waitUs / 1000000),
        static_cast<long>(waitUs % 1000000) * 1000 };
    int ready = 0;
    do
        ready = ::ppoll(&descriptor, 1, &wait, nullptr);
    while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return;
    char byte = 0;
    ssize_t peeked = 0;
    do
        peeked = ::recv(static_cast<int>(socket), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    while (peeked < 0 && errno == EINTR);
    // The server's close is no stray byte; the connection simply ends.
    m_bStrayBytes = peeked > 0;
}

// The easy handle must be detached first, as it is after CloseRequest. The lock keeps Interrupt
// from waking a multi handle that is being freed.
void HttpSession::DropConnections()
{
    QMutexLocker locker(&m_multiLock);
    curl_multi_cleanup(static_cast<CURLM*>(m_pMulti));
    m_pMulti = curl_multi_init();
    m_nLastSocket = -1;
}

// libcurl leaves the closing to this callback, so it has to call close itself. The number is
// forgotten first, because the system may give the same descriptor to something unrelated
// afterwards.
int HttpSession::OnCloseSocket(void* self, int socket)
{
    auto* session = static_cast<HttpSession*>(self);
    if (session->m_nLastSocket == socket)
        session->m_nLastSocket = -1;
    return ::close(socket);
}

// Applies to the whole process. The connect limit is read when a request is configured, the send
// limit when it is sent, and the receive limit also at each wait for body bytes, so a running
// download picks up a new one.
void HttpSession::SetTimeouts(int connectMs, int receiveMs, int sendMs)
{
    g_nConnectTimeoutMs = connectMs;
    g_nReceiveTimeoutMs = receiveMs;
    g_nSendTimeoutMs = sendMs;
}

void HttpSession::GetTimeouts(int* connectMs, int* receiveMs, int* sendMs)
{
    *connectMs = g_nConnectTimeoutMs;
    *receiveMs = g_nReceiveTimeoutMs;
    *sendMs = g_nSendTimeoutMs;
}

// Takes effect from the next configured request; an empty path leaves libcurl's own default in
// place.
void HttpSession::SetCAFile(const QString& path)
{
    QMutexLocker locker(&g_caLock);
    g_sCAFile = path;
}

// The flag is set before the wakeup, so that a woken Pump finds it and does not go back to
// waiting. It stays set until ClearInterrupt, and until then SendRequest fails at once with
// ErrorInterrupted.
void HttpSession::Interrupt()
{
    m_bInterrupt = true;
    QMutexLocker locker(&m_multiLock);
    curl_multi_wakeup(static_cast<CURLM*>(m_pMulti));
}

void HttpSession::ClearInterrupt()
{
    m_bInterrupt = false;
}

// May be called repeatedly. It leaves the last error, the status and the headers as they are, so
// they can be read after a failed request.
void HttpSession::CloseRequest()
{
    if (m_bAttached) {
        // Only an attached transfer tells its socket. Should libcurl close the connection
        // (now, or later from its cache), the close callback forgets it.
        curl_socket_t socket = CURL_SOCKET_BAD;
        if (curl_easy_getinfo(static_cast<CURL*>(m_pEasy), CURLINFO_ACTIVESOCKET, &socket)
            != CURLE_OK)
            socket = CURL_SOCKET_BAD;
        // Kept for LastConnectionIsClean, which the next SendRequest calls.
        m_nLastSocket = socket == CURL_SOCKET_BAD ? -1 : static_cast<int>(socket);
        curl_multi_remove_handle(static_cast<CURLM*>(m_pMulti), static_cast<CURL*>(m_pEasy));
        // Tested after the handle is detached, since the multi handle is freed here, and before
        // the flag is reset below.
        if (m_bStrayBytes)
            DropConnections();
    }
    m_bAttached = false;
    m_bStrayBytes = false;
    // libcurl uses the header list without copying it, so it can be freed only now that the
    // transfer is detached.
    curl_slist_free_all(static_cast<curl_slist*>(m_pHeaderList));
    m_pHeaderList = nullptr;
    m_aBuffer.clear();
    m_nBufferPos = 0;
    m_bPausedByBuffer = false;
    m_pSink = nullptr;
    m_nSinkNew = 0;
    m_bSinkFull = false;
    m_fnWriter = nullptr;
    m_fnIdle = nullptr;
    m_bWriterStopped = false;
}

// Call it after SendRequest, which clears an earlier sink. Bytes already buffered move to the sink
// first, so the body stays in order, and from then on OnBody appends to it directly. The sink must
// outlive the request or the next CloseRequest.
bool HttpSession::SetBodySink(QByteArray* sink, qint64 max)
{
    const size_t pending = m_aBuffer.size() - m_nBufferPos;
    // With 100 bytes in the sink, 50 buffered and a maximum of 120, the sum of 150 is refused. The
    // sink and the buffer are left untouched, so the body can still be read the ordinary way.
    if (sink->size() + qint64(pending) > max)
        return false;
    sink->append(m_aBuffer.data() + m_nBufferPos, qsizetype(pending));
    m_aBuffer.clear();
    m_nBufferPos = 0;
    m_pSink = sink;
    m_nSinkMax = max;
    m_nSinkNew = qint64(pending);
    m_bSinkFull = false;
    if (m_bPausedByBuffer) {
        // Cleared before resuming, because curl_easy_pause may call OnBody before it returns; the
        // sink is already set by then.
        m_bPausedByBuffer = false;
        curl_easy_pause(static_cast<CURL*>(m_pEasy), CURLPAUSE_CONT);
    }
    return true;
}

// The writer gets the buffered bytes at once and later ones from OnBody. It returns how many it
// took, and fewer than offered means it refuses the rest. The idle function is called by Pump
// before each wait.
void HttpSession::SetBodyWriter(BodyWriter writer, std::function<void()> idle)
{
    m_fnWriter = std::move(writer);
    m_fnIdle = std::move(idle);
    m_nSinkNew = 0;
    m_bWriterStopped = false;
    const qint64 pending = qint64(m_aBuffer.size() - m_nBufferPos);
    if (pending > 0) {
        const qint64 taken = m_fnWriter(m_aBuffer.data() + m_nBufferPos, pending);
        // If 400 of 1000 bytes are taken, QueryDataAvailable first reports those 400 and, once
        // they are read, fails with ErrorBodyRefused.
        m_nSinkNew = taken;
        m_bWriterStopped = taken < pending;
    }
    // The buffer is not needed again for this request: its memory goes now.
    std::vector<char>().swap(m_aBuffer);
    m_nBufferPos = 0;
    // After a refusal the transfer stays paused, as nothing would take the held bytes.
    if (m_bPausedByBuffer && !m_bWriterStopped) {
        m_bPausedByBuffer = false;
        // Hands the bytes held back by the pause to the writer.
        curl_easy_pause(static_cast<CURL*>(m_pEasy), CURLPAUSE_CONT);
    }
}

// Stored as a point in time, with 0 meaning no deadline; a negative argument removes it.
// SendRequest resets it, so it has to be set after the headers are in.
void HttpSession::SetBodyDeadline(int milliseconds)
{
    m_nDeadline = milliseconds < 0 ? 0 : NowMs() + milliseconds;
}

// libcurl counts the body as received, before content decoding, while m_nBodyBytes counts what
// OnBody is given after it. The two differ for a compressed answer.
qint64 HttpSession::GetWireBodyBytes() const
{
    curl_off_t bytes = 0;
    curl_easy_getinfo(static_cast<CURL*>(m_pEasy), CURLINFO_SIZE_DOWNLOAD_T, &bytes);
    return static_cast<qint64>(bytes);
}

// Escapes controls, spaces and non-ASCII bytes: "a b" becomes "a%20b", and the two UTF-8 bytes of
// an accented e become "%C3%A9". A '%' passes unchanged, so an address that is already escaped is
// not escaped twice.
QByteArray HttpSession::WireAddress(const QString& url)
{
    const QByteArray bytes = url.toUtf8();
    QByteArray wire;
    wire.reserve(bytes.size());
    for (const char c : bytes) {
        // Where char is signed, 0xC3 would be negative and give the wrong hex digits without this
        // cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            wire += '%';
            wire += QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
        } else {
            wire += c;
        }
    }
    return wire;
}

void HttpSession::ConfigureRequest(const QString& url, const RequestOptions& options)
{
    CURL* easy = static_cast<CURL*>(m_pEasy);
    // Wipes the previous request's options, such as its credentials, proxy and body, which is why
    // the callbacks and limits are set anew each time. Cached connections belong to the multi
    // handle and survive.
    curl_easy_reset(easy);
    const QByteArray address = WireAddress(url);
    curl_easy_setopt(easy, CURLOPT_URL, address.constData());
    // The address goes out as stored: "/../" and the like are the server's to read.
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    if (options.m_bPost) {
        // The size has to be set before COPYPOSTFIELDS, which copies that many bytes. Without it
        // the body would be cut at its first zero byte.
        curl_easy_setopt(
            easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(options.m_aPostBody.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, options.m_aPostBody.constData());
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    // file:, ftp: and the rest are refused, also as the target of a redirect.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts, which do not mix with several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    // Without this, a proxy's "200" to CONNECT would reach OnHeader and pass for the server's
    // final headers.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(g_nConnectTimeoutMs));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    {
        QMutexLocker locker(&g_caLock);
        if (!g_sCAFile.isEmpty())
            curl_easy_setopt(easy, CURLOPT_CAINFO, g_sCAFile.toLocal8Bit().constData());
    }
    const QByteArray agent = options.m_sAgent.toUtf8();
    curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.constData());

    curl_slist* headers = nullptr;
    for (const QByteArray& line : options.m_aHeaders)
        headers = curl_slist_append(headers, line.constData());
    // A body goes out at once, without waiting for the server to ask for it.
    if (options.m_bPost)
        headers = curl_slist_append(headers, "Expect:");
    m_pHeaderList = headers;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    // An empty list asks for every coding libcurl decodes; "identity" asks for none but
    // still decodes what a server sends compressed all the same.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, options.m_bAskCompression ? "" : "identity");

    if (!options.m_sUser.isEmpty()) {
        // libcurl copies string options, so these temporaries may die at the end of the statement.
        curl_easy_setopt(easy, CURLOPT_USERNAME, options.m_sUser.toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, options.m_sPassword.toUtf8().constData());
    }
    // Credentials never follow a redirect to another host.
    curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
    // When redirects are not followed, a 3xx is handed to the caller as the answer; m_bFollowing
    // tells OnHeader the same.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, options.m_bFollowRedirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(options.m_nMaxRedirects));
    if (!options.m_sProxy.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_PROXY, options.m_sProxy.toUtf8().constData());
        // A port written in the proxy's name wins over this one.
        if (options.m_nProxyPort > 0)
            curl_easy_setopt(easy, CURLOPT_PROXYPORT, static_cast<long>(options.m_nProxyPort));
    }
    if (!options.m_sProxyUser.isEmpty())
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, options.m_sProxyUser.toUtf8().constData());
    if (!options.m_sProxyPassword.isEmpty())
        curl_easy_setopt(
            easy, CURLOPT_PROXYPASSWORD, options.m_sProxyPassword.toUtf8().constData());

    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpSession::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpSession::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &HttpSession::OnCloseSocket);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &HttpSession::OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    // libcurl calls the progress function only while this is off, and OnProgress is what stops a
    // silent transfer on interrupt.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
}

// Returns 1 once the final headers are in, with the body possibly still arriving, or 0 with the
// reason in m_eLastError. An HTTP error status such as 404 still counts as an answer.
int HttpSession::SendRequest(const QString& url, const RequestOptions& options)
{
    // Comes first because it also records the old connection's socket, which is checked further
    // down.
    CloseRequest();
    m_bHeadersDone = false;
    m_bDone = false;
    m_nResult = CURLE_OK;
    m_nStatus = 0;
    m_bDecoding = false;
    m_aRawHeaders.clear();
    m_aHeaderValues.clear();
    m_eLastError = ErrorNone;
    m_sLastErrorText.clear();
    m_nDeadline = 0;
    m_nBodyBytes = 0;
    m_bFollowing = options.m_bFollowRedirects;
    if (m_bInterrupt) {
        m_eLastError = ErrorInterrupted;
        return 0;
    }
    // Asking for a fresh connection alone would leave that one cached for a later request.
    if (!LastConnectionIsClean())
        DropConnections();
    ConfigureRequest(url, options);
    if (curl_multi_add_handle(static_cast<CURLM*>(m_pMulti), static_cast<CURL*>(m_pEasy))
        != CURLM_OK) {
        m_eLastError = ErrorOther;
        return 0;
    }
    m_bAttached = true;
    m_nLastActivity = NowMs();
    // One Pump covers connecting, sending and waiting for the answer, so both limits are added: 10
    // s to send and 20 s to receive allow 30 s without a header or body byte.
    const int idle = g_nSendTimeoutMs + g_nReceiveTimeoutMs;
    const bool answered = Pump([this] { return m_bHeadersDone; }, idle);
    // A short answer can be complete within this first Pump, so the check of its end may already
    // have run.
    if (answered && m_bStrayBytes) {
        // Asked again, the request goes out on a new connection.
        SetFailure(CURLE_OK);
        CloseRequest();
        return 0;
    }
    if (answered && (m_bHeadersDone || (m_bDone && m_nResult == CURLE_OK && m_nStatus > 0)))
        return 1;
    // When Pump returns false it has set the error itself, which must not be overwritten.
    if (answered && m_bDone)
        SetFailure(m_nResult);
    CloseRequest();
    return 0;
}

// Drives the transfer on the calling thread until the condition holds, the transfer ends or OnBody
// pauses it. True covers all three, so callers have to look at what they got; false means
// interrupted, past the deadline or idle too long, with the error set.
template <class Condition> bool HttpSession::Pump(Condition done, int idleTimeoutMs)
{
    CURLM* multi = static_cast<CURLM*>(m_pMulti);
    for (;;) {
        if (m_bInterrupt) {
            m_eLastError = ErrorInterrupted;
            m_sLastErrorText = QStringLiteral("Interrupted");
            return false;
        }
        int running = 0;
        // OnHeader, OnBody and OnProgress run inside this call.
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE) {
                m_bDone = true;
                m_nResult = message->data.result;
                if (m_nResult == CURLE_OK)
                    CheckAnswerEnd();
            }
        }
        // Tested before the clocks, so data that has just come wins over a timeout. A paused
        // transfer must return too, as nothing more arrives until the reader makes room.
        if (done() || m_bDone || m_bPausedByBuffer)
            return true;
        const qint64 now = NowMs();
        if (m_nDeadline > 0 && now >= m_nDeadline) {
            m_eLastError = ErrorDeadline;
            m_sLastErrorText = QStringLiteral("The body took too long");
            return false;
        }
        const qint64 idle = now - m_nLastActivity;
        if (idle >= idleTimeoutMs) {
            m_eLastError = ErrorTimeout;
            m_sLastErrorText = QStringLiteral("The operation timed out");
            return false;
        }
        // With a 30000 ms limit and 29800 ms idle the wait is 200 ms, and a deadline 50 ms away
        // cuts it to 50.
        qint64 wait = std::min<qint64>(kPollSliceMs, idleTimeoutMs - idle);
        if (m_nDeadline > 0)
            wait = std::min(wait, m_nDeadline - now);
        if (m_fnIdle)
            m_fnIdle();
        // A wakeup sent between the flag test and this call is not lost: it makes the poll return
        // at once.
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::max<qint64>(wait, 1)), nullptr);
    }
}

// The session's own flags are tested before the curl code, because a refused or oversized body
// reaches libcurl as a mere write error.
void HttpSession::SetFailure(int curlCode)
{
    // A transfer stopped by Interrupt ends with whatever error its aborted callback gave
    // (a write error, say); it is the interruption all the same.
    if (m_bInterrupt && curlCode != CURLE_OK) {
        m_eLastError = ErrorInterrupted;
        m_sLastErrorText = QStringLiteral("Interrupted");
        return;
    }
    if (m_bStrayBytes && curlCode == CURLE_OK) {
        m_eLastError = ErrorStrayBytes;
        m_sLastErrorText = QStringLiteral("Bytes nobody asked for followed the answer");
        return;
    }
    // Tested without regard to the code, since a refusal can be reported while the transfer is
    // unfinished and m_nResult is still CURLE_OK.
    if (m_bWriterStopped) {
        m_eLastError = ErrorBodyRefused;
        m_sLastErrorText = QStringLiteral("The body was not taken");
        return;
    }
    if (m_bSinkFull && curlCode != CURLE_OK) {
        m_eLastError = ErrorBodyTooLarge;
        m_sLastErrorText = QStringLiteral("The body is too large");
        return;
    }
    switch (curlCode) {
    case CURLE_OK:
        m_eLastError = ErrorNone;
        break;
    case CURLE_OPERATION_TIMEDOUT:
        m_eLastError = ErrorTimeout;
        break;
    case CURLE_COULDNT_CONNECT:
        m_eLastError = ErrorCannotConnect;
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        m_eLastError = ErrorNameNotResolved;
        break;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
        m_eLastError = ErrorConnectionReset;
        break;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        m_eLastError = ErrorUnsupportedProtocol;
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
        m_eLastError = ErrorSecureChannel;
        break;
    case CURLE_TOO_MANY_REDIRECTS:
        m_eLastError = ErrorTooManyRedirects;
        break;
    // Reached when the interrupt flag was cleared again before the failure was reported.
    case CURLE_ABORTED_BY_CALLBACK:
        m_eLastError = ErrorInterrupted;
        break;
    default:
        m_eLastError = ErrorOther;
        break;
    }
    m_sLastErrorText = QString::fromUtf8(curl_easy_strerror(static_cast<CURLcode>(curlCode)));
}

// Returns 1 with a count when bytes wait, 1 with zero at the complete end of the body, and 0 on
// failure. Callers alternate it with ReadData until the count is zero; without a read in between,
// the same bytes are reported again.
int HttpSession::QueryDataAvailable(qint64* available)
{
    *available = 0;
    if (!m_bAttached) {
        m_eLastError = ErrorOther;
        return 0;
    }
    if (m_pSink || m_fnWriter) {
        if (m_nSinkNew > 0) {
            *available = m_nSinkNew;
            return 1;
        }
        // The transfer may still run; what it brings is not wanted.
        if (m_bWriterStopped) {
            SetFailure(m_nResult);
            return 0;
        }
    } else {
        if (m_nBufferPos < m_aBuffer.size()) {
            *available = static_cast<qint64>(m_aBuffer.size() - m_nBufferPos);
            return 1;
        }
        // Everything has been read, so the buffer is emptied; the condition given to Pump below
        // can then take a non-empty buffer to mean new bytes.
        m_aBuffer.clear();
        m_nBufferPos = 0;
    }
    // Comes after the checks for waiting bytes, so what arrived before a broken connection is
    // still delivered before the error.
    if (m_bDone) {
        if (m_nResult == CURLE_OK && !m_bStrayBytes)
            return 1;
        SetFailure(m_nResult);
        return 0;
    }
    if (m_bPausedByBuffer) {
        // Cleared before resuming, as OnBody may set it again during the call, and Pump would
        // return at once on a stale flag.
        m_bPausedByBuffer = false;
        curl_easy_pause(static_cast<CURL*>(m_pEasy), CURLPAUSE_CONT);
    }
    if (!Pump([this] { return m_pSink || m_fnWriter ? m_nSinkNew > 0 : !m_aBuffer.empty(); },
            g_nReceiveTimeoutMs))
        return 0;
    // Pump also returns true when the transfer ends without new bytes, so the amount is looked at
    // again.
    const qint64 pending = m_pSink || m_fnWriter ? m_nSinkNew : qint64(m_aBuffer.size());
    if (pending > 0) {
        *available = pending;
        return 1;
    }
    if (m_nResult == CURLE_OK && !m_bStrayBytes)
        return 1;
    SetFailure(m_nResult);
    return 0;
}

// With a writer the pointer comes back null: the writer already has the bytes, so they are counted
// but not copied.
int HttpSession::ReadData(char* buffer, qint64 max, qint64* read)
{
    const char* data = nullptr;
    ReadData(&data, max, read);
    if (*read && data)
        std::memcpy(buffer, data, static_cast<size_t>(*read));
    return 1;
}

// Gives a pointer into the sink or the buffer without copying or waiting. It holds until that
// storage next changes, so use it before the next QueryDataAvailable.
int HttpSession::ReadData(const char** data, qint64 max, qint64* read)
{
    if (m_pSink || m_fnWriter) {
        // Unread bytes are the tail of the sink: with 1000 bytes held and 300 new, data starts at
        // 700, and after reading 100 the next call starts at 800.
        const qint64 count = std::min(std::max<qint64>(max, 0), m_nSinkNew);
        *data = m_pSink ? m_pSink->constData() + (m_pSink->size() - m_nSinkNew) : nullptr;
        m_nSinkNew -= count;
        *read = count;
        return 1;
    }
    // A negative maximum is raised to 0 before the cast, which would otherwise turn it into a huge
    // size.
    const size_t count
        = std::min(static_cast<size_t>(std::max<qint64>(max, 0)), m_aBuffer.size() - m_nBufferPos);
    *data = m_aBuffer.data() + m_nBufferPos;
    m_nBufferPos += count;
    *read = static_cast<qint64>(count);
    return 1;
}

// The first header of that name wins, and the value is left alone when there is none. Only the
// latest response is searched, since OnHeader starts over at each status line.
bool HttpSession::QueryHeader(const QByteArray& name, QByteArray* value) const
{
    for (const auto& [key, text] : m_aHeaderValues) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            *value = text;
            return true;
        }
    }
    return false;
}

// After redirects this is the last address requested, in the escaped form WireAddress produced or
// the server sent.
QString HttpSession::GetEffectiveURL() const
{
    char* url = nullptr;
    curl_easy_getinfo(static_cast<CURL*>(m_pEasy), CURLINFO_EFFECTIVE_URL, &url);
    return url ? QString::fromUtf8(url) : QString();
}

// libcurl calls this once per header line; returning anything but the number of bytes given aborts
// the transfer.
size_t HttpSession::OnHeader(char* data, size_t size, size_t count, void* self)
{
    auto* session = static_cast<HttpSession*>(self);
    const size_t bytes = size * count;
    session->m_nLastActivity = NowMs();
    if (session->m_bInterrupt)
        return 0;
    const QByteArray line(data, static_cast<qsizetype>(bytes));
    if (line.startsWith("HTTP/")) {
        // A new response begins (after a redirect or an interim answer).
        session->m_aRawHeaders.clear();
        session->m_aHeaderValues.clear();
        // "HTTP/1.1 200 OK" and "HTTP/2 200" both have the status as second word; a missing or
        // non-numeric one becomes 0.
        const QList<QByteArray> parts = line.simplified().split(' ');
        session->m_nStatus = parts.size() > 1 ? parts[1].toInt() : 0;
        session->m_aRawHeaders += line;
        return bytes;
    }
    session->m_aRawHeaders += line;
    const QByteArray trimmed = line.trimmed();
    // The blank line ends a header block. A 1xx answer, or a 302 with Location while following,
    // does not count as final and Pump goes on; a 302 without Location does.
    if (trimmed.isEmpty()) {
        QByteArray location;
        const bool redirectFollowed = session->m_bFollowing && IsRedirectStatus(session->m_nStatus)
            && session->QueryHeader("Location", &location);
        if (session->m_nStatus >= 200 && !redirectFollowed) {
            session->m_bHeadersDone = true;
            QByteArray coding;
            session->m_bDecoding = session->QueryHeader("Content-Encoding", &coding)
                && !coding.isEmpty() && coding.compare("identity", Qt::CaseInsensitive) != 0;
        }
        return bytes;
    }
    // Splits at the first colon, so later colons stay in the value; lines with no name before it
    // are kept in the raw headers alone.
    const qsizetype colon = trimmed.indexOf(':');
    if (colon > 0)
        session->m_aHeaderValues.append(
            { trimmed.left(colon).trimmed(), trimmed.mid(colon + 1).trimmed() });
    return bytes;
}

size_t HttpSession::OnBody(char* data, size_t size, size_t count, void* self)
{
    auto* session = static_cast<HttpSession*>(self);
    const size_t bytes = size * count;
    session->m_nLastActivity = NowMs();
    if (session->m_bInterrupt)
        return 0;
    if (QByteArray* sink = session->m_pSink) {
        // A piece that does not fit is refused whole: with a maximum of 1000 and 900 held, 200
        // more leave the sink at 900.
        if (sink->size() + qint64(bytes) > session->m_nSinkMax) {
            // Ends the transfer with a write error, told apart by the flag.
            session->m_bSinkFull = true;
            return 0;
        }
        session->m_bHeadersDone = true;
        sink->append(data, qsizetype(bytes));
        session->m_nSinkNew += qint64(bytes);
        session->m_nBodyBytes += static_cast<qint64>(bytes);
        return bytes;
    }
    if (session->m_fnWriter) {
        if (session->m_bWriterStopped)
            return 0;
        session->m_bHeadersDone = true;
        // Counted before the writer sees them, so that it may weigh them against the
        // bytes received.
        session->m_nBodyBytes += static_cast<qint64>(bytes);
        const qint64 taken = session->m_fnWriter(data, static_cast<qint64>(bytes));
        // A partly taken piece still counts, so the reader hears of those bytes before the
        // refusal.
        session->m_nSinkNew += taken;
        if (taken == static_cast<qint64>(bytes))
            return bytes;
        // Ends the transfer with a write error, told apart by the flag.
        session->m_bWriterStopped = true;
        return 0;
    }
    // Tested before adding, so the buffer can pass the mark by one piece. On a pause libcurl keeps
    // this piece and delivers it again later, so it must not be stored here.
    if (session->m_aBuffer.size() - session->m_nBufferPos >= kBufferHighWater) {
        session->m_bPausedByBuffer = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    session->m_bHeadersDone = true;
    session->m_aBuffer.insert(session->m_aBuffer.end(), data, data + bytes);
    session->m_nBodyBytes += static_cast<qint64>(bytes);
    return bytes;
}

// A non-zero result aborts the transfer. libcurl also calls this while no data flows, when
// OnHeader and OnBody get no chance to see the flag.
int HttpSession::OnProgress(void* self, long long, long long, long long, long long)
{
    return static_cast<HttpSession*>(self)->m_bInterrupt ? 1 : 0;
}
