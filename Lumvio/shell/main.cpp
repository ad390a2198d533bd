#include "shell/CMainApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // With an X display and no platform asked for, real X11 windows: frameless windows
    // placed by the program, the desk bar and hot keys need them.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumvio"));
    // The program ends when its main window closes for good, not when the last window
    // hides into the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    CMainApp mainApp;
    return mainApp.Run(QApplication::arguments().mid(1));
}
