#pragma once

#include "LumvioBaseExport.h"
#include "platform/WinMessages.h"

class QEvent;
class QObject;

// A window's answer to a sent message.
using LRESULT = qintptr;

// Sends a message to a window on the caller's thread, as SendWindowMessage does, and
// returns the answer the window gave (SetSentMessageResult); 0 when there is no window
// or the window gives no answer.
LUMVIOBASE_EXPORT LRESULT SendWindowMessageForResult(
    QObject* window, unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);

// Called by a window handling a ThreadMessageEvent: records its answer when the message
// was sent by SendWindowMessageForResult (any other message has nobody to answer).
LUMVIOBASE_EXPORT void SetSentMessageResult(QEvent* event, LRESULT result);
