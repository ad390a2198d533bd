/*
 * Keeps the user's usage figures in two places: totals and per-day histories live in the
 * preferences, and the last actions are records in a store of their own. InitializeStatistics
 * makes the one object and loads those records. The static calls take g_StatLock, check that the
 * object exists and pass the work to its private methods. A history is parsed from its preference
 * text on first use, changed in memory, and written back by UpdateStatistic or at the close. The
 * last actions sit in a hash for lookup and in per-kind lists ordered newest first, and both hold
 * the same record pointers.
 */
#include "controller/LumvioStatistics.h"

#include "controller/ControllerConstants.h"
#include "controller/ControllerRelations.h"
#include "database/ABrixDB.h"
#include "database/DBTaskItem.h"
#include "database/GlobalRelationsCtrl.h"
#include "database/Relation.h"
#include "database/RelationIds.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/Preferences.h"

#include <QMutex>

#include <algorithm>
#include <cmath>

namespace {

// Guards the one object, the pointer to it included, so a call racing the close finds
// nothing.
QRecursiveMutex g_StatLock;
LumvioStatistics* g_pStatistics = nullptr;

// Both tables are indexed by the statistic kind, so they must keep the same order of kinds;
// GetStatCode picks between them.
const int DailySettings[STATISTIC_KIND_COUNT] = { Setting::DailyRetrievalStatistics,
    Setting::DailyReadStatistics, Setting::DailyPlayStatistics, Setting::DailyDownloadStatistics,
    Setting::DailyRateStatistics };
const int TotalSettings[STATISTIC_KIND_COUNT]
    = { Setting::TotalRetrievedCount, Setting::TotalReadCount, Setting::TotalPlayCount,
          Setting::TotalDownloadCount, Setting::TotalRateCount };

// The key has no zero padding: 5 March 2024 gives "5:3:2024". The same text opens each piece of
// the stored history, so LoadStatistic must split it in the same order of day, month and year.
QString DayKey(const OleDateTime& date)
{
    return QStringLiteral("%1:%2:%3").arg(date.GetDay()).arg(date.GetMonth()).arg(date.GetYear());
}

// Midnight of the current day, so that differences between two such dates come out as whole days.
OleDateTime Today()
{
    const OleDateTime now = OleDateTime::GetCurrentTime();
    return OleDateTime(now.GetYear(), now.GetMonth(), now.GetDay(), 0, 0, 0);
}

// A number field of either width.
qint64 NumberField(Focusable* record, int position)
{
    return record->GetFieldType(position) == FIELD_LONG ? record->GetFieldLong(position)
                                                        : record->GetFieldInt(position);
}

// Names a record by store, slot and GUID, so equal GUIDs in two stores stay apart: store 3, slot
// 17 and GUID "abc" give "3;17;abc". A record without a store gets "-1;-1;abc".
QString LocatedKey(Focusable* record)
{
    ABrixDB* db = record->GetDB();
    if (!db)
        return QStringLiteral("-1;-1;%1").arg(record->GetGUID());
    return QStringLiteral("%1;%2;%3")
        .arg(db->GetDBID())
        .arg(record->GetDBSlotIndex())
        .arg(record->GetGUID());
}

// The kind is part of the key because one record can have an entry for each action: "3;17;abc"
// with kind 1 becomes "3;17;abc;1".
QString MapKey(const QString& located, int actionKind)
{
    return QStringLiteral("%1;%2").arg(located).arg(actionKind);
}

// The highest sequence number comes first, which is the latest action. The stable sort leaves
// entries with equal numbers in the order they had.
void SortBySequence(QList<Focusable*>* list)
{
    std::stable_sort(list->begin(), list->end(), [](Focusable* a, Focusable* b) {
        return a->GetFieldInt(LASTACTION_SEQUENCE) > b->GetFieldInt(LASTACTION_SEQUENCE);
    });
}

} // namespace

// Describes the fields of a last-action record once per run; a second call finds the relation and
// returns. The new relation is deleted here when the registry does not take it.
void RegisterLastActionKind()
{
    GlobalRelationsCtrl* relations = GlobalRelationsCtrl::GetGlobalRelationsCtrl();
    if (!relations || relations->GetRelation(RELATION_LASTACTIONS))
        return;
    const QString none;
    auto* p = new Relation(QStringLiteral("latestfocusable"));
    p->m_iRelationID = RELATION_LASTACTIONS;
    p->AddFieldString(FIELD_GUID, 45, 0, none, QStringLiteral("guid"), 1);
    p->AddFieldInt(FIELD_STATUS, 7, 0, none);
    p->AddFieldDate(LASTACTION_DATE, QStringLiteral("actiondate"));
    p->AddFieldString(LASTACTION_TITLE, 100, 1, none, QStringLiteral("title"), 1);
    p->AddFieldString(LASTACTION_DESC, 500, 1, none, QStringLiteral("description"), 1);
    p->AddFieldString(LASTACTION_FEEDTITLE, 100, 0, none, QStringLiteral("feedtitle"), 1);
    p->AddFieldString(LASTACTION_ENCLOSURE, 100, 0, none, QStringLiteral("feedtitle"), 1);
    p->AddFieldLong(LASTACTION_SIZE, 10, 0, QStringLiteral("enclosuresize"));
    p->AddFieldLong(LASTACTION_DURATION, 10, 0, QStringLiteral("enclosureduration"));
    p->AddFieldInt(LASTACTION_SEQUENCE, 7, 0, none);
    p->AddFieldInt(LASTACTION_KIND, 4, 0, none);
    if (!relations->AddRelation(p, 0))
        delete p;
}

// ---- Life ----

LumvioStatistics::LumvioStatistics(const QString& userDataFolder)
    : m_pStore(
        std::make_unique<ABrixDB>(userDataFolder, QString::fromUtf16(STATISTICS_STORE_NAME), 0, 0))
{
}

LumvioStatistics::~LumvioStatistics()
{
    // The lists point at the records the hash holds, and there is one reservation per record, so
    // the lists are emptied without a release and the hash pass gives each record back once. The
    // store closes last because the records are tied to it.
    for (QList<Focusable*>& list : m_aLastActions)
        list.clear();
    for (Focusable* record : std::as_const(m_mLastActions))
        record->Release(nullptr);
    m_mLastActions.clear();
    m_pStore->closeDB();
}

// The relation is registered first, as the records that LoadLastActions builds are of that
// relation. The lock stays held through the load, so other threads see either no object or a fully
// loaded one.
void LumvioStatistics::InitializeStatistics(const QString& userDataFolder)
{
    QMutexLocker locker(&g_StatLock);
    if (g_pStatistics)
        return;
    RegisterLastActionKind();
    g_pStatistics = new LumvioStatistics(userDataFolder);
    g_pStatistics->LoadLastActions();
}

void LumvioStatistics::CloseStatistics()
{
    QMutexLocker locker(&g_StatLock);
    if (!g_pStatistics)
        return;
    // The destructor does not write the histories, so counts still in memory go to the preferences
    // here, before the delete.
    for (int kind = 0; kind < STATISTIC_KIND_COUNT; ++kind)
        g_pStatistics->WriteStatistic(kind);
    delete g_pStatistics;
    g_pStatistics = nullptr;
}

// The -1 for an unknown kind also serves as the callers' range check before they index
// m_aHistories with the same kind.
int LumvioStatistics::GetStatCode(int kind, int total)
{
    if (kind < 0 || kind >= STATISTIC_KIND_COUNT)
        return -1;
    return total ? TotalSettings[kind] : DailySettings[kind];
}

// ---- Counting ----

int LumvioStatistics::UpdateStat(int kind, int amount)
{
    QMutexLocker locker(&g_StatLock);
    LumvioStatistics* self = g_pStatistics;
    if (!self || GetStatCode(kind, 1) < 0)
        return 0;
    // The stored history has to be in memory before the amount is added: with 4 already stored for
    // today, adding 1 must give 5.
    self->LoadStatistic(kind);
    // A negative stored total counts as 0, so adding 3 to a stored -1 gives 3, not 2.
    const qint64 total
        = std::max<qint64>(Preferences::GetCurrentPreferencesLongValue(GetStatCode(kind, 1)), 0);
    // The total reaches the preferences at once, while the day's count is just marked as changed
    // and waits for the next WriteStatistic.
    Preferences::SetCurrentPreferencesLongValue(GetStatCode(kind, 1), total + amount);
    self->m_aHistories[kind].m_mDays[DayKey(OleDateTime::GetCurrentTime())] += amount;
    self->m_aHistories[kind].m_bUpdated = 1;
    return 1;
}

// Parses text such as "5:3:2024:7|4:3:2024:2|", which means 7 on 5 March and 2 on 4 March. Pieces
// that cannot be read are passed over and the rest still count.
void LumvioStatistics::LoadStatistic(int kind)
{
    History& history = m_aHistories[kind];
    if (history.m_bLoaded)
        return;
    const OleDateTime now = OleDateTime::GetCurrentTime();
    const QString text = Preferences::GetCurrentPreferencesStringValue(GetStatCode(kind, 0));
    for (const QString& piece : text.split(u'|', Qt::SkipEmptyParts)) {
        const QStringList numbers = piece.split(u':');
        if (numbers.size() < 4)
            continue;
        bool ok[4] {};
        int value[4] {};
        for (int i = 0; i < 4; ++i)
            value[i] = numbers[i].trimmed().toInt(&ok[i]);
        if (!ok[0] || !ok[1] || !ok[2] || !ok[3])
            continue;
        // The text holds day, month, year, while the date takes year, month, day, hence the
        // reversed indexes.
        const OleDateTime day(value[2], value[1], value[0], 0, 0, 0);
        if (!day.IsValid())
            continue;
        // Counts the whole days since that midnight: yesterday's entry seen at 15:00 is 1.625 days
        // old and gives 1. The small addition keeps a difference such as 2.9999999, left by
        // floating-point rounding, from dropping to 2.
        const double days = std::floor((now - day).GetTotalDays() + STATISTICS_HALF_SECOND_IN_DAYS);
        if (days >= STATISTICS_HISTORY_DAYS)
            continue;
        // Two pieces for the same day are added together.
        history.m_mDays[DayKey(day)] += value[3];
    }
    // Set even when the text was empty, so parsing happens once. Old days are dropped in this
    // method alone; a day that ages while the program runs stays in the map until a later start
    // loads the text again.
    history.m_bLoaded = 1;
}

void LumvioStatistics::UpdateStatistic(int kind)
{
    QMutexLocker locker(&g_StatLock);
    if (g_pStatistics && GetStatCode(kind, 0) >= 0)
        g_pStatistics->WriteStatistic(kind);
}

// Writes the whole map in the form LoadStatistic reads; key "5:3:2024" with count 7 becomes
// "5:3:2024:7|". A history not yet loaded is an empty map, and writing it would wipe the stored
// days, so it is skipped.
void LumvioStatistics::WriteStatistic(int kind)
{
    History& history = m_aHistories[kind];
    if (!history.m_bLoaded || !history.m_bUpdated)
        return;
    QString text;
    for (auto it = history.m_mDays.cbegin(); it != history.m_mDays.cend(); ++it)
        text += QStringLiteral("%1:%2|").arg(it.key()).arg(it.value());
    Preferences::SetCurrentPreferencesStringValue(GetStatCode(kind, 0), text);
    history.m_bUpdated = 0;
}

// ---- Reading ----

long LumvioStatistics::GetTotalCount(int kind)
{
    QMutexLocker locker(&g_StatLock);
    if (!g_pStatistics || GetStatCode(kind, 1) < 0)
        return 0;
    return long(Preferences::GetCurrentPreferencesLongValue(GetStatCode(kind, 1)));
}

long LumvioStatistics::GetDailyCount(int kind, int daysBack)
{
    QMutexLocker locker(&g_StatLock);
    if (!g_pStatistics || GetStatCode(kind, 0) < 0)
        return 0;
    return long(g_pStatistics->DailyCount(kind, daysBack));
}

// A daysBack of 0 is today. The span is taken off the date before the key is built, so month ends
// work: 1 back from 1 March 2024 looks up "29:2:2024". A day without an entry counts 0.
qint64 LumvioStatistics::DailyCount(int kind, int daysBack)
{
    LoadStatistic(kind);
    const OleDateTime day = OleDateTime::GetCurrentTime() - OleDateTimeSpan(daysBack, 0, 0, 0);
    return m_aHistories[kind].m_mDays.value(DayKey(day), 0);
}

double LumvioStatistics::GetAverageCount(int kind)
{
    QMutexLocker locker(&g_StatLock);
    if (!g_pStatistics || GetStatCode(kind, 1) < 0)
        return 0;
    const qint64 total
        = std::max<qint64>(Preferences::GetCurrentPreferencesLongValue(GetStatCode(kind, 1)), 0);
    const OleDateTime installed
        = Preferences::GetCurrentPreferencesDateValue(Setting::InstallationDate);
    // With no usable installation date, today becomes that date for later calls, and the total is
    // returned as the average of a single day.
    if (installed.GetStatus() == OleDateTime::invalid
        || installed.GetStatus() == OleDateTime::null) {
        Preferences::SetCurrentPreferencesDateValue(
            Setting::InstallationDate, OleDateTime::GetCurrentTime());
        return double(total);
    }
    // The times of day are cut off and the installation day counts as a full day: installed on 1
    // March and asked on 3 March gives 2 + 1 = 3 days, so a total of 30 averages 10.
    const OleDateTime first(installed.GetYear(), installed.GetMonth(), installed.GetDay(), 0, 0, 0);
    const double days
        = std::floor((Today() - first).GetTotalDays() + STATISTICS_HALF_SECOND_IN_DAYS) + 1;
    // An installation date in the future makes the day count zero or negative, for example -1 + 1
    // = 0 for tomorrow; the total is then returned undivided.
    return days > 0 ? double(total) / days : double(total);
}

// ---- Last actions ----

QList<Focusable*>* LumvioStatistics::ListOf(int actionKind)
{
    // The action codes are not list indexes, so each is mapped by hand. Callers must expect null
    // for another code.
    switch (actionKind) {
    case LASTACTION_PLAYED:
        return &m_aLastActions[0];
    case LASTACTION_DOWNLOADED:
        return &m_aLastActions[1];
    case LASTACTION_RATED:
        return &m_aLastActions[2];
    default:
        return nullptr;
    }
}

// Reads every record of the store into the hash and the lists, then puts the lists in order. When
// the store cannot be opened, the lists start empty.
void LumvioStatistics::LoadLastActions()
{
    if (m_pStore->openDB(0) != ABrixDB::DBERR_NONE) {
        m_pStore->closeDB();
        return;
    }
    DBTaskItem task;
    task.m_bAllFields = 1;
    QList<int> damaged;
    for (;;) {
        // The task carries the reading position from one call to the next; the old position is
        // kept to tell whether a failed read moved on.
        const int before = task.m_iSlotIndex;
        auto* record = new Focusable(RELATION_LASTACTIONS, m_pStore.get());
        if (m_pStore->readFocusableSlot(record, nullptr, &task)) {
            record->SetFullyLoaded(1);
            record->Reserve();
            const int kind = record->GetFieldInt(LASTACTION_KIND);
            if (QList<Focusable*>* list = ListOf(kind))
                list->prepend(record);
            // The GUID of a last-action record is already the located key that AddAction gave it,
            // so just the kind is appended.
            m_mLastActions.insert(MapKey(record->GetGUID(), kind), record);
            // Numbering goes on from the highest stored value, so a new action sorts before all
            // loaded ones.
            m_nSequence = std::max(m_nSequence, record->GetFieldInt(LASTACTION_SEQUENCE));
            continue;
        }
        delete record;
        // A read error that moved the position is one damaged record, and the loop goes on behind
        // it. Another error code ends the loop, and so does a position that stood still, which
        // would otherwise repeat the same read forever.
        if (m_pStore->GetLastDBErrorMsgCode() != ABrixDB::DBERR_READ || task.m_iSlotIndex == before)
            break;
        // Noted now and deleted after the loop, so the store does not change while it is being
        // walked.
        damaged.append(task.m_iSlotIndex);
    }
    // A record that cannot be read is of no use to anyone: it leaves the store.
    for (int slot : std::as_const(damaged)) {
        Focusable broken(RELATION_LASTACTIONS, m_pStore.get());
        broken.SetDBSlotIndex(slot);
        broken.DeleteFocusable();
    }
    // Records arrive in slot order, which says nothing about when the actions happened.
    for (QList<Focusable*>& list : m_aLastActions)
        SortBySequence(&list);
}

int LumvioStatistics::AddLastAction(int actionKind, Focusable* record)
{
    // The lock covers the change alone. It is let go before the panels are told, so a panel that
    // reads the lists in answer from another thread need not wait for this call.
    int added = 0;
    {
        QMutexLocker locker(&g_StatLock);
        if (!g_pStatistics || !record)
            return 0;
        added = g_pStatistics->AddAction(actionKind, record);
    }
    // The panels that show last actions (the Home page's box) show this one now, not at
    // their next build.
    if (const GlobalResourceCtrl::ControllerHold subscriptions { added ? RCID_SUBSCRIPTIONS : -1 })
        GlobalResourceCtrl::SendRC2PanelMessage(
            subscriptions.Get(), PVNM_REFRESH, PVNK_GENERAL, nullptr);
    return added;
}

int LumvioStatistics::AddAction(int actionKind, Focusable* record)
{
    // An episode's entries under the other kinds are brought up to date as well: playing it also
    // corrects the size shown in its downloaded entry.
    const bool episode = record->GetFocusableRelation() == RELATION_EPISODE;
    if (episode)
        CheckForUpdate(record);
    const QString located = LocatedKey(record);
    const QString key = MapKey(located, actionKind);
    // The entry for a download carries the downloaded flag whatever the record's own status says
    // at this moment.
    int status = record->GetFocusableStatus();
    if (actionKind == LASTACTION_DOWNLOADED)
        status |= FOCUSABLE_STATUS_DOWNLOADED;

    // A repeated action makes no second entry. The old one gets the next number and moves to the
    // front: with 9, 8, 7 in the list, repeating the last gives 10, 9, 8. Its title and
    // description stay as first recorded.
    if (Focusable* entry = m_mLastActions.value(key, nullptr)) {
        entry->SetValueInt(LASTACTION_SEQUENCE, ++m_nSequence, 1);
        entry->SetValueDate(LASTACTION_DATE, OleDateTime::GetCurrentTime(), 1);
        entry->SetFocusableStatus(status);
        entry->SaveFocusable();
        if (QList<Focusable*>* list = ListOf(actionKind))
            SortBySequence(list);
        return 0;
    }

    auto* entry = new Focusable(RELATION_LASTACTIONS, nullptr);
    entry->SetGUID(located);
    entry->SetFocusableStatus(status);
    entry->SetValueStr(LASTACTION_TITLE, record->GetFieldString(LASTACTION_FROM_TITLE, 0), 1);
    // Episodes keep these values at their own field positions and have a second source for an
    // empty description; records of other relations are read at the LASTACTION_FROM positions.
    if (episode) {
        QString description = record->GetFieldString(PODCAST_DESC, 0);
        if (description.isEmpty())
            description = record->GetFieldString(PODCAST_ENCODEDCONTENT, 0);
        if (!description.isEmpty())
            entry->SetValueStr(LASTACTION_DESC, description, 1);
        entry->SetValueStr(
            LASTACTION_FEEDTITLE, record->GetFieldString(PODCAST_SOURCECHANNEL, 0), 1);
        entry->SetValueStr(LASTACTION_ENCLOSURE, record->GetFieldString(PODCAST_ENCLOSURE, 0), 1);
        entry->SetValueLong(LASTACTION_SIZE, NumberField(record, PODCAST_FILESIZE), 1);
        entry->SetValueLong(LASTACTION_DURATION, NumberField(record, PODCAST_DURATION), 1);
    } else {
        const QString description = record->GetFieldString(LASTACTION_FROM_DESC, 0);
        if (!description.isEmpty())
            entry->SetValueStr(LASTACTION_DESC, description, 1);
        entry->SetValueStr(
            LASTACTION_FEEDTITLE, record->GetFieldString(LASTACTION_FROM_FEEDTITLE, 0), 1);
        entry->SetValueStr(
            LASTACTION_ENCLOSURE, record->GetFieldString(LASTACTION_FROM_ENCLOSURE, 0), 1);
        entry->SetValueLong(LASTACTION_SIZE, NumberField(record, LASTACTION_FROM_SIZE), 1);
        entry->SetValueLong(LASTACTION_DURATION, NumberField(record, LASTACTION_FROM_DURATION), 1);
    }
    entry->SetValueDate(LASTACTION_DATE, OleDateTime::GetCurrentTime(), 1);
    entry->SetValueInt(LASTACTION_SEQUENCE, ++m_nSequence, 1);
    entry->SetValueInt(LASTACTION_KIND, actionKind, 1);
    // The store must be set before SaveFocusable, because the entry was made without one.
    entry->SetDB(m_pStore.get());
    entry->SetFullyLoaded(1);
    entry->SaveFocusable();
    // This is the one reservation that the hash and the list share; it is given back when the
    // entry falls off the list or in the destructor.
    entry->Reserve();
    m_mLastActions.insert(key, entry);

    // An entry of a kind without a list stays in the hash and the store, where no size limit
    // applies to it.
    QList<Focusable*>* list = ListOf(actionKind);
    if (!list)
        return 1;
    list->prepend(entry);
    // With a limit of N, index N is the first entry past it, so the N newest remain. The hash key
    // is built from the entry's GUID and therefore has to be removed before the release, which may
    // free the entry.
    if (list->size() > LASTACTION_LIST_SIZE) {
        Focusable* oldest = list->takeAt(LASTACTION_LIST_SIZE);
        m_mLastActions.remove(MapKey(oldest->GetGUID(), actionKind));
        oldest->DeleteFocusable();
        oldest->Release(nullptr);
    }
    return 1;
}

// Compares before it sets, so an entry is saved to the store just when its size or duration really
// differs.
void LumvioStatistics::CheckForUpdate(Focusable* episode)
{
    const QString located = LocatedKey(episode);
    const qint64 size = NumberField(episode, PODCAST_FILESIZE);
    const qint64 duration = NumberField(episode, PODCAST_DURATION);
    for (int kind : { LASTACTION_PLAYED, LASTACTION_DOWNLOADED, LASTACTION_RATED }) {
        Focusable* entry = m_mLastActions.value(MapKey(located, kind), nullptr);
        if (!entry)
            continue;
        bool changed = false;
        if (entry->GetFieldLong(LASTACTION_SIZE) != size) {
            entry->SetValueLong(LASTACTION_SIZE, size, 1);
            changed = true;
        }
        if (entry->GetFieldLong(LASTACTION_DURATION) != duration) {
            entry->SetValueLong(LASTACTION_DURATION, duration, 1);
            changed = true;
        }
        if (changed)
            entry->SaveFocusable();
    }
}

void LumvioStatistics::GetLastUsedFocusables(int actionKind, int count, QList<Focusable*>* records)
{
    QMutexLocker locker(&g_StatLock);
    if (!g_pStatistics || !records)
        return;
    const QList<Focusable*>* list = g_pStatistics->ListOf(actionKind);
    if (!list)
        return;
    // Takes from the front, so the caller gets the newest entries first; a count of 0 or less
    // appends nothing.
    for (qsizetype i = 0; i < list->size() && i < count; ++i) {
        // Reserved for the caller: the entry may leave the list on another thread.
        list->at(i)->Reserve();
        records->append(list->at(i));
    }
}

// Expects a located key such as "3;17;abc". The lists are searched because the hash keys also
// contain the kind; if the record has several entries, played wins over downloaded and downloaded
// over rated.
Focusable* LumvioStatistics::GetLastFocusableWithGUID(const QString& located)
{
    QMutexLocker locker(&g_StatLock);
    if (!g_pStatistics)
        return nullptr;
    for (const QList<Focusable*>& list : g_pStatistics->m_aLastActions) {
        for (Focusable* entry : list) {
            if (entry->GetGUID() == located) {
                entry->Reserve();
                return entry;
            }
        }
    }
    return nullptr;
}
