#pragma once

#include "framework/PANELVIEWMESSAGE.h"
#include "framework/ResourceController.h"
#include "player/IPlayListCtrl.h"
#include "player/PlayerEngine.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <memory>

class Preferences;

// Serves this thread's events until the condition holds or the time is up.
bool WaitFor(const std::function<bool()>& condition, int milliseconds = 20000);

// A settings record of its own as the current one, with the data folder (and the
// profile) in a temporary folder; everything is put back on destruction.
class ShellSettings {
public:
    ShellSettings();
    ~ShellSettings();
    ShellSettings(const ShellSettings&) = delete;
    ShellSettings& operator=(const ShellSettings&) = delete;

    QString Folder() const { return m_dir.path(); }
    Preferences* Settings() const { return m_pSettings; }
    void SetInt(int setting, int value);
    void SetBool(int setting, int value);
    void SetString(int setting, const QString& value);

private:
    QTemporaryDir m_dir;
    QByteArray m_sOldHome;
    QString m_sOldPath;
    Preferences* m_pSettings = nullptr;
};

// A controller under a free id that takes the listed commands and keeps a copy of each.
class CommandTaker : public ResourceController {
public:
    CommandTaker(int id, QList<int> accepts, int statistic = 0);
    ~CommandTaker() override;

    int InterpretGUICommand(PANELVIEWMESSAGE* message, int* handled) override;
    int GetIntStatistic(int key) override;
    QList<PANELVIEWMESSAGE> Taken() const;
    // Registers the controller, and de-registers it when the handle goes.
    static std::shared_ptr<CommandTaker> Register(int id, QList<int> accepts, int statistic = 0);
    // Runs on each command taken, as a modal dialog the command opens would run.
    std::function<void(int command)> m_fOnTake;

private:
    QList<int> m_aAccepts;
    int m_nStatistic;
    mutable QMutex m_mutex;
    QList<PANELVIEWMESSAGE> m_aTaken;
};

// Writes a settings file with the given on/off settings into a data folder, for a program
// started on it.
void WriteSettingsFile(const QString& dataFolder, const QList<QPair<int, int>>& flags);

// The built program, started on its own data folder (offscreen, no tray).
class LumvioProcess {
public:
    explicit LumvioProcess(const QString& dataFolder);
    ~LumvioProcess();

    static QString ProgramPath();
    void Start(const QStringList& arguments = {});
    // Waits until the program has its window (the marker of the run is written).
    bool WaitUntilRunning(int milliseconds = 30000);
    bool WaitForExit(int milliseconds);
    int ExitCode() const { return m_process.exitCode(); }
    bool IsRunning() const { return m_process.state() != QProcess::NotRunning; }
    QProcess& Process() { return m_process; }
    QString Output();

private:
    QString m_sDataFolder;
    QProcess m_process;
};

// A playlist panel of some rows and nothing else; tests override what they watch.
class StubPlayList : public QObject, public IPlayListCtrl {
public:
    ~StubPlayList() override { PlayerEngine::DetachPlayListCtrl(this); }
    QPointer<QObject> GetCWnd() override { return this; }
    Focusable* GetCurrentItem() override { return nullptr; }
    Focusable* GetFirstItem() override { return nullptr; }
    Focusable* GetLastItem() override { return nullptr; }
    Focusable* GetNextItem(int) override { return nullptr; }
    Focusable* GetPreviousItem() override { return nullptr; }
    bool AreAllItemsFailed() override { return true; }
    void RemoveItem(Focusable*) override { }
    void SetItemStatus(Focusable*, int) override { }
    int GetRowCount() override { return m_nRows; }
    void SetDuration(int) override { }
    void SetPlayTime(int, int) override { }

    std::atomic<int> m_nRows { 0 };
};
