// The Today tab's menus, layout, painting and grip.

#include "controller/CLumvioMenu.h"
#include "controller/ControllerCommands.h"
#include "controls/CImageButton.h"
#include "controls/DrawingTools.h"
#include "controls/RavlinManager.h"
#include "database/RelationIds.h"
#include "dialogs/CTodayTabSettingsDlg.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "items/PodcastItem.h"
#include "posts/PostCtrl.h"
#include "resources/LumvioSkin.h"
#include "shell/LumvioFrameManager.h"
#include "tabs/CLumvioListCtrl.h"
#include "tabs/CLumvioTabSwitcher.h"
#include "tabs/CLumvioTodayTab.h"
#include "tabs/CTodayEntryItem.h"
#include "tabs/SubscriptionsConstants.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Empty until SetSettingsRunner fills it; ApplySettings then runs it in place of the real dialog.
CLumvioTodayTab::SettingsRunner s_fnSettingsRunner;

// Pixel columns of the header bitmap that LoadColours samples. LoadColours checks the bitmap's
// width against GripColumn only, which covers both while HeaderColumn stays the smaller.
constexpr int HeaderColumn = 6;
constexpr int GripColumn = 11;
// Width of the grip's right end that resizes in both directions. With a grip 300 wide, x from 290
// to 299 is the corner.
constexpr int CornerZone = 10;
constexpr QRgb StatusColour = 0x404040;

void AddItem(CLumvioMenu* menu, int id, const char* text, bool grey, bool checked = false)
{
    menu->InsertMenuW(CLumvioMenu::MF_OWNERDRAW | (grey ? CLumvioMenu::MF_GRAYED : 0u)
            | (checked ? CLumvioMenu::MF_CHECKED : 0u),
        id, QString::fromLatin1(text), -1);
}

void AddSeparator(CLumvioMenu* menu)
{
    menu->InsertMenuW(CLumvioMenu::MF_OWNERDRAW | CLumvioMenu::MF_SEPARATOR, 0, QString(), -1);
}

} // namespace

void CLumvioTodayTab::SetSettingsRunner(SettingsRunner runner)
{
    s_fnSettingsRunner = std::move(runner);
}

// --- Menus ---

void CLumvioTodayTab::ShowPanelMenu(QPoint point)
{
    // Both flags are taken once, when the menu is built: the clear, mark and delete items need
    // some record in the list, the four episode items need a counted media row as well.
    const bool empty = m_pList->GetFocusables().isEmpty();
    const bool noMedia = empty || m_nMediaCount == 0;
    CLumvioMenu menu(this);
    AddItem(&menu, IDM_TODAY_CLEAR, "Clear Panel", empty);
    AddSeparator(&menu);
    AddItem(&menu, IDM_TODAY_MARK_READ, "Mark all as played/read", empty);
    AddItem(&menu, IDM_TODAY_DELETE, "Delete all", empty);
    AddSeparator(&menu);
    AddItem(&menu, IDM_TODAY_PLAY, "Play all episodes", noMedia);
    AddItem(&menu, IDM_TODAY_PLAYLIST, "Add all into the playlist", noMedia);
    AddItem(&menu, IDM_TODAY_DOWNLOAD, "Download all episodes", noMedia);
    AddItem(&menu, IDM_TODAY_DOWNLOAD_LIST, "Add all into the download list", noMedia);
    AddSeparator(&menu);
    if (IsNotifierShowing()) {
        AddItem(&menu, IDM_TODAY_SLEEP, "Put into Sleep Mode", false, m_bSleepMode != 0);
        AddSeparator(&menu);
    }
    AddItem(&menu, IDM_TODAY_SETTINGS, "Panel Settings", false);
    // The point is the menu's right edge, in the tab's coordinates, so it is turned into a screen
    // point first.
    menu.TrackPopupMenu(CLumvioMenu::TPM_RIGHTALIGN, mapToGlobal(point), QPointer<QObject>(this));
}

// Works on a local copy of the list's records, so filtering it for a command leaves the list
// itself alone. Marking and deleting change the posts through PostCtrl and do not touch rows here.
void CLumvioTodayTab::OnPanelCommand(int id)
{
    QList<Focusable*> records = m_pList->GetFocusables();
    switch (id) {
    case IDM_TODAY_CLEAR:
        // The panel lock spans both steps, so a notification, which is applied under the same
        // lock, cannot land between emptying the rows and dropping the held downloads. The held
        // records are released before the list forgets them, otherwise their references would be
        // lost.
        LockPanel();
        ClearPanel(0, 0);
        for (Focusable* record : std::as_const(m_aHeldFinished))
            record->Release(nullptr);
        m_aHeldFinished.clear();
        UnLockPanel();
        update();
        return;
    case IDM_TODAY_MARK_READ: {
        // Posts that are already read are dropped first, so PostCtrl gets just those that change,
        // and is not called when none is left.
        records.removeIf([](Focusable* record) {
            return !(record->GetFocusableStatus() & FOCUSABLE_STATUS_UNREAD);
        });
        if (!records.isEmpty())
            PostCtrl::UpdateFocusables(
                nullptr, &records, FOCUSABLE_STATUS_READ, FOCUSABLE_STATUS_UNREAD);
        return;
    }
    case IDM_TODAY_DELETE:
        if (!records.isEmpty())
            PostCtrl::DeleteFocusables(nullptr, &records, 1, 0);
        return;
    case IDM_TODAY_SETTINGS:
        ApplySettings();
        return;
    case IDM_TODAY_PLAY:
    case IDM_TODAY_PLAYLIST:
    case IDM_TODAY_DOWNLOAD:
    case IDM_TODAY_DOWNLOAD_LIST: {
        PANELVIEWMESSAGE message;
        // The download list is the starting value; the other three ids replace it below.
        message.m_nCommand = int(CMD_SUBS_ADD_TO_DOWNLOAD_LIST);
        if (id == IDM_TODAY_PLAY)
            message.m_nCommand = int(CMD_PLAYLIST_PLAY);
        else if (id == IDM_TODAY_PLAYLIST)
            message.m_nCommand = int(CMD_PLAYLIST_ADD);
        else if (id == IDM_TODAY_DOWNLOAD)
            message.m_nCommand = int(CMD_SUBS_DOWNLOAD);
        for (Focusable* record : std::as_const(records)) {
            // Records that are not episodes, or have no enclosure path, are passed over.
            // Downloading also skips episodes already downloaded, and the download list skips
            // those already in it; the two playlist commands take the rest as they are. With three
            // episodes, one of them downloaded, "Download all" sends two.
            auto* episode = dynamic_cast<PodcastItem*>(record);
            if (!episode || episode->GetEnclosureFilePath().isEmpty())
                continue;
            const int status = record->GetFocusableStatus();
            if (id == IDM_TODAY_DOWNLOAD && (status & FOCUSABLE_STATUS_DOWNLOADED))
                continue;
            if (id == IDM_TODAY_DOWNLOAD_LIST && (status & FOCUSABLE_STATUS_IN_DOWNLOADS))
                continue;
            message.m_aSelection.append(record);
        }
        // The whole selection goes out as one command, and nothing is sent when the filters left
        // it empty.
        if (!message.m_aSelection.isEmpty())
            GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
        return;
    }
    case IDM_TODAY_SLEEP:
        m_bSleepMode = m_bSleepMode ? 0 : 1;
        return;
    default:
        return;
    }
}

void CLumvioTodayTab::ApplySettings()
{
    if (s_fnSettingsRunner) {
        s_fnSettingsRunner(this);
    } else {
        CTodayTabSettingsDlg dialog(this);
        dialog.DoModal();
    }
    // Read back whatever the dialog's result.
    m_nPerSourceLimit
        = Preferences::GetCurrentPreferencesIntValue(Setting::HTMaxPostCountForEachFeed);
    m_bRemoveReadItems
        = Preferences::GetCurrentPreferencesBoolValue(Setting::HTRemoveReadItemsImmediately);
    const int readDelay
        = Preferences::GetCurrentPreferencesIntValue(Setting::HTAutoMarkAsReadTimer);
    // A delay below 1 becomes 0 before the cast; a negative value would otherwise turn into a huge
    // unsigned one.
    m_pList->SetTooltipReadDelay(unsigned(readDelay >= 1 ? readDelay : 0));
    QWidget* main = RavlinManager::GetMainWnd();
    if (!main)
        return;
    const bool onTop = Preferences::GetCurrentPreferencesBoolValue(Setting::HTAlwaysOnTop);
    LumvioFrameManager* frame = LumvioFrameManager::GetFrameManager();
    // The window stays on top when either the setting or the frame asks for it, so clearing the
    // setting alone does not lower a window the frame keeps up.
    const bool wanted = onTop || (frame && frame->IsAlwaysOnTop());
    if (main->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == wanted)
        return;
    // Must be read before the flag is changed, because the change itself hides the window.
    const bool visible = main->isVisible();
    main->setWindowFlag(Qt::WindowStaysOnTopHint, wanted);
    // Changing the flag hides the window; it is shown again as it was.
    if (visible)
        main->show();
}

// Without a record the click was on no post: the focus is cleared and the panel menu opens. With
// one, its row is shown selected just while the record's own menu is open.
void CLumvioTodayTab::OnContextMenu(QPoint point, Focusable* record)
{
    CTodayEntryItem* row = record ? m_mRows.value(record, nullptr) : nullptr;
    // The list reports the point in its own coordinates; the menus open at the tab's.
    const QPoint inTab = mapFromGlobal(m_pList->mapToGlobal(point));
    if (!record) {
        SetFocusedFocusable(nullptr);
        ShowPanelMenu(inTab);
        return;
    }
    if (row) {
        row->m_bSelected = true;
        m_pList->update();
    }
    SetFocusedFocusable(record);
    record->OpenFocusableProperties(inTab, this, 1, 0);
    // A command from the menu may have removed the row, so the record is looked up again. The old
    // pointer is merely compared, and used only if the table still maps the record to it.
    if (row && m_mRows.value(record, nullptr) == row) {
        row->m_bSelected = false;
        m_pList->update();
    }
}

void CLumvioTodayTab::OnGUICommand(int command)
{
    GlobalResourceCtrl::InterpretGUICommand(command, GetFocusedFocusable(), nullptr, nullptr);
}

// --- Layout and painting ---

void CLumvioTodayTab::LoadColours()
{
    LoadLumvioSkin();
    const QImage skin(QStringLiteral(":/bitmaps/%1.png").arg(CTabHeaderPainter::HeaderBitmap));
    // Without a usable bitmap the colours stay as they were, which is zero before the first
    // successful load.
    if (skin.isNull() || skin.width() <= GripColumn)
        return;
    // One array entry per pixel row of the bitmap. A bitmap shorter than the array leaves the
    // remaining entries unchanged.
    for (int y = 0; y < int(m_aLineColours.size()) && y < skin.height(); ++y) {
        const QRgb pixel = skin.pixel(HeaderColumn, y);
        m_aLineColours[size_t(y)] = RGBRef(qRed(pixel), qGreen(pixel), qBlue(pixel));
    }
    for (int y = 0; y < int(m_aGripColours.size()) && y < skin.height(); ++y) {
        const QRgb pixel = skin.pixel(GripColumn, y);
        m_aGripColours[size_t(y)] = RGBRef(qRed(pixel), qGreen(pixel), qBlue(pixel));
    }
}

void CLumvioTodayTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout(width(), height());
}

// Stacks three bands: the header on top, the grip at the bottom and the list between them. At 300
// by 200 the list starts at y 19 and is 169 high, and the grip starts at y 188. Below a height of
// 31 the list gets 0 rather than a negative height.
void CLumvioTodayTab::Layout(int cx, int cy)
{
    m_rcClient = QRect(0, 0, cx, cy);
    m_rcHeader = QRect(0, 0, cx, HeaderHeight);
    m_rcMenuButton = QRect(cx - 22, 2, 16, 16);
    m_rcGrip = QRect(0, cy - GripHeight, cx, GripHeight);
    m_pList->setGeometry(0, HeaderHeight, cx, qMax(0, cy - HeaderHeight - GripHeight));
    m_pMenuButton->setGeometry(m_rcMenuButton);
}

void CLumvioTodayTab::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    const int right = width();
    // Painted as strips one pixel high, each with its own colour. HeaderHeight must not exceed the
    // size of m_aLineColours, nor GripHeight that of m_aGripColours, or these loops index past the
    // arrays.
    for (int y = 0; y < HeaderHeight; ++y)
        dc.fillRect(QRect(0, y, right, 1), DrawingTools::ColorFromRef(m_aLineColours[size_t(y)]));
    if (!m_sStatusText.isEmpty()) {
        QFont font(QStringLiteral("Tahoma"));
        font.setPointSize(8);
        dc.setFont(font);
        dc.setPen(QColor::fromRgb(StatusColour));
        const QRect text = m_rcHeader.adjusted(5, 2, -5, 0);
        dc.drawText(text, Qt::AlignHCenter | Qt::AlignTop,
            dc.fontMetrics().elidedText(m_sStatusText, Qt::ElideRight, text.width()));
    }
    const int bottom = height();
    for (int y = 0; y < GripHeight; ++y)
        dc.fillRect(QRect(0, bottom - GripHeight + y, right, 1),
            DrawingTools::ColorFromRef(m_aGripColours[size_t(y)]));
}

void CLumvioTodayTab::focusInEvent(QFocusEvent*)
{
    m_pList->setFocus(Qt::OtherFocusReason);
}

// --- Grip ---

void CLumvioTodayTab::UpdateGripCursor(QPoint point)
{
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (m_rcGrip.contains(point)) {
        // With the player pane shown the grip moves just the border between tab and pane, so the
        // corner has no meaning there.
        if (m_bPaneShown) {
            shape = Qt::SizeVerCursor;
        } else if (LumvioFrameManager* frame = LumvioFrameManager::GetFrameManager();
                   frame && frame->GetPopupNotifier() && !IsNotifierShowing()) {
            shape = point.x() >= m_rcGrip.right() + 1 - CornerZone ? Qt::SizeFDiagCursor
                                                                   : Qt::SizeVerCursor;
        }
    }
    setCursor(shape);
}

void CLumvioTodayTab::mouseMoveEvent(QMouseEvent* event)
{
    // A running drag takes every move, wherever the pointer is. It works in screen coordinates
    // because the tab itself changes size under the pointer.
    if (m_bPaneDrag || m_bVerticalDrag || m_bCornerDrag) {
        DragGrip(event->globalPosition().toPoint());
        return;
    }
    UpdateGripCursor(event->position().toPoint());
    QWidget::mouseMoveEvent(event);
}

void CLumvioTodayTab::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() != Qt::LeftButton || !m_rcGrip.contains(point)) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Sets exactly one of the three drag flags; DragGrip reads them and the button's release
    // clears them.
    if (m_bPaneShown)
        m_bPaneDrag = 1;
    else if (point.x() < m_rcGrip.right() + 1 - CornerZone)
        m_bVerticalDrag = 1;
    else
        m_bCornerDrag = 1;
    m_ptDragAnchor = event->globalPosition().toPoint();
}

// Applies the distance since the anchor, then moves the anchor, so each call handles just the new
// part of the movement.
void CLumvioTodayTab::DragGrip(QPoint screen)
{
    const int dy = screen.y() - m_ptDragAnchor.y();
    const int dx = screen.x() - m_ptDragAnchor.x();
    if (m_bPaneDrag) {
        if (dy == 0)
            return;
        // Moving up shrinks the tab, moving down shrinks the player pane, and a step that would go
        // under either minimum is refused whole. At height 120, dy -25 would leave 95, below 100,
        // so nothing happens. The anchor stays put on a refusal, so the next move is measured from
        // the same place.
        if (dy <= 0 && height() + dy < MinTabHeight)
            return;
        if (dy > 0
            && Preferences::GetCurrentPreferencesIntValue(Setting::PlayerHeight) - dy
                < MinPaneHeight)
            return;
        if (CLumvioTabSwitcher* switcher = CLumvioTabSwitcher::Instance())
            switcher->ResizePlayerPane(dy);
        m_ptDragAnchor.ry() += dy;
        return;
    }
    QWidget* main = RavlinManager::GetMainWnd();
    if (!main || (dy == 0 && (m_bVerticalDrag || dx == 0)))
        return;
    QRect rect = main->geometry();
    rect.setBottom(rect.bottom() + dy);
    if (m_bCornerDrag)
        rect.setRight(rect.right() + dx);
    QPoint anchor = screen;
    // When the size is clamped, the anchor follows the window's edge and not the pointer. At width
    // 220 and dx -10 the width becomes 214, so the edge and the anchor move by -6; the window
    // grows again only once the pointer has come back to the edge.
    if (rect.width() < MinMainWidth) {
        rect.setWidth(MinMainWidth);
        anchor.rx() = m_ptDragAnchor.x() + (rect.right() - main->geometry().right());
    }
    if (rect.height() < MinMainHeight) {
        rect.setHeight(MinMainHeight);
        anchor.ry() = m_ptDragAnchor.y() + (rect.bottom() - main->geometry().bottom());
    }
    m_ptDragAnchor = m_bVerticalDrag ? QPoint(m_ptDragAnchor.x(), anchor.y()) : anchor;
    // Comes last, since the clamping above measures against the main window's old geometry.
    main->setGeometry(rect);
}

void CLumvioTodayTab::mouseReleaseEvent(QMouseEvent* event)
{
    m_bPaneDrag = m_bVerticalDrag = m_bCornerDrag = 0;
    QWidget::mouseReleaseEvent(event);
}

void CLumvioTodayTab::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!m_rcGrip.contains(event->position().toPoint())) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    if (CLumvioTabSwitcher* switcher = CLumvioTabSwitcher::Instance()) {
        switcher->TogglePlayerPane();
        // Read back from the switcher instead of being flipped here, so the cursor and the next
        // press follow the pane's real state.
        m_bPaneShown = switcher->IsPlayerPaneShown();
    }
    m_bPaneDrag = 0;
}
