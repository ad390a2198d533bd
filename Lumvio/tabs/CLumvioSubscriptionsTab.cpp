/*
 * Builds the subscriptions tab: a toolbar over a subscription tree on the left and, behind a
 * sizing bar the user can drag, a splitter with the episode list above the post view. Button
 * clicks and menu requests arrive as thread messages in event(), which opens a menu or passes the
 * control id to OnCommandRange; that turns the id into a command, adds the selected records or the
 * shown bin, and hands it to GlobalResourceCtrl. The episode list's selection decides which
 * toolbar buttons are enabled, and its owner item is the bin that bin-wide commands act on. Layout
 * has to run before painting makes sense, as it sets the button rectangles that paintEvent reads.
 * Tree width and splitter ratio live in the preferences, so they outlast the tab.
 */
#include "tabs/CLumvioSubscriptionsTab.h"

#include "controller/CLumvioMenu.h"
#include "controller/ControllerCommands.h"
#include "controls/CRavlinXPButton.h"
#include "controls/DrawingTools.h"
#include "controls/PanelSplitter.h"
#include "database/RelationIds.h"
#include "download/DownloadCtrlConstants.h"
#include "framework/FocusableLink.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "home/PostContentPanel.h"
#include "items/BinItem.h"
#include "items/PodcastItem.h"
#include "media/SoundCtrl.h"
#include "platform/ControlId.h"
#include "platform/GuiThread.h"
#include "posts/PostCtrl.h"
#include "resources/LumvioSkin.h"
#include "tabs/SubscriptionsConstants.h"
#include "tabs/SubscriptionsTreeListCtrl.h"
#include "tabs/TabsConstants.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <atomic>

namespace {

// Atomic, because the tab can be looked up from other threads, as UpdateToolbarButtons allows for.
// It owns nothing and is null while no tab exists.
std::atomic<CLumvioSubscriptionsTab*> s_pTab { nullptr };

// The buttons fill rows 4 to 27, a height of 24. The band below them starts at row 31, and its
// colours are read from column 8 of the header bitmap.
constexpr int ButtonTop = 4;
constexpr int ButtonBottom = 28;
constexpr int BandTop = 31;
constexpr int BandX = 8;
constexpr COLORREF BarColour = RGBRef(205, 205, 205);
constexpr COLORREF Magenta = RGBRef(255, 0, 255);
constexpr unsigned MenuBitmap = 5013;
constexpr int MenuImageWidth = 16;

// One toolbar button. The table below is indexed with the same numbers as m_aButtons, so its order
// must match the button indexes, with Options last. The -1 of Options is not used as an id:
// CreateButtons and GetButton put NOOPBUTTON in its place.
struct ButtonSpec {
    const char* m_pText;
    int m_nId;
};

// In creation order.
constexpr ButtonSpec Buttons[] = {
    { "Check Subscriptions", IDC_SUBS_CHECK },
    { "Add", IDC_SUBS_ADD },
    { "Play", IDC_SUBS_PLAY },
    { "Download", IDC_SUBS_DOWNLOAD },
    { "Export", IDC_SUBS_EXPORT },
    { "Delete", IDC_SUBS_DELETE },
    { "Sweep", IDC_SUBS_SWEEP },
    { "Options", -1 },
};

// Ties a control or menu id to the command it runs; the constructor registers each pair and
// OnCommandRange looks it up. IDC_SUBS_ADD has no pair because event() handles that button itself.
struct CommandMapping {
    int m_nId;
    int m_nCommand;
};

constexpr CommandMapping Mappings[] = {
    { IDC_SUBS_CHECK, CMD_SUBS_SYNCHRONIZE },
    { IDC_SUBS_SWEEP, CMD_SUBS_RUN_SWEEPER },
    { IDC_SUBS_PLAY, CMD_PLAYLIST_PLAY },
    { IDC_SUBS_DOWNLOAD, CMD_SUBS_DOWNLOAD },
    { IDC_SUBS_EXPORT, CMD_SUBS_EXPORT_DOWNLOADED },
    { IDC_SUBS_DELETE, CMD_SUBS_DELETE_RECORDS },
    { IDM_SUBS_ADD_FOLDER, CMD_DLG_NEW_FOLDER },
    { IDM_SUBS_ADD_PODCAST, CMD_DLG_ADD_PODCAST },
    { IDM_SUBS_ADD_OPML, CMD_DLG_OPML_WIZARD },
    { IDM_SUBS_ADD_IPOD_PLAYLIST, CMD_DLG_NEW_PLAYLIST },
    { IDM_SUBS_ADD_BLOGLINES, CMD_DLG_BLOGLINES },
    { IDM_SUBS_ADD_DYNAMIC_OPML, CMD_DLG_DYNAMIC_OPML },
    { IDM_SUBS_CHECK_PODCASTS, CMD_SUBS_UPDATE_PODCASTS },
    { IDM_SUBS_CANCEL_CHECKS, CMD_COM_CANCEL_ALL_FEED_UPDATES },
};

// Which Options entries are greyed: A no episode listed, M none of them media, D the
// list shows "Downloaded Episodes".
enum Grey : unsigned { GreyA = 1, GreyM = 2, GreyD = 4 };

// An entry of the Options menu. Its command number doubles as its menu id, so it needs no pair in
// Mappings. The entry is greyed when at least one of its m_nGrey bits is set in the state
// ShowOptionsMenu works out.
struct OptionEntry {
    int m_nCommand; // 0: separator
    const char* m_pText;
    unsigned m_nGrey;
};

constexpr OptionEntry OptionEntries[] = {
    { CMD_SUBS_MARK_ALL_READ, "Mark all as played/read", GreyA },
    { CMD_SUBS_MARK_ALL_UNREAD, "Mark all as unplayed/unread", GreyA },
    { 0, nullptr, 0 },
    { CMD_PLAYLIST_PLAY_ALL_IN_BIN, "Play all episodes inside", GreyA | GreyM },
    { CMD_PLAYLIST_PLAY_NEW_IN_BIN, "Play new episodes inside", GreyA | GreyM },
    { CMD_PLAYLIST_PLAY_DOWNLOADED_IN_BIN, "Play all downloaded episodes inside", GreyA | GreyM },
    { CMD_PLAYLIST_ADD, "Add all episodes to playlist", GreyA | GreyM },
    { CMD_PLAYLIST_ADD_NEW, "Add new episodes to playlist", GreyA | GreyM },
    { CMD_PLAYLIST_ADD_DOWNLOADED_IN_BIN, "Add all downloaded episodes to playlist",
        GreyA | GreyM },
    { 0, nullptr, 0 },
    { CMD_SUBS_DOWNLOAD, "Download all episodes inside", GreyA | GreyM | GreyD },
    { CMD_SUBS_DOWNLOAD_NEW, "Download new episodes inside", GreyA | GreyM },
    { CMD_SUBS_ADD_TO_DOWNLOAD_LIST, "Add all to the download list", GreyA | GreyM | GreyD },
    { CMD_SUBS_ADD_NEW_TO_DOWNLOAD_LIST, "Add new ones to the download list", GreyA | GreyM },
    { 0, nullptr, 0 },
    { CMD_SUBS_DELETE_RECORDS, "Delete all inside", GreyA },
    { CMD_SUBS_DELETE_ALL_BUT_NEWEST, "Delete all but the latest one", GreyA },
    { CMD_SUBS_DELETE_READ, "Delete all played/read posts", GreyA },
    { CMD_SUBS_RUN_SWEEPER, "Run Post Sweeper", GreyA },
    { 0, nullptr, 0 },
    { CMD_SUBS_EXPORT_DOWNLOADED, "Export all downloaded episodes inside", GreyA | GreyM },
};

void ShowMenu(CLumvioMenu* menu, QWidget* owner, unsigned flags, QPoint point)
{
    menu->TrackPopupMenu(flags, point, QPointer<QObject>(owner));
}

void PrepareMenu(CLumvioMenu* menu)
{
    // The skin is loaded first, as the menu's image strip is taken from the bitmaps path.
    LoadLumvioSkin();
    menu->SetImageList(QStringLiteral(":/bitmaps/%1.png").arg(MenuBitmap), MenuImageWidth);
}

void AddItem(CLumvioMenu* menu, int id, const char* text, bool grey = false)
{
    menu->InsertMenuW(CLumvioMenu::MF_OWNERDRAW | (grey ? CLumvioMenu::MF_GRAYED : 0u), id,
        QString::fromLatin1(text), -1);
}

void AddSeparator(CLumvioMenu* menu)
{
    menu->InsertMenuW(CLumvioMenu::MF_OWNERDRAW | CLumvioMenu::MF_SEPARATOR, 0, QString(), -1);
}

int ClampedTreeWidth()
{
    int width = Preferences::GetCurrentPreferencesIntValue(Setting::LeftPanelWidth);
    // A stored width outside the limits is replaced and written back, so that later readers of the
    // preference get the same value as this tab.
    if (width < SUBS_MIN_STORED_WIDTH || width > SUBS_MAX_STORED_WIDTH) {
        width = SUBS_DEFAULT_TREE_WIDTH;
        Preferences::SetCurrentPreferencesIntValue(Setting::LeftPanelWidth, width);
    }
    return width;
}

} // namespace

CLumvioSubscriptionsTab::CLumvioSubscriptionsTab(QWidget* parent)
    : QWidget(parent)
{
    // Registered before the children exist, so whoever finds the tab during construction may meet
    // panels that are not there yet.
    s_pTab = this;
    setObjectName(QString::number(IDW_SUBSCRIPTIONS_TAB));
    setMouseTracking(true);
    const int width = ClampedTreeWidth();
    // Both corners of such a QRect lie inside it, hence the -1: a bar of width w that starts at x
    // ends at x + w - 1. Only the left and right sides count here; Layout sets the height.
    m_rcSizingBar = QRect(QPoint(width, SUBS_HEADER_HEIGHT), QPoint(width + SUBS_BAR_WIDTH - 1, 0));
    for (const CommandMapping& mapping : Mappings)
        SetGUICom2RCCom(mapping.m_nId, mapping.m_nCommand);
    CreateChildren();
}

CLumvioSubscriptionsTab::~CLumvioSubscriptionsTab()
{
    // The exchange clears the pointer only if it still names this tab, so one that registered
    // later stays reachable.
    CLumvioSubscriptionsTab* self = this;
    s_pTab.compare_exchange_strong(self, nullptr);
    // The ratio is read while the splitter still has its panels. The splitter then lets go of
    // them, because they are deleted below before it is.
    if (m_pSplitter) {
        Preferences::SetCurrentPreferencesDoubleValue(
            Setting::PostListViewSizeRatio, m_pSplitter->GetFirstPanelSizeRatio());
        m_pSplitter->ReleaseSplitterPanels();
    }
    // The tree first: it is the episode list's parent panel.
    delete m_pTree;
    // Each pointer is nulled as soon as its object is gone, since other methods, such as ShownBin,
    // test it before use.
    m_pTree = nullptr;
    // The same order again: the list is the parent panel of the post view's panel, so it goes
    // before the frame.
    delete m_pEpisodeList;
    m_pEpisodeList = nullptr;
    delete m_pSplitter;
    m_pSplitter = nullptr;
    delete m_pPostFrame;
    m_pPostFrame = nullptr;
}

void CLumvioSubscriptionsTab::ClearPanels()
{
    if (m_pTree) {
        // The tree is taken off GlobalResourceCtrl's panels before it is emptied, and it stays
        // locked while that happens. The panels themselves live on until the destructor deletes
        // them.
        GlobalResourceCtrl::DeRegisterPanel(m_pTree, RCID_ITUNES);
        m_pTree->LockPanel();
        m_pTree->ClearPanel(1, 1);
        m_pTree->UnLockPanel();
    }
    if (m_pEpisodeList)
        m_pEpisodeList->ClearPanel(1, 1);
}

CLumvioSubscriptionsTab* CLumvioSubscriptionsTab::GetSubscriptionsTab()
{
    return s_pTab;
}

// The order matters: each panel is added to the one made before it, tree to episode list to post
// panel, the splitter needs both of its panels, and the tab order at the end needs them all.
void CLumvioSubscriptionsTab::CreateChildren()
{
    m_pTree = new SubscriptionsTreeListCtrl;
    m_pTree->Create(this, IDW_SUBSCRIPTIONS_TAB);

    m_pEpisodeList = new CLumvioEpisodeListCtrl(this);
    // The list is given its way back to this tab as soon as it exists.
    m_pEpisodeList->m_pSubscriptionsTab = this;
    m_pEpisodeList->setObjectName(QString::number(IDW_SUBSCRIPTIONS_TAB));
    m_pTree->AddChildPanel(m_pEpisodeList);

    m_pPostFrame = new PostContentFrameWnd(this);
    m_pEpisodeList->AddChildPanel(m_pPostFrame->GetPanel());

    m_pSplitter = new PanelSplitter;
    m_pSplitter->m_bSplitterHidden = 0;
    m_pSplitter->m_bFlat = 1;
    m_pSplitter->m_nSecondPanelSWPFlags |= SWP_NOREDRAW;
    double ratio = Preferences::GetCurrentPreferencesDoubleValue(Setting::PostListViewSizeRatio);
    // Written as a negated test so that a NaN gets the default too, along with zero and negative
    // values; "ratio <= 0" would let a NaN through.
    if (!(ratio > 0))
        ratio = SUBS_DEFAULT_RATIO;
    // Ratio and panels are set before Create, so the splitter has them when its window is made.
    m_pSplitter->m_dFirstPanelRatio = ratio;
    m_pSplitter->SetSplittedPanels(m_pEpisodeList, m_pPostFrame);
    m_pSplitter->Create(QRect(), this, IDW_SUBS_SPLITTER);
    m_pSplitter->show();
    m_pSplitter->m_clrSplitterBk = RGBRef(128, 128, 128);
    m_pSplitter->m_clrDot1 = RGBRef(170, 170, 170);
    m_pSplitter->m_clrDot2 = RGBRef(214, 207, 198);
    m_pSplitter->m_clrDot3 = RGBRef(141, 136, 122);
    m_pSplitter->m_clrDot4 = RGBRef(179, 176, 171);

    LoadLumvioSkin();
    m_HeaderBitmap.Load(CTabHeaderPainter::HeaderBitmap);
    CreateButtons();
    LoadColours();
    // The Tab key goes from the Options button to the tree, then to the episode list, then to the
    // post panel.
    setTabOrder(m_aButtons[Options], m_pTree);
    setTabOrder(m_pTree, m_pEpisodeList);
    setTabOrder(m_pEpisodeList, m_pPostFrame->GetPanel());
}

void CLumvioSubscriptionsTab::CreateButtons()
{
    // The buttons start with empty rectangles; the first Layout places them.
    for (int i = 0; i < Count; ++i) {
        auto* button = new CRavlinXPButton;
        const int id = i == Options ? CRavlinXPButton::NOOPBUTTON : Buttons[i].m_nId;
        button->CreateXPButton(QString::fromLatin1(Buttons[i].m_pText), QRect(), this, id, 0, 0);
        m_aButtons[size_t(i)] = button;
    }
    // A button with a menu id asks this tab for its menu by that message, and event() takes the
    // button's rectangle from it. Check and Add have a command of their own besides the menu;
    // Options has nothing but the menu.
    m_aButtons[Check]->SetDynamicMenuID(int(WM_SUBS_CHECK_MENU), this, 1);
    m_aButtons[Add]->SetDynamicMenuID(int(WM_SUBS_ADD_MENU), this, 1);
    m_aButtons[Options]->SetDynamicMenuID(int(WM_SUBS_OPTIONS_MENU), this, 0);
    // These four work on selected episodes, and nothing is selected yet. ApplyToolbarButtons
    // switches them on later.
    for (int index : { Play, Download, Export, Delete })
        m_aButtons[size_t(index)]->setEnabled(false);
}

// Finds a button by the id it was created with, so Options answers to NOOPBUTTON and not to the -1
// in the table. The result is null for an unknown id, and also while the buttons have not been
// made.
CRavlinXPButton* CLumvioSubscriptionsTab::GetButton(int id) const
{
    for (int i = 0; i < Count; ++i) {
        const int own = i == Options ? CRavlinXPButton::NOOPBUTTON : Buttons[i].m_nId;
        if (own == id)
            return m_aButtons[size_t(i)];
    }
    return nullptr;
}

void CLumvioSubscriptionsTab::LoadColours()
{
    LoadLumvioSkin();
    const QImage skin(QStringLiteral(":/bitmaps/%1.png").arg(CTabHeaderPainter::HeaderBitmap));
    // All rows are read or none: a missing, too narrow or too short bitmap leaves the colours as
    // they were.
    if (!skin.isNull() && skin.width() > BandX && skin.height() >= int(m_aBandColours.size())) {
        for (size_t y = 0; y < m_aBandColours.size(); ++y) {
            const QRgb pixel = skin.pixel(BandX, int(y));
            // A QRgb has red in its high colour byte and a COLORREF has it in the lowest, so the
            // channels are repacked one by one instead of copying the number.
            m_aBandColours[y] = RGBRef(qRed(pixel), qGreen(pixel), qBlue(pixel));
        }
    }
    CTabHeaderPainter::LoadColours();
}

// --- Layout and painting ---

void CLumvioSubscriptionsTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout(width(), height());
}

// Places everything for a client area of cx by cy. The sizing bar's rectangle is renewed first,
// then tree and splitter, then the buttons, whose rectangles are kept in m_aButtonRects for
// paintEvent.
void CLumvioSubscriptionsTab::Layout(int cx, int cy)
{
    m_rcClient = QRect(0, 0, cx, cy);
    const int treeWidth = GetTreeWidth();
    m_rcSizingBar = QRect(treeWidth, SUBS_HEADER_HEIGHT, SUBS_BAR_WIDTH, cy - SUBS_HEADER_HEIGHT);
    MoveTreeAndSplitter();
    if (m_pTree)
        m_pTree->show();

    // Left and right edges, each from the previous button's right edge.
    struct Edge {
        int m_nFromPrevious;
        int m_nWidth;
    };
    // Check runs from 10 to 136, Add from 146 to 206, Play from 231 to 291, and so on up to Sweep
    // from 531 to 591. The wider gap of 25 before Play leaves room for the grip that paintEvent
    // draws there. A new button needs an entry here as well as in Buttons.
    constexpr Edge Edges[]
        = { { 10, 126 }, { 10, 60 }, { 25, 60 }, { 10, 80 }, { 10, 60 }, { 10, 60 }, { 10, 60 } };
    int right = 0;
    for (int i = 0; i < Options; ++i) {
        const int left = right + Edges[i].m_nFromPrevious;
        right = left + Edges[i].m_nWidth;
        m_aButtonRects[size_t(i)] = QRect(left, ButtonTop, right - left, ButtonBottom - ButtonTop);
    }
    // Options hangs on the right edge with a margin of 10: in a tab 1000 wide it runs from 920 to
    // 990.
    m_aButtonRects[Options] = QRect(cx - 80, ButtonTop, 70, ButtonBottom - ButtonTop);

    // Emptied first, so that no rows of an earlier layout are left in it. The buttons are given
    // the address of this member, so it must stay in place for as long as they draw with it.
    m_aBackground.clear();
    AddColours(ButtonTop, ButtonBottom);
    for (int i = 0; i < Count; ++i) {
        m_aButtons[size_t(i)]->setGeometry(m_aButtonRects[size_t(i)]);
        m_aButtons[size_t(i)]->SetBackground(&m_aBackground);
    }
}

// Places the parts that depend on the tree width. It is apart from Layout so that dragging the bar
// leaves the toolbar alone. The tree starts at SUBS_TREE_TOP, the splitter at the header's lower
// edge, and qMax keeps sizes from going negative in a very small window.
void CLumvioSubscriptionsTab::MoveTreeAndSplitter()
{
    const int treeWidth = GetTreeWidth();
    const int barRight = treeWidth + SUBS_BAR_WIDTH;
    if (m_pTree)
        m_pTree->setGeometry(0, SUBS_TREE_TOP, treeWidth, qMax(0, height() - SUBS_TREE_TOP));
    if (m_pSplitter)
        m_pSplitter->setGeometry(barRight, SUBS_HEADER_HEIGHT, qMax(0, width() - barRight),
            qMax(0, height() - SUBS_HEADER_HEIGHT));
}

void CLumvioSubscriptionsTab::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    const int right = width();
    // Later fills cover earlier ones, so the order counts: the white strip goes first, the band's
    // rows over it, then the header.
    dc.fillRect(QRect(0, BandTop, 200, SUBS_TREE_TOP - BandTop), Qt::white);
    for (int i = 0; i < int(m_aBandColours.size()); ++i) {
        dc.fillRect(
            QRect(0, BandTop + i, right, 1), DrawingTools::ColorFromRef(m_aBandColours[size_t(i)]));
    }
    PaintHeader(&dc, 0, 0, right, SUBS_HEADER_HEIGHT);
    const int playLeft = m_aButtonRects[Play].left();
    // The grip is 3 pixels wide and ends 5 before Play: with Play at 231 it runs from 223 to 226,
    // in the gap after Add.
    DrawGrip(&dc, playLeft - 8, 0, playLeft - 5, SUBS_HEADER_HEIGHT, 1);
    // Without a loaded bitmap the band's right end is left as the rows painted it. Otherwise a
    // piece 2 wide and 19 high is copied from x 9 of the bitmap, with magenta as the see-through
    // colour.
    if (m_HeaderBitmap.GetWidth() > 0) {
        m_HeaderBitmap.DrawTransparent(
            &dc, Magenta, QRect(right - 3, BandTop, 2, 19), QRect(9, 0, 2, 19));
    }
    const int barX = GetTreeWidth();
    dc.fillRect(QRect(barX, 50, SUBS_BAR_WIDTH, qMax(0, height() - 50)),
        DrawingTools::ColorFromRef(BarColour));
}

// --- Sizing bar ---

void CLumvioSubscriptionsTab::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    // With no drag under way the move only keeps hover flag and cursor up to date. Such moves
    // arrive without a pressed button because the constructor turns on mouse tracking.
    if (!m_bBarDragging) {
        if (m_rcSizingBar.contains(point)) {
            m_bBarHover = 1;
            setCursor(Qt::SizeHorCursor);
        } else {
            m_bBarHover = 0;
            setCursor(Qt::ArrowCursor);
        }
        QWidget::mouseMoveEvent(event);
        return;
    }
    const int screenX = event->globalPosition().toPoint().x();
    // The step counts from the last position that was accepted, in screen coordinates. From x 500
    // to 520 it is 20, so a tree 300 wide becomes 320 wide.
    int step = screenX - m_ptLastDrag.x();
    if (step == 0)
        return;
    const int treeWidth = GetTreeWidth();
    // A step that would make the right side or the tree too narrow is refused whole, not
    // shortened. A step away from a limit is still taken, so a window that has become too small
    // does not lock the bar.
    if (step > 0 && treeWidth + step > width() - SUBS_MIN_RIGHT_WIDTH)
        step = 0;
    else if (step <= 0 && treeWidth + step < SUBS_MIN_TREE_WIDTH)
        step = 0;
    // m_ptLastDrag stays put after a refused step, so the bar waits until the cursor comes back to
    // it. If 900 was refused after 500, a return to 510 gives a step of 10, not -390.
    if (step == 0)
        return;
    const int newWidth = treeWidth + step;
    // The bar's rectangle moves before MoveTreeAndSplitter asks for the tree width again.
    m_rcSizingBar.moveLeft(newWidth);
    MoveTreeAndSplitter();
    // The repaint covers the bar's old and new place: going from 300 to 320 it reaches from 300 to
    // 320 plus the bar's width.
    const int left = qMin(treeWidth, newWidth);
    const int right = qMax(treeWidth, newWidth) + SUBS_BAR_WIDTH;
    update(QRect(left, SUBS_HEADER_HEIGHT, right - left, height() - SUBS_HEADER_HEIGHT));
    m_ptLastDrag.rx() += step;
    // Saved with each accepted step, so mouseReleaseEvent has nothing to store.
    Preferences::SetCurrentPreferencesIntValue(Setting::LeftPanelWidth, newWidth);
}

void CLumvioSubscriptionsTab::mousePressEvent(QMouseEvent* event)
{
    // A press elsewhere starts no drag but still reaches QWidget, as does a press on the bar.
    if (event->button() == Qt::LeftButton && m_rcSizingBar.contains(event->position().toPoint())) {
        m_bBarDragging = 1;
        m_ptLastDrag = event->globalPosition().toPoint();
    }
    QWidget::mousePressEvent(event);
}

void CLumvioSubscriptionsTab::mouseReleaseEvent(QMouseEvent* event)
{
    m_bBarDragging = 0;
    // Hover is not followed during a drag, so it is checked once more here: if a limit held the
    // bar back and the cursor is off it, the arrow returns.
    if (m_bBarHover && !m_rcSizingBar.contains(event->position().toPoint())) {
        m_bBarHover = 0;
        setCursor(Qt::ArrowCursor);
    }
    QWidget::mouseReleaseEvent(event);
}

// --- Messages, menus and commands ---

bool CLumvioSubscriptionsTab::event(QEvent* event)
{
    // Ordinary Qt events go to QWidget. Thread messages all end here, and one with an unknown
    // number counts as handled too.
    if (event->type() != ThreadMessageEvent::EventType())
        return QWidget::event(event);
    auto* message = static_cast<ThreadMessageEvent*>(event);
    // This reading of lParam holds for the three menu messages alone; the other cases must not
    // touch it. A menu message without a rectangle opens nothing.
    const auto* button = reinterpret_cast<const QRect*>(message->lParam());
    switch (message->message()) {
    case WM_COMMAND: {
        // The control id is the low word of wParam, as in a Win32 WM_COMMAND.
        const int id = int(message->wParam() & 0xFFFF);
        if (id == IDC_SUBS_ADD)
            GlobalResourceCtrl::InterpretGUICommand(CMD_DLG_ADD_PODCAST, nullptr, nullptr, nullptr);
        else
            OnCommandRange(id);
        return true;
    }
    case WM_SUBS_CHECK_MENU:
        if (button)
            ShowCheckMenu(*button);
        return true;
    case WM_SUBS_ADD_MENU:
        if (button)
            ShowAddMenu(*button);
        return true;
    case WM_SUBS_OPTIONS_MENU:
        if (button)
            ShowOptionsMenu(*button);
        return true;
    case WM_SUBSTAB_UPDATE_BUTTONS:
        // Cleared before the refresh, so that a change reported by another thread meanwhile posts
        // a new request and is not lost.
        m_bButtonsUpdatePosted = false;
        ApplyToolbarButtons();
        return true;
    default:
        return true;
    }
}

void CLumvioSubscriptionsTab::ShowCheckMenu(const QRect& button)
{
    CLumvioMenu menu(this);
    PrepareMenu(&menu);
    // Both ids have their commands in Mappings.
    AddItem(&menu, IDM_SUBS_CHECK_PODCASTS, "Check Only Podcasts");
    AddItem(&menu, IDM_SUBS_CANCEL_CHECKS, "Cancel all checks");
    // The menu hangs from the button's lower right corner and is aligned by its own right edge.
    ShowMenu(&menu, this, CLumvioMenu::TPM_RIGHTALIGN, button.bottomRight());
}

void CLumvioSubscriptionsTab::ShowAddMenu(const QRect& button)
{
    CLumvioMenu menu(this);
    PrepareMenu(&menu);
    AddItem(&menu, IDM_SUBS_ADD_PODCAST, "Add Podcast");
    AddItem(&menu, IDM_SUBS_ADD_FOLDER, "Add Folder");
    AddItem(&menu, IDM_SUBS_ADD_DYNAMIC_OPML, "Add Dynamic OPML");
    // The playlist entry is there only while iPod support is switched on. The menu is built anew
    // each time, so a change of that preference shows at the next opening.
    if (Preferences::GetCurrentPreferencesBoolValue(Setting::IPodSupportActive))
        AddItem(&menu, IDM_SUBS_ADD_IPOD_PLAYLIST, "Add Playlist to My iPod");
    AddSeparator(&menu);
    AddItem(&menu, IDM_SUBS_ADD_OPML, "Add from OPML file");
    AddItem(&menu, IDM_SUBS_ADD_BLOGLINES, "Add from Bloglines Account");
    ShowMenu(&menu, this, CLumvioMenu::TPM_RIGHTALIGN, button.bottomRight());
}

// The bin whose episodes are listed, or null when there is no list or the list has no owner item;
// callers must test it.
BinItem* CLumvioSubscriptionsTab::ShownBin() const
{
    return m_pEpisodeList ? m_pEpisodeList->GetOwnerItem() : nullptr;
}

// Counts the listed episodes and the media among them, turns the counts into grey bits and builds
// the menu from OptionEntries.
void CLumvioSubscriptionsTab::ShowOptionsMenu(const QRect& button)
{
    int episodes = 0;
    int media = 0;
    if (m_pEpisodeList) {
        for (Focusable* record : std::as_const(m_pEpisodeList->GetFocusables())) {
            // Empty slots and records that are not episodes count for nothing.
            if (!record || record->GetFocusableRelation() != RELATION_EPISODE)
                continue;
            ++episodes;
            const QString address = record->GetFieldString(PODCAST_ENCLOSURE, 0);
            // An episode counts as media when its enclosure address is not empty and names a video
            // file or a type the player can take.
            if (!address.isEmpty()
                && (SoundCtrl::IsVideoFile(address) || SoundCtrl::IsValidFileTypeToPlay(address)))
                ++media;
        }
    }
    // Three episodes without media give the state GreyM, 2: "Mark all as played/read" (1 & 2 = 0)
    // stays active and "Play all episodes inside" (3 & 2 = 2) is greyed. An empty list sets both
    // GreyA and GreyM, 3, which greys every command.
    unsigned state = 0;
    if (episodes == 0)
        state |= GreyA;
    if (media == 0)
        state |= GreyM;
    BinItem* bin = ShownBin();
    // In this bin "Download all episodes inside" is greyed even with media listed, while "Download
    // new episodes inside", which lacks GreyD, stays active.
    if (bin && bin->GetFocusableID() == BINID_DOWNLOADED)
        state |= GreyD;

    CLumvioMenu menu(this);
    PrepareMenu(&menu);
    for (const OptionEntry& entry : OptionEntries) {
        if (!entry.m_nCommand)
            AddSeparator(&menu);
        else
            AddItem(&menu, entry.m_nCommand, entry.m_pText, (entry.m_nGrey & state) != 0);
    }
    ShowMenu(&menu, this, CLumvioMenu::TPM_LEFTALIGN, button.bottomRight());
}

// Runs the command behind a control or menu id. The id is looked up among the registered pairs
// first; failing that, an id in the GUI command range is itself the command, which is how the
// Options entries arrive. An id that is neither is ignored.
void CLumvioSubscriptionsTab::OnCommandRange(int id)
{
    int command = GetGUICom2RCCom(id);
    if (command == -1 && id >= GUI_COMMAND_FIRST && id <= GUI_COMMAND_LAST)
        command = id;
    if (command == -1)
        return;
    PANELVIEWMESSAGE message;
    message.m_nCommand = command;
    // Dialogs are told by command, because each has one meaning wherever it comes from.
    const bool dialog = command == CMD_DLG_NEW_FOLDER || command == CMD_DLG_ADD_PODCAST
        || command == CMD_DLG_OPML_WIZARD || command == CMD_DLG_DYNAMIC_OPML
        || command == CMD_DLG_NEW_PLAYLIST || command == CMD_DLG_BLOGLINES;
    // Told by id and not by command: the Download button and the Options entry "Download all
    // episodes inside" both end in CMD_SUBS_DOWNLOAD, but the button means the selected records
    // and the entry the whole bin.
    const bool onSelection = id == IDC_SUBS_PLAY || id == IDC_SUBS_DOWNLOAD || id == IDC_SUBS_EXPORT
        || id == IDC_SUBS_DELETE;
    BinItem* bin = ShownBin();
    if (dialog || id == IDC_SUBS_CHECK) {
        // Nothing more: the dialogs ask, and Check Subscriptions checks them all.
    } else if (onSelection) {
        QList<Focusable*> selected;
        if (m_pEpisodeList)
            m_pEpisodeList->GetSelectedFocusables(&selected);
        for (Focusable* record : std::as_const(selected)) {
            // A link stands for another record, so that record is sent in its place. A link
            // without a target is left out, since the command could do nothing with it.
            auto* link = record->GetFocusableRelation() == RELATION_LINK
                ? dynamic_cast<FocusableLink*>(record)
                : nullptr;
            Focusable* target = link ? link->GetLinkedFocusable() : record;
            if (target)
                message.m_aSelection.append(target);
        }
        // In a bin under My iPod the same button sends another command, with the bin as well as
        // the selected records.
        if (id == IDC_SUBS_DELETE && bin && bin->GetParentFocusableID() == BINID_MY_IPOD) {
            message.m_nCommand = CMD_ITUNES_DELETE_TRACKS;
            message.m_pFocusable = bin;
        }
    } else if (command >= GUI_COMMAND_FIRST && command <= GUI_COMMAND_LAST) {
        // Bin-wide commands carry the shown bin and no selection; it is null when none is shown.
        message.m_pFocusable = bin;
    }
    GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
}

// --- Toolbar ---

void CLumvioSubscriptionsTab::UpdateToolbarButtons()
{
    // Widgets may be touched on the GUI thread alone, so another thread posts a message and
    // event() does the work later. On the GUI thread the buttons are right when this returns.
    if (IsGuiThread()) {
        ApplyToolbarButtons();
        return;
    }
    // One request stands for all that come before it is handled.
    if (!m_bButtonsUpdatePosted.exchange(true))
        PostWindowMessage(this, WM_SUBSTAB_UPDATE_BUTTONS);
}

void CLumvioSubscriptionsTab::EnableButton(int index, bool enable)
{
    CRavlinXPButton* button = m_aButtons[size_t(index)];
    // A button already in the wanted state is left alone, as this runs at each change of the
    // selection.
    if (button && button->isEnabled() != enable)
        button->setEnabled(enable);
}

// Sets the buttons from the selected records. Must run on the GUI thread; UpdateToolbarButtons is
// the way in from elsewhere.
void CLumvioSubscriptionsTab::ApplyToolbarButtons()
{
    QList<Focusable*> selected;
    if (m_pEpisodeList)
        m_pEpisodeList->GetSelectedFocusables(&selected);
    if (selected.isEmpty()) {
        for (int index : { Play, Download, Export, Delete })
            EnableButton(index, false);
        return;
    }
    EnableButton(Delete, true);
    BinItem* bin = ShownBin();
    // Post Sweeper is off for bins under My iPod and on when no bin is shown.
    EnableButton(Sweep, !(bin && bin->GetParentFocusableID() == BINID_MY_IPOD));
    bool play = false;
    bool download = false;
    bool exportable = false;
    for (Focusable* record : std::as_const(selected)) {
        if (record->GetFocusableRelation() == RELATION_ITUNESTRACK) {
            play = download = exportable = false;
            continue;
        }
        // When either call succeeds the record counts as held, and the Release at the end of the
        // loop gives it back. A record that fails to load is still asked with what it has, but
        // must not be released.
        const bool held = record->IsFullyLoaded(1) || record->LoadFocusable(nullptr, 1);
        if (auto* episode = dynamic_cast<PodcastItem*>(record)) {
            // One fitting episode is enough: with one playable and one unplayable episode
            // selected, Play is on.
            play = play || episode->IsPlayable();
            download = download || episode->IsDownloadable();
        }
        // The status bit is tested on records of other types too, not just on episodes.
        exportable = exportable || (record->GetFocusableStatus() & FOCUSABLE_STATUS_DOWNLOADED);
        if (held)
            record->Release(nullptr);
    }
    // Set once after the loop, so the buttons do not flicker while the records are gone through.
    EnableButton(Play, play);
    EnableButton(Download, download);
    EnableButton(Export, exportable);
}
