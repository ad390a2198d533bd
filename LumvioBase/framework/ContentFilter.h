#pragma once

#include "LumvioBaseExport.h"
#include "platform/OleDateTime.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class DBTaskItem;
class Focusable;
class Item;

// The one definition of a record selection: a panel's view filter, a subscription's
// filters, virtual channels and word watchdogs, searches and notifications. It holds a
// status mask, a date interval, keywords, typed values per record kind and field, and
// option flags, and has a text form of its own (GetFilter / SetFilter). No lock: a
// filter belongs to one owner at a time.
class LUMVIOBASE_EXPORT ContentFilter {
    // Reads the conditions to prepare them for stored texts.
    friend class StoredTextMatcher;

public:
    // Option bits of the status word.
    enum : int {
        FILTER_ALL_WORDS = 0x1,
        FILTER_CASE_SENSITIVE = 0x2,
        FILTER_WHOLE_WORDS = 0x4,
        FILTER_RECEIVED_DATE = 0x8,
        FILTER_INACTIVE = 0x10,
        FILTER_OUT = 0x20,
        FILTER_SEARCH = 0x40,
        FILTER_DISABLED = 0x80,
        FILTER_EXACT_MATCH = 0x100,
        FILTER_EXACT_TIMES = 0x400,
    };
    // Record statuses of the mask.
    enum : int {
        MASK_READ = 0x1,
        MASK_UNREAD = 0x2,
        MASK_FLAGGED = 0x4,
        MASK_TRASHED = 0x10,
        MASK_ALL = 0xFFEF,
    };
    // Record kind and field that stand for any.
    static constexpr int AnyRelation = -1;
    static constexpr int AnyField = -1;

    using ValueArray = QList<Item*>;
    using FieldMap = QMap<int, ValueArray>;

    ContentFilter();
    explicit ContentFilter(const ContentFilter* other);
    virtual ~ContentFilter();
    ContentFilter(const ContentFilter&) = delete;
    ContentFilter& operator=(const ContentFilter&) = delete;

    // The text form; while nothing changed, the text last given or built.
    QString GetFilter();
    // Reads the text form (or the older bracket form) into this filter, adding to what
    // it holds; 0 for a text that is not a filter text.
    int SetFilter(const QString& text);
    int SetFilterOld(const QString& text);
    void SetContentFilter(const ContentFilter* other, int merge);
    // 1 when both filters select alike (keywords and load tasks are not compared).
    int IsSame(const ContentFilter* other) const;

    void AddFilteredStringItem(const QString& text, int relation, int field, int clear);
    void AddFilteredIntItem(int value, int relation, int field, int clear);
    void AddFilteredDateItem(const OleDateTime& date, int relation, int field, int clear);
    void RemoveFilteredStringItem(const QString& text, int relation, int field);
    void RemoveAllFilteredFields();
    ValueArray* GetFilteredFieldItems(int relation, int field);
    int IsFieldChecked(int relation, int field) const;
    int IsSpecificFieldFilterIsDefined(int relation) const;
    void GetFilterKeywords(QStringList* keywords) const;
    void AddResourceToFilter(int id);
    void RemoveResourceToFilter(int id);

    int GetFilterStatus() const { return m_iFilterStatus; }
    int ReSetFilterStatus(int set, int clear);
    int SetFilterActivity(int active);
    int SetFilterOut(int out);
    void SetCaseSensivity(int caseSensitive);
    void SetMatchWholeWordOnly(int wholeWords);
    int IsFilterActive() const { return (m_iFilterStatus & FILTER_INACTIVE) ? 0 : 1; }
    int IsWordDependent() const { return m_iFilterStatus & FILTER_ALL_WORDS; }
    int IsFilterCaseSensitive() const { return m_iFilterStatus & FILTER_CASE_SENSITIVE; }
    int IsFilterOut() const { return m_iFilterStatus & FILTER_OUT; }
    int IsSearchFilter() const { return m_iFilterStatus & FILTER_SEARCH; }
    int IsFilteringReceivedDate() const { return m_iFilterStatus & FILTER_RECEIVED_DATE; }

    int GetFilterMask() const { return m_iFilterMask; }
    int IsShowAll() const { return m_iFilterMask == MASK_ALL ? 1 : 0; }
    int IsShowRead() const { return m_iFilterMask == MASK_READ ? 1 : 0; }
    int IsShowUnread() const { return m_iFilterMask == MASK_UNREAD ? 1 : 0; }
    int IsShowFlagged() const { return m_iFilterMask == MASK_FLAGGED ? 1 : 0; }
    int IsFilterMaskValid(int status) const;
    int ReSetContentFilterMask(int mask, int clear);

    int SetDateInterval(const OleDateTime& from, const OleDateTime& to);
    // Always widens to whole days.
    int SetDateInterval(const OleDateTime* from, const OleDateTime* to);
    OleDateTime GetStartDate() const { return m_dtFrom; }
    OleDateTime GetEndDate() const { return m_dtTo; }
    int IsFilterDateValuesSet() const;
    int IsFilterChanged() const { return m_bFilterChanged; }
    void SetNotificationFilter(int notification) { m_bNotificationFilter = notification; }
    void SetCascadeFilter(ContentFilter* filter);
    ContentFilter* GetCascadeFilter() const { return m_pCascadeFilter; }
    void ResetContentFilter();
    void CreateFilterDBTaskItem() { }

    // Matching and descriptions.
    int CheckFocusable(Focusable* record, int load);
    int CheckFocusableStatus(Focusable* record) const;
    int IsDateValid(const OleDateTime& date) const;
    int IsDateTimeValid(const OleDateTime& date) const;
    int SearchWord(const QString& text, const QString& word) const;
    // Whether the character, not itself ASCII, has a lower case that holds an ASCII
    // character: where a text has one, an ASCII keyword cannot be matched without
    // lower-casing the text.
    // Checked against Qt's case tables by the tests: no other character does.
    static constexpr bool LowersToAscii(char32_t code) { return code == 0x0130 || code == 0x212A; }
    QString GetFilterDefinition();
    QString CreateStringDefinition();

    // Owners set the mask directly at times (a new search shows every status).
    int m_iFilterMask = MASK_ALL;

private:
    void Activate() { m_iFilterStatus &= ~FILTER_INACTIVE; }
    int NoteStatusChange(int before);
    int SetStatusBit(int bit, int on, int activate);
    void AddFilteredItem(Item* value, int relation, int field, int clear);
    void AddKeyword(const QString& keyword);
    static void DeleteFieldMap(FieldMap& fields);
    void ReadResourceIds(const QString& group);
    bool ContainsIn(const ContentFilter* other) const;
    // Matching helpers.
    int ValueMatches(Focusable* record, int field, Item* value);
    int TextMatches(const QString& text, const QString& word) const;
    int PassAndLoad(Focusable* record, int load);
    DBTaskItem* LoadTaskFor(Focusable* record);
    QString JoinWords(const QStringList& words) const;
    QString ListPostFields();

    QMap<int, FieldMap> m_mResourceFields;
    QStringList m_aKeywords;
    QMap<int, DBTaskItem*> m_mLoadTasks;
    int m_bNotificationFilter = 1;
    int m_bFilterChanged = 0;
    int m_bDateFilter = 0;
    int m_iFilterStatus = FILTER_WHOLE_WORDS;
    QList<int> m_aResources;
    OleDateTime m_dtFrom = OleDateTime::Invalid();
    OleDateTime m_dtTo = OleDateTime::Invalid();
    QString m_sFilterText;
    ContentFilter* m_pCascadeFilter = nullptr;
};
