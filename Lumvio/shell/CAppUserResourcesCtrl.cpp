#include "shell/CAppUserResourcesCtrl.h"

#include "database/RelationIds.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/Preferences.h"
#include "platform/ControllerThread.h"
#include "platform/ProfileStore.h"
#include "shell/ShellConstants.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QThread>
#include <algorithm>

namespace {

const QString UserSubFolder = QStringLiteral("Indeces");
const QString InstallPathEntry = QStringLiteral("InstallPath");
const QString ProgramFileName = QStringLiteral("lumvio");
// How long the end of the run waits for the controllers' threads.
constexpr int ThreadEndWaitMs = 5000;

} // namespace

const QStringList CAppUserResourcesCtrl::ValidLibraryNames = {
    QStringLiteral("libLumvioFrame.so"),
    QStringLiteral("libLumvioCtrl.so"),
    QStringLiteral("libLumCrashDumper.so"),
};

QStringList CAppUserResourcesCtrl::UserProfileSections(const QString& user)
{
    const QString userSection = QStringLiteral("User-") + user;
    // Sub-sections before their parent, as a key is emptied before it goes.
    return {
        userSection + QStringLiteral("\\DBIDMap"),
        userSection + QStringLiteral("\\IDRolls"),
        userSection + QStringLiteral("\\KeyboardShortcuts"),
        userSection,
        QLatin1String(ProfileStore::WindowPositionsSection),
    };
}

CAppUserResourcesCtrl::CAppUserResourcesCtrl()
    : LumUserResourcesCtrl(RELATION_SETTINGS, QLatin1String(LUMVIO_USER), QString())
{
    for (const QString& name : ValidLibraryNames)
        AddDLLValidFileName(name);
    AddUserFolder(UserSubFolder);
}

Preferences* CAppUserResourcesCtrl::CreateUserPlatform(int createAccount)
{
    if (QCoreApplication::instance()) {
        ProfileStore::WriteProfileString(QLatin1String(PROFILE_APP_SECTION), InstallPathEntry,
            QCoreApplication::applicationDirPath() + u'/' + ProgramFileName);
    }
    return LumUserResourcesCtrl::CreateUserPlatform(createAccount);
}

int CAppUserResourcesCtrl::DeleteUserPlatform(const QString& user)
{
    LumUserResourcesCtrl::DeleteUserPlatform(user);
    for (const QString& section : UserProfileSections(user))
        ProfileStore::DeleteSection(section);
    // The application's own values do not keep the file; any other section does.
    const QString path = ProfileStore::FilePath();
    QStringList left;
    {
        const QSettings profile(path, QSettings::IniFormat);
        left = profile.childGroups();
    }
    left.removeAll(QLatin1String(PROFILE_APP_SECTION));
    left.removeAll(QStringLiteral("General"));
    if (left.isEmpty())
        QFile::remove(path);
    return 1;
}

int CAppUserResourcesCtrl::LogoffActiveUser()
{
    // Saved before any controller closes, so that a hung one loses nothing of it.
    if (Preferences* settings = Preferences::GetCurrentPreferences())
        settings->SaveFocusable();
    // A controller thread that ends late is freed on this thread after it ended: the
    // wait below lets that happen before the program goes.
    QList<QPointer<QThread>> threads;
    for (int id = 0; id < RC_FIXED_ID_COUNT; ++id) {
        const GlobalResourceCtrl::ControllerHold held(id);
        auto* thread = dynamic_cast<ControllerThread*>(held.Get());
        if (thread && thread->GetQThread())
            threads.append(thread->GetQThread());
    }
    const int result = LumUserResourcesCtrl::LogoffActiveUser();
    const QDeadlineTimer deadline(ThreadEndWaitMs);
    const auto allEnded = [&threads] {
        return std::all_of(threads.cbegin(), threads.cend(), [](const QPointer<QThread>& thread) {
            // Not isFinished(): that turns true before the thread announces its end, on
            // which its controller is freed.
            return thread.isNull() || thread->wait(QDeadlineTimer(0));
        });
    };
    while (!allEnded() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    // What the ended threads left to this thread (their controllers' deletion).
    QCoreApplication::processEvents();
    return result;
}
