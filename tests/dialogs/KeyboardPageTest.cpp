/*
 * Tests the keyboard shortcuts page, where an action is selected in a list and its shortcut is put
 * together from a check box, a modifier list and a key list. A shortcut is one number: the
 * modifier's thousands plus the key's code, so Ctrl+P is 2000 + 'P', and 0 is none. Edits stay in
 * the page, readable through GetEditedCode, until OnPrefApply writes them to the preferences and
 * the file and registers changed hot keys. The lists act on the selected action, so a test calls
 * Select before it touches them.
 */
#include "SettingsPagesTestSupport.h"

#include "controls/FocusableTreeListCtrl.h"
#include "controls/RowItem.h"
#include "dialogs/CPrefKeyboardShortcutsSettings.h"
#include "dialogs/SettingsPagesConstants.h"

#include <QLabel>

namespace {

// Two ordinary commands: SetUp gives the first Ctrl+P, while the second starts without a shortcut
// and serves as the one to be given a new one.
constexpr int OpenPreferences = 100;
constexpr int OpenDownloads = 122;
constexpr int Restore = CPrefKeyboardShortcutsSettings::HotKeyRestore;
constexpr int UpdateIPod = CPrefKeyboardShortcutsSettings::HotKeyUpdateIPod;
// Key list items.
constexpr int F5Item = 4;
// The function keys take items 0 to 11, which puts F5 at 4 and the digit 0 at 12; the digit 7 is
// then 12 + 7 = 19.
constexpr int DigitItem0 = 12;
constexpr int LetterItemA = 22;
// Takes capitals only, as the item is counted from 'A': 'R' gives 22 + 17 = 39.
int Letter(char c)
{
    return LetterItemA + (c - 'A');
}
// A modifier's item follows from its thousands, less one: Alt is 1000 and item 0, Ctrl is 2000 and
// item 1, Ctrl+Alt is 3000 and item 2.
constexpr int AltItem = 0;
constexpr int CtrlItem = 1;

class KeyboardPage : public SettingsPagesTest {
protected:
    void SetUp() override
    {
        SettingsPagesTest::SetUp();
        // The frame manager's defaults.
        Preferences::SetKeyboardShortcut(OpenPreferences, 2000 + 'P', 1);
        Preferences::SetKeyboardShortcut(Restore, 3000 + 'R', 1);
    }
    // The assertion leaves only this helper when the row is missing; the calling test goes on with
    // nothing newly selected.
    void Select(CPrefKeyboardShortcutsSettings& page, int command)
    {
        RowItem* row = page.FindActionRow(command);
        ASSERT_NE(row, nullptr);
        page.GetActionsList()->SelectRow(row, 0, 0, 0, 0, 1);
    }
    // The marker text keeps an action that isn't listed apart from one that is listed without a
    // shortcut, which gives an empty text.
    QString ShownShortcut(CPrefKeyboardShortcutsSettings& page, int command)
    {
        RowItem* row = page.FindActionRow(command);
        return row ? row->GetColumnText(1) : QStringLiteral("<no row>");
    }

    // Logs the hot keys registered and unregistered, and can play a combination that is already
    // held elsewhere.
    RecordingHotKeys m_hotKeys;
};

TEST_F(KeyboardPage, Load_ListsActionsWithShortcuts_UpdateIPodOnlyWithSupport)
{
    CPrefKeyboardShortcutsSettings page;
    Open(&page);
    EXPECT_EQ(ShownShortcut(page, OpenPreferences), "CTRL + P");
    EXPECT_EQ(ShownShortcut(page, OpenDownloads), "");
    EXPECT_EQ(page.FindActionRow(UpdateIPod), nullptr);
    // No action is selected yet, so there is nothing for a modifier to apply to.
    EXPECT_FALSE(Control<QComboBox>(&page, IDC_KEY_MODIFIER)->isEnabled());

    Select(page, Restore);
    EXPECT_EQ(Control<QLabel>(&page, IDC_KEY_ACTION)->text(), "Restore Lumvio (HotKey) ");
    EXPECT_TRUE(Checked(&page, IDC_KEY_ON));
    // The stored 3000 + 'R' splits into item 2 of the modifiers and the letter's item in the key
    // list.
    EXPECT_EQ(Control<QComboBox>(&page, IDC_KEY_MODIFIER)->currentIndex(), 2);
    EXPECT_EQ(Control<QComboBox>(&page, IDC_KEY_KEY)->currentIndex(), Letter('R'));

    // The row is looked for on a second page opened after the setting has changed.
    StoreBool(Setting::IPodSupportActive, true);
    CPrefKeyboardShortcutsSettings withIPod;
    Open(&withIPod);
    EXPECT_NE(withIPod.FindActionRow(UpdateIPod), nullptr);
}

TEST_F(KeyboardPage, CombinationInUse_RefusedWithMessage)
{
    // Given a shortcut while iPod support is off, so the action has no row and yet its Ctrl+U must
    // count as taken.
    Preferences::SetKeyboardShortcut(UpdateIPod, 2000 + 'U', 0);
    struct Case {
        const char* name;
        int command;
        int key;
        // The action's code afterwards: the modifier alone was taken before the key.
        int code;
    };
    // In the first row Ctrl makes the code 2000, then P is refused and 2000 stays. In the second
    // the action already has Ctrl+P, and choosing P again is refused too, with the old code kept.
    const Case cases[] = {
        { "another action's", OpenDownloads, Letter('P'), 2000 },
        { "the action's own", OpenPreferences, Letter('P'), 2000 + 'P' },
        { "the unlisted iPod action's", OpenDownloads, Letter('U'), 2000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMessageBox boxes;
        CPrefKeyboardShortcutsSettings page;
        Open(&page);
        Select(page, c.command);
        // The check is on for an action that has a shortcut, and a click would clear it; only an
        // action without one is switched on and given Ctrl.
        if (!Checked(&page, IDC_KEY_ON)) {
            Click(&page, IDC_KEY_ON);
            Choose(&page, IDC_KEY_MODIFIER, CtrlItem);
        }
        Choose(&page, IDC_KEY_KEY, c.key);
        ASSERT_EQ(boxes.AskedBoxes().size(), 1);
        EXPECT_EQ(boxes.AskedBoxes()[0].text,
            "This key combination is alread in use. Please select another combination.");
        // The refused key is taken out of the list's selection, though the edited code may still
        // hold a key, as it does for the action's own combination.
        EXPECT_EQ(Control<QComboBox>(&page, IDC_KEY_KEY)->currentIndex(), -1);
        EXPECT_EQ(page.GetEditedCode(c.command), c.code);
    }
}

// Whether a combination is taken is judged by the edited codes, not the stored ones: once the
// first action moves to Ctrl+Q, Ctrl+P is free before any apply.
TEST_F(KeyboardPage, FreedCombination_CanBeGivenAgain)
{
    CPrefKeyboardShortcutsSettings page;
    Open(&page);
    Select(page, OpenPreferences);
    Choose(&page, IDC_KEY_KEY, Letter('Q'));
    EXPECT_EQ(page.GetEditedCode(OpenPreferences), 2000 + 'Q');
    Select(page, OpenDownloads);
    Click(&page, IDC_KEY_ON);
    Choose(&page, IDC_KEY_MODIFIER, CtrlItem);
    Choose(&page, IDC_KEY_KEY, Letter('P'));
    EXPECT_TRUE(m_boxes.AskedBoxes().isEmpty());
    EXPECT_EQ(ShownShortcut(page, OpenDownloads), "CTRL + P");
}

// Alt alone gives 1000, an unfinished shortcut that shows as empty text. Choosing F5 replaces it
// with 63, with no thousands left, and the modifier list is cleared and disabled.
TEST_F(KeyboardPage, FunctionKey_DropsTheModifier_ModifierAloneShowsNothing)
{
    CPrefKeyboardShortcutsSettings page;
    Open(&page);
    Select(page, OpenDownloads);
    Click(&page, IDC_KEY_ON);
    Choose(&page, IDC_KEY_MODIFIER, AltItem);
    EXPECT_EQ(page.GetEditedCode(OpenDownloads), 1000);
    EXPECT_EQ(ShownShortcut(page, OpenDownloads), "");
    Choose(&page, IDC_KEY_KEY, F5Item);
    EXPECT_EQ(page.GetEditedCode(OpenDownloads), 63);
    EXPECT_EQ(ShownShortcut(page, OpenDownloads), "F5");
    EXPECT_EQ(Control<QComboBox>(&page, IDC_KEY_MODIFIER)->currentIndex(), -1);
    EXPECT_FALSE(Control<QComboBox>(&page, IDC_KEY_MODIFIER)->isEnabled());
    EXPECT_EQ(page.m_bModified, 1);
}

// A cleared shortcut is kept as a stored 0, so that the default Ctrl+P does not come back when the
// saved preferences are read.
TEST_F(KeyboardPage, ClearedShortcut_StoresZeroOverTheDefault_SavedAtOnce)
{
    CPrefKeyboardShortcutsSettings page;
    Open(&page);
    Select(page, OpenPreferences);
    Click(&page, IDC_KEY_ON);
    EXPECT_EQ(ShownShortcut(page, OpenPreferences), "");
    Select(page, OpenDownloads);
    Click(&page, IDC_KEY_ON);
    Choose(&page, IDC_KEY_MODIFIER, AltItem);
    Choose(&page, IDC_KEY_KEY, DigitItem0 + 7);
    ASSERT_EQ(page.OnPrefApply(), 1);
    EXPECT_EQ(Preferences::GetKeyboardShortcut_wCommandID(OpenPreferences), 0);
    EXPECT_EQ(m_calls.m_aLog, QStringList { "UpdatePanel" });
    // What a later start reads: the file written by the apply, not a save at exit.
    auto saved = Saved();
    Preferences::SetGlobalPreferences(saved.get());
    EXPECT_EQ(Preferences::GetKeyboardShortcut_wCommandID(OpenPreferences), 0);
    EXPECT_EQ(Preferences::GetKeyboardShortcut_wCommandID(OpenDownloads), 1000 + '7');
    // The current preferences go back in before the saved copy is destroyed at the end of the
    // test. The checks above don't stop the test on failure, so this line is still reached.
    Preferences::SetGlobalPreferences(m_pCurrent.get());
}

// The old combination is unregistered first, and a new one is registered only if it has a key. If
// that is refused, the old one is registered again.
TEST_F(KeyboardPage, HotKeys_RegisteredAsTheyChange)
{
    struct Case {
        const char* name;
        std::function<void(CPrefKeyboardShortcutsSettings&)> edit;
        QStringList held;
        QStringList log;
    };
    // Removing the shortcut and leaving a modifier without a key both end with the hot key
    // released. With Ctrl+Alt+T held elsewhere the log shows three steps: release R, try T, take R
    // back.
    const Case cases[] = {
        { "removed", [](CPrefKeyboardShortcutsSettings& page) { Click(&page, IDC_KEY_ON); }, {},
            { "unregister 123" } },
        { "F5 alone",
            [](CPrefKeyboardShortcutsSettings& page) { Choose(&page, IDC_KEY_KEY, F5Item); }, {},
            { "unregister 123", "register 123 F5" } },
        { "modifier only",
            [](CPrefKeyboardShortcutsSettings& page) {
                // The first click clears the stored shortcut and the second switches it on again
                // empty, so that choosing Alt leaves a modifier with no key.
                Click(&page, IDC_KEY_ON);
                Click(&page, IDC_KEY_ON);
                Choose(&page, IDC_KEY_MODIFIER, AltItem);
            },
            {}, { "unregister 123" } },
        { "held elsewhere",
            [](CPrefKeyboardShortcutsSettings& page) { Choose(&page, IDC_KEY_KEY, Letter('T')); },
            { "Ctrl+Alt+T" },
            { "unregister 123", "register 123 Ctrl+Alt+T", "register 123 Ctrl+Alt+R" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_hotKeys.m_aLog.clear();
        m_hotKeys.m_aHeldElsewhere = c.held;
        // The apply of the case before has changed this shortcut, so each case starts again from
        // Ctrl+Alt+R.
        Preferences::SetKeyboardShortcut(Restore, 3000 + 'R', 0);
        CPrefKeyboardShortcutsSettings page;
        Open(&page);
        Select(page, Restore);
        c.edit(page);
        ASSERT_EQ(page.OnPrefApply(), 1);
        EXPECT_EQ(m_hotKeys.m_aLog, c.log);
    }
}

} // namespace
