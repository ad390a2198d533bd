#include "shell/LumvioFrameManager.h"

#include "controls/RavlinManager.h"
#include "platform/ProfileStore.h"
#include "shell/CMainFrame.h"
#include "shell/ShellConstants.h"

#include <QDataStream>
#include <QGuiApplication>
#include <QIODevice>
#include <QScreen>

namespace {

// Column and player modes open at this size beside the screen's right edge or centred.
constexpr int ColumnWidth = 300;
constexpr int PlayerWidth = 420;
constexpr int PlayerHeight = 360;
// The desk bar before it is docked: a strip at the bottom of the screen.
constexpr int DeskbarHeight = 88;

QRect AvailableScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

} // namespace

LumvioFrameManager::LumvioFrameManager(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QString::number(AFX_IDW_PANE_FIRST));
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    s_pFrameManager = this;
}

LumvioFrameManager::~LumvioFrameManager()
{
    LumvioFrameManager* self = this;
    s_pFrameManager.compare_exchange_strong(self, nullptr);
}

int LumvioFrameManager::GetCurrentViewMode()
{
    LumvioFrameManager* frameManager = s_pFrameManager;
    return frameManager ? frameManager->m_nViewMode : VIEWMODE_NONE;
}

QString LumvioFrameManager::PlacementName(int mode)
{
    switch (mode) {
    case VIEWMODE_FULL:
        return QStringLiteral("FullMode");
    case VIEWMODE_COLUMN:
        return QStringLiteral("ColumnMode");
    case VIEWMODE_PLAYER:
        return QStringLiteral("PlayerMode");
    case VIEWMODE_DESKBAR:
        return QStringLiteral("DeskbarMode");
    default:
        return QString();
    }
}

std::optional<QRect> LumvioFrameManager::GetSavedPlacement(int mode)
{
    const QString name = PlacementName(mode);
    if (name.isEmpty())
        return std::nullopt;
    const QByteArray stored
        = ProfileStore::GetProfileBinary(QLatin1String(ProfileStore::WindowPositionsSection), name);
    if (stored.isEmpty())
        return std::nullopt;
    QDataStream in(stored);
    QRect rect;
    in >> rect;
    if (in.status() != QDataStream::Ok || !rect.isValid())
        return std::nullopt;
    return rect;
}

std::optional<QRect> LumvioFrameManager::GetDefaultPlacement(int mode)
{
    const QRect screen = AvailableScreen();
    switch (mode) {
    case VIEWMODE_FULL: {
        const int width = screen.width() > DEFAULT_FULL_WIDE_WIDTH ? DEFAULT_FULL_WIDE_WIDTH
                                                                   : DEFAULT_FULL_WIDTH;
        return QRect(screen.x() + (screen.width() - width) / 2,
            screen.y() + (screen.height() - DEFAULT_FULL_HEIGHT) / 2, width, DEFAULT_FULL_HEIGHT);
    }
    case VIEWMODE_COLUMN:
        return QRect(screen.right() + 1 - ColumnWidth, screen.y(), ColumnWidth, screen.height());
    case VIEWMODE_PLAYER:
        return QRect(screen.x() + (screen.width() - PlayerWidth) / 2,
            screen.y() + (screen.height() - PlayerHeight) / 2, PlayerWidth, PlayerHeight);
    default:
        return std::nullopt;
    }
}

void LumvioFrameManager::SwitchViewMode(int mode, int force, int keepPlacement)
{
    if (mode == m_nViewMode && !force)
        return;
    m_nViewMode = mode;
    RavlinManager::SetRavlinInDeskBarMode(mode == VIEWMODE_DESKBAR ? 1 : 0);
    QWidget* frame = window();
    // The new mode's minimum size before its placement, which it may undercut.
    if (auto* mainFrame = qobject_cast<CMainFrame*>(frame))
        mainFrame->OnViewModeChanged();
    if (!keepPlacement) {
        std::optional<QRect> placement = GetSavedPlacement(mode);
        if (!placement)
            placement = GetDefaultPlacement(mode);
        if (mode == VIEWMODE_DESKBAR) {
            const QRect screen = AvailableScreen();
            placement = QRect(
                screen.x(), screen.bottom() + 1 - DeskbarHeight, screen.width(), DeskbarHeight);
            m_rcDeskbar = *placement;
        }
        if (mode == VIEWMODE_THEATER)
            placement = AvailableScreen();
        if (placement)
            frame->setGeometry(*placement);
    }
    if (mode == VIEWMODE_DESKBAR)
        m_bDeskbarShown = true;
    frame->show();
}

void LumvioFrameManager::SelectTab(int index, int)
{
    if (m_nViewMode != VIEWMODE_FULL)
        return;
    m_nCurrentTab = index;
}

void LumvioFrameManager::SaveWindowPlacement()
{
    const QString name = PlacementName(m_nViewMode);
    if (name.isEmpty())
        return;
    QWidget* frame = window();
    const QRect rect = frame->isMaximized() || frame->isMinimized() ? frame->normalGeometry()
                                                                    : frame->geometry();
    if (!rect.isValid())
        return;
    QByteArray stored;
    QDataStream out(&stored, QIODevice::WriteOnly);
    out << rect;
    ProfileStore::WriteProfileBinary(
        QLatin1String(ProfileStore::WindowPositionsSection), name, stored);
}

void LumvioFrameManager::ShowDeskbar()
{
    m_bDeskbarShown = true;
    window()->show();
}

void LumvioFrameManager::HideDeskbar()
{
    m_bDeskbarShown = false;
}

void LumvioFrameManager::UpdatePanel()
{
    m_bPanelCleared = false;
    update();
}

void LumvioFrameManager::ClearPanel(int, int)
{
    m_bPanelCleared = true;
}

bool LumvioFrameManager::OnCmdMsg(int)
{
    return false;
}
