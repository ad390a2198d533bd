/*
 * Checks where the program looks for its data, configuration, documents and own files. The fixture
 * points HOME into a temporary folder and clears the other variables, so a test starts from the
 * defaults and sets just what it needs. The variables belong to the whole process, which is why
 * they are saved before each test and put back after it.
 */
#include "platform/Folders.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Points the folder variables into a temporary folder and restores them afterwards.
class FoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        for (const char* name : kVariables)
            m_saved.append(qgetenv(name));
        qputenv("HOME", Path("home").toUtf8());
        qunsetenv("LUMVIO_HOME");
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override
    {
        // Runs over the saved values, not the names: if SetUp stopped at its first check, nothing
        // was saved and nothing is overwritten. The order of kVariables ties each value to its
        // name.
        for (int i = 0; i < m_saved.size(); ++i)
            qputenv(kVariables[i], m_saved[i]);
    }
    QString Path(const QString& relative) const { return m_tmp.path() + '/' + relative; }

    static constexpr const char* kVariables[]
        = { "LUMVIO_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME" };
    QTemporaryDir m_tmp;
    QList<QByteArray> m_saved;
};

} // namespace

TEST_F(FoldersTest, DataAndConfigFolders_FollowTheEnvironmentAtEachCallAndAreCreated)
{
    // A null entry means the variable is unset. LUMVIO_HOME wins over both XDG folders and is used
    // as it is, without a Lumvio subfolder. The trailing slashes in "xdata/" and "lumvio/" must
    // not show up in the results.
    const struct {
        const char* lumvioHome;
        const char* xdgData;
        const char* xdgConfig;
        const char* data;
        const char* config;
    } cases[] = {
        { nullptr, nullptr, nullptr, "home/.local/share/Lumvio", "home/.config/Lumvio" },
        { nullptr, "xdata/", "xconfig", "xdata/Lumvio", "xconfig/Lumvio" },
        { "lumvio/", "xdata", "xconfig", "lumvio", "lumvio" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        const auto set = [this](const char* name, const char* value) {
            if (value)
                qputenv(name, Path(value).toUtf8());
            else
                qunsetenv(name);
        };
        set("LUMVIO_HOME", c.lumvioHome);
        set("XDG_DATA_HOME", c.xdgData);
        set("XDG_CONFIG_HOME", c.xdgConfig);

        // The cases run in one process, so a folder remembered from an earlier call would fail the
        // next case. The lookup itself creates the folder; the test never does.
        EXPECT_EQ(Folders::DataFolder(), Path(c.data));
        EXPECT_TRUE(QFileInfo(Path(c.data)).isDir());
        EXPECT_EQ(Folders::ConfigFolder(), Path(c.config));
        EXPECT_TRUE(QFileInfo(Path(c.config)).isDir());
    }
}

TEST_F(FoldersTest, RelativeXdgFolder_IsIgnored)
{
    // A relative path would depend on the current directory, so the default under HOME applies.
    qputenv("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(Folders::ConfigFolder(), Path("home/.config/Lumvio"));
}

TEST_F(FoldersTest, DocumentsFolder_IsTheDesktopDocumentsFolder)
{
    EXPECT_EQ(Folders::DocumentsFolder(), Path("home/Documents"));

    // With no user-dirs.dirs file the answer is Documents under HOME. Once the file exists, its
    // entry decides and $HOME in it is expanded, giving home/Papers.
    qputenv("XDG_CONFIG_HOME", Path("config").toUtf8());
    QDir().mkpath(Path("config"));
    QFile dirs(Path("config/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    // Closing flushes the text to disk before the next lookup reads it.
    dirs.close();
    EXPECT_EQ(Folders::DocumentsFolder(), Path("home/Papers"));
}

TEST_F(FoldersTest, ProgramFolder_IsTheFolderOfTheRunningProgram)
{
    EXPECT_EQ(Folders::ProgramFolder(), QFileInfo(LUMVIO_TEST_TOOLS).canonicalFilePath());
    EXPECT_TRUE(QFileInfo::exists(Folders::ProgramFolder() + "/libLumvioBase.so"));
}
