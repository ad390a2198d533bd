#pragma once

#include "dialogs/PreferencesPage.h"

class QComboBox;

// "HTML Render": which engine the HTML views created from now on use; kept in the
// application's own settings rather than in the settings record.
class CPrefAdvancedHTMLRenderSettingsPage : public PreferencesPage {
    Q_OBJECT
public:
    CPrefAdvancedHTMLRenderSettingsPage();

    int OnInitDialog() override;
    int OnPrefApply() override;
    int OnCreatePage() override;

protected:
    void OnEdit(int controlID) override;

private:
    QComboBox* m_pEngine = nullptr;
};
