#include "controls/RavlinManager.h"

#include <QPointer>
#include <QWidget>
#include <atomic>

namespace {
std::atomic<RavlinManager*> s_pRavlinManager { nullptr };
// Touched on the GUI thread only.
QPointer<QWidget> s_pMainWnd;
}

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
    return s_pMainWnd.data();
}

int RavlinManager::IsRavlinMinimized(int check)
{
    if (check) {
        QWidget* window = GetMainWnd();
        if (window && window->isMinimized())
            return 1;
    }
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
