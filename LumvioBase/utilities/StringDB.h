#pragma once

#include "LumvioBaseExport.h"
#include "platform/Locks.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

// One slot header as it is kept in memory.
struct _struct_STRINGSLOTHEADER {
    int nStatus = 0;
    int nNextSlot = -1;
    int nPrevSlot = -1;
};

// Keeps texts of any length in one file of fixed-size slots ("<folder>/<name>.sdb"). A
// text lies in a chain of slots; its first slot's index is its key. Headers are plain
// ASCII: "[version:value:slot size]" for the file, "[status:next:previous]" per slot.
class LUMVIOBASE_EXPORT StringDB {
public:
    enum ErrorCode {
        SDB_OK = 0,
        SDB_BADFILEHEADER = 2,
        SDB_READFAILED = 3,
        SDB_HEADERTOOLONG = 5,
        SDB_WRITEFAILED = 8,
        SDB_NOTFIRSTSLOT = 10,
        SDB_BADVERSION = 13,
        SDB_DELETED = 14,
    };
    enum SlotStatus { SLOT_FREE = 0, SLOT_LAST = 1, SLOT_CONTINUED = 2, SLOT_TAKEN = 3 };

    static constexpr int Version = 11;
    static constexpr int FileHeaderSize = 20;
    static constexpr int SlotHeaderSize = 19;
    static constexpr int MaxSlotCount = 1000000;
    // Slot size taken when a file gives a negative one.
    static constexpr int FallbackSlotDataSize = 31;

    StringDB(const QString& folder, const QString& name, int textSize, int growthStep);
    StringDB(const StringDB&) = delete;
    StringDB& operator=(const StringDB&) = delete;
    virtual ~StringDB();

    // Opens (or creates) the file on the first of nested calls; 0 or the code of reading
    // the file header.
    int openDB(int readOnly = 0);
    void closeDB();
    // Creates or empties the file and writes the file header; 0 or an error code.
    int createDB();
    void clearDB();
    void deleteDB();
    int IsDBExist();

    // Writes the text into the chain that starts at slot (-1 asks for a new text, and
    // slot then holds its first slot); the number of slots used, 0 on failure.
    int WriteStringSlot(int& slot, const QString& text);
    // Appends the text that starts at the slot; the number of slots read, 0 on failure
    // (the text is then left as it was).
    int ReadStringSlot(int slot, QString& text);
    // Frees the chain that starts at the slot; the number of slots visited, 0 when
    // refused (without force, a slot inside another text's chain) or on failure.
    int DeleteStringSlot(int slot, int force = 0);
    int GetNextAvailableSlotIndex();
    int GetTotalSlotCount();
    int GetLastDBErrorMsgCode() const { return m_nLastError; }
    QString GetFilePath() const { return m_sFilePath; }
    int GetSlotDataSize() const { return m_nSlotDataSize; }

    static void ConvertCharToWString(const QByteArray& utf8, QString& text);

private:
    qint64 SlotOffset(int slot) const;
    int Fail(int code);
    // Opens (nested) and maps the store for one operation; SDB_OK, or the code with the
    // store closed again.
    int BeginWork(int readOnly);
    int WriteFileHeader();
    int ReadFileHeader();
    bool ReadSlotHeader(int slot, _struct_STRINGSLOTHEADER& header);
    int WriteSlotHeader(int slot, const _struct_STRINGSLOTHEADER& header);
    bool WriteEmptySlot(int slot);
    QByteArray EncodeSlot(const QString& text, qsizetype& pos) const;
    QString DecodeSlot(const QByteArray& data) const;
    void MapSlots();
    void ForgetSlots();
    int AppendEmptySlots(int slot);
    bool TakeSlot(int slot);
    int SlotStatus(int slot) const { return m_mSlotStatus.value(slot, SLOT_FREE); }
    int FreeChain(int slot, int force, const QSet<int>& keep);

    QString m_sFilePath;
    QString m_sFolder;
    int m_nLastError = SDB_OK;
    int m_nGrowthStep;
    int m_nOpenCount = 0;
    int m_nHeaderValue = 0;
    int m_nSlotDataSize;
    int m_nSlotCount = 0;
    bool m_bDeleted = false;
    bool m_bFileDeleted = false;
    bool m_bMapped = false;
    bool m_bHeaderRead = false;
    RecursiveLock m_lock;
    QFile m_file;
    QMap<int, int> m_mSlotStatus;
    QList<int> m_aFreeSlots;
};
