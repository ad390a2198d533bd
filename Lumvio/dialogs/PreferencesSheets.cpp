/*
 * Builds the two settings sheets and decides what happens to their edits once they close. Each run
 * creates its pages and a fresh working copy of the current settings, gives both to a
 * SettingsManager, and blocks in RunSheet until the user is done. Pages edit the working copy, and
 * RunSheet commits what is still unsaved there when the sheet ends as applied. The two sheets can
 * be open together, each with its own copy, so they exchange values only through the current
 * settings.
 */
#include "dialogs/PreferencesSheets.h"

#include "controls/ControlsConstants.h"
#include "controls/SettingsManager.h"
#include "dialogs/CPrefAdvancedAutomationSettingsPage.h"
#include "dialogs/CPrefAdvancedDownloadSettingsPage.h"
#include "dialogs/CPrefAdvancedHTMLRenderSettingsPage.h"
#include "dialogs/CPrefAdvancedSettings.h"
#include "dialogs/CPrefConnectionSettings.h"
#include "dialogs/CPrefDisplaySettings.h"
#include "dialogs/CPrefGeneralSettings.h"
#include "dialogs/CPrefIPodSettings.h"
#include "dialogs/CPrefKeyboardShortcutsSettings.h"
#include "dialogs/CPrefPlayListSettings.h"
#include "dialogs/CPrefPopupNotifierSettings.h"
#include "dialogs/CPrefSynchSettings.h"
#include "dialogs/CPrefTasksSettingsPage.h"
#include "dialogs/CPrefTrashbinSettings.h"
#include "dialogs/LauncherDialogs.h"
#include "dialogs/PreferencesPage.h"
#include "dialogs/PreferencesWorkingCopy.h"
#include "utilities/Utility.h"

#include <memory>
#include <vector>

namespace {

constexpr int LargeFontsDPI = 120;

// Only a DPI of exactly 120 selects the large size; 96 and 144 both get the normal one.
QSize PageSize(const QSize& normal, const QSize& largeFonts)
{
    return PreferencesPage::PageSize(Utility::GetDPI() == LargeFontsDPI ? largeFonts : normal);
}

// Runs the sheet (through the launcher's dialogs, which tests script) and hands back to
// the current settings what the sheet's working copy still holds unsaved.
int RunSheet(SettingsManager& sheet, PreferencesWorkingCopy& workingCopy)
{
    const int result = LauncherDialogs::Get()->RunSheet(&sheet);
    // Any other result, cancel included, leaves the unsaved edits in the copy, and they vanish
    // with it when the caller returns.
    if (result == SETTINGS_RESULT_APPLIED && workingCopy.NeedToSave())
        workingCopy.CommitChanges();
    return result;
}

} // namespace

int RunPreferencesSheet(QWidget* parent)
{
    Preferences* current = Preferences::GetCurrentPreferences();
    // Declared before the sheet: the pages are the caller's and outlive its run.
    auto general = std::make_unique<CPrefGeneralSettings>();
    auto connection = std::make_unique<CPrefConnectionSettings>();
    auto download = std::make_unique<CPrefTasksSettingsPage>();
    auto synch = std::make_unique<CPrefSynchSettings>();
    auto display = std::make_unique<CPrefDisplaySettings>();
    auto notifiers = std::make_unique<CPrefPopupNotifierSettings>();
    auto playlist = std::make_unique<CPrefPlayListSettings>();
    auto bins = std::make_unique<CPrefTrashbinSettings>();
    auto keyboard = std::make_unique<CPrefKeyboardShortcutsSettings>();
    auto ipod = std::make_unique<CPrefIPodSettings>();
    auto advanced = std::make_unique<CPrefAdvancedSettings>();
    // Locals are destroyed in reverse order: the sheet first, then this copy, then the pages. A
    // page's destructor must therefore not reach into the copy.
    PreferencesWorkingCopy workingCopy(current);

    SettingsManager sheet(parent);
    sheet.SetPageSize(PageSize(QSize(500, 460), QSize(590, 530)));
    sheet.SetManagerCaption(QStringLiteral("Lumvio Settings"));
    const std::vector<PreferencesPage*> pages = { general.get(), connection.get(), download.get(),
        synch.get(), display.get(), notifiers.get(), playlist.get(), bins.get(), keyboard.get(),
        ipod.get(), advanced.get() };
    for (PreferencesPage* page : pages) {
        // The advanced page gets no context from here, as ShowAdvancedSettings makes a working
        // copy of its own for the sheet it runs.
        if (page != advanced.get())
            page->SetSettingsPageContext(&workingCopy, current);
        sheet.AddPage(page, page->GetDialogID());
    }
    advanced->SetDownloadPage(download.get());
    return RunSheet(sheet, workingCopy);
}

int ShowAdvancedSettings(CPrefTasksSettingsPage* downloadPage, QWidget* parent)
{
    Preferences* current = Preferences::GetCurrentPreferences();
    auto htmlRender = std::make_unique<CPrefAdvancedHTMLRenderSettingsPage>();
    auto download = std::make_unique<CPrefAdvancedDownloadSettingsPage>();
    auto automation = std::make_unique<CPrefAdvancedAutomationSettingsPage>();
    // Taken from the current settings, so edits still pending in the copy of "Lumvio Settings" do
    // not show up here.
    PreferencesWorkingCopy workingCopy(current);

    SettingsManager sheet(parent);
    sheet.SetPageSize(PageSize(QSize(475, 455), QSize(560, 530)));
    sheet.SetManagerCaption(QStringLiteral("Lumvio Advanced Settings"));
    htmlRender->SetSettingsPageContext(&workingCopy, current);
    download->SetSettingsPageContext(&workingCopy, current);
    sheet.AddPage(download.get(), download->GetDialogID());
    // The automation page is added without a context: its dialogs work on the current settings
    // directly, so nothing of theirs passes through workingCopy.
    sheet.AddPage(automation.get(), automation->GetDialogID());
    sheet.AddPage(htmlRender.get(), htmlRender->GetDialogID());
    const int result = RunSheet(sheet, workingCopy);
    // The automation dialogs write the current settings while this sheet runs, whether or
    // not a page of it changed.
    const bool ok = result == SETTINGS_RESULT_APPLIED || result == SETTINGS_RESULT_UNCHANGED;
    // Cancel skips the reload, and so does a caller that passed no page.
    if (ok && downloadPage)
        downloadPage->ReloadAutomationSettings();
    return result;
}
