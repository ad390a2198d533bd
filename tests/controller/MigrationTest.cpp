/*
 * Starts the controller on settings and record files such as an older version leaves behind, and
 * checks what the start converts, resets or leaves alone. Everything older is written before
 * StartController, because the stored version is compared and the files are converted during the
 * start. A table goes through the version limits; the later tests damage the older file or imitate
 * a start that was cut off, then start on it and count the stored GUIDs. The older stores have
 * plain names such as "Bins", the converted ones end in ".54".
 */
#include "ControllerTestSupport.h"

#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "platform/Folders.h"
#include "platform/ProfileStore.h"

#include <QFileInfo>

namespace {

const QString Positions = QString::fromLatin1(ProfileStore::WindowPositionsSection);
const QString OldSound = QStringLiteral("/old/sound.wav");

class MigrationTest : public ControllerTest {
protected:
    // Tree records of an older version: two folders (the first id twice) and a channel.
    void WriteOlderStores()
    {
        // The repeated id 120 checks that the first record wins. Folder 121 lies in 120 and
        // channel 130 in 121, so the parent links must survive within a store and from one store
        // to the other.
        StoreNodes(QStringLiteral("Bins"),
            { { 120, -1, 0, "Old folder" }, { 121, 120, 0, "Inner" },
                { 120, -1, 0, "Second 120" } },
            RELATION_TREENODE);
        StoreNodes(QStringLiteral("Channels"),
            { { 130, 121, 1, "Old feed", "http://old.example/feed" } }, RELATION_TREENODE);
    }

    // What an older start left behind, before this version starts.
    void SetOlderState(const QString& version)
    {
        // The switches are all on and the sounds point to an old path, so whatever the start
        // resets differs from what was set here.
        SetText(Setting::LastReconfiguredVersion, version);
        SetBool(Setting::WelcomeDone, 1);
        SetBool(Setting::DownloadedEpsBinEnabled, 1);
        SetBool(Setting::RatedEpsBinEnabled, 1);
        SetText(Setting::NotifFile, OldSound);
        SetText(Setting::NotifSoundAtDownload, OldSound);
        SetText(Setting::NotifSoundAtNewEpisode, OldSound);
        ProfileStore::WriteProfileString(Positions, QStringLiteral("Full"), QStringLiteral("1,2"));
    }

    int CountStored(const QString& store, const QString& guid)
    {
        // Counts repeats as well, so a record written twice gives 2, where a mere lookup would not
        // notice.
        return int(StoredGUIDs(store).count(guid));
    }

    void TearDown() override
    {
        // Removes the entry SetOlderState wrote, so a case that keeps the positions does not leave
        // them to the next test.
        ProfileStore::DeleteSection(Positions);
        ControllerTest::TearDown();
    }
};

struct MigrationCase {
    const char* name;
    const char* version;
    // Whether the older stores are written before the start.
    bool olderFiles;
    int firstRun;
    int firstUpdateRun;
    // The expected WelcomeDone after the start; 0 means the start turned it off.
    int welcome;
    // The expected value of both episode bin settings, which start as 1.
    int episodeBins;
    // Whether the older stores must be read into the new ones and then deleted.
    bool converted;
    bool soundsReset;
    // Whether the saved window positions must be gone after the start.
    bool positionsDropped;
};

class MigrationTableTest : public MigrationTest,
                           public ::testing::WithParamInterface<MigrationCase> { };

TEST_P(MigrationTableTest, VersionDecidesWhatIsBroughtUpToDate)
{
    const MigrationCase& c = GetParam();
    SetOlderState(QString::fromLatin1(c.version));
    if (c.olderFiles)
        WriteOlderStores();
    StartController();

    EXPECT_EQ(MainResourcesCtrl::IsThisFirstRun(), c.firstRun);
    EXPECT_EQ(MainResourcesCtrl::IsThisFirstUpdateRun(), c.firstUpdateRun);
    EXPECT_EQ(Preferences::GetCurrentPreferencesBoolValue(Setting::WelcomeDone), c.welcome);
    EXPECT_EQ(Preferences::GetCurrentPreferencesBoolValue(Setting::DownloadedEpsBinEnabled),
        c.episodeBins);
    EXPECT_EQ(
        Preferences::GetCurrentPreferencesBoolValue(Setting::RatedEpsBinEnabled), c.episodeBins);
    // Holds for each row: an empty, an older and even a newer version all end as the running one.
    EXPECT_EQ(Text(Setting::LastReconfiguredVersion), "1.0");
    EXPECT_EQ(ProfileStore::GetEntries(Positions).isEmpty(), c.positionsDropped);
    EXPECT_TRUE(m_pBoxes->AskedBoxes().isEmpty());

    const QString sounds = Folders::ProgramFolder() + QStringLiteral("/SoundNotification/");
    if (c.soundsReset) {
        EXPECT_EQ(Text(Setting::NotifFile), sounds + "PopupNotifier.wav");
        EXPECT_EQ(Text(Setting::NotifSoundAtDownload), sounds + "DownloadFinishes.wav");
        EXPECT_EQ(Text(Setting::NotifSoundAtNewEpisode), sounds + "NewEpisode.wav");
        // The sounds are made at build, beside the program.
        for (int setting :
            { Setting::NotifFile, Setting::NotifSoundAtDownload, Setting::NotifSoundAtNewEpisode })
            EXPECT_GT(QFileInfo(Text(setting)).size(), 1000) << qPrintable(Text(setting));
    } else {
        EXPECT_EQ(Text(Setting::NotifFile), OldSound);
    }

    // Without older stores there are no converted records to look at.
    if (!c.olderFiles)
        return;
    // The older file goes exactly when its records were converted; otherwise it stays on disk
    // untouched by the start.
    EXPECT_EQ(QFileInfo::exists(StorePath("Bins")), !c.converted);
    EXPECT_EQ(QFileInfo::exists(StorePath("Channels")), !c.converted);
    BinItem* folder = MainResourcesCtrl::GetBin_wID(120);
    if (!c.converted) {
        // A store that is not converted is not loaded either: its folders do not appear in the
        // tree.
        EXPECT_EQ(folder, nullptr);
        return;
    }
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->GetTreeItemCaption(), "Old folder");
    // The older record had the type 0; the conversion gives it the type of a bin.
    EXPECT_EQ(folder->GetTreeItemType(), TREETYPE_BIN);
    EXPECT_EQ(MainResourcesCtrl::GetBin_wID(121)->GetParentFocusableID(), 120);
    ChannelItem* channel = MainResourcesCtrl::DoesPodcastExist("http://old.example/feed");
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->GetParentFocusableID(), 121);
    // Two older records had the id 120. One was stored, and the caption above shows it was the
    // first.
    EXPECT_EQ(CountStored("Bins.54", "R7_G120"), 1);
}

// Conversion stops somewhere between 0.99.1 and 0.99.8, while the dropped positions and the bins
// turned off already end between 0.91 and 0.99.1. An empty version is a first run, not an update,
// and keeps WelcomeDone. 2.0 counts as an update though it is newer: sounds are reset and the bins
// turned off, but nothing is converted.
INSTANTIATE_TEST_SUITE_P(Migration, MigrationTableTest,
    ::testing::Values(MigrationCase { "Fresh", "", false, 1, 0, 1, 1, false, true, false },
        MigrationCase { "From0_91", "0.91", true, 0, 1, 0, 0, true, true, true },
        MigrationCase { "From0_99_1", "0.99.1", true, 0, 1, 0, 1, true, true, false },
        MigrationCase { "From0_99_8", "0.99.8", true, 0, 1, 0, 1, false, true, false },
        MigrationCase { "Current1_0", "1.0", true, 0, 0, 1, 1, false, false, false },
        MigrationCase { "Newer2_0", "2.0", true, 0, 1, 0, 0, true, true, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MigrationTest, FreshStart_BaseFolderInTheDocumentsFolderWithItsPartialDownloads)
{
    // An empty base folder is what makes the start choose and create one.
    SetText(Setting::DownloadBase, QString());
    // Only the last level is made: the documents folder itself must be there.
    ASSERT_TRUE(QDir().mkpath(Folders::DocumentsFolder()));
    // Read before the start, to show afterwards that the start left it as it was.
    const QString drive = Text(Setting::FreeSpaceCheckHardDrive);
    StartController();
    const QString base = Folders::DocumentsFolder() + QStringLiteral("/My Lumvio Downloads");
    EXPECT_EQ(Text(Setting::DownloadBase), base);
    EXPECT_TRUE(QFileInfo(base).isDir());
    EXPECT_TRUE(QFileInfo(base + QStringLiteral("/Incomplete Downloads")).isDir());
    // No drive letter is taken from the program's path.
    EXPECT_EQ(Text(Setting::FreeSpaceCheckHardDrive), drive);
}

// A record the reader cannot take stops the conversion of its store: the older file stays,
// the user hears of it once, the version stays old, and the next start converts again
// without writing a record twice.
TEST_F(MigrationTest, ConversionCutShort_OlderFileKeptToldAndRetried_NothingConvertedTwice)
{
    SetOlderState(QStringLiteral("0.91"));
    QList<StoredNode> nodes;
    for (int i = 0; i < 6; ++i)
        nodes.append({ 140 + i, -1, 0, QStringLiteral("Folder %1").arg(i) });
    StoreNodes(QStringLiteral("Bins"), nodes, RELATION_TREENODE);
    // The undamaged bytes are kept to repair the file later in the test.
    const QByteArray whole = FileBytes(StorePath("Bins"));
    // The fourth record's slot header is broken.
    QByteArray damaged = whole;
    qsizetype fourth = -1;
    // Each search begins one byte behind the last hit, so four passes end at the fourth slot
    // header.
    for (int n = 0; n < 4; ++n)
        fourth = whole.indexOf("[2:", fourth + 1);
    ASSERT_GT(fourth, 0);
    // XOR with a value other than zero changes each of the six bytes and keeps the length, so the
    // other records stay where they were.
    for (qsizetype i = fourth; i < fourth + 6; ++i)
        damaged[i] = char(damaged[i] ^ 0x5A);
    WriteFileBytes(StorePath("Bins"), damaged);

    StartController();
    EXPECT_TRUE(QFileInfo::exists(StorePath("Bins")));
    // Keeping the old version is what makes the next start try the conversion again.
    EXPECT_EQ(Text(Setting::LastReconfiguredVersion), "0.91");
    ASSERT_EQ(m_pBoxes->AskedBoxes().size(), 1);
    EXPECT_TRUE(m_pBoxes->AskedBoxes()[0].text.contains("could not convert"));
    // Records ahead of the damaged one are converted and usable, although the store as a whole is
    // not finished.
    EXPECT_NE(MainResourcesCtrl::GetBin_wID(140), nullptr);
    // Taken as a measure for the next start, which meets the same damage and must add no record.
    const int convertedFirst = int(StoredGUIDs("Bins.54").size());

    Restart();
    EXPECT_EQ(int(StoredGUIDs("Bins.54").size()), convertedFirst);
    EXPECT_EQ(Text(Setting::LastReconfiguredVersion), "0.91");

    // With the older file readable again, the rest is converted and the file goes.
    WriteFileBytes(StorePath("Bins"), whole);
    // This start finds the first folders already converted and has to add just the missing ones.
    Restart();
    EXPECT_FALSE(QFileInfo::exists(StorePath("Bins")));
    EXPECT_EQ(Text(Setting::LastReconfiguredVersion), "1.0");
    for (int i = 0; i < 6; ++i) {
        const QString guid = QStringLiteral("R7_G%1").arg(140 + i);
        // Covers both halves: the folders from the first start are not doubled, and those behind
        // the damage are no longer missing.
        EXPECT_EQ(CountStored("Bins.54", guid), 1) << qPrintable(guid);
        EXPECT_NE(MainResourcesCtrl::GetBin_wID(140 + i), nullptr) << i;
    }
}

// A start killed after writing some converted records but before the older file went.
TEST_F(MigrationTest, KilledBeforeTheOlderFileWent_RestConverted_NothingConvertedTwice)
{
    SetOlderState(QStringLiteral("0.91"));
    WriteOlderStores();
    // The new store already holds folder 120 while both older files are still there, the state a
    // start leaves when it is killed halfway.
    StoreNodes(QStringLiteral("Bins.54"), { { 120, -1, TREETYPE_BIN, "Old folder" } });
    StartController();
    EXPECT_FALSE(QFileInfo::exists(StorePath("Bins")));
    EXPECT_FALSE(QFileInfo::exists(StorePath("Channels")));
    // The id 120 now occurs three times in the input, twice in the older store and once in the new
    // one, and must still end as one record.
    EXPECT_EQ(CountStored("Bins.54", "R7_G120"), 1);
    EXPECT_EQ(CountStored("Bins.54", "R7_G121"), 1);
    EXPECT_EQ(CountStored("Channels.54", "R7_G130"), 1);
    // Folder 121 is converted in this start but its parent came from the earlier one, and the link
    // between them must hold.
    EXPECT_EQ(MainResourcesCtrl::GetBin_wID(121)->GetParentFocusableID(), 120);
}

} // namespace
