// A finished feed request becomes the channel's new posts: the answer, the document,
// the identities of its items against the store's GUID cache, and the closing steps.
// Runs on the main controller's thread; the reader is local to the refresh and is used
// without the item lock, which the GUI thread takes for the unread counts.
#include "controller/ControllerCommands.h"
#include "database/ABrixDB.h"
#include "database/RelationIds.h"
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
#include <cstring>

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

Focusable* MakeItemRecord(bool atom)
{
    if (atom)
        return new AtomEntry;
    return new RssItem;
}

void DeleteRecords(QList<Focusable*>& records)
{
    for (Focusable* record : std::as_const(records))
        delete record;
    records.clear();
}

quint64 RotateLeft(quint64 value, int bits)
{
    return (value << bits) | (value >> (64 - bits));
}

// A 64-bit digest of the document's characters, to tell whether an answer is the very
// document a refresh went through before. Nothing is at stake against a server that
// chooses its bytes: it controls the document anyway, and a document made to collide
// would only hide itself. What counts is that a changed document is told apart, and
// fast: four lanes, each a bijection of its state per 8-byte word (add, multiply by an
// odd constant, rotate), so a document that differs from another in one word always
// differs in that lane; the lanes and the length are mixed at the end. A 141 KB feed
// (282 KB of characters) costs some 150 thousand instructions, a twentieth of reading
// it when every item is known.
quint64 DocumentDigest(const QString& document)
{
    constexpr quint64 Prime1 = 0x9E3779B185EBCA87ULL;
    constexpr quint64 Prime2 = 0xC2B2AE3D27D4EB4FULL;
    constexpr quint64 Prime3 = 0x165667B19E3779F9ULL;
    const auto* bytes = reinterpret_cast<const unsigned char*>(document.constData());
    const size_t length = size_t(document.size()) * sizeof(QChar);
    const auto word = [bytes](size_t at) {
        quint64 value;
        std::memcpy(&value, bytes + at, sizeof value);
        return value;
    };
    const auto step = [](quint64 lane, quint64 value) {
        return RotateLeft((lane + value) * Prime1, 31);
    };
    quint64 lanes[4] = { Prime1 + Prime2, Prime2, 0, Prime3 };
    size_t at = 0;
    for (; at + 32 <= length; at += 32) {
        lanes[0] = step(lanes[0], word(at));
        lanes[1] = step(lanes[1], word(at + 8));
        lanes[2] = step(lanes[2], word(at + 16));
        lanes[3] = step(lanes[3], word(at + 24));
    }
    for (; at + 8 <= length; at += 8)
        lanes[0] = step(lanes[0], word(at));
    for (; at < length; ++at)
        lanes[1] = step(lanes[1], bytes[at]);
    quint64 digest = quint64(length) * Prime3;
    for (const quint64 lane : lanes)
        digest = RotateLeft((digest ^ lane) * Prime2, 29) + Prime1;
    digest ^= digest >> 33;
    digest *= Prime2;
    digest ^= digest >> 29;
    return digest;
}

} // namespace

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
    const QString link = post->GetPostLink();
    if (!link.isEmpty())
        return link;
    return GetCleanedTitle(post);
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
        m_knownDocument = KnownDocument();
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
    if (status != HTTP_STATUS_OK || request->m_sResponse.isEmpty())
        m_knownDocument = KnownDocument();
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
    if (status != HTTP_STATUS_OK || request->m_sResponse.isEmpty()) {
        if (status != HTTP_STATUS_OK && status != HTTP_STATUS_NONE)
            InsertErrorMsg(status, request->m_sResponse);
        request->Release();
        Release(nullptr);
        return;
    }
    if (IsKnownDocument(state)) {
        FinishKnownDocument(state);
        return;
    }
    ReadFeedDocument(state);
    FinishRefresh(state);
}

bool ChannelItem::IsKnownDocument(RefreshState& state)
{
    const KnownDocument& known = m_knownDocument;
    const QString& document = state.m_pRequest->m_sResponse;
    if (known.m_nLength == 0 || known.m_nLength != document.size() || IsClosing()
        || known.m_nOptions != state.m_nOptions)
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
    state.m_nDigest = DocumentDigest(document);
    state.m_bDigestComputed = true;
    if (state.m_nDigest != known.m_nDigest)
        return false;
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
    SetChannelErrorState(0, CHANNEL_ERROR_NOT_A_FEED | CHANNEL_ERROR_HTML_PAGE);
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
    if (IsClosing() || state.m_bParseFailed || state.m_bNoStore || !state.m_bWalkEnded
        || state.m_bDescriptionUnsaved || state.m_bNewAgain || !state.m_pStore || !stored
        || state.m_pStore->GetGUIDCacheGeneration() != state.m_nStoreGeneration
        || m_iDescriptionsSet.load() != state.m_nDescriptionsSet || document.isEmpty()) {
        m_knownDocument = KnownDocument();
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
    m_knownDocument = known;
}

void ChannelItem::ReadFeedDocument(RefreshState& state)
{
    ComRequest* request = state.m_pRequest;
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
    // A channel whose last document left its item identities mostly meets the same items
    // again: the reader reads whole only the items the walk finds new.
    ChannelDescription* stored = GetChannelDescription();
    if (stored && !stored->GetFieldString(CHANNEL_IDENTITYCACHE, 0).isEmpty())
        state.m_pReader->DeferItems();
    if (!state.m_pReader->parseDocument(0, 0)) {
        state.m_bParseFailed = true;
        const int error = state.m_pReader->m_nError;
        // The mark of this answer replaces the other's.
        if (error == FeedConstants::ReaderHTMLPage)
            SetChannelErrorState(CHANNEL_ERROR_HTML_PAGE, CHANNEL_ERROR_NOT_A_FEED);
        else
            SetChannelErrorState(CHANNEL_ERROR_NOT_A_FEED, CHANNEL_ERROR_HTML_PAGE);
        if (error != FeedConstants::ReaderNoError)
            InsertErrorMsg(error, request->m_sResponse);
        return;
    }
    SetChannelErrorState(0, CHANNEL_ERROR_NOT_A_FEED | CHANNEL_ERROR_HTML_PAGE);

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

    if (IsClosing() || !stored)
        return;
    // The list holds the identities of the whole current document. A feed that did not
    // change keeps its list as it is, so that the description is not written again.
    QSet<QString> current;
    current.reserve(state.m_mSeen.size());
    for (auto it = state.m_mSeen.cbegin(); it != state.m_mSeen.cend(); ++it) {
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
    if (stored->NeedToSave() && !stored->SaveFocusable()) {
        state.m_bDescriptionUnsaved = true;
        ABrixDB* database = stored->GetDB();
        InsertErrorMsg(database ? database->GetLastDBErrorMsgCode() : 0, QString());
    }
}

bool ChannelItem::IsKnownPost(RefreshState& state, const QString& guid, const QString& oldForm)
{
    if (guid.isEmpty())
        return false;
    if (oldForm != guid && !oldForm.isEmpty() && state.m_pStore->HasGUID(oldForm)) {
        state.m_pStore->DoesGUIDExist(guid, GUIDCACHE_NEW);
        return true;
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
        const bool keep = !state.m_bParseFailed && !state.m_bNoStore && state.m_bWalkEnded;
        SetLastModifiedDate(keep ? request->m_sLastModified : QString());
    }
    state.m_pNewDescription.reset();
    SaveFocusable();
    state.m_pReader.reset();
    // The text outlives the request, for the digest at the end.
    const QString document = request->m_sResponse;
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
