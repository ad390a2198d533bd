#pragma once

#include "framework/Focusable.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/ResourceController.h"
#include "platform/Locks.h"
#include "platform/ThreadMessage.h"

#include <functional>
#include <memory>

// The iTunes controller's helpers: the posted command copy, work handed to its thread and
// its lock held for a scope.

// A command copy on its way to the controller thread. Its records are held from posting
// until the record goes, after the command ran (or when it never arrives), so that a
// record deleted in between is not touched.
class ITunesCommandRecord : public MessageRecord {
public:
    explicit ITunesCommandRecord(const PANELVIEWMESSAGE& command)
        : m_pCommand(std::make_unique<PANELVIEWMESSAGE>())
    {
        *m_pCommand = command;
        // The caller's own list may be gone by then; the copy carries its records itself.
        m_pCommand->m_pFocusables = nullptr;
        if (m_pCommand->m_pFocusable)
            m_aHeld.append(m_pCommand->m_pFocusable);
        m_aHeld.append(m_pCommand->m_aSelection);
        for (Focusable* record : std::as_const(m_aHeld)) {
            if (record)
                record->Reserve();
        }
    }
    ~ITunesCommandRecord() override
    {
        for (Focusable* record : std::as_const(m_aHeld)) {
            if (record)
                record->Release(nullptr);
        }
    }
    std::unique_ptr<PANELVIEWMESSAGE> Take() { return std::move(m_pCommand); }

private:
    std::unique_ptr<PANELVIEWMESSAGE> m_pCommand;
    QList<Focusable*> m_aHeld;
};
