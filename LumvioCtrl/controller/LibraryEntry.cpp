#include "LumvioCtrlExport.h"
#include "controller/MainResourcesCtrl.h"
#include "database/RelationIds.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/Preferences.h"
#include "media/CIPodFileEditSettingsPage.h"
#include "media/ITunesCtrl.h"
#include "media/SoundCtrl.h"
#include "posts/SearchCtrl.h"

// Called by the user platform after it loaded this library by name. The search, playlist
// and iTunes controllers join here, before the subscriptions controller, as they come
// into being.
extern "C" LUMVIOCTRL_EXPORT int LoadResources()
{
    if (!GlobalResourceCtrl::GetGlobalResourceCtrl()
        || !GlobalResourceCtrl::IsGlobalResourceValid())
        return 1;
    CIPodFileEditSettingsPage::InstallTagPage();
    SearchCtrl::Start();
    SoundCtrl::Start();
    if (Preferences::GetCurrentPreferencesBoolValue(Setting::IPodSupportActive))
        ITunesCtrl::Start();
    MainResourcesCtrl::Start();
    return 1;
}
