#pragma once

#include "database/ABrixDB.h"
#include "database/DBTaskItem.h"
#include "framework/Focusable.h"

#include <QVarLengthArray>

#include <span>

// Loads a stored record fully and keeps one reservation on it while in scope, so that
// its fields stay while another thread lets the record go. A record in memory only
// already holds every field and is not reserved: giving back the last hold of a record
// nobody owns would delete it under its caller.
class RecordHold {
public:
    explicit RecordHold(Focusable* record)
        : m_pRecord(record)
    {
        if (!record || !record->GetDB())
            return;
        if (!record->IsFullyLoaded(1))
            record->LoadFocusable(nullptr, 1);
        m_bHeld = true;
    }
    ~RecordHold()
    {
        if (m_bHeld)
            m_pRecord->Release(nullptr);
    }
    RecordHold(const RecordHold&) = delete;
    RecordHold& operator=(const RecordHold&) = delete;

private:
    Focusable* m_pRecord;
    bool m_bHeld = false;
};

// RecordHold for readers that need only a few fields (in rising positions): of a stored record that
// is not fully loaded, only those of the fields it lacks are read, so that a list of thousands of
// records reads a few small values of each rather than every long text. A caller that holds the
// record's store file open (openDB answered 0) names it, and the read skips opening the file. A
// record in memory only is left alone, as RecordHold leaves it.
class FieldsHold {
public:
    FieldsHold(Focusable* record, std::span<const int> fields, ABrixDB* openFile = nullptr)
        : m_pRecord(record)
    {
        if (!record || !record->GetDB())
            return;
        if (record->IsFullyLoaded(1)) {
            m_bHeld = true;
            return;
        }
        // The fields the record lacks, highest position first: the task list is then
        // sized once. Of those, the ones a read can have found absent (below 32). Which
        // are there is asked of all at once, under one lock.
        QVarLengthArray<FieldRead, 8> reads;
        for (auto field = fields.rbegin(); field != fields.rend(); ++field)
            reads.append({ *field, FieldRead::Active });
        record->ReadFields(reads);
        QVarLengthArray<int, 8> missing;
        quint32 absent = 0;
        bool unknown = false;
        for (const FieldRead& read : std::as_const(reads)) {
            const int field = read.m_nPosition;
            if (read.m_nValue)
                continue;
            missing.append(field);
            if (field >= 0 && field < 32)
                absent |= 1U << field;
            else
                unknown = true;
        }
        // Fields the record lacks that its store lacks as well, as the last read found
        // them, are not read again: a list asks for them of every record it shows.
        if (missing.isEmpty()
            || (!unknown && record->GetDB()->AreFieldsAbsent(record->GetDBSlotIndex(), absent))) {
            record->Reserve();
            m_bHeld = true;
            return;
        }
        DBTaskItem task;
        for (int field : missing)
            task.DefineFieldTaskType(field, DBTaskItem::TASK_READ);
        task.m_bFileHeld = openFile && record->GetDB() == openFile;
        record->LoadFocusable(&task, 1);
        m_bHeld = true;
    }
    ~FieldsHold()
    {
        if (m_bHeld)
            m_pRecord->Release(nullptr);
    }
    FieldsHold(const FieldsHold&) = delete;
    FieldsHold& operator=(const FieldsHold&) = delete;

private:
    Focusable* m_pRecord;
    bool m_bHeld = false;
};

// Keeps one reservation on a record that belongs to a controller or is held, while in
// scope. A record nobody owns is left alone for the same reason as above. A record whose
// values live in memory only must stay reserved by its owner, as the tree keeps its
// items: the last release frees a record's values.
class UseHold {
public:
    explicit UseHold(Focusable* record)
        : m_pRecord(record)
    {
        if (!record || (record->GetOriginedResourceControllerID() == -1 && !record->IsInUse()))
            return;
        record->Reserve();
        m_bHeld = true;
    }
    ~UseHold()
    {
        if (m_bHeld)
            m_pRecord->Release(nullptr);
    }
    UseHold(const UseHold&) = delete;
    UseHold& operator=(const UseHold&) = delete;

private:
    Focusable* m_pRecord;
    bool m_bHeld = false;
};
