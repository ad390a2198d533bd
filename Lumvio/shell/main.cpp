#include "home/HomePageScheme.h"
#include "platform/SessionBusAddress.h"
#include "player/PlayerInstance.h"
#include "shell/CMainApp.h"
#include "shell/LayoutLog.h"
#include "utilities/Utility.h"

#include <QApplication>

// The web engine of the Home tab frees some of its own objects with a size other than
// they were made with; in a sanitizer build that is the engine's business, not ours.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

int main(int argc, char** argv)
{
    // Before any thread: the environment is read by the threads that connect to the bus.
    SessionBusAddress::KeepFromAutolaunch();
    // With an X display and no platform asked for, real X11 windows: frameless windows
    // placed by the program, the desk bar and hot keys need them.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // The web engine's module is loaded only with the first web view, after the first
    // paint; the views' own pages need their scheme asked for before then. Nothing of
    // OpenGL is asked for here: the engine's browsers have windows of their own
    // (CFixHtmlView), and a start that only hands a link over never loads the driver.
    HomePageScheme::Register();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumvio"));
    // The program ends when its main window closes for good, not when the last window
    // hides into the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    // A machine without a sound device (a test run) names the audio output, such as
    // "fakesink sync=true", for the player and the notification sounds alike.
    const QString audioSink = qEnvironmentVariable("LUMVIO_AUDIO_SINK");
    if (!audioSink.isEmpty()) {
        PlayerInstance::SetAudioSinkDescription(audioSink);
        Utility::SetSoundSink(audioSink);
    }
    LayoutLog::StartFromEnvironment();
    CMainApp mainApp;
    return mainApp.Run(QApplication::arguments().mid(1));
}
