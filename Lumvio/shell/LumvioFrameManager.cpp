/*
 * Builds and runs the panel that fills the program's main window: it loads the skin, creates the
 * caption, mode and transport buttons, and hosts the seek bars, the tab switcher, the desk bar and
 * the popup notifier. The constructor publishes the object in s_pFrameManager, and the static
 * calls work through that pointer, falling back to a neutral result or doing nothing when it is
 * null. Clicks, commands, hot keys and dropped links come back as ThreadMessageEvent objects,
 * which event() sorts to their handlers. UpdatePanel and ClearPanel refresh and empty the panel,
 * and m_bPanelCleared tells the destructor whether the hot keys were already released. The same
 * source also converts a WindowPlacement to bytes and back.
 */
#include "shell/LumvioFrameManager.h"

#include "controls/CImageButton.h"
#include "controls/DrawingTools.h"
#include "database/RelationIds.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "platform/GlobalHotKeys.h"
#include "platform/ProfileStore.h"
#include "platform/ThreadMessage.h"
#include "player/PlayerEngine.h"
#include "player/widgets/LumvioPositionSeekerWnd.h"
#include "player/widgets/LumvioVolumeSeekerWnd.h"
#include "player/widgets/PlayListCtrl.h"
#include "resources/LumvioSkin.h"
#include "shell/CKeyboardShortcutManager.h"
#include "shell/CLumvioDeskbarWnd.h"
#include "shell/CPopupNotifierWnd.h"
#include "shell/ShellConstants.h"
#include "tabs/CLumvioTabSwitcher.h"
#include "tabs/CLumvioTodayTab.h"
#include "utilities/Utility.h"

#include <QHelpEvent>
#include <QtEndian>

namespace {

QString SkinPath(unsigned id)
{
    return QStringLiteral(":/bitmaps/%1.png").arg(id);
}

// Reads rows 0 .. N-1 of one column of a skin picture; a missing picture or a column
// outside it leaves the colours as they were.
template <size_t N> void ReadColumn(const QImage& image, int x, std::array<COLORREF, N>& colours)
{
    if (image.isNull() || x >= image.width())
        return;
    // Stops at the shorter of the array and the picture, so with a picture of 10 rows and N of 30
    // the entries 10 to 29 keep their earlier colours.
    for (int y = 0; y < int(N) && y < image.height(); ++y)
        colours[size_t(y)] = DrawingTools::RefFromColor(QColor::fromRgb(image.pixel(x, y)));
}

// Caption and mode buttons: image list 5008, with the colours of the caption.
struct CaptionButton {
    // The id also picks the member that CreateButtons stores the button in.
    int m_nId;
    // The three picture indexes count into m_ilButtons and go unchanged to SetImageButtonContent.
    int m_nNormal;
    int m_nHot;
    int m_nDisabled;
    // Decides only the permanent border; the caption colours go to the mode buttons too.
    bool m_bCaption;
};

// A new row also needs its own case in CreateButtons: an id without one lands in the default
// branch and replaces m_pFullButton.
constexpr CaptionButton CaptionButtons[] = {
    { ID_FRAME_MINIMIZE, 5, -1, -1, true },
    { ID_FRAME_CLOSE, 4, -1, -1, true },
    { ID_FRAME_MAXIMIZE, 10, -1, 20, true },
    { ID_FRAME_MAIN_MENU, 13, -1, -1, true },
    { ID_FRAME_MODE_DESKBAR, 0, 14, -1, false },
    { ID_FRAME_MODE_PLAYER, 1, 15, -1, false },
    { ID_FRAME_MODE_COLUMN, 2, 16, -1, false },
    { ID_FRAME_MODE_FULL, 3, 17, -1, false },
};

} // namespace

// Writes eleven 32-bit little-endian numbers, 44 bytes in all, in the order FromBytes reads them;
// a change to the order here must be made there too.
QByteArray WindowPlacement::ToBytes() const
{
    // Right and bottom are stored as left plus width and top plus height, one past the last pixel,
    // because QRect::right() would give one less. A rectangle at left 100 with width 800 stores
    // 900, and FromBytes gets 900 - 100 = 800 back.
    const std::array<qint32, 11> values { m_nLength, m_nFlags, m_nShowCmd, m_ptMinPosition.x(),
        m_ptMinPosition.y(), m_ptMaxPosition.x(), m_ptMaxPosition.y(), m_rcNormalPosition.left(),
        m_rcNormalPosition.top(), m_rcNormalPosition.left() + m_rcNormalPosition.width(),
        m_rcNormalPosition.top() + m_rcNormalPosition.height() };
    QByteArray bytes(Size, '\0');
    for (size_t i = 0; i < values.size(); ++i)
        qToLittleEndian<qint32>(values[i], bytes.data() + 4 * i);
    return bytes;
}

std::optional<WindowPlacement> WindowPlacement::FromBytes(const QByteArray& bytes)
{
    // Data of any other length is refused whole, which also keeps the reads below inside the
    // buffer. The values themselves are not checked, so a caller has to judge whether the
    // rectangle is usable.
    if (bytes.size() != Size)
        return std::nullopt;
    std::array<qint32, 11> values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = qFromLittleEndian<qint32>(bytes.constData() + 4 * i);
    WindowPlacement placement;
    placement.m_nLength = values[0];
    placement.m_nFlags = values[1];
    placement.m_nShowCmd = values[2];
    placement.m_ptMinPosition = QPoint(values[3], values[4]);
    placement.m_ptMaxPosition = QPoint(values[5], values[6]);
    placement.m_rcNormalPosition
        = QRect(values[7], values[8], values[9] - values[7], values[10] - values[8]);
    return placement;
}

// The order matters: s_pFrameManager is set before OnCreate so that static calls made while the
// children are built find this object, and m_pShortcuts must exist by then because OnCreate hands
// it to the keyboard hook and registers the hot keys through it.
LumvioFrameManager::LumvioFrameManager(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QString::number(AFX_IDW_PANE_FIRST));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Everything is painted here, the background too.
    setAttribute(Qt::WA_OpaquePaintEvent);

    SetIPanelID(PANELID_FRAME_MANAGER);
    ResourceController::SetResourceControllerID(RCID_FRAME_MANAGER);
    GlobalResourceCtrl::RegisterResourceCtrl(this);
    GlobalResourceCtrl::RegisterPanel(this, -1, 1);
    s_pFrameManager = this;

    const int startUpTab = Preferences::GetCurrentPreferencesIntValue(Setting::StartUpTab);
    // A stored tab below TAB_HOME or above TAB_LAST falls back to TAB_HOME.
    m_nFullModeTab = startUpTab < TAB_HOME || startUpTab > TAB_LAST ? TAB_HOME : startUpTab;
    // The controls start hidden only when both hold: the program starts in player mode and the
    // saved player height is 0.
    m_bHideControls
        = Preferences::GetCurrentPreferencesIntValue(Setting::StartUpVisualMode) == STARTUP_PLAYER
        && Preferences::GetCurrentPreferencesIntValue(Setting::PlayerHeight) == 0;
    m_pShortcuts = std::make_unique<CKeyboardShortcutManager>();

    OnCreate();
}

LumvioFrameManager::~LumvioFrameManager()
{
    // The hook was given a raw pointer to m_pShortcuts, so it has to go while that object still
    // exists.
    m_pKeyboardHook.reset();
    // A window that goes without its panel cleared leaves no key grabbed either.
    if (!m_bPanelCleared)
        m_pShortcuts->UnregisterHotKeys();
    if (GlobalHotKeys::GetReceiver() == this)
        GlobalHotKeys::SetReceiver(nullptr);
    // Clears the global pointer only if it still names this object, so a newer frame manager stays
    // in place. The local copy is needed because a failed exchange overwrites its first argument.
    LumvioFrameManager* self = this;
    s_pFrameManager.compare_exchange_strong(self, nullptr);
    delete m_pTabSwitcher;
    m_pTabSwitcher = nullptr;
    // The desk bar and the notifier were created without a parent, so Qt's parent-child cleanup
    // does not reach them.
    delete m_pDeskbar.data();
    delete m_pPopupNotifier.data();
    GlobalResourceCtrl::DeRegisterPanel(this, -1);
    // CloseResourceCtrl may already have run before destruction; the check keeps it from running
    // twice. Called from a destructor, it is this class's version that runs.
    if (!IsResourceCtrlClosed())
        CloseResourceCtrl();
}

// Builds the children in dependency order: the skin comes before the buttons that show its
// pictures, the seek bars before the engine receives them, and the hot key receiver before the
// keys are registered.
void LumvioFrameManager::OnCreate()
{
    m_pKeyboardHook = std::make_unique<KeyboardShortcutHook>(m_pShortcuts.get());
    LoadSkin();
    // The video panel starts closed whatever the last run left.
    m_bVideoPanelVisible = Preferences::GetCurrentPreferencesBoolValue(Setting::VideoPanelVisible);
    Preferences::SetCurrentPreferencesBoolValue(Setting::VideoPanelVisible, 0);
    // The top-level window around the parent, or null when the panel was created without one.
    m_pMainFrame = parentWidget() ? parentWidget()->window() : nullptr;
    ReadTabOrder();
    CreateButtons();

    // The bars stand in the bottom band; the player's bars take their place and ids.
    auto* positionBar = new LumvioPositionSeekerWnd(this);
    positionBar->SetSeekEnabled(0);
    positionBar->SetRange(100);
    m_pPositionBar = positionBar;
    m_pPositionBar->setObjectName(QString::number(IDW_POSITION_BAR));
    auto* volumeBar = new LumvioVolumeSeekerWnd(this);
    m_pVolumeBar = volumeBar;
    m_pVolumeBar->setObjectName(QString::number(IDW_VOLUME_BAR));
    for (QWidget* bar : { m_pPositionBar.data(), m_pVolumeBar.data() }) {
        // An empty rectangle keeps the bars out of sight although they are shown, until they are
        // given a real place.
        bar->setGeometry(0, 0, 0, 0);
        bar->show();
    }

    m_pTabSwitcher = new CLumvioTabSwitcher(this, this);
    if (PlayerEngine* engine = PlayerEngine::GetEngine()) {
        engine->SetPositionBar(positionBar);
        engine->SetVolumeBar(volumeBar);
    }

    // Links and files dropped from other programs.
    m_pLinkDropTarget = new CLinkDropTarget(this);
    m_pLinkDropTarget->SetFrameManagerOwner(this);
    m_pLinkDropTarget->Register(this);

    // The desk bar and the popup notifier: frameless top-level windows, kept on top,
    // hidden until Deskbar mode or new items show them.
    auto* deskbar = new CLumvioDeskbarWnd;
    deskbar->setGeometry(0, 0, 0, 0);
    deskbar->SetPlayerEngine(PlayerEngine::GetEngine());
    m_pDeskbar = deskbar;
    // The playlist opens on its first row: the info area and the desk bar show it.
    if (PlayListCtrl* playList = PlayListCtrl::GetPlayListCtrl())
        playList->SelectFirstItem();
    // The receiver is set first, so a key pressed right after registration already has a
    // destination; event() passes WM_HOTKEY on to m_pShortcuts.
    GlobalHotKeys::SetReceiver(this);
    m_pShortcuts->RegisterHotKeys();
    m_pPopupNotifier = new CPopupNotifierWnd;
    m_pPopupNotifier->hide();
    StartFrameTimers();
}

// Fills the colour arrays and picture lists in place. The buttons are given the addresses of these
// member lists, so the lists must stay where they are for as long as the buttons use them.
void LumvioFrameManager::LoadSkin()
{
    LoadLumvioSkin();
    const QImage corners(SkinPath(IDB_FRAME_CORNERS));
    ReadColumn(corners, 6, m_crTopBand);
    ReadColumn(corners, 21, m_crBottomBand);
    ReadColumn(corners, 35, m_crVideoBand);
    const QImage edges(SkinPath(IDB_FRAME_TAB_EDGES));
    // The position is the gradient's index and the value is the picture column it is read from:
    // gradient 0 comes from column 19, gradient 3 from column 2.
    constexpr std::array<int, 6> GradientColumns { 19, 11, 8, 2, 5, 15 };
    for (size_t tab = 0; tab < GradientColumns.size(); ++tab)
        ReadColumn(edges, GradientColumns[tab], m_crTabGradients[tab]);
    m_dibCorners.Load(IDB_FRAME_CORNERS);
    m_dibTabEdges.Load(IDB_FRAME_TAB_EDGES);
    m_dibLabels.Load(IDB_FRAME_TAB_LABELS);
    m_dibSelectedLabels.Load(IDB_FRAME_SELECTED_LABELS);

    // The last number matches the picture size the buttons are created with, such as 40 for the
    // play button and 31 for the other transport buttons.
    Utility::GetTrueColorImageList(m_ilButtons, SkinPath(IDB_FRAME_BUTTONS), 16);
    Utility::GetTrueColorImageList(m_ilGrip, SkinPath(IDB_FRAME_GRIP), 16);
    Utility::GetTrueColorImageList(m_ilTransport31, SkinPath(IDB_FRAME_TRANSPORT_31), 31);
    Utility::GetTrueColorImageList(m_ilPlay40, SkinPath(IDB_FRAME_PLAY_40), 40);
    Utility::GetTrueColorImageList(m_ilTransport28, SkinPath(IDB_FRAME_TRANSPORT_28), 28);
    Utility::GetTrueColorImageList(m_ilPlay35, SkinPath(IDB_FRAME_PLAY_35), 35);
}

void LumvioFrameManager::ReadTabOrder()
{
    m_aTabOrder = GetFullViewTabOrder(
        Preferences::GetCurrentPreferencesStringValue(Setting::FullViewModeTabOrderIndex));
}

// Makes one child button whose messages carry the given id. With caption set it gets the caption
// colours and a permanent border, otherwise it uses the background colours. It refuses keyboard
// focus, so a click does not take the focus from the widget that has it.
CImageButton* LumvioFrameManager::CreateImageButton(int id, const QList<QPixmap>* images,
    QSize imageSize, int normal, int hot, int disabled, bool caption)
{
    auto* button = new CImageButton(this);
    button->Create(QString(), QRect(), this, id);
    button->SetImageButtonContent(images, imageSize, normal, hot, disabled);
    if (caption) {
        button->SetButtonColors(m_crCaption, 0xF5CEBB, 0xDB916D, 0xE8AE92);
        button->m_bAlwaysBorder = 1;
    } else {
        button->m_bUseBackgroundColors = 1;
    }
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void LumvioFrameManager::CreateButtons()
{
    const QSize small(16, 16);
    for (const CaptionButton& spec : CaptionButtons) {
        CImageButton* button = CreateImageButton(
            spec.m_nId, &m_ilButtons, small, spec.m_nNormal, spec.m_nHot, spec.m_nDisabled, true);
        // Overrides the border that CreateImageButton has just switched on, so ID_FRAME_CLOSE
        // keeps it and ID_FRAME_MODE_DESKBAR loses it.
        button->m_bAlwaysBorder = spec.m_bCaption ? 1 : 0;
        switch (spec.m_nId) {
        case ID_FRAME_MINIMIZE:
            m_pMinimizeButton = button;
            break;
        case ID_FRAME_CLOSE:
            m_pCloseButton = button;
            break;
        case ID_FRAME_MAXIMIZE:
            m_pMaximizeButton = button;
            break;
        case ID_FRAME_MAIN_MENU:
            m_pMainMenuButton = button;
            break;
        case ID_FRAME_MODE_DESKBAR:
            m_pDeskbarButton = button;
            break;
        case ID_FRAME_MODE_PLAYER:
            m_pPlayerButton = button;
            break;
        case ID_FRAME_MODE_COLUMN:
            m_pColumnButton = button;
            break;
        default:
            m_pFullButton = button;
            break;
        }
    }
    // Each transport button uses three neighbouring pictures for normal, hot and disabled. In the
    // shared 31-pixel list previous has 0 to 2, next 3 to 5 and stop 6 to 8.
    m_pPlayButton = CreateImageButton(ID_FRAME_PLAY, &m_ilPlay40, { 40, 40 }, 0, 1, 2, false);
    m_pStopButton = CreateImageButton(ID_FRAME_STOP, &m_ilTransport31, { 31, 31 }, 6, 7, 8, false);
    m_pStopButton->setEnabled(false);
    m_pNextButton = CreateImageButton(ID_FRAME_NEXT, &m_ilTransport31, { 31, 31 }, 3, 4, 5, false);
    m_pPreviousButton
        = CreateImageButton(ID_FRAME_PREVIOUS, &m_ilTransport31, { 31, 31 }, 0, 1, 2, false);
}

CPopupNotifierWnd* LumvioFrameManager::GetPopupNotifier() const
{
    return m_pPopupNotifier;
}

// Finds a button by its object name, which has to be the control id in decimal; an id that matches
// none gives null.
CImageButton* LumvioFrameManager::GetButton(int id) const
{
    for (CImageButton* button : { m_pCloseButton, m_pMinimizeButton, m_pMainMenuButton,
             m_pMaximizeButton, m_pDeskbarButton, m_pPlayerButton, m_pColumnButton, m_pFullButton,
             m_pPlayButton, m_pStopButton, m_pNextButton, m_pPreviousButton }) {
        if (button && button->objectName() == QString::number(id))
            return button;
    }
    return nullptr;
}

int LumvioFrameManager::GetCurrentViewMode()
{
    // The pointer is read once into a local, so the test and the use see the same value.
    LumvioFrameManager* frameManager = s_pFrameManager;
    return frameManager ? frameManager->m_nViewMode : VIEWMODE_NONE;
}

int LumvioFrameManager::GetCurrentTab() const
{
    return m_pTabSwitcher ? m_pTabSwitcher->GetCurrentTab() : TAB_HOME;
}

// Returns 1 only when the tab really changed. It returns 0 without a frame manager or tab
// switcher, outside full mode, and when the tab is already current.
int LumvioFrameManager::SelectTab(int tab)
{
    LumvioFrameManager* self = s_pFrameManager;
    if (!self || !self->m_pTabSwitcher || self->m_nViewMode != VIEWMODE_FULL
        || tab == self->m_pTabSwitcher->GetCurrentTab())
        return 0;
    self->m_pTabSwitcher->SelectTab(tab, false);
    self->update(self->m_rcTabs);
    return 1;
}

// Steps through the tabs by number, not in the order held in m_aTabOrder.
void LumvioFrameManager::ShowNextTab()
{
    if (m_nViewMode != VIEWMODE_FULL || !m_pTabSwitcher)
        return;
    int next = m_pTabSwitcher->GetCurrentTab() + 1;
    // The number just below TAB_DOWNLOADS is skipped: from TAB_DOWNLOADS - 2 the step goes
    // straight to TAB_DOWNLOADS, and from TAB_DOWNLOADS it wraps round to TAB_HOME.
    if (next == TAB_DOWNLOADS - 1)
        next = TAB_DOWNLOADS;
    if (next > TAB_DOWNLOADS)
        next = TAB_HOME;
    m_pTabSwitcher->SelectTab(next, false);
    update(m_rcTabs);
}

void LumvioFrameManager::SetStatusText(const QString& text, int showAlways)
{
    LumvioFrameManager* self = s_pFrameManager;
    if (!self || !self->m_pPositionBar)
        return;
    // The text is remembered even when the current position bar is of another class and cannot
    // show it.
    self->m_sStatusText = text;
    if (auto* bar = qobject_cast<LumvioPositionSeekerWnd*>(self->m_pPositionBar))
        bar->SetStatusText(text, showAlways);
}

// Reports only what SetControlsHidden last asked for. m_bHideControls is a separate state, which
// the start-up preferences can also set.
int LumvioFrameManager::GetControlsHidden()
{
    LumvioFrameManager* self = s_pFrameManager;
    return self ? self->m_bTheatreHiding : 0;
}

void LumvioFrameManager::SetControlsHidden(int hide)
{
    LumvioFrameManager* self = s_pFrameManager;
    if (!self)
        return;
    self->m_bTheatreHiding = hide;
    if (hide)
        self->HideControls();
    else
        self->ShowControls();
}

void LumvioFrameManager::HideControls()
{
    for (const auto& [control, rect] : TransportControls()) {
        if (control)
            control->hide();
    }
    m_bHideControls = 1;
}

// Puts every control back at the rectangle TransportControls gives now, so a layout change made
// while they were hidden is taken into account.
void LumvioFrameManager::ShowControls()
{
    for (const auto& [control, rect] : TransportControls())
        MoveChild(control, rect);
    m_bHideControls = 0;
}

void LumvioFrameManager::UpdatePanel()
{
    // From here on the destructor has to release the hot keys again.
    m_bPanelCleared = false;
    // The keyboard settings page changed the bindings.
    m_pShortcuts->LoadShortcuts();
    // The Today tab refills itself from the subscriptions: after a restore it shows what
    // arrived while the window was away, and it takes changed settings.
    if (CLumvioTodayTab* today = CLumvioTodayTab::GetTodayTab())
        today->UpdatePanel();
    if (m_pTabSwitcher && m_nViewMode == VIEWMODE_COLUMN)
        m_pTabSwitcher->LayoutTab(TAB_TODAY);
    update();
}

// Releases the hot keys, empties the tabs and closes the players while the widget itself stays.
// The flag set at the end stops the destructor from unregistering the keys a second time.
void LumvioFrameManager::ClearPanel(int, int)
{
    m_pShortcuts->UnregisterHotKeys();
    if (m_pTabSwitcher)
        m_pTabSwitcher->ClearTabs();
    if (PlayerEngine* engine = PlayerEngine::GetEngine())
        engine->CloseAllInstances();
    m_bPanelCleared = true;
}

void LumvioFrameManager::CloseResourceCtrl()
{
    ResourceController::CloseResourceCtrl();
    GlobalResourceCtrl::DeRegisterResourceCtrl(this);
}

// Tooltips and ThreadMessageEvent objects are handled here and everything else goes to QWidget. A
// thread message is always reported as handled, whatever its number.
bool LumvioFrameManager::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip)
        return OnToolTip(static_cast<QHelpEvent*>(e));
    if (e->type() != ThreadMessageEvent::EventType())
        return QWidget::event(e);
    // A button's click arrives as a message numbered by its control id; the menu's and
    // the keyboard's commands as WM_COMMAND.
    auto* message = static_cast<ThreadMessageEvent*>(e);
    if (message->message() == WM_DROPPED_LINK) {
        // Taking the record out of the message makes the unique_ptr its owner, so it is freed
        // after the link is opened. A message without a record opens nothing.
        if (std::unique_ptr<PANELVIEWMESSAGE> link
            = PanelMessageRecord::TakeMessage(message->TakeRecord()))
            OpenDroppedLink(link->m_sFirstText);
        return true;
    }
    // The named messages are tested first, since whatever is left is taken as a control id: a
    // click on play arrives with ID_FRAME_PLAY as its message number and reaches OnButtonMessage.
    // A control id must therefore differ from the message numbers tested here.
    if (message->message() == WM_COMMAND)
        OnCmdMsg(int(message->wParam()));
    else if (message->message() == WM_FRAME_PLAYER_BUTTONS)
        UpdatePlayerButtons(int(message->lParam()));
    else if (message->message() == WM_HOTKEY)
        m_pShortcuts->ExecuteShortcut(int(message->wParam()));
    else
        OnButtonMessage(int(message->message()));
    return true;
}
