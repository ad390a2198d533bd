/*
 * Opens the General and Connection settings pages, edits them as a user would and checks what an
 * apply leaves behind. A test stores settings first, so that the page finds them when it opens,
 * then works the controls by their ids and calls OnPrefApply, which returns 1 when the apply goes
 * through and 0 when it is refused. The outcome is read from the message boxes asked, from the log
 * of outside calls in m_calls and from the saved settings. m_bModified follows the controls: 1
 * while they differ from what was loaded, 0 after a load, an undone edit or an apply.
 */
#include "SettingsPagesTestSupport.h"

#include "controller/ControllerCommands.h"
#include "dialogs/CPrefConnectionSettings.h"
#include "dialogs/CPrefGeneralSettings.h"
#include "dialogs/SettingsPagesConstants.h"

#include <QSpinBox>

namespace {

using GeneralPage = SettingsPagesTest;
using ConnectionPage = SettingsPagesTest;

// The doubled slash in the path must survive: the folder is shown as stored, not tidied. Filling
// the controls raises no change either, so a page that was only opened has nothing to apply.
TEST_F(GeneralPage, Load_ShowsStoredStartUpAndFolderAsStored)
{
    StoreBool(Setting::RunAtWindowsStartUp, true);
    StoreText(Setting::DownloadBase, QStringLiteral("/media/podcasts//shows"));
    CPrefGeneralSettings page;
    Open(&page);
    EXPECT_TRUE(Checked(&page, IDC_GEN_RUN_AT_STARTUP));
    EXPECT_EQ(Control<QLineEdit>(&page, IDC_GEN_DOWNLOAD_BASE)->text(), "/media/podcasts//shows");
    EXPECT_EQ(page.m_bModified, 0);
}

TEST_F(GeneralPage, EmptyFolder_RefusedWithMessage_NothingWritten)
{
    StoreText(Setting::DownloadBase, QStringLiteral("/old"));
    CPrefGeneralSettings page;
    Open(&page);
    Type(&page, IDC_GEN_DOWNLOAD_BASE, QString());
    // Emptying the field counts as a change, so the refusal below comes from the apply and not
    // from a page that had nothing to do.
    ASSERT_EQ(page.m_bModified, 1);
    EXPECT_EQ(page.OnPrefApply(), 0);
    ASSERT_EQ(m_boxes.AskedBoxes().size(), 1);
    EXPECT_EQ(m_boxes.AskedBoxes()[0].text, "You cannot set 'Base Download Path' empty!");
    EXPECT_EQ(m_boxes.AskedBoxes()[0].type, unsigned(MB_OK | MB_ICONWARNING));
    // A refused apply stops before the save and before any outside call, so the old folder stays
    // in force.
    EXPECT_FALSE(FileSaved());
    EXPECT_TRUE(m_calls.m_aLog.isEmpty());
}

// Two downloads are running. The single box shows that this refusal comes before the question
// about moving the content, and the empty log shows that no move was started.
TEST_F(GeneralPage, NewFolderWhileDownloadsRun_RefusedWithMessage)
{
    StoreText(Setting::DownloadBase, QStringLiteral("/old"));
    m_calls.m_nRunningDownloads = 2;
    CPrefGeneralSettings page;
    Open(&page);
    Type(&page, IDC_GEN_DOWNLOAD_BASE, QStringLiteral("/new"));
    EXPECT_EQ(page.OnPrefApply(), 0);
    ASSERT_EQ(m_boxes.AskedBoxes().size(), 1);
    EXPECT_EQ(m_boxes.AskedBoxes()[0].text, "First, make sure that all downloads are paused!");
    EXPECT_TRUE(m_calls.m_aLog.isEmpty());
}

// Yes sends the move command and stores the new path. No gives up the folder change alone: the
// apply still returns 1, the field goes back to the stored path, and the start-up check edited
// along with it is saved.
TEST_F(GeneralPage, NewFolder_YesMovesAndStores_NoKeepsFolderButAppliesStartUp)
{
    struct Case {
        const char* name;
        int answer;
        // The calls expected, in order: the move command, then the start-up entry, then the panel.
        // After No the list is the same without the move.
        QStringList log;
        QString stored;
        QString shown;
    };
    const Case cases[] = {
        { "Yes", IDYES,
            { QStringLiteral("command %1 /new").arg(CMD_SUBS_MOVE_BASE_FOLDER), "AddStartupEntry",
                "UpdatePanel" },
            "/new", "/new" },
        { "No", IDNO, { "AddStartupEntry", "UpdatePanel" }, "/old", "/old" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so what the one before left is put back. Without this the
        // No case would start with "/new" stored, typing "/new" would be no change, and no
        // question would be asked.
        StoreText(Setting::DownloadBase, QStringLiteral("/old"));
        StoreBool(Setting::RunAtWindowsStartUp, false);
        m_calls.m_aLog.clear();
        m_calls.m_bStartupEntry = false;
        // An answerer for this case alone, since the answer differs by case; the boxes are
        // therefore read from it and not from m_boxes.
        ScriptedMessageBox boxes(c.answer);
        CPrefGeneralSettings page;
        Open(&page);
        Type(&page, IDC_GEN_DOWNLOAD_BASE, QStringLiteral("/new"));
        Click(&page, IDC_GEN_RUN_AT_STARTUP);
        ASSERT_EQ(page.OnPrefApply(), 1);
        ASSERT_EQ(boxes.AskedBoxes().size(), 1);
        EXPECT_EQ(boxes.AskedBoxes()[0].text,
            "Content of the 'Base Download Folder' will be moved into new given path.\n\nAre you "
            "sure to customize this path?");
        EXPECT_EQ(boxes.AskedBoxes()[0].type, unsigned(MB_YESNO | MB_ICONWARNING));
        EXPECT_EQ(m_calls.m_aLog, c.log);
        EXPECT_EQ(SavedText(Setting::DownloadBase), c.stored);
        EXPECT_EQ(SavedInt(Setting::RunAtWindowsStartUp), 1);
        EXPECT_EQ(Control<QLineEdit>(&page, IDC_GEN_DOWNLOAD_BASE)->text(), c.shown);
        // Also 0 after No, because the field shows the stored "/old" again and the start-up check
        // has been applied.
        EXPECT_EQ(page.m_bModified, 0);
    }
}

// The first apply changes the folder only and must leave the start-up entry alone; the second
// clears the check and must remove the entry.
TEST_F(GeneralPage, StartUpEntry_ChangedOnlyWhenTheCheckDiffers)
{
    StoreText(Setting::DownloadBase, QStringLiteral("/base"));
    StoreBool(Setting::RunAtWindowsStartUp, true);
    m_calls.m_bStartupEntry = true;
    CPrefGeneralSettings page;
    Open(&page);
    // Away and back: nothing to do.
    Click(&page, IDC_GEN_RUN_AT_STARTUP);
    // The page compares the check with its loaded state instead of counting clicks: true, false,
    // true ends as no change.
    Click(&page, IDC_GEN_RUN_AT_STARTUP);
    EXPECT_EQ(page.m_bModified, 0);
    // A different edit gives the page something to apply, so that the apply runs with the start-up
    // check as it was loaded.
    Type(&page, IDC_GEN_DOWNLOAD_BASE, QStringLiteral("/base2"));
    ASSERT_EQ(page.OnPrefApply(), 1);
    EXPECT_FALSE(m_calls.m_aLog.contains("AddStartupEntry"));
    EXPECT_FALSE(m_calls.m_aLog.contains("RemoveStartupEntry"));

    Click(&page, IDC_GEN_RUN_AT_STARTUP);
    ASSERT_EQ(page.OnPrefApply(), 1);
    // The log is not cleared between the applies. As the entry's removal was absent after the
    // first one, finding it here ties it to the second.
    EXPECT_TRUE(m_calls.m_aLog.contains("RemoveStartupEntry"));
    EXPECT_EQ(SavedInt(Setting::RunAtWindowsStartUp), 0);
}

// A start-up entry that can't be written does not fail the apply, which returns 1 after a warning.
// The setting and the check box follow the real entry: the user asked for 1, no entry was made, so
// 0 is saved and the check is cleared again.
TEST_F(GeneralPage, StartUpEntryNotWritten_WarnsAndStoresTheEntryAsItStands)
{
    StoreText(Setting::DownloadBase, QStringLiteral("/base"));
    m_calls.m_bStartupWritable = false;
    CPrefGeneralSettings page;
    Open(&page);
    Click(&page, IDC_GEN_RUN_AT_STARTUP);
    ASSERT_EQ(page.OnPrefApply(), 1);
    ASSERT_EQ(m_boxes.AskedBoxes().size(), 1);
    EXPECT_EQ(m_boxes.AskedBoxes()[0].text, "Lumvio could not change its start-up entry.");
    EXPECT_EQ(SavedInt(Setting::RunAtWindowsStartUp), 0);
    EXPECT_FALSE(Checked(&page, IDC_GEN_RUN_AT_STARTUP));
}

// Picking a folder only fills the field and marks the page as changed, like typing it.
TEST_F(GeneralPage, Browse_PutsThePickedFolderAndMarksTheChange)
{
    StoreText(Setting::DownloadBase, QStringLiteral("/base"));
    m_dialogs.SetFolder(QStringLiteral("/picked"));
    CPrefGeneralSettings page;
    Open(&page);
    Click(&page, IDC_GEN_BROWSE);
    EXPECT_EQ(m_dialogs.FolderTitles(), QStringList { "Select 'Base Download Directory'" });
    EXPECT_EQ(Control<QLineEdit>(&page, IDC_GEN_DOWNLOAD_BASE)->text(), "/picked");
    EXPECT_EQ(page.m_bModified, 1);
}

// The check boxes have no settings of their own here but follow from the values: a server name
// turns the proxy on, a user name turns the sign-in on, and a synch limit above 0 turns the limit
// on. Each check in turn enables the fields that belong to it.
TEST_F(ConnectionPage, Load_ProxyAndLimitsShowAsStored)
{
    struct Case {
        const char* name;
        QString server;
        QString user;
        int synch;
        bool proxyOn, authOn, synchOn, userEnabled;
        int portShown;
    };
    // In the second row the server is set and the user is empty, so the proxy is on, the sign-in
    // is off and the user field is disabled; the limit of 3 turns its box on.
    const Case cases[] = {
        { "no proxy", "", "", 0, false, false, false, false, 8080 },
        { "proxy without user", "proxy.lan", "", 3, true, false, true, false, 3128 },
        { "proxy with user", "proxy.lan", "ann", 1, true, true, true, true, 3128 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreText(Setting::ProxyServer, c.server);
        StoreText(Setting::ProxyUsername, c.user);
        // The same port is stored for all rows, so the 8080 expected without a proxy is the page's
        // own choice and not the stored 3128.
        Store(Setting::ProxyPort, 3128);
        Store(Setting::SimSynchLimit, c.synch);
        CPrefConnectionSettings page;
        Open(&page);
        EXPECT_EQ(Checked(&page, IDC_CON_USE_PROXY), c.proxyOn);
        EXPECT_EQ(Checked(&page, IDC_CON_PROXY_AUTH), c.authOn);
        EXPECT_EQ(Checked(&page, IDC_CON_SYNCH_LIMIT_ON), c.synchOn);
        EXPECT_EQ(Control<QSpinBox>(&page, IDC_CON_SYNCH_LIMIT)->isEnabled(), c.synchOn);
        EXPECT_EQ(Control<QLineEdit>(&page, IDC_CON_PROXY_USER)->isEnabled(), c.userEnabled);
        EXPECT_EQ(Control<QLineEdit>(&page, IDC_CON_PROXY_SERVER)->isEnabled(), c.proxyOn);
        EXPECT_EQ(Control<QSpinBox>(&page, IDC_CON_PROXY_PORT)->value(), c.portShown);
        EXPECT_EQ(
            Control<QLineEdit>(&page, IDC_CON_PROXY_PASSWORD)->echoMode(), QLineEdit::Password);
        // isHidden() tells that the box itself was hidden; isVisible() would also be false for a
        // box on a page that isn't shown.
        EXPECT_TRUE(Control<QSpinBox>(&page, IDC_CON_SPEED_LIMIT)->isHidden());
    }
}

TEST_F(ConnectionPage, ProxyOff_StoresEmptyServerUserPasswordAndPort0_UpdatesConnections)
{
    StoreText(Setting::ProxyServer, QStringLiteral("proxy.lan"));
    Store(Setting::ProxyPort, 3128);
    StoreText(Setting::ProxyUsername, QStringLiteral("ann"));
    StoreText(Setting::ProxyPassword, QStringLiteral("s3cret"));
    CPrefConnectionSettings page;
    Open(&page);
    Click(&page, IDC_CON_USE_PROXY);
    // Turning the proxy off takes the sign-in check with it, which is why the user name and
    // password are emptied too.
    EXPECT_FALSE(Checked(&page, IDC_CON_PROXY_AUTH));
    ASSERT_EQ(page.m_bModified, 1);
    ASSERT_EQ(page.OnPrefApply(), 1);
    auto saved = Saved();
    // An empty server is what the page reads as "no proxy" at the next load, so the old values are
    // overwritten and not merely ignored.
    EXPECT_EQ(saved->GetFieldString(Setting::ProxyServer, 1), "");
    EXPECT_EQ(saved->GetFieldInt(Setting::ProxyPort), 0);
    EXPECT_EQ(saved->GetFieldString(Setting::ProxyUsername, 1), "");
    EXPECT_EQ(saved->GetFieldString(Setting::ProxyPassword, 1), "");
    EXPECT_EQ(m_calls.m_aLog, QStringList { "UpdateConnections" });
}

// A limit of 0 means no limit. Clearing the download check stores 0 in place of the 5, while the
// synch limit, whose check stays on, stores the new 7.
TEST_F(ConnectionPage, LimitBoxCleared_StoresNoLimitWhateverTheNumber)
{
    Store(Setting::SimDownloadLimit, 5);
    Store(Setting::SimSynchLimit, 4);
    CPrefConnectionSettings page;
    Open(&page);
    Click(&page, IDC_CON_DOWNLOAD_LIMIT_ON);
    Control<QSpinBox>(&page, IDC_CON_SYNCH_LIMIT)->setValue(7);
    ASSERT_EQ(page.OnPrefApply(), 1);
    EXPECT_EQ(SavedInt(Setting::SimDownloadLimit), 0);
    EXPECT_EQ(SavedInt(Setting::SimSynchLimit), 7);
}

// The speed limit has no visible control, so the page must carry the stored 64 through an apply
// and must not take it for an edit.
TEST_F(ConnectionPage, StoredSpeedLimit_IsKeptAndAloneChangesNothing)
{
    Store(Setting::DownloadSpeedLimit, 64);
    CPrefConnectionSettings page;
    Open(&page);
    // An edit undone leaves the page unchanged although the speed box is hidden.
    Click(&page, IDC_CON_SYNCH_LIMIT_ON);
    Click(&page, IDC_CON_SYNCH_LIMIT_ON);
    EXPECT_EQ(page.m_bModified, 0);
    // A change to another limit makes the apply write the settings, which is when the hidden value
    // could be lost.
    Control<QSpinBox>(&page, IDC_CON_DOWNLOAD_LIMIT)->setValue(9);
    ASSERT_EQ(page.OnPrefApply(), 1);
    EXPECT_EQ(SavedInt(Setting::DownloadSpeedLimit), 64);
    EXPECT_EQ(SavedInt(Setting::SimDownloadLimit), 9);
}

} // namespace
