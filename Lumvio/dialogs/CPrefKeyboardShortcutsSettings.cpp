/*
 * Lists the program's actions in a tree with their key combinations and lets the user change, add
 * or remove a combination for the selected action. A combination is one number, built by
 * OnChooseCombination and taken apart by OnSelectRow. Edits collect in m_mEditedCodes, while
 * m_mAppliedCodes keeps the state of the last load or apply. OnPrefApply saves the codes and uses
 * the difference between the two maps to decide which global hot keys must be registered anew.
 * Unlike the pages that work on m_pEdited, it reads and writes the shortcuts through the static
 * methods of Preferences.
 */
#include "dialogs/CPrefKeyboardShortcutsSettings.h"

#include "controls/FocusableTreeListCtrl.h"
#include "controls/RowItem.h"
#include "controls/SettingsManager.h"
#include "controls/TreeListCtrlConstants.h"
#include "database/RelationIds.h"
#include "dialogs/SettingsPageCalls.h"
#include "dialogs/SettingsPagesConstants.h"
#include "framework/Preferences.h"
#include "platform/GlobalHotKeys.h"
#include "platform/ThreadMessage.h"
#include "utilities/Utility.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

namespace {

// The command number identifies the action in the code maps and in the stored shortcuts; the text
// is what its row shows.
struct Action {
    int m_nCommand;
    const char* m_sText;
};
struct ActionGroup {
    const char* m_sCaption;
    QList<Action> m_aActions;
};

// The table is built once, on the first call, and its order is the order of the rows. Command
// numbers serve as map keys, so each may appear only once, and they must not be below
// FirstActionCommand, because smaller numbers are treated as no action selected.
const QList<ActionGroup>& ActionGroups()
{
    static const QList<ActionGroup> groups = {
        { "General Shortcuts",
            { { 100, "Open Preferences" }, { 146, "Open Lumvio Help" }, { 155, "Send Feedback" },
                { 101, "Add Podcast" }, { 102, "Add Podcast via OPML" },
                { 122, "Open 'My Lumvio Downloads' Folder" }, { 123, "Restore Lumvio" },
                { 127, "Update iPod" }, { 145, "Empty Trashbin" }, { 149, "Clear Today Panel" } } },
        { "Display Shortcuts",
            { { 103, "Switch to Deskbar Mode" }, { 104, "Switch to Player Mode" },
                { 105, "Switch to Column Mode" }, { 106, "Switch to FullView Mode" },
                { 139, "Switch to Home Tab" }, { 140, "Switch to Now Playing Tab" },
                { 141, "Switch to Subscriptions Tab" }, { 143, "Switch to Download Tab" },
                { 147, "Open Plenvor Directory" }, { 148, "Open Plenvor Search" },
                { 150, "Toggle Info of Playing Item" } } },
        { "Player Shortcuts",
            { { 159, "Play Last Played Episode" }, { 161, "Play Last Downloaded Episode" },
                { 162, "Play Last Rated Episode" },
                { 163, "Toggle 'Auto-Remove Played Episode' Setting" }, { 108, "Volume Up" },
                { 109, "Volume Down" }, { 110, "Next Track" }, { 111, "Previous Track" },
                { 112, "Play/Pause" }, { 113, "Stop" }, { 114, "Mute" }, { 115, "Clear Playlist" },
                { 152, "Rewind Forward (10 sec forward)" },
                { 153, "Rewind Backward (10 sec backward)" } } },
        { "Shortcuts for Focused Subscription",
            { { 128, "Mark all as played/read" }, { 129, "Mark all as unplayed/unread" },
                { 132, "Play all episodes inside" }, { 165, "Play new episodes inside" },
                { 137, "Play all downloaded episodes inside" },
                { 133, "Add all episodes to playlist" }, { 166, "Add new episodes to playlist" },
                { 138, "Add all downloaded episodes to playlist" },
                { 130, "Download all episodes inside" }, { 167, "Download new episodes inside" },
                { 131, "Add all to the download list" }, { 168, "Add new to the download list" },
                { 134, "Delete all inside" }, { 160, "Delete all but the newest one" },
                { 135, "Delete all played/read posts" },
                { 136, "Export all downloaded episodes inside" }, { 126, "Run Post Sweeper" } } },
        { "Download && Synch Shortcuts",
            { { 116, "Synchronize All Feeds" }, { 117, "Suspend Auto Synchronization" },
                { 118, "Activate Auto Synchronization" }, { 119, "Resume downloads" },
                { 120, "Pause all downloads" }, { 156, "Move Selected Download Up in Queue" },
                { 157, "Move Selected Download Down in Queue" } } },
        { "Misc Shortcuts", { { 164, "Toggle Folders in the Subscription Treeview" } } },
    };
    return groups;
}

// A code is the modifier times 1000 plus the key, with 1 for ALT, 2 for CTRL and 3 for both. CTRL
// + A is 2 * 1000 + 65 = 2065.
constexpr int ModifierFactor = 1000;
// Function keys are stored without a modifier, F1 as 59 up to F12 as 70. The letters A to F have
// key codes 65 to 70 as well, but a letter carries a modifier: 65 alone is F7, while 1065 is ALT +
// A.
constexpr int FirstFunctionKeyCode = 59;
constexpr int LastFunctionKeyCode = 70;
constexpr int FunctionKeyItems = 12;
// The key list holds F1 to F12 as items 0 to 11, the digits as 12 to 21 and the letters as 22 to
// 47. KeyItems must keep this layout.
constexpr int LastDigitItem = 21;
constexpr int LastLetterItem = 47;
// Key item -> key code: digits at item + 36, letters at item + 43.
constexpr int DigitItemOffset = 36;
// For example, item 12 gives 12 + 36 = 48, the character '0', and item 22 gives 22 + 43 = 65, the
// character 'A'.
constexpr int LetterItemOffset = 43;
constexpr int FirstActionCommand = 100;
constexpr int ActionColumnWidth = 255;
constexpr int ShortcutColumnWidth = 120;

// Expects the whole code, not the part left after removing the modifier; otherwise the letters A
// to F would pass as function keys.
bool IsFunctionKey(int code)
{
    return code >= FirstFunctionKeyCode && code <= LastFunctionKeyCode;
}

// These two actions are also registered with GlobalHotKeys when they are applied; the others are
// just stored as shortcuts.
bool IsHotKeyAction(int commandID)
{
    return commandID == CPrefKeyboardShortcutsSettings::HotKeyRestore
        || commandID == CPrefKeyboardShortcutsSettings::HotKeyUpdateIPod;
}

QStringList KeyItems()
{
    QStringList items;
    for (int i = 1; i <= FunctionKeyItems; ++i)
        items.append(QStringLiteral("F%1").arg(i));
    for (char c = '0'; c <= '9'; ++c)
        items.append(QString(QChar(c)));
    for (char c = 'A'; c <= 'Z'; ++c)
        items.append(QString(QChar(c)));
    return items;
}

} // namespace

CPrefKeyboardShortcutsSettings::CPrefKeyboardShortcutsSettings()
    : PreferencesPage(IDD_PREF_KEYBOARD, QStringLiteral("Keyboard"))
{
    AddText(QStringLiteral("By making use of keyboard shortcuts, you can perform some of the "
                           "actions fast. Customize shortcuts below based on your usage routines"),
        QRect(10, 5, 480, 35));
    AddText(QString(), QRect(10, 45, 480, 300), IDC_KEY_LIST);
    AddText(QStringLiteral("Action:"), QRect(10, 355, 60, 22));
    m_pActionText = AddText(QString(), QRect(75, 355, 415, 22), IDC_KEY_ACTION);
    m_pUseShortcut = AddCheck(
        IDC_KEY_ON, QStringLiteral("Use following keyboard shortcut :"), QRect(10, 385, 230, 22));
    m_pModifier = AddList(IDC_KEY_MODIFIER,
        { QStringLiteral("ALT"), QStringLiteral("CTRL"), QStringLiteral("ALT + CTRL") },
        QRect(245, 385, 110, 24));
    AddText(QStringLiteral("+"), QRect(362, 385, 15, 22));
    m_pKey = AddList(IDC_KEY_KEY, KeyItems(), QRect(380, 385, 80, 24));

    m_pActions = new FocusableTreeListCtrl();
    // Keeps the rows in the order of ActionGroups. The style and the columns are set before the
    // control is created below.
    m_pActions->m_dwStyle |= TLS_UNSORTED;
    // The selection handling in event() depends on the list reporting to this page.
    m_pActions->m_bNotifyParent = 1;
    m_pActions->InsertHeaderColumn(
        0, ActionColumnWidth, QStringLiteral("Action"), TLCF_TREE_COLUMN, 0, 0, 0);
    m_pActions->InsertHeaderColumn(
        1, ShortcutColumnWidth, QStringLiteral("Shortcut"), TLCF_LEFT, 0, 0, 0);
    // Takes the place of the empty text added above under the same ID, so that text has to exist
    // by now.
    m_pActions->CreateFromStatic(IDC_KEY_LIST, this);
}

int CPrefKeyboardShortcutsSettings::OnInitDialog()
{
    PreferencesPage::OnInitDialog();
    m_pActions->DeleteAllRows();
    // The map is keyed by row pointers, so it must be emptied together with the rows; old entries
    // would point to rows that are gone.
    m_mRowCommands.clear();
    m_mEditedCodes.clear();
    m_aCommandOrder.clear();
    const bool iPodSupport
        = Preferences::GetCurrentPreferencesBoolValue(Setting::IPodSupportActive) != 0;
    for (const ActionGroup& group : ActionGroups()) {
        RowItem* groupRow = m_pActions->CreateRow();
        // The captions write an ampersand as "&&", which the row would otherwise show doubled.
        groupRow->SetTextColumn(0,
            QString::fromLatin1(group.m_sCaption)
                .replace(QStringLiteral("&&"), QStringLiteral("&")),
            -1, 0, 0);
        m_pActions->InsertRow(groupRow, nullptr, 0);
        groupRow->m_bExpanded = 1;
        for (const Action& action : group.m_aActions) {
            // The code is recorded before the iPod check below, so that a left-out action still
            // takes part in IsCodeInUse and in an apply.
            const int code = Preferences::GetKeyboardShortcut_wCommandID(action.m_nCommand);
            m_mEditedCodes.insert(action.m_nCommand, code);
            m_aCommandOrder.append(action.m_nCommand);
            // The iPod's action is offered only while iPod support is on; its code still
            // counts as taken.
            if (action.m_nCommand == HotKeyUpdateIPod && !iPodSupport)
                continue;
            RowItem* row = m_pActions->CreateRow();
            row->SetTextColumn(0, QString::fromLatin1(action.m_sText), -1, 0, 0);
            row->SetTextColumn(1, Utility::GetKeyboardShortcut_inString(code), -1, 0, 0);
            m_pActions->InsertRow(row, groupRow, 0);
            // Group rows are not entered here, which is how SelectedCommand tells them from
            // actions.
            m_mRowCommands.insert(row, action.m_nCommand);
        }
    }
    m_pActions->ExpandAllRows(1, 0);
    // The starting point for OnPrefApply: a hot key is registered anew only if its code has moved
    // away from this copy.
    m_mAppliedCodes = m_mEditedCodes;
    m_pActions->MakeRowVisible(0);
    // No action has been picked yet, so the controls start out empty and disabled until
    // OnSelectRow fills them.
    Exchange([this] {
        m_pUseShortcut->setChecked(false);
        m_pUseShortcut->setEnabled(false);
        m_pModifier->setCurrentIndex(-1);
        m_pKey->setCurrentIndex(-1);
        m_pModifier->setEnabled(false);
        m_pKey->setEnabled(false);
    });
    return 1;
}

// Searches by value, since the map leads from row to command. Gives null for an action without a
// row, such as the iPod update while iPod support is off.
RowItem* CPrefKeyboardShortcutsSettings::FindActionRow(int commandID) const
{
    for (auto it = m_mRowCommands.cbegin(); it != m_mRowCommands.cend(); ++it) {
        if (it.value() == commandID)
            return it.key();
    }
    return nullptr;
}

// The list reports a new selection as a posted message wrapped in an event. That one is handled
// here and ends here; other events and messages go on to the base class.
bool CPrefKeyboardShortcutsSettings::event(QEvent* event)
{
    if (event->type() == ThreadMessageEvent::EventType()) {
        auto* message = static_cast<ThreadMessageEvent*>(event);
        if (message->message() == WM_TREELIST_SELCHANGE) {
            OnSelectRow();
            return true;
        }
    }
    return PreferencesPage::event(event);
}

// Gives 0 when nothing is selected or a group row is, which callers recognise as being below
// FirstActionCommand.
int CPrefKeyboardShortcutsSettings::SelectedCommand() const
{
    RowItem* row = m_pActions->GetSelectedRow();
    return row ? m_mRowCommands.value(row, 0) : 0;
}

// Splits the selected action's code into list items. A code that yields no key item, such as 0, is
// shown as an unticked box with both lists empty.
void CPrefKeyboardShortcutsSettings::OnSelectRow()
{
    const int command = SelectedCommand();
    int modifierItem = -1;
    int keyItem = -1;
    QString actionText;
    if (command >= FirstActionCommand) {
        actionText = m_pActions->GetSelectedRow()->GetColumnText(0);
        if (IsHotKeyAction(command))
            actionText += QStringLiteral(" (HotKey) ");
        const int code = m_mEditedCodes.value(command, -1);
        // Tested first, because a function key is the whole code and has no modifier to split off.
        if (IsFunctionKey(code)) {
            keyItem = code - FirstFunctionKeyCode;
        } else if (code > ModifierFactor) {
            // For example, 2065 leaves key 65, which is item 65 - 43 = 22, "A". As 2065 lies above
            // 2000 but not above 3000, the modifier is item 1, "CTRL".
            const int key = code % ModifierFactor;
            if (key >= '0' && key <= '9')
                keyItem = key - DigitItemOffset;
            else if (key >= 'A' && key <= 'Z')
                keyItem = key - LetterItemOffset;
            if (keyItem >= 0)
                modifierItem = code > 3 * ModifierFactor ? 2 : code > 2 * ModifierFactor ? 1 : 0;
        }
    }
    Exchange([&] {
        m_pUseShortcut->setEnabled(command >= FirstActionCommand);
        m_pActionText->setText(actionText);
        m_pUseShortcut->setChecked(keyItem >= 0);
        m_pModifier->setCurrentIndex(modifierItem);
        m_pKey->setCurrentIndex(keyItem);
        // A modifier can be chosen for digits and letters, items 12 and up, but not for function
        // keys.
        m_pModifier->setEnabled(keyItem >= 0 && keyItem >= FunctionKeyItems);
        m_pKey->setEnabled(m_pUseShortcut->isChecked());
    });
}

void CPrefKeyboardShortcutsSettings::OnEdit(int controlID)
{
    if (controlID == IDC_KEY_MODIFIER || controlID == IDC_KEY_KEY)
        OnChooseCombination();
    else if (controlID == IDC_KEY_ON)
        OnUseShortcutClicked();
}

// Looks through the edited codes, not the applied ones, so a combination removed on this page is
// free at once, and one just given to another action is already taken.
bool CPrefKeyboardShortcutsSettings::IsCodeInUse(int code) const
{
    for (auto it = m_mEditedCodes.cbegin(); it != m_mEditedCodes.cend(); ++it) {
        if (it.value() == code)
            return true;
    }
    return false;
}

// Only the display is updated; the caller has already put the code into m_mEditedCodes.
void CPrefKeyboardShortcutsSettings::ShowCode(int commandID, int code)
{
    if (RowItem* row = FindActionRow(commandID))
        row->SetTextColumn(1, Utility::GetKeyboardShortcut_inString(code), -1, 0, 0);
    m_pActions->update();
}

// Builds the code from both lists. "CTRL" is item 1 and "A" is item 22, so the code is (1 + 1) *
// 1000 + 22 + 43 = 2065. "F5" is item 4 and gives 59 + 4 = 63, whatever the modifier list shows. A
// digit or letter without a modifier is not valid, and nothing is stored until one is chosen.
void CPrefKeyboardShortcutsSettings::OnChooseCombination()
{
    const int modifierItem = m_pModifier->currentIndex();
    const int keyItem = m_pKey->currentIndex();
    bool valid = modifierItem >= 0;
    int code = valid ? (modifierItem + 1) * ModifierFactor : 0;
    if (keyItem >= 0 && keyItem < FunctionKeyItems) {
        code = FirstFunctionKeyCode + keyItem;
        valid = true;
    } else if (keyItem >= FunctionKeyItems && keyItem <= LastDigitItem) {
        code += keyItem + DigitItemOffset;
    } else if (keyItem > LastDigitItem && keyItem <= LastLetterItem) {
        code += keyItem + LetterItemOffset;
    }
    if (!valid)
        return;
    // A modifier without a key gives a plain multiple of 1000, such as 2000, and has no key part
    // to compare. When a combination is taken, the key list is cleared and the action keeps the
    // code it had.
    if (code % ModifierFactor != 0 && IsCodeInUse(code)) {
        Warn(QStringLiteral("This key combination is alread in use. Please select another "
                            "combination."));
        Exchange([this] { m_pKey->setCurrentIndex(-1); });
        return;
    }
    const int command = SelectedCommand();
    if (command < FirstActionCommand)
        return;
    m_mEditedCodes.insert(command, code);
    ShowCode(command, code);
    SetChanged(true);
    if (IsFunctionKey(code)) {
        Exchange([this] {
            m_pModifier->setCurrentIndex(-1);
            m_pModifier->setEnabled(false);
        });
    } else {
        m_pModifier->setEnabled(true);
    }
}

// Ticking the box only opens the lists; a code is set when a combination is chosen. Unticking it
// removes the code at once.
void CPrefKeyboardShortcutsSettings::OnUseShortcutClicked()
{
    const bool on = m_pUseShortcut->isChecked();
    m_pModifier->setEnabled(on);
    m_pKey->setEnabled(on);
    if (on)
        return;
    const int command = SelectedCommand();
    if (command < FirstActionCommand || m_mEditedCodes.value(command, -1) < 1)
        return;
    // 0 stands for no shortcut. The entry is kept with this value instead of being erased, because
    // OnPrefApply stores codes from 0 up and so clears the saved shortcut too.
    m_mEditedCodes.insert(command, 0);
    ShowCode(command, 0);
    Exchange([this] {
        m_pModifier->setCurrentIndex(-1);
        m_pKey->setCurrentIndex(-1);
    });
    SetChanged(true);
}

// Moves a global hot key from one code to another, where 0 means none on either side. The old one
// is released first. If 2066 is refused after 2065 was released, 2065 is registered again; a new
// code of 0 just releases the old one.
void CPrefKeyboardShortcutsSettings::RegisterHotKey(int commandID, int code, int previousCode)
{
    GlobalHotKeys* hotKeys = GlobalHotKeys::Get();
    if (previousCode != 0)
        hotKeys->UnregisterHotKey(commandID);
    // Another program holding the combination keeps the previous hot key in place.
    if (code != 0 && hotKeys->RegisterShortcut(commandID, code) == GlobalHotKeys::Refused
        && previousCode != 0)
        hotKeys->RegisterShortcut(commandID, previousCode);
}

int CPrefKeyboardShortcutsSettings::OnPrefApply()
{
    if (m_bModified != 1)
        return 1;
    // Runs in the order of the action table. The const view keeps Qt from copying the shared list
    // for the loop.
    for (int command : std::as_const(m_aCommandOrder)) {
        const int code = m_mEditedCodes.value(command, -1);
        const int applied = m_mAppliedCodes.value(command, -1);
        // Unchanged hot keys are left registered, so applying some other shortcut does not release
        // them even for a moment.
        if (IsHotKeyAction(command) && code != applied)
            RegisterHotKey(command, code, applied);
        if (code >= 0)
            Preferences::SetKeyboardShortcut(command, code, 0);
    }
    // The shortcuts live in the current settings: saved now, so that they survive even
    // when the program does not end normally.
    if (Preferences* current = Preferences::GetCurrentPreferences())
        current->SavePreferences();
    SettingsPageCalls::Get()->UpdateFramePanel();
    SetChanged(false);
    // The page may stay open after an apply, so the next one has to compare with the codes applied
    // just now.
    m_mAppliedCodes = m_mEditedCodes;
    return 1;
}
