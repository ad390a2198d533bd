#include "LumvioCtrlExport.h"
#include "controller/MainResourcesCtrl.h"
#include "framework/GlobalResourceCtrl.h"

// Called by the user platform after it loaded this library by name. The search, playlist
// and iTunes controllers join here, before the subscriptions controller, as they come
// into being.
extern "C" LUMVIOCTRL_EXPORT int LoadResources()
{
    if (!GlobalResourceCtrl::GetGlobalResourceCtrl()
        || !GlobalResourceCtrl::IsGlobalResourceValid())
        return 1;
    MainResourcesCtrl::Start();
    return 1;
}
