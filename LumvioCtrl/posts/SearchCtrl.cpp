#include "posts/SearchCtrl.h"

#include "database/RelationIds.h"
#include "framework/ContentFilter.h"
#include "framework/Focusable.h"
#include "framework/FocusableLink.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "framework/StoredTextMatcher.h"
#include "items/BinItem.h"
#include "items/ItemConstants.h"
#include "posts/PostConstants.h"
#include "posts/PostCtrl.h"
#include "utilities/LumtekDateTime.h"
#include "utilities/Utility.h"

#include <QBitArray>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <memory>
#include <tuple>

int SearchCtrl::m_bAbortSearch = 0;
double SearchCtrl::m_dSearchProgressLevel = 0.0;

namespace {
std::atomic<SearchCtrl*> g_pSearchCtrl { nullptr };
QMutex g_StartLock;

// The keywords of a search text: pieces between blanks and commas, lower-cased.
QStringList SplitKeywords(const QString& text)
{
    QStringList keywords;
    qsizetype start = 0;
    for (qsizetype at = 0; at <= text.size(); ++at) {
        if (at < text.size() && text[at] != u' ' && text[at] != u',')
            continue;
        if (at > start)
            keywords.append(text.mid(start, at - start).toLower());
        start = at + 1;
    }
    return keywords;
}

// The publication date a record read from these texts would have: none where only
// reading the record tells.
std::optional<OleDateTime> StoredPublicationDate(const ABrixDB::StoredTexts& texts)
{
    if (texts.m_iPlain == 0)
        return OleDateTime::Invalid();
    if (texts.m_iPlain < 0)
        return std::nullopt;
    return LumtekDateTime::StringToDateTime(
        QString::fromLatin1(texts.m_Plain.m_pBytes, texts.m_Plain.m_iSize), 0);
}
} // namespace

// The records of each store file whose texts a search found plain, by head slot, while
// the file is as the stamp says (a stamp is never given again to another state, nor to
// another store): the next search takes their bytes without checking them for characters
// the reader would not take byte by byte. Most texts are not rewritten between searches,
// and that check is the dearest part of matching those with accented letters.
struct SearchCtrl::PlainTexts {
    struct File {
        ABrixDB::StoredTextsStamp m_Stamp;
        // Found plain while case was folded, which makes fewer texts plain.
        bool m_bFolded = false;
        QBitArray m_aSlots;
    };
    QHash<ABrixDB*, File> m_mFiles;
};

// What one search keeps from store to store.
struct SearchCtrl::Run {
    // The answers of a store's file in the last pass: for its records only in the file,
    // by slot and record kind in slot order, and the file's state when it was read.
    struct StoredPass {
        ABrixDB::StoredTextsStamp m_Stamp;
        QList<std::pair<int, int>> m_aRecords;
        QList<qint8> m_aVerdicts;
        // The publication dates of the records found, as stored, by index in m_aRecords:
        // the results are sorted by them without reading each again.
        QList<std::pair<qsizetype, OleDateTime>> m_aDates;
    };

    // Null when the filter needs more of a post than its texts.
    std::unique_ptr<StoredTextMatcher> m_pMatcher;
    ABrixDB::StoredTextBuffers m_Buffers;
    // Every pass uses the whole filter: a file unchanged since the last pass, with the
    // same records only in it, gives the same answers without being read again.
    QHash<ABrixDB*, StoredPass> m_mPasses;
    // The last search's plain texts, and this one's.
    PlainTexts* m_pKnownPlain = nullptr;
    PlainTexts m_Plain;
};

SearchCtrl::SearchCtrl()
    : m_pPlainTexts(std::make_unique<PlainTexts>())
{
    g_pSearchCtrl = this;
    m_bAbortSearch = 0;
    m_dSearchProgressLevel = 0.0;
}

SearchCtrl::~SearchCtrl()
{
    QList<Focusable*>& links = GetFocusables();
    while (!links.isEmpty()) {
        Focusable* link = links.first();
        // Forced: the links are in the list only, not in the GUID index.
        if (!DeRegisterFocusable(link, nullptr, 1))
            links.removeFirst();
    }
    SearchCtrl* self = this;
    g_pSearchCtrl.compare_exchange_strong(self, nullptr);
}

SearchCtrl* SearchCtrl::Start()
{
    QMutexLocker locker(&g_StartLock);
    if (const GlobalResourceCtrl::ControllerHold held(RCID_SEARCH);
        auto* running = dynamic_cast<SearchCtrl*>(held.Get()))
        return running;
    auto* search = new SearchCtrl;
    search->SetResourceControllerID(RCID_SEARCH);
    GlobalResourceCtrl::RegisterResourceCtrl(search);
    return search;
}

void SearchCtrl::CloseResourceCtrl()
{
    ResourceController::CloseResourceCtrl();
    GlobalResourceCtrl::DeRegisterResourceCtrl(this);
    Release();
}

int SearchCtrl::InterpretGUICommand(PANELVIEWMESSAGE* message, int*)
{
    if (!message || message->m_nCommand != RC_COMMAND_SEARCH)
        return 0;
    Search(message);
    return 1;
}

// ---- indexers ---------------------------------------------------------------------------------

void SearchCtrl::RegisterIndexer(int indexerID, PostCtrl* store)
{
    SearchCtrl* search = g_pSearchCtrl.load();
    if (!search)
        return;
    ResourceLock lock(search);
    if (!search->m_mIndexers.contains(indexerID))
        search->m_mIndexers.insert(indexerID, store);
}

void SearchCtrl::UnRegisterIndexer(int indexerID, int)
{
    SearchCtrl* search = g_pSearchCtrl.load();
    if (!search)
        return;
    ResourceLock lock(search);
    search->m_mIndexers.remove(indexerID);
}

void SearchCtrl::ForgetIndexer(PostCtrl* store)
{
    SearchCtrl* search = g_pSearchCtrl.load();
    if (!search || !store)
        return;
    ResourceLock lock(search);
    search->m_mIndexers.removeIf([store](auto entry) { return entry.value() == store; });
}

void SearchCtrl::AbortSearch()
{
    if (g_pSearchCtrl.load())
        m_bAbortSearch = 1;
}

int SearchCtrl::IsSearching()
{
    SearchCtrl* search = g_pSearchCtrl.load();
    return search ? search->m_bSearching : 0;
}

bool SearchCtrl::IsStopped(int generation)
{
    SearchCtrl* search = g_pSearchCtrl.load();
    return m_bAbortSearch || !search || search->m_iGeneration != generation;
}

// ---- the search -------------------------------------------------------------------------------

QList<PostCtrl*> SearchCtrl::CollectStores()
{
    const int inTrash = Preferences::GetCurrentPreferencesBoolValue(Setting::SearchInTrashbin);
    QList<PostCtrl*> stores;
    ResourceLock lock(this);
    for (PostCtrl* store : std::as_const(m_mIndexers)) {
        if (!store || store->IsResourceCtrlClosed())
            continue;
        if (!inTrash
            && (!store->m_pOwnerItem || store->m_pOwnerItem->GetFocusableID() == BIN_TRASH))
            continue;
        // Held for the walk: a handler in the pump may delete the channel.
        store->Reserve();
        stores.append(store);
    }
    return stores;
}

void SearchCtrl::DropResult(Focusable* link)
{
    // The hold goes first: taking the link out of the list frees it.
    link->Release(nullptr);
    DeRegisterFocusable(link, nullptr, 1);
}

void SearchCtrl::Search(PANELVIEWMESSAGE* message)
{
    // Kept while the pump runs, where a handler may close this controller.
    Reserve();
    ++m_iSearchDepth;
    m_bSearching = 1;
    const int generation = ++m_iGeneration;
    const QString words = message->m_sFirstText;
    int examined = 0;
    m_dSearchProgressLevel = 0.0;
    m_bAbortSearch = 0;

    std::unique_ptr<ContentFilter> filter;
    if (message->m_pFilter == &message->m_Filter) {
        // The message's own filter cannot be taken over: the search works on a copy.
        filter = std::make_unique<ContentFilter>(&message->m_Filter);
    } else if (message->m_pFilter) {
        filter.reset(std::exchange(message->m_pFilter, nullptr));
    } else {
        filter = std::make_unique<ContentFilter>();
        filter->SetMatchWholeWordOnly(0);
    }
    filter->m_iFilterMask = ContentFilter::MASK_ALL;
    filter->ReSetFilterStatus(ContentFilter::FILTER_SEARCH, 0);
    const QStringList keywords = SplitKeywords(words);
    for (const QString& keyword : keywords)
        filter->AddFilteredStringItem(keyword, RELATION_EPISODE, ContentFilter::AnyField, 0);
    Run run;
    run.m_pMatcher = StoredTextMatcher::ForFilter(filter.get());
    run.m_Buffers.m_iPlainField = FIELD_PUBLICATIONDATE;
    run.m_pKnownPlain = m_pPlainTexts.get();

    // Every pass uses the whole filter; the keyword only measures progress. The key map
    // keeps a post matched in an earlier pass from being listed twice.
    const int count = int(keywords.size());
    const double share = count ? SEARCH_PROGRESS_FULL / count : 0.0;
    QList<Focusable*> results;
    QHash<QString, int> keys;
    // The results' publication dates, for the sort.
    std::vector<OleDateTime> dates;
    for (int i = 0; i < count && !IsStopped(generation); ++i) {
        m_dSearchProgressLevel = double(i * int(SEARCH_PROGRESS_FULL) / count);
        const QList<PostCtrl*> stores = CollectStores();
        for (PostCtrl* store : stores) {
            if (!IsStopped(generation)) {
                examined
                    += FindAndLoadFocusablesInPostCtrl(store, filter.get(), &results, &keys, &run);
                if (!IsStopped(generation))
                    m_dSearchProgressLevel += share / double(stores.size());
            }
            store->Release();
        }
    }

    // Posts may have changed while the pump ran.
    if (!IsStopped(generation)) {
        m_dSearchProgressLevel = SEARCH_PROGRESS_FULL;
        QList<std::optional<OleDateTime>> stored;
        const QList<bool> passed
            = CheckResultsAgain(results, filter.get(), &run, generation, &stored);
        QList<Focusable*> kept;
        for (qsizetype i = 0; i < results.size(); ++i) {
            if (!passed[i]) {
                DropResult(results[i]);
                continue;
            }
            kept.append(results[i]);
            dates.push_back(stored[i] ? *stored[i] : results[i]->GetPublicationDateTime());
        }
        results = std::move(kept);
    }
    filter.reset();
    // Only the stores this search read are kept: the others may be gone.
    m_pPlainTexts->m_mFiles = std::move(run.m_Plain.m_mFiles);

    if (!IsStopped(generation)) {
        if (results.size() > 1)
            Utility::SortFocusablesByDates(results, std::move(dates), 0);
        PANELVIEWMESSAGE answer;
        answer.m_nResourceCtrlID = RCID_FRAME_MANAGER;
        answer.m_nCommand = CMD_SHOW_SEARCH_RESULTS;
        answer.m_nParam = examined;
        answer.m_sFirstText = words;
        answer.m_aSelection = results;
        GlobalResourceCtrl::InterpretGUICommand(&answer, nullptr);
        // A receiver that keeps the links holds them itself; the links stay listed here.
        for (Focusable* link : std::as_const(results))
            link->Release(nullptr);
    } else {
        for (Focusable* link : std::as_const(results))
            DropResult(link);
    }

    --m_iSearchDepth;
    if (m_iSearchDepth == 0)
        m_bSearching = 0;
    // A search overtaken by a nested one leaves the state to the newer search.
    if (m_iSearchDepth == 0 || generation == m_iGeneration)
        m_dSearchProgressLevel = 0.0;
    Release();
}

int SearchCtrl::FindAndLoadFocusablesInPostCtrl(PostCtrl* store, ContentFilter* filter,
    QList<Focusable*>* results, QHash<QString, int>* keys, Run* run)
{
    const int generation = m_iGeneration;
    Utility::PeekAndPump();
    if (IsStopped(generation) || store->IsResourceCtrlClosed()) {
        Utility::PeekAndPump();
        return 0;
    }
    // Loads the store when it was not yet.
    store->GetFocusablesPtr();
    int count = 0;
    QList<Focusable*> records;
    {
        ResourceLock lock(store);
        const QList<Focusable*>& listed = store->GetFocusables();
        records.reserve(listed.size());
        for (Focusable* record : listed) {
            // Links stand for posts of other stores, which are searched there.
            if (!record || record->GetFocusableRelation() == RELATION_LINK) {
                ++count;
                continue;
            }
            // Held for the walk, so that no other thread frees it meanwhile.
            record->Reserve();
            records.append(record);
        }
    }
    const int storeID = store->GetResourceControllerID();
    // The store holds its records, so values read into them would stay. A record not in
    // memory is matched on its texts as its slot holds them; what they cannot decide,
    // through a scratch record read from the slot, whose values go again after the
    // check. Neither is ever written back.
    const QList<qint8> verdicts = StoredVerdicts(store->m_pDB, records, run, true);
    Focusable* scratch = nullptr;
    qsizetype at = 0;
    for (; at < records.size() && !IsStopped(generation); ++at) {
        Focusable* record = records[at];
        int passed = verdicts[at];
        if (passed < 0) {
            Focusable* checked = record;
            if (store->m_pDB && !record->IsFullyLoaded(0) && record->GetDBSlotIndex() >= 0) {
                if (!scratch) {
                    scratch = new Focusable(-1, store->m_pDB);
                    scratch->ReserveHeader(RCID_SEARCH);
                    scratch->SetSavable(0);
                }
                scratch->SetFocusableRelation(record->GetFocusableRelation());
                scratch->SetDBSlotIndex(record->GetDBSlotIndex());
                checked = scratch;
            }
            // Without the load flag the filter reads what it matches on and keeps no hold.
            passed = filter->CheckFocusable(checked, 0);
        }
        if (passed) {
            const QString key = QStringLiteral("%1:%2").arg(storeID).arg(record->GetGUID());
            if (keys->contains(key)) {
                record->Release(nullptr);
                continue;
            }
            keys->insert(key, 1);
            // The link finds its target again by GUID, store and slot.
            auto* link = new FocusableLink(record);
            link->PreLoading();
            RegisterFocusable(link, 1, 1);
            link->Reserve();
            results->append(link);
        }
        record->Release(nullptr);
        ++count;
    }
    for (; at < records.size(); ++at)
        records[at]->Release(nullptr);
    if (scratch)
        scratch->ReleaseHeader(RCID_SEARCH);
    Utility::PeekAndPump();
    return count;
}

QList<qint8> SearchCtrl::StoredVerdicts(ABrixDB* database, const QList<Focusable*>& records,
    Run* run, bool wholeStore, QList<std::optional<OleDateTime>>* dates)
{
    QList<qint8> verdicts(records.size(), -1);
    if (!database || !run->m_pMatcher)
        return verdicts;
    // Slot, record kind and index of each record only in the file, in file order so that
    // the file is read once from front to back.
    QList<std::tuple<int, int, qsizetype>> stored;
    stored.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        Focusable* record = records[i];
        const int slot = record->GetDBSlotIndex();
        if (slot >= 0 && record->GetDB() == database && !record->IsFullyLoaded(0))
            stored.append({ slot, record->GetFocusableRelation(), i });
    }
    if (stored.isEmpty())
        return verdicts;
    if (!std::is_sorted(stored.cbegin(), stored.cend()))
        std::sort(stored.begin(), stored.end());
    QList<int> heads;
    heads.reserve(stored.size());
    for (const auto& [slot, relation, index] : std::as_const(stored))
        heads.append(slot);

    // A store's answers are kept for the next pass, and taken from the last one when the
    // same records are only in its file and nothing was written to it since.
    Run::StoredPass* pass = wholeStore ? &run->m_mPasses[database] : nullptr;
    ABrixDB::StoredTextsStamp* stamp = nullptr;
    if (pass) {
        bool same = pass->m_aRecords.size() == stored.size();
        for (qsizetype k = 0; same && k < stored.size(); ++k)
            same = pass->m_aRecords[k] == std::pair(std::get<0>(stored[k]), std::get<1>(stored[k]));
        if (!same) {
            pass->m_Stamp = {};
            pass->m_aRecords.resize(0);
            // Kept until the search ends, for every store: no room beyond what it holds.
            pass->m_aRecords.reserve(stored.size());
            for (const auto& [slot, relation, index] : std::as_const(stored))
                pass->m_aRecords.append({ slot, relation });
        }
        stamp = &pass->m_Stamp;
    }
    // Some records of a store (the results checked again): where the file is unwritten
    // since the store's last pass and each was only in it then, at the same slot, that
    // pass's answer stands.
    if (!pass) {
        const auto kept = run->m_mPasses.constFind(database);
        if (kept != run->m_mPasses.cend() && kept->m_aVerdicts.size() == kept->m_aRecords.size()) {
            QList<qsizetype> places;
            places.reserve(stored.size());
            for (const auto& [slot, relation, index] : std::as_const(stored)) {
                const auto at = std::lower_bound(
                    kept->m_aRecords.cbegin(), kept->m_aRecords.cend(), std::pair(slot, relation));
                if (at == kept->m_aRecords.cend() || *at != std::pair(slot, relation))
                    break;
                places.append(at - kept->m_aRecords.cbegin());
            }
            ABrixDB::StoredTextsStamp stamp = kept->m_Stamp;
            if (places.size() == stored.size()
                && database->readStoredTexts({}, &run->m_Buffers, {}, &stamp) == 2) {
                for (qsizetype k = 0; k < stored.size(); ++k) {
                    const qsizetype index = std::get<2>(stored[k]);
                    verdicts[index] = kept->m_aVerdicts[places[k]];
                    const auto date = std::lower_bound(kept->m_aDates.cbegin(),
                        kept->m_aDates.cend(), places[k],
                        [](const auto& entry, qsizetype place) { return entry.first < place; });
                    if (dates && date != kept->m_aDates.cend() && date->first == places[k])
                        (*dates)[index] = date->second;
                }
                return verdicts;
            }
        }
    }
    StoredTextMatcher* matcher = run->m_pMatcher.get();
    // In a pass over the store: which texts the last search found plain, and which this
    // one finds.
    // The last search's answer is taken out, so that the two are not held at once.
    PlainTexts::File last;
    const PlainTexts::File* known = nullptr;
    QBitArray plainSlots;
    if (pass) {
        if (const auto kept = run->m_pKnownPlain->m_mFiles.find(database);
            kept != run->m_pKnownPlain->m_mFiles.end()) {
            last = std::move(*kept);
            run->m_pKnownPlain->m_mFiles.erase(kept);
            if (last.m_bFolded || !matcher->FoldsCase())
                known = &last;
        }
        plainSlots.resize(heads.last() + 1);
    }
    // The dates of the records found, while their bytes are at hand.
    QList<std::pair<qsizetype, OleDateTime>> found;
    const int read = database->readStoredTexts(
        heads, &run->m_Buffers,
        [&](qsizetype i, const ABrixDB::StoredTexts* texts) {
            if (!texts)
                return;
            const auto& [slot, relation, index] = stored[i];
            // The stamp is the file's state as it is read now.
            bool plain = known && known->m_Stamp == *stamp && slot < known->m_aSlots.size()
                && known->m_aSlots.testBit(slot);
            const int verdict = matcher->Check(relation, *texts, pass ? &plain : nullptr);
            if (plain)
                plainSlots.setBit(slot);
            verdicts[index] = static_cast<qint8>(verdict);
            if (verdict != 1 || (!pass && !dates))
                return;
            if (const std::optional<OleDateTime> date = StoredPublicationDate(*texts)) {
                if (pass)
                    found.append({ i, *date });
                if (dates)
                    (*dates)[index] = *date;
            }
        },
        stamp);
    if (!pass)
        return verdicts;
    if (read == 2) {
        for (qsizetype k = 0; k < stored.size(); ++k)
            verdicts[std::get<2>(stored[k])] = pass->m_aVerdicts[k];
    } else if (read == 1) {
        run->m_Plain.m_mFiles.insert(
            database, { pass->m_Stamp, matcher->FoldsCase(), std::move(plainSlots) });
        pass->m_aVerdicts.resize(stored.size());
        for (qsizetype k = 0; k < stored.size(); ++k)
            pass->m_aVerdicts[k] = verdicts[std::get<2>(stored[k])];
        pass->m_aDates = std::move(found);
    } else {
        pass->m_Stamp = {};
    }
    return verdicts;
}

QList<bool> SearchCtrl::CheckResultsAgain(const QList<Focusable*>& results, ContentFilter* filter,
    Run* run, int generation, QList<std::optional<OleDateTime>>* dates)
{
    // The posts of each file that are not in memory are matched on their texts as
    // stored, file by file; the others are checked as they are.
    QList<Focusable*> posts(results.size(), nullptr);
    QHash<ABrixDB*, QList<qsizetype>> byFile;
    for (qsizetype i = 0; i < results.size(); ++i) {
        auto* link = dynamic_cast<FocusableLink*>(results[i]);
        posts[i] = link ? link->GetLinkedFocusable() : nullptr;
        if (ABrixDB* file = posts[i] ? posts[i]->GetDB() : nullptr)
            byFile[file].append(i);
    }
    QList<qint8> verdicts(results.size(), -1);
    dates->fill(std::nullopt, results.size());
    QList<std::optional<OleDateTime>> ownDates;
    for (auto file = byFile.cbegin(); file != byFile.cend(); ++file) {
        QList<Focusable*> own;
        own.reserve(file->size());
        for (qsizetype i : *file)
            own.append(posts[i]);
        ownDates.fill(std::nullopt, own.size());
        const QList<qint8> answers = StoredVerdicts(file.key(), own, run, false, &ownDates);
        for (qsizetype k = 0; k < answers.size(); ++k) {
            verdicts[file->at(k)] = answers[k];
            (*dates)[file->at(k)] = ownDates[k];
        }
    }
    // Once the search stops, what is left is dropped anyway.
    QList<bool> passed(results.size(), true);
    for (qsizetype i = 0; i < results.size() && !IsStopped(generation); ++i)
        passed[i]
            = verdicts[i] >= 0 ? verdicts[i] != 0 : filter->CheckFocusable(results[i], 0) != 0;
    // A date the post holds in memory is the one it answers.
    for (qsizetype i = 0; i < results.size(); ++i) {
        if ((*dates)[i] && posts[i]->Focusable::IsFieldActive(FIELD_PUBLICATIONDATE, 0))
            (*dates)[i].reset();
    }
    return passed;
}
