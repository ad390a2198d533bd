#include "SkinBitmaps.h"

namespace {
// The transport buttons: the play button at 35 pixels (Column and Player modes): play, then pause;
// each normal, hot and disabled.
QImage DrawTransport()
{
    return SkinTransportStrip(35, { SkinGlyph::Play, SkinGlyph::Pause });
}

const SkinBitmapRegistration Registration(187, DrawTransport);
}
