#pragma once

#include "dialogs/PreferencesPage.h"

#include <QHash>
#include <QList>

class FocusableTreeListCtrl;
class QCheckBox;
class QComboBox;
class QLabel;
class RowItem;

// "Keyboard": the actions in six groups with their shortcuts; the user gives an action
// another unique combination or takes its shortcut away. Two actions are also the
// desktop's hot keys. Applies go straight into the current settings' shortcuts.
class CPrefKeyboardShortcutsSettings : public PreferencesPage {
    Q_OBJECT
public:
    CPrefKeyboardShortcutsSettings();

    int OnInitDialog() override;
    int OnPrefApply() override;

    // The action's shortcut code as the page shows it; -1 when the page has none.
    int GetEditedCode(int commandID) const { return m_mEditedCodes.value(commandID, -1); }
    // The row of the action; null when it is not listed.
    RowItem* FindActionRow(int commandID) const;
    FocusableTreeListCtrl* GetActionsList() const { return m_pActions; }

    // The hot-key actions.
    static constexpr int HotKeyRestore = 123;
    static constexpr int HotKeyUpdateIPod = 127;

protected:
    bool event(QEvent* event) override;
    void OnEdit(int controlID) override;

private:
    void OnSelectRow();
    void OnChooseCombination();
    void OnUseShortcutClicked();
    // The command id of the selected action row; 0 when none is selected.
    int SelectedCommand() const;
    bool IsCodeInUse(int code) const;
    void ShowCode(int commandID, int code);
    void RegisterHotKey(int commandID, int code, int previousCode);

    FocusableTreeListCtrl* m_pActions = nullptr;
    QLabel* m_pActionText = nullptr;
    QCheckBox* m_pUseShortcut = nullptr;
    QComboBox* m_pModifier = nullptr;
    QComboBox* m_pKey = nullptr;
    QHash<RowItem*, int> m_mRowCommands;
    // Every action's code, listed or not, as the page shows it and as last applied.
    QHash<int, int> m_mEditedCodes;
    QHash<int, int> m_mAppliedCodes;
    QList<int> m_aCommandOrder;
};
