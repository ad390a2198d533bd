/*
 * Checks the settings record from memory to file and back: values are set through the static
 * accessors or on the record, saved to Preferences.map in the fixture's folder, and read into a
 * fresh record for comparison. The static accessors work on whichever record was last made
 * current, so a test calls SetGlobalPreferences before using them and switches it to look at
 * another record. Other tests feed in hand-written, damaged or older files, take over values from
 * the older profile store, and check that passwords stay sealed. The last two put saving under
 * load, from several threads and from a process killed at a random moment.
 */
#include "SettingsTestSupport.h"

#include "database/RelationIds.h"
#include "platform/MessageBox.h"
#include "platform/ProfileStore.h"
#include "platform/SecretBox.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {
// The caller owns the record. SetGlobalPreferences gets only the raw pointer, so a record has to
// stay alive for as long as the accessors are used on it. Each call gives an independent record
// for the same user name, which is how the tests imitate a restart.
std::unique_ptr<Preferences> NewSettings()
{
    return std::make_unique<Preferences>(
        QStringLiteral("LumvioUser"), QString(), RELATION_SETTINGS);
}

// The UTF-8 byte order mark that a saved file starts with; the hand-written files carry it too.
const QByteArray Bom("\xEF\xBB\xBF");
} // namespace

// Runs without the fixture, so there is neither a registry nor a current record. The getters then
// answer 0, an empty text, -1 for a shortcut and an invalid date.
TEST(PreferencesStatic, NoCurrentRecord_AccessorsAnswerNeutrally)
{
    Preferences::SetGlobalPreferences(nullptr);
    EXPECT_EQ(Preferences::GetCurrentPreferencesIntValue(Setting::ProxyPort), 0);
    EXPECT_EQ(Preferences::GetCurrentPreferencesStringValue(Setting::Username), QString());
    EXPECT_EQ(Preferences::GetKeyboardShortcut_wCommandID(101), -1);
    EXPECT_EQ(Preferences::GetCurrentPreferencesDateValue(Setting::InstallationDate).GetStatus(),
        OleDateTime::invalid);
    Preferences::SetCurrentPreferencesIntValue(Setting::ProxyPort, 9090);
    // The value set without a current record is dropped, not held back for a later one.
    EXPECT_EQ(Preferences::GetCurrentPreferencesIntValue(Setting::ProxyPort), 0);
}

TEST_F(SettingsTest, Save_FewSettingsChanged_WritesExactBytesAndReadsBackEqual)
{
    auto settings = NewSettings();
    Preferences::SetGlobalPreferences(settings.get());
    Preferences::SetCurrentPreferencesStringValue(Setting::Username, QStringLiteral("LumvioUser"));
    Preferences::SetCurrentPreferencesBoolValue(Setting::EnableNotifier, 1);
    Preferences::SetCurrentPreferencesIntValue(Setting::ProxyPort, 9090);
    Preferences::SetCurrentPreferencesDoubleValue(Setting::PostListViewSizeRatio, 0.25);
    Preferences::SetCurrentPreferencesDateValue(
        Setting::InstallationDate, OleDateTime(2006, 5, 1, 9, 30, 0));
    Preferences::SetCurrentPreferencesLongValue(Setting::TotalPlayCount, 123456);
    // The last argument tells the default code (1) from the user's own (0). The user's 2079
    // differs from the default 1079, so the file gets "101:2079|".
    Preferences::SetKeyboardShortcut(101, 1079, 1);
    Preferences::SetKeyboardShortcut(101, 2079, 0);
    ASSERT_EQ(settings->NeedToSave(), 1);

    ASSERT_EQ(settings->SavePreferences(), 1);
    EXPECT_EQ(settings->NeedToSave(), 0);
    // Each child is named by value type and field number: 4 text, 3 flag, 0 int, 1 double, 5 long,
    // 2 date. They come in order of field number, not of setting: 312 stands before 315 although
    // the date was set first. The date is written to the minute, so it reads back equal because
    // its seconds are 0.
    const QByteArray expected = Bom
        + "<R28><4:4>LumvioUser</4:4>\n<3:26>1</3:26>\n<0:201>9090</0:201>\n"
          "<1:300>0.250000</1:300>\n<5:312>123456</5:312>\n<2:315>05/01/2006@09:30</2:315>\n"
          "<keyboardshortcuts>101:2079|</keyboardshortcuts>\n</R28>";
    EXPECT_EQ(FileBytes(), expected);

    auto restored = NewSettings();
    ASSERT_EQ(Preferences::ReadPreferencesFile(FilePath(), restored.get()), 1);
    Preferences::SetGlobalPreferences(restored.get());
    EXPECT_EQ(Preferences::GetCurrentPreferencesStringValue(Setting::Username), "LumvioUser");
    EXPECT_EQ(Preferences::GetCurrentPreferencesBoolValue(Setting::EnableNotifier), 1);
    EXPECT_EQ(Preferences::GetCurrentPreferencesIntValue(Setting::ProxyPort), 9090);
    EXPECT_DOUBLE_EQ(
        Preferences::GetCurrentPreferencesDoubleValue(Setting::PostListViewSizeRatio), 0.25);
    EXPECT_EQ(Preferences::GetCurrentPreferencesLongValue(Setting::TotalPlayCount), 123456);
    EXPECT_EQ(Preferences::GetCurrentPreferencesDateValue(Setting::InstallationDate),
        OleDateTime(2006, 5, 1, 9, 30, 0));
    EXPECT_EQ(Preferences::GetKeyboardShortcut_wCommandID(101), 2079);
    // Reading a file does not count as a change, so a record just loaded has nothing to save.
    EXPECT_EQ(restored->NeedToSave(), 0);
    // Saved again unchanged (defaults now fill what the first record never held), the
    // values the first file held come out alike.
    ASSERT_EQ(restored->SavePreferences(), 1);
    auto again = NewSettings();
    ASSERT_EQ(Preferences::ReadPreferencesFile(FilePath(), again.get()), 1);
    EXPECT_EQ(again->GetFieldInt(Setting::ProxyPort), 9090);
    EXPECT_EQ(again->GetFieldString(Setting::Username, 0), "LumvioUser");
}

// Three cases meet in one file: 101 has the user's code equal to its default 2079 and is left out,
// 105 has 1051 against the default 1050 and is written, and 110 is set to -1, meaning no shortcut,
// and is left out.
TEST_F(SettingsTest, Shortcuts_EqualToDefaultOrNone_AreNotWritten)
{
    auto settings = NewSettings();
    Preferences::SetGlobalPreferences(settings.get());
    Preferences::SetKeyboardShortcut(101, 2079, 1);
    Preferences::SetKeyboardShortcut(105, 1050, 1);
    Preferences::SetKeyboardShortcut(101, 2079, 0);
    Preferences::SetKeyboardShortcut(105, 1051, 0);
    Preferences::SetKeyboardShortcut(110, -1, 0);
    ASSERT_EQ(settings->SavePreferences(), 1);
    EXPECT_EQ(FileBytes(), Bom + "<R28><keyboardshortcuts>105:1051|</keyboardshortcuts>\n</R28>");

    // After a restart the default map gives the same code, and -1 no longer hides it.
    auto restored = NewSettings();
    ASSERT_EQ(Preferences::ReadPreferencesFile(FilePath(), restored.get()), 1);
    Preferences::SetGlobalPreferences(restored.get());
    // The defaults are given after the file is read, and they must not replace a user's code that
    // the file held.
    Preferences::SetKeyboardShortcut(101, 2079, 1);
    Preferences::SetKeyboardShortcut(110, 1070, 1);
    EXPECT_EQ(Preferences::GetKeyboardShortcut_wCommandID(101), 2079);
    EXPECT_EQ(Preferences::GetKeyboardShortcut_wCommandID(105), 1051);
    EXPECT_EQ(Preferences::GetKeyboardShortcut_wCommandID(110), 1070);
}

// Each cycle saves the record that was just read, so an escape not undone exactly would add up
// over the three rounds. The text "&lt;" is the hard case: with its ampersand written bare it
// would read back as "<".
TEST_F(SettingsTest, TextsWithMarkup_SurviveRepeatedSaveAndLoad)
{
    const QString texts[] = { "a<b>&c", "&lt;", "&amp;lt;", "x &gt; y", "&", "plain" };
    for (const QString& text : texts) {
        auto settings = NewSettings();
        settings->SetValueStr(Setting::NotifFile, text, 1);
        for (int cycle = 0; cycle < 3; ++cycle) {
            ASSERT_EQ(settings->SavePreferences(), 1);
            settings = NewSettings();
            ASSERT_EQ(Preferences::ReadPreferencesFile(FilePath(), settings.get()), 1);
            EXPECT_EQ(settings->GetFieldString(Setting::NotifFile, 0), text) << cycle;
        }
    }
    auto settings = NewSettings();
    settings->SetValueStr(Setting::NotifFile, "a<b>&c", 1);
    ASSERT_EQ(settings->SavePreferences(), 1);
    EXPECT_TRUE(FileBytes().contains("<4:42>a&lt;b&gt;&amp;c</4:42>"));
}

// In "&c" the ampersand starts no known escape and stands for itself, while "&lt;" in the same
// text is still decoded.
TEST_F(SettingsTest, OlderFile_RawAmpersandAndEscapes_ReadAsBefore)
{
    WriteFile(Bom + "<R28><4:42>a&lt;b&gt;&c</4:42>\n<4:200>&lt;</4:200>\n</R28>");
    auto settings = NewSettings();
    ASSERT_EQ(Preferences::ReadPreferencesFile(FilePath(), settings.get()), 1);
    EXPECT_EQ(settings->GetFieldString(Setting::NotifFile, 0), "a<b>&c");
    EXPECT_EQ(settings->GetFieldString(Setting::ProxyServer, 0), "<");
}

TEST_F(SettingsTest, Restore_UnknownOrMistypedChildren_AreIgnored)
{
    // Field 201 is an int, so the child 4:201 has the wrong type and the port falls back to 8080.
    // Field 9999 does not exist, and the two named children are no fields. The valid 0:212 after
    // them must still be read.
    WriteFile(Bom
        + "<R28><4:201>text</4:201>\n<0:9999>5</0:9999>\n<abc>1</abc>\n<SysGUID>1:2</SysGUID>\n"
          "<0:212>7</0:212>\n<keyboardshortcuts>120:1065|junk|130|</keyboardshortcuts>\n</R28>");
    auto settings = NewSettings();
    ASSERT_EQ(Preferences::ReadPreferencesFile(FilePath(), settings.get()), 1);
    Preferences::SetGlobalPreferences(settings.get());
    EXPECT_EQ(settings->GetFieldInt(Setting::ProxyPort), 8080);
    EXPECT_EQ(settings->GetFieldInt(Setting::SimDownloadLimit), 7);
    EXPECT_EQ(settings->IsFieldActive(9999, 0), 0);
    EXPECT_EQ(Preferences::GetKeyboardShortcut_wCommandID(120), 1065);
    // An entry needs both a command and a code: "junk" and "130" are skipped, and 120:1065 before
    // them still counts.
    EXPECT_EQ(Preferences::GetKeyboardShortcut_wCommandID(130), -1);
}

// Empty texts are not written to the file, so a missing text has to mean an empty one. That is why
// FreeSpaceCheckHardDrive stays empty although its default is "/", whereas a missing number, flag
// or date is filled with its default.
TEST_F(SettingsTest, Restore_MissingNumbersFlagsAndDates_TakeDefaultsButTextsStayEmpty)
{
    WriteFile(Bom + "<R28><0:212>5</0:212>\n</R28>");
    auto settings = NewSettings();
    ASSERT_EQ(Preferences::ReadPreferencesFile(FilePath(), settings.get()), 1);
    EXPECT_EQ(settings->GetFieldInt(Setting::ProxyPort), 8080);
    EXPECT_EQ(settings->GetFieldInt(Setting::SimDownloadLimit), 5);
    EXPECT_EQ(settings->GetFieldInt(Setting::DownloadAtStartUp), -1);
    EXPECT_EQ(settings->GetFieldBool(Setting::EnableNotifier), 1);
    EXPECT_DOUBLE_EQ(settings->GetFieldDouble(Setting::PostListViewSizeRatio), 0.5);
    EXPECT_EQ(settings->GetFieldLong(Setting::TotalReadCount), 0);
    EXPECT_EQ(settings->GetFieldDate(Setting::InstallationDate).GetStatus(), OleDateTime::invalid);
    EXPECT_EQ(settings->GetFieldString(Setting::FreeSpaceCheckHardDrive, 0), QString());
}

// A text left empty is not written; read back into a record that holds the defaults
// already, it is empty all the same, and the other texts read as the file has them.
TEST_F(SettingsTest, EmptyTextWithADefault_ReadsBackEmptyIntoARecordHoldingDefaults)
{
    {
        auto settings = NewSettings();
        settings->SetDefaultPreferencesValues();
        Preferences::SetGlobalPreferences(settings.get());
        Preferences::SetCurrentPreferencesStringValue(Setting::FreeSpaceCheckHardDrive, QString());
        Preferences::SetCurrentPreferencesStringValue(Setting::Username, QStringLiteral("kept"));
        ASSERT_EQ(settings->SavePreferences(), 1);
        // The current record is cleared first, because settings is destroyed at the end of this
        // block.
        Preferences::SetGlobalPreferences(nullptr);
    }
    // The second round starts with "/" already in the record, so reading must empty that text and
    // not just skip the missing child.
    for (const bool defaultsFirst : { false, true }) {
        SCOPED_TRACE(defaultsFirst ? "defaults first" : "fresh record");
        auto restored = NewSettings();
        if (defaultsFirst)
            restored->SetDefaultPreferencesValues();
        ASSERT_EQ(Preferences::ReadPreferencesFile(FilePath(), restored.get()), 1);
        EXPECT_EQ(restored->GetFieldString(Setting::FreeSpaceCheckHardDrive, 0), QString());
        EXPECT_EQ(restored->GetFieldString(Setting::Username, 0), QStringLiteral("kept"));
        EXPECT_EQ(restored->GetFieldInt(Setting::ProxyPort), 8080);
        // The record counts as unchanged after reading, even when the defaults were put into it
        // beforehand.
        EXPECT_EQ(restored->NeedToSave(), 0);
    }
}

TEST_F(SettingsTest, Restore_RootNames_DecideWhatIsRead)
{
    struct Case {
        const char* szRoot;
        int iExpectedPort;
        int iExpectedShortcut;
    };
    // The root name is compared without regard to case. Under "preferences" the shortcuts are
    // taken but the fields are not, and "channel" gives neither. An expected port of -1 is what a
    // field that was never filled returns; the default 8080 comes in only when the fields are
    // restored.
    const Case cases[] = {
        { "R28", 9090, 1065 },
        { "r28", 9090, 1065 },
        { "channel", -1, -1 },
        { "preferences", -1, 1065 },
    };
    for (const Case& c : cases) {
        const QByteArray root(c.szRoot);
        WriteFile(Bom + "<" + root + "><0:201>9090</0:201>\n<keyboardshortcuts>120:1065|"
            + "</keyboardshortcuts>\n</" + root + ">");
        auto settings = NewSettings();
        Preferences::ReadPreferencesFile(FilePath(), settings.get());
        Preferences::SetGlobalPreferences(settings.get());
        EXPECT_EQ(settings->GetFieldInt(Setting::ProxyPort), c.iExpectedPort) << c.szRoot;
        EXPECT_EQ(Preferences::GetKeyboardShortcut_wCommandID(120), c.iExpectedShortcut)
            << c.szRoot;
        // The record of this round goes out of scope next, so it must no longer be current.
        Preferences::SetGlobalPreferences(nullptr);
    }
}

TEST_F(SettingsTest, DamagedOrEmptyFile_IsReportedAndChangesNothing)
{
    auto good = NewSettings();
    good->SetValueStr(Setting::Username, "someone", 1);
    good->SetValueInt(Setting::ProxyPort, 9090, 1);
    ASSERT_EQ(good->SavePreferences(), 1);
    const QByteArray whole = FileBytes();

    // The first half of a good file lacks its closing root tag; the others are an empty file, a
    // lone byte order mark and plain text.
    const QByteArray damaged[] = { whole.left(whole.size() / 2), QByteArray(), Bom, "no markup" };
    for (const QByteArray& bytes : damaged) {
        WriteFile(bytes);
        auto settings = NewSettings();
        EXPECT_EQ(Preferences::ReadPreferencesFile(FilePath(), settings.get()), 0) << bytes.size();
        // Reading is all or nothing: even values that stand whole before the cut are not put into
        // the record.
        EXPECT_EQ(settings->IsFieldActive(Setting::ProxyPort, 0), 0);
    }
    EXPECT_EQ(Preferences::ReadPreferencesFile(m_dir.path() + "/missing.map", good.get()), 0);
}

// With m_bNoSave set, SaveFocusable returns 0 without creating the file, and the change stays
// pending in the record.
TEST_F(SettingsTest, WorkingCopy_NoSave_WritesNothing)
{
    auto copy = NewSettings();
    copy->m_bNoSave = 1;
    copy->SetValueInt(Setting::ProxyPort, 9090, 1);
    EXPECT_EQ(copy->SaveFocusable(), 0);
    EXPECT_FALSE(QFile::exists(FilePath()));
    EXPECT_EQ(copy->NeedToSave(), 1);
}

TEST_F(SettingsTest, FailedWrite_ReturnsZeroAndKeepsRecordChanged)
{
    // The settings file is placed below this path, and the folder does not exist, so the write has
    // to fail.
    GlobalResourceCtrl::SetGlobalLumPath(m_dir.path() + "/no/such/folder");
    auto settings = NewSettings();
    settings->SetValueInt(Setting::ProxyPort, 9090, 1);
    EXPECT_EQ(settings->SaveFocusable(), 0);
    // The record must still count as changed, or a later save would take the lost value for
    // written.
    EXPECT_EQ(settings->NeedToSave(), 1);
}

TEST_F(SettingsTest, Passwords_AreStoredProtectedAndReadBack)
{
    auto settings = NewSettings();
    settings->SetValueStr(Setting::ProxyPassword, "s3cret<&>", 1);
    settings->SetValueStr(Setting::BloglinesPassword, "blog-pw", 1);
    settings->SetValueStr(Setting::ProxyUsername, "proxyuser", 1);
    ASSERT_EQ(settings->SavePreferences(), 1);
    const QByteArray bytes = FileBytes();
    EXPECT_FALSE(bytes.contains("s3cret"));
    EXPECT_FALSE(bytes.contains("blog-pw"));
    // Sealed values carry the prefix "sb1:", which lets a reader tell them from clear text. The
    // user name in field 202 is no password and stays readable.
    EXPECT_TRUE(bytes.contains("<4:203>sb1:"));
    EXPECT_TRUE(bytes.contains("<4:296>sb1:"));
    EXPECT_TRUE(bytes.contains("<4:202>proxyuser</4:202>"));

    auto restored = NewSettings();
    ASSERT_EQ(Preferences::ReadPreferencesFile(FilePath(), restored.get()), 1);
    EXPECT_EQ(restored->GetFieldString(Setting::ProxyPassword, 0), "s3cret<&>");
    EXPECT_EQ(restored->GetFieldString(Setting::BloglinesPassword, 0), "blog-pw");
    EXPECT_EQ(restored->NeedToSave(), 0);

    const QFileInfo key(SecretBox::KeyFilePath());
    ASSERT_TRUE(key.exists());
    // Qt keeps the rights of owner, user, group and others in one hex digit each, so 0x7777 covers
    // them all. Equality therefore also proves that group and others have no access.
    EXPECT_EQ(key.permissions() & 0x7777,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
            | QFileDevice::WriteUser);
    EXPECT_EQ(key.size(), 32);
}

TEST_F(SettingsTest, ClearPasswordFromOlderFile_IsAcceptedOnceAndWrittenBackProtected)
{
    ScriptedMessageBox boxes;
    // The first password has no "sb1:" prefix and is taken as clear text; the second has it but
    // cannot be opened.
    WriteFile(Bom + "<R28><4:203>oldclear</4:203>\n<4:296>sb1:AAAA</4:296>\n</R28>");
    auto settings = NewSettings();
    ASSERT_EQ(Preferences::ReadPreferencesFile(FilePath(), settings.get()), 1);
    EXPECT_EQ(settings->GetFieldString(Setting::ProxyPassword, 0), "oldclear");
    // A sealed value this user's key does not open is not taken as the password, and it
    // is kept as it was.
    EXPECT_EQ(settings->GetFieldString(Setting::BloglinesPassword, 0), QString());
    EXPECT_EQ(boxes.AskedBoxes().size(), 1);
    // Accepting a clear password marks the record as changed, so that the next save replaces it in
    // the file with a sealed one.
    EXPECT_EQ(settings->NeedToSave(), 1);
    ASSERT_EQ(settings->SavePreferences(), 1);
    EXPECT_FALSE(FileBytes().contains("oldclear"));
    EXPECT_TRUE(FileBytes().contains("<4:296>sb1:AAAA</4:296>"));
    auto restored = NewSettings();
    ASSERT_EQ(Preferences::ReadPreferencesFile(FilePath(), restored.get()), 1);
    EXPECT_EQ(restored->GetFieldString(Setting::ProxyPassword, 0), "oldclear");
}

TEST_F(SettingsTest, DamagedKeyFile_KeepsSealedPasswords_NewKeyOnlyForOnesEnteredAgain)
{
    ScriptedMessageBox boxes;
    auto settings = NewSettings();
    settings->SetValueStr(Setting::ProxyPassword, "proxy-pw", 1);
    settings->SetValueStr(Setting::BloglinesPassword, "blog-pw", 1);
    ASSERT_EQ(settings->SavePreferences(), 1);
    const QByteArray sealed = FileBytes();
    // Cuts a child out from its opening tag up to its closing tag, so that the sealed text can be
    // compared byte for byte between two files.
    const auto sealedValue = [](const QByteArray& file, const QByteArray& child) {
        const qsizetype from = file.indexOf("<" + child + ">");
        return file.mid(from, file.indexOf("</" + child + ">") - from);
    };
    {
        QFile key(SecretBox::KeyFilePath());
        ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Five bytes in place of the 32 of a proper key make the file unusable, though it still
        // exists.
        key.write("short");
    }

    // Both passwords read empty, the user is told once, and a save keeps both sealed forms.
    auto restored = NewSettings();
    ASSERT_EQ(Preferences::ReadPreferencesFile(FilePath(), restored.get()), 1);
    EXPECT_EQ(restored->GetFieldString(Setting::ProxyPassword, 0), QString());
    EXPECT_EQ(restored->GetFieldString(Setting::BloglinesPassword, 0), QString());
    ASSERT_EQ(boxes.AskedBoxes().size(), 1);
    EXPECT_EQ(boxes.AskedBoxes()[0].text, QLatin1String(Preferences::UnreadableSecretsText));
    restored->SetValueInt(Setting::ProxyPort, 3128, 1);
    ASSERT_EQ(restored->SavePreferences(), 1);
    EXPECT_EQ(sealedValue(FileBytes(), "4:203"), sealedValue(sealed, "4:203"));
    EXPECT_EQ(sealedValue(FileBytes(), "4:296"), sealedValue(sealed, "4:296"));
    // The size is still 5: a save with no newly entered password leaves the damaged key file
    // alone, so it could still be restored from a copy.
    EXPECT_EQ(QFileInfo(SecretBox::KeyFilePath()).size(), 5);

    // The proxy password entered again gets a new key; the damaged one is kept aside.
    restored->SetValueStr(Setting::ProxyPassword, "new-proxy-pw", 1);
    ASSERT_EQ(restored->SavePreferences(), 1);
    // Sealing the new password needs a working key, so only now is a fresh 32-byte one made, with
    // the damaged file renamed next to it.
    EXPECT_EQ(QFileInfo(SecretBox::KeyFilePath()).size(), 32);
    const QFileInfo keyFile(SecretBox::KeyFilePath());
    const QStringList aside = keyFile.dir().entryList({ keyFile.fileName() + ".damaged-*" });
    EXPECT_EQ(aside.size(), 1);
    // The other password was sealed with the lost key. It is carried over as it stands, since
    // sealing the empty text read for it would destroy it.
    EXPECT_EQ(sealedValue(FileBytes(), "4:296"), sealedValue(sealed, "4:296"));
    auto again = NewSettings();
    ASSERT_EQ(Preferences::ReadPreferencesFile(FilePath(), again.get()), 1);
    EXPECT_EQ(again->GetFieldString(Setting::ProxyPassword, 0), "new-proxy-pw");
    EXPECT_EQ(again->GetFieldString(Setting::BloglinesPassword, 0), QString());
    // One box for each load, not for each password: the first load had two unreadable values, this
    // one has a single one left.
    EXPECT_EQ(boxes.AskedBoxes().size(), 2);

    // The list holds bare file names, so they are removed through the key's folder. The new key
    // goes too, so that this test leaves no key behind.
    for (const QString& name : aside)
        keyFile.dir().remove(name);
    QFile::remove(SecretBox::KeyFilePath());
}

// Plays the path of a settings dialog: a working copy is taken from the current record, changed,
// and copied back.
TEST_F(SettingsTest, SetPreferences_CopiesValuesAndMergesShortcuts)
{
    auto current = NewSettings();
    Preferences::SetGlobalPreferences(current.get());
    Preferences::SetKeyboardShortcut(130, 2070, 0);
    auto copy = NewSettings();
    copy->SetPreferences(current.get(), 1);
    Preferences::SetGlobalPreferences(copy.get());
    Preferences::SetKeyboardShortcut(120, 1065, 0);
    Preferences::SetCurrentPreferencesIntValue(Setting::ProxyPort, 3128);
    copy->SetUserRunningPath("/home/u/LumvioUser");

    // The shortcut and value accessors follow the current record, so it is switched back before
    // the results are read.
    Preferences::SetGlobalPreferences(current.get());
    current->SetPreferences(copy.get(), 1);
    // Command 120 was set only in the copy and 130 in the current record before copying; both must
    // be there afterwards.
    EXPECT_EQ(Preferences::GetKeyboardShortcut_wCommandID(120), 1065);
    EXPECT_EQ(Preferences::GetKeyboardShortcut_wCommandID(130), 2070);
    EXPECT_EQ(Preferences::GetCurrentPreferencesIntValue(Setting::ProxyPort), 3128);
    EXPECT_EQ(Preferences::GetCurrentUserRunningPath(), "/home/u/LumvioUser");
}

TEST_F(SettingsTest, Defaults_WithoutOlderStore_TakeEveryDefault)
{
    // The store may hold this section from elsewhere, and its values would take the place of the
    // defaults.
    ProfileStore::DeleteSection(Preferences::OlderStoreSection);
    auto settings = NewSettings();
    settings->SetDefaultPreferencesValues();
    EXPECT_EQ(settings->GetFieldInt(Setting::ProxyPort), 8080);
    EXPECT_EQ(settings->GetFieldString(Setting::FreeSpaceCheckHardDrive, 0), "/");
    EXPECT_EQ(settings->GetFieldBool(Setting::FirstRun), 1);
}

TEST_F(SettingsTest, Defaults_WithOlderStore_MigrateItsValuesAndShortcuts)
{
    const QString section = Preferences::OlderStoreSection;
    ProfileStore::DeleteSection(section);
    ProfileStore::WriteProfileString(section, "Username", "olduser");
    ProfileStore::WriteProfileInt(section, "ProxyPort", 1234);
    ProfileStore::WriteProfileString(section, "FirstRun", "0");
    // The older store's shortcut of command 105.
    ProfileStore::WriteProfileString("User-LumvioUser\\KeyboardShortcuts", "105", "2070");
    auto settings = NewSettings();
    settings->SetDefaultPreferencesValues();
    // The older entries are removed before the checks, so what is read below must come from the
    // record itself.
    ProfileStore::DeleteSection(section);
    ProfileStore::DeleteSection("User-LumvioUser\\KeyboardShortcuts");
    Preferences::SetGlobalPreferences(settings.get());
    EXPECT_EQ(settings->GetFieldString(Setting::Username, 0), "olduser");
    EXPECT_EQ(settings->GetFieldInt(Setting::ProxyPort), 1234);
    // The older store's 0 wins over the default of 1, while SimDownloadLimit has no older entry
    // and takes its default 2.
    EXPECT_EQ(settings->GetFieldBool(Setting::FirstRun), 0);
    EXPECT_EQ(settings->GetFieldInt(Setting::SimDownloadLimit), 2);
    EXPECT_EQ(Preferences::GetKeyboardShortcut_wCommandID(105), 2070);
    // Migrated values exist only in memory at first, so the record must ask to be saved.
    EXPECT_EQ(settings->NeedToSave(), 1);
}

// The last store ID has no second copy: a value set through either class is seen through the
// other.
TEST_F(SettingsTest, NextStoreID_LivesInTheSettings)
{
    auto settings = NewSettings();
    Preferences::SetGlobalPreferences(settings.get());
    GlobalResourceCtrl::SetLastDBID(7);
    EXPECT_EQ(Preferences::GetCurrentPreferencesIntValue(Setting::LastDBID), 7);
    Preferences::SetCurrentPreferencesIntValue(Setting::LastDBID, 12);
    EXPECT_EQ(GlobalResourceCtrl::GetLastDBID(), 12);
}

TEST_F(SettingsTest, ManyThreads_ReadWriteAndSave_StayConsistent)
{
    auto settings = NewSettings();
    Preferences::SetGlobalPreferences(settings.get());
    // Set before the threads start and never written by them, so a reader that sees anything but
    // 8080 has met a record in an inconsistent state.
    Preferences::SetCurrentPreferencesIntValue(Setting::ProxyPort, 8080);
    std::atomic<bool> bad = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop goes on changing it; the shared
        // flag is atomic, as several threads may set it.
        threads.emplace_back([t, &bad] {
            for (int i = 0; i < 300; ++i) {
                // Each thread's first write to a higher position grows the value array
                // under the readers.
                Preferences::SetCurrentPreferencesStringValue(
                    Setting::DailyRetrievalStatistics + t, QString::number(i));
                Preferences::SetCurrentPreferencesIntValue(Setting::SimDownloadLimit, i);
                Preferences::SetCurrentPreferencesStringValue(
                    Setting::ProxyServer, QStringLiteral("host%1").arg(t));
                const int port = Preferences::GetCurrentPreferencesIntValue(Setting::ProxyPort);
                const QString host
                    = Preferences::GetCurrentPreferencesStringValue(Setting::ProxyServer);
                // Each thread has written a host itself before reading, so the text may be another
                // thread's but never empty.
                if (port != 8080 || !host.startsWith("host"))
                    bad = true;
                // True for i = 0, 50, 100, 150, 200 and 250, so each thread saves six times while
                // the others go on writing.
                if (i % 50 == 0)
                    Preferences::GetCurrentPreferences()->SavePreferences();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(bad);
    ASSERT_EQ(settings->SavePreferences(), 1);
    auto restored = NewSettings();
    EXPECT_EQ(Preferences::ReadPreferencesFile(FilePath(), restored.get()), 1);
    // Each thread's last write to this field is 299, so the result is the same whichever thread
    // finishes last.
    EXPECT_EQ(restored->GetFieldInt(Setting::SimDownloadLimit), 299);
}

TEST_F(SettingsTest, KilledDuringWrites_LeavesAWholeSettingsFile)
{
    for (int round = 0; round < 4; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(LUMVIO_TEST_TOOLS "/lumvio_settingswriter"), { m_dir.path() });
        // The tool's first output is awaited before the kill, since the check below needs a whole
        // file to be there already.
        ASSERT_TRUE(writer.waitForReadyRead(60000));
        // The delay is 5 to 59 ms, as the upper bound is excluded. Being random, it lets the kill
        // fall at different points of the tool's work.
        QThread::msleep(static_cast<unsigned long>(QRandomGenerator::global()->bounded(5, 60)));
        writer.kill();
        writer.waitForFinished();

        auto settings = NewSettings();
        ASSERT_EQ(Preferences::ReadPreferencesFile(FilePath(), settings.get()), 1) << round;
        // The text is 4 * 1024 * 1024 = 4194304 characters long, so a file cut short would show up
        // here or fail to read at all.
        EXPECT_EQ(
            settings->GetFieldString(Setting::DailyRetrievalStatistics, 0).size(), 4 * 1024 * 1024);
    }
}
