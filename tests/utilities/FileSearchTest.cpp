/*
 * Runs CFileFinder against a real folder tree that the fixture builds in a temporary directory for
 * each test. Found turns the results into paths relative to the root and keeps their order, so the
 * comparisons check order as well as content. A finder adds new hits to those of earlier searches,
 * which is why tests either clear it, take a new one or expect a running total. The later tests
 * cover attribute, text and time filters, the callback codes, stopping from the callback and the
 * text search itself.
 */
#include "utilities/CFileFinder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A failed ASSERT_TRUE leaves only this function, not the caller, and needs a void return type.
// The file is flushed and closed when QFile goes out of scope, so it is complete once Write
// returns.
void Write(const QString& path, const QByteArray& bytes = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// root: a.dll, b.txt, .hidden.dll, readonly.dll (no write permission), sub/c.dll,
// sub/deeper/d.DLL, sub/loop -> root
class FileSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_sRoot = m_dir.path() + "/root";
        QDir().mkpath(m_sRoot + "/sub/deeper");
        Write(m_sRoot + "/a.dll");
        Write(m_sRoot + "/b.txt", "Lumvio fetches podcasts");
        Write(m_sRoot + "/.hidden.dll");
        Write(m_sRoot + "/readonly.dll");
        // The permissions change only after the content is written, because Write opens the file
        // for writing and an ordinary user could not do that on a read-only file.
        QFile::setPermissions(m_sRoot + "/readonly.dll", QFile::ReadOwner | QFile::ReadGroup);
        Write(m_sRoot + "/sub/c.dll");
        Write(m_sRoot + "/sub/deeper/d.DLL");
        // The link leads from sub back to its own ancestor, so a recursive search that followed it
        // blindly would meet the same files again.
        ASSERT_TRUE(QFile::link(m_sRoot, m_sRoot + "/sub/loop"));
    }

    QStringList Found(const CFileFinder& finder) const
    {
        QStringList paths;
        // Cutting the root's length plus one also removes the slash: root/sub/c.dll becomes
        // sub/c.dll. A doubled slash in a result would stay visible as a leading slash.
        for (int i = 0; i < finder.GetFileCount(); ++i)
            paths.append(finder.GetFilePath(i).GetPath().mid(m_sRoot.size() + 1));
        return paths;
    }

    // Deletes the whole tree when the fixture is destroyed, so no test sees files left by another.
    QTemporaryDir m_dir;
    QString m_sRoot;
};

} // namespace

TEST_F(FileSearch, FindFiles_MaskWithAndWithoutSubFolders)
{
    CFileFinder finder;
    // The mask ignores case, and hidden and read-only files count as well; with 0 as the last
    // argument the search stays in the one folder.
    EXPECT_EQ(finder.FindFiles(m_sRoot, "*.DLL", 0), 3);
    EXPECT_EQ(Found(finder), QStringList({ ".hidden.dll", "a.dll", "readonly.dll" }));

    finder.RemoveAll();
    // The trailing slash on the start folder must make no difference to the paths. Five is the
    // three files of the root plus c.dll and d.DLL.
    EXPECT_EQ(finder.FindFiles(m_sRoot + "/", "*.DLL", 1), 5);
    // sub-folders first, depth first; the link back to the root is not followed again
    EXPECT_EQ(Found(finder),
        QStringList({ "sub/deeper/d.DLL", "sub/c.dll", ".hidden.dll", "a.dll", "readonly.dll" }));
}

TEST_F(FileSearch, FindFiles_PlainFoldersAreNotListedAndTotalsAccumulate)
{
    CFileFinder finder;
    EXPECT_EQ(finder.FindFiles(m_sRoot, "*.*", 0), 4);
    EXPECT_EQ(finder.FindPathItem(m_sRoot + "/sub/"), -1);
    // Only c.dll is added to the four files already held; the folder deeper and the link are not
    // listed.
    EXPECT_EQ(finder.FindFiles(m_sRoot + "/sub", "*", 0), 5); // running total
    // The root's files hold the indices 0 to 3, so c.dll is at 4. The lookup ignores case.
    EXPECT_EQ(finder.FindPathItem(m_sRoot + "/SUB/C.DLL"), 4);
    EXPECT_EQ(finder.GetSearchingFolder(), m_sRoot + "/sub/");
    // The count itself is one past the last index and gives an empty path.
    EXPECT_EQ(finder.GetFilePath(finder.GetFileCount()).GetPath(), QString());
    finder.RemoveAt(0);
    EXPECT_EQ(finder.GetFileCount(), 4);
}

TEST_F(FileSearch, Find_AttributeMaskSelectsFoldersHiddenAndReadOnly)
{
    struct Case {
        quint32 mask;
        QStringList found;
    };
    const Case cases[] = {
        { CFileFinder::FILE_ATTRIBUTE_DIRECTORY, { "sub/" } },
        { CFileFinder::FILE_ATTRIBUTE_HIDDEN, { ".hidden.dll" } },
        { CFileFinder::FILE_ATTRIBUTE_READONLY, { "readonly.dll" } },
        { CFileFinder::FILE_ATTRIBUTE_NORMAL, { "a.dll", "b.txt" } },
    };
    for (const Case& c : cases) {
        // A new finder for each mask, since hits of the previous mask would otherwise stay in the
        // list.
        CFileFinder finder;
        CFileFinder::CFindOpts options;
        options.m_sBaseFolder = m_sRoot;
        options.m_dwOptionsFlags = CFileFinder::CFindOpts::FIND_ATTRIBUTES;
        options.m_dwFileAttributes = c.mask;
        finder.Find(options);
        EXPECT_EQ(Found(finder), c.found) << c.mask;
    }
}

TEST_F(FileSearch, Find_TextAndTimeFiltersWithCallbackCodes)
{
    struct Log {
        QList<int> codes;
    } log;
    CFileFinder finder;
    // A lambda without captures converts to a plain function pointer, so the log has to travel
    // through the data pointer. It must outlive every search made with this finder.
    finder.SetCallback(
        [](CFileFinder*, int code, void* data) { static_cast<Log*>(data)->codes.append(code); },
        &log);
    CFileFinder::CFindOpts options;
    options.m_sBaseFolder = m_sRoot;
    options.m_sFileMask = "*.txt";
    options.m_dwOptionsFlags
        = CFileFinder::CFindOpts::FIND_TEXT | CFileFinder::CFindOpts::FIND_LASTWRITETIME;
    // Matches "podcasts" in b.txt: the text search ignores case and accepts part of a word.
    options.m_sFindText = "PODCAST";
    options.m_tMinModified = QDateTime::currentDateTime().addSecs(-3600);
    options.m_tMaxModified = QDateTime::currentDateTime().addSecs(3600);
    EXPECT_EQ(finder.Find(options), 1);
    EXPECT_EQ(log.codes, QList<int>({ CFileFinder::FF_FOLDER, CFileFinder::FF_FOUND }));

    // The file was written moments ago, so an upper limit half an hour back excludes it. The count
    // is still 1 because the hit of the first search remains; only the callback codes show that
    // the file was discarded this time.
    options.m_tMaxModified = QDateTime::currentDateTime().addSecs(-1800);
    log.codes.clear();
    EXPECT_EQ(finder.Find(options), 1);
    EXPECT_EQ(log.codes, QList<int>({ CFileFinder::FF_FOLDER, CFileFinder::FF_DISCARDED }));
}

TEST_F(FileSearch, StopSearch_FromCallbackEndsSearch)
{
    CFileFinder finder;
    finder.SetCallback(
        [](CFileFinder* f, int code, void*) {
            if (code == CFileFinder::FF_FOUND)
                f->StopSearch();
        },
        nullptr);
    // The file being reported when the search is stopped stays in the list, hence 1 and not 0.
    EXPECT_EQ(finder.FindFiles(m_sRoot, "*.*", 1), 1);
}

TEST_F(FileSearch, FindTextInFile_MatchAcrossChunksIgnoringCase)
{
    CFileFinder finder;
    const QString path = m_dir.filePath("long.txt");
    // The insert takes an explicit length of 11, since the text would otherwise end at its NUL
    // byte. "Needle" fills bytes 112 to 117, the end of the first chunk, and the NUL and "Text"
    // open the second.
    QByteArray bytes(1000, 'a');
    // spans the border of the first two chunks (118 bytes each); NUL bytes are dropped
    bytes.insert(112, QByteArray("Needle\0Text", 11));
    Write(path, bytes);
    EXPECT_EQ(finder.FindTextInFile(path, "needletext"), 1);
    EXPECT_EQ(finder.FindTextInFile(path, "haystack"), 0);
    // An empty search text counts as not found, and a file that cannot be opened gives the same 0
    // as a file without a match.
    EXPECT_EQ(finder.FindTextInFile(path, QString()), 0);
    EXPECT_EQ(finder.FindTextInFile(m_dir.filePath("missing"), "a"), 0);

    // Writing again truncates the file, so nothing of the long text is left. The bytes are UTF-8,
    // and case is ignored for accented letters too.
    Write(path, QStringLiteral("caf\u00C9 \u00FCber").toUtf8());
    EXPECT_EQ(finder.FindTextInFile(path, QStringLiteral("CAF\u00E9 \u00DCBER")), 1);
}
