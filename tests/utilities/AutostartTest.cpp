/*
 * Checks the autostart entries CWinStartup keeps as .desktop files, using real files in a
 * temporary folder. A test that touches files creates AutostartFolders before its first
 * CWinStartup call, because that object redirects the XDG variables which decide where entries go.
 * The tests then add an entry, read it back through GetAppExec or from the file itself, and remove
 * it. The quoting test needs no folders, as it compares the text of BuildExecLine alone.
 */
#include "utilities/CWinStartup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

const QString ValueName = QStringLiteral("Lumvio Start-Up");

// A file that cannot be opened gives an empty string, so a missing entry fails the text checks
// that follow instead of stopping the test.
QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Points the user's and the system's config folders at a temporary folder for one test.
class AutostartFolders {
public:
    AutostartFolders()
        : m_oldHome(qgetenv("XDG_CONFIG_HOME"))
        , m_oldDirs(qgetenv("XDG_CONFIG_DIRS"))
    {
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + "/home").toUtf8());
        qputenv("XDG_CONFIG_DIRS", (m_dir.path() + "/system:/etc/xdg").toUtf8());
    }
    // This body runs before m_dir is destroyed, so the variables no longer name the temporary
    // folder when it is deleted.
    ~AutostartFolders()
    {
        qputenv("XDG_CONFIG_HOME", m_oldHome);
        qputenv("XDG_CONFIG_DIRS", m_oldDirs);
    }
    QString UserEntry() const { return m_dir.path() + "/home/autostart/lumvio.desktop"; }
    QString SystemFolder() const { return m_dir.path() + "/system/autostart"; }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    QByteArray m_oldDirs;
};

} // namespace

TEST(Autostart, AddApp_WritesEntryReadsItBackAndRemovesIt)
{
    AutostartFolders folders;
    // The blank in the path makes the quotes in the Exec line necessary.
    const QString program = QStringLiteral("/opt/My Apps/lumvio");
    ASSERT_TRUE(CWinStartup::AddApp(program, ValueName, CWinStartup::CurrentUser, 0));
    EXPECT_EQ(CWinStartup::GetAutostartFolder(CWinStartup::CurrentUser),
        QFileInfo(folders.UserEntry()).path());

    const QString text = ReadText(folders.UserEntry());
    // The line breaks in the patterns below tie each check to a whole line of the file.
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nType=Application\n"));
    EXPECT_TRUE(text.contains("\nName=Lumvio Start-Up\n"));
    EXPECT_TRUE(text.contains("\nExec=\"/opt/My Apps/lumvio\" --background\n"));
    EXPECT_EQ(CWinStartup::GetAppExec(ValueName, CWinStartup::CurrentUser),
        "\"/opt/My Apps/lumvio\" --background");

    // adding again replaces the command line
    ASSERT_TRUE(CWinStartup::AddApp(program, ValueName, CWinStartup::CurrentUser, 1));
    EXPECT_EQ(CWinStartup::GetAppExec(ValueName, CWinStartup::CurrentUser),
        "\"/opt/My Apps/lumvio\" --deskbar");

    // An unknown name removes nothing: the entry is still there for the next call, and a second
    // removal of it reports false.
    EXPECT_FALSE(CWinStartup::RemoveApp("Another Name", CWinStartup::CurrentUser));
    EXPECT_TRUE(CWinStartup::RemoveApp(ValueName, CWinStartup::CurrentUser));
    EXPECT_FALSE(QFileInfo::exists(folders.UserEntry()));
    EXPECT_FALSE(CWinStartup::RemoveApp(ValueName, CWinStartup::CurrentUser));
    EXPECT_EQ(CWinStartup::GetAppExec(ValueName, CWinStartup::CurrentUser), QString());
}

TEST(Autostart, ExecLine_QuotesAndEscapesPerDesktopEntryRules)
{
    struct Case {
        QStringList arguments;
        QString exec;
    };
    // The dollar sign, backquote and quote each get two backslashes: quoting adds one, and
    // escaping the string value doubles it. By the same two steps one backslash becomes four. A
    // percent sign is doubled because a single one starts a field code.
    const Case cases[] = {
        { { "/usr/bin/lumvio", "--background" }, R"("/usr/bin/lumvio" --background)" },
        { { "/a/$HOME`x`\"q\"/p", "--deskbar" }, R"("/a/\\$HOME\\`x\\`\\"q\\"/p" --deskbar)" },
        { { "/a\\b/p" }, R"("/a\\\\b/p")" }, // four backslashes stand for one
        { { "/100%/p", "50% off" }, R"("/100%%/p" "50%% off")" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CWinStartup::BuildExecLine(c.arguments), c.exec) << c.exec.toStdString();
}

// This overload takes the name first and a complete command line second, and refuses an empty
// command line.
TEST(Autostart, AddApp_CommandLineWithQuotedPathKeepsItsArguments)
{
    AutostartFolders folders;
    ASSERT_TRUE(CWinStartup::AddApp(
        ValueName, "\"/opt/A B/lumvio\" --background", CWinStartup::CurrentUser));
    EXPECT_EQ(CWinStartup::GetAppExec(ValueName, CWinStartup::CurrentUser),
        "\"/opt/A B/lumvio\" --background");
    EXPECT_FALSE(CWinStartup::AddApp(ValueName, "", CWinStartup::CurrentUser));
}

TEST(Autostart, AllUsers_NeedsWritableSystemFolderAndIsApartFromUser)
{
    AutostartFolders folders;
    // The user's folder is made on demand, but a missing system folder makes the call fail.
    EXPECT_FALSE(CWinStartup::AddApp("/usr/bin/lumvio", ValueName, CWinStartup::AllUsers, 0));
    EXPECT_FALSE(QFileInfo::exists(folders.SystemFolder())); // never created

    ASSERT_TRUE(QDir().mkpath(folders.SystemFolder()));
    ASSERT_TRUE(CWinStartup::AddApp("/usr/bin/lumvio", ValueName, CWinStartup::AllUsers, 0));
    EXPECT_TRUE(QFileInfo::exists(folders.SystemFolder() + "/lumvio.desktop"));
    EXPECT_FALSE(CWinStartup::RemoveApp(ValueName, CWinStartup::CurrentUser));
    EXPECT_TRUE(CWinStartup::RemoveApp(ValueName, CWinStartup::AllUsers));
}
