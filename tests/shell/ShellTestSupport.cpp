/*
 * Shared helpers for the shell tests: a wait that serves events, a settings record swapped into
 * the program's globals, a controller that records commands, and a driver for the built program.
 * ShellSettings and WriteSettingsFile both change the one global data folder path and put back
 * what they found, so their uses must nest and not overlap. LumvioProcess changes no globals: its
 * folder reaches the program through the child's environment, and its waits run on WaitFor.
 */
#include "ShellTestSupport.h"

#include "database/RelationIds.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/Preferences.h"
#include "platform/SingleInstance.h"
#include "shell/ShellConstants.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QThread>

bool WaitFor(const std::function<bool()>& condition, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    // The condition is asked before the clock, so it gets one check even with a time of 0, and one
    // more after the last round of events.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Returns as soon as no event is pending, so the short sleep below is what keeps the loop
        // from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

ShellSettings::ShellSettings()
    : m_sOldHome(qgetenv("LUMVIO_HOME"))
    , m_sOldPath(GlobalResourceCtrl::GetGlobalLumPath())
{
    qputenv("LUMVIO_HOME", m_dir.path().toUtf8());
    GlobalResourceCtrl::GetGlobalResourceCtrl();
    GlobalResourceCtrl::SetGlobalLumPath(m_dir.path());
    m_pSettings = new Preferences(QLatin1String(LUMVIO_USER), QString(), RELATION_SETTINGS);
    m_pSettings->SetDefaultPreferencesValues();
    // Stores the libraries open belong in the test's folder, not in the working directory.
    m_pSettings->SetUserRunningPath(m_dir.path());
    Preferences::SetGlobalPreferences(m_pSettings);
}

ShellSettings::~ShellSettings()
{
    // A test may have made another record current; that one is left in place. The own record is
    // taken down before its deletion, so the global pointer never outlives it.
    if (Preferences::GetCurrentPreferences() == m_pSettings)
        Preferences::SetGlobalPreferences(nullptr);
    delete m_pSettings;
    GlobalResourceCtrl::SetGlobalLumPath(m_sOldPath);
    qputenv("LUMVIO_HOME", m_sOldHome);
}

void ShellSettings::SetInt(int setting, int value)
{
    // Goes to whichever record is current, which is m_pSettings only while the test has set no
    // other; SetBool and SetString do the same.
    Preferences::SetCurrentPreferencesIntValue(setting, value);
}

void ShellSettings::SetBool(int setting, int value)
{
    Preferences::SetCurrentPreferencesBoolValue(setting, value);
}

void ShellSettings::SetString(int setting, const QString& value)
{
    Preferences::SetCurrentPreferencesStringValue(setting, value);
}

CommandTaker::CommandTaker(int id, QList<int> accepts, int statistic)
    : m_aAccepts(std::move(accepts))
    , m_nStatistic(statistic)
{
    SetResourceControllerID(id);
    SetLoaded(1);
}

CommandTaker::~CommandTaker() = default;

int CommandTaker::InterpretGUICommand(PANELVIEWMESSAGE* message, int*)
{
    if (!m_aAccepts.contains(message->m_nCommand))
        return 0;
    {
        // The lock ends before m_fOnTake runs: QMutex is not recursive, so a callback that calls
        // Taken() or sends a further command here would otherwise wait for itself.
        QMutexLocker locker(&m_mutex);
        m_aTaken.append(*message);
    }
    if (m_fOnTake)
        m_fOnTake(message->m_nCommand);
    return 1;
}

int CommandTaker::GetIntStatistic(int)
{
    return m_nStatistic;
}

QList<PANELVIEWMESSAGE> CommandTaker::Taken() const
{
    QMutexLocker locker(&m_mutex);
    return m_aTaken;
}

std::shared_ptr<CommandTaker> CommandTaker::Register(int id, QList<int> accepts, int statistic)
{
    auto* taker = new CommandTaker(id, std::move(accepts), statistic);
    GlobalResourceCtrl::RegisterResourceCtrl(taker);
    // Runs when the last copy of the handle goes. De-registering comes before Release, so the
    // registry holds no pointer to a controller already given up.
    return std::shared_ptr<CommandTaker>(taker, [](CommandTaker* gone) {
        GlobalResourceCtrl::DeRegisterResourceCtrl(gone);
        gone->Release();
    });
}

void WriteSettingsFile(const QString& dataFolder, const QList<QPair<int, int>>& flags)
{
    const QString oldPath = GlobalResourceCtrl::GetGlobalLumPath();
    GlobalResourceCtrl::GetGlobalResourceCtrl();
    GlobalResourceCtrl::SetGlobalLumPath(dataFolder);
    {
        // The inner block ends this record while the path still names dataFolder; it is never made
        // the current one.
        Preferences settings(QLatin1String(LUMVIO_USER), QString(), RELATION_SETTINGS);
        settings.SetDefaultPreferencesValues();
        for (const auto& [setting, value] : flags)
            settings.SetValueBOOL(setting, value, 1);
        settings.SaveFocusable();
    }
    GlobalResourceCtrl::SetGlobalLumPath(oldPath);
}

LumvioProcess::LumvioProcess(const QString& dataFolder)
    : m_sDataFolder(dataFolder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LUMVIO_HOME"), dataFolder);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("DISPLAY"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

LumvioProcess::~LumvioProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

QString LumvioProcess::ProgramPath()
{
    return QStringLiteral(LUMVIO_TEST_TOOLS) + QStringLiteral("/lumvio");
}

void LumvioProcess::Start(const QStringList& arguments)
{
    // A failed start is not reported here; it shows as IsRunning() being false, which ends
    // WaitUntilRunning at once with false.
    m_process.start(ProgramPath(), arguments);
    m_process.waitForStarted(10000);
}

bool LumvioProcess::WaitUntilRunning(int milliseconds)
{
    const QString marker = m_sDataFolder + u'/' + QLatin1String(EXIT_MARK_FILE);
    const QString server = SingleInstance::ServerPath(m_sDataFolder);
    // Each probe connects and leaves without a message. It is tried only once the marker exists,
    // as a failing probe can block for 100 ms.
    const auto listening = [&server] {
        QLocalSocket socket;
        socket.connectToServer(server);
        return socket.waitForConnected(100);
    };
    // The wait also ends when the program exits, so IsRunning is asked again to tell a ready
    // program from one that is gone.
    return WaitFor(
               [&] { return !IsRunning() || (QFile::exists(marker) && listening()); }, milliseconds)
        && IsRunning();
}

bool LumvioProcess::WaitForExit(int milliseconds)
{
    return WaitFor([this] { return !IsRunning(); }, milliseconds);
}

QString LumvioProcess::Output()
{
    // Takes the text out of the buffer: a second call gives only what came since. Error output is
    // included, as the channels are merged.
    return QString::fromLocal8Bit(m_process.readAll());
}
