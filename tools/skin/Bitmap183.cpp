#include "SkinBitmaps.h"

namespace {
// The transport buttons: previous, next and stop at 31 pixels (Full mode and the theatre); each
// normal, hot and disabled.
QImage DrawTransport()
{
    return SkinTransportStrip(31, { SkinGlyph::Previous, SkinGlyph::Next, SkinGlyph::Stop });
}

const SkinBitmapRegistration Registration(183, DrawTransport);
}
