#pragma once

#include "LumvioBaseExport.h"
#include "platform/WinMessages.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <memory>

// A heap record carried by a posted message; whoever receives the message owns it.
// When the message is never delivered (its window is gone) the record is freed with it.
class LUMVIOBASE_EXPORT MessageRecord {
public:
    virtual ~MessageRecord() = default;
};

// The one event type that carries a (message, wParam, lParam) triple, and optionally a
// heap record, to a thread's receiver or to a window.
class LUMVIOBASE_EXPORT ThreadMessageEvent : public QEvent {
public:
    ThreadMessageEvent(unsigned message, WPARAM wParam, LPARAM lParam,
        std::unique_ptr<MessageRecord> record = nullptr);
    ~ThreadMessageEvent() override;

    static QEvent::Type EventType();

    unsigned message() const { return m_nMessage; }
    WPARAM wParam() const { return m_wParam; }
    LPARAM lParam() const { return m_lParam; }
    // Hands the record over to the receiver; null when the message carried none.
    std::unique_ptr<MessageRecord> TakeRecord() { return std::move(m_pRecord); }
    MessageRecord* record() const { return m_pRecord.get(); }

private:
    unsigned m_nMessage;
    WPARAM m_wParam;
    LPARAM m_lParam;
    std::unique_ptr<MessageRecord> m_pRecord;
};

// Posts a message to a window (any QObject, usually a widget on the GUI thread); the
// window receives it in event() as a ThreadMessageEvent, on its own thread, in posting
// order. Returns false, and frees the record, when the window is gone.
LUMVIOBASE_EXPORT bool PostWindowMessage(const QPointer<QObject>& window, unsigned message,
    WPARAM wParam = 0, LPARAM lParam = 0, std::unique_ptr<MessageRecord> record = nullptr);

// Sends a message to a window on the caller's thread, which must be the window's own:
// the window handles it in event() before this returns, so a parameter may point at the
// caller's stack. Returns false when there is no window. The receiver may close itself,
// and the sender, while it handles the message.
LUMVIOBASE_EXPORT bool SendWindowMessage(
    QObject* window, unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);

// A QObject that turns posted messages into a virtual call; a window class can derive
// from it, or test event() for ThreadMessageEvent::EventType() itself.
class LUMVIOBASE_EXPORT MessageWindow : public QObject {
    Q_OBJECT
public:
    explicit MessageWindow(QObject* parent = nullptr);

protected:
    bool event(QEvent* e) override;
    virtual void OnWindowMessage(
        unsigned message, WPARAM wParam, LPARAM lParam, std::unique_ptr<MessageRecord> record)
        = 0;
};
