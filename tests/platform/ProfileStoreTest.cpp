/*
 * Checks ProfileStore against a real INI file, through static calls that take a section name and
 * an entry name. The fixture points LUMVIO_HOME at a temporary folder before each test, so the
 * calls of one test share a single Lumvio.ini and nothing passes on to the next test. What is
 * written is read back through the store, or through a plain QFile or a second QSettings where the
 * file itself matters. Because the environment variable belongs to the whole process, two of these
 * tests cannot run side by side in one process.
 */
#include "platform/ProfileStore.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <thread>
#include <vector>

namespace {

// Each test keeps its profile in a folder of its own.
class ProfileStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        // Must be read before the next line replaces it, since TearDown puts this value back.
        m_savedHome = qgetenv("LUMVIO_HOME");
        qputenv("LUMVIO_HOME", m_tmp.path().toUtf8());
    }
    void TearDown() override { qputenv("LUMVIO_HOME", m_savedHome); }

    // As a member the folder outlives TearDown and is deleted with the fixture, after the variable
    // no longer names it.
    QTemporaryDir m_tmp;
    QByteArray m_savedHome;
};

} // namespace

TEST_F(ProfileStoreTest, Values_ReadBackAsWrittenFromTheFileInTheConfigFolder)
{
    EXPECT_EQ(ProfileStore::FilePath(), m_tmp.path() + "/Lumvio.ini");
    // Each text holds something the INI format of QSettings treats specially: bare commas make a
    // list, outer blanks are trimmed, "@" opens a typed value and ";" starts a comment.
    const QString texts[] = { "plain", "a, b, c", "  leading and trailing  ", "@ByteArray(x)",
        "\"quoted\"", "two\nlines", "semi;colon=equals", "Grüße \u263A", "" };
    for (const QString& text : texts) {
        ASSERT_TRUE(ProfileStore::WriteProfileString("Texts", "Value", text));
        // The default differs from every text, so a lost value shows. For the empty text this also
        // proves that a stored "" is not taken for a missing entry.
        EXPECT_EQ(ProfileStore::GetProfileString("Texts", "Value", "default"), text);
    }

    EXPECT_TRUE(ProfileStore::WriteProfileInt("Numbers", "Negative", -42));
    EXPECT_EQ(ProfileStore::GetProfileInt("Numbers", "Negative", 7), -42);
    // Numbers are kept as readable text, so an entry written as an int can be read as a string
    // too.
    EXPECT_EQ(ProfileStore::GetProfileString("Numbers", "Negative"), "-42");
    EXPECT_EQ(ProfileStore::GetProfileInt("Numbers", "Missing", 7), 7);
    EXPECT_TRUE(ProfileStore::WriteProfileString("Numbers", "Word", "many"));
    // Text that is no number yields the default 7, just as a missing entry does.
    EXPECT_EQ(ProfileStore::GetProfileInt("Numbers", "Word", 7), 7);
    EXPECT_EQ(ProfileStore::GetProfileString("Numbers", "Missing", "default"), "default");

    // The length is given because the data starts with a zero byte, where a constructor without it
    // would stop: 3 bytes, 10 for " placement" and a final zero make 14.
    const QByteArray binary("\x00\x01\xff placement\x00", 14);
    EXPECT_TRUE(ProfileStore::WriteProfileBinary("Placement", "Full", binary));
    EXPECT_EQ(ProfileStore::GetProfileBinary("Placement", "Full"), binary);
    EXPECT_TRUE(ProfileStore::GetProfileBinary("Placement", "Missing").isEmpty());
}

TEST_F(ProfileStoreTest, SectionAndEntryNames_KeepSlashesBackslashesBlanksAndPercents)
{
    // Three of these differ only in how the separator is spelled, and QSettings has its own use
    // for "/", "\\", percent escapes and the group "General". Each must remain a section of its
    // own.
    const QString sections[] = { "Software\\Lumvio\\Lumvio", "Software/Lumvio/Lumvio",
        "Software%5CLumvio%5CLumvio", "General", "With blank" };
    const QStringList entries = { "Window Placement", "a\\b", "a/b", "a%2Fb", "100%" };
    for (const QString& section : sections) {
        // All 25 values are written before the first is read, and each holds its own section and
        // entry. Two names that fell together would therefore show up as a wrong value.
        for (const QString& entry : entries)
            ASSERT_TRUE(ProfileStore::WriteProfileString(section, entry, section + "|" + entry));
    }
    for (const QString& section : sections) {
        EXPECT_TRUE(ProfileStore::HasSection(section)) << section.toStdString();
        for (const QString& entry : entries)
            EXPECT_EQ(ProfileStore::GetProfileString(section, entry), section + "|" + entry);
        QStringList stored = ProfileStore::GetEntries(section);
        // Both lists are sorted, so the order in which GetEntries returns names is left open.
        stored.sort();
        QStringList expected = entries;
        expected.sort();
        EXPECT_EQ(stored, expected) << section.toStdString();
    }
    // A section name counts as a whole: the front part of a longer name is not a section.
    EXPECT_FALSE(ProfileStore::HasSection("Software"));
    EXPECT_FALSE(ProfileStore::HasSection("Software\\Lumvio"));
}

TEST_F(ProfileStoreTest, Deleting_RemovesOnlyWhatWasNamed)
{
    ProfileStore::WriteProfileString("Users", "First", "a");
    ProfileStore::WriteProfileString("Users", "Second", "b");
    // Shares its beginning with "Users" but must survive the deletion of that section below.
    ProfileStore::WriteProfileString("Users\\Old", "First", "c");

    EXPECT_TRUE(ProfileStore::DeleteEntry("Users", "First"));
    EXPECT_EQ(ProfileStore::GetEntries("Users"), QStringList { "Second" });
    // Deleting an entry that does not exist counts as success.
    EXPECT_TRUE(ProfileStore::DeleteEntry("Users", "NotThere"));

    EXPECT_TRUE(ProfileStore::DeleteSection("Users"));
    EXPECT_FALSE(ProfileStore::HasSection("Users"));
    EXPECT_EQ(ProfileStore::GetProfileString("Users\\Old", "First"), "c");
}

TEST_F(ProfileStoreTest, Writes_AreOnDiskAtOnceAndOutsideWritesAreSeen)
{
    ASSERT_TRUE(ProfileStore::WriteProfileString("Software\\Lumvio\\Lumvio", "UseGecko", "1"));
    // Read past the store and without any flush in between, so the write must have reached the
    // disk by the time it returned.
    QFile file(ProfileStore::FilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray onDisk = file.readAll();
    EXPECT_TRUE(onDisk.contains("UseGecko=1")) << onDisk.constData();

    {
        QSettings other(ProfileStore::FilePath(), QSettings::IniFormat);
        other.setValue("Outside/Entry", "from another writer");
        // Writes the value out before the store is asked again, which must then not answer from an
        // older state.
        other.sync();
    }
    EXPECT_EQ(ProfileStore::GetProfileString("Outside", "Entry"), "from another writer");
}

TEST_F(ProfileStoreTest, ConcurrentWriters_LoseNothing)
{
    // Four threads with 20 writes each share one file though each has its own section. A writer
    // that saved an outdated copy of the file would wipe out entries of the others, and a count
    // below 20 would show it.
    constexpr int kThreads = 4;
    constexpr int kWrites = 20;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < kWrites; ++i)
                ProfileStore::WriteProfileInt(QString("Thread %1").arg(t), QString::number(i), i);
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(ProfileStore::GetEntries(QString("Thread %1").arg(t)).size(), kWrites);
        EXPECT_EQ(ProfileStore::GetProfileInt(QString("Thread %1").arg(t), "19", -1), 19);
    }
}

// An empty section or entry name makes a write fail and a read return the default, so nothing is
// stored under a name that could not be found again.
TEST_F(ProfileStoreTest, EmptyNames_AreRefused)
{
    EXPECT_FALSE(ProfileStore::WriteProfileString("", "Entry", "x"));
    EXPECT_FALSE(ProfileStore::WriteProfileString("Section", "", "x"));
    EXPECT_EQ(ProfileStore::GetProfileString("", "Entry", "default"), "default");
    EXPECT_FALSE(ProfileStore::HasSection(""));
}
