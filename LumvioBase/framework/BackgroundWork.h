#pragma once

#include "LumvioBaseExport.h"

#include <QObject>

// Tells the windows that watch the background work (the status line's check counts, the
// Today tab's checking count, the free-space watchdog) that work was queued or taken up:
// a feed check, a remote-media check or a download. Their timers then run from such a
// change until the work is done, and the program sleeps at rest. Changed may be called
// from any thread; the signal reaches a receiver on the receiver's own thread.
class LUMVIOBASE_EXPORT BackgroundWork : public QObject {
    Q_OBJECT
public:
    static BackgroundWork* Instance();
    static void Changed();

signals:
    void WorkChanged();

private:
    BackgroundWork() = default;
};
