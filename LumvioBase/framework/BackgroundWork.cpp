#include "framework/BackgroundWork.h"

BackgroundWork* BackgroundWork::Instance()
{
    // Never destroyed: controller threads may still queue work while the program ends.
    static BackgroundWork* s_pInstance = new BackgroundWork;
    return s_pInstance;
}

void BackgroundWork::Changed()
{
    emit Instance()->WorkChanged();
}
