#pragma once

class CPrefTasksSettingsPage;
class QWidget;

// "Lumvio Settings", the sheet of GUI command 29205: its eleven pages on a working copy
// of the current settings. The sheet's result: 1000 when settings were applied, 1001
// when OK found nothing ever changed, else the cancel result.
int RunPreferencesSheet(QWidget* parent = nullptr);

// "Lumvio Advanced Settings", opened from the "Advanced" page; after OK the "Download"
// page of "Lumvio Settings" (when given) shows the current settings' automation again.
int ShowAdvancedSettings(CPrefTasksSettingsPage* downloadPage, QWidget* parent = nullptr);
