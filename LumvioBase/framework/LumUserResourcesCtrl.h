#pragma once

#include "LumvioBaseExport.h"
#include "framework/ResourceController.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>

class ActivityCtrl;
class GlobalResourceCtrl;
class Preferences;

// The user platform, controller 18: brings the system up and takes it down. It reads
// the settings file when it is built, and at start creates the user folder with its
// sub-folders, starts the scheduler and the activity controller, and loads the base
// library and then the registered controller libraries, calling their LoadResources.
// At the end of the run it logs the user off and waits for the controllers to go.
class LUMVIOBASE_EXPORT LumUserResourcesCtrl : public ResourceController {
public:
    // The third text is not used.
    LumUserResourcesCtrl(int settingsRelation, const QString& login, const QString& unused);
    ~LumUserResourcesCtrl() override;

    virtual int StartUserPlatform(int flag);
    virtual int InitiateUserPlaftform(Preferences* settings, int flag, int flag2);
    virtual int DeleteUserPlatform(const QString& folderName);
    virtual void ReviseUserFileSystem(Preferences* settings);
    virtual int LogoffActiveUser();
    virtual int LoadUsers();
    virtual Preferences* CreateUserPlatform(int createAccount);
    virtual int CreateUserAccount(Preferences* settings);

    void CloseResourceCtrl() override;

    static int IsUserPlatformStarted();
    void AddUserFolder(const QString& name);
    // A platform library file name ("libLumvioCtrl.so") whose LoadResources is called.
    void AddDLLValidFileName(const QString& fileName);
    void DecomposeGlobalResources();
    void UpdateINI(int force);
    // What the last log-off found stuck: the controllers and threads that had not ended
    // when it gave up waiting; empty when every one ended.
    QStringList GetStuckAtLogoff() const { return m_aStuckAtLogoff; }
    // How long the log-off waits without any controller ending before it gives up.
    static void SetStuckWait(int milliseconds);

    // The folder the settings file and the user folder are in.
    QString GetProgramFolder() const { return m_sProgramFolder; }
    QString GetUserFolder() const;
    Preferences* GetSettings() const { return m_pSettings; }
    ActivityCtrl* GetActivityCtrl() const { return m_pActivityCtrl; }

protected:
    // The folder the libraries are loaded from.
    QString m_sLibraryFolder;

private:
    void ReadSettingsFile();
    // Loads the library and calls its LoadResources; a library without one is unloaded.
    void LoadLibraryResources(const QString& path);
    // Waits until every controller and controller thread has ended, or nothing has ended
    // for the stuck time; answers what is left then.
    QStringList WaitForControllers(
        const QList<QPointer<QThread>>& threads, const QPointer<QThread>& scheduler);

    QList<Preferences*> m_aUsers;
    Preferences* m_pSettings = nullptr;
    QString m_sLogin;
    int m_nSettingsRelation;
    QStringList m_aUserFolders;
    QStringList m_aValidLibraryNames;
    ActivityCtrl* m_pActivityCtrl = nullptr;
    GlobalResourceCtrl* m_pRegistry = nullptr;
    int m_bStarted = 0;
    QString m_sProgramFolder;
    QStringList m_aStuckAtLogoff;
};
