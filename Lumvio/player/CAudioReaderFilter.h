#pragma once

#include <gst/gst.h>

// The program's own reader of MPEG audio episodes: the GStreamer element
// "lumvioaudioreader", a bin of the MPEG audio parser, a queue that runs at most one
// second (and 200 buffers) ahead of the decoder, and the mpg123 decoder. It is
// registered in this process only, at marginal rank, so the automatic decoding of a
// playback instance that asks for it picks it over the system's parser and decoder.
//
// On its output it answers time seeks only; the rate of a seek is clamped to 1 to 10
// forwards and -1 to -10 backwards; a seek that sets only a stop position is kept, and
// the stream ends there. End of stream goes downstream at most once per run (a flush or
// a start from stopped begins a new run). The element itself never waits: the queue's
// waits end with every flush and every state change down.
class CAudioReaderFilter {
public:
    // Registers the element once per process; false when GStreamer or one of the
    // elements it is made of is missing.
    static bool Register();
    static GType GetType();
    // The rate a seek is carried out with.
    static double ClampRate(double rate);
    // True when the factory is this element's.
    static bool IsReaderFactory(GstElementFactory* factory);
};
