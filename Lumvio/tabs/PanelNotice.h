#pragma once

#include "framework/Focusable.h"
#include "framework/IIPanel.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "platform/ThreadMessage.h"

#include <QList>

#include <memory>

// A panel notification carried to the GUI thread: its records stay reserved, and it holds
// its place among the panel's posted notices, until it is applied there or dropped with
// its window.
class PanelNotice : public MessageRecord {
public:
    PanelNotice(QList<Focusable*> records, std::shared_ptr<PostedNotices> queue)
        : m_aRecords(std::move(records))
        , m_pQueue(std::move(queue))
    {
        for (Focusable* record : std::as_const(m_aRecords))
            record->Reserve();
        if (m_pQueue)
            m_pQueue->Enter();
    }
    ~PanelNotice() override
    {
        for (Focusable* record : std::as_const(m_aRecords))
            record->Release(nullptr);
        if (m_pQueue)
            m_pQueue->Leave();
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

private:
    std::shared_ptr<PostedNotices> m_pQueue;
};
