#pragma once

#include "dialogs/PreferencesPage.h"

#include <QPointer>

class CPrefTasksSettingsPage;

// "Advanced": holds no settings; its button opens "Lumvio Advanced Settings", after which
// the "Download" page of this sheet shows again what that sheet's dialogs changed.
class CPrefAdvancedSettings : public PreferencesPage {
    Q_OBJECT
public:
    CPrefAdvancedSettings();

    void SetDownloadPage(CPrefTasksSettingsPage* page) { m_pDownloadPage = page; }

protected:
    void OnEdit(int controlID) override;

private:
    QPointer<CPrefTasksSettingsPage> m_pDownloadPage;
};
