#include "SkinBitmaps.h"

namespace {
// The transport buttons: previous, next and stop at 28 pixels (Column and Player modes); each
// normal, hot and disabled.
QImage DrawTransport()
{
    return SkinTransportStrip(28, { SkinGlyph::Previous, SkinGlyph::Next, SkinGlyph::Stop });
}

const SkinBitmapRegistration Registration(188, DrawTransport);
}
