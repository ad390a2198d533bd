#include "controller/LumvioMessanger.h"

LumvioMessanger* LumvioMessanger::GetInstance()
{
    return nullptr;
}

void LumvioMessanger::ProcessMessanges(ComRequest* request)
{
    Q_UNUSED(request);
}

void LumvioMessanger::ProcessDownloadedComponent(ComRequest* request)
{
    Q_UNUSED(request);
}
