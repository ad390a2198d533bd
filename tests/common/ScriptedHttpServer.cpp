/*
 * Serves HTTP/1.1 on a loopback port, with answers, delays and faults scripted by a handler. One
 * thread accepts connections and starts a thread for each, which reads a request, logs it, calls
 * the handler and writes the response, repeating while the connection stays open. The mutex guards
 * the handler, the request log and the open sockets; the stop flag is polled in the waits. UseTls
 * belongs before Start, as connection threads read its settings without the lock. Stop wakes and
 * joins the accept thread first, then shuts down the sockets and joins the connection threads.
 */
#include "common/ScriptedHttpServer.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// The largest piece of body written at once unless the response sets its own: 600000 bytes go out
// as 262144, 262144 and 75712.
constexpr qint64 kWriteBlock = 256 * 1024;
// The unit of waiting, in milliseconds. The waits on a socket are multiples of it, such as 100 for
// a read, and end often enough for the stop flag to be noticed.
constexpr int kSliceMs = 20;

QByteArray ReasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 407:
        return "Proxy Authentication Required";
    case 416:
        return "Range Not Satisfiable";
    case 500:
        return "Internal Server Error";
    // A status not listed still gets a phrase, so the status line keeps its three parts; a
    // response can bring its own reason instead.
    default:
        return "Status";
    }
}

}

// One accepted connection, plain or TLS, used only by its own thread.
class ScriptedHttpServer::Connection {
public:
    Connection(int socket, const std::atomic<bool>& stopping)
        : m_nSocket(socket)
        , m_bStopping(stopping)
    {
    }
    // After StartTls has taken the descriptor, the QSslSocket owns it and closes it; a plain
    // connection closes it here. Closing it in both cases could hit a descriptor reused elsewhere.
    ~Connection()
    {
        if (m_pTls) {
            m_pTls->disconnectFromHost();
            m_pTls.reset();
        } else {
            ::close(m_nSocket);
        }
    }

    // Runs on the connection's thread, so the QSslSocket is created where it is used. That thread
    // has no event loop, which is why the blocking waitFor calls drive the socket.
    bool StartTls(const QString& certificatePath, const QString& keyPath)
    {
        QFile certificate(certificatePath);
        QFile key(keyPath);
        if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
            return false;
        m_pTls = std::make_unique<QSslSocket>();
        if (!m_pTls->setSocketDescriptor(m_nSocket))
            return false;
        m_pTls->setLocalCertificate(QSslCertificate(certificate.readAll(), QSsl::Pem));
        m_pTls->setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa, QSsl::Pem));
        m_pTls->startServerEncryption();
        while (!m_bStopping && !m_pTls->isEncrypted()) {
            // A timeout of 200 ms alone is no failure: the handshake goes on while the peer is
            // connected, and ends early only on a disconnect or a stop.
            if (!m_pTls->waitForEncrypted(kSliceMs * 10)
                && m_pTls->state() != QAbstractSocket::ConnectedState)
                return false;
        }
        return m_pTls->isEncrypted();
    }

    // Appends what arrives; false once the peer closed or the server stops.
    bool ReadSome(QByteArray& buffer)
    {
        while (!m_bStopping) {
            if (m_pTls) {
                // Decrypted bytes already waiting are handed over before the state is checked, so
                // data that came just ahead of a disconnect is not lost.
                if (m_pTls->bytesAvailable() > 0) {
                    buffer += m_pTls->readAll();
                    return true;
                }
                if (m_pTls->state() != QAbstractSocket::ConnectedState)
                    return false;
                m_pTls->waitForReadyRead(kSliceMs * 5);
                continue;
            }
            pollfd descriptor { m_nSocket, POLLIN, 0 };
            // A timeout or an interrupted poll leads back to the stop check, so an idle connection
            // notices a stop within about 100 ms.
            if (::poll(&descriptor, 1, kSliceMs * 5) <= 0)
                continue;
            char block[16384];
            const ssize_t got = ::recv(m_nSocket, block, sizeof block, 0);
            if (got <= 0)
                return false;
            buffer.append(block, got);
            return true;
        }
        return false;
    }

    // Returns true only when the whole block was taken. The plain branch does not look at the stop
    // flag; a send blocked on a full buffer is released by the shutdown in Stop.
    bool WriteAll(const char* data, qint64 size)
    {
        if (m_pTls) {
            qint64 done = 0;
            while (done < size && !m_bStopping) {
                const qint64 wrote = m_pTls->write(data + done, size - done);
                if (wrote < 0)
                    return false;
                done += wrote;
                // Drains the socket's own buffer before going on, so that the delays between
                // blocks also show on the wire; a full second without progress counts as failure.
                while (m_pTls->bytesToWrite() > 0 && !m_bStopping)
                    if (!m_pTls->waitForBytesWritten(kSliceMs * 50))
                        return false;
            }
            return done == size;
        }
        qint64 done = 0;
        while (done < size) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE
            // would end the whole test process.
            const ssize_t wrote = ::send(m_nSocket, data + done, size - done, MSG_NOSIGNAL);
            if (wrote <= 0)
                return false;
            done += wrote;
        }
        return true;
    }

private:
    int m_nSocket;
    const std::atomic<bool>& m_bStopping;
    std::unique_ptr<QSslSocket> m_pTls;
};

// Gives the first match, ignoring case. A missing header and one with an empty value both come
// back empty; HasHeader tells them apart.
QByteArray ScriptedHttpServer::Request::Header(const QByteArray& name) const
{
    for (const auto& [key, value] : m_aHeaders)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return QByteArray();
}

bool ScriptedHttpServer::Request::HasHeader(const QByteArray& name) const
{
    for (const auto& header : m_aHeaders)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The target up to the question mark: "/feed?page=2" gives "/feed", and a target without a query
// is returned whole.
QByteArray ScriptedHttpServer::Request::Path() const
{
    const qsizetype query = m_aTarget.indexOf('?');
    return query < 0 ? m_aTarget : m_aTarget.left(query);
}

ScriptedHttpServer::ScriptedHttpServer() = default;

ScriptedHttpServer::~ScriptedHttpServer()
{
    Stop();
}

void ScriptedHttpServer::UseTls(const QString& certificatePath, const QString& keyPath)
{
    m_bTls = true;
    m_sCertificate = certificatePath;
    m_sKey = keyPath;
}

// Can be called while the server runs. Requests already being answered finish with the handler
// they copied; later ones get the new one.
void ScriptedHttpServer::SetHandler(Handler handler)
{
    QMutexLocker locker(&m_lock);
    m_fHandler = std::move(handler);
}

bool ScriptedHttpServer::Start()
{
    m_nListenSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_nListenSocket < 0)
        return false;
    const int yes = 1;
    ::setsockopt(m_nListenSocket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below, so servers in
    // parallel tests do not collide. Url is useful only after that.
    address.sin_port = 0;
    if (::bind(m_nListenSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_nListenSocket, 64) != 0)
        return false;
    socklen_t length = sizeof address;
    ::getsockname(m_nListenSocket, reinterpret_cast<sockaddr*>(&address), &length);
    m_nPort = ntohs(address.sin_port);
    if (::pipe2(m_nWakePipe, O_CLOEXEC) != 0)
        return false;
    // Cleared before the thread starts, so a server that was stopped can be started again.
    m_bStopping = false;
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

void ScriptedHttpServer::Stop()
{
    // Makes a second call do nothing, so a test may stop the server itself before the destructor
    // does.
    if (!m_acceptThread.joinable())
        return;
    // Set before the byte is written to the pipe, so the accept thread sees the flag when it wakes
    // from its endless poll.
    m_bStopping = true;
    const char wake = 1;
    (void)!::write(m_nWakePipe[1], &wake, 1);
    // Once this thread has ended, no connection can be added, so the thread list below is walked
    // without the lock.
    m_acceptThread.join();
    {
        QMutexLocker locker(&m_lock);
        // Shutdown wakes a blocked send or receive but leaves the descriptor open, as the
        // Connection closes it. The lock must be released before the joins, because each ending
        // thread takes it in Forget.
        for (const int socket : std::as_const(m_mOpenSockets))
            ::shutdown(socket, SHUT_RDWR);
    }
    for (std::thread& thread : m_aConnectionThreads)
        thread.join();
    m_aConnectionThreads.clear();
    m_mOpenSockets.clear();
    ::close(m_nListenSocket);
    ::close(m_nWakePipe[0]);
    ::close(m_nWakePipe[1]);
    m_nListenSocket = m_nWakePipe[0] = m_nWakePipe[1] = -1;
}

QString ScriptedHttpServer::Url(const QString& path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(m_bTls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(m_nPort)
        .arg(path);
}

// A steady clock, so adjusting the system time does not disturb it. Only differences between two
// readings mean anything.
qint64 ScriptedHttpServer::ClockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QList<ScriptedHttpServer::Request> ScriptedHttpServer::Requests() const
{
    QMutexLocker locker(&m_lock);
    return m_aRequests;
}

// Sends raw bytes from the caller's thread, between responses. Nothing orders them against what
// Serve writes, so the connection must really be idle. TLS is refused, since these bytes would
// bypass the encryption.
bool ScriptedHttpServer::SendWhileIdle(int connection, const QByteArray& bytes)
{
    // Held through the sending: the connection cannot leave the open list meanwhile, so its
    // descriptor stays open until the last byte is out.
    QMutexLocker locker(&m_lock);
    const auto socket = m_mOpenSockets.constFind(connection);
    if (m_bTls || socket == m_mOpenSockets.cend())
        return false;
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t wrote
            = ::send(*socket, bytes.constData() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

void ScriptedHttpServer::ClearRequests()
{
    QMutexLocker locker(&m_lock);
    m_aRequests.clear();
}

// Answers with the whole body, or with one byte range when asked. For 1000 bytes, "bytes=200-299"
// gives status 206, 100 bytes and "bytes 200-299/1000".
ScriptedHttpServer::Response ScriptedHttpServer::ServeBody(
    const Request& request, const QByteArray& body)
{
    Response response;
    const QByteArray range = request.Header("Range");
    if (!range.startsWith("bytes=")) {
        response.m_aBody = body;
        return response;
    }
    const QList<QByteArray> bounds = range.mid(6).split('-');
    const qint64 size = body.size();
    const qint64 first = bounds.value(0).toLongLong();
    // An open end runs to the last byte, and an end past the body is cut back to it: with 1000
    // bytes, both "900-" and "900-5000" give 900 to 999.
    qint64 last = bounds.value(1).isEmpty() ? size - 1 : bounds.value(1).toLongLong();
    last = std::min(last, size - 1);
    if (first >= size || first > last) {
        response.m_nStatus = 416;
        response.Header("Content-Range", "bytes */" + QByteArray::number(size));
        return response;
    }
    response.m_nStatus = 206;
    response.Header("Content-Range",
        "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
            + QByteArray::number(size));
    response.m_aBody = body.mid(first, last - first + 1);
    return response;
}

void ScriptedHttpServer::AcceptLoop()
{
    for (;;) {
        pollfd descriptors[2] = { { m_nListenSocket, POLLIN, 0 }, { m_nWakePipe[0], POLLIN, 0 } };
        // Waits without a timeout, so only a connection or the byte Stop writes to the pipe gets
        // it going.
        if (::poll(descriptors, 2, -1) < 0 || m_bStopping)
            return;
        if (!(descriptors[0].revents & POLLIN))
            continue;
        const int socket = ::accept4(m_nListenSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        // Turns off the joining of small writes, so the head and small blocks leave when written
        // and scripted pauses reach the client as they were set.
        const int yes = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        QMutexLocker locker(&m_lock);
        const int index = m_nConnections++;
        // Entered before the thread starts. Otherwise a connection that ended at once would find
        // nothing to remove, and its stale descriptor would then stay in the list.
        m_mOpenSockets.insert(index, socket);
        m_aConnectionThreads.emplace_back([this, socket, index] { Serve(socket, index); });
    }
}

void ScriptedHttpServer::Serve(int socket, int index)
{
    Connection connection(socket, m_bStopping);
    // Out of the open list before the connection closes its descriptor (members and
    // locals go in reverse order): the number may be reused at once by anything in the
    // process, and Stop must never shut down a descriptor that is no longer ours.
    struct Forget {
        ScriptedHttpServer* m_pServer;
        int m_nIndex;
        ~Forget()
        {
            QMutexLocker locker(&m_pServer->m_lock);
            m_pServer->m_mOpenSockets.remove(m_nIndex);
        }
    } forget { this, index };
    if (m_bTls && !connection.StartTls(m_sCertificate, m_sKey))
        return;
    // Sleeps in steps of 20 ms so that a long scripted delay does not hold up Stop. Delays round
    // up to whole steps: 50 takes three, about 60 ms, and 0 does not sleep.
    const auto sleepSliced = [this](int milliseconds) {
        for (int waited = 0; waited < milliseconds && !m_bStopping; waited += kSliceMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
    };
    // Lives across requests: bytes read past the end of one request stay here and begin the next,
    // so pipelined requests are not lost.
    QByteArray buffer;
    while (!m_bStopping) {
        qsizetype headEnd = -1;
        while ((headEnd = buffer.indexOf("\r\n\r\n")) < 0)
            if (!connection.ReadSome(buffer))
                return;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed removes.
        // Lines without a colon, or with nothing before it, are skipped.
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        buffer.remove(0, headEnd + 4);
        Request request;
        request.m_nConnection = index;
        request.m_nArrivedMs = ClockMs();
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        request.m_aMethod = start.value(0);
        request.m_aTarget = start.value(1);
        request.m_aVersion = start.value(2);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.m_aHeaders.append(
                    { line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
        }
        // A missing or unreadable length converts to 0, which means no body.
        const qint64 bodyLength = request.Header("Content-Length").toLongLong();
        while (bodyLength > 0 && buffer.size() < bodyLength)
            if (!connection.ReadSome(buffer))
                return;
        if (bodyLength > 0) {
            request.m_aBody = buffer.left(bodyLength);
            buffer.remove(0, bodyLength);
        }
        Handler handler;
        {
            QMutexLocker locker(&m_lock);
            // Logged before the handler runs, so a test can see the request while its answer is
            // still held back.
            m_aRequests.append(request);
            handler = m_fHandler;
        }
        // Called without the lock, so a handler may itself use Requests or SetHandler, and a slow
        // one does not block other connections. Handlers can run on several threads at once. With
        // no handler the answer is 404.
        Response response = handler ? handler(request) : Response(404);
        if (response.m_bNoAnswer) {
            // Leaves the client waiting for an answer: input is read and ignored until the peer
            // closes or the server stops.
            while (connection.ReadSome(buffer)) { }
            return;
        }
        sleepSliced(response.m_nDelayBeforeHeadersMs);
        const qint64 length = response.BodyLength();
        // A body with neither chunks nor a length ends only where the connection does, so such a
        // response must close. A cut response closes too, as the client could not find the start
        // of the next one.
        const bool closing = response.m_bClose
            || (!response.m_bChunked && !response.m_bContentLength)
            || request.Header("Connection").compare("close", Qt::CaseInsensitive) == 0
            || response.m_nCutAfter >= 0;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.m_nStatus) + ' '
            + (response.m_aReason.isEmpty() ? ReasonPhrase(response.m_nStatus) : response.m_aReason)
            + "\r\n";
        for (const auto& [name, value] : response.m_aHeaders)
            head += name + ": " + value + "\r\n";
        if (response.m_bChunked)
            head += "Transfer-Encoding: chunked\r\n";
        // An announced length is sent even beside the chunked header, which lets a test give the
        // client two conflicting framings. Without chunks it replaces the true length.
        if (response.m_bChunked && response.m_nAnnouncedLength >= 0)
            head += "Content-Length: " + QByteArray::number(response.m_nAnnouncedLength) + "\r\n";
        else if (!response.m_bChunked && response.m_bContentLength)
            head += "Content-Length: "
                + QByteArray::number(
                    response.m_nAnnouncedLength >= 0 ? response.m_nAnnouncedLength : length)
                + "\r\n";
        if (closing)
            head += "Connection: close\r\n";
        head += "\r\n";
        if (!connection.WriteAll(head.constData(), head.size()))
            return;
        sleepSliced(response.m_nDelayBeforeBodyMs);
        // HEAD and 304 responses carry no body, yet the head above still gives the length the body
        // would have.
        const bool headOnly = request.m_aMethod == "HEAD" || response.m_nStatus == 304;
        // With a body of 1000 and a cut after 300, the head still says 1000 but 300 bytes go out
        // before the connection closes.
        const qint64 toSend = headOnly  ? 0
            : response.m_nCutAfter >= 0 ? std::min(response.m_nCutAfter, length)
                                        : length;
        const qint64 blockSize = response.m_nWriteBlock > 0 ? response.m_nWriteBlock : kWriteBlock;
        // At least one byte, so the block is never empty. It is no larger than what is to be sent,
        // which spares small answers a full block.
        std::vector<char> block(
            static_cast<size_t>(std::min(blockSize, std::max<qint64>(toSend, 1))));
        for (qint64 offset = 0; offset < toSend && !m_bStopping;) {
            const qint64 count
                = std::min<qint64>(static_cast<qint64>(block.size()), toSend - offset);
            const char* data = nullptr;
            if (response.m_fBodySource) {
                // The source fills the block for the given offset, so a large body can be produced
                // piece by piece without being held in memory.
                response.m_fBodySource(offset, block.data(), count);
                data = block.data();
            } else {
                data = response.m_aBody.constData() + offset;
            }
            if (response.m_bChunked) {
                // Chunk sizes are written in hexadecimal: a full block of 262144 bytes is
                // announced as "40000".
                const QByteArray size = QByteArray::number(count, 16) + "\r\n";
                if (!connection.WriteAll(size.constData(), size.size()))
                    return;
            }
            if (!connection.WriteAll(data, count))
                return;
            if (response.m_bChunked && !connection.WriteAll("\r\n", 2))
                return;
            offset += count;
            sleepSliced(response.m_nDelayBetweenBlocksMs);
        }
        // Leaves before the closing chunk, so a cut chunked body also looks unfinished to the
        // client.
        if (response.m_nCutAfter >= 0)
            return;
        // Extra bytes past the body's end, not counted in the length. They go out unframed, and in
        // a chunked response they come before the closing chunk.
        if (!response.m_aBeyondBody.isEmpty() && !headOnly
            && !connection.WriteAll(
                response.m_aBeyondBody.constData(), response.m_aBeyondBody.size()))
            return;
        if (response.m_bChunked && !headOnly && !connection.WriteAll("0\r\n\r\n", 5))
            return;
        if (closing)
            return;
        // Sent after a complete response on a connection that stays open, so they reach the client
        // when it expects nothing. A closing response has returned before this and never sends
        // them.
        if (!response.m_aLateBytes.isEmpty()) {
            sleepSliced(response.m_nLateBytesDelayMs);
            if (!connection.WriteAll(
                    response.m_aLateBytes.constData(), response.m_aLateBytes.size()))
                return;
        }
    }
}
