/*
 * Reads the program's arguments into three switch flags and one link text. ParseCommandLine strips
 * the dashes through SwitchName and passes each argument to ParseParam, which compares switch
 * names without regard to case.
 */
#include "shell/CLumvioCommandLineInfo.h"

const QString CLumvioCommandLineInfo::BackgroundSwitch = QStringLiteral("background");
const QString CLumvioCommandLineInfo::UninstallSwitch = QStringLiteral("uninstall");
const QString CLumvioCommandLineInfo::FullUninstallSwitch = QStringLiteral("fulluninstall");

QString CLumvioCommandLineInfo::SwitchName(const QString& argument)
{
    // Two dashes are tested first, or "--background" would come out as "-background". A bare "--"
    // yields an empty name and so counts as a plain parameter.
    if (argument.startsWith(QLatin1String("--")))
        return argument.mid(2);
    // A lone "-" names nothing; "/x" is a path here, never a switch.
    if (argument.size() > 1 && argument.startsWith(u'-'))
        return argument.mid(1);
    return QString();
}

void CLumvioCommandLineInfo::ParseCommandLine(const QStringList& arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString name = SwitchName(arguments[i]);
        const bool isSwitch = !name.isEmpty();
        ParseParam(isSwitch ? name : arguments[i], isSwitch, i + 1 == arguments.size());
    }
}

void CLumvioCommandLineInfo::ParseParam(const QString& param, bool isSwitch, bool)
{
    if (isSwitch) {
        if (param.compare(BackgroundSwitch, Qt::CaseInsensitive) == 0)
            m_bBackground = 1;
        else if (param.compare(UninstallSwitch, Qt::CaseInsensitive) == 0)
            m_bUninstall = 1;
        else if (param.compare(FullUninstallSwitch, Qt::CaseInsensitive) == 0)
            m_bFullUninstall = 1;
    }
    // Each call overwrites the text, so the last argument is the one that stays.
    m_sLinkText = param;
}
