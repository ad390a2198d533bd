#pragma once

#include "controls/SettingsPage.h"

#include <QList>
#include <QString>

#include <utility>

class Preferences;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;

// The common ground of the settings pages: the page context (the sheet's working copy
// and the current settings), controls made with their control ids as direct children
// of the page, the guard that keeps the program's own control updates from counting as
// edits, and the steps every apply shares (commit, warnings, questions).
class PreferencesPage : public SettingsPage {
    Q_OBJECT
public:
    PreferencesPage(unsigned dialogID, const QString& caption);

    // The edited record (the sheet's working copy) and the reference record (the current
    // settings); set once before the sheet runs.
    void SetSettingsPageContext(Preferences* edited, Preferences* reference);
    Preferences* GetEditedPreferences() const { return m_pEdited; }
    Preferences* GetReferencePreferences() const { return m_pReference; }

    // A sheet's page size, grown with the font as the pages' controls are.
    static QSize PageSize(const QSize& size);

protected:
    // Every edit handler starts here: nothing happens while the page moves values into
    // its controls.
    bool IsExchanging() const { return m_nExchanging > 0; }
    // Runs the work with control notifications ignored.
    template <typename Work> void Exchange(Work work)
    {
        ++m_nExchanging;
        work();
        --m_nExchanging;
    }
    // Sets the modified flag and lets the sheet recompute Apply.
    void SetChanged(bool changed);
    // When the working copy holds unsaved values: copies the settings into the current
    // settings, saves them, and refreshes the working copy.
    void CommitToCurrent(const QList<int>& settings);

    // A warning with an OK button, and a yes/no question with a warning icon.
    static void Warn(const QString& text);
    static bool AskYesNo(const QString& text);

    // The pages' places and sizes are pixels for a small dialog font: they grow with the
    // font in use, so that every text stays whole at any screen density.
    virtual QRect Place(const QRect& rect) const;

    // Controls: each a direct child of the page named by its control id; the change
    // handler runs on user edits only; rectangles are placed as above.
    QGroupBox* AddGroup(const QString& title, const QRect& rect);
    QLabel* AddText(const QString& text, const QRect& rect, int id = -1);
    QCheckBox* AddCheck(int id, const QString& text, const QRect& rect);
    QLineEdit* AddEdit(int id, const QRect& rect);
    QSpinBox* AddNumber(int id, int minimum, int maximum, const QRect& rect);
    QComboBox* AddList(int id, const QStringList& items, const QRect& rect);
    QPushButton* AddButton(int id, const QString& text, const QRect& rect);
    QTimeEdit* AddTime(int id, const QRect& rect);

    // Check boxes that show one bool setting each of the edited record: made, loaded,
    // compared and written together.
    QCheckBox* AddSettingCheck(int id, const QString& text, const QRect& rect, int setting);
    void LoadSettingChecks();
    bool SettingChecksDiffer() const;
    void WriteSettingChecks();
    QList<int> SettingCheckSettings() const;

    // The page's edit handler, run for every user edit of a control made above.
    virtual void OnEdit(int controlID);

    Preferences* m_pEdited = nullptr;
    Preferences* m_pReference = nullptr;

private:
    void Edited(int controlID);

    QList<std::pair<QCheckBox*, int>> m_aSettingChecks;

    int m_nExchanging = 0;
};
