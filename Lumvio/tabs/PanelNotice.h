#pragma once

#include "framework/Focusable.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "platform/ThreadMessage.h"

#include <QList>

// A panel notification carried to the GUI thread: its records stay reserved until it is
// applied there or dropped with its window.
class PanelNotice : public MessageRecord {
public:
    explicit PanelNotice(QList<Focusable*> records)
        : m_aRecords(std::move(records))
    {
        for (Focusable* record : std::as_const(m_aRecords))
            record->Reserve();
    }
    ~PanelNotice() override
    {
        for (Focusable* record : std::as_const(m_aRecords))
            record->Release(nullptr);
    }
    PanelNotice(const PanelNotice&) = delete;
    PanelNotice& operator=(const PanelNotice&) = delete;

    // The records a notification names: its record, or each record of its lists.
    static QList<Focusable*> RecordsOf(const PANELVIEWMESSAGE* note)
    {
        if (!note)
            return {};
        if (note->m_pFocusable)
            return { note->m_pFocusable };
        QList<Focusable*> records = note->m_aSelection;
        if (note->m_pFocusables)
            records += *note->m_pFocusables;
        records.removeAll(nullptr);
        return records;
    }

    QList<Focusable*> m_aRecords;
};
