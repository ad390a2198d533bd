/*
 * Checks how CPath takes paths and command lines apart and puts them together again. The first
 * tests work on text alone, so the paths in them need not exist; the file queries use a temporary
 * directory and the last test the running program itself. Yes and no come back as 1 and 0. A part
 * that does not exist, such as a folder index past the end, comes back as an empty string.
 */
#include "utilities/CPath.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

TEST(Path, SetPath_SplitsAbsoluteFilePath)
{
    const CPath path("/opt/Program Files/App/tool.tar.gz");
    EXPECT_EQ(path.GetDrive(), QString());
    EXPECT_EQ(path.GetDir(), "/opt/Program Files/App/");
    EXPECT_EQ(path.GetLocation(), "/opt/Program Files/App/");
    // Only the last dot separates the extension, so tool.tar.gz gives tool.tar and gz. GetExtName
    // leaves the dot out, GetExtension includes it.
    EXPECT_EQ(path.GetFileTitle(), "tool.tar");
    EXPECT_EQ(path.GetExtName(), "gz");
    EXPECT_EQ(path.GetExtension(), ".gz");
    EXPECT_EQ(path.GetFileName(), "tool.tar.gz");
    ASSERT_EQ(path.GetDirCount(), 3);
    EXPECT_EQ(path.GetDir(0), "opt");
    EXPECT_EQ(path.GetDir(2), "App");
    EXPECT_EQ(path.GetDir(3), QString());
    EXPECT_EQ(path.IsLocalPath(), 1);
    EXPECT_EQ(path.IsRelativePath(), 0);
    EXPECT_EQ(path.IsFilePath(), 1);
    EXPECT_EQ(QString(path), "/opt/Program Files/App/tool.tar.gz");
}

TEST(Path, SetPath_RelativeFolderAndHiddenNames)
{
    const CPath relative("docs/readme.txt");
    EXPECT_EQ(relative.IsRelativePath(), 1);
    EXPECT_EQ(relative.IsLocalPath(), 0);
    EXPECT_EQ(relative.GetDir(0), "docs");
    // A relative path cannot be related to another folder, so the result is empty.
    EXPECT_EQ(relative.GetRelativePath("/home"), QString());
    EXPECT_EQ(relative.GetAbsolutePath("/home/u/"), "/home/u/docs/readme.txt");
    // The two dots take away u, the single dot is dropped, and x/f.txt is appended to /home.
    EXPECT_EQ(CPath("../x/./f.txt").GetAbsolutePath("/home/u"), "/home/x/f.txt");
    // A path that is already absolute gives an empty result instead of itself, so callers have to
    // ask IsRelativePath first.
    EXPECT_EQ(CPath("/abs/f.txt").GetAbsolutePath("/home"), QString());

    // The second argument marks the path as a folder; read as a file path, the last part would be
    // split into backup and old.
    const CPath folder("/data/backup.old", 1);
    EXPECT_EQ(folder.GetDir(), "/data/backup.old/");
    EXPECT_EQ(folder.IsFilePath(), 0);
    EXPECT_EQ(folder.GetFileName(), QString());

    const CPath hidden("/home/u/.lumviorc");
    // A leading dot does not start an extension, so the whole name is the title.
    EXPECT_EQ(hidden.GetFileTitle(), ".lumviorc");
    EXPECT_EQ(hidden.GetExtName(), QString());
    EXPECT_EQ(hidden.GetFileName(), ".lumviorc");
}

TEST(Path, SetPath_CommandLineWithQuotedProgramAndSwitches)
{
    // The third argument asks for command line parsing. The quotes keep the blank inside the
    // program's path.
    CPath command("\"/opt/A B/app\" -s --x val --name \"two words\"", 0, 1);
    EXPECT_EQ(command.GetFileName(), "app");
    EXPECT_EQ(command.GetLocation(), "/opt/A B/");
    // A switch and the value after it form one argument, so -s, --x val and --name "two words" are
    // three. With 1 GetArgument returns the name without dashes, with 0 the value without quotes.
    ASSERT_EQ(command.GetArgCount(), 3);
    EXPECT_EQ(command.GetArgument(0, 1), "s");
    EXPECT_EQ(command.GetArgument(0, 0), QString());
    EXPECT_EQ(command.GetArgument(1, 1), "x");
    EXPECT_EQ(command.GetArgument(1, 0), "val");
    EXPECT_EQ(command.GetArgument(2, 0), "two words");
    EXPECT_EQ(command.GetArgument(5, 1), QString());
    // The search ignores the dashes and the case; a dash without a name matches nothing.
    EXPECT_EQ(command.FindArgument("--X"), 1);
    EXPECT_EQ(command.FindArgument("-"), -1);
    EXPECT_EQ(command.GetPath(1), "/opt/A B/app -s --x val --name \"two words\"");

    // An existing switch gets its new value in place, while an unknown one is appended, without a
    // value if that is null. Removing index 0 then takes out -s and moves the others down.
    command.AddSetArgument("x", "other");
    command.AddSetArgument("background", QString());
    command.RemoveArgument(0);
    EXPECT_EQ(command.GetArgument(), "--x other --name \"two words\" --background");
    command.SetArguments("-a 1");
    EXPECT_EQ(command.GetArgCount(), 1);
    EXPECT_EQ(command.GetPath(1, 0), "/opt/A B/app -a 1");
}

TEST(Path, SlashHelpers)
{
    // Empty stays empty, because adding a slash would turn "no path" into the root folder.
    EXPECT_EQ(CPath::AddBackSlash(QString()), QString());
    EXPECT_EQ(CPath::AddBackSlash("/a"), "/a/");
    EXPECT_EQ(CPath::AddBackSlash("/a/"), "/a/");
    EXPECT_EQ(CPath::RemoveBackSlash("/a/"), "/a");
    EXPECT_EQ(CPath::RemoveBackSlash("/a"), "/a");
}

TEST(Path, RelativePathBetweenFolders)
{
    EXPECT_EQ(CPath("/a/b/f.txt").GetRelativePath("/a"), "b/f.txt");
    // Only /a is shared, so one step leads up out of b before x/f.txt follows.
    EXPECT_EQ(CPath("/a/x/f.txt").GetRelativePath("/a/b"), "../x/f.txt");
}

TEST(Path, FileQueries_SizeTimesAndExistence)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("big.bin");
    {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The size lies above 4294967296, so a 32-bit size would wrap round to 705032704. The
        // inner block closes the file before it is queried.
        ASSERT_TRUE(file.resize(5000000000LL)); // sparse
    }
    const CPath path(name);
    EXPECT_EQ(path.ExistFile(), 1);
    EXPECT_EQ(path.ExistLocation(), 1);
    qint64 size = 0;
    EXPECT_EQ(path.GetFileSize(size), 1);
    EXPECT_EQ(size, 5000000000LL);
    QDateTime time;
    EXPECT_EQ(path.GetFileTime(time, 2), 1);
    EXPECT_LE(qAbs(time.secsTo(QDateTime::currentDateTime())), 60);
    EXPECT_EQ(path.GetFileTime(time, 0), 1);
    EXPECT_TRUE(time.isValid());

    const CPath missing(dir.filePath("missing.bin"));
    EXPECT_EQ(missing.ExistFile(), 0);
    EXPECT_EQ(missing.GetFileSize(size), 0);
    EXPECT_EQ(missing.GetFileTime(time, 1), 0);
    // The time was valid after the call above, so this shows that a failed query resets it instead
    // of leaving the old value.
    EXPECT_FALSE(time.isValid());
    // The folder exists, but a folder does not count as a file.
    EXPECT_EQ(CPath(dir.path(), 1).ExistFile(), 0);
}

TEST(Path, ProgramFileAndCommandLine)
{
    const CPath module(CPath::PATH_MODULE);
    // applicationFilePath needs a QCoreApplication object, so the program running these tests must
    // have created one.
    EXPECT_EQ(module.GetPath(), QCoreApplication::applicationFilePath());
    EXPECT_EQ(module.ExistFile(), 1);
    const CPath command(CPath::PATH_CMDLINE);
    EXPECT_EQ(command.GetFileName(), module.GetFileName());
    EXPECT_EQ(CPath(7).GetPath(), QString());
}
