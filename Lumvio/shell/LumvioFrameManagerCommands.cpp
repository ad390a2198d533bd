/*
 * Routes the frame's GUI commands, window command ids and button clicks to the view-mode, tab,
 * player and link code, and keeps the transport buttons in step with the player. Transport
 * commands from the menu and keyboard are posted back to this window, while main-menu ids run at
 * once. Page requests pass through ShowHomePage, which sets the view mode and the tab before the
 * Home tab navigates. Player states are posted by ShowPlayerButtons, and UpdatePlayerButtons
 * applies them on the window's thread. The stored state, m_nButtonsState, decides which play or
 * pause pictures ShowPlayImages picks.
 */
#include "shell/LumvioFrameManager.h"

#include "controller/ControllerCommands.h"
#include "controls/CImageButton.h"
#include "controls/FocusableTreeListCtrl.h"
#include "database/RelationIds.h"
#include "dialogs/CInitializePreferencesDlg.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "home/HomePageConstants.h"
#include "platform/ControlId.h"
#include "platform/MessageBox.h"
#include "platform/SafeShell.h"
#include "platform/StringTable.h"
#include "platform/ThreadMessage.h"
#include "player/IPlayListCtrl.h"
#include "player/PlayerEngine.h"
#include "posts/PostConstants.h"
#include "shell/CMainFrame.h"
#include "shell/CPopupNotifierWnd.h"
#include "shell/ShellConstants.h"
#include "tabs/CLumvioTabSwitcher.h"
#include "tabs/CLumvioTodayTab.h"
#include "tabs/IHomeTab.h"

#include <QHelpEvent>
#include <QToolTip>

#include <mutex>

namespace {

// The string resources of the caption and mode buttons; the transport buttons have none.
struct ButtonText {
    int m_nId;
    const char* m_szText;
};

// The maximise button has no entry because GetToolTipText gives it a text in either state. The
// close and minimise entries are fallbacks, used when their special text there is empty.
constexpr ButtonText ButtonTexts[] = {
    { ID_FRAME_CLOSE, "Close Lumvio" },
    { ID_FRAME_MINIMIZE, "Minimize Lumvio" },
    { ID_FRAME_MAIN_MENU, "Adjust Preferences" },
    { ID_FRAME_MODE_DESKBAR, "Switch to Deskbar Mode" },
    { ID_FRAME_MODE_PLAYER, "Switch to Player Mode" },
    { ID_FRAME_MODE_COLUMN, "Switch to Column Mode" },
    { ID_FRAME_MODE_FULL, "Switch to FullView Mode" },
};

// A tool tip's text buffer holds 80 characters with the terminating one.
constexpr int ToolTipTextLength = 79;

// Must run before the table is asked for one of these ids, so GetToolTipText calls it each time;
// call_once makes the later calls do nothing.
void AddButtonTexts()
{
    static std::once_flag added;
    std::call_once(added, [] {
        for (const ButtonText& text : ButtonTexts)
            StringTable::SetString(unsigned(text.m_nId), QString::fromLatin1(text.m_szText));
    });
}

PlayerEngine* Engine()
{
    return PlayerEngine::GetEngine();
}

// Null without a player and also when the player has no playlist panel, so a null result does not
// mean an empty playlist.
IPlayListCtrl* PlaylistPanel()
{
    PlayerEngine* engine = Engine();
    return engine ? engine->GetPlayListCtrl() : nullptr;
}

// Without a Home tab the request is dropped. Callers pass a message on their own stack, so the
// pointer given to Navigate is valid only during that call.
void NavigateHomeTab(const PANELVIEWMESSAGE& request, int mode)
{
    if (IHomeTab* home = IHomeTab::GetHomeTab())
        home->Navigate(&request, mode);
}

} // namespace

// The second parameter is never written, so a caller must go by the return value. That value says
// whether the command belongs to the frame, not whether it succeeded.
int LumvioFrameManager::InterpretGUICommand(PANELVIEWMESSAGE* message, int*)
{
    if (!message)
        return 0;
    switch (message->m_nCommand) {
    case CMD_FRAME_FULL_MODE:
        SwitchViewMode(VIEWMODE_FULL, 0, 0);
        return 1;
    case CMD_FRAME_COLUMN_MODE:
        SwitchViewMode(VIEWMODE_COLUMN, 0, 0);
        return 1;
    case CMD_FRAME_PLAYER_MODE:
        SwitchViewMode(VIEWMODE_PLAYER, 0, 0);
        return 1;
    case CMD_FRAME_DESKBAR_MODE:
        SwitchViewMode(VIEWMODE_DESKBAR, 0, 0);
        return 1;
    case CMD_FRAME_OPEN_NODE:
        OpenTreeNode(message->m_pFocusable);
        return 1;
    case CMD_SHOW_SEARCH_RESULTS: {
        // The results replace the page in place; the Home tab keeps its own copy.
        PANELVIEWMESSAGE request(*message);
        // Only the command number changes in the copy; the other fields go along and the caller's
        // message stays as it was. This calls NavigateHomeTab directly, so neither the view mode
        // nor the current tab is switched.
        request.m_nCommand = PVM_SEARCH_INSIDE_PAGE;
        NavigateHomeTab(request, -1);
        return 1;
    }
    case CMD_FRAME_OPEN_LINK:
        OpenLink(message->m_sFirstText);
        return 1;
    case CMD_FRAME_SHOW_HELP: {
        PANELVIEWMESSAGE request;
        request.m_nResourceCtrlID = RCID_HELP;
        request.m_nCommand = PVM_HELP_PAGE;
        ShowHomePage(request);
        return 1;
    }
    case CMD_FRAME_SHOW_DIRECTORY:
    case CMD_FRAME_SHOW_DIRECTORY_AGAIN: {
        PANELVIEWMESSAGE request;
        request.m_nCommand = PVM_DIRECTORY_PAGE;
        ShowHomePage(request);
        return 1;
    }
    case CMD_FRAME_SHOW_SITE_LISTING: {
        PANELVIEWMESSAGE request;
        request.m_nCommand = PVM_SERVICE_LISTING_PAGE;
        request.m_nParam = PAGE_FOLLOWUP_SITE_LISTING;
        // ShowHomePage sees only the request built here, so the record and the text must be
        // carried over from the incoming message.
        request.m_pFocusable = message->m_pFocusable;
        request.m_sFirstText = message->m_sFirstText;
        ShowHomePage(request);
        return 1;
    }
    case CMD_FRAME_INITIAL_SETTINGS: {
        CInitializePreferencesDlg dialog(m_pMainFrame);
        dialog.DoModal();
        return 1;
    }
    case CMD_FRAME_SHOW_VIDEO_FORMATS: {
        PANELVIEWMESSAGE request;
        request.m_nCommand = PVM_HELP_PAGE;
        request.m_nParam = 0;
        request.m_sFirstText = QLatin1String(VIDEO_FORMATS_HELP_PAGE);
        ShowHomePage(request);
        return 1;
    }
    default:
        return 0;
    }
}

// The order matters: the Subscriptions tab belongs to Full mode, so the mode comes first, then the
// tab, then the selection. If the panel is missing or is of another class, the cast gives null and
// only the selection is skipped.
void LumvioFrameManager::OpenTreeNode(Focusable* record)
{
    SwitchViewMode(VIEWMODE_FULL, 0, 0);
    SelectTab(TAB_SUBSCRIPTIONS);
    if (auto* tree = dynamic_cast<FocusableTreeListCtrl*>(
            GlobalResourceCtrl::GetPanel(PANELID_SUBSCRIPTIONS_TREE)))
        tree->SetSelectedFocusable(record);
}

void LumvioFrameManager::ShowHomePage(const PANELVIEWMESSAGE& request)
{
    if (m_nViewMode != VIEWMODE_FULL)
        SwitchViewMode(VIEWMODE_FULL, 0, 0);
    if (m_pTabSwitcher && m_pTabSwitcher->GetCurrentTab() != TAB_HOME)
        m_pTabSwitcher->SelectTab(TAB_HOME, false);
    NavigateHomeTab(request, 0);
}

void LumvioFrameManager::OpenLink(const QString& link)
{
    if (link.isEmpty())
        return;
    // A link can come from a page: only web and mail addresses go to the desktop, never
    // a file or a program.
    if (SafeShell::OpenableLink(link).isEmpty()) {
        LumMessageBox(QStringLiteral("Lumvio opens only web and e-mail links:\n%1").arg(link),
            QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
        return;
    }
    // The link has already passed the check above, so false here means that opening it failed,
    // which is why the message differs.
    if (!SafeShell::OpenLink(link))
        LumMessageBox(QStringLiteral("No program was found to open this link:\n%1").arg(link),
            QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
}

bool LumvioFrameManager::OnCmdMsg(int commandId)
{
    // Both range tests claim every id between their ends, so an unrelated command must not be
    // given a number inside either range.
    if (commandId >= ID_FRAME_PLAY && commandId <= ID_FRAME_PREVIOUS) {
        // The menu's and the keyboard's transport commands take the buttons' road.
        PostWindowMessage(this, unsigned(commandId));
        return true;
    }
    if (commandId >= ID_MAINMENU_FIRST && commandId <= ID_MAINMENU_LAST) {
        OnMainMenuCommand(commandId);
        return true;
    }
    return false;
}

void LumvioFrameManager::OnButtonMessage(int id)
{
    switch (id) {
    case ID_FRAME_CLOSE:
        // Posted rather than called, so the click's handler can return before the main frame acts
        // on the close.
        PostWindowMessage(m_pMainFrame, WM_CLOSE);
        break;
    case ID_FRAME_MINIMIZE:
        PostWindowMessage(m_pMainFrame, WM_SYSCOMMAND, SC_MINIMIZE);
        if (m_pPopupNotifier)
            m_pPopupNotifier->ResetNotifier();
        // What arrives while the window is away is listed afresh on its return.
        CLumvioTodayTab::ClearTodayPanel();
        break;
    case ID_FRAME_MAIN_MENU:
        if (m_pMainMenuButton) {
            // The button's bottom right corner in screen coordinates, where the menu's right edge
            // goes. A 16 by 16 button with its top left at (500, 10) gives (516, 26).
            const QPoint corner = m_pMainMenuButton->mapToGlobal(
                QPoint(m_pMainMenuButton->width(), m_pMainMenuButton->height()));
            ShowMainMenu(corner.x(), corner.y(), 1);
        }
        break;
    case ID_FRAME_MAXIMIZE:
        ToggleMaximize();
        break;
    case ID_FRAME_MODE_DESKBAR:
        SwitchViewMode(VIEWMODE_DESKBAR, 0, 0);
        break;
    case ID_FRAME_MODE_PLAYER:
        SwitchViewMode(VIEWMODE_PLAYER, 0, 0);
        break;
    case ID_FRAME_MODE_COLUMN:
        SwitchViewMode(VIEWMODE_COLUMN, 0, 0);
        break;
    case ID_FRAME_MODE_FULL:
        SwitchViewMode(VIEWMODE_FULL, 0, 0);
        break;
    case ID_FRAME_PLAY:
        if (PlayerEngine* engine = Engine())
            engine->PlayPause();
        break;
    case ID_FRAME_STOP:
        if (PlayerEngine* engine = Engine())
            engine->Stop(1);
        break;
    case ID_FRAME_NEXT:
        // A stream that still connects counts as playing: next skips to the next item.
        SkipTrack(true, true);
        break;
    case ID_FRAME_PREVIOUS:
        // With whileOpening false, a click while a stream connects and nothing plays or is paused
        // only moves the selection back.
        SkipTrack(false, false);
        break;
    default:
        break;
    }
}

void LumvioFrameManager::SkipTrack(bool next, bool whileOpening)
{
    PlayerEngine* engine = Engine();
    if (!engine)
        return;
    // The loading and connecting tests count only when the caller asks for them. While a stream
    // connects, SkipTrack(true, true) reaches PlayNext, whereas SkipTrack(false, false) falls
    // through to SelectPreviousItem.
    const bool opening
        = whileOpening && (engine->IsLoadingPlaylistFile() || engine->IsConnectingStream());
    if (engine->IsPlaying() || engine->IsPaused() || opening) {
        if (next)
            engine->PlayNext();
        else
            engine->PlayPrevious();
        return;
    }
    IPlayListCtrl* playList = engine->GetPlayListCtrl();
    if (playList && next)
        playList->SelectNextItem();
    else if (playList)
        playList->SelectPreviousItem();
}

void LumvioFrameManager::ShowPlayerButtons(int state)
{
    // The player calls from its own threads: the buttons change on the window's.
    PostWindowMessage(this, WM_FRAME_PLAYER_BUTTONS, 0, LPARAM(state));
}

void LumvioFrameManager::UpdatePlayerButtons(int state)
{
    // The state before this call. PLAYER_BUTTONS_LAST is replaced by it, so such a call refreshes
    // the enabling by the playlist and then returns at the comparison below.
    const int stored = m_nButtonsState;
    if (state == PLAYER_BUTTONS_LAST)
        state = stored;
    IPlayListCtrl* playList = PlaylistPanel();
    // A missing playlist panel does not count as empty, so the buttons are not disabled for lack
    // of one.
    const bool empty = playList && playList->GetRowCount() == 0;
    if (empty) {
        for (CImageButton* button :
            { m_pPlayButton, m_pStopButton, m_pNextButton, m_pPreviousButton })
            EnableButton(button, false);
    } else {
        EnableButton(m_pNextButton, true);
        EnableButton(m_pPreviousButton, true);
        // Play is enabled here only from the stopped state. If the stored state is opening and the
        // last state is asked for again, Next and Previous are enabled but Play is left alone.
        if (stored == PLAYER_BUTTONS_STOPPED)
            EnableButton(m_pPlayButton, true);
    }
    if (state == stored)
        return;
    // Stored before the switch because ShowPlayImages reads the member, not the parameter.
    m_nButtonsState = state;
    switch (state) {
    case PLAYER_BUTTONS_STOPPED:
    case PLAYER_BUTTONS_PAUSED:
    case PLAYER_BUTTONS_PLAYING:
        // Stop follows the state even with an empty playlist. Going from stopped to playing with
        // no rows first disables all four buttons, then enables Stop again, while Play stays
        // disabled.
        EnableButton(m_pStopButton, state != PLAYER_BUTTONS_STOPPED);
        if (!empty)
            EnableButton(m_pPlayButton, true);
        ShowPlayImages();
        break;
    case PLAYER_BUTTONS_OPENING:
        EnableButton(m_pStopButton, true);
        // Undoes the enabling above when opening starts from the stopped state. The play button
        // keeps its pictures.
        EnableButton(m_pPlayButton, false);
        break;
    default:
        break;
    }
}

// A null button is skipped, so callers can pass the members unchecked.
void LumvioFrameManager::EnableButton(CImageButton* button, bool enable)
{
    if (button && button->isEnabled() != enable)
        button->setEnabled(enable);
}

QString LumvioFrameManager::GetToolTipText(int id) const
{
    QString text;
    switch (id) {
    case ID_FRAME_CLOSE:
        text = Preferences::GetCurrentPreferencesBoolValue(Setting::MinimizeAtClose)
            ? QStringLiteral("Minimize Lumvio")
            : QString();
        break;
    case ID_FRAME_MINIMIZE:
        // Without a tray to go into, minimising goes to the taskbar.
        text = CMainFrame::MinimizesIntoTray()
            ? QStringLiteral("Minimize Lumvio into the System Tray")
            : QString();
        break;
    case ID_FRAME_MAXIMIZE:
        text = m_bMaximized ? QStringLiteral("Restore") : QStringLiteral("Maximize");
        break;
    default:
        break;
    }
    // An empty text means that no special case applies, so the table decides. With MinimizeAtClose
    // off, the close button gets "Close Lumvio" from there.
    if (text.isEmpty()) {
        AddButtonTexts();
        text = StringTable::GetString(unsigned(id));
    }
    return text.left(ToolTipTextLength);
}

bool LumvioFrameManager::OnToolTip(QHelpEvent* e)
{
    // Only the buttons have tips; the request comes here from the button under the
    // pointer, which has no text of its own.
    QWidget* child = childAt(e->pos());
    // childAt returns the innermost widget, so one nested inside a child, whose parent is not this
    // window, gets id 0 and no tip.
    const int id = child && child->parentWidget() == this ? ControlId::GetControlId(child) : 0;
    const QString text = id ? GetToolTipText(id) : QString();
    if (text.isEmpty()) {
        QToolTip::hideText();
        e->ignore();
        return true;
    }
    QToolTip::showText(e->globalPos(), text, child);
    return true;
}

void LumvioFrameManager::ShowPlayImages()
{
    if (!m_pPlayButton)
        return;
    // Every other mode, the theatre included, uses the 40-pixel pictures.
    const bool small = m_nViewMode == VIEWMODE_COLUMN || m_nViewMode == VIEWMODE_PLAYER;
    const int size = small ? 35 : 40;
    // Playing shows the pause picture.
    const int first = m_nButtonsState == PLAYER_BUTTONS_PLAYING ? 3 : 0;
    // Each symbol takes three pictures in a row: 0, 1 and 2 for play, 3, 4 and 5 for pause. Both
    // lists must keep that order.
    m_pPlayButton->SetImageButtonContent(
        small ? &m_ilPlay35 : &m_ilPlay40, { size, size }, first, first + 1, first + 2);
}
