#pragma once

#include <QString>

class QWidget;

// What the settings pages start outside themselves: GUI commands to the controllers,
// the download and subscriptions controllers' own calls, the start-up entry, the frame
// manager's panel and sounds. The pages reach them only through this, so that tests can
// record what a page started; the default carries each call out on the running program.
class SettingsPageCalls {
public:
    virtual ~SettingsPageCalls() = default;

    // Sends the GUI command with its text, naming the window to notify; returns when the
    // accepting controller has finished it. Nonzero when a controller accepted it.
    virtual int SendGUICommand(int command, const QString& text, QWidget* window);
    // Episode downloads running now; 0 without the download controller.
    virtual int RunningDownloads();
    // The download controller applies new connection limits; false when it does not run.
    virtual bool UpdateConnections();
    // The subscriptions controller runs.
    virtual bool HasSubscriptionsCtrl();
    // Sets or clears the option bits in every bin and channel; false without the
    // subscriptions controller.
    virtual bool UpdateDownloadSettingsOfBins(int bits, int flag);
    // Restarts every channel's synchronisation timer from now.
    virtual void ResetSynchTimers();
    // The frame manager's panel reloads what it takes from the settings.
    virtual void UpdateFramePanel();
    // The program's start-up entry ("Lumvio Start-Up", started in the background): write
    // it, remove it, and whether it is there now.
    virtual void AddStartupEntry();
    virtual void RemoveStartupEntry();
    virtual bool StartupEntryExists();
    // Plays the sound file once, without waiting.
    virtual void PlaySoundFile(const QString& path);
    // Free megabytes on the mount of the path; -1 when it cannot be read.
    virtual int FreeSpaceInMB(const QString& path);
    // The episode handler dialogs: 156 for new episodes, 157 for downloaded ones.
    virtual void RunEpisodeHandlerDialog(int dialogID, QWidget* parent);

    // The calls in use: the installed ones, else the program's.
    static SettingsPageCalls* Get();
    // Installs calls (null restores the program's); returns the previous ones.
    static SettingsPageCalls* Set(SettingsPageCalls* calls);
};
