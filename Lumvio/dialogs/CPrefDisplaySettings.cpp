/*
 * Edits the start-up mode and tab, the tray behaviour and the action buttons through the edited
 * preferences. OnInitDialog turns the stored numbers into ticks and list items, and the three
 * "ToStore" methods turn them back. OnEdit uses those methods to detect a change and OnPrefApply
 * uses them to write, so both agree on what the controls mean. For the three optional lists, -1 is
 * stored when the box in front of the list is unticked.
 */
#include "dialogs/CPrefDisplaySettings.h"

#include "database/RelationIds.h"
#include "dialogs/SettingsPageCalls.h"
#include "dialogs/SettingsPagesConstants.h"
#include "framework/Preferences.h"
#include "resources/LumvioSkin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPixmap>

namespace {
// The tab index stored for each item of the start-up tab list; the fourth tab is not
// offered.
constexpr int StartTabValues[] = { 0, 1, 2, 4 };
// The position of "Downloads" in the list, not its stored value: item 3 is stored as
// StartTabValues[3], which is 4.
constexpr int DownloadsTabItem = 3;
constexpr int HighestTabValue = 4;
} // namespace

CPrefDisplaySettings::CPrefDisplaySettings()
    : PreferencesPage(IDD_PREF_DISPLAY, QStringLiteral("Display"))
{
    AddGroup(QStringLiteral("Start-Up Visual Mode"), QRect(10, 10, 480, 115));
    AddText(QStringLiteral("You can choose one of the four visual modes to be start-up visual "
                           "mode of Lumvio"),
        QRect(25, 30, 455, 30));
    m_pStartModeOn = AddCheck(
        IDC_DIS_START_MODE_ON, QStringLiteral("Always starts Lumvio in"), QRect(25, 63, 250, 22));
    // The position in this list is the stored number, so "Player Visual Mode" is stored as 1.
    // Inserting or reordering items would change the meaning of settings already saved; a new mode
    // can only go at the end.
    m_pStartMode = AddList(IDC_DIS_START_MODE,
        { QStringLiteral("Bar Visual Mode"), QStringLiteral("Player Visual Mode"),
            QStringLiteral("Column Visual Mode"), QStringLiteral("Full Visual Mode"),
            QStringLiteral("System Tray") },
        QRect(300, 63, 180, 24));
    m_pStartTabOn = AddCheck(IDC_DIS_START_TAB_ON,
        QStringLiteral("When Lumvio starts up, automatically switch to"), QRect(25, 95, 270, 22));
    // Must keep the same number and order of items as StartTabValues, which StartTabToStore
    // indexes with the selected item.
    m_pStartTab = AddList(IDC_DIS_START_TAB,
        { QStringLiteral("Home"), QStringLiteral("Now Playing"), QStringLiteral("Subscriptions"),
            QStringLiteral("Downloads") },
        QRect(300, 95, 180, 24));

    AddGroup(QStringLiteral("Lumvio in System Tray"), QRect(10, 135, 480, 120));
    QLabel* trayPicture = AddText(QString(), QRect(25, 155, 32, 32), IDC_DIS_TRAY_BITMAP);
    // The skin is loaded before the picture is asked for, because QPixmap looks up the resource
    // path while it is being constructed and stays null if nothing is found there.
    LoadLumvioSkin();
    trayPicture->setPixmap(QPixmap(QStringLiteral(":/bitmaps/%1.png").arg(IDC_DIS_TRAY_BITMAP)));
    trayPicture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    AddText(QStringLiteral("By clicking 'Minimize' button, you can place Lumvio into the system "
                           "tray and save space in your Taskbar"),
        QRect(65, 155, 415, 35));
    m_pTray = AddCheck(IDC_DIS_TRAY,
        QStringLiteral("Enable Lumvio to minimize into the system tray"), QRect(25, 195, 455, 22));
    m_pMinimizeAtClose = AddCheck(IDC_DIS_MINIMIZE_AT_CLOSE,
        QStringLiteral("Minimize with 'Close' button"), QRect(25, 222, 455, 22));

    AddGroup(QStringLiteral("Actions Buttons in Today Mode"), QRect(10, 265, 480, 100));
    AddText(QStringLiteral("In Today Visual Mode, action buttons help you initiate actions on "
                           "selected podcast episode. Select two actions to be used."),
        QRect(25, 285, 455, 35));
    m_pButtonsOn = AddCheck(IDC_DIS_BUTTONS_ON, QStringLiteral("Show "), QRect(25, 328, 70, 22));
    // As with the visual modes, the position of an item is what gets stored, so the order must
    // stay as it is.
    m_pButtons = AddList(IDC_DIS_BUTTONS,
        { QStringLiteral("Play"), QStringLiteral("Add to Playlist "), QStringLiteral("Download "),
            QStringLiteral("Add to Download List"), QStringLiteral("Play + Download"),
            QStringLiteral("Play + Add to Playlist"),
            QStringLiteral("Download + Add to Download List"),
            QStringLiteral("Add to Playlist + Add to Download List") },
        QRect(100, 328, 250, 24));
    AddText(QStringLiteral("button(s) at auto-focus"), QRect(358, 328, 125, 22));
}

int CPrefDisplaySettings::OnInitDialog()
{
    PreferencesPage::OnInitDialog();
    if (!m_pEdited)
        return 1;
    Exchange([this] {
        m_pTray->setChecked(m_pEdited->GetFieldBool(Setting::MinimizeIntoSystemTray));
        m_pMinimizeAtClose->setChecked(m_pEdited->GetFieldBool(Setting::MinimizeAtClose));
        // -1 means that no tab is forced at start-up. Other values outside 0 to 4 fall back to 0,
        // "Home": a stored 7 shows "Home", a stored 2 shows "Subscriptions", and a stored 3 or 4
        // shows "Downloads".
        int tab = m_pEdited->GetFieldInt(Setting::StartUpTab);
        m_pStartTabOn->setChecked(tab != -1);
        if (tab != -1) {
            if (tab < 0 || tab > HighestTabValue)
                tab = 0;
            // The downloads tab is shown for its own index and for the one before it.
            m_pStartTab->setCurrentIndex(tab >= DownloadsTabItem ? DownloadsTabItem : tab);
        }
        const int buttons = m_pEdited->GetFieldInt(Setting::ButtonsAtHover);
        m_pButtonsOn->setChecked(buttons != -1);
        // An index beyond the list leaves the selection as it was instead of clearing it, although
        // the box is ticked.
        if (buttons >= 0 && buttons < m_pButtons->count())
            m_pButtons->setCurrentIndex(buttons);
        const int mode = m_pEdited->GetFieldInt(Setting::StartUpVisualMode);
        // Any negative mode counts as off here, while the two settings above test for exactly -1.
        m_pStartModeOn->setChecked(mode >= 0);
        if (mode >= 0 && mode < m_pStartMode->count())
            m_pStartMode->setCurrentIndex(mode);
        EnableControls();
    });
    return 1;
}

void CPrefDisplaySettings::EnableControls()
{
    m_pStartTab->setEnabled(m_pStartTabOn->isChecked());
    m_pButtons->setEnabled(m_pButtonsOn->isChecked());
    m_pStartMode->setEnabled(m_pStartModeOn->isChecked());
}

// Gives -1 when the box is unticked, and also when the list has no selection, since currentIndex
// is then -1 itself.
int CPrefDisplaySettings::ButtonsToStore() const
{
    return m_pButtonsOn->isChecked() ? m_pButtons->currentIndex() : -1;
}

int CPrefDisplaySettings::StartModeToStore() const
{
    return m_pStartModeOn->isChecked() ? m_pStartMode->currentIndex() : -1;
}

int CPrefDisplaySettings::StartTabToStore() const
{
    const int item = m_pStartTab->currentIndex();
    // The test for a negative item also guards the array: without it, an empty selection would
    // read in front of StartTabValues.
    if (!m_pStartTabOn->isChecked() || item < 0)
        return -1;
    return StartTabValues[item];
}

// The lists are enabled or disabled even when there are no edited preferences to compare with. The
// comparison covers the whole page, so undoing an edit by hand reports no change.
void CPrefDisplaySettings::OnEdit(int)
{
    Exchange([this] { EnableControls(); });
    if (!m_pEdited)
        return;
    // isChecked gives a bool, while the stored flags are compared as the numbers 0 and 1, hence
    // the casts.
    SetChanged(int(m_pTray->isChecked()) != m_pEdited->GetFieldBool(Setting::MinimizeIntoSystemTray)
        || int(m_pMinimizeAtClose->isChecked()) != m_pEdited->GetFieldBool(Setting::MinimizeAtClose)
        || ButtonsToStore() != m_pEdited->GetFieldInt(Setting::ButtonsAtHover)
        || StartModeToStore() != m_pEdited->GetFieldInt(Setting::StartUpVisualMode)
        || StartTabToStore() != m_pEdited->GetFieldInt(Setting::StartUpTab));
}

// Does nothing on an unmodified page. Otherwise it writes all five settings and commits them
// without asking whether one really differs.
int CPrefDisplaySettings::OnPrefApply()
{
    if (m_bModified != 1 || !m_pEdited)
        return 1;
    m_pEdited->SetValueBOOL(Setting::MinimizeIntoSystemTray, m_pTray->isChecked() ? 1 : 0, 1);
    m_pEdited->SetValueBOOL(Setting::MinimizeAtClose, m_pMinimizeAtClose->isChecked() ? 1 : 0, 1);
    m_pEdited->SetValueInt(Setting::ButtonsAtHover, ButtonsToStore(), 1);
    m_pEdited->SetValueInt(Setting::StartUpTab, StartTabToStore(), 1);
    m_pEdited->SetValueInt(Setting::StartUpVisualMode, StartModeToStore(), 1);
    CommitToCurrent({ Setting::MinimizeIntoSystemTray, Setting::MinimizeAtClose,
        Setting::ButtonsAtHover, Setting::StartUpTab, Setting::StartUpVisualMode });
    m_bModified = 0;
    // Called after the commit, so the frame panel is refreshed when the new tray and button
    // settings have been handed over.
    SettingsPageCalls::Get()->UpdateFramePanel();
    return 1;
}
