/*
 * Drives the advanced download settings page as a user would: settings are stored first, the page
 * is opened and reads them, controls are clicked or typed into, and OnPrefApply saves or refuses
 * with 0. The fixture and its helpers stand in for file dialogs, message boxes and calls to the
 * rest of the program, and record what was asked. The tests then compare the controls, the saved
 * settings and those records. Values have to be stored before the page is opened.
 */
#include "SettingsPagesTestSupport.h"

#include "controller/ControllerCommands.h"
#include "controls/ModalRun.h"
#include "dialogs/CDeletionConfirmationDlg.h"
#include "dialogs/CPrefAdvancedDownloadSettingsPage.h"
#include "dialogs/SettingsPagesConstants.h"
#include "items/PodcastItem.h"

#include <QDir>
#include <QSpinBox>

namespace {

using AdvancedDownloadPage = SettingsPagesTest;

TEST_F(AdvancedDownloadPage, DeleteAnswer_StoredValuesToItemsAndBack)
{
    struct Case {
        int stored;
        bool on;
        int item;
    };
    // The list item is the stored value minus one: 1 selects item 0 and 2 selects item 1. Both 0
    // and the unknown value 3 show as switched off with no item chosen.
    const Case cases[] = { { 0, false, -1 }, { 1, true, 0 }, { 2, true, 1 }, { 3, false, -1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Store(Setting::AutoConfirmedDeleteFiles, c.stored);
        CPrefAdvancedDownloadSettingsPage page;
        Open(&page);
        EXPECT_EQ(Checked(&page, IDC_ADL_DELETE_ANSWER_ON), c.on);
        EXPECT_EQ(Control<QComboBox>(&page, IDC_ADL_DELETE_ANSWER)->currentIndex(), c.item);
        EXPECT_EQ(Control<QComboBox>(&page, IDC_ADL_DELETE_ANSWER)->isEnabled(), c.on);
        // Applied with another edit, an answer shown is kept.
        Click(&page, IDC_ADL_DELETE_EMPTY);
        ASSERT_EQ(page.OnPrefApply(), 1);
        // An unknown value does not survive a save: 3 was shown as off, so 0 is written.
        EXPECT_EQ(SavedInt(Setting::AutoConfirmedDeleteFiles), c.on ? c.stored : 0);
    }
}

TEST_F(AdvancedDownloadPage, DeleteAnswer_RememberedInTheConfirmation_ShowsHere)
{
    const struct {
        int remembered; // the confirmation's list item
        const char* shown;
    } cases[] = { { 0, "never delete downloaded file" }, { 1, "always delete downloaded file" } };
    // The two lists run in opposite order. Item 0 of the confirmation means "never", which is item
    // 1 on this page, so the texts are compared and not the indexes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        Store(Setting::AutoConfirmedDeleteFiles, 0);
        auto* episode = new PodcastItem;
        episode->SetValueStr(PODCAST_TITLE, QStringLiteral("Episode"), 1);
        episode->SetFullyLoaded(1);
        // Holds a reference for the test while the dialog uses the episode. The inner block
        // destroys the dialog before the matching Release, so it never outlives the episode it
        // shows.
        episode->Reserve();
        {
            CDeletionConfirmationDlg confirmation;
            confirmation.SetEpisodes({ episode });
            // The callback plays the user's part while the dialog runs, and the click on continue
            // is what ends it.
            RunModal<CDeletionConfirmationDlg>(confirmation, [&c](CDeletionConfirmationDlg& d) {
                // No file is deleted: the row is unticked.
                Click(&d, CDeletionConfirmationDlg::IDC_INVERT);
                Click(&d, CDeletionConfirmationDlg::IDC_DO_NOT_ASK);
                Choose(&d, CDeletionConfirmationDlg::IDC_REMEMBER, c.remembered);
                Click(&d, CDeletionConfirmationDlg::IDC_CONTINUE);
            });
        }
        episode->Release(nullptr);

        CPrefAdvancedDownloadSettingsPage page;
        Open(&page);
        EXPECT_TRUE(Checked(&page, IDC_ADL_DELETE_ANSWER_ON));
        EXPECT_EQ(Control<QComboBox>(&page, IDC_ADL_DELETE_ANSWER)->currentText(),
            QLatin1String(c.shown));
    }
}

TEST_F(AdvancedDownloadPage, DeleteAnswerLabels_SecondKeepsTheFile)
{
    CPrefAdvancedDownloadSettingsPage page;
    Open(&page);
    auto* answers = Control<QComboBox>(&page, IDC_ADL_DELETE_ANSWER);
    ASSERT_EQ(answers->count(), 2);
    EXPECT_EQ(answers->itemText(0), "always delete downloaded file");
    EXPECT_EQ(answers->itemText(1), "never delete downloaded file");
    // Ticked without an item chosen: still asks each time.
    Click(&page, IDC_ADL_DELETE_ANSWER_ON);
    // Applying succeeds even though no answer was picked; the saved 0 is the same value as for a
    // switch left off.
    ASSERT_EQ(page.OnPrefApply(), 1);
    EXPECT_EQ(SavedInt(Setting::AutoConfirmedDeleteFiles), 0);
}

TEST_F(AdvancedDownloadPage, TemplateBrowse_QuotesThePickedProgram)
{
    // The path contains a space on purpose. The quotes added by the page keep it together as one
    // program name in the template.
    m_dialogs.SetOpenFile(QStringLiteral("/usr/bin/torrent client"));
    CPrefAdvancedDownloadSettingsPage page;
    Open(&page);
    Click(&page, IDC_ADL_TEMPLATE_BROWSE);
    EXPECT_EQ(Control<QLineEdit>(&page, IDC_ADL_TEMPLATE)->text(), "\"/usr/bin/torrent client\"");
    // Browsing changes the field from code and not by typing, yet it must still mark the page as
    // modified.
    ASSERT_EQ(page.m_bModified, 1);
    ASSERT_EQ(page.OnPrefApply(), 1);
    EXPECT_EQ(SavedText(Setting::TorrentRunTemplate), "\"/usr/bin/torrent client\"");
}

TEST_F(AdvancedDownloadPage, FreeSpace_MeasuredOnTheMountTheTextNames)
{
    // An empty text and a drive letter name no mount here, so for those two cases the page
    // measures the base download folder instead. It needs a real path for that.
    StoreText(Setting::DownloadBase, m_dir.path());
    struct Case {
        const char* name;
        QString drive;
        QString measured;
        int result;
    };
    const Case cases[] = {
        { "root", "/", "/", 1 },
        { "empty", "", m_dir.path(), 1 },
        { "drive letter", "C:", m_dir.path(), 1 },
        { "missing", "/no/such/mount", "/no/such/mount", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record of measured paths lives in the fixture and would otherwise carry over from
        // the previous case.
        m_calls.m_aFreeSpacePaths.clear();
        ScriptedMessageBox boxes;
        CPrefAdvancedDownloadSettingsPage page;
        Open(&page);
        // The free space check is on by default. If it were off, the rest of the case would not
        // test the measurement.
        ASSERT_TRUE(Checked(&page, IDC_ADL_FREEZE_ON));
        Type(&page, IDC_ADL_FREEZE_PATH, c.drive);
        Control<QSpinBox>(&page, IDC_ADL_FREEZE_MB)->setValue(55);
        ASSERT_EQ(page.OnPrefApply(), c.result);
        // Exactly one measurement is expected, also when it fails.
        EXPECT_EQ(m_calls.m_aFreeSpacePaths, QStringList { c.measured });
        if (c.result) {
            // The text is saved as typed, even when another folder was measured: "C:" stays "C:".
            EXPECT_EQ(
                Preferences::GetCurrentPreferencesStringValue(Setting::FreeSpaceCheckHardDrive),
                c.drive);
            EXPECT_EQ(SavedInt(Setting::FreeSpaceThreshold), 55);
            EXPECT_TRUE(boxes.AskedBoxes().isEmpty());
        } else {
            // A path that cannot be measured makes apply return 0 and shows this one message.
            ASSERT_EQ(boxes.AskedBoxes().size(), 1);
            EXPECT_EQ(boxes.AskedBoxes()[0].text,
                "Unable to read free space; possibly given harddrive is not correctly entered!");
        }
    }
}

TEST_F(AdvancedDownloadPage, IncompleteFolder_MovedAfterTheQuestion)
{
    struct Case {
        const char* name;
        QString stored;
        QString typed;
        int answer;
        QString question;
        QStringList log;
        QString shown;
    };
    const Case cases[] = {
        { "customised", "", "/partial", IDYES,
            "Content of the 'Incomplete Downloads' folder will be moved into a new given "
            "path.\n\nAre you sure to customize this?",
            { QStringLiteral("command %1 /partial").arg(CMD_SUBS_MOVE_INCOMPLETE_FOLDER) },
            "/partial" },
        { "back to base", "/partial", "", IDYES,
            "Previously customized 'Incomplete Downloads' folder will be moved back into the "
            "'Base Download Folder'.\n\nAre you sure to continue?",
            { QStringLiteral("command %1").arg(CMD_SUBS_MOVE_INCOMPLETE_FOLDER) }, "/partial" },
        { "declined", "", "/partial", IDNO,
            "Content of the 'Incomplete Downloads' folder will be moved into a new given "
            "path.\n\nAre you sure to customize this?",
            {}, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreText(Setting::IncompleteDownloadPath, c.stored);
        m_calls.m_aLog.clear();
        ScriptedMessageBox boxes(c.answer);
        CPrefAdvancedDownloadSettingsPage page;
        Open(&page);
        // The click toggles the box. With an empty stored path it switches the custom folder on;
        // with "/partial" stored the box starts ticked, so the same click switches it off and asks
        // to move back.
        Click(&page, IDC_ADL_INCOMPLETE_ON);
        if (!c.typed.isEmpty())
            Type(&page, IDC_ADL_INCOMPLETE_DIR, c.typed);
        // Declining the question is not an error: apply still returns 1, but no command is sent.
        ASSERT_EQ(page.OnPrefApply(), 1);
        ASSERT_EQ(boxes.AskedBoxes().size(), 1);
        EXPECT_EQ(boxes.AskedBoxes()[0].text, c.question);
        // The move command carries the new path when customizing and no path when going back to
        // the base folder.
        EXPECT_EQ(m_calls.m_aLog, c.log);
        // After going back the field still shows "/partial", while a declined change puts the
        // earlier empty text back.
        EXPECT_EQ(Control<QLineEdit>(&page, IDC_ADL_INCOMPLETE_DIR)->text(), c.shown);
    }
}

TEST_F(AdvancedDownloadPage, IncompleteFolderWhileDownloadsRun_Refused)
{
    // One running download is enough to block the move.
    m_calls.m_nRunningDownloads = 1;
    CPrefAdvancedDownloadSettingsPage page;
    Open(&page);
    Click(&page, IDC_ADL_INCOMPLETE_ON);
    Type(&page, IDC_ADL_INCOMPLETE_DIR, QStringLiteral("/partial"));
    EXPECT_EQ(page.OnPrefApply(), 0);
    // The notice is the only box: the page refuses before it asks whether to move, and the empty
    // log shows that no command was sent.
    ASSERT_EQ(m_boxes.AskedBoxes().size(), 1);
    EXPECT_EQ(m_boxes.AskedBoxes()[0].text, "First, make sure that all downloads are paused!");
    EXPECT_TRUE(m_calls.m_aLog.isEmpty());
}

} // namespace
