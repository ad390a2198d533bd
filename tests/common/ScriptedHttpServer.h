#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// A small HTTP/1.1 server on 127.0.0.1 (a free port) for tests and benchmarks. Each test
// scripts its answers with a handler and reads back what the server received. It runs
// on threads of its own (one per connection), keeps connections alive where the answer
// allows, and can answer slowly, cut a body short, send chunked bodies and serve TLS
// with a given certificate.
class ScriptedHttpServer {
public:
    struct Request {
        QByteArray m_aMethod;
        QByteArray m_aTarget;
        QByteArray m_aVersion;
        QList<QPair<QByteArray, QByteArray>> m_aHeaders;
        // The body a Content-Length announced (a POST's form).
        QByteArray m_aBody;
        // Numbered from 0 in order of acceptance.
        int m_nConnection = 0;
        // When its head had arrived, on ClockMs().
        qint64 m_nArrivedMs = 0;

        // The first header of that name (case-insensitive); empty when absent.
        QByteArray Header(const QByteArray& name) const;
        bool HasHeader(const QByteArray& name) const;
        // The path part of the target.
        QByteArray Path() const;
    };

    struct Response {
        Response() = default;
        explicit Response(int status)
            : m_nStatus(status)
        {
        }

        int m_nStatus = 200;
        QByteArray m_aReason;
        QList<QPair<QByteArray, QByteArray>> m_aHeaders;
        QByteArray m_aBody;
        // A body too large to hold: its length and a source of its bytes by offset.
        qint64 m_nBodyLength = -1;
        std::function<void(qint64 offset, char* out, qint64 count)> m_fBodySource;
        // Content-Length is added from the body unless the answer is chunked or this is
        // off; without either the connection closes after the body.
        bool m_bContentLength = true;
        bool m_bChunked = false;
        // Announced Content-Length when it should differ from the body (a short body); a
        // chunked answer sends it beside its chunks.
        qint64 m_nAnnouncedLength = -1;
        // Closes the connection after this many body bytes.
        qint64 m_nCutAfter = -1;
        // Sent right after the body, beyond the length announced for it.
        QByteArray m_aBeyondBody;
        // Sent this long after the answer ended, before the connection's next request is
        // read (which the client may have sent meanwhile).
        QByteArray m_aLateBytes;
        int m_nLateBytesDelayMs = 0;
        int m_nDelayBeforeHeadersMs = 0;
        int m_nDelayBeforeBodyMs = 0;
        // The body goes out in blocks of this size with this pause after each (a trickle).
        qint64 m_nWriteBlock = -1;
        int m_nDelayBetweenBlocksMs = 0;
        // Closes the connection after the answer.
        bool m_bClose = false;
        // Accepts the request and never answers; the connection closes when the server
        // stops.
        bool m_bNoAnswer = false;

        Response& Header(const QByteArray& name, const QByteArray& value)
        {
            m_aHeaders.append({ name, value });
            return *this;
        }
        qint64 BodyLength() const { return m_nBodyLength >= 0 ? m_nBodyLength : m_aBody.size(); }
    };

    using Handler = std::function<Response(const Request&)>;

    ScriptedHttpServer();
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    // Serves TLS with these PEM files from the next start on.
    void UseTls(const QString& certificatePath, const QString& keyPath);
    void SetHandler(Handler handler);
    bool Start();
    void Stop();

    quint16 Port() const { return m_nPort; }
    // "http://127.0.0.1:port" + path (https when serving TLS).
    QString Url(const QString& path) const;
    QList<Request> Requests() const;
    void ClearRequests();
    // Sends the bytes now on the connection of that number (plain only), between its
    // answers; false when it is not open.
    bool SendWhileIdle(int connection, const QByteArray& bytes);

    // A handler answering ranges of a fixed body: 206 with Content-Range for a Range
    // request, else 200 with the whole body.
    static Response ServeBody(const Request& request, const QByteArray& body);
    // The server's clock: milliseconds of a steady clock, comparable within the process.
    static qint64 ClockMs();

private:
    class Connection;
    void AcceptLoop();
    void Serve(int socket, int index);

    int m_nListenSocket = -1;
    int m_nWakePipe[2] = { -1, -1 };
    quint16 m_nPort = 0;
    bool m_bTls = false;
    QString m_sCertificate;
    QString m_sKey;
    mutable QMutex m_lock;
    Handler m_fHandler;
    QList<Request> m_aRequests;
    std::atomic<bool> m_bStopping { false };
    std::thread m_acceptThread;
    std::vector<std::thread> m_aConnectionThreads;
    // The socket of each open connection, by its number.
    QHash<int, int> m_mOpenSockets;
    int m_nConnections = 0;
};
