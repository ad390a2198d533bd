#pragma once

#include "ITunesConstants.h"
#include "LumvioCtrlExport.h"

#include <memory>

class IiTunesEvents;

// The sinks advised on one application, each with the thread it was advised on, which is
// where its events are delivered.
class LUMVIOCTRL_EXPORT ITunesEventSinks {
public:
    ITunesEventSinks();
    ~ITunesEventSinks();
    ITunesEventSinks(const ITunesEventSinks&) = delete;
    ITunesEventSinks& operator=(const ITunesEventSinks&) = delete;

    ITunesConstants::HRESULT Advise(IiTunesEvents* pSink, quint32& dwCookie);
    ITunesConstants::HRESULT Unadvise(quint32 dwCookie);
    int Count() const;

    // Raises the event with this dispatch id (ITunesConstants::ITEvent...) to every sink: at
    // once for a sink advised on the calling thread, else through its thread's event loop. A
    // sink disconnected before its turn gets nothing.
    void Raise(int nDispID);

private:
    struct State;
    std::shared_ptr<State> m_pState;
};
