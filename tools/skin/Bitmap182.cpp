#include "SkinBitmaps.h"

namespace {
// The transport buttons: the play button at 40 pixels (Full mode and the theatre): play, then
// pause; each normal, hot and disabled.
QImage DrawTransport()
{
    return SkinTransportStrip(40, { SkinGlyph::Play, SkinGlyph::Pause });
}

const SkinBitmapRegistration Registration(182, DrawTransport);
}
