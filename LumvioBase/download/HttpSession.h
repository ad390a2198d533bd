#pragma once

#include "LumvioBaseExport.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <atomic>
#include <functional>
#include <vector>

// One worker's HTTP session over one libcurl easy handle, used only on the thread that
// created it. It sends one GET at a time, answers status and header queries of the last
// response, and hands the body out in chunks as it arrives. Connections stay cached
// between requests. Another thread may only call Interrupt: the transfer's callbacks
// read the flag and end the transfer; the handle itself is never touched from there.
// Only http and https are spoken, for the first address and for every redirect. A cached
// connection on which the server sent anything after its answer is never used again:
// those bytes would be read as the answer to the next request, perhaps for another host
// behind the same proxy. Bytes sent late, once the next request went out, are read as its
// answer all the same; the answer it was due then follows that one: an answer on a kept
// connection that is followed by more bytes is no answer this side can trust.
class LUMVIOBASE_EXPORT HttpSession {
public:
    enum Error {
        ErrorNone,
        ErrorTimeout,
        ErrorCannotConnect,
        ErrorNameNotResolved,
        ErrorConnectionReset,
        ErrorUnsupportedProtocol,
        ErrorSecureChannel,
        ErrorTooManyRedirects,
        ErrorInterrupted,
        // The body did not end before the deadline set for it.
        ErrorDeadline,
        // The body outgrew the bound of its sink.
        ErrorBodyTooLarge,
        // The answer came on a kept connection and more bytes followed it: it may be
        // another request's, or bytes nobody asked for.
        ErrorStrayBytes,
        // The body writer took fewer bytes than it was given.
        ErrorBodyRefused,
        ErrorOther,
    };

    struct RequestOptions {
        QString m_sAgent;
        // Whole header lines ("Range: bytes=1-2").
        QList<QByteArray> m_aHeaders;
        // Sent only to the host of the address they were given for.
        QString m_sUser;
        QString m_sPassword;
        // Empty: the system's configuration (the proxy environment variables).
        QString m_sProxy;
        // The proxy's port when its name carries none; 0 or less: the default.
        int m_nProxyPort = 0;
        QString m_sProxyUser;
        QString m_sProxyPassword;
        // Redirects are followed inside the session (at most maxRedirects).
        bool m_bFollowRedirects = false;
        int m_nMaxRedirects = 10;
        // Asks the server for a compressed body; a compressed body is decoded either way.
        bool m_bAskCompression = false;
        // A form POST with this body in place of a GET.
        bool m_bPost = false;
        QByteArray m_aPostBody;
    };

    HttpSession();
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Sends the request and waits for the final response's headers. 1 when a response
    // came; 0 on failure, with the reason in GetLastError.
    int SendRequest(const QString& url, const RequestOptions& options);
    int GetStatusCode() const { return m_nStatus; }
    // The value of the last response's header (the first of that name), trimmed.
    bool QueryHeader(const QByteArray& name, QByteArray* value) const;
    // The last response's header lines as received, status line first.
    QByteArray GetRawHeaders() const { return m_aRawHeaders; }
    // The address the last response came from.
    QString GetEffectiveURL() const;
    // True when the body arrives decoded from a compressed transfer.
    bool IsBodyDecoded() const { return m_bDecoding; }
    // Waits for body bytes: 1 with the count buffered, 1 with 0 once the body ended
    // cleanly; 0 on a failure or when no byte came within the receive time-out (the
    // transfer then goes on and may be polled again).
    int QueryDataAvailable(qint64* available);
    // Copies up to max buffered bytes; call after QueryDataAvailable (not with a writer).
    int ReadData(char* buffer, qint64 max, qint64* read);
    // Takes up to max buffered bytes in place: *data points at them until the next
    // QueryDataAvailable, saving the copy when the reader keeps them anyway.
    int ReadData(const char** data, qint64 max, qint64* read);
    // From now on the current request's body is appended straight to the sink, bytes
    // buffered so far included, and the reads hand out the bytes just appended there in
    // place. Past max bytes in the sink the transfer ends with ErrorBodyTooLarge; false
    // when the buffered bytes are too many already. The request's end lets go of it.
    bool SetBodySink(QByteArray* sink, qint64 max);
    // Takes body bytes and returns how many it took; fewer than given ends the transfer
    // with ErrorBodyRefused once the bytes it took were read.
    using BodyWriter = std::function<qint64(const char* data, qint64 count)>;
    // From now on the current request's body goes to the writer as it arrives, bytes
    // buffered so far first, straight from libcurl's receive buffer: a large file is
    // written without a copy of ours in between. The reads then only count the bytes
    // the writer took (their data is null). Before the session waits for more of the
    // body, it calls idle (when given), so that the writer's bytes need not wait with it.
    // The request's end lets go of both.
    void SetBodyWriter(BodyWriter writer, std::function<void()> idle = {});
    // Ends the request in work; the cached connections stay for the next request.
    void CloseRequest();
    // Bounds the rest of the current request's body: once the time is up, waiting for it
    // fails with ErrorDeadline. A new request starts without a deadline.
    void SetBodyDeadline(int milliseconds);
    // Body bytes of the current request: received from the network (before any
    // decoding), and handed out after decoding (buffered ones included).
    qint64 GetWireBodyBytes() const;
    qint64 GetBodyBytes() const { return m_nBodyBytes; }
    // The address as it is sent: blanks, controls and non-ASCII bytes, which cannot stand
    // in a request line, percent-encoded; every other byte as given.
    static QByteArray WireAddress(const QString& url);
    Error GetLastError() const { return m_eLastError; }
    QString GetLastErrorText() const { return m_sLastErrorText; }

    // From any thread: ends the transfer at its next callback and keeps the session
    // from sending until ClearInterrupt.
    void Interrupt();
    void ClearInterrupt();

    // Process-wide time-outs in milliseconds (connect, receive, send).
    static void SetTimeouts(int connectMs, int receiveMs, int sendMs);
    static void GetTimeouts(int* connectMs, int* receiveMs, int* sendMs);
    // Tests only: the certificate authority file that verifies servers (verification
    // stays on); empty restores the system's store.
    static void SetCAFile(const QString& path);

private:
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    static int OnProgress(void* self, long long, long long, long long, long long);
    static int OnCloseSocket(void* self, int socket);
    // Whether the connection of the last request may carry the next one: nothing has
    // arrived on it since its answer ended.
    bool LastConnectionIsClean();
    // Closes every cached connection, so that the next request connects afresh.
    void DropConnections();
    // At the end of an answer that came on a kept connection: waits a moment for bytes
    // following it (at most as long as the answer took to begin) and marks them.
    void CheckAnswerEnd();
    // Runs the transfer until the condition holds, the transfer ends or no byte came for
    // the time given. False on time-out or interrupt.
    template <class Condition> bool Pump(Condition done, int idleTimeoutMs);
    void SetFailure(int curlCode);
    void ConfigureRequest(const QString& url, const RequestOptions& options);

    // Replaced (under m_multiLock) only by DropConnections on the session's thread,
    // which therefore reads it without the lock.
    void* m_pMulti = nullptr;
    QMutex m_multiLock;
    // The socket the last request used while libcurl keeps it open; -1 otherwise.
    int m_nLastSocket = -1;
    void* m_pEasy = nullptr;
    void* m_pHeaderList = nullptr;
    bool m_bAttached = false;
    bool m_bHeadersDone = false;
    bool m_bDone = false;
    bool m_bFollowing = false;
    bool m_bDecoding = false;
    // Bytes followed the current request's answer on its kept connection.
    bool m_bStrayBytes = false;
    int m_nResult = 0;
    int m_nStatus = 0;
    QByteArray m_aRawHeaders;
    QList<QPair<QByteArray, QByteArray>> m_aHeaderValues;
    std::vector<char> m_aBuffer;
    size_t m_nBufferPos = 0;
    QByteArray* m_pSink = nullptr;
    qint64 m_nSinkMax = 0;
    // Bytes at the sink's end, or taken by the writer, not handed out yet.
    qint64 m_nSinkNew = 0;
    bool m_bSinkFull = false;
    BodyWriter m_fnWriter;
    std::function<void()> m_fnIdle;
    // The writer took fewer bytes than it was given.
    bool m_bWriterStopped = false;
    bool m_bPausedByBuffer = false;
    qint64 m_nLastActivity = 0;
    qint64 m_nDeadline = 0;
    qint64 m_nBodyBytes = 0;
    Error m_eLastError = ErrorNone;
    QString m_sLastErrorText;
    std::atomic<bool> m_bInterrupt { false };
};
