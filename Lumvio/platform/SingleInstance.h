#pragma once

#include <QByteArray>
#include <QList>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

// One running program per user and data folder. The instance that takes the lock file
// listens at once on a local socket of the same name, open to its own user only; a later
// start finds the lock taken, hands its texts to the running instance over that socket
// and ends. A message is a 4-byte big-endian length and that many bytes of UTF-8. The
// listener drops a peer of another user, a message longer than MaxMessageBytes and a
// message still unfinished MessageTimeoutMs after the previous one (or the connection).
// Messages that arrive before anyone receives them are kept until a receiver is set.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxMessageBytes = 64 * 1024;
    static constexpr int MessageTimeoutMs = 2000;
    // How long a later start keeps trying to reach the running instance.
    static constexpr int ConnectTimeoutMs = 2000;

    using Receiver = std::function<void(const QString& text)>;

    explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock (a lock left by a process that is gone is taken over) and listens.
    // False when another instance holds the lock.
    bool TryBecomeInstance();
    bool IsListening() const;
    // Hands every kept message and each one after it to the receiver, on this thread.
    void SetReceiver(Receiver receiver);

    // Whether a live process holds the data folder's lock, read without touching the lock:
    // a start may ask this before its application exists. Only a hint, since the holder
    // may end, or another start take the lock, just after.
    static bool IsHeldByAnother(const QString& dataFolder);
    // Sends the texts in order to the running instance of the data folder; true when
    // they were written. Keeps trying to connect until the time is up.
    static bool SendToRunningInstance(
        const QString& dataFolder, const QStringList& texts, int timeoutMs = ConnectTimeoutMs);
    // The name shared by lock file and socket: user id and a hash of the data folder.
    static QString InstanceName(const QString& dataFolder);
    // The full paths of the lock file and of the socket.
    static QString LockFilePath(const QString& dataFolder);
    static QString ServerPath(const QString& dataFolder);
    // One message as it goes over the socket.
    static QByteArray EncodeMessage(const QString& text);

private:
    struct Peer;

    void OnNewConnection();
    void OnReadyRead(Peer* peer);
    void DropPeer(Peer* peer);
    void Deliver(const QString& text);

    QString m_sDataFolder;
    QLockFile m_lockFile;
    QLocalServer* m_pServer = nullptr;
    QList<Peer*> m_aPeers;
    QStringList m_aPending;
    Receiver m_fReceiver;
};
