/*
 * Brings the user platform up and takes it down again. The constructor registers the controller
 * and reads the settings; StartUserPlatform then loads the stored logins, makes the settings
 * current, completes the user's folders, starts the scheduler and loads the libraries. Log-off
 * closes the controllers and pumps this thread until they have ended or stop making progress.
 * Folder and library names are read during the start, so they have to be added before it.
 * m_pSettings, m_aUsers and m_pRegistry are owned here.
 */
#include "framework/LumUserResourcesCtrl.h"

#include "framework/ActivityCtrl.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/LibraryEntry.h"
#include "framework/PeriodicUpdateManager.h"
#include "framework/Preferences.h"
#include "platform/Folders.h"
#include "platform/Locks.h"
#include "platform/ProfileStore.h"
#include "utilities/CFileFinder.h"
#include "utilities/Utility.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QPointer>
#include <QSaveFile>
#include <QThread>

#include <atomic>

namespace {

std::atomic<LumUserResourcesCtrl*> g_pUserPlatform { nullptr };
std::atomic<int> g_nStuckWaitMs { LOGOFF_STUCK_MS };

const QString UserFolderName = QStringLiteral("LumvioUser");
const QString BaseLibraryName = QStringLiteral("libLumvioBase.so");
const QString LibraryMask = QStringLiteral("*.so");

// Copies a settings file over the other one in one step, so that a reader never sees
// half a file.
void CopyFileOver(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return;
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly))
        return;
    // QSaveFile writes to a temporary file, and a failed write makes commit fail, so the old
    // target then stays as it was.
    target.write(source.readAll());
    target.commit();
}

} // namespace

LumUserResourcesCtrl::LumUserResourcesCtrl(
    int settingsRelation, const QString& login, const QString&)
    : m_sLogin(login)
    , m_nSettingsRelation(settingsRelation)
{
    SetResourceControllerID(RCID_USER_PLATFORM);
    g_pUserPlatform = this;
    m_pRegistry = GlobalResourceCtrl::GetGlobalResourceCtrl();
    GlobalResourceCtrl::RegisterResourceCtrl(this);
    // The Parts' "program folder" for data is the data folder; the libraries sit beside
    // the program.
    m_sProgramFolder = Folders::DataFolder();
    m_sLibraryFolder = GetModuleFolder();
    GlobalResourceCtrl::SetGlobalLumPath(m_sProgramFolder);
    // Comes after m_sProgramFolder is set, because both settings paths are built from it.
    ReadSettingsFile();
}

LumUserResourcesCtrl::~LumUserResourcesCtrl()
{
    LumUserResourcesCtrl* self = this;
    // Clears the global pointer only if it still names this object; one constructed later keeps
    // its place.
    g_pUserPlatform.compare_exchange_strong(self, nullptr);
    qDeleteAll(m_aUsers);
    m_aUsers.clear();
    delete m_pSettings;
    m_pSettings = nullptr;
    delete m_pRegistry;
}

// Tries the main file first and the mirror second. If the main file has text that does not parse,
// the mirror is read and, when it parses, copied over the main one; if that fails too, defaults
// are set and saved.
void LumUserResourcesCtrl::ReadSettingsFile()
{
    const QString mainFile = m_sProgramFolder + u'/' + QLatin1String(Preferences::FileName);
    const QString mirrorFile = m_sProgramFolder + u'/' + QLatin1String(Preferences::MirrorFileName);
    QString path = QFile::exists(mainFile) ? mainFile : mirrorFile;
    m_pSettings = new Preferences(m_sLogin, QString(), m_nSettingsRelation);

    QString text = QFile::exists(path) ? Utility::ReadFile_wUTF8(path) : QString();
    // An empty main file counts as a missing one: path moves to the mirror, and once that parses,
    // the copy below refills the main file.
    if (text.isEmpty() && path == mainFile) {
        path = mirrorFile;
        if (QFile::exists(mirrorFile))
            text = Utility::ReadFile_wUTF8(mirrorFile);
    }
    const auto takeDefaults = [this] {
        m_pSettings->SetDefaultPreferencesValues();
        m_pSettings->SavePreferences();
    };
    if (text.isEmpty()) {
        takeDefaults();
        return;
    }
    if (Preferences::ReadPreferencesFile(path, m_pSettings)) {
        // Whatever parses is kept in both files.
        CopyFileOver(path, path == mainFile ? mirrorFile : mainFile);
        return;
    }
    if (path != mainFile)
        return;
    if (Preferences::ReadPreferencesFile(mirrorFile, m_pSettings))
        CopyFileOver(mirrorFile, mainFile);
    else
        takeDefaults();
}

QString LumUserResourcesCtrl::GetUserFolder() const
{
    return m_sProgramFolder + u'/' + UserFolderName;
}

int LumUserResourcesCtrl::IsUserPlatformStarted()
{
    LumUserResourcesCtrl* self = g_pUserPlatform.load();
    return self ? self->m_bStarted : 0;
}

void LumUserResourcesCtrl::AddUserFolder(const QString& name)
{
    m_aUserFolders.append(name);
}

// Compared with the bare file name, suffix included; a name with a folder in front never matches.
void LumUserResourcesCtrl::AddDLLValidFileName(const QString& fileName)
{
    m_aValidLibraryNames.append(fileName);
}

// Stored logins lead to CreateUserPlatform(0), none to CreateUserPlatform(1), which also makes the
// folders. The result is 0 only when there is no settings object. m_bStarted is set on entry, so
// IsUserPlatformStarted reports 1 while the start is still under way.
int LumUserResourcesCtrl::StartUserPlatform(int flag)
{
    GlobalResourceCtrl::SetGlobalLumPath(m_sProgramFolder);
    m_bStarted = 1;
    if (LoadUsers()) {
        if (Preferences* settings = CreateUserPlatform(0))
            return InitiateUserPlaftform(settings, flag, 0);
        return 0;
    }
    if (Preferences* settings = CreateUserPlatform(1))
        return InitiateUserPlaftform(settings, 0, 0);
    return 0;
}

// Splits the list UpdateINI writes: "a|b|" gives two users, as the empty part after the last bar
// is skipped. Without an application object nothing is read and the start takes the no-user path.
int LumUserResourcesCtrl::LoadUsers()
{
    if (!QCoreApplication::instance())
        return 0;
    const QString users = ProfileStore::GetProfileString(
        QLatin1String(PROFILE_APP_SECTION), QStringLiteral("Users"), QString());
    for (const QString& login : users.split(u'|', Qt::SkipEmptyParts))
        m_aUsers.append(new Preferences(login, QString(), m_nSettingsRelation));
    return m_aUsers.isEmpty() ? 0 : 1;
}

// Hands out m_pSettings whichever logins LoadUsers found; the caller must not delete it.
Preferences* LumUserResourcesCtrl::CreateUserPlatform(int createAccount)
{
    if (!m_pSettings)
        return nullptr;
    m_pSettings->SetUserRunningPath(GetUserFolder());
    if (createAccount)
        CreateUserAccount(m_pSettings);
    return m_pSettings;
}

int LumUserResourcesCtrl::CreateUserAccount(Preferences* settings)
{
    QDir().mkpath(GetUserFolder());
    for (const QString& name : std::as_const(m_aUserFolders))
        QDir().mkpath(GetUserFolder() + u'/' + name);
    if (settings)
        settings->SetUserRunningPath(GetUserFolder());
    return 1;
}

// Repairs folders that have gone missing since the account was made; existing ones are left alone.
void LumUserResourcesCtrl::ReviseUserFileSystem(Preferences* settings)
{
    if (!QFileInfo(GetUserFolder()).isDir()) {
        CreateUserAccount(settings);
        return;
    }
    for (const QString& name : std::as_const(m_aUserFolders)) {
        const QString folder = GetUserFolder() + u'/' + name;
        if (!QFileInfo(folder).isDir())
            QDir().mkpath(folder);
    }
}

// The settings become current and the folders exist before the scheduler and the libraries start,
// so those find both in place. The base library is loaded first, whether listed or not. Adding its
// name to the valid names would load it in the second loop too and call its LoadResources twice.
int LumUserResourcesCtrl::InitiateUserPlaftform(Preferences* settings, int, int)
{
    Preferences::SetGlobalPreferences(settings);
    GlobalResourceCtrl::InitializeGlobalResourceCtrl();
    if (settings->GetUserRunningPath().isEmpty())
        settings->SetUserRunningPath(GetUserFolder());
    ReviseUserFileSystem(settings);
    PeriodicUpdateManager::Start();
    m_pActivityCtrl = new ActivityCtrl;

    CFileFinder finder;
    finder.FindFiles(m_sLibraryFolder, LibraryMask, 0);
    QStringList libraries;
    for (int i = 0; i < finder.GetFileCount(); ++i)
        libraries.append(static_cast<QString>(finder.GetFilePath(i)));
    for (const QString& path : std::as_const(libraries)) {
        if (QFileInfo(path).fileName() == BaseLibraryName)
            LoadLibraryResources(path);
    }
    for (const QString& path : std::as_const(libraries)) {
        if (m_aValidLibraryNames.contains(QFileInfo(path).fileName()))
            LoadLibraryResources(path);
    }
    return 1;
}

// A library without LoadResources is unloaded again. One that has it stays loaded after this
// returns, since destroying a QLibrary does not unload it.
void LumUserResourcesCtrl::LoadLibraryResources(const QString& path)
{
    QLibrary library(path);
    if (!library.load())
        return;
    using LoadResourcesFunction = int (*)();
    auto load = reinterpret_cast<LoadResourcesFunction>(library.resolve("LoadResources"));
    if (!load) {
        library.unload();
        return;
    }
    load();
}

int LumUserResourcesCtrl::LogoffActiveUser()
{
    GlobalResourceCtrl::SetRavlinClosing(1);
    if (ResourceController* downloads = GlobalResourceCtrl::GetResourceController(RCID_DOWNLOADS))
        downloads->CloseResourceCtrl();
    // The scheduler ends its thread once closed and is then freed on this thread; the
    // wait below lasts until that has happened too.
    QPointer<QThread> schedulerThread;
    if (PeriodicUpdateManager* current = PeriodicUpdateManager::GetCurrentScheduler())
        schedulerThread = current->GetQThread();
    // The scheduler leaves the registry before the thread list is taken, which is why its thread
    // is waited for separately.
    if (ResourceController* scheduler = GlobalResourceCtrl::GetResourceController(RCID_SCHEDULER)) {
        GlobalResourceCtrl::DeRegisterResourceCtrl(scheduler);
        scheduler->StartClosingResourceCtrl();
        scheduler->CloseResourceCtrl();
    }
    // A controller's thread goes on after it has left the registry: it still frees (and
    // so may write) what it held.
    const QList<QPointer<QThread>> threads = GlobalResourceCtrl::GetResourceThreads();
    DecomposeGlobalResources();
    m_aStuckAtLogoff = WaitForControllers(threads, schedulerThread);
    if (m_aStuckAtLogoff.isEmpty()) {
        // Nobody writes any more: the store objects go.
        if (m_pRegistry)
            m_pRegistry->ClearDBRegisteries();
    } else {
        // A stuck controller keeps its store objects: freeing them under it would turn a
        // hang into a crash.
        qWarning("Log-off gave up waiting for: %s", qPrintable(m_aStuckAtLogoff.join(u", ")));
    }
    m_pActivityCtrl = nullptr;
    Preferences::SetGlobalPreferences(nullptr);
    return 1;
}

// Limits the time without progress, not the whole wait: at 1000 ms, controllers ending 800 ms
// apart never run into it. The loop reads the value each round, so a change also affects a wait in
// progress.
void LumUserResourcesCtrl::SetStuckWait(int milliseconds)
{
    g_nStuckWaitMs = milliseconds;
}

QStringList LumUserResourcesCtrl::WaitForControllers(
    const QList<QPointer<QThread>>& threads, const QPointer<QThread>& scheduler)
{
    const auto left = [&threads, &scheduler] {
        QStringList open = GlobalResourceCtrl::DescribeOpenResources();
        int running = 0;
        // A thread that has ended has its controller freed by this thread's pumping, on the
        // end it announces. It stops saying it runs before it announces that end, so it
        // counts until it is wholly done: a wait that ran out earlier would pump before the
        // announcement and leave its controller unfreed.
        for (const QPointer<QThread>& thread : threads)
            running += !thread.isNull() && !thread->wait(QDeadlineTimer(0)) ? 1 : 0;
        // The number is part of the text, so a drop from 3 threads to 2 changes the list and
        // restarts the progress timer.
        if (running)
            open.append(QStringLiteral("%1 controller thread(s)").arg(running));
        if (!scheduler.isNull())
            open.append(QStringLiteral("the scheduler's thread"));
        return open;
    };
    // Controllers that close on this thread or post to it finish while it pumps; the wait
    // pauses between rounds rather than spinning. A long close is no stuck one as long as
    // controllers keep ending.
    QStringList open = left();
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    while (!open.isEmpty() && sinceProgress.elapsed() < g_nStuckWaitMs.load()) {
        PeekAndPump();
        QThread::msleep(LOGOFF_WAIT_ROUND_MS);
        QStringList now = left();
        if (now != open) {
            open = std::move(now);
            sinceProgress.restart();
        }
    }
    // A thread may have ended after the last round's pump; this one handles the end it announced,
    // and the list is then taken afresh.
    PeekAndPump();
    return left();
}

void LumUserResourcesCtrl::DecomposeGlobalResources()
{
    if (!m_pRegistry)
        return;
    GlobalResourceCtrl::InvalidateGlobalResources();
    m_pRegistry->StartClosingResources();
    m_pRegistry->OnClear();
}

// Both files have to go: with the mirror left, ReadSettingsFile would restore the main file from
// it.
int LumUserResourcesCtrl::DeleteUserPlatform(const QString& folderName)
{
    QFile::remove(m_sProgramFolder + u'/' + QLatin1String(Preferences::FileName));
    QFile::remove(m_sProgramFolder + u'/' + QLatin1String(Preferences::MirrorFileName));
    // Only a folder inside the program folder is ever deleted.
    return Utility::DeleteDirectory(m_sProgramFolder + u'/' + folderName, m_sProgramFolder);
}

// Writes each login followed by a bar, the form LoadUsers splits. With no users the stored list is
// left untouched unless force is set, which then empties it. Preferences are saved only for a
// login whose section has no UserLogin entry yet.
void LumUserResourcesCtrl::UpdateINI(int force)
{
    if (!QCoreApplication::instance() || (m_aUsers.isEmpty() && !force))
        return;
    QString list;
    for (Preferences* user : std::as_const(m_aUsers)) {
        user->SetSavable(1);
        const QString login = user->GetUserLogin();
        list += login + u'|';
        if (!ProfileStore::GetEntries(QStringLiteral("User-") + login)
                 .contains(QStringLiteral("UserLogin")))
            user->SavePreferences();
    }
    ProfileStore::WriteProfileString(
        QLatin1String(PROFILE_APP_SECTION), QStringLiteral("Users"), list);
}

void LumUserResourcesCtrl::CloseResourceCtrl()
{
    ResourceController::CloseResourceCtrl();
    Preferences* current = Preferences::GetCurrentPreferences();
    // The current settings may also be in this list, so they are passed over here and deleted once
    // below. If they are m_pSettings, that pointer is cleared to keep the destructor from deleting
    // them again; otherwise m_pSettings is left to the destructor.
    for (Preferences* user : std::as_const(m_aUsers)) {
        if (user != current)
            delete user;
    }
    m_aUsers.clear();
    if (current) {
        Preferences::SetGlobalPreferences(nullptr);
        if (current == m_pSettings)
            m_pSettings = nullptr;
        delete current;
    }
    GlobalResourceCtrl::DeRegisterResourceCtrl(this);
    Release();
}
