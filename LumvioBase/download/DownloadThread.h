#pragma once

#include "LumvioBaseExport.h"
#include "download/HttpSession.h"
#include "platform/ControllerThread.h"
#include "platform/Locks.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class ComRequest;
class Focusable;

// The per-download speed share in bytes per millisecond, written by the download
// controller and read by every worker without a lock; 0 or less means no throttling.
extern LUMVIOBASE_EXPORT std::atomic<double> g_dDownloadSpeedShare;

// The process-wide map of partial-file paths in work, so that two workers never write
// the same file. Paths are compared exactly.
LUMVIOBASE_EXPORT int IsNameReserved(const QString& path);
LUMVIOBASE_EXPORT int ReserveName(const QString& path, class DownloadThread* worker);
LUMVIOBASE_EXPORT int ReleaseName(const QString& path);

// What a server may make a worker hold (the defaults are in DownloadConstants.h).
struct DownloadLimits {
    // Decoded body of a feed update or other fetch, which is kept in memory.
    qint64 m_nMaxBodyBytes;
    // Time a feed update's or other fetch's body may take once the server has answered.
    int m_nMaxBodyMs;
    // Decoded bytes per received byte of a compressed episode, checked once more than
    // m_nDecodingRatioFloor bytes were decoded.
    int m_nMaxDecodingRatio;
    qint64 m_nDecodingRatioFloor;
};

// A worker thread that runs one request at a time to its end: it connects, sends one
// GET with the request's credentials and conditional or range headers, follows
// redirects, handles the error statuses, reads the body into a partial file (episode
// and file downloads) or into text (feed updates and other fetches), reports progress
// into the activity record, throttles episode downloads to the speed share, copies its
// results into the request, notifies the owner and reports WM_DOWNLOAD_FINISHED to the
// controller's thread. The controller creates workers, keeps idle ones, assigns
// requests and pauses, cancels or stops them.
class LUMVIOBASE_EXPORT DownloadThread : public ControllerThread {
public:
    // Answers a login question (401 from a server, 407 from a proxy) on the worker's
    // thread: fills login and password and returns IDOK, or returns IDCANCEL.
    using AuthenticationHandler = std::function<int(
        const QString& caption, const QString& connectionPoint, QString* login, QString* password)>;

    // Takes a finished transfer's report on the worker's own thread, before the thread
    // goes back to its loop; false leaves it to WM_DOWNLOAD_FINISHED.
    using FinishHandler = std::function<bool(ComRequest* request)>;

    explicit DownloadThread(ControllerThread* controller);
    ~DownloadThread() override;

    // The one answerer of login questions; without one every question is cancelled.
    static void SetAuthenticationHandler(AuthenticationHandler handler);
    // Tests only: the wait before a new connection, in milliseconds (2000 by default).
    static void SetRetryWaitMilliseconds(int milliseconds);
    // Tests only: smaller bounds, so that a hostile server is met in a moment.
    static void SetLimits(const DownloadLimits& limits);
    static DownloadLimits GetLimits();
    static DownloadLimits DefaultLimits();

    // Set once, before the thread starts.
    void SetFinishHandler(FinishHandler handler);
    void Reset();
    int StartRequest(ComRequest* request);
    void PauseDownload();
    void CancelDownload();
    void Stop();
    int ParseAddress();

    // Called by the controller's thread without a lock (single words).
    std::atomic<int> m_nWatchdog { 35 };
    std::atomic<int> m_bTimedOut { 0 };
    std::atomic<int> m_bQuit { 0 };
    std::atomic<int> m_bConnecting { 0 };
    // Results of the last run as the controller reads them.
    int m_bRetrySoon = 0;
    int m_bRetryLater = 0;
    int m_bHeld = 0;
    int m_nConnectAttempts = 3;
    qint64 m_nRateWindowStart = 0;
    qint64 m_nRateMarkBytes = 0;
    QString m_sStatusText;
    // Ended after its thread's loop stopped.
    std::unique_ptr<WaitableEvent> m_hEndEvent = std::make_unique<WaitableEvent>(true, false);
    std::unique_ptr<WaitableEvent> m_hStopEvent = std::make_unique<WaitableEvent>(true, false);

    // --- Response headers, partial files and file names ---
    // A partial file holds for sure only the length its episode record stored (the length
    // it had when the worker last brought it to the disk): a power cut may leave zeros in
    // what came after. Cuts the file back to that length; answers the length it has then,
    // -1 when there is no file.
    static qint64 KeepStoredLength(const QString& path, qint64 stored);
    void PrepareResume();
    int ProcessResponseHeaders();
    void ChooseEpisodeFileName();
    QString ChooseFileName(int makeUnique);
    QString GetTempFilePath();
    // False on a file error; the cause code is then in m_nFileError. The bytes may wait in
    // the write buffer until FlushWrites or the file's close.
    bool WriteChunk(const char* bytes, qint64 count);
    // Writes the bytes waiting in the write buffer; false on a file error (m_nFileError),
    // and from then on until the file is closed.
    bool FlushWrites();
    void CloseTempFile();
    void DeleteTempFile();
    int DetectFeedEncoding(const QByteArray& chunk);
    // How a body is decoded, as the detection found it: a code page, or a decoding of
    // its own (byte-order mark, UTF-8 else ANSI). The same bytes in the same mode are the
    // same text.
    quint32 DecodeMode(const QByteArray& bytes) const;
    static QString DecodeBody(const QByteArray& bytes, quint32 mode);

protected:
    bool InitInstance() override;
    void OnThreadMessage(unsigned message, WPARAM wParam, LPARAM lParam,
        std::unique_ptr<MessageRecord> record) override;
    void ExitInstance() override;

private:
    friend class DownloadThreadTest;

    void Run();
    void Transfer();
    // One connection round; false ends the transfer.
    bool ConnectionRound(bool& success);
    void ReadLoop();
    // Why an episode's body writer took no more.
    enum class BodyStop {
        None,
        // The answer ran past its range: nothing beyond it is written.
        PastRange,
        // The body decodes to far more than came over the wire.
        DecodingBomb,
        // The partial file could not be written (cause in m_nFileError).
        FileError,
    };
    // Writes an episode's body bytes to the partial file as the session receives them;
    // returns how many it wrote, fewer when it stops the body (m_eBodyStop says why).
    qint64 WriteBody(const char* data, qint64 count, const DownloadLimits& limits);
    void SetStatusText(const QString& text);
    void SetActivityState(int state);
    void CloseConnection();
    void ReportProgress(qint64 bytes);
    void Throttle(qint64 now);
    // The retry-soon end of an episode download (unless mayRetry is off), a read failure
    // of any other kind.
    void EndReadAsFailure(bool mayRetry = true);
    // Ends the transfer as failed without keeping anything of the body: a fetch hands
    // its owner no text, an episode download loses its partial file.
    void FailBody(const QString& text);
    // Looks for a fetch's character set in the body come so far.
    void DetectBodyEncoding(bool bodyEnded);
    bool IsDecodingBomb(qint64 decodedBytes, const DownloadLimits& limits) const;
    void Authenticate(bool proxy);
    // The address whose server answered the last request (after redirects the session
    // followed).
    QString AnsweringAddress() const;
    HttpSession::RequestOptions BuildOptions();
    bool IsEpisodeDownload() const;
    bool IsEpisodeRecord() const;
    bool WaitBeforeRetry();
    void HandleFileError(int cause);
    void FinishBody();
    void ApplyContentDisposition(const QByteArray& header);
    void ApplyContentType(const QByteArray& header);
    void ApplyRedirect();
    void TakeResponseName(const QString& name);
    void RestartWithoutRange();
    // How a 206 answer's Content-Range meets the partial file.
    enum class RangeAnswer {
        Continues,
        // Not the rest of this file: it starts over, asked for whole.
        Elsewhere,
        // Reaches past its own total (or the size known): no part of any file.
        PastTotal,
    };
    RangeAnswer ReadContentRange();
    // The folder of partial files, without a trailing "/".
    QString IncompleteFolder() const;
    bool IsInsideIncompleteFolder(const QString& path) const;
    // Makes the folder of partial files, telling the user when it cannot be made.
    void EnsureIncompleteFolder();
    // The partial file's name the episode's saved-file field holds, cleaned; empty if none.
    QString RecordedName(Focusable* episode) const;
    // Reserves the path for this worker: false when another worker writes it.
    bool ClaimName(const QString& path);
    void ReleaseOwnNames();
    // Starts the request's own partial file over at zero bytes, keeping its name.
    void EmptyTempFile();
    // Cuts the partial file back to where the answer in work began writing it.
    void DropAnswerBytes();
    // Removes an own partial file that a new name replaced, when it holds nothing.
    void DropEmptyPartial(const QString& name);

    ControllerThread* m_pController;
    FinishHandler m_fnFinish;
    ComRequest* m_pRequest = nullptr;
    Focusable* m_pActivity = nullptr;
    std::unique_ptr<HttpSession> m_pSession;
    bool m_bRequestOpen = false;
    std::unique_ptr<QFile> m_pFile;
    QString m_sTempName;
    QString m_sBaseName;
    QString m_sExtension;
    QString m_sCandidatePath;
    int m_bRangeRequested = 0;
    int m_bEncodingKnown = 0;
    int m_bUseDefaultCodePage = 0;
    quint32 m_nCodePage = 0;
    QString m_sBody;
    QByteArray m_aBodyBytes;
    // A feed body's length, digest and decoding; set: it was the channel's known one and
    // stays undecoded in m_aBodyBytes.
    qint64 m_nBodyLength = 0;
    quint64 m_nBodyDigest = 0;
    quint32 m_nBodyMode = 0;
    int m_bKnownBody = 0;
    RecursiveLock m_csLock;
    qint64 m_nRangeEnd = 0;
    qint64 m_nRangeStart = 0;
    int m_nRetryWaitSeconds = 2;
    quint16 m_nPort = 0;
    QString m_sServer;
    QString m_sObject;
    // The address as sent (a "www" address gets its scheme here).
    QString m_sRequestURL;
    // Credentials go only to the scheme, host and port they were given for.
    QString m_sCredentialHost;
    // The request in work carried credentials; logins the server refused so far.
    bool m_bCredentialsOffered = false;
    int m_nLoginsRefused = 0;
    // Bytes at the start of a fetch's body known to be blanks, so that looking for its
    // character set reads every byte once.
    qsizetype m_nLeadingBlanks = 0;
    qint64 m_nReceived = 0;
    qint64 m_nContentLength = 0;
    qint64 m_nTotalSize = 0;
    int m_nStatus = 0;
    QString m_sURL;
    qint64 m_nSpeedBytes = 0;
    qint64 m_nSpeedTick = 0;
    qint64 m_nBroadcastTick = 0;
    qint64 m_nRateMarkTick = 0;
    qint64 m_nRateBytes = 0;
    qint64 m_nLastSleep = 0;
    double m_dSpeed = 0.0;
    std::atomic<int> m_bCancel { 0 };
    std::atomic<int> m_bPause { 0 };
    int m_nRedirects = 0;
    int m_nRetryRounds = 0;
    int m_nFileError = -1;
    bool m_bBodyEndedCleanly = false;
    // The response's Content-Length is no number this side can hold: where its body ends
    // is unknown, and nothing of it is taken.
    bool m_bLengthUnreadable = false;
    // m_sTempName was named by this response (a redirect or Content-Disposition).
    bool m_bNameFromResponse = false;
    // The bytes a 206 answer's Content-Range says its body holds; 0 for other answers.
    qint64 m_nAnswerRangeBytes = 0;
    // The 206 answer's range reaches past the file's end: nothing of it is taken.
    bool m_bRangePastTotal = false;
    // The last answer brought all of its range and the file is not whole yet: the rest
    // is asked for within the same transfer.
    bool m_bAskForRest = false;
    // Body bytes waiting to be written to the partial file, which gets them in large
    // writes; held only while the file is open.
    std::unique_ptr<char[]> m_pWriteBuffer;
    qint64 m_nWritePending = 0;
    bool m_bWriteFailed = false;
    // Bytes of the answer in work written to the partial file, and why no more were.
    qint64 m_nAnswerWritten = 0;
    BodyStop m_eBodyStop = BodyStop::None;
};
