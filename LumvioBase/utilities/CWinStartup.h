#pragma once

#include "LumvioBaseExport.h"

#include <QString>
#include <QStringList>

// The program's entry in the desktop's autostart list: a desktop entry "lumvio.desktop"
// in the user's autostart folder ($XDG_CONFIG_HOME/autostart, ~/.config/autostart) or,
// for all users, in the system's ($XDG_CONFIG_DIRS' first folder + /autostart,
// /etc/xdg/autostart). The entry carries the caller's value name as its name.
class LUMVIOBASE_EXPORT CWinStartup {
public:
    enum StartupUser { CurrentUser = 0, AllUsers = 1 };

    static const QString EntryFileName; // "lumvio.desktop"
    static const QString DeskBarSwitch; // "--deskbar"
    static const QString BackgroundSwitch; // "--background"

    CWinStartup() = default;
    CWinStartup(const CWinStartup&) = default;
    CWinStartup& operator=(const CWinStartup&) = default;
    virtual ~CWinStartup() = default;

    // Starts the module (empty: the running program) in the background, or in desk-bar
    // mode with the flag set. True when the entry was written.
    static bool AddApp(
        const QString& modulePath, const QString& valueName, StartupUser user, int deskBar);
    // Starts the command line (a program path, quoted when it holds blanks, then its
    // arguments). True when the entry was written; an existing entry is replaced.
    static bool AddApp(const QString& valueName, const QString& commandLine, StartupUser user);
    // True when an entry of that name was there and is deleted.
    static bool RemoveApp(const QString& valueName, StartupUser user);
    // The Exec line of the entry of that name; empty when there is none.
    static QString GetAppExec(const QString& valueName, StartupUser user);

    // The autostart folder for the user kind.
    static QString GetAutostartFolder(StartupUser user);
    // An Exec value: each argument quoted and escaped by the desktop-entry rules.
    static QString BuildExecLine(const QStringList& arguments);

protected:
    static QString GetCurrentAppPath(const QString& modulePath);

private:
    static bool WriteEntry(
        const QString& valueName, const QStringList& arguments, StartupUser user);
    static QString ReadEntryValue(const QString& file, const QString& key);
};
