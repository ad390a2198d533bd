#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class CAppUserResourcesCtrl;
class CLumvioCommandLineInfo;
class CMainFrame;
class SingleInstance;
class TerminationSignals;

// The application object: one running program per user and data folder, the command
// line, the user platform with its controllers, the dialog launcher, the main window, a
// link given on the command line, and the report of a run that ended without the main
// window's close. At the end it logs the user off, which saves the settings and closes
// every controller. GUI thread.
class CMainApp : public QObject {
    Q_OBJECT
public:
    CMainApp();
    ~CMainApp() override;
    CMainApp(const CMainApp&) = delete;
    CMainApp& operator=(const CMainApp&) = delete;

    // The application object while one exists.
    static CMainApp* GetApp();

    // Start-up with the arguments after the program's name; nonzero when the message
    // loop is to run.
    int InitInstance(const QStringList& arguments);
    // Shut-down, after the loop or after a start-up that returned zero; the exit code.
    int ExitInstance();
    // Start-up, the message loop while the main window lives, and shut-down.
    int Run(const QStringList& arguments);

    // The commands nobody else took (About). True when taken.
    bool OnCommand(int commandId);
    void OnAppAbout();
    // The session ends (log-out, a termination signal): the settings and the window's
    // placement are saved, then the program closes.
    void EndSession();

    CMainFrame* GetMainFrame() const;
    CAppUserResourcesCtrl* GetUserPlatform() const { return m_pUserPlatform; }
    SingleInstance* GetSingleInstance() const { return m_pSingleInstance.get(); }

    // The marker of a run that has not ended through the main window's close.
    static QString ExitMarkPath();

private:
    // A later start: the running instance is asked to show itself and gets the link.
    void HandOverToRunningInstance(const QStringList& arguments);
    void RunFullUninstall();
    void CheckExitMark();

    std::unique_ptr<SingleInstance> m_pSingleInstance;
    std::unique_ptr<TerminationSignals> m_pSignals;
    CAppUserResourcesCtrl* m_pUserPlatform = nullptr;
    QPointer<CMainFrame> m_pMainFrame;
};
