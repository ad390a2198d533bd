/*
 * Drives the download settings page the way a user does: a test stores settings, opens a page,
 * works its controls and calls OnPrefApply, then compares the saved settings, the calls logged in
 * m_calls and the boxes that were asked. Settings are stored before Open, since the controls then
 * start from them. The page tells whether to ask, what to write and which calls to send from the
 * state of its controls, so several tests check all of these after one apply. The schedule text is
 * also checked under two default locales, and its parser is called directly without a page.
 */
#include "SettingsPagesTestSupport.h"

#include "dialogs/CPrefTasksSettingsPage.h"
#include "dialogs/SettingsPagesConstants.h"
#include "download/DownloadCtrlConstants.h"

#include <QLocale>
#include <QSpinBox>
#include <QTimeEdit>

namespace {

using DownloadPage = SettingsPagesTest;

// The page in the system's locale of the test.
class DownloadPageInLocale : public SettingsPagesTest,
                             public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        // A default-constructed QLocale copies the current default, which TearDown puts back so
        // that later tests don't run in this locale.
        m_previousLocale = QLocale();
        // Set before the base SetUp, so that what the fixture creates already sees the tested
        // locale. TearDown undoes the two in the reverse order.
        QLocale::setDefault(QLocale(QString::fromLatin1(GetParam())));
        SettingsPagesTest::SetUp();
    }
    void TearDown() override
    {
        SettingsPagesTest::TearDown();
        QLocale::setDefault(m_previousLocale);
    }
    QLocale m_previousLocale;
};

// The stored interval must not depend on the locale. ar_EG would write the digits in Arabic-Indic
// form if the text were built through QLocale, and a reader expecting "13:30:0" would then fail.
TEST_P(DownloadPageInLocale, ResumeInterval_StoredInItsOwnFormAndReadBack)
{
    CPrefTasksSettingsPage page;
    Open(&page);
    Click(&page, IDC_TASK_RESUME_BETWEEN);
    Control<QTimeEdit>(&page, IDC_TASK_RESUME_FROM)->setTime(QTime(13, 30));
    Control<QTimeEdit>(&page, IDC_TASK_RESUME_TO)->setTime(QTime(18, 0));
    ASSERT_EQ(page.m_bModified, 1);
    ASSERT_EQ(page.OnPrefApply(), 1);
    // Parts are joined without zero padding: 13:30 becomes "13:30:0" and 18:00 becomes "18:0:0".
    EXPECT_EQ(SavedText(Setting::ScheduleInterval), "13:30:0-18:0:0");
    EXPECT_EQ(
        m_calls.m_aLog, QStringList { QStringLiteral("command %1").arg(CMD_COM_CHECK_SCHEDULE) });

    // A second page starts from the saved text alone, so it proves the reading half of the round
    // trip.
    CPrefTasksSettingsPage again;
    Open(&again);
    EXPECT_TRUE(Checked(&again, IDC_TASK_RESUME_BETWEEN));
    EXPECT_EQ(Control<QTimeEdit>(&again, IDC_TASK_RESUME_FROM)->time(), QTime(13, 30));
    EXPECT_EQ(Control<QTimeEdit>(&again, IDC_TASK_RESUME_TO)->time(), QTime(18, 0));
}

// The generator names each case after its locale, so a failure reads ".../ar_EG" instead of
// ".../1".
INSTANTIATE_TEST_SUITE_P(Locales, DownloadPageInLocale, ::testing::Values("en_US", "ar_EG"),
    [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Numbers are read without padding and missing seconds count as 0, so "7:5" is 07:05. One bad part
// drops the whole text to midnight: "x:10:0" gives 00:00, not 00:10, and "25:0:0" gives 00:00
// rather than an invalid QTime.
TEST_F(DownloadPage, ScheduleText_ReadsLikeItsStoredForm)
{
    const std::pair<const char*, QTime> cases[] = {
        { "13:30:0", QTime(13, 30) },
        { "7:5", QTime(7, 5) },
        { "x:10:0", QTime(0, 0) },
        { "25:0:0", QTime(0, 0) },
    };
    for (const auto& [text, time] : cases)
        EXPECT_EQ(CPrefTasksSettingsPage::ParseScheduleTime(QString::fromLatin1(text)), time)
            << text;
}

TEST_F(DownloadPage, IntervalOff_StoresEmptyAndSendsNoScheduleCommand)
{
    // Starts with an interval stored, so that the box opens ticked and the single click below
    // switches it off.
    StoreText(Setting::ScheduleInterval, QStringLiteral("1:0:0-2:0:0"));
    CPrefTasksSettingsPage page;
    Open(&page);
    ASSERT_TRUE(Checked(&page, IDC_TASK_RESUME_BETWEEN));
    Click(&page, IDC_TASK_RESUME_BETWEEN);
    ASSERT_EQ(page.OnPrefApply(), 1);
    // Off is kept as an empty text, not as a zero interval, and the empty log shows that the
    // schedule check is sent only for an interval that is on.
    EXPECT_EQ(SavedText(Setting::ScheduleInterval), "");
    EXPECT_TRUE(m_calls.m_aLog.isEmpty());
}

// One setting holds both the switch and the minutes: 0 or more means on with that wait, -1 means
// off. The 5 still in the disabled spin box must not reach the setting.
TEST_F(DownloadPage, ResumeOff_StoresMinus1WhateverTheMinutes)
{
    Store(Setting::DownloadAtStartUp, 5);
    CPrefTasksSettingsPage page;
    Open(&page);
    EXPECT_EQ(Control<QSpinBox>(&page, IDC_TASK_RESUME_MINUTES)->value(), 5);
    Click(&page, IDC_TASK_RESUME_AT_START);
    EXPECT_FALSE(Control<QSpinBox>(&page, IDC_TASK_RESUME_MINUTES)->isEnabled());
    ASSERT_EQ(page.OnPrefApply(), 1);
    EXPECT_EQ(SavedInt(Setting::DownloadAtStartUp), -1);
}

// Each choice is spread over several flags, so picking another one has to clear the old flag as
// well as set the new one. Here index 1 in the first list turns AutoStartNewDownload from 1 to 0
// and DownloadLatestEpisodeOnlyAtDetection to 1.
TEST_F(DownloadPage, NewEpisodeChoice_SetsItsFlagAndBitsEverywhere)
{
    StoreBool(Setting::AutoStartNewDownload, true);
    StoreBool(Setting::AutoAddIntoPlaylist, true);
    CPrefTasksSettingsPage page;
    Open(&page);
    ASSERT_TRUE(Checked(&page, IDC_TASK_NEW_ACTION_ON));
    Choose(&page, IDC_TASK_NEW_ACTION, 1);
    Choose(&page, IDC_TASK_NEW_PLAYLIST, 1);
    ASSERT_EQ(page.OnPrefApply(), 1);
    // This test stores no per-type rules, so there is nothing to overwrite and no question is
    // asked.
    EXPECT_TRUE(m_boxes.AskedBoxes().isEmpty());
    // The order counts in this comparison: the two bits being cleared are sent before the two
    // being set.
    EXPECT_EQ(m_calls.m_aLog,
        QStringList({ "bins 0x400 0", "bins 0x100 0", "bins 0x20 1", "bins 0x80 1" }));
    auto saved = Saved();
    EXPECT_EQ(saved->GetFieldBool(Setting::DownloadLatestEpisodeOnlyAtDetection), 1);
    EXPECT_EQ(saved->GetFieldBool(Setting::AutoStartNewDownload), 0);
    EXPECT_EQ(saved->GetFieldBool(Setting::AutoAddIntoDownloadList), 0);
    EXPECT_EQ(saved->GetFieldBool(Setting::AddLatestEpisodeToDownloadListAtDetection), 0);
    EXPECT_EQ(saved->GetFieldBool(Setting::AddLatestEpisodeToPlaylistAtDetection), 1);
}

// Each ticked box is both saved and sent as its own bit, and no further call goes out for the
// settings left alone.
TEST_F(DownloadPage, RenameAndAddAtFinish_SetTheirBits)
{
    CPrefTasksSettingsPage page;
    Open(&page);
    Click(&page, IDC_TASK_RENAME_TO_TITLE);
    Click(&page, IDC_TASK_ADD_AT_FINISH);
    ASSERT_EQ(page.OnPrefApply(), 1);
    EXPECT_EQ(m_calls.m_aLog, QStringList({ "bins 0x4000 1", "bins 0x800 1" }));
    EXPECT_EQ(SavedInt(Setting::AutoReplaceFileNameWithPostTitle), 1);
    EXPECT_EQ(SavedInt(Setting::AddIntoPlaylistAtDownloadFinish), 1);
}

TEST_F(DownloadPage, StoredPerTypeRules_AskedBeforeReplaced_NoKeepsThem)
{
    struct Case {
        // Shown by SCOPED_TRACE, so a failure tells which answer was given.
        const char* name;
        // Given to both questions of the pass.
        int answer;
        // The texts expected in the saved settings after the answer, not input to the page.
        QString newRules, downloadRules, exportDir;
        int downloadAll, atFinish;
        // Whether the new-episode and export boxes are still ticked after the apply.
        bool boxesOn;
    };
    // Yes empties both rule texts and saves the new choices. No keeps "mp3:1" and "mp3:2" and
    // saves none of the three choices they conflict with.
    const Case cases[] = {
        { "Yes", IDYES, "", "", "/export", 1, 1, true },
        { "No", IDNO, "mp3:1", "mp3:2", "", 0, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored again on each pass, because the Yes pass leaves the rules empty and the flags at
        // 1.
        StoreText(Setting::CommandsToApplyAtNewEp, QStringLiteral("mp3:1"));
        StoreText(Setting::CommandsToApplyAtDownloadEp, QStringLiteral("mp3:2"));
        StoreBool(Setting::AutoStartNewDownload, false);
        StoreBool(Setting::AddIntoPlaylistAtDownloadFinish, false);
        StoreText(Setting::AutoExportDir, QString());
        // Lives for one pass, so its list of asked boxes starts empty each time.
        ScriptedMessageBox boxes(c.answer);
        CPrefTasksSettingsPage page;
        Open(&page);
        Click(&page, IDC_TASK_NEW_ACTION_ON);
        Click(&page, IDC_TASK_ADD_AT_FINISH);
        Click(&page, IDC_TASK_EXPORT_ON);
        Type(&page, IDC_TASK_EXPORT_DIR, QStringLiteral("/export"));
        // The apply still returns 1 after a No: refusing the overwrite drops those choices but
        // doesn't fail the page.
        ASSERT_EQ(page.OnPrefApply(), 1);
        // Both questions are asked even when the first gets a No. The assertion stops the test
        // before a shorter list is indexed.
        ASSERT_EQ(boxes.AskedBoxes().size(), 2);
        EXPECT_EQ(boxes.AskedBoxes()[0].text,
            "Changing automated actions on new episodes will overwrite already set automation "
            "with specific file types. Are you sure to continue?");
        EXPECT_EQ(boxes.AskedBoxes()[1].text,
            "Changing automated actions on downloaded episodes will overwrite already set "
            "automation with specific file types. Are you sure to continue?");
        auto saved = Saved();
        EXPECT_EQ(saved->GetFieldString(Setting::CommandsToApplyAtNewEp, 1), c.newRules);
        EXPECT_EQ(saved->GetFieldString(Setting::CommandsToApplyAtDownloadEp, 1), c.downloadRules);
        EXPECT_EQ(saved->GetFieldString(Setting::AutoExportDir, 1), c.exportDir);
        EXPECT_EQ(saved->GetFieldBool(Setting::AutoStartNewDownload), c.downloadAll);
        EXPECT_EQ(saved->GetFieldBool(Setting::AddIntoPlaylistAtDownloadFinish), c.atFinish);
        // After a No the page unticks the boxes again, so that it shows what is really stored.
        EXPECT_EQ(Checked(&page, IDC_TASK_NEW_ACTION_ON), c.boxesOn);
        EXPECT_EQ(Checked(&page, IDC_TASK_EXPORT_ON), c.boxesOn);
        m_calls.m_aLog.clear();
    }
}

// The question depends on an edit to the automation controls, not on rules merely being stored.
// Applying another change must neither ask nor touch them.
TEST_F(DownloadPage, UnrelatedEdit_KeepsStoredPerTypeRules)
{
    StoreText(Setting::CommandsToApplyAtNewEp, QStringLiteral("mp3:1"));
    StoreText(Setting::CommandsToApplyAtDownloadEp, QStringLiteral("mp3:2"));
    CPrefTasksSettingsPage page;
    Open(&page);
    Click(&page, IDC_TASK_RESUME_AT_START);
    ASSERT_EQ(page.OnPrefApply(), 1);
    EXPECT_TRUE(m_boxes.AskedBoxes().isEmpty());
    EXPECT_EQ(SavedText(Setting::CommandsToApplyAtNewEp), "mp3:1");
    EXPECT_EQ(SavedText(Setting::CommandsToApplyAtDownloadEp), "mp3:2");
}

TEST_F(DownloadPage, WithoutSubscriptionsController_NoNewEpisodeAutomationIsWritten)
{
    // Set before the page is made, so that it finds no controller from the start.
    m_calls.m_bSubscriptions = false;
    CPrefTasksSettingsPage page;
    Open(&page);
    Click(&page, IDC_TASK_NEW_ACTION_ON);
    Click(&page, IDC_TASK_RESUME_AT_START);
    ASSERT_EQ(page.OnPrefApply(), 1);
    // The click on the new-episode box doesn't last, while the resume edit in the same apply is
    // still saved.
    EXPECT_FALSE(Checked(&page, IDC_TASK_NEW_ACTION_ON));
    EXPECT_EQ(SavedInt(Setting::AutoStartNewDownload), 0);
    // Resume is on with zero minutes; off would have stored -1.
    EXPECT_EQ(SavedInt(Setting::DownloadAtStartUp), 0);
}

TEST_F(DownloadPage, ExportBrowse_AsksWithItsTitle)
{
    // Scripts the folder the user picks. The test then checks the title that was asked with and
    // that the folder lands in the edit field.
    m_dialogs.SetFolder(QStringLiteral("/exports"));
    CPrefTasksSettingsPage page;
    Open(&page);
    Click(&page, IDC_TASK_EXPORT_ON);
    Click(&page, IDC_TASK_EXPORT_BROWSE);
    EXPECT_EQ(m_dialogs.FolderTitles(), QStringList { "Select directory to export" });
    EXPECT_EQ(Control<QLineEdit>(&page, IDC_TASK_EXPORT_DIR)->text(), "/exports");
    EXPECT_EQ(page.m_bModified, 1);
}

} // namespace
