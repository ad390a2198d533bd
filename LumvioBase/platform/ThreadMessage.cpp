#include "platform/ThreadMessage.h"

#include <QCoreApplication>

ThreadMessageEvent::ThreadMessageEvent(
    unsigned message, WPARAM wParam, LPARAM lParam, std::unique_ptr<MessageRecord> record)
    : QEvent(EventType())
    , m_nMessage(message)
    , m_wParam(wParam)
    , m_lParam(lParam)
    , m_pRecord(std::move(record))
{
}

ThreadMessageEvent::~ThreadMessageEvent() = default;

QEvent::Type ThreadMessageEvent::EventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool PostWindowMessage(const QPointer<QObject>& window, unsigned message, WPARAM wParam,
    LPARAM lParam, std::unique_ptr<MessageRecord> record)
{
    if (window.isNull())
        return false; // the record is freed here, with the unique_ptr
    // Qt deletes events still queued for an object when the object is destroyed, so a
    // record posted to a window that closes before delivery is freed with its event.
    QCoreApplication::postEvent(
        window.data(), new ThreadMessageEvent(message, wParam, lParam, std::move(record)));
    return true;
}

bool SendWindowMessage(QObject* window, unsigned message, WPARAM wParam, LPARAM lParam)
{
    if (!window)
        return false;
    ThreadMessageEvent event(message, wParam, lParam);
    QCoreApplication::sendEvent(window, &event);
    return true;
}

MessageWindow::MessageWindow(QObject* parent)
    : QObject(parent)
{
}

bool MessageWindow::event(QEvent* e)
{
    if (e->type() != ThreadMessageEvent::EventType())
        return QObject::event(e);
    auto* msg = static_cast<ThreadMessageEvent*>(e);
    OnWindowMessage(msg->message(), msg->wParam(), msg->lParam(), msg->TakeRecord());
    return true;
}
