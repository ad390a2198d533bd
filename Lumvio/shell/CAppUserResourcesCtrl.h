#pragma once

#include "framework/LumUserResourcesCtrl.h"

// The program's user platform: the libraries it may load, the sub-folder every user
// folder gets, the program's own path in the profile, the clean-up of a full uninstall
// and a log-off that saves the settings before anything closes.
class CAppUserResourcesCtrl : public LumUserResourcesCtrl {
public:
    // The libraries whose LoadResources runs, in this order; the first and the last are
    // optional plug-ins, loaded only when present.
    static const QStringList ValidLibraryNames;
    // Profile sections of the user and of the window placements that a full uninstall
    // drops.
    static QStringList UserProfileSections(const QString& user);

    CAppUserResourcesCtrl();

    Preferences* CreateUserPlatform(int createAccount) override;
    // Deletes the settings files and the user's folder (only inside the data folder), the
    // user's profile sections and the placements; the profile file itself only when no
    // other section is left in it. Returns 1.
    int DeleteUserPlatform(const QString& user) override;
    int LogoffActiveUser() override;
};
