/*
 * Checks how episode files are named, moved and copied: an existing file is never replaced, and a
 * move that fails leaves its source where it was. Most tests work in a source and a target folder
 * below one temporary folder. MoveIntoFolder normally renames, so a replaced rename function that
 * returns an error number forces the copying path; that function is shared by the whole process
 * and is put back after each test. The last test needs no such function, as it moves to a real
 * second mount.
 */
#include "items/EpisodeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed assertion here leaves only this helper and marks the test as failed; the test
    // itself goes on. The file is closed, and its bytes written out, when the helper returns.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write(bytes);
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    // The text for a missing file keeps it apart from one that exists and is empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Files of the folder, hidden ones too.
QStringList Entries(const QString& folder)
{
    // Listing hidden files as well lets the tests notice a temporary copy whose name begins with a
    // dot.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

class EpisodeFiles_ : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_sSource = m_dir.path() + QStringLiteral("/source");
        m_sTarget = m_dir.path() + QStringLiteral("/target");
        QDir().mkpath(m_sSource);
        QDir().mkpath(m_sTarget);
    }
    // Without this, the next test would still run with the replaced rename.
    void TearDown() override { EpisodeFiles::SetRenameFunction(nullptr); }

    // Every rename crosses file systems, as between two mounts.
    void ForceOtherFileSystem()
    {
        // EXDEV is the error that rename gives between two mounts. The function moves nothing
        // itself, so the file can only arrive by being copied.
        EpisodeFiles::SetRenameFunction([](const QString&, const QString&) { return EXDEV; });
    }

    QTemporaryDir m_dir;
    QString m_sSource;
    QString m_sTarget;
};

} // namespace

TEST_F(EpisodeFiles_, FreeName_NumbersBeforeTheExtensionAndNeverReplaces)
{
    const struct {
        const char* name;
        QStringList present;
        const char* expected;
    } cases[] = {
        { "show.mp3", {}, "show.mp3" },
        { "show.mp3", { "show.mp3" }, "show(2).mp3" },
        { "show.mp3", { "show.mp3", "show(2).mp3" }, "show(3).mp3" },
        { "show", { "show" }, "show(2)" },
        { "show.tar.gz", { "show.tar.gz" }, "show.tar(2).gz" },
        { ".mp3", { ".mp3" }, ".mp3(2)" },
    };
    // Each pass has a fresh folder holding just the files listed. The number goes before the last
    // dot, so show.tar.gz becomes show.tar(2).gz. A dot at the very beginning starts no extension,
    // so .mp3 becomes .mp3(2).
    for (const auto& c : cases) {
        QTemporaryDir folder;
        for (const QString& name : c.present)
            Write(folder.path() + u'/' + name, "x");
        EXPECT_EQ(EpisodeFiles::FreeName(folder.path(), QString::fromUtf8(c.name)),
            QString::fromUtf8(c.expected))
            << c.name;
    }
}

TEST_F(EpisodeFiles_, FreeName_LongNamesKeepTheirExtensionWithin255Bytes)
{
    // This letter takes two bytes in UTF-8, so the name has 304 characters but 604 bytes. The
    // limit is in bytes: with four for .mp3, 251 are left, enough for 125 such letters.
    const QString longName = QString(300, u'\u00E9') + QStringLiteral(".mp3");
    const QString fitted = EpisodeFiles::FitFileName(longName);
    EXPECT_TRUE(fitted.endsWith(QStringLiteral(".mp3")));
    EXPECT_LE(fitted.toUtf8().size(), 255);

    // With the fitted name taken, the number needs three more bytes. A name of 254 bytes would
    // grow to 257, so it has to be shortened again before "(2)" is added.
    Write(m_sTarget + u'/' + fitted, "taken");
    const QString numbered = EpisodeFiles::FreeName(m_sTarget, longName);
    EXPECT_TRUE(numbered.endsWith(QStringLiteral("(2).mp3"))) << qPrintable(numbered);
    EXPECT_LE(numbered.toUtf8().size(), 255);
}

TEST_F(EpisodeFiles_, NameFromText_OneSafeName)
{
    const struct {
        QString text;
        QString name;
    } cases[] = {
        { "Talk: A/B?", "Talk  A B" },
        { "News...", "News" },
        { "News. ", "News." },
        { "...", "" },
    };
    // The dots at the end of "News..." are cut, but "News. " loses only its blank and keeps the
    // dot before it. Nothing is left of "...", and the empty result leaves it to the caller to
    // find a name.
    for (const auto& c : cases)
        EXPECT_EQ(EpisodeFiles::NameFromText(c.text), c.name) << c.text.toStdString();

    // For these only the rules are checked, not the exact name: one safe name, no dot in front, at
    // most 255 bytes. They cover climbing paths, a hidden name, control characters and 400
    // letters.
    for (const QString& unsafe : { QStringLiteral("../../x"), QStringLiteral(".hidden"),
             QStringLiteral("a\x01b\nc\td"), QString(400, u'x') }) {
        const QString name = EpisodeFiles::NameFromText(unsafe);
        EXPECT_TRUE(EpisodeFiles::IsOneSafeName(name)) << unsafe.toStdString();
        EXPECT_FALSE(name.startsWith(u'.'));
        EXPECT_LE(name.toUtf8().size(), 255);
    }
}

TEST_F(EpisodeFiles_, Move_OneFileSystem_TakesAFreeNameAndKeepsTheOtherFile)
{
    Write(m_sSource + QStringLiteral("/show.mp3"), "new");
    Write(m_sTarget + QStringLiteral("/show.mp3"), "old");
    const QString moved
        = EpisodeFiles::MoveIntoFolder(m_sSource + QStringLiteral("/show.mp3"), m_sTarget);
    EXPECT_EQ(moved, "show(2).mp3");
    EXPECT_EQ(Read(m_sTarget + QStringLiteral("/show.mp3")), "old");
    EXPECT_EQ(Read(m_sTarget + QStringLiteral("/show(2).mp3")), "new");
    EXPECT_TRUE(Entries(m_sSource).isEmpty());

    // A name without "." is numbered too, never replacing.
    Write(m_sSource + QStringLiteral("/show"), "bare");
    Write(m_sTarget + QStringLiteral("/show"), "other");
    EXPECT_EQ(
        EpisodeFiles::MoveIntoFolder(m_sSource + QStringLiteral("/show"), m_sTarget), "show(2)");
    EXPECT_EQ(Read(m_sTarget + QStringLiteral("/show")), "other");
    EXPECT_EQ(Read(m_sTarget + QStringLiteral("/show(2)")), "bare");
}

TEST_F(EpisodeFiles_, Move_SameFile_MovesNothing)
{
    Write(m_sTarget + QStringLiteral("/show.mp3"), "same");
    // The file is already in the target folder. Looking for a free name would find show.mp3 taken
    // by the file itself and rename it to show(2).mp3 for nothing.
    EXPECT_EQ(EpisodeFiles::MoveIntoFolder(m_sTarget + QStringLiteral("/show.mp3"), m_sTarget),
        "show.mp3");
    EXPECT_EQ(Entries(m_sTarget), QStringList { "show.mp3" });
}

TEST_F(EpisodeFiles_, Move_AcrossFileSystems_CopiesInChunksThenDeletesTheSource)
{
    ForceOtherFileSystem();
    // The 17 extra bytes make the last chunk a short one.
    QByteArray bytes(3 * 1024 * 1024 + 17, '\0');
    // As 7 is odd, the values repeat only after 256 bytes, so a shifted or missing piece is likely
    // to show in the comparison.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    Write(m_sSource + QStringLiteral("/big.mp3"), bytes);
    Write(m_sTarget + QStringLiteral("/big.mp3"), "old");
    QList<qint64> seen;
    // The empty third argument asks for no other name, so the file keeps its own apart from the
    // number.
    const QString moved = EpisodeFiles::MoveIntoFolder(m_sSource + QStringLiteral("/big.mp3"),
        m_sTarget, QString(), [&seen](qint64 copied, qint64 total) {
            EXPECT_EQ(total, 3 * 1024 * 1024 + 17);
            seen.append(copied);
        });
    EXPECT_EQ(moved, "big(2).mp3");
    EXPECT_EQ(Read(m_sTarget + QStringLiteral("/big(2).mp3")), bytes);
    EXPECT_EQ(Read(m_sTarget + QStringLiteral("/big.mp3")), "old");
    EXPECT_TRUE(Entries(m_sSource).isEmpty());
    // "(" sorts before ".", which puts the numbered file first.
    EXPECT_EQ(Entries(m_sTarget), (QStringList { "big(2).mp3", "big.mp3" })) << "no temporary left";
    // Three chunks of one MiB and the rest of 17 bytes make four reports; smaller chunks would
    // make more. The last report has to equal the full size.
    ASSERT_GE(seen.size(), 4) << "one report per chunk";
    EXPECT_EQ(seen.back(), bytes.size());
}

TEST_F(EpisodeFiles_, Move_FailedCopy_LeavesTheSourceAndNoTrace)
{
    ForceOtherFileSystem();
    Write(m_sSource + QStringLiteral("/show.mp3"), QByteArray(4096, 'a'));
    // The temporary copy disappears while it is written, so it cannot be put in place.
    const QString moved = EpisodeFiles::MoveIntoFolder(
        m_sSource + QStringLiteral("/show.mp3"), m_sTarget, QString(), [this](qint64, qint64) {
            // The progress function is called while the copy still has its temporary name, and
            // deletes whatever is in the target folder at that moment.
            for (const QString& entry : Entries(m_sTarget))
                QFile::remove(m_sTarget + u'/' + entry);
        });
    EXPECT_TRUE(moved.isEmpty());
    // The source may be deleted only when the copy is in place under its final name, so here it
    // must still be whole.
    EXPECT_EQ(Read(m_sSource + QStringLiteral("/show.mp3")), QByteArray(4096, 'a'));
    EXPECT_TRUE(Entries(m_sTarget).isEmpty());

    // Any other rename failure moves nothing either.
    EpisodeFiles::SetRenameFunction([](const QString&, const QString&) { return EACCES; });
    EXPECT_TRUE(
        EpisodeFiles::MoveIntoFolder(m_sSource + QStringLiteral("/show.mp3"), m_sTarget).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(m_sSource + QStringLiteral("/show.mp3")));
}

TEST_F(EpisodeFiles_, Move_SymbolicLinksAndFoldersAreNotFollowed)
{
    Write(m_dir.path() + QStringLiteral("/outside.mp3"), "outside");
    ASSERT_TRUE(QFile::link(
        m_dir.path() + QStringLiteral("/outside.mp3"), m_sSource + QStringLiteral("/link.mp3")));
    // Three things have to hold: no name comes back, the link is still a link, and the file it
    // points to is untouched.
    EXPECT_TRUE(
        EpisodeFiles::MoveIntoFolder(m_sSource + QStringLiteral("/link.mp3"), m_sTarget).isEmpty());
    EXPECT_TRUE(QFileInfo(m_sSource + QStringLiteral("/link.mp3")).isSymLink());
    EXPECT_EQ(Read(m_dir.path() + QStringLiteral("/outside.mp3")), "outside");
    EXPECT_TRUE(Entries(m_sTarget).isEmpty());

    // A file where the folder should be: nothing moves.
    Write(m_sSource + QStringLiteral("/show.mp3"), "x");
    Write(m_dir.path() + QStringLiteral("/notafolder"), "file");
    EXPECT_TRUE(EpisodeFiles::MoveIntoFolder(
        m_sSource + QStringLiteral("/show.mp3"), m_dir.path() + QStringLiteral("/notafolder"))
                    .isEmpty());
    EXPECT_TRUE(QFileInfo::exists(m_sSource + QStringLiteral("/show.mp3")));
}

TEST_F(EpisodeFiles_, Copy_KeepsTheSourceAndNumbersTheCopy)
{
    Write(m_sSource + QStringLiteral("/show.mp3"), "episode");
    EXPECT_EQ(EpisodeFiles::CopyIntoFolder(m_sSource + QStringLiteral("/show.mp3"), m_sTarget),
        "show.mp3");
    // The second call asks for the name outright, but the first copy already has it, so the number
    // is added all the same.
    EXPECT_EQ(EpisodeFiles::CopyIntoFolder(
                  m_sSource + QStringLiteral("/show.mp3"), m_sTarget, QStringLiteral("show.mp3")),
        "show(2).mp3");
    EXPECT_EQ(Read(m_sSource + QStringLiteral("/show.mp3")), "episode");
    EXPECT_EQ(Read(m_sTarget + QStringLiteral("/show(2).mp3")), "episode");
}

TEST_F(EpisodeFiles_, Move_ToATmpfsMount_CopiesAcrossForReal)
{
    QTemporaryDir other(QStringLiteral("/dev/shm/lumvio-episodes-XXXXXX"));
    // On one and the same device a plain rename would succeed and the test would say nothing about
    // copying, so it is skipped then, as it is when the folder cannot be made.
    if (!other.isValid() || QStorageInfo(other.path()).device() == QStorageInfo(m_sSource).device())
        GTEST_SKIP() << "no second mount for a real cross-device move";
    Write(m_sSource + QStringLiteral("/show.mp3"), "across");
    Write(other.path() + QStringLiteral("/show.mp3"), "there");
    // The rename function is not replaced here, so the copy starts from the system's own error.
    EXPECT_EQ(EpisodeFiles::MoveIntoFolder(m_sSource + QStringLiteral("/show.mp3"), other.path()),
        "show(2).mp3");
    EXPECT_EQ(Read(other.path() + QStringLiteral("/show(2).mp3")), "across");
    EXPECT_EQ(Read(other.path() + QStringLiteral("/show.mp3")), "there");
    EXPECT_TRUE(Entries(m_sSource).isEmpty());
    // Hidden files count too, so two entries mean the old file, the new one and no temporary copy.
    EXPECT_EQ(Entries(other.path()).size(), 2);
}
