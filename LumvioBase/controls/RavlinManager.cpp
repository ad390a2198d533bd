/*
 * Keeps one published RavlinManager pointer and the main window, and answers state questions
 * through static methods. The getters and setters fetch the pointer first and work on that
 * instance's flags, so SetRavlinManager has to run before a setter can have an effect. The setters
 * only store a flag; they do not touch the window.
 */
#include "controls/RavlinManager.h"

#include "controls/ControlsConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "platform/Folders.h"
#include "platform/OleDateTime.h"
#include "utilities/LumtekDateTime.h"
#include "utilities/Utility.h"

#include <QPointer>
#include <QWidget>
#include <atomic>

namespace {
// Atomic for the pointer itself; the flags behind it are plain ints.
std::atomic<RavlinManager*> s_pRavlinManager { nullptr };
// Touched on the GUI thread only.
QPointer<QWidget> s_pMainWnd;
}

QHash<quint32, int> RavlinManager::m_mDebugLocID2FuncID;

RavlinManager* RavlinManager::GetRavlinManager()
{
    return s_pRavlinManager.load();
}

void RavlinManager::SetRavlinManager(RavlinManager* manager)
{
    s_pRavlinManager = manager;
}

void RavlinManager::SetMainWnd(QWidget* window)
{
    s_pMainWnd = window;
}

QWidget* RavlinManager::GetMainWnd()
{
    // The QPointer turns null when the window is destroyed, so callers have to expect null.
    return s_pMainWnd.data();
}

int RavlinManager::IsRavlinMinimized(int check)
{
    // The live window is asked first and can answer 1 even without an instance. A window that is
    // not minimised does not settle the matter: the stored flag still decides.
    if (check) {
        QWidget* window = GetMainWnd();
        if (window && window->isMinimized())
            return 1;
    }
    // Loaded once into a local, so the null test and the access use the same pointer even if the
    // instance is withdrawn in between.
    RavlinManager* self = GetRavlinManager();
    return self ? self->m_bMinimized : 0;
}

void RavlinManager::SetRavlinMinimized(int minimized)
{
    if (RavlinManager* self = GetRavlinManager())
        self->m_bMinimized = minimized;
}

int RavlinManager::IsRavlinMaximized()
{
    RavlinManager* self = GetRavlinManager();
    return self ? self->m_bMaximized : 0;
}

void RavlinManager::SetRavlinMaximized(int maximized)
{
    if (RavlinManager* self = GetRavlinManager())
        self->m_bMaximized = maximized;
}

int RavlinManager::IsRavlinInDeskBarMode()
{
    RavlinManager* self = GetRavlinManager();
    return self ? self->m_bDeskBarMode : 0;
}

void RavlinManager::SetRavlinInDeskBarMode(int deskBar)
{
    if (RavlinManager* self = GetRavlinManager())
        self->m_bDeskBarMode = deskBar;
}

int RavlinManager::AddDebugPoint(int location)
{
    Q_UNUSED(location);
    return 0;
}

void RavlinManager::RemoveDebugPoint(quint32 location)
{
    Q_UNUSED(location);
}

void RavlinManager::DumpDebugPoints()
{
    QString folder = GlobalResourceCtrl::GetGlobalLumPath();
    // Without the registry there is no program folder; the data folder stands in.
    if (folder.isEmpty())
        folder = Folders::DataFolder();
    QString text = QStringLiteral("-----------------------------\n");
    text += QStringLiteral("Dump Time : ")
        + LumtekDateTime::DateTimeToSimpleString(OleDateTime::GetCurrentTime()) + u'\n';
    // Lines come in hash order, not sorted. Keys are written as signed numbers, so 0xFFFFFFFF
    // appears as -1. With an empty map only the separator and the time are written.
    for (auto it = m_mDebugLocID2FuncID.cbegin(); it != m_mDebugLocID2FuncID.cend(); ++it)
        text += QStringLiteral("%1:%2\n").arg(qint32(it.key())).arg(it.value());
    Utility::SaveIntoFile_wUTF8(folder + u'/' + QLatin1String(RAVLIN_DUMP_FILE), text, 0, 0);
}
