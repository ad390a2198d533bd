#pragma once

#include "LumvioBaseExport.h"
#include "platform/Locks.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <climits>
#include <functional>
#include <string>

class DBTaskItem;
class Focusable;
class RGDBTemplate;

// One sub-table of a store file: 40 slots laid out for one record kind.
struct _struct_SubTableInfo {
    quint16 m_iID = 0;
    quint16 m_iSlotCount = 0;
    int m_iSlotSize = -1;
    quint16 m_iFieldCount = 0;
    int m_bFull = 0;
    qint64 m_iFirstSlotOffset = 0;
    int m_iRelation = -1;
    // Bit j: field j is too narrow for some values (narrower than any character may
    // need), worked out with the offsets. Only such fields, and those past the first 32,
    // can keep a record out of the sub-table. (It takes room the alignment leaves here.)
    quint32 m_iNarrowFields = 0;
    QByteArray m_aHeadFlags;
    QByteArray m_aContinuationFlags;
    QList<quint16> m_aWidths;
    // Offset of each field inside a slot, worked out once from the widths.
    QList<int> m_aFieldOffsets;
};

// The four numbers of a slot header; -1 means none.
struct _struct_SLOTHEADER {
    int m_iRelation = -1;
    int m_iNext = -1;
    int m_iPrevious = -1;
    int m_iPlace = -1;
};

// The record store: one object per store, one ".kdb" file per store. The file is a
// 1000-byte header (version, store id, layout statistics) followed by sub-tables of 40
// fixed-size slots each; a record takes one slot and continues in a chain of further
// slots when a value is longer than its field. Operations answer 1 for success and 0
// for failure and keep the reason as the last error code.
class LUMVIOBASE_EXPORT ABrixDB {
public:
    enum ErrorCode : int {
        DBERR_NONE = 0,
        DBERR_CORRUPTED = 2,
        DBERR_READ = 3,
        DBERR_TEXT_TOO_LONG = 5,
        DBERR_EMPTY_READ = 6,
        DBERR_WRITE = 8,
        DBERR_NO_VALID_ENTRY = 10,
        DBERR_NO_TEMPLATE = 11,
        DBERR_OTHER_RELATION = 12,
        DBERR_VERSION = 13,
        DBERR_DELETED = 14,
    };
    static constexpr int HeaderSize = 1000;
    static constexpr int FormatVersion = 11;
    static constexpr int SlotHeaderSize = 25;
    static constexpr int SlotsPerSubTable = 40;
    static constexpr int WidthCap = 9999;
    static constexpr int AverageCap = 9999;
    static constexpr int LengthUnit = 10;
    static constexpr int SubTableTextSize = 42;
    static constexpr int ReadCacheSize = 64 * 1024;
    // Beside the store file: what one record operation changes in several places of the
    // file, kept until all of it is there (see commitWrites).
    static constexpr const char* JournalSuffix = "-journal";
    // A batch write is committed in parts of about this many changed bytes.
    static constexpr qint64 BatchCommitBytes = 1024 * 1024;

    // The third argument has no effect; a nonzero adaptive argument makes new
    // sub-tables take their field widths from the layout statistics.
    ABrixDB(const QString& folder, const QString& name, int unused, int adaptive);
    virtual ~ABrixDB();
    ABrixDB(const ABrixDB&) = delete;
    ABrixDB& operator=(const ABrixDB&) = delete;

    QString GetDBFile() const { return m_sName; }
    QString GetDBPath() const { return m_sPath; }
    // -1 while the store has none. Virtual so that the registry can be tried with
    // stand-ins.
    virtual int GetDBID();
    // With write set, the id is written into the header at once.
    virtual void SetDBID(int id, int write);
    // 1 when the header was written.
    virtual int updateDBHeader();

    // Counted: only the first open opens the file and only the last close closes it, so
    // a caller may hold the file open around many record operations. Answers the header
    // reader's code, 0 when all is well.
    int openDB(int readOnly);
    void closeDB();

    void deleteDB();
    // Refused (error 8) when a file already stands at the new place.
    void renameDB(const QString& name, const QString& folder);
    void clearDB();

    int GetLastDBErrorMsgCode() const { return m_iLastError; }
    QString GetLastDBErrorMsg() const;
    static void ConvertCharToWString(const char* text, std::wstring& out);

    // Record operations; the field table is the record kind's when none is given.
    int readFocusableSlot(Focusable* record, RGDBTemplate* fields, DBTaskItem* task);
    int writeFocusableSlot(Focusable* record, RGDBTemplate* fields, DBTaskItem* task);
    int writeFocusablesSlot(QList<Focusable*>* records, RGDBTemplate* fields, DBTaskItem* task);
    int deleteFocusableSlot(Focusable* record, RGDBTemplate* fields, DBTaskItem* task);

    // Layout statistics of a record kind: its counted records and the running length
    // sum of each field position.
    int GetRecordCount(int relation) const;
    // The slots that start a record, of every kind: what a full load reads. 0 when the
    // file cannot be opened.
    int GetHeadSlotCount();
    QList<int> GetLengthSums(int relation) const;

    // ---- Texts as stored ----
    // One piece of a stored text: the characters a field holds in one slot, after its
    // marker and up to the first NUL. A wide piece holds a character above 126 in two or
    // three bytes, as the store writes it; a narrow piece holds one byte per character.
    struct StoredTextPiece {
        const char* m_pBytes = nullptr;
        int m_iSize = 0;
        int m_bWide = 0;
    };
    // The text fields of one stored record: the pieces of field position p are
    // m_aPieces[m_aFirstPiece[p]] up to m_aPieces[m_aFirstPiece[p + 1]], in the order of
    // the record's slots. Valid until the next record is read.
    struct StoredTexts {
        int m_iSlot = -1;
        int m_iRelation = -1;
        QList<StoredTextPiece> m_aPieces;
        QList<int> m_aFirstPiece;
        // The buffers' plain field (StoredTextBuffers::m_iPlainField): 1 with its bytes in
        // m_Plain when its value lies whole in the head slot, 0 when the record has no value
        // there, -1 when only reading the record tells (a value in pieces, a text field).
        int m_iPlain = -1;
        StoredTextPiece m_Plain;
        int GetFieldCount() const
        {
            return m_aFirstPiece.isEmpty() ? 0 : static_cast<int>(m_aFirstPiece.size()) - 1;
        }
    };
    // The buffers of readStoredTexts, kept by a caller that reads many stores so that
    // each is allocated once.
    struct StoredTextBuffers {
        // File bytes from m_iWindowOffset on.
        QByteArray m_aWindow;
        qint64 m_iWindowOffset = 0;
        // Slots of a record's chain that lie outside the window, one buffer each.
        QList<QByteArray> m_aChainSlots;
        QList<const char*> m_aChain;
        QList<const _struct_SubTableInfo*> m_aChainTables;
        StoredTexts m_Texts;
        // A field position of another type than text to hand over as well; -1 for none.
        int m_iPlainField = -1;
        // What each field position of m_pKindsFor holds (0 nothing, 1 text, 2 another
        // value), looked up once per file read instead of once per record.
        const RGDBTemplate* m_pKindsFor = nullptr;
        QList<qint8> m_aKinds;
    };
    // Reads the records that start at these slots and hands each record's text fields,
    // as they lie in the file, to the visitor with the record's index in the list: no
    // text is decoded and no record is made. Slots in rising order read the file once
    // from front to back. A record that cannot be read whole is handed over as null
    // (reading it as a record tells what is wrong with it). Answers 0, having handed
    // nothing over, when the file cannot be read.
    // What a file held when its texts were read: while both numbers stay, so do its bytes.
    struct StoredTextsStamp {
        quint64 m_iWrites = 0;
        qint64 m_iFileSize = -1;
        bool operator==(const StoredTextsStamp&) const = default;
    };
    // With a stamp that the last read of this store left there, and the file unchanged
    // since: nothing is read and 2 is answered, the texts being as then. Otherwise the
    // stamp receives the state of what is read.
    int readStoredTexts(const QList<int>& heads, StoredTextBuffers* buffers,
        const std::function<void(qsizetype index, const StoredTexts* texts)>& visit,
        StoredTextsStamp* stamp = nullptr);

    // Whether a read of the record that starts at the slot found no value at any of the
    // field positions of the mask (bit p: position p, below 32), and nothing was written
    // to the file since: a reader of a few fields need not read it again to learn that
    // they are missing. Most episodes never have a duration or a rating, and a list asks
    // for both of every record each time it is filled.
    bool AreFieldsAbsent(int slot, quint32 positions);

private:
    struct FieldPlan;
    struct WritePlan;
    // Byte runs by file offset, written later as one piece each.
    using PendingWrites = QMap<qint64, QByteArray>;
    enum WriteKind : int {
        // Bytes nothing in the file points at yet: a new sub-table, a free slot being
        // filled. They may reach the file at any moment of the operation.
        WRITE_FRESH,
        // Bytes the file already counts on: slot status digits, slots of stored records.
        // They reach the file together when the operation ends.
        WRITE_LIVE,
        // The image of a slot the operation frees: written once the freeing is in the file.
        WRITE_DEFERRED,
    };

    int createDB();
    int readDBHeader();
    int writeDBHeader();
    // Writes the header under every lock a record operation holds.
    int rewriteDBHeader();
    int mapDB();
    // The widths text of the sub-table mapped last: the next one mostly repeats it, and
    // then shares its layout rather than reading it again.
    struct MappedLayout {
        QByteArray m_aWidthsText;
        const _struct_SubTableInfo* m_pTable = nullptr;
    };
    int readSubTable(qint64 position, _struct_SubTableInfo* info, MappedLayout* last = nullptr);
    int writeEmptySubTable(_struct_SubTableInfo* info);
    void capLengthSums();
    void writeHeaderAfterOperation();
    _struct_SubTableInfo* expandTable(RGDBTemplate* fields, const QList<int>* minimumWidths);
    QList<int> getOptimumFieldLengths(RGDBTemplate* fields);
    void registerNewSubTableInfo(_struct_SubTableInfo* info);
    int getNextAvailableSubTableID();
    int findEmptySlot(RGDBTemplate* fields, const QList<FieldPlan>& plan,
        _struct_SubTableInfo** table, int* position);
    _struct_SubTableInfo* getSubTable(int slotIndex, int* position) const;
    qint64 getSlotBytePosition(
        const _struct_SubTableInfo* table, int position, int afterHeader, int afterStatus) const;
    qint64 getSlotBytePosition_bySlotIndex(int slotIndex, int afterHeader, int afterStatus) const;
    int updateSubTableSlotStatus(_struct_SubTableInfo* table, int position, int status);
    // The slot is free in the maps: its sub-table may take records again, and the search
    // for a free slot starts no later than that sub-table.
    void noteSlotFree(_struct_SubTableInfo* table, int position);
    int writeEmptySlot(int slotIndex, int updateStatus);
    void resetTable();
    void SetLastDBErrorMsgCode(int code) { m_iLastError = code; }

    // What one write puts into the file: the values to write as text, taken once after
    // the record's PreSaving. Answers false when the kind has no template.
    bool planWrite(Focusable* record, RGDBTemplate* fields, DBTaskItem* task, WritePlan* plan);
    // Writes the record; a batch hands in the plan it made for the statistics.
    int writeSlot(
        Focusable* record, RGDBTemplate* fields, DBTaskItem* task, WritePlan* planned = nullptr);
    int readSlot(Focusable* record, RGDBTemplate* fields, DBTaskItem* task);
    // readSlot for a caller that holds the file open (DBTaskItem::m_bFileHeld).
    int readHeldSlot(Focusable* record, RGDBTemplate* fields, DBTaskItem* task);
    int readChain(Focusable* record, RGDBTemplate* fields, DBTaskItem* task);
    // The text of a field that is not a string kind (a status word, a number), shared
    // with the records read before that had the same short text.
    QString sharedShortText(const char* field, int width);
    int deleteSlot(Focusable* record, DBTaskItem* task);
    // Frees a chain from the slot on: a head when previous is -1, else the continuation
    // of the previous slot at the place. It stops at a slot that is not its own.
    int deleteEntry(int slotIndex, int previous, int place);
    int findNextActiveSlot(DBTaskItem* task) const;
    int readSlotHeader(const QByteArray& slot, _struct_SLOTHEADER* header) const;
    // Whether the slot continues a chain at the place, after the previous slot: a
    // continuation slot whose header names both (one marked head is marked continuation
    // then). Another record's slot never is.
    bool continuesChain(int slot, int previous, int place, int relation);
    // Slot status digits can be damaged: a slot marked head whose own header says it
    // continues a chain is kept, in the maps, as the continuation it is. The file keeps
    // its digit until a write changes the slot's status.
    void markContinuation(_struct_SubTableInfo* table, int position);
    // Whether the slot marked head names the previous slot and the place in its header,
    // as the chain's continuation there does; then it is marked so.
    bool settleMarkedHead(_struct_SubTableInfo* table, int position, int previous, int place);
    void addStatistics(Focusable* record, RGDBTemplate* fields, int relation, DBTaskItem* task);
    void addPlanStatistics(int relation, const WritePlan& plan);
    int moveToCurrentLayout(Focusable* record, RGDBTemplate* fields, DBTaskItem* task);
    // Opens the file and maps it once; false when no record operation can run. An
    // operation that writes settles a cut at the file's end first (settleCut).
    bool prepareRecordOperation(int write = 0);
    // Frees the slots from m_iCutSlot to the end of its sub-table, whole and with their
    // status digits, so that what a write later puts past the file's end never turns the
    // remains of a cut record into one that reads back. 1 when done.
    int settleCut();
    int totalSlotCount() const;

    // Reads see the writes of the running operation that have not reached the file. Bytes
    // outside the cache fill it from there on, for the slots that follow them; a read
    // that nothing near it follows (a sub-table's description) takes its own bytes only.
    bool readAt(qint64 offset, char* data, qint64 size, bool fillCache = true);
    // The bytes readAt would copy, in place in the read cache (filled when it lacks them),
    // until the next read or write; null when no writes may lie over them or the read fails.
    const char* viewAt(qint64 offset, qint64 size);
    // Reads the file from the offset into the read cache; false when it ends before size.
    bool fillReadCache(qint64 offset, qint64 size);
    bool writeAt(qint64 offset, const char* data, qint64 size, WriteKind kind = WRITE_FRESH);
    bool writeFresh(qint64 offset, const char* data, qint64 size);
    // Where the fresh bytes from offset on are to be put in the cache, as writeFresh would
    // put them there (size at most ReadCacheSize): counted as written, to be filled at once.
    bool cacheWindow(qint64 offset, qint64 size, char** window);
    // The cache's room for fresh bytes that are made in place rather than copied there;
    // null when they must go through writeAt. False when the file refused earlier bytes.
    bool freshWindow(qint64 offset, qint64 size, char** window);
    void copyIntoCache(qint64 offset, const char* data, qint64 size);
    bool openFile(int readOnly);
    void dropReadCache();
    bool writeDirect(qint64 offset, const char* data, qint64 size);
    // Waits until what was written to the store file is on the disk (see commitWrites).
    bool syncFile();
    // Brings the last operation's "applied" mark in the journal to the disk if a write to
    // these places (any, for a negative size) could be undone by replaying it.
    bool flushJournalMark(qint64 offset, qint64 size);
    // Writes the fresh bytes that wait in the cache; false when the file refused them.
    bool flushWrites();
    // Ends a record operation: its fresh bytes, then its live ones as one change, then
    // the images of the slots it freed. False when the file refused them.
    bool commitWrites();
    bool applyPendingWrites();
    // With fresh set, the fresh bytes written since the last flush go first in the journal.
    bool writeJournal(bool fresh);
    // Finishes what an operation killed in the middle left in the journal.
    void recoverJournal();
    // Recovers, then removes the journal (before the store file moves or goes).
    void settleJournal();
    QString journalPath() const { return m_sPath + QLatin1String(JournalSuffix); }
    // Opens and maps the file, runs the operation under the table lock, closes.
    int runRecordOperation(const std::function<int()>& operation, int write = 0);
    // The result of a record operation once its writes reached the file.
    int finishWrite(int result);

    int m_iSlotHeaderSize = SlotHeaderSize;
    qint16 m_iHeaderSize = HeaderSize;
    int m_iLastError = DBERR_NONE;
    qint16 m_iVersion = FormatVersion;
    qint16 m_iSlotsPerSubTable = SlotsPerSubTable;
    qint16 m_iLengthUnit = LengthUnit;
    qint64 m_iEndOffset = HeaderSize;
    int m_iNextSubTableID = 0;
    int m_iOpenCount = 0;
    RecursiveLock m_csTableLock;
    RecursiveLock m_csFileLock;
    RecursiveLock m_csHeaderLock;
    int m_hFile = -1;
    int m_bFileReadOnly = 0;
    qint64 m_iFileSize = 0;
    // Identity of the open file, kept in the journal so that it is never replayed into
    // another file of the same name.
    quint64 m_iFileDevice = 0;
    quint64 m_iFileInode = 0;
    // Bytes were written to the store file since it was last flushed to the disk.
    int m_bUnsynced = 0;
    // The fresh bytes written to the store file since it was last flushed, while they are
    // few enough to go into the journal of the operation: they then reach the disk with
    // its live bytes, needing no flush of their own first (see applyPendingWrites).
    PendingWrites m_mFreshWritten;
    qint64 m_iFreshWrittenBytes = 0;
    // The file was closed since the first of them was written.
    int m_bFreshClosed = 0;
    void noteFreshWritten(qint64 offset, const char* data, qint64 size);
    // Whether the file still holds them as written (it was closed since).
    bool freshWrittenInFile();
    // The cache's unwritten bytes are only images of freed slots, which need no flush
    // before the next operation's changes.
    int m_bImagesOnly = 0;
    int m_hJournal = -1;
    int m_bJournalChecked = 0;
    int m_bJournalWritten = 0;
    QString m_sName;
    QString m_sPath;
    int m_bHeaderRead = 0;
    int m_bDeleted = 0;
    int m_bMapped = 0;
    int m_bHeaderChanged = 0;
    int m_bHeaderAfterOperation = 0; // a sub-table was added: the header is written at the end
    QHash<int, QList<int>>
        m_mHeaderSums; // the lengths the header is to show, when not the current ones
    int m_bAdaptive = 0;
    int m_iDBID = -1;
    QHash<int, _struct_SubTableInfo*> m_mSubTables;
    QHash<int, QList<_struct_SubTableInfo*>> m_mSubTablesByRelation;
    QHash<int, QList<int>> m_mLengthSums;
    QHash<int, int> m_mRecordCounts;
    // Per record kind, the index of its first sub-table that may still have a free slot.
    QHash<int, int> m_mFirstOpenTable;
    int m_iTotalSlots = 0;
    // The first slot of the last sub-table that the file does not hold whole (a copy cut
    // short, a full disk), -1 when it holds them all; settled before the next write.
    int m_iCutSlot = -1;
    // Reused for every slot read or written; grows to the largest slot seen.
    QByteArray m_aSlotBuffer;
    // The image of a free slot of the size last written into a free slot.
    QByteArray m_aFreeSlotImage;
    QByteArray m_aSecondBuffer;
    // Short texts of non-string fields last read, by a hash of their bytes: a load of many
    // records keeps one copy of each status or number text rather than one per record.
    // Used under the table lock only.
    QString m_aShortTexts[32];
    // A new sub-table, written in one piece.
    QByteArray m_aBlockBuffer;
    // The file bytes from m_iReadCacheOffset on, as last read and since written.
    QByteArray m_aReadCache;
    qint64 m_iReadCacheOffset = 0;
    // The part of the cache written since the file last saw it.
    int m_iDirtyBegin = INT_MAX;
    int m_iDirtyEnd = 0;
    PendingWrites m_mPendingWrites;
    PendingWrites m_mDeferredWrites;
    // Bytes handed to the pending writes since the last commit (overlaps counted twice).
    qint64 m_iPendingBytes = 0;
    // Slots freed by the running operation: what it writes into them again is live.
    QSet<int> m_sFreedSlots;
    // Slots a read found without a record although the status area counts them taken: the
    // file still points at them, so what is written into them again is live as well.
    QSet<int> m_sUnreadableSlots;

    // Per head slot, the field positions (bit p) that the last read of the record found
    // without a value, while the file is as m_AbsentStamp says. Under the table lock.
    QList<quint32> m_aAbsentFields;
    StoredTextsStamp m_AbsentStamp;
    // After a read of the record at the slot from the file's own bytes: of the positions
    // read, those absent.
    void noteAbsentFields(int slot, quint32 read, quint32 absent);

    // Reading texts as stored (ABrixDBTexts.cpp).
    // A number no other store and no earlier write of this one had, taken anew by every
    // write to the file: equal numbers of a store mean that nothing was written between.
    static quint64 NewWriteStamp();
    quint64 m_iWriteStamp = NewWriteStamp();
    static constexpr qint64 StoredTextWindowSize = 1024 * 1024;
    // The record's texts, its chain of slots read into the buffers; false when it cannot
    // be read whole.
    bool readStoredRecordTexts(int slot, StoredTextBuffers* buffers);
    // The bytes of a slot of the record being read (place 0 is its head), from the
    // window or, for a later slot outside it, from a buffer of its own.
    const char* storedSlotBytes(qint64 at, int size, int place, StoredTextBuffers* buffers);
    // Reads straight from the open file, past the read cache.
    bool readFileAt(qint64 offset, char* data, qint64 size);
};
