#include "download/ComRequest.h"

#include "download/DownloadThread.h"

#include "database/ABrixDB.h"
#include "database/RelationIds.h"
#include "feeds/RSSContentParser.h"
#include "framework/Focusable.h"
#include "framework/GlobalResourceCtrl.h"
#include "platform/ControllerThread.h"
#include "platform/ThreadMessage.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// Documents read ahead on workers whose owners have not taken them yet. The owner's
// thread takes them one by one. A worker that finds this many waiting holds its
// document (and with it its next fetch) until the owner takes one: a refresh whose owner
// stores more slowly than the workers fetch would otherwise gather every document of it,
// decoded, in memory, and leave the reading of most of them to the owner's thread.
constexpr int MaxDocumentsReadAhead = 16;
// How long a worker holds its document at most; then the owner reads it, as it does one
// that finds its owner gone. A stuck owner thus costs a worker this long, never more.
constexpr auto MaxReadAheadWait = std::chrono::seconds(1);
// How often a waiting worker asks whether it should stop waiting.
constexpr auto ReadAheadPoll = std::chrono::milliseconds(20);
std::mutex g_readAheadLock;
std::condition_variable g_readAheadFreed;
int g_nDocumentsReadAhead = 0;

void LetGoOfReadAhead()
{
    {
        const std::lock_guard<std::mutex> lock(g_readAheadLock);
        --g_nDocumentsReadAhead;
    }
    g_readAheadFreed.notify_one();
}

QString FirstNonEmpty(Focusable* record, std::initializer_list<int> positions, const char* fallback)
{
    for (const int position : positions) {
        const QString text = record->GetFieldString(position, 0);
        if (!text.isEmpty())
            return text;
    }
    return QString::fromLatin1(fallback);
}

}

ComRequest::ComRequest() = default;

void ComRequest::DecodeRawResponse()
{
    if (!m_bKnownBody)
        return;
    m_sResponse = DownloadThread::DecodeBody(m_aRawResponse, m_nBodyMode);
    m_aRawResponse.clear();
    m_bKnownBody = 0;
}

bool ComRequest::ReadDocumentAhead(const std::function<bool()>& giveUp)
{
    // What the owner reads: a feed's new body that answered as it should.
    constexpr int StatusOK = 200;
    if (!m_bReadOnWorker || m_nKind != REQUEST_KIND_FEED || m_nStatus != StatusOK || m_bCancelled
        || m_bKnownBody || m_sResponse.isEmpty() || m_pReader)
        return false;
    {
        std::unique_lock<std::mutex> lock(g_readAheadLock);
        const auto deadline = std::chrono::steady_clock::now() + MaxReadAheadWait;
        while (g_nDocumentsReadAhead >= MaxDocumentsReadAhead) {
            if (!giveUp || giveUp() || m_bCancelled || GlobalResourceCtrl::IsRavlinClosing()
                || std::chrono::steady_clock::now() >= deadline)
                return false;
            g_readAheadFreed.wait_for(lock, ReadAheadPoll);
        }
        ++g_nDocumentsReadAhead;
    }
    auto reader = std::make_unique<RSSContentParser>(m_sResponse);
    if (m_bDeferItems)
        reader->DeferItems();
    m_nReaderParsed = reader->parseDocument(0, 0);
    m_pReader = std::move(reader);
    return true;
}

std::unique_ptr<RSSContentParser> ComRequest::TakeReader(bool deferItems, int* parsed)
{
    if (!m_pReader)
        return nullptr;
    LetGoOfReadAhead();
    std::unique_ptr<RSSContentParser> reader = std::move(m_pReader);
    if (bool(m_bDeferItems) != deferItems)
        return nullptr;
    if (parsed)
        *parsed = m_nReaderParsed;
    return reader;
}

ComRequest::~ComRequest()
{
    if (m_pReader)
        LetGoOfReadAhead();
    if (m_pResponsible)
        m_pResponsible->Release(nullptr);
    if (m_pActivity) {
        const bool failedEpisode = m_nKind == REQUEST_KIND_EPISODE && !m_bCancelled
            && m_nStatus != 200 && m_nStatus != 206;
        // A paused or failed download stays in the downloads list for a later start.
        if (!m_bPaused && !failedEpisode && !GlobalResourceCtrl::IsRavlinClosing())
            GlobalResourceCtrl::InterpretGUICommand(
                RC_COMMAND_REMOVE_ACTIVITY, m_pActivity, nullptr, nullptr);
        m_pActivity->Release(nullptr);
    }
}

void ComRequest::Reserve()
{
    RecursiveLockGuard guard(m_csLock);
    ++m_nRefCount;
}

int ComRequest::Release()
{
    int count = 0;
    {
        RecursiveLockGuard guard(m_csLock);
        count = --m_nRefCount;
    }
    if (count > 1)
        return 0;
    delete this;
    return 1;
}

Focusable* ComRequest::CreateRequestActivityItem(int queued)
{
    if (m_nKind == REQUEST_KIND_FETCH)
        return nullptr;
    if (m_pActivity || m_bNoActivity)
        return m_pActivity;
    m_pActivity = new Focusable(RELATION_ACTIVITY, nullptr);
    m_pActivity->SetFullyLoaded(1);
    m_pActivity->SetValueInt(ACTIVITY_TYPE,
        m_nKind == REQUEST_KIND_FEED ? ACTIVITY_TYPE_FEED : ACTIVITY_TYPE_DOWNLOAD, 1);
    m_pActivity->SetValueInt(ACTIVITY_SORTKEY,
        m_nKind == REQUEST_KIND_EPISODE ? ACTIVITY_SORTKEY_DOWNLOAD : ACTIVITY_SORTKEY_FEED, 1);
    m_pActivity->SetValueStr(ACTIVITY_ADDRESS, m_sURL, 1);
    if (Focusable* responsible = m_pResponsible) {
        if (m_nFlags != -1 && (m_nFlags & REQUEST_FLAG_OPTION_TWO))
            m_pActivity->SetValueStr(ACTIVITY_OPTION, QStringLiteral("2"), 1);
        if (m_nContentLength != 0)
            m_pActivity->SetValueLong(ACTIVITY_TOTALSIZE, m_nContentLength, 1);
        if (!m_sPlaylistName.isEmpty())
            m_pActivity->SetValueStr(ACTIVITY_PLAYLISTNAME, m_sPlaylistName, 1);
        m_pActivity->SetValueStr(ACTIVITY_SERVEDGUID, responsible->GetGUID(), 1);
        m_pActivity->SetValueInt(ACTIVITY_SERVEDSLOT, responsible->GetDBSlotIndex(), 1);
        if (ABrixDB* database = responsible->GetDB())
            m_pActivity->SetValueInt(ACTIVITY_SERVEDDBID, database->GetDBID(), 1);
        const int relation = responsible->GetFocusableRelation();
        if (relation == RELATION_EPISODE) {
            m_pActivity->SetValueStr(ACTIVITY_DESCRIPTION,
                FirstNonEmpty(responsible, { EPISODE_DESCRIPTION, EPISODE_ENCODEDCONTENT },
                    "Description Not Available"),
                1);
            m_pActivity->SetValueStr(ACTIVITY_TITLE,
                FirstNonEmpty(responsible, { EPISODE_TITLE }, "Title Not Available"), 1);
            m_pActivity->SetValueStr(
                ACTIVITY_ADDRESS, responsible->GetFieldString(EPISODE_ENCLOSURE, 0), 1);
        } else if (relation == RELATION_TREENODE) {
            m_pActivity->SetValueStr(ACTIVITY_TITLE, responsible->GetFocusableTitle(), 1);
            m_pActivity->SetSavable(0);
        }
    }
    m_pActivity->Reserve();
    if (m_nKind == REQUEST_KIND_EPISODE)
        m_pActivity->SetSavable(1);
    if (queued)
        m_pActivity->SetValueStr(ACTIVITY_STATUSTEXT, QStringLiteral("Queued"), 1);
    GlobalResourceCtrl::InterpretGUICommand(RC_COMMAND_ADD_ACTIVITY, m_pActivity, nullptr, nullptr);
    return m_pActivity;
}

void ComRequest::SetResponsibleFocusable(Focusable* record)
{
    m_pResponsible = record;
    if (record)
        record->Reserve();
}

QString ComRequest::GetResponsibleFocusableGUID()
{
    return m_pResponsible ? m_pResponsible->GetGUID() : QString();
}

int ComRequest::IsDownloadRequest()
{
    return m_nKind == REQUEST_KIND_EPISODE || m_nKind == REQUEST_KIND_FEED
        || m_nKind == REQUEST_KIND_FETCH;
}

int ComRequest::SendDownloadDone()
{
    const auto self = reinterpret_cast<LPARAM>(this);
    int sent = 0;
    if (m_pNotifyWnd) {
        PostWindowMessage(m_pNotifyWnd, WM_NETWORK_ACTIVITY_FINISHED, 0, self);
        sent = 1;
    }
    // A thread that has ended (or been told to quit) takes no message: the caller then
    // keeps the reference to give back, or the request would never be freed.
    if (m_pNotifyThread
        && m_pNotifyThread->PostThreadMessage(WM_NETWORK_ACTIVITY_FINISHED, 0, self))
        sent = 1;
    return sent;
}

int ComRequest::CancelRequest()
{
    m_bCancelled = 1;
    return SendDownloadDone();
}

int ComRequest::PauseRequest()
{
    m_bPaused = 1;
    return 1;
}
