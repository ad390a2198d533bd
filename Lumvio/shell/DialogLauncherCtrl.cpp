#include "shell/DialogLauncherCtrl.h"

#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"

DialogLauncherCtrl::DialogLauncherCtrl() = default;

DialogLauncherCtrl::~DialogLauncherCtrl() = default;

DialogLauncherCtrl* DialogLauncherCtrl::Register()
{
    if (!GlobalResourceCtrl::GetGlobalResourceCtrl()
        || GlobalResourceCtrl::GetResourceController(RCID_DIALOGS))
        return nullptr;
    auto* launcher = new DialogLauncherCtrl;
    launcher->SetResourceControllerID(RCID_DIALOGS);
    if (!GlobalResourceCtrl::RegisterResourceCtrl(launcher)) {
        launcher->Release();
        return nullptr;
    }
    return launcher;
}

int DialogLauncherCtrl::InterpretGUICommand(PANELVIEWMESSAGE*, int*)
{
    // No dialog command is taken yet: the dispatch offers each to the next controller.
    return 0;
}

void DialogLauncherCtrl::CloseResourceCtrl()
{
    ResourceController::CloseResourceCtrl();
    GlobalResourceCtrl::DeRegisterResourceCtrl(this);
    Release();
}
