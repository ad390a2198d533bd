/*
 * Runs the settings sheets modally and drives them from inside their own event loop. A test first
 * arms WhenModal with a caption and a function, then calls the blocking run; the function edits
 * pages, presses the sheet's buttons and must end by closing the sheet, or the run does not
 * return. The central rule under test is that the current settings can be written by other dialogs
 * while a sheet is open, and that a page's Apply or a working copy's commit must not undo those
 * writes.
 */
#include "SettingsPagesTestSupport.h"

#include "controls/ControlsConstants.h"
#include "dialogs/CPrefAdvancedHTMLRenderSettingsPage.h"
#include "dialogs/CPrefTasksSettingsPage.h"
#include "dialogs/PreferencesSheets.h"
#include "dialogs/SettingsPagesConstants.h"
#include "framework/GlobalResourceCtrl.h"

#include <QTabWidget>

namespace {

using SettingsSheets = SettingsPagesTest;
using WorkingCopy = SettingsPagesTest;

QWidget* ShowPage(QWidget* sheet, const QString& caption)
{
    // The cast is unchecked, so the widget passed in must be a settings sheet. Making the tab
    // current shows the page as a user's click on it would.
    auto* tabs = static_cast<SettingsManager*>(sheet)->GetPropertySheet();
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabText(i) == caption) {
            tabs->setCurrentIndex(i);
            return tabs->widget(i);
        }
    }
    ADD_FAILURE() << "no page " << caption.toStdString();
    return nullptr;
}

void Press(QWidget* sheet, int id)
{
    // The sheet's buttons carry their ID in decimal as object name. If none matches, nothing is
    // pressed.
    if (auto* button = sheet->findChild<QPushButton*>(QString::number(id)))
        button->click();
}

TEST_F(SettingsSheets, PagesInOrder_CaptionAndSize)
{
    QStringList captions;
    WhenModal(QStringLiteral("Lumvio Settings"), [&](QWidget* sheet) {
        auto* tabs = static_cast<SettingsManager*>(sheet)->GetPropertySheet();
        for (int i = 0; i < tabs->count(); ++i)
            captions.append(tabs->tabText(i));
        // Closes the sheet so that the blocking run below returns; the captions are compared only
        // afterwards.
        Press(sheet, ID_SETTINGS_CANCEL);
    });
    RunPreferencesSheet();
    EXPECT_EQ(captions,
        QStringList({ "General", "Connection", "Download", "Synch", "Display", "Notifiers",
            "Playlist", "Built-in Bins", "Keyboard", "iPod", "Advanced" }));
}

TEST_F(SettingsSheets, Apply_WritesTheFileAtOnce_CancelKeepsIt)
{
    bool savedAtApply = false;
    WhenModal(QStringLiteral("Lumvio Settings"), [&](QWidget* sheet) {
        QWidget* page = ShowPage(sheet, QStringLiteral("Synch"));
        Click(page, IDC_SYN_SUSPEND);
        Press(sheet, ID_SETTINGS_APPLY);
        // Taken between Apply and Cancel, so it proves that Apply itself wrote the file. Ticking
        // the suspend box is what turns AutoSynch to 0.
        savedAtApply = FileSaved() && SavedInt(Setting::AutoSynch) == 0;
        Press(sheet, ID_SETTINGS_CANCEL);
    });
    const int result = RunPreferencesSheet();
    // Cancel decides the result even though an earlier Apply has saved.
    EXPECT_NE(result, SETTINGS_RESULT_APPLIED);
    EXPECT_TRUE(savedAtApply);
    EXPECT_EQ(SavedInt(Setting::AutoSynch), 0);
    // A single entry shows that Apply reset the timers once and Cancel did not do so again.
    EXPECT_EQ(m_calls.m_aLog, QStringList { "ResetSynchTimers" });
}

TEST_F(SettingsSheets, UndoneEdit_OkGives1000WithoutApplyingOrSaving)
{
    WhenModal(QStringLiteral("Lumvio Settings"), [&](QWidget* sheet) {
        QWidget* page = ShowPage(sheet, QStringLiteral("Synch"));
        Click(page, IDC_SYN_SUSPEND);
        // The second click restores the first state, so the page has been touched but differs in
        // nothing.
        Click(page, IDC_SYN_SUSPEND);
        Press(sheet, ID_SETTINGS_OK);
    });
    EXPECT_EQ(RunPreferencesSheet(), SETTINGS_RESULT_APPLIED);
    EXPECT_TRUE(m_calls.m_aLog.isEmpty());
    EXPECT_FALSE(FileSaved());
}

TEST_F(SettingsSheets, RefusingPage_KeepsTheSheetOpen)
{
    // A folder is stored first so that emptying the box is a real change, which the page then
    // refuses.
    StoreText(Setting::DownloadBase, QStringLiteral("/base"));
    bool openAfterOk = false;
    WhenModal(QStringLiteral("Lumvio Settings"), [&](QWidget* sheet) {
        QWidget* page = ShowPage(sheet, QStringLiteral("General"));
        Type(page, IDC_GEN_DOWNLOAD_BASE, QString());
        Press(sheet, ID_SETTINGS_OK);
        openAfterOk = sheet->isVisible();
        // The refused OK left the sheet running, so Cancel is needed to end it.
        Press(sheet, ID_SETTINGS_CANCEL);
    });
    RunPreferencesSheet();
    EXPECT_TRUE(openAfterOk);
    ASSERT_EQ(m_boxes.AskedBoxes().size(), 1);
    EXPECT_FALSE(FileSaved());
}

TEST_F(SettingsSheets, AdvancedOk_ReloadsTheDownloadPageFromCurrentSettings)
{
    // The automation dialog writes the current settings while the advanced sheet runs.
    m_calls.m_fnOnDialog = [this](int) { StoreBool(Setting::AutoAddIntoDownloadList, true); };
    int advancedResult = 0;
    bool newActionOn = false;
    int newAction = -1;
    WhenModal(QStringLiteral("Lumvio Settings"), [&](QWidget* sheet) {
        QWidget* download = ShowPage(sheet, QStringLiteral("Download"));
        QWidget* advanced = ShowPage(sheet, QStringLiteral("Advanced"));
        // Armed before the click on the open button, because that click blocks until the advanced
        // sheet has closed. The outer function is still running at that point, so the two modal
        // loops are nested.
        WhenModal(QStringLiteral("Lumvio Advanced Settings"), [&](QWidget* advancedSheet) {
            QWidget* automation = ShowPage(advancedSheet, QStringLiteral("Automation"));
            Click(automation, IDC_AUTO_NEW_CUSTOMIZE);
            Press(advancedSheet, ID_SETTINGS_OK);
        });
        Click(advanced, IDC_ADV_OPEN);
        // The Download page was loaded before the automation dialog wrote the settings. Seeing the
        // action ticked here means the page was loaded again after the advanced sheet's OK.
        newActionOn = Checked(download, IDC_TASK_NEW_ACTION_ON);
        newAction = Control<QComboBox>(download, IDC_TASK_NEW_ACTION)->currentIndex();
        advancedResult = 1;
        Press(sheet, ID_SETTINGS_CANCEL);
    });
    RunPreferencesSheet();
    // Set only after the nested sheet has returned, so this guards against the checks passing
    // without the inner steps having run.
    ASSERT_EQ(advancedResult, 1);
    EXPECT_EQ(
        m_calls.m_aLog, QStringList { QStringLiteral("dialog %1").arg(IDD_NEW_EPISODE_HANDLER) });
    EXPECT_TRUE(newActionOn);
    EXPECT_EQ(newAction, 2);
}

struct CustomizeCase {
    // Becomes the test's name suffix, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // How the advanced sheet closes after its Customize dialog wrote the settings.
    int advancedButton;
    // Unticks the Download page's new-episode action before Apply; else an unrelated edit.
    bool untickAction;
    // What the settings file holds afterwards.
    const char* newRules;
    const char* downloadRules;
    // The expected AutoAddIntoDownloadList value, as the 0 or 1 that the bool getter returns.
    int listAll;
};

class CustomizeThenApply : public SettingsPagesTest,
                           public ::testing::WithParamInterface<CustomizeCase> { };

TEST_P(CustomizeThenApply, DownloadPageApply_KeepsWhatTheCustomizeDialogWrote)
{
    const CustomizeCase& c = GetParam();
    // The Customize dialog writes the current settings while both sheets are open.
    m_calls.m_fnOnDialog = [this, &c](int) {
        // This case needs the action switched on from outside, so that the Download page has
        // something to untick; it writes no rules.
        if (c.untickAction) {
            StoreBool(Setting::AutoAddIntoDownloadList, true);
            return;
        }
        StoreText(Setting::CommandsToApplyAtNewEp, QStringLiteral("mp3:1"));
        StoreText(Setting::CommandsToApplyAtDownloadEp, QStringLiteral("mp3:2;ogg:1"));
    };
    bool ran = false;
    WhenModal(QStringLiteral("Lumvio Settings"), [&](QWidget* sheet) {
        QWidget* download = ShowPage(sheet, QStringLiteral("Download"));
        QWidget* advanced = ShowPage(sheet, QStringLiteral("Advanced"));
        WhenModal(QStringLiteral("Lumvio Advanced Settings"), [&](QWidget* advancedSheet) {
            QWidget* automation = ShowPage(advancedSheet, QStringLiteral("Automation"));
            Click(automation, IDC_AUTO_DOWNLOADED_CUSTOMIZE);
            Press(advancedSheet, c.advancedButton);
        });
        Click(advanced, IDC_ADV_OPEN);
        ShowPage(sheet, QStringLiteral("Download"));
        // In the untick case the reloaded page shows the action ticked, so one click switches it
        // off. In the other cases the click is an unrelated edit that merely gives Apply something
        // to save.
        Click(download, c.untickAction ? IDC_TASK_NEW_ACTION_ON : IDC_TASK_RESUME_AT_START);
        Press(sheet, ID_SETTINGS_APPLY);
        ran = true;
        Press(sheet, ID_SETTINGS_CANCEL);
    });
    RunPreferencesSheet();
    ASSERT_TRUE(ran);
    EXPECT_TRUE(m_boxes.AskedBoxes().isEmpty());
    // Read back as the next opening of the sheet reads them.
    NewCurrent();
    Preferences::ReadPreferencesFile(Preferences::GetPreferencesFilePath(), m_pCurrent.get());
    EXPECT_EQ(m_pCurrent->GetFieldString(Setting::CommandsToApplyAtNewEp, 1), c.newRules);
    EXPECT_EQ(m_pCurrent->GetFieldString(Setting::CommandsToApplyAtDownloadEp, 1), c.downloadRules);
    EXPECT_EQ(m_pCurrent->GetFieldBool(Setting::AutoAddIntoDownloadList), c.listAll);
}

// The first two cases expect the same rules, because the Customize dialog writes straight into the
// current settings and cancelling the advanced sheet does not take that back. In the third, the
// dialog stores true, the click unticks it, and the file must hold 0.
INSTANTIATE_TEST_SUITE_P(Sheets, CustomizeThenApply,
    ::testing::Values(
        CustomizeCase { "AdvancedOk", ID_SETTINGS_OK, false, "mp3:1", "mp3:2;ogg:1", 0 },
        CustomizeCase { "AdvancedCancelled", ID_SETTINGS_CANCEL, false, "mp3:1", "mp3:2;ogg:1", 0 },
        CustomizeCase { "AdvancedOk_ActionUntickedAfter", ID_SETTINGS_OK, true, "", "", 0 }),
    [](const ::testing::TestParamInfo<CustomizeCase>& info) { return info.param.name; });

TEST_F(SettingsSheets, HtmlEngine_ChangeAppliesWithRestartNote_SameEngineIsNoChange)
{
    // The engine choice is global and would outlast this test, so it is set to 0 at the start and
    // again at the end.
    GlobalResourceCtrl::SetUseGecko(0);
    CPrefAdvancedHTMLRenderSettingsPage page;
    Open(&page);
    auto* engines = Control<QComboBox>(&page, IDC_HTML_ENGINE);
    ASSERT_EQ(engines->count(), 2);
    EXPECT_EQ(engines->itemText(0), "Web Engine HTML Render Engine");
    EXPECT_EQ(engines->itemText(1), "Text Browser HTML Render Engine");
    EXPECT_EQ(engines->currentIndex(), 0);
    // Picks the item already selected; the helper still emits activated, so the page has to
    // compare values and not just react to the signal.
    Choose(&page, IDC_HTML_ENGINE, 0);
    EXPECT_EQ(page.m_bModified, 0);
    Choose(&page, IDC_HTML_ENGINE, 1);
    ASSERT_EQ(page.m_bModified, 1);
    ASSERT_EQ(page.OnPrefApply(), 1);
    // The second item, at index 1, is the one stored as 1.
    EXPECT_EQ(GlobalResourceCtrl::UseGecko(), 1);
    ASSERT_EQ(m_boxes.AskedBoxes().size(), 1);
    EXPECT_EQ(m_boxes.AskedBoxes()[0].text, "You should restart Lumvio to apply changes.");
    GlobalResourceCtrl::SetUseGecko(0);
}

TEST_F(WorkingCopy, Commit_CopiesOnlyWhatTheCopyChanged_KeepsOthersWrites)
{
    StoreText(Setting::TorrentRunTemplate, QStringLiteral("old template"));
    // The copy is taken after the old template is stored and before the writes below, so it does
    // not hold them.
    PreferencesWorkingCopy copy(m_pCurrent.get());
    EXPECT_EQ(copy.NeedToSave(), 0);
    // Written meanwhile by a dialog and by the keyboard page, straight into the current
    // settings.
    StoreText(Setting::CommandsToApplyAtNewEp, QStringLiteral("mp3:1"));
    Preferences::SetKeyboardShortcut(122, 2068, 0);
    copy.SetValueStr(Setting::TorrentRunTemplate, QStringLiteral("new template"), 1);
    ASSERT_EQ(copy.NeedToSave(), 1);

    // Only the field edited in the copy is listed. Committing every field would put the copy's
    // outdated rules back over "mp3:1" and lose the other dialog's write.
    EXPECT_EQ(copy.CommitChanges(), QList<int> { Setting::TorrentRunTemplate });
    auto saved = Saved();
    EXPECT_EQ(saved->GetFieldString(Setting::TorrentRunTemplate, 1), "new template");
    EXPECT_EQ(saved->GetFieldString(Setting::CommandsToApplyAtNewEp, 1), "mp3:1");
    // The shortcut was written to the current settings directly as well, and must survive the
    // commit.
    EXPECT_EQ(Preferences::GetKeyboardShortcut_wCommandID(122), 2068);
    // The copy now holds the current settings and nothing unsaved.
    EXPECT_EQ(copy.GetFieldString(Setting::CommandsToApplyAtNewEp, 1), "mp3:1");
    EXPECT_EQ(copy.NeedToSave(), 0);
    EXPECT_EQ(copy.m_bNoSave, 1);
}

} // namespace
