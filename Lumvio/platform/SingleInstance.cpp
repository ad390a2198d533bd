/*
 * Lets one process per data folder win a lock file and carries texts from later starts to it. The
 * winner opens a local socket; OnNewConnection makes a Peer for a connection, and OnReadyRead
 * gathers its bytes and cuts them into messages for Deliver, which calls the receiver or queues.
 * SendToRunningInstance is the other end and works without an event loop. Both ends derive the
 * socket path from the data folder, so they must be given the same one. A Peer may be used only
 * while it is listed in m_aPeers.
 */
#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr int HeaderBytes = 4;
constexpr int ConnectRetryMs = 50;

// The user's runtime folder when the session has one, else the temporary folder; the
// names carry the user id either way.
QString RuntimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
    return QDir::tempPath();
}

// True when the process at the other end of the socket runs as this user.
bool IsPeerOfThisUser(const QLocalSocket* socket)
{
    ucred credentials {};
    socklen_t size = sizeof(credentials);
    const int descriptor = static_cast<int>(socket->socketDescriptor());
    if (descriptor < 0 || getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == getuid();
}

} // namespace

struct SingleInstance::Peer {
    QLocalSocket* m_pSocket = nullptr;
    QByteArray m_aBuffer;
    QTimer m_timer;
};

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent)
    , m_sDataFolder(dataFolder)
    , m_lockFile(LockFilePath(dataFolder))
{
    // Only a holder that is gone makes the lock stale, however long the holder runs.
    m_lockFile.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    for (Peer* peer : std::as_const(m_aPeers)) {
        // Deleting a connected socket emits disconnected, which would reach DropPeer and change
        // the list under this loop.
        peer->m_pSocket->disconnect(this);
        delete peer->m_pSocket;
        delete peer;
    }
    m_aPeers.clear();
    if (m_pServer)
        m_pServer->close();
}

QString SingleInstance::InstanceName(const QString& dataFolder)
{
    // The path is made absolute, so a relative and a full spelling of one folder agree; symbolic
    // links are not resolved. Sixteen hex digits (64 bits of the hash) keep the name short however
    // long the path is.
    const QString folder = QFileInfo(dataFolder).absoluteFilePath();
    const QByteArray hash
        = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("lumvio-%1-%2").arg(getuid()).arg(QString::fromLatin1(hash));
}

QString SingleInstance::LockFilePath(const QString& dataFolder)
{
    return RuntimeFolder() + u'/' + InstanceName(dataFolder) + QStringLiteral(".lock");
}

QString SingleInstance::ServerPath(const QString& dataFolder)
{
    return RuntimeFolder() + u'/' + InstanceName(dataFolder) + QStringLiteral(".socket");
}

QByteArray SingleInstance::EncodeMessage(const QString& text)
{
    const QByteArray payload = text.toUtf8();
    QByteArray message(HeaderBytes, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(payload.size()), message.data());
    return message + payload;
}

bool SingleInstance::IsHeldByAnother(const QString& dataFolder)
{
    QLockFile lock(LockFilePath(dataFolder));
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application) || pid <= 0)
        return false;
    // A process id means nothing on another machine, so a foreign host's lock counts as not held.
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return false;
    // A holder that is gone leaves its file behind; one of another user still runs.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

bool SingleInstance::TryBecomeInstance()
{
    // Zero means no waiting. Everything after this relies on holding the lock: without it,
    // removeServer could take away the socket of a running instance.
    if (!m_lockFile.tryLock(0))
        return false;
    m_pServer = new QLocalServer(this);
    m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a killed holder of the lock is ours to replace.
    const QString path = ServerPath(m_sDataFolder);
    QLocalServer::removeServer(path);
    connect(m_pServer, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
    // Failing to listen does not undo becoming the instance: the lock is held, but later starts
    // cannot hand over their texts.
    if (!m_pServer->listen(path))
        qWarning("Lumvio cannot listen for later starts: %s", qPrintable(m_pServer->errorString()));
    return true;
}

bool SingleInstance::IsListening() const
{
    return m_pServer && m_pServer->isListening();
}

void SingleInstance::SetReceiver(Receiver receiver)
{
    m_fReceiver = std::move(receiver);
    // An empty receiver switches back to queueing.
    if (!m_fReceiver)
        return;
    // The queue is emptied before the first call, so no text is handed over twice if the receiver
    // calls back into this class.
    const QStringList pending = std::exchange(m_aPending, {});
    for (const QString& text : pending)
        m_fReceiver(text);
}

void SingleInstance::Deliver(const QString& text)
{
    if (m_fReceiver)
        m_fReceiver(text);
    else
        m_aPending.append(text);
}

void SingleInstance::OnNewConnection()
{
    while (QLocalSocket* socket = m_pServer->nextPendingConnection()) {
        if (!IsPeerOfThisUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* peer = new Peer;
        peer->m_pSocket = socket;
        m_aPeers.append(peer);
        peer->m_timer.setSingleShot(true);
        connect(&peer->m_timer, &QTimer::timeout, this, [this, peer] { DropPeer(peer); });
        connect(socket, &QLocalSocket::readyRead, this, [this, peer] { OnReadyRead(peer); });
        connect(socket, &QLocalSocket::disconnected, this, [this, peer] {
            // What arrived before the peer hung up still counts.
            OnReadyRead(peer);
            DropPeer(peer);
        });
        peer->m_timer.start(MessageTimeoutMs);
        if (socket->bytesAvailable() > 0)
            OnReadyRead(peer);
    }
}

void SingleInstance::OnReadyRead(Peer* peer)
{
    if (!m_aPeers.contains(peer))
        return;
    peer->m_aBuffer += peer->m_pSocket->readAll();
    // One read may bring several messages or part of one. The text "hi" travels as 00 00 00 02 68
    // 69: with five of these bytes here the loop waits, with the sixth it removes all six and
    // delivers.
    while (peer->m_aBuffer.size() >= HeaderBytes) {
        const quint32 length = qFromBigEndian<quint32>(peer->m_aBuffer.constData());
        // Checked while still unsigned, before the length serves as a size: 65536 passes, 65537
        // drops the peer. A length of zero delivers an empty text.
        if (length > static_cast<quint32>(MaxMessageBytes)) {
            DropPeer(peer);
            return;
        }
        if (peer->m_aBuffer.size() < HeaderBytes + static_cast<qsizetype>(length))
            return;
        const QString text
            = QString::fromUtf8(peer->m_aBuffer.constData() + HeaderBytes, qsizetype(length));
        peer->m_aBuffer.remove(0, HeaderBytes + qsizetype(length));
        // The next message gets its own time.
        peer->m_timer.start(MessageTimeoutMs);
        Deliver(text);
        // Delivery may end with this peer dropped and deleted, so its buffer is touched again only
        // if it is still listed.
        if (!m_aPeers.contains(peer))
            return;
    }
}

void SingleInstance::DropPeer(Peer* peer)
{
    // Leaving the list comes first and makes a second call do nothing, as when OnReadyRead drops
    // the peer inside the disconnected handler. The signals are cut before abort, which could emit
    // disconnected again.
    if (!m_aPeers.removeOne(peer))
        return;
    peer->m_timer.stop();
    peer->m_pSocket->disconnect(this);
    peer->m_pSocket->abort();
    peer->m_pSocket->deleteLater();
    delete peer;
}

bool SingleInstance::SendToRunningInstance(
    const QString& dataFolder, const QStringList& texts, int timeoutMs)
{
    // One deadline covers connecting, writing and closing. Each wait still gets at least 1 ms, so
    // a timeout of 0 makes one attempt.
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(ServerPath(dataFolder));
        if (socket.waitForConnected(std::max<qint64>(1, deadline.remainingTime())))
            break;
        if (deadline.hasExpired())
            return false;
        // The running instance takes its lock before it listens, so a failed connection may
        // succeed a moment later.
        QThread::msleep(ConnectRetryMs);
    }
    QByteArray data;
    for (const QString& text : texts)
        data += EncodeMessage(text);
    socket.write(data);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(std::max<qint64>(1, deadline.remainingTime())))
            return false;
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(std::max<qint64>(1, deadline.remainingTime()));
    // The bytes have left for the socket; whether the receiver has seen the texts is not known.
    return true;
}
