#pragma once

#include "LumvioCtrlExport.h"
#include "platform/Locks.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class ComRequest;
class Focusable;
class LinkSuckerRelay;
class RecordHold;

// Bounds on what one post's check may fetch and how long one page may take.
constexpr qint64 LINKSUCKER_MAX_PAGE_BYTES = qint64(8) << 20;
constexpr int LINKSUCKER_MAX_FRAME_DEPTH = 2;
constexpr int LINKSUCKER_MAX_FRAMES = 10;
constexpr int LINKSUCKER_PAGE_TIMEOUT_MS = 60000;

// Finds a media link for posts that have none: fetches each queued post's web page (its
// link, http or https only) through the download engine, reads the text for links to
// playable files and makes the first one found the post's enclosure. Nothing of the page
// is rendered or run; links are taken only as http or https addresses, resolved against
// the page (or its <base href>). A page without links has its frames fetched in turn.
//
// Lives on the GUI thread, where the engine's completions reach it as posted messages.
// Queued posts are held until their check ends; a post deleted meanwhile is skipped.
// Saving, broadcasting and running the channel's rules may pump messages: whatever a
// handler does there (queue posts, delete them, delete this object) is survived.
class LUMVIOCTRL_EXPORT WebPageLinkSucker : public QObject {
    Q_OBJECT
public:
    // What one page offers: its media links, the first found first and each once, and
    // the addresses of its frames in document order.
    struct PageLinks {
        QStringList m_aLinks;
        QStringList m_aFrames;
    };

    WebPageLinkSucker();
    ~WebPageLinkSucker() override;

    // The one instance, or null; GUI thread.
    static WebPageLinkSucker* GetInstance();
    // The main controller's statistic 0: the queue length plus 1 while an instance
    // exists, else 0. Any thread.
    static int GetQueueStatistic();
    // How long one page (or frame) may take before its fetch is given up.
    static void SetPageTimeout(int milliseconds);
    static int GetPageTimeout();

    // Nothing is shown, so there is no window to make: takes the parent as owner.
    int Create(QObject* parent);
    // Queues the post unless it is queued or in work already; a newly queued post gets
    // the page-check mark (status 0x4000) and its update is broadcast.
    void CheckWebPage(Focusable* post);
    // Starts on the next queued post unless a page is in work.
    void CheckQueue();
    int IsBusy();
    int GetQueueLength();

    // The media links of a page's text: "a" links, then bare http and https addresses
    // anywhere outside comments, scripts, styles and selects; each once.
    static void ExtractMediaLinks(
        const QString& text, const QString& pageAddress, QStringList* links);
    // ExtractMediaLinks, then the first playable quoted "value" inside each "object"
    // element, and the frames of the page.
    static PageLinks findObjectTag(const QString& text, const QString& pageAddress);

protected:
    // The end of a fetch, whichever way it ended.
    virtual void DocumentComplete(ComRequest* request);

private:
    friend class LinkSuckerRelay;

    struct QueuedPost {
        Focusable* m_pPost = nullptr;
        bool m_bHeld = false;
    };
    struct Frame {
        QString m_sAddress;
        int m_nDepth = 0;
    };

    // The current post's page is asked for; false when there is nothing to fetch.
    bool StartPost();
    // Hands a fetch of the address to the download engine; false when nobody took it.
    bool Navigate(const QString& address, int depth);
    void ProcessCompleteDocument(const QString& text);
    // The next frame still to look at is fetched, or the post ends without a link.
    void NextFrameOrEnd();
    // Gives the link (when the post has no enclosure), clears the mark, broadcasts,
    // runs the channel's rules on a new enclosure, lets the post go and goes on.
    void EndPost(const QString& link);
    void ApplyChannelRules(Focusable* post);
    void ReleaseCurrentPost();
    // Gives up the fetch in work, if any: it is cancelled and its late end ignored.
    void StopNavigation();
    void OnPageTimeout();

    int m_bBusy = 0;
    QList<QueuedPost> m_aQueue;
    Focusable* m_pCurrentPost = nullptr;
    bool m_bCurrentHeld = false;
    std::unique_ptr<RecordHold> m_pCurrentLoad;
    // The page or frame being fetched and its frame depth (0 for the post's page).
    QString m_sCurrentAddress;
    int m_nCurrentDepth = 0;
    QList<Frame> m_aFrames;
    QSet<QString> m_aFetched;
    int m_nFramesFetched = 0;
    // Guards the queue and the busy flag, which the statistic reads from any thread.
    RecursiveLock m_csLock;
    // The fetch in work, with one reference of ours; null while none runs.
    ComRequest* m_pRequest = nullptr;
    // Receives the engine's completions: it outlives this object until every fetch
    // handed over has been reported, so that none is lost with a deleted window.
    LinkSuckerRelay* m_pRelay = nullptr;
    QTimer m_timer;
    bool m_bInCheckQueue = false;
};
