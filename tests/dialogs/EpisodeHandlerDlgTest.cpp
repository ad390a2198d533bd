/*
 * Runs the two modal dialogs that set automatic actions for new and for downloaded episodes, with
 * a lambda playing the user while each is open. OK saves the settings and sends a command, which
 * the fixture logs; Cancel does neither. Both dialogs work in one of two modes, one set of actions
 * for all types or one record per file type, and the tests compare the encoded record list with
 * the single settings of the other mode. Controls are addressed mostly by number, and reopening a
 * dialog shows how the saved text is read back.
 */
#include "SettingsPagesTestSupport.h"

#include "controller/EpisodeCommandList.h"
#include "controls/ModalRun.h"
#include "dialogs/CAddFileTypeDlg.h"
#include "dialogs/CDownloadedEpisodeHandlerDlg.h"
#include "dialogs/CNewEpisodeHandlerDlg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>

namespace {

// Logged once as "command 29157" after OK in the dialog for new episodes; the next number belongs
// to the one for downloaded episodes.
constexpr int RELOAD_NEW = 29157;
constexpr int RELOAD_DOWNLOADED = 29158;

// Returns the types in list order, which is also the order of the saved records. The dialog must
// contain the type list, as the pointer is used directly.
QStringList Types(QWidget* dialog)
{
    QStringList types;
    auto* combo = ControlId::FindControl(dialog, EpisodeHandlerDlg::IDC_FILE_TYPE);
    for (int i = 0; i < static_cast<QComboBox*>(combo)->count(); ++i)
        types.append(static_cast<QComboBox*>(combo)->itemText(i));
    return types;
}

} // namespace

class EpisodeHandlerDlgTest : public SettingsPagesTest {
protected:
    // Adds the type through "Add Type" as the user types it.
    void AddType(QWidget* dialog, const QString& typed)
    {
        // The answer is set up before the click, because the click opens a modal dialog and
        // doesn't return until that closes. The text is captured by value since the lambda runs
        // later.
        WhenModal(QStringLiteral("Add File Type"), [typed](QWidget* ask) {
            Type(ask, CAddFileTypeDlg::IDC_FILE_TYPE, typed);
            Click(ask, IDOK);
            // A refused type leaves the small dialog open.
            if (ask->isVisible())
                static_cast<QDialog*>(ask)->reject();
        });
        Click(dialog, EpisodeHandlerDlg::IDC_ADD_TYPE);
    }
    // An empty title stands for a missing group, so the comparison fails instead of crashing.
    QString Group(QWidget* dialog, int id)
    {
        auto* group = Control<QGroupBox>(dialog, id);
        return group ? group->title() : QString();
    }
};

// Fifteen types, each with a long command holding every separator and escape name,
// come back unchanged from the saved settings file after a restart.
TEST_F(EpisodeHandlerDlgTest, PerTypeCommands_SurviveARestartUnchanged)
{
    // The "|" and "@" are the separators of the record text, and "&at;", "&pipe;" and "&amp;"
    // typed literally must not turn into those characters on reading. Each command ends in 160
    // copies of its own letter, "a" for type 0 and "d" for type 3, so swapped or cut commands show
    // up.
    QStringList commands;
    for (int i = 0; i < 15; ++i)
        commands.append(QStringLiteral("tool%1 \"a|b\" x@y &at; &pipe; &amp; # ").arg(i)
            + QString(160, QChar(u'a' + i)));
    {
        CDownloadedEpisodeHandlerDlg dialog;
        EXPECT_EQ(RunModal<CDownloadedEpisodeHandlerDlg>(dialog,
                      [&](CDownloadedEpisodeHandlerDlg& d) {
                          // With no rules stored the dialog opens in the mode for all types
                          // (1038), where the type list is disabled. Choosing 1039 enables it.
                          EXPECT_TRUE(Control<QRadioButton>(&d, 1038)->isChecked());
                          EXPECT_FALSE(Control<QComboBox>(&d, 1035)->isEnabled());
                          EXPECT_EQ(Types(&d), EpisodeHandlerDlg::DefaultFileTypes());
                          Click(&d, 1039);
                          EXPECT_TRUE(Control<QComboBox>(&d, 1035)->isEnabled());
                          for (int i = 0; i < 15; ++i) {
                              // Switching types has to keep what was entered for the previous one,
                              // since OK is clicked only once, after the last type.
                              Choose(&d, 1035, i);
                              EXPECT_EQ(Group(&d, 1049),
                                  "Commands for files with extension "
                                      + EpisodeHandlerDlg::DefaultFileTypes()[i]);
                              Click(&d, 5029);
                              Type(&d, 5030, commands[i]);
                              // Only one type gets a folder, which shows that folders aren't
                              // carried over to the types chosen next. Its "#" checks that the
                              // sign means "empty" only when it is the whole field.
                              if (i == 3) {
                                  Click(&d, 4109);
                                  Type(&d, 4115, QStringLiteral("/media/#"));
                              }
                          }
                          Click(&d, IDOK);
                      }),
            IDOK);
    }
    EXPECT_EQ(m_calls.m_aLog, QStringList { QStringLiteral("command %1").arg(RELOAD_DOWNLOADED) });
    const QList<EpisodeCommandRecord> saved
        = EpisodeCommandList::Decode(SavedText(Setting::CommandsToApplyAtDownloadEp));
    // Stops here if records were lost, because the loop indexes all fifteen.
    ASSERT_EQ(saved.size(), 15);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(saved[i].m_sCommand, commands[i]) << i;
        EXPECT_EQ(saved[i].m_sSecond, i == 3 ? QStringLiteral("/media/#") : QString()) << i;
    }

    // A restart: the settings as the file holds them.
    NewCurrent();
    Preferences::ReadPreferencesFile(Preferences::GetPreferencesFilePath(), m_pCurrent.get());
    CDownloadedEpisodeHandlerDlg again;
    RunModal<CDownloadedEpisodeHandlerDlg>(again, [&](CDownloadedEpisodeHandlerDlg& d) {
        // A stored record list is enough to open the dialog in per-type mode.
        EXPECT_TRUE(Control<QRadioButton>(&d, 1039)->isChecked());
        for (int i = 0; i < 15; ++i) {
            Choose(&d, 1035, i);
            EXPECT_TRUE(Checked(&d, 5029));
            EXPECT_EQ(Control<QLineEdit>(&d, 5030)->text(), commands[i]) << i;
            EXPECT_EQ(Checked(&d, 4109), i == 3) << i;
        }
        Click(&d, IDCANCEL);
    });
}

// In the mode for all types, OK moves the choice from one group of flags to another: index 1 sets
// AutoAddIntoDownloadList and clears AutoStartNewDownload and
// AddLatestEpisodeToDownloadListAtDetection.
TEST_F(EpisodeHandlerDlgTest, NewEpisodesAllTypes_AddToDownloadListSetsItsSettingsOnly)
{
    StoreBool(Setting::AutoStartNewDownload, true);
    StoreBool(Setting::AddLatestEpisodeToDownloadListAtDetection, true);
    StoreBool(Setting::DownloadLatestEpisodeOnlyAtDetection, true);
    StoreText(Setting::GlobalCommandAtNew, QStringLiteral("old %u"));
    CNewEpisodeHandlerDlg dialog;
    RunModal<CNewEpisodeHandlerDlg>(dialog, [&](CNewEpisodeHandlerDlg& d) {
        EXPECT_EQ(Group(&d, 1048), "Commands for all types of files");
        EXPECT_TRUE(Checked(&d, 1012));
        EXPECT_EQ(Control<QComboBox>(&d, 4117)->currentIndex(), 0);
        EXPECT_TRUE(Checked(&d, 1042));
        Choose(&d, 4117, 1);
        // Unticks the command, which disables its field and makes OK save an empty text in place
        // of "old %u".
        Click(&d, 1042);
        EXPECT_FALSE(Control<QLineEdit>(&d, 1041)->isEnabled());
        Click(&d, IDOK);
    });
    EXPECT_EQ(SavedInt(Setting::AutoAddIntoDownloadList), 1);
    EXPECT_EQ(SavedInt(Setting::AutoStartNewDownload), 0);
    EXPECT_EQ(SavedInt(Setting::AddLatestEpisodeToDownloadListAtDetection), 0);
    // This flag isn't part of the switch and keeps the 1 stored above.
    EXPECT_EQ(SavedInt(Setting::DownloadLatestEpisodeOnlyAtDetection), 1);
    EXPECT_EQ(SavedText(Setting::GlobalCommandAtNew), QString());
    EXPECT_EQ(SavedText(Setting::CommandsToApplyAtNewEp), QString());
    EXPECT_EQ(m_calls.m_aLog, QStringList { QStringLiteral("command %1").arg(RELOAD_NEW) });
}

TEST_F(EpisodeHandlerDlgTest, NewEpisodesPerType_StoresActionsAndClearsTheSingleSettings)
{
    // A record is type|action|command|flag and ends in "@". The action is the list index plus one,
    // with 0 for off, so 2 opens ticked at index 1. A lone "#" is an empty command.
    StoreText(Setting::CommandsToApplyAtNewEp, QStringLiteral("*.mp3|2|run %u|1@*.ogg|0|#|0@"));
    StoreBool(Setting::AutoAddIntoPlaylist, true);
    StoreBool(Setting::AutoStartNewDownload, true);
    CNewEpisodeHandlerDlg dialog;
    RunModal<CNewEpisodeHandlerDlg>(dialog, [&](CNewEpisodeHandlerDlg& d) {
        EXPECT_EQ(Types(&d), (QStringList { "*.mp3", "*.ogg" }));
        EXPECT_TRUE(Checked(&d, 1012));
        EXPECT_EQ(Control<QComboBox>(&d, 4117)->currentIndex(), 1);
        EXPECT_EQ(Control<QLineEdit>(&d, 1041)->text(), "run %u");
        EXPECT_TRUE(Checked(&d, 4111));
        // Clearing the command of a type keeps no command for it.
        Click(&d, 1042);
        // Moves on to *.ogg, whose action 0 shows as an unticked box and a disabled list.
        Choose(&d, 1035, 1);
        EXPECT_FALSE(Checked(&d, 1012));
        EXPECT_FALSE(Control<QComboBox>(&d, 4117)->isEnabled());
        Click(&d, 1012);
        Choose(&d, 4117, 0);
        Click(&d, IDOK);
    });
    // For *.mp3 only the command changed, from "run %u" to "#". For *.ogg, ticking the box and
    // choosing index 0 turned action 0 into 1.
    EXPECT_EQ(SavedText(Setting::CommandsToApplyAtNewEp), "*.mp3|2|#|1@*.ogg|1|#|0@");
    EXPECT_EQ(SavedInt(Setting::AutoAddIntoPlaylist), 0);
    // Left as they are by a per-type OK.
    EXPECT_EQ(SavedInt(Setting::AutoStartNewDownload), 1);
}

TEST_F(EpisodeHandlerDlgTest, RemovingEveryType_StoresAnEmptyListAndReopensWithTheDefaults)
{
    // Records of this dialog hold type|folder|command|flag, so *.mp3 has a folder and no command,
    // and *.ogg the reverse.
    StoreText(Setting::CommandsToApplyAtDownloadEp, QStringLiteral("*.mp3|/x|#|1@*.ogg|#|y|0@"));
    StoreBool(Setting::AddIntoPlaylistAtDownloadFinish, true);
    StoreText(Setting::AutoExportDir, QStringLiteral("/kept"));
    CDownloadedEpisodeHandlerDlg dialog;
    RunModal<CDownloadedEpisodeHandlerDlg>(dialog, [&](CDownloadedEpisodeHandlerDlg& d) {
        // Removes the chosen type. The next one takes its place, and its command "y" must replace
        // the removed type's values in the fields.
        Click(&d, 1034);
        EXPECT_EQ(Types(&d), QStringList { "*.ogg" });
        EXPECT_EQ(Control<QLineEdit>(&d, 5030)->text(), "y");
        Click(&d, 1034);
        EXPECT_TRUE(Types(&d).isEmpty());
        Click(&d, IDOK);
    });
    EXPECT_EQ(SavedText(Setting::CommandsToApplyAtDownloadEp), QString());
    // A per-type OK clears the single export folder even when no type is left, but keeps the
    // add-at-finish flag at 1.
    EXPECT_EQ(SavedText(Setting::AutoExportDir), QString());
    EXPECT_EQ(SavedInt(Setting::AddIntoPlaylistAtDownloadFinish), 1);

    CDownloadedEpisodeHandlerDlg again;
    RunModal<CDownloadedEpisodeHandlerDlg>(again, [&](CDownloadedEpisodeHandlerDlg& d) {
        // An empty list can't be told from one never set, so the dialog reopens in the mode for
        // all types with the default types offered.
        EXPECT_TRUE(Control<QRadioButton>(&d, 1038)->isChecked());
        EXPECT_EQ(Types(&d), EpisodeHandlerDlg::DefaultFileTypes());
        EXPECT_TRUE(Checked(&d, 4111));
        Click(&d, IDCANCEL);
    });
}

TEST_F(EpisodeHandlerDlgTest, AddType_StoresLowerCaseAndRefusesDuplicatesAndBadPatterns)
{
    StoreText(Setting::CommandsToApplyAtDownloadEp, QStringLiteral("*.mp3|#|#|0@"));
    m_dialogs.SetFolder(QStringLiteral("/picked"));
    CDownloadedEpisodeHandlerDlg dialog;
    RunModal<CDownloadedEpisodeHandlerDlg>(dialog, [&](CDownloadedEpisodeHandlerDlg& d) {
        // Refused as a duplicate, since it is lowered to *.mp3 before the comparison. Next, "mov"
        // lacks the "*." and "*.a|b" contains a separator, so only *.MOV is added, as *.mov.
        AddType(&d, QStringLiteral("*.MP3"));
        AddType(&d, QStringLiteral("mov"));
        AddType(&d, QStringLiteral("*.a|b"));
        AddType(&d, QStringLiteral("*.MOV"));
        EXPECT_EQ(Types(&d), (QStringList { "*.mp3", "*.mov" }));
        // The added type becomes the chosen one, so the folder picked below goes to *.mov and not
        // to *.mp3.
        EXPECT_EQ(Control<QComboBox>(&d, 1035)->currentIndex(), 1);
        // The browse button stays disabled until the export box (4109) is ticked.
        EXPECT_FALSE(Control<QPushButton>(&d, 1033)->isEnabled());
        Click(&d, 4109);
        Click(&d, 1033);
        EXPECT_EQ(Control<QLineEdit>(&d, 4115)->text(), "/picked");
        Click(&d, IDOK);
    });
    QStringList texts;
    for (const auto& box : m_boxes.AskedBoxes())
        texts.append(box.text);
    // One box for each refused type, in the order they were typed; the accepted type asks nothing.
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0], "This file type is already defined");
    EXPECT_EQ(texts[1], "Error : Entered file type should start with '*.' ");
    EXPECT_TRUE(texts[2].startsWith("Error : A file type is"));
    EXPECT_EQ(m_dialogs.FolderTitles(), QStringList { "Select directory to export" });
    EXPECT_EQ(SavedText(Setting::CommandsToApplyAtDownloadEp), "*.mp3|#|#|0@*.mov|/picked|#|0@");
}

// Edits stay inside the dialog until OK: after changing the mode and an action, Cancel leaves no
// saved file and sends no reload command.
TEST_F(EpisodeHandlerDlgTest, Cancel_WritesNothing)
{
    CNewEpisodeHandlerDlg dialog;
    RunModal<CNewEpisodeHandlerDlg>(dialog, [&](CNewEpisodeHandlerDlg& d) {
        Click(&d, 1039);
        Click(&d, 1012);
        Click(&d, IDCANCEL);
    });
    EXPECT_FALSE(FileSaved());
    EXPECT_TRUE(m_calls.m_aLog.isEmpty());
}
