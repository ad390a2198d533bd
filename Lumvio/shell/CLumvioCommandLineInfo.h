#pragma once

#include <QString>
#include <QStringList>

// What the program's command line asks for. A switch is "--name" or "-name", its name
// compared without regard to case; anything else (a link, a path such as
// "/fulluninstall") is a plain parameter. Every parameter, switch or not, becomes the
// link text in turn, so the last one wins.
class CLumvioCommandLineInfo {
public:
    static const QString BackgroundSwitch; // "background"
    static const QString UninstallSwitch; // "uninstall"
    static const QString FullUninstallSwitch; // "fulluninstall"

    // The arguments after the program's name.
    void ParseCommandLine(const QStringList& arguments);
    // One parameter; a switch comes without its leading dashes.
    void ParseParam(const QString& param, bool isSwitch, bool isLast);
    // The parameter's switch name, or empty when it is no switch.
    static QString SwitchName(const QString& argument);

    QString m_sLinkText;
    int m_bBackground = 0;
    int m_bUninstall = 0;
    int m_bFullUninstall = 0;
};
