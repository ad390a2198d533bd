/*
 * Works the controls of six settings pages as a user would, applies the page, and compares what
 * was stored and which outside calls were logged with the expected values. The aliases all name
 * one fixture, so the tests share its helpers and are still reported by page. A page reads its
 * settings when it is opened, so a test stores its starting values before Open and looks at the
 * saved ones after OnPrefApply. The call log and the command hook live in the fixture, so loops
 * clear the log for a new row, and a hook that refers to local variables is taken off before its
 * test ends.
 */
#include "SettingsPagesTestSupport.h"

#include "controller/ControllerCommands.h"
#include "dialogs/CPrefDisplaySettings.h"
#include "dialogs/CPrefIPodSettings.h"
#include "dialogs/CPrefPlayListSettings.h"
#include "dialogs/CPrefPopupNotifierSettings.h"
#include "dialogs/CPrefSynchSettings.h"
#include "dialogs/CPrefTrashbinSettings.h"
#include "dialogs/SettingsPagesConstants.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>

namespace {

using SynchPage = SettingsPagesTest;
using DisplayPage = SettingsPagesTest;
using PlaylistPage = SettingsPagesTest;
using BinsPage = SettingsPagesTest;
using IPodPage = SettingsPagesTest;
using NotifiersPage = SettingsPagesTest;

// The suspend box is the reverse of its setting: it starts clear, and ticking it stores AutoSynch
// as 0. The start-up box goes from on to 0 with one click, the durations box from off to 1, and
// neither may restart the timers.
TEST_F(SynchPage, Suspend_StoresAutoSynchOffAndRestartsTimers_OtherBoxesDoNot)
{
    struct Case {
        const char* name;
        int control;
        int setting;
        int stored;
        bool timers;
    };
    const Case cases[] = {
        { "suspend", IDC_SYN_SUSPEND, Setting::AutoSynch, 0, true },
        { "at start-up", IDC_SYN_AT_STARTUP, Setting::AutoSynchAtStartup, 0, false },
        { "durations", IDC_SYN_EXTRACT_DURATION, Setting::AutoExtractDuration, 1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without new settings the second row would open with suspend still ticked by the first,
        // and the check for a clear box would fail.
        NewCurrent();
        m_calls.m_aLog.clear();
        CPrefSynchSettings page;
        Open(&page);
        EXPECT_FALSE(Checked(&page, IDC_SYN_SUSPEND));
        Click(&page, c.control);
        ASSERT_EQ(page.OnPrefApply(), 1);
        EXPECT_EQ(SavedInt(c.setting), c.stored);
        EXPECT_EQ(m_calls.m_aLog.contains("ResetSynchTimers"), c.timers);
    }
}

// The combo's item and the stored number differ at the end of the list: item 3 is stored as 4. A
// stored 3 therefore shows item 3 and comes back as 4, while 9, which has no item, falls back to
// item 0 and is stored as 0. With -1 the box is off, the combo is disabled on item 0, and -1 is
// kept.
TEST_F(DisplayPage, StartUpTab_StoredValuesToItemsAndBack)
{
    struct Case {
        int stored;
        bool on;
        int item;
        // What the setting holds after the apply, which differs from the stored value in the rows
        // for 3 and 9.
        int applied;
    };
    const Case cases[] = {
        { -1, false, 0, -1 },
        { 0, true, 0, 0 },
        { 2, true, 2, 2 },
        { 3, true, 3, 4 },
        { 4, true, 3, 4 },
        { 9, true, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Store(Setting::StartUpTab, c.stored);
        CPrefDisplaySettings page;
        Open(&page);
        EXPECT_EQ(Checked(&page, IDC_DIS_START_TAB_ON), c.on);
        EXPECT_EQ(Control<QComboBox>(&page, IDC_DIS_START_TAB)->currentIndex(), c.item);
        EXPECT_EQ(Control<QComboBox>(&page, IDC_DIS_START_TAB)->isEnabled(), c.on);
        // Applied along with another edit, the shown item is what is stored.
        Click(&page, IDC_DIS_TRAY);
        ASSERT_EQ(page.OnPrefApply(), 1);
        EXPECT_EQ(SavedInt(Setting::StartUpTab), c.applied);
        // Only the last entry is compared, so the panel update has to come after whatever else the
        // apply logs.
        EXPECT_EQ(m_calls.m_aLog.last(), "UpdatePanel");
    }
}

// Both groups start on, with items 5 and 3 shown. Clearing a box has to store -1 in place of the
// item, although the disabled combo still has one selected.
TEST_F(DisplayPage, ClearedBoxes_StoreMinus1)
{
    CPrefDisplaySettings page;
    Open(&page);
    ASSERT_TRUE(Checked(&page, IDC_DIS_BUTTONS_ON));
    EXPECT_EQ(Control<QComboBox>(&page, IDC_DIS_BUTTONS)->currentIndex(), 5);
    EXPECT_EQ(Control<QComboBox>(&page, IDC_DIS_START_MODE)->currentIndex(), 3);
    Click(&page, IDC_DIS_BUTTONS_ON);
    Click(&page, IDC_DIS_START_MODE_ON);
    EXPECT_FALSE(Control<QComboBox>(&page, IDC_DIS_BUTTONS)->isEnabled());
    ASSERT_EQ(page.OnPrefApply(), 1);
    EXPECT_EQ(SavedInt(Setting::ButtonsAtHover), -1);
    EXPECT_EQ(SavedInt(Setting::StartUpVisualMode), -1);
}

TEST_F(DisplayPage, TrayGroup_ShowsItsPicture)
{
    CPrefDisplaySettings page;
    Open(&page);
    auto* picture = Control<QLabel>(&page, IDC_DIS_TRAY_BITMAP);
    const QImage image = picture->pixmap().toImage();
    ASSERT_FALSE(image.isNull());
    // The picture may be smaller than its label but not larger, or the label would cut it off.
    EXPECT_LE(image.width(), picture->width());
    EXPECT_LE(image.height(), picture->height());
    // Counts the pixels that are not fully transparent. An image that loaded but came out empty
    // would pass the null and size checks; a 40 by 40 picture needs more than 400 visible pixels
    // here.
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            opaque += qAlpha(image.pixel(x, y)) != 0 ? 1 : 0;
    }
    EXPECT_GT(opaque, image.width() * image.height() / 4);
}

// Ticking the box is an edit by itself, with no item chosen in the combo. The combo is then
// enabled on its first item, so 0 is stored.
TEST_F(DisplayPage, StartUpTabToggleAlone_MarksTheChange)
{
    CPrefDisplaySettings page;
    Open(&page);
    Click(&page, IDC_DIS_START_TAB_ON);
    EXPECT_EQ(page.m_bModified, 1);
    EXPECT_TRUE(Control<QComboBox>(&page, IDC_DIS_START_TAB)->isEnabled());
    ASSERT_EQ(page.OnPrefApply(), 1);
    EXPECT_EQ(SavedInt(Setting::StartUpTab), 0);
}

// Clicks each box once, so each setting must end up as the opposite of its start: the first box
// starts ticked and ends as 0, the other four end as 1. A box wired to a wrong setting would show
// up as a value that did not flip.
TEST_F(PlaylistPage, EachBox_StoresItsSetting)
{
    const std::pair<int, int> boxes[] = {
        { IDC_PL_PLAY_FIRST, Setting::PlayFirstAddedInPlaylist },
        { IDC_PL_PLAY_ADDED, Setting::PlayAddedWhenPlayerIsStopped },
        { IDC_PL_KEEP_AT_PLAY, Setting::NotClearPlaylistAtPlay },
        { IDC_PL_CLEAR_AT_START, Setting::AutoCleanPlaylist },
        { IDC_PL_REMOVE_PLAYED, Setting::AutoRemovePlayedInPlaylist },
    };
    CPrefPlayListSettings page;
    Open(&page);
    EXPECT_TRUE(Checked(&page, IDC_PL_PLAY_FIRST));
    for (const auto& [control, setting] : boxes)
        Click(&page, control);
    ASSERT_EQ(page.OnPrefApply(), 1);
    auto saved = Saved();
    EXPECT_EQ(saved->GetFieldBool(Setting::PlayFirstAddedInPlaylist), 0);
    for (const auto& [control, setting] : boxes) {
        // Left out because this one started on and was already checked for 0 above.
        if (setting != Setting::PlayFirstAddedInPlaylist) {
            EXPECT_EQ(saved->GetFieldBool(setting), 1) << control;
        }
    }
}

// The commands follow a fixed order, whatever the order of the clicks: the last row clicks rated,
// downloaded, trash, search, and expects trash, downloaded, rated and then CMD_SUBS_NOTHING. In
// the second row trash is ticked only to enable the search box and then cleared, so just the
// search setting has changed and no trash command may be sent.
TEST_F(BinsPage, Switches_SendTheirCommandsAfterSavingInOrder)
{
    struct Case {
        const char* name;
        QList<int> clicks;
        QStringList commands;
    };
    const Case cases[] = {
        { "trash on", { IDC_BIN_TRASH }, { QStringLiteral("command %1").arg(CMD_SUBS_TRASH_ON) } },
        { "search only", { IDC_BIN_TRASH, IDC_BIN_SEARCH_TRASH, IDC_BIN_TRASH },
            { QStringLiteral("command %1").arg(CMD_SUBS_NOTHING) } },
        { "all", { IDC_BIN_RATED, IDC_BIN_DOWNLOADED, IDC_BIN_TRASH, IDC_BIN_SEARCH_TRASH },
            { QStringLiteral("command %1").arg(CMD_SUBS_TRASH_ON),
                QStringLiteral("command %1").arg(CMD_SUBS_DOWNLOADED_BIN_OFF),
                QStringLiteral("command %1").arg(CMD_SUBS_RATED_BIN_OFF),
                QStringLiteral("command %1").arg(CMD_SUBS_NOTHING) } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewCurrent();
        m_calls.m_aLog.clear();
        // Stays true only if the file was there at each command; a single early command turns it
        // false for the rest of the row.
        bool savedFirst = true;
        m_calls.m_fnOnCommand
            = [&](int, const QString&) { savedFirst = savedFirst && FileSaved(); };
        // A file left from an earlier save would make a command sent too early look as if it came
        // after this page's save.
        QFile::remove(Preferences::GetPreferencesFilePath());
        CPrefTrashbinSettings page;
        Open(&page);
        for (int control : c.clicks)
            Click(&page, control);
        ASSERT_EQ(page.OnPrefApply(), 1);
        EXPECT_EQ(m_calls.m_aLog, c.commands);
        EXPECT_TRUE(savedFirst);
    }
    // The hook refers to savedFirst, which ended with its loop pass, so it must not be called
    // again.
    m_calls.m_fnOnCommand = nullptr;
}

TEST_F(BinsPage, SearchBoxFollowsTheTrashBox)
{
    CPrefTrashbinSettings page;
    Open(&page);
    EXPECT_FALSE(Control<QCheckBox>(&page, IDC_BIN_SEARCH_TRASH)->isEnabled());
    Click(&page, IDC_BIN_TRASH);
    EXPECT_TRUE(Control<QCheckBox>(&page, IDC_BIN_SEARCH_TRASH)->isEnabled());
}

// Switching the support off is a request that the controller may turn down. The page sends the
// command and then goes by the setting as the controller left it: 0 and a clear box when accepted,
// 1 and a box ticked again when declined.
TEST_F(IPodPage, SupportSwitch_TakesWhatTheControllerLeft)
{
    struct Case {
        const char* name;
        bool controllerAgrees;
        int stored;
    };
    const Case cases[] = { { "accepted", true, 0 }, { "declined", false, 1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed in each row, since the accepted one leaves the support switched off.
        StoreBool(Setting::IPodSupportActive, true);
        m_calls.m_aLog.clear();
        m_calls.m_fnOnCommand = [&](int command, const QString&) {
            if (command == CMD_SUBS_DISABLE_IPOD && c.controllerAgrees)
                StoreBool(Setting::IPodSupportActive, false);
        };
        CPrefIPodSettings page;
        Open(&page);
        EXPECT_TRUE(Control<QCheckBox>(&page, IDC_IPOD_UPDATE)->isEnabled());
        Click(&page, IDC_IPOD_ACTIVE);
        // The dependent box follows the click at once, before anything is applied or the
        // controller is asked.
        EXPECT_FALSE(Control<QCheckBox>(&page, IDC_IPOD_UPDATE)->isEnabled());
        ASSERT_EQ(page.OnPrefApply(), 1);
        EXPECT_EQ(m_calls.m_aLog,
            QStringList { QStringLiteral("command %1").arg(CMD_SUBS_DISABLE_IPOD) });
        EXPECT_EQ(SavedInt(Setting::IPodSupportActive), c.stored);
        EXPECT_EQ(
            Preferences::GetCurrentPreferencesBoolValue(Setting::IPodSupportActive), c.stored);
        EXPECT_EQ(Checked(&page, IDC_IPOD_ACTIVE), c.stored == 1);
    }
    m_calls.m_fnOnCommand = nullptr;
}

// The support command belongs to a change of the support switch alone; with that box untouched,
// the log has to stay empty while both other settings go from 0 to 1.
TEST_F(IPodPage, OtherBoxes_StoredWithoutTheSupportCommand)
{
    StoreBool(Setting::IPodSupportActive, true);
    CPrefIPodSettings page;
    Open(&page);
    Click(&page, IDC_IPOD_UPDATE);
    Click(&page, IDC_IPOD_AUTO_ADD);
    ASSERT_EQ(page.OnPrefApply(), 1);
    EXPECT_TRUE(m_calls.m_aLog.isEmpty());
    EXPECT_EQ(SavedInt(Setting::IPodUpdateAfterEveryAction), 1);
    EXPECT_EQ(SavedInt(Setting::IPodCreatePlaylistForEachPodcast), 1);
}

// One set of controls serves several occasions, so the page has to keep the edits of an occasion
// while another is shown. Occasion 0 shows the pop-up sound, 1 the download sound and 3 the
// start-up sound. The path typed for 1 must reappear after a visit to 3, and one apply stores them
// all.
TEST_F(NotifiersPage, OneBoxForFourOccasions)
{
    StoreText(Setting::NotifFile, QStringLiteral("/s/pop.wav"));
    StoreText(Setting::NotifSoundAtStartUp, QStringLiteral("/s/start.wav"));
    CPrefPopupNotifierSettings page;
    Open(&page);
    EXPECT_TRUE(Checked(&page, IDC_NOT_SOUND_ON));
    EXPECT_EQ(Control<QLineEdit>(&page, IDC_NOT_SOUND_FILE)->text(), "/s/pop.wav");

    // An occasion without a sound shows the box off and its controls disabled.
    Choose(&page, IDC_NOT_CASE, 1);
    EXPECT_FALSE(Checked(&page, IDC_NOT_SOUND_ON));
    for (int id : { IDC_NOT_SOUND_FILE, IDC_NOT_BROWSE, IDC_NOT_TEST_PLAY, IDC_NOT_SYSTEM_SOUNDS })
        EXPECT_FALSE(Control<QWidget>(&page, id)->isEnabled()) << id;
    // Looking at another occasion fills the controls by program, which must not count as an edit.
    EXPECT_EQ(page.m_bModified, 0);

    Click(&page, IDC_NOT_SOUND_ON);
    Type(&page, IDC_NOT_SOUND_FILE, QStringLiteral("/s/done.wav"));
    Choose(&page, IDC_NOT_CASE, 3);
    EXPECT_EQ(Control<QLineEdit>(&page, IDC_NOT_SOUND_FILE)->text(), "/s/start.wav");
    // Clears the start-up sound; its setting is expected as an empty string after the apply, just
    // like an occasion that never had a sound.
    Click(&page, IDC_NOT_SOUND_ON);
    Choose(&page, IDC_NOT_CASE, 1);
    EXPECT_EQ(Control<QLineEdit>(&page, IDC_NOT_SOUND_FILE)->text(), "/s/done.wav");
    // Test play plays what the box holds, applied or not.
    Click(&page, IDC_NOT_TEST_PLAY);
    EXPECT_EQ(m_calls.m_aLog, QStringList { "play /s/done.wav" });

    ASSERT_EQ(page.OnPrefApply(), 1);
    auto saved = Saved();
    EXPECT_EQ(saved->GetFieldString(Setting::NotifFile, 1), "/s/pop.wav");
    EXPECT_EQ(saved->GetFieldString(Setting::NotifSoundAtDownload, 1), "/s/done.wav");
    EXPECT_EQ(saved->GetFieldString(Setting::NotifSoundAtNewEpisode, 1), "");
    EXPECT_EQ(saved->GetFieldString(Setting::NotifSoundAtStartUp, 1), "");
}

// The sound box is ticked first because its buttons are disabled without a sound. The file picked
// in the dialog goes into the path field and has to mark the page as changed, as typing would.
TEST_F(NotifiersPage, SystemSoundsButton_OffersTheSystemsSoundFolder)
{
    m_dialogs.SetOpenFile(QStringLiteral("/usr/share/sounds/bell.oga"));
    CPrefPopupNotifierSettings page;
    Open(&page);
    Click(&page, IDC_NOT_SOUND_ON);
    Click(&page, IDC_NOT_SYSTEM_SOUNDS);
    ASSERT_EQ(m_dialogs.OpenFileAsks().size(), 1);
    EXPECT_EQ(m_dialogs.OpenFileAsks()[0].m_sFilter, "Sounds (*.wav *.oga *.ogg)");
    EXPECT_TRUE(m_dialogs.OpenFileAsks()[0].m_sFolder.endsWith("/sounds"));
    EXPECT_EQ(Control<QLineEdit>(&page, IDC_NOT_SOUND_FILE)->text(), "/usr/share/sounds/bell.oga");
    EXPECT_EQ(page.m_bModified, 1);
}

} // namespace
