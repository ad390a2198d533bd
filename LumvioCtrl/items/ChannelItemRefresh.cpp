// A finished feed request becomes the channel's new posts: the answer, the document,
// the identities of its items against the store's GUID cache, and the closing steps.
// Runs on the main controller's thread; the reader is local to the refresh and is used
// without the item lock, which the GUI thread takes for the unread counts.
#include "controller/ControllerCommands.h"
#include "controller/MainResourcesCtrl.h"
#include "database/ABrixDB.h"
#include "database/RelationIds.h"
#include "download/BodyDigest.h"
#include "download/ComRequest.h"
#include "feeds/AtomEntry.h"
#include "feeds/FeedConstants.h"
#include "feeds/RssItem.h"
#include "feeds/Tag.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "items/ChannelItem.h"
#include "items/ChannelRefreshState.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "posts/PostConstants.h"
#include "posts/PostCtrl.h"
#include "utilities/LumtekDateTime.h"
#include "utilities/LumtekHTMLCtrl.h"

#include <QSet>

#include <algorithm>
#include <utility>

namespace {

constexpr int FingerprintSkip = 10;
constexpr int FingerprintLength = 30;
constexpr int CleanedTitleLength = 40;
// The seen map's value for an identity whose fingerprint form is entered already.
constexpr int NoItemIndex = -1;

bool IsClosing()
{
    return GlobalResourceCtrl::IsRavlinClosing() != 0;
}

// A post read whole holds ten values or a few more by the time it becomes an episode.
constexpr int PostValueRoom = 16;

Focusable* MakeItemRecord(bool atom)
{
    Focusable* record = atom ? static_cast<Focusable*>(new AtomEntry) : new RssItem;
    // Room for them at once: filled value by value, the table would grow three times.
    record->ReserveValues(PostValueRoom);
    return record;
}

void DeleteRecords(QList<Focusable*>& records)
{
    for (Focusable* record : std::as_const(records))
        delete record;
    records.clear();
}

// The digest of the document's characters (a decoded answer, where the worker could not
// tell the known body). A 141 KB feed (282 KB of characters) costs some 150 thousand
// instructions, a twentieth of reading it when every item is known.
quint64 DocumentDigest(const QString& document)
{
    return BodyDigest(document.constData(), size_t(document.size()) * sizeof(QChar));
}

// A failed save of the channel's description is told in the channel.
bool SaveDescription(TreeItem* channel, Focusable* description)
{
    if (description->SaveFocusable())
        return true;
    ABrixDB* database = description->GetDB();
    channel->InsertErrorMsg(database ? database->GetLastDBErrorMsgCode() : 0, QString());
    return false;
}

// The channel whose document this thread reads and stores, until its refresh's save.
thread_local const Focusable* RefreshingHere = nullptr;
// The channel this thread releases.
thread_local const Focusable* ReleasingHere = nullptr;

} // namespace

int ChannelItem::Release(int* deleted)
{
    if (!m_bSaveWaits.load())
        return BinItem::Release(deleted);
    // The release may free the record: only the thread's own mark is touched after it.
    const Focusable* outer = std::exchange(ReleasingHere, this);
    const int released = BinItem::Release(deleted);
    ReleasingHere = outer;
    return released;
}

int ChannelItem::SaveFocusable()
{
    if (ReleasingHere == this && m_bSaveWaits.load())
        return 1;
    return BinItem::SaveFocusable();
}

bool ChannelItem::IsSavedAtRefreshEnd(const Focusable* channel)
{
    return channel && channel == RefreshingHere;
}

void ChannelItem::SetPostGUID(Focusable* post, const QString& guid)
{
    post->SetValueStr(FIELD_GUID, guid, 1);
    post->SetGUID(guid);
}

QString ChannelItem::GetPostFingerprint(Focusable* post)
{
    QString text = post->GetPostDescription();
    if (text.isEmpty())
        text = post->GetPostEncodedContent();
    if (text.isEmpty())
        return QString();
    text = text.toLower();
    if (text.size() <= FingerprintSkip)
        return text;
    QString fingerprint;
    for (qsizetype i = FingerprintSkip; i < text.size() && fingerprint.size() < FingerprintLength;
         ++i) {
        const QChar c = text.at(i);
        if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'|'))
            fingerprint.append(c);
    }
    return fingerprint;
}

QString ChannelItem::GetCleanedTitle(Focusable* post)
{
    QString text = post->GetFieldString(POST_TITLE, 0);
    if (text.isEmpty())
        text = post->GetFieldString(POST_DESC, 0);
    QString cleaned;
    for (const QChar c : std::as_const(text)) {
        if (c == u' ' || c == u'\n' || c == u'\t' || c == u'\r' || c == u'"' || c == u'\'')
            continue;
        cleaned.append(c);
        if (cleaned.size() == CleanedTitleLength)
            break;
    }
    return cleaned;
}

QString ChannelItem::GetReadIdentity(Focusable* post)
{
    // The enclosure's address alone: a corrected length or type is the same episode.
    const QString enclosure = post->GetFieldString(POST_ENCLOSURE, 0);
    if (!enclosure.isEmpty())
        return enclosure.section(u'|', 0, 0);
    const QString link = GetIdentityLink(post);
    if (!link.isEmpty())
        return link;
    return GetCleanedTitle(post);
}

QString ChannelItem::GetIdentityLink(Focusable* post)
{
    if (const auto* rss = dynamic_cast<const RssItem*>(post))
        return rss->GetLinkAsWritten();
    if (const auto* atom = dynamic_cast<const AtomEntry*>(post))
        return atom->GetLinkAsWritten();
    return post->GetPostLink();
}

void ChannelItem::SetActivityStatus(ComRequest* request, const QString& text)
{
    Focusable* activity = request ? request->GetRequestAcitivityItem() : nullptr;
    if (!activity)
        return;
    activity->SetValueStr(ACTIVITY_STATUSTEXT, text, 1);
    activity->BroadCastUpdate(0, PVNM_ITEM_UPDATED);
}

void ChannelItem::ProcessFeedDownload(ComRequest* request)
{
    if (!request)
        return;
    RefreshState state;
    state.m_pRequest = request;
    state.m_dtStart = OleDateTime::GetCurrentTime();
    state.m_bTrashActive = Preferences::GetCurrentPreferencesBoolValue(Setting::TrashBinActivity);
    state.m_nOptions = GetFieldInt(TREEITEM_OPTIONS);
    UpdateLastCheckDate(state.m_dtStart);
    SetCancelRequested(0);
    if (IsClosing()) {
        SetKnownDocument(KnownDocument());
        request->Release();
        return;
    }

    // New credentials typed while the request ran; a cancelled dialog leaves the pair
    // empty, which must not erase the channel's. A Bloglines request carries the
    // account's pair, which is no business of the channel.
    if (!(GetFocusableStatus() & CHANNEL_STATUS_BLOGLINES) && !request->m_bCancelled
        && !request->m_sUser.isEmpty()
        && (request->m_sUser != GetChannelUserName()
            || request->m_sPassword != GetChannelPassword()))
        SetChannelAuthentication(request->m_sUser, request->m_sPassword);
    if (!request->m_sLastModified.isEmpty())
        state.m_dtLastModified = LumtekDateTime::StringToDateTime(request->m_sLastModified, 0);

    Reserve();
    const int status = request->m_nStatus;
    state.m_nDescriptionsSet = m_iDescriptionsSet.load();
    // A body the worker found to be the known one comes undecoded.
    const bool noBody = request->m_sResponse.isEmpty() && !request->m_bKnownBody;
    if (status != HTTP_STATUS_OK || noBody)
        SetKnownDocument(KnownDocument());
    if (status == HTTP_STATUS_NOT_MODIFIED) {
        // The feed answers: a missing-feed mark of an earlier answer goes.
        SetChannelErrorState(0, CHANNEL_ERROR_NOT_FOUND);
        SetActivityStatus(state.m_pRequest, QString::fromUtf16(ACTIVITY_TEXT_NO_UPDATE));
        request->Release();
        state.m_pRequest = nullptr;
        Release(nullptr);
        return;
    }
    if (status == HTTP_STATUS_NOT_FOUND)
        SetChannelErrorState(CHANNEL_ERROR_NOT_FOUND, 0);
    else
        SetChannelErrorState(0, CHANNEL_ERROR_NOT_FOUND);
    if (status != HTTP_STATUS_OK || noBody) {
        request->DecodeRawResponse();
        if (status != HTTP_STATUS_OK && status != HTTP_STATUS_NONE)
            InsertErrorMsg(status, request->m_sResponse);
        // An empty answer is no feed: marked as one, the channel keeps what it has.
        if (status == HTTP_STATUS_OK)
            SetChannelErrorState(
                CHANNEL_ERROR_NOT_A_FEED, CHANNEL_ERROR_HTML_PAGE | CHANNEL_ERROR_CUT);
        request->Release();
        Release(nullptr);
        return;
    }
    if (IsKnownDocument(state)) {
        FinishKnownDocument(state);
        return;
    }
    // Not the known document after all (something it rested on changed): it is read.
    request->DecodeRawResponse();
    const Focusable* outer = std::exchange(RefreshingHere, this);
    ReadFeedDocument(state);
    FinishRefresh(state);
    RefreshingHere = outer;
}

bool ChannelItem::IsKnownDocument(RefreshState& state)
{
    const KnownDocument& known = m_knownDocument;
    const ComRequest* request = state.m_pRequest;
    const QString& document = request->m_sResponse;
    // A body left undecoded is compared as the worker received it, else the text is.
    const bool raw = request->m_bKnownBody;
    if (raw ? known.m_nBodyLength == 0 || known.m_nBodyLength != request->m_nBodyLength
                || known.m_nBodyDigest != request->m_nBodyDigest
                || known.m_nBodyMode != request->m_nBodyMode
            : known.m_nLength == 0 || known.m_nLength != document.size())
        return false;
    if (IsClosing() || known.m_nOptions != state.m_nOptions)
        return false;
    // The description as the last refresh left it: the same one, changed by nobody since,
    // nothing of it waiting for a save.
    ChannelDescription* stored = GetChannelDescription();
    if (!stored || stored != known.m_pDescription
        || m_iDescriptionsSet.load() != known.m_nDescriptionsSet
        || stored->GetChangeCount() != known.m_nDescriptionChanges || stored->NeedToSave())
        return false;
    // A caption still the address would take the document's title.
    if (GetTreeItemCaption().compare(GetChannelFeedAddress(), Qt::CaseInsensitive) == 0)
        return false;
    // The store must still know every item of the document, or one it lost comes back.
    PostCtrl* store = GetPostCtrl(1);
    if (!store || store->GetGUIDCacheGeneration() != known.m_nStoreGeneration)
        return false;
    if (!raw) {
        state.m_nDigest = DocumentDigest(document);
        state.m_bDigestComputed = true;
        if (state.m_nDigest != known.m_nDigest)
            return false;
    }
    state.m_pStore = store;
    state.m_nStoreGeneration = known.m_nStoreGeneration;
    return true;
}

void ChannelItem::FinishKnownDocument(RefreshState& state)
{
    // A read of it would be a feed again, with no item new: the marks of a page or a broken
    // feed go, the activity says so, and the closing steps keep the answer's date.
    state.m_bKnownDocument = true;
    ++m_iKnownDocumentAnswers;
    SetChannelErrorState(0, CHANNEL_ERROR_NOT_A_FEED | CHANNEL_ERROR_HTML_PAGE | CHANNEL_ERROR_CUT);
    SetActivityStatus(state.m_pRequest, QString::fromUtf16(ACTIVITY_TEXT_NO_UPDATE));
    state.m_bWalkEnded = true;
    FinishRefresh(state);
}

void ChannelItem::RememberDocument(RefreshState& state, const QString& document)
{
    if (state.m_bKnownDocument)
        return;
    ChannelDescription* stored = GetChannelDescription();
    // Only a refresh after which the same document would find nothing new and change
    // nothing: read and walked to the end, not closing, every post found new stored (no
    // identity of the cache given back meanwhile), the description saved.
    if (IsClosing() || state.m_bParseFailed || state.m_bCut || state.m_bNoStore
        || !state.m_bWalkEnded || state.m_bDescriptionUnsaved || state.m_bNewAgain
        || !state.m_pStore || !stored
        || state.m_pStore->GetGUIDCacheGeneration() != state.m_nStoreGeneration
        || m_iDescriptionsSet.load() != state.m_nDescriptionsSet || document.isEmpty()) {
        SetKnownDocument(KnownDocument());
        return;
    }
    KnownDocument known;
    known.m_nLength = document.size();
    known.m_nDigest = state.m_bDigestComputed ? state.m_nDigest : DocumentDigest(document);
    known.m_nStoreGeneration = state.m_nStoreGeneration;
    known.m_pDescription = stored;
    known.m_nDescriptionChanges = stored->GetChangeCount();
    known.m_nDescriptionsSet = state.m_nDescriptionsSet;
    known.m_nOptions = state.m_nOptions;
    known.m_nBodyLength = state.m_nBodyLength;
    known.m_nBodyDigest = state.m_nBodyDigest;
    known.m_nBodyMode = state.m_nBodyMode;
    SetKnownDocument(known);
}

void ChannelItem::SetKnownDocument(const KnownDocument& known)
{
    m_knownDocument = known;
    m_iKnownBodyLength.store(known.m_nBodyLength, std::memory_order_relaxed);
    m_iKnownBodyDigest.store(known.m_nBodyDigest, std::memory_order_relaxed);
    m_iKnownBodyMode.store(known.m_nBodyMode, std::memory_order_relaxed);
}

bool ChannelItem::ReadsItemsDeferred()
{
    ChannelDescription* stored = GetChannelDescription();
    return stored && !stored->GetFieldString(CHANNEL_IDENTITYCACHE, 0).isEmpty();
}

void ChannelItem::ReadFeedDocument(RefreshState& state)
{
    ComRequest* request = state.m_pRequest;
    ChannelDescription* stored = GetChannelDescription();
    const bool defer = ReadsItemsDeferred();
    // The worker that fetched the document may have read it already, as this refresh
    // would have.
    int parsed = 0;
    state.m_pReader = request->TakeReader(defer, &parsed);
    const bool readAhead = state.m_pReader != nullptr;
    if (!readAhead)
        state.m_pReader = std::make_unique<RSSContentParser>(request->m_sResponse);
    GetChannelFeedAddress();
    // The store is made here at once; no messages are served meanwhile, so no other
    // completion can run inside this one.
    state.m_pStore = GetPostCtrl(0);
    if (!state.m_pStore) {
        state.m_bNoStore = true;
        return;
    }
    state.m_nStoreGeneration = state.m_pStore->GetGUIDCacheGeneration();
    if (!readAhead && defer)
        state.m_pReader->DeferItems();
    if (!readAhead)
        parsed = state.m_pReader->parseDocument(0, 0);
    if (!parsed) {
        state.m_bParseFailed = true;
        const int error = state.m_pReader->m_nError;
        // The mark of this answer replaces the other's.
        if (error == FeedConstants::ReaderHTMLPage)
            SetChannelErrorState(
                CHANNEL_ERROR_HTML_PAGE, CHANNEL_ERROR_NOT_A_FEED | CHANNEL_ERROR_CUT);
        else
            SetChannelErrorState(
                CHANNEL_ERROR_NOT_A_FEED, CHANNEL_ERROR_HTML_PAGE | CHANNEL_ERROR_CUT);
        if (error != FeedConstants::ReaderNoError)
            InsertErrorMsg(error, request->m_sResponse);
        return;
    }
    state.m_bCut = state.m_pReader->m_bCut;
    SetChannelErrorState(state.m_bCut ? CHANNEL_ERROR_CUT : 0,
        CHANNEL_ERROR_NOT_A_FEED | CHANNEL_ERROR_HTML_PAGE
            | (state.m_bCut ? 0 : CHANNEL_ERROR_CUT));

    state.m_bFirstPostsUnset = stored && !stored->GetFieldDate(CHANNEL_FIRSTPUBDATE).IsValid();
    state.m_pNewDescription = std::make_unique<ChannelDescription>();
    state.m_pReader->getContentInfo(state.m_pNewDescription.get());
    state.m_dtRead = OleDateTime::GetCurrentTime();
    if (!IsClosing()) {
        const QString title = state.m_pNewDescription->GetChannelTitle();
        if (!title.isEmpty()
            && GetTreeItemCaption().compare(GetChannelFeedAddress(), Qt::CaseInsensitive) == 0)
            SetTreeItemCaption(LumtekHTMLCtrl::DecodeString(title));
    }

    if (state.m_pNewDescription->IsItemsHistoryActive())
        CollectActiveItems(state);
    else
        CollectItems(state);
    if (IsClosing()) {
        // Nothing of this document is kept: its items are new again next time.
        DeleteRecords(state.m_aNew);
        state.m_pStore->ForgetGUIDs(state.m_aEnteredGUIDs);
        return;
    }
    state.m_bWalkEnded = true;
    HandleNewPosts(state);
    if (state.m_bCut && !IsClosing()) {
        SetActivityStatus(
            state.m_pRequest, QString::fromUtf16(ACTIVITY_TEXT_CUT).arg(state.m_aNew.size()));
    }

    if (IsClosing() || !stored)
        return;
    // The list holds the identities of the whole current document (a document cut short
    // leaves it as it was). A feed that did not change keeps its list as it is, so that
    // the description is not written again.
    QSet<QString> current;
    current.reserve(state.m_mSeen.size());
    for (auto it = state.m_mSeen.cbegin(); it != state.m_mSeen.cend() && !state.m_bCut; ++it) {
        if (!it.key().isEmpty())
            current.insert(it.key());
    }
    if (!current.isEmpty()) {
        QStringList listed;
        stored->GetActiveGUIDs(&listed);
        if (listed.size() != current.size()
            || !std::all_of(listed.cbegin(), listed.cend(),
                [&current](const QString& guid) { return current.contains(guid); })) {
            stored->ClearGUIDs();
            for (const QString& guid : std::as_const(current))
                stored->AddItemGUID(guid);
        }
    }
    if (!stored->NeedToSave())
        return;
    // On the controller's thread the description is saved with the channel's record, after
    // the refresh. Its values are made final now, as the save would make them, so that the
    // change count the known document keeps is that of the values saved.
    const MainResourcesCtrl* controller = MainResourcesCtrl::GetInstance();
    if (controller && controller->IsOnThread()) {
        stored->PreSaving();
        state.m_bDescriptionWaits = true;
    } else if (!SaveDescription(this, stored))
        state.m_bDescriptionUnsaved = true;
}

bool ChannelItem::IsKnownPost(RefreshState& state, const QString& guid, const QString& oldForm)
{
    if (guid.isEmpty())
        return false;
    if (oldForm != guid && !oldForm.isEmpty() && state.m_pStore->HasGUID(oldForm)) {
        state.m_pStore->DoesGUIDExist(guid, GUIDCACHE_NEW);
        return true;
    }
    // The store's records are read before the first identity new to the cache file is
    // taken in: the read rewrites that file, which must not name a post before the store
    // holds it (a program ended in between would lose it for good); and the read makes
    // known what the store holds but the file lacks (a program ended after storing and
    // before writing the file), which would come twice else.
    if (!state.m_bStoreRead && !state.m_pStore->HasGUID(guid)) {
        state.m_bStoreRead = true;
        state.m_pStore->LoadResources(QString());
    }
    if (state.m_pStore->DoesGUIDExist(guid, GUIDCACHE_NEW))
        return true;
    state.m_aEnteredGUIDs.append(guid);
    return false;
}

void ChannelItem::CollectActiveItems(RefreshState& state)
{
    const bool textOnlyExcluded
        = state.m_nOptions != -1 && (state.m_nOptions & OPTION_EXCLUDE_TEXT_ONLY);
    const QStringList active = state.m_pNewDescription->getActiveItemsList();
    for (const QString& guid : active) {
        ++state.m_nItemsSeen;
        if (IsClosing())
            return;
        if (!guid.isEmpty())
            state.m_mSeen.insert(guid, NoItemIndex);
        if (textOnlyExcluded) {
            auto post = std::make_unique<RssItem>();
            post->SetIdentity(guid);
            if (!state.m_pReader->getSpecificItem(post.get())
                || post->GetFieldString(POST_ENCLOSURE, 0).isEmpty())
                continue;
            if (!IsKnownPost(state, guid, guid)) {
                state.m_bNewAgain = state.m_bNewAgain || guid.isEmpty();
                state.m_aNew.append(post.release());
            }
            continue;
        }
        if (IsKnownPost(state, guid, guid))
            continue;
        state.m_bNewAgain = state.m_bNewAgain || guid.isEmpty();
        auto post = std::make_unique<RssItem>();
        post->SetIdentity(guid);
        if (!state.m_pReader->getSpecificItem(post.get())) {
            // The list names an item the document lacks: it stays new.
            state.m_pStore->ForgetGUIDs({ guid });
            state.m_aEnteredGUIDs.removeAll(guid);
            continue;
        }
        state.m_aNew.append(post.release());
    }
}

void ChannelItem::CollectItems(RefreshState& state)
{
    RSSContentParser& reader = *state.m_pReader;
    const bool atom = reader.m_bAtom;
    const bool textOnlyExcluded
        = state.m_nOptions != -1 && (state.m_nOptions & OPTION_EXCLUDE_TEXT_ONLY);
    int index = reader.startGetItems();
    // One entry per item at most, unless identities repeat: the map is sized once.
    if (index != -1 && reader.m_pItemsTag)
        state.m_mSeen.reserve(state.m_mSeen.size() + reader.m_pItemsTag->getChildCount());
    while (index != -1) {
        // The identity alone first: most items of a known feed are known, and need no record.
        QString guid;
        const int next = reader.getNextItemIdentity(index, &guid);
        if (next == -1)
            return;
        const int at = index;
        index = next;
        ++state.m_nItemsSeen;
        if (IsClosing())
            return;
        std::unique_ptr<Focusable> post;
        const auto readFully = [&](const QString& identity) {
            if (post)
                return;
            post.reset(MakeItemRecord(atom));
            // The full read writes the document's GUID again.
            reader.getNextItem(post.get(), 0, at);
            SetPostGUID(post.get(), identity);
        };
        if (textOnlyExcluded) {
            readFully(guid);
            if (post->GetFieldString(POST_ENCLOSURE, 0).isEmpty())
                continue;
        }
        QString oldForm;
        if (guid.isEmpty()) {
            readFully(guid);
            guid = GetReadIdentity(post.get());
            // Posts stored before were known by the whole enclosure text.
            oldForm = post->GetFieldString(POST_ENCLOSURE, 0);
            if (guid.isEmpty())
                continue;
        }
        const QString documentGUID = guid;
        auto seen = state.m_mSeen.find(guid);
        if (seen != state.m_mSeen.end()) {
            // A second item of this identity: both are told apart by their fingerprints,
            // which need their full fields.
            if (seen.value() != NoItemIndex) {
                std::unique_ptr<Focusable> first(MakeItemRecord(atom));
                reader.getNextItem(first.get(), 0, seen.value());
                state.m_mSeen.insert(guid + GetPostFingerprint(first.get()), NoItemIndex);
                seen.value() = NoItemIndex;
            }
            readFully(guid);
            guid += GetPostFingerprint(post.get());
            if (state.m_mSeen.contains(guid))
                continue;
            oldForm.clear();
        }
        state.m_mSeen.insert(guid, guid == documentGUID ? at : NoItemIndex);
        if (IsKnownPost(state, guid, oldForm))
            continue;
        readFully(guid);
        SetPostGUID(post.get(), guid);
        state.m_aNew.append(post.release());
    }
}

void ChannelItem::FinishRefresh(RefreshState& state)
{
    ComRequest* request = state.m_pRequest;
    if (!IsClosing()) {
        // A document that was no feed keeps no date that could hide the feed behind
        // "not modified" answers later.
        const bool keep
            = !state.m_bParseFailed && !state.m_bCut && !state.m_bNoStore && state.m_bWalkEnded;
        SetLastModifiedDate(keep ? request->m_sLastModified : QString());
    }
    state.m_pNewDescription.reset();
    // Also what the channel's new posts changed in it (its unread count). The posts and
    // the GUID cache are on the disk already; the record follows with those of the other
    // refreshes ending now, or at once where it cannot wait.
    RefreshingHere = nullptr;
    MainResourcesCtrl* controller = MainResourcesCtrl::GetInstance();
    if (!controller || !controller->SaveAfterRefresh(this, state.m_bDescriptionWaits)) {
        ChannelDescription* stored = GetChannelDescription();
        if (state.m_bDescriptionWaits && stored && stored->NeedToSave()
            && !SaveDescription(this, stored))
            state.m_bDescriptionUnsaved = true;
        SaveFocusable();
    }
    state.m_pReader.reset();
    // The text outlives the request, for the digest at the end.
    const QString document = request->m_sResponse;
    state.m_nBodyLength = request->m_nBodyLength;
    state.m_nBodyDigest = request->m_nBodyDigest;
    state.m_nBodyMode = request->m_nBodyMode;
    request->Release();
    state.m_pRequest = nullptr;

    if (!state.m_aNew.isEmpty()
        && Preferences::GetCurrentPreferencesBoolValue(Setting::AutoExtractDuration)) {
        QList<Focusable*> measured;
        for (Focusable* episode : std::as_const(state.m_aNew)) {
            auto* podcast = dynamic_cast<PodcastItem*>(episode);
            if (podcast && !podcast->GetEnclosureFilePath().isEmpty())
                measured.append(episode);
        }
        if (!measured.isEmpty()) {
            PANELVIEWMESSAGE message;
            message.m_nCommand = CMD_PLAYLIST_EXTRACT_DURATIONS;
            message.m_aSelection = measured;
            GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
        }
    }
    if (!state.m_aNew.isEmpty())
        state.m_pStore->ReleaseNewPosts(state.m_aNew);
    state.m_aNew.clear();
    RememberDocument(state, document);
    Release(nullptr);
}
