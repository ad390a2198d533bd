#include "resources/LumvioSkin.h"

#include <QtGlobal>

void LoadLumvioSkin()
{
    // The resources live in a static library: naming them here links them in.
    static const bool loaded = [] {
        Q_INIT_RESOURCE(lumvio_skin);
        return true;
    }();
    Q_UNUSED(loaded);
}
