#pragma once

#include "LumvioBaseExport.h"
#include "framework/ContentFilter.h"
#include "platform/OleDateTime.h"
#include "platform/ThreadMessage.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <memory>

class Focusable;
class IIPanel;

// The record that carries a GUI command to the controllers, or a notification or page
// request to the panels. Records, record lists, filters, panels and attached objects it
// names are never owned by it.
struct LUMVIOBASE_EXPORT PANELVIEWMESSAGE {
    PANELVIEWMESSAGE();
    PANELVIEWMESSAGE(const PANELVIEWMESSAGE& other);
    ~PANELVIEWMESSAGE();
    // Copies every field but the point; the filter only when the source's is active.
    PANELVIEWMESSAGE& operator=(const PANELVIEWMESSAGE& other);

    // Command: the controller meant, when known; notification: the notifying controller.
    int m_nResourceCtrlID = -1;
    // Sub-code or numeric argument of a command.
    int m_nParam = -1;
    // Command code, or the notification kind (PVNK_*).
    int m_nCommand = 0;
    // Dispatched after a dialog that the command opens was confirmed.
    int m_nFollowUpCommand = 0;
    Focusable* m_pFocusable = nullptr;
    QList<Focusable*>* m_pFocusables = nullptr;
    // Records carried inside the message; no references are held.
    QList<Focusable*> m_aSelection;
    int m_nOption1 = 0;
    int m_nOption2 = 0;
    // 1 for a heap copy posted to a panel window, which the window then owns.
    int m_bPosted = 0;
    ContentFilter* m_pFilter = nullptr;
    ContentFilter m_Filter;
    IIPanel* m_pPanel = nullptr;
    // A link or page address.
    QString m_sFirstText;
    // A search text.
    QString m_sSecondText;
    // A tag name.
    QString m_sThirdText;
    // An object handed along (a request, a record) or a small integer.
    quintptr m_nAttachedObject = 0;
    OleDateTime m_dtFirst;
    OleDateTime m_dtSecond;
    // Not set by construction and not copied.
    QPoint m_ptPoint;
    int m_nHistoryIndex = 0;
    int m_nOption5 = 0;
    int m_nOption6 = 1;
    int m_nOption7 = 0;
};

// Carries a posted copy of a message to a panel window; the window takes the copy over
// with TakeMessage, and a copy that never arrives is freed with the record.
class LUMVIOBASE_EXPORT PanelMessageRecord : public MessageRecord {
public:
    explicit PanelMessageRecord(std::unique_ptr<PANELVIEWMESSAGE> message);
    ~PanelMessageRecord() override;

    PANELVIEWMESSAGE* GetMessage() const { return m_pMessage.get(); }
    // The copy carried by a posted message's record; null when it carries none.
    static std::unique_ptr<PANELVIEWMESSAGE> TakeMessage(std::unique_ptr<MessageRecord> record);

private:
    std::unique_ptr<PANELVIEWMESSAGE> m_pMessage;
};
