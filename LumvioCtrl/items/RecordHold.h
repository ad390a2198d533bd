#pragma once

#include "framework/Focusable.h"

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
