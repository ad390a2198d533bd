#include "platform/SentMessage.h"

#include "platform/ThreadMessage.h"

#include <QCoreApplication>

namespace {

// A sent message that can carry the receiver's answer back to the sender.
class AnsweredMessageEvent : public ThreadMessageEvent {
public:
    using ThreadMessageEvent::ThreadMessageEvent;
    LRESULT m_lResult = 0;
};

} // namespace

LRESULT SendWindowMessageForResult(QObject* window, unsigned message, WPARAM wParam, LPARAM lParam)
{
    if (!window)
        return 0;
    AnsweredMessageEvent event(message, wParam, lParam);
    QCoreApplication::sendEvent(window, &event);
    return event.m_lResult;
}

void SetSentMessageResult(QEvent* event, LRESULT result)
{
    if (auto* answered = dynamic_cast<AnsweredMessageEvent*>(event))
        answered->m_lResult = result;
}
