/*
 * Builds the main menu from a constant table, pops it up and carries out the chosen item.
 * ShowMainMenu fills a new menu each time, so the check mark and greying follow the current view
 * mode and m_bAlwaysOnTop. The choice arrives in OnMainMenuCommand, which passes some items on as
 * GUI commands, sends others to the main frame as window messages and handles the rest here.
 * SetFrameTopMost changes the window flag for both the menu and ApplyTopMost, which runs on a mode
 * switch.
 */
#include "shell/LumvioFrameManager.h"

#include "controller/CLumvioMenu.h"
#include "controller/ControllerCommands.h"
#include "database/RelationIds.h"
#include "dialogs/CFeedbackDlg.h"
#include "dialogs/SettingsPagesConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "platform/MessageBox.h"
#include "platform/SafeShell.h"
#include "platform/ThreadMessage.h"
#include "resources/LumvioSkin.h"
#include "shell/ShellConstants.h"

namespace {

// A separator has a null text, so m_nId must be tested before the text is used.
struct MainMenuEntry {
    int m_nId; // 0 for a separator
    const char* m_szText;
};

// The table order is the menu order. A new id also needs a case in OnMainMenuCommand, or choosing
// it does nothing.
constexpr MainMenuEntry MainMenuEntries[] = {
    { ID_MAINMENU_PREFERENCES, "Preferences" },
    { ID_MAINMENU_ALWAYS_ON_TOP, "Always on top" },
    { 0, nullptr },
    { ID_MAINMENU_DOWNLOAD_FOLDER, "Open Base Download Folder" },
    { ID_MAINMENU_EXPORT, "Export Subscriptions" },
    { 0, nullptr },
    { ID_MAINMENU_HELP, "Help" },
    { ID_MAINMENU_FEEDBACK, "Send Feedback" },
    { ID_MAINMENU_ABOUT, "About Lumvio" },
    { 0, nullptr },
    { ID_MAINMENU_EXIT, "Exit" },
};

constexpr int MainMenuImageWidth = 16;

void DispatchCommand(int command)
{
    PANELVIEWMESSAGE message;
    message.m_nCommand = command;
    GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
}

// An empty setting ends quietly; only a folder that fails to open is reported to the user.
void OpenBaseDownloadFolder()
{
    const QString folder = Preferences::GetCurrentPreferencesStringValue(Setting::DownloadBase);
    if (folder.isEmpty())
        return;
    // Only an existing folder goes to the desktop: a file there could be a program.
    if (!SafeShell::OpenFolder(folder))
        LumMessageBox(QStringLiteral("The base download folder cannot be opened:\n%1").arg(folder),
            QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
}

} // namespace

void LumvioFrameManager::FillMainMenu(CLumvioMenu* menu) const
{
    LoadLumvioSkin();
    menu->SetImageList(
        QStringLiteral(":/bitmaps/%1.png").arg(IDB_MAINMENU_IMAGES), MainMenuImageWidth);
    for (const MainMenuEntry& entry : MainMenuEntries) {
        if (!entry.m_nId) {
            menu->InsertMenuW(
                CLumvioMenu::MF_OWNERDRAW | CLumvioMenu::MF_SEPARATOR, 0, QString(), -1);
            continue;
        }
        unsigned flags = CLumvioMenu::MF_OWNERDRAW;
        if (entry.m_nId == ID_MAINMENU_ALWAYS_ON_TOP) {
            // The desk bar is always on top: the choice is shown but cannot be made there.
            if (m_nViewMode == VIEWMODE_DESKBAR)
                flags |= CLumvioMenu::MF_CHECKED | CLumvioMenu::MF_GRAYED;
            else if (m_bAlwaysOnTop)
                flags |= CLumvioMenu::MF_CHECKED;
        }
        menu->InsertMenuW(flags, entry.m_nId, QString::fromLatin1(entry.m_szText), -1);
    }
}

void LumvioFrameManager::ShowMainMenu(int x, int y, int rightAligned)
{
    CLumvioMenu menu(this);
    FillMainMenu(&menu);
    // Whoever opened the menu, its commands come here.
    menu.TrackPopupMenu(rightAligned ? CLumvioMenu::TPM_RIGHTALIGN : CLumvioMenu::TPM_LEFTALIGN,
        QPoint(x, y), this);
}

void LumvioFrameManager::OnMainMenuCommand(int id)
{
    switch (id) {
    case ID_MAINMENU_PREFERENCES:
        DispatchCommand(CMD_DLG_PREFERENCES);
        break;
    case ID_MAINMENU_ALWAYS_ON_TOP:
        // The flag is flipped before it is applied; FillMainMenu and ApplyTopMost read it later.
        m_bAlwaysOnTop = m_bAlwaysOnTop ? 0 : 1;
        SetFrameTopMost(m_bAlwaysOnTop != 0);
        break;
    case ID_MAINMENU_DOWNLOAD_FOLDER:
        OpenBaseDownloadFolder();
        break;
    case ID_MAINMENU_EXPORT:
        DispatchCommand(CMD_SUBS_EXPORT_OPML);
        break;
    case ID_MAINMENU_HELP:
        DispatchCommand(CMD_FRAME_SHOW_HELP);
        break;
    case ID_MAINMENU_FEEDBACK: {
        CFeedbackDlg dialog(m_pMainFrame);
        dialog.SetMode(CFeedbackDlg::Feedback);
        dialog.DoModal();
        break;
    }
    case ID_MAINMENU_ABOUT:
        SendWindowMessage(m_pMainFrame, WM_COMMAND, ID_APP_ABOUT);
        break;
    // Posted rather than sent, so this handler returns before the close is handled.
    case ID_MAINMENU_EXIT:
        // Exit ends the program even where closing the window only minimises it.
        PostWindowMessage(m_pMainFrame, WM_CLOSE, CLOSE_EXPLICIT_EXIT);
        break;
    default:
        break;
    }
}

// Does nothing when the flag already has the wanted value, which spares the window a needless hide
// and show.
void LumvioFrameManager::SetFrameTopMost(bool topMost)
{
    if (!m_pMainFrame || m_pMainFrame->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == topMost)
        return;
    // Read before the flag changes, so that a frame hidden in desk bar mode stays hidden.
    const bool visible = m_pMainFrame->isVisible();
    m_pMainFrame->setWindowFlag(Qt::WindowStaysOnTopHint, topMost);
    // Changing a window's flags hides it.
    if (visible)
        m_pMainFrame->show();
}
