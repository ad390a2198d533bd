#pragma once

#include "LumvioBaseExport.h"
#include "download/DownloadConstants.h"
#include "platform/Locks.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class ControllerThread;
class DownloadThread;
class Focusable;
class RSSContentParser;

// One HTTP request of the system: a feed update, an episode or file download or another
// fetch. Its creator fills the fields and hands it to the download engine; a worker runs
// it and writes the results into the same record; the owner gets it back with one posted
// WM_NETWORK_ACTIVITY_FINISHED per completion and releases it once per message. The
// fields are public: they are the contract between creators, engine and owners.
// Sizes are 64-bit so that files beyond 4 GiB download and resume.
class LUMVIOBASE_EXPORT ComRequest {
public:
    ComRequest();
    ComRequest(const ComRequest&) = delete;
    ComRequest& operator=(const ComRequest&) = delete;

    void Reserve();
    // 1 when this release destroyed the record (the count came back to 1).
    int Release();
    Focusable* CreateRequestActivityItem(int queued);
    Focusable* GetRequestAcitivityItem() { return m_pActivity; }
    // Reserves the record; a record stored before is not released.
    void SetResponsibleFocusable(Focusable* record);
    Focusable* GetResponsibleFocusable() { return m_pResponsible; }
    QString GetResponsibleFocusableGUID();
    int IsDownloadRequest();
    // Posts the completion to the owner's window and thread; 1 when either is set.
    int SendDownloadDone();
    // A feed body the worker left undecoded (m_bKnownBody) becomes m_sResponse after all,
    // for a refresh that reads it; nothing happens to a decoded one.
    void DecodeRawResponse();
    // On the worker, for a feed update asked to (m_bReadOnWorker): reads a new body into a
    // reader of its own, so that documents of different channels are read at once. When
    // that many read documents wait for their owners already (each holds its tree), it
    // waits for an owner to take one, for a second at most, and while giveUp answers
    // false (null gives up at once); the owner then reads it. True when the document was read.
    bool ReadDocumentAhead(const std::function<bool()>& giveUp = nullptr);
    // The owner's: the reader of the document read ahead with the same choice of deferred
    // items, with the result of its parseDocument; null when there is none.
    std::unique_ptr<RSSContentParser> TakeReader(bool deferItems, int* parsed);
    int CancelRequest();
    int PauseRequest();

    // 1 means that nobody holds the record.
    int m_nRefCount = 1;
    int m_nQuickRetries = REQUEST_QUICK_RETRIES;
    int m_nAttempts = 0;
    RecursiveLock m_csLock;
    QString m_sURL;
    QString m_sUser;
    QString m_sPassword;
    QString m_sPlaylistName;
    QString m_sFileName;
    // Set for a form POST: the body goes out as application/x-www-form-urlencoded.
    int m_bPost = 0;
    QByteArray m_aPostBody;
    // A listing's query as its sender composed it, handed back with the answer.
    QString m_sQuery;
    Focusable* m_pResponsible = nullptr;
    Focusable* m_pActivity = nullptr;
    int m_nFlags = 0;
    int m_nKind = REQUEST_KIND_NONE;
    int m_nWorkerTries = REQUEST_WORKER_TRIES;
    int m_nStatus = -1;
    qint64 m_nContentLength = 0;
    qint64 m_nReceived = 0;
    qint64 m_nTransferSize = 0;
    // A fetch's own bound on its body, below the engine's; 0 keeps the engine's.
    qint64 m_nMaxBodyBytes = 0;
    QString m_sResponse;
    // The address that answered: after redirects, the one the body came from.
    QString m_sAnsweredURL;
    // A feed update: the raw body the channel last read through to the end (its length,
    // 0 for none, digest and decoding), so that the worker tells the same answer before
    // decoding it. A hint only: the channel checks again what the worker found.
    qint64 m_nKnownBodyLength = 0;
    quint64 m_nKnownBodyDigest = 0;
    quint32 m_nKnownBodyMode = 0;
    // A feed update's body as the worker received it: its length (0 for none), digest and
    // decoding. When it was the known one (m_bKnownBody), it is left in m_aRawResponse and
    // m_sResponse stays empty.
    qint64 m_nBodyLength = 0;
    quint64 m_nBodyDigest = 0;
    quint32 m_nBodyMode = 0;
    int m_bKnownBody = 0;
    QByteArray m_aRawResponse;
    // A feed update whose owner reads the document: the worker reads a new body at once,
    // deferring the items after the first when m_bDeferItems is set.
    int m_bReadOnWorker = 0;
    int m_bDeferItems = 0;
    QString m_sLastModified;
    QString m_sIncompleteFolder;
    // The host a feed update counts against, taken from the address once when it is
    // queued: the scheduler looks at every queued update on each dispatch.
    QString m_sHostKey;
    // Set by commands on other threads while a worker runs; the worker polls them.
    std::atomic<int> m_bPaused { 0 };
    std::atomic<int> m_bCancelled { 0 };
    int m_bFinished = 0;
    int m_bKeepFileName = 0;
    int m_bNoActivity = 0;
    DownloadThread* m_pWorker = nullptr;
    ControllerThread* m_pNotifyThread = nullptr;
    QPointer<QObject> m_pNotifyWnd;

private:
    // Reached only through Release.
    ~ComRequest();

    std::unique_ptr<RSSContentParser> m_pReader;
    int m_nReaderParsed = 0;
};
