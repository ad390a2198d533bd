/*
 * Builds popup menus on top of QMenu and reports the choice as a posted WM_COMMAND. Each item
 * carries its command id as a property of its action, which is read back once the menu closes.
 * ShowForPanel joins the steps: it finds the panel's window, lets the caller fill the menu, and
 * shows it at a converted point. A chooser, if set, answers in place of the visible menu.
 */
#include "controller/CLumvioMenu.h"

#include "framework/IIPanel.h"
#include "platform/ThreadMessage.h"
#include "platform/WinMessages.h"

#include <QAction>
#include <QMutex>
#include <QWidget>

namespace {
// Guards g_chooser, which applies to every menu of the process.
QMutex g_chooserLock;
CLumvioMenu::Chooser g_chooser;

constexpr const char* CommandProperty = "lumvioCommand";
}

CLumvioMenu::CLumvioMenu(QWidget* parent)
    : QMenu(parent)
{
}

CLumvioMenu::~CLumvioMenu() = default;

// The image is kept by command id, so inserting the same id again replaces the image for both
// entries. A separator ignores the id and the text.
int CLumvioMenu::InsertMenuW(unsigned flags, int commandID, const QString& text, int imageIndex)
{
    ++m_nNextPosition;
    if (flags & MF_SEPARATOR) {
        addSeparator();
        return 1;
    }
    m_mImages.insert(commandID, imageIndex);
    QAction* action = addAction(text);
    action->setProperty(CommandProperty, commandID);
    action->setEnabled(!(flags & MF_GRAYED));
    if (flags & MF_CHECKED) {
        action->setCheckable(true);
        action->setChecked(true);
    }
    return 1;
}

int CLumvioMenu::InsertMenuW(unsigned flags, CLumvioMenu* popup, const QString& text, int)
{
    if (!popup)
        return 0;
    ++m_nNextPosition;
    // addMenu does not take ownership, so the parent is set here. The window flags are passed
    // along because setParent would otherwise reset them and the submenu would no longer be a
    // popup window.
    popup->setParent(this, popup->windowFlags());
    popup->setTitle(text);
    QAction* action = addMenu(popup);
    action->setEnabled(!(flags & MF_GRAYED));
    return 1;
}

int CLumvioMenu::GetImageIndex(int commandID) const
{
    return m_mImages.value(commandID, -1);
}

void CLumvioMenu::AppendItem(int commandID, const QString& text, bool grayed)
{
    InsertMenuW(MF_OWNERDRAW | (grayed ? MF_GRAYED : 0u), commandID, text, -1);
}

void CLumvioMenu::AppendSeparator()
{
    InsertMenuW(MF_OWNERDRAW | MF_SEPARATOR, 0, QString(), -1);
}

void CLumvioMenu::AppendPopup(CLumvioMenu* popup, const QString& text, bool grayed)
{
    InsertMenuW(MF_OWNERDRAW | MF_POPUP | (grayed ? MF_GRAYED : 0u), popup, text, -1);
}

int CLumvioMenu::TrackPopupMenu(unsigned flags, QPoint point, const QPointer<QObject>& owner)
{
    Chooser chooser;
    {
        // The chooser is copied under the lock and called after its release, so it may call
        // SetChooser itself without a deadlock.
        QMutexLocker locker(&g_chooserLock);
        chooser = g_chooser;
    }
    int command = 0;
    if (chooser) {
        command = chooser(this);
    } else {
        // Right alignment puts the menu's right edge at the point: x 500 with a width of 120 opens
        // at 380.
        if (flags & TPM_RIGHTALIGN)
            point.rx() -= sizeHint().width();
        command = GetCommandID(exec(point));
    }
    // A dismissed menu gives command 0 and posts nothing, yet the call still returns 1.
    if (command != 0)
        PostWindowMessage(owner, WM_COMMAND, WPARAM(command));
    return 1;
}

// exec returns null when the menu is dismissed, which ends up as 0 here like a separator or a
// submenu.
int CLumvioMenu::GetCommandID(const QAction* action)
{
    if (!action || action->isSeparator() || action->menu())
        return 0;
    return action->property(CommandProperty).toInt();
}

void CLumvioMenu::SetChooser(Chooser chooser)
{
    QMutexLocker locker(&g_chooserLock);
    g_chooser = std::move(chooser);
}

// The build callback runs before the menu is measured and shown, and it is not called when there
// is no window.
int CLumvioMenu::ShowForPanel(
    IIPanel* panel, QPoint point, unsigned flags, const std::function<void(CLumvioMenu*)>& build)
{
    const QPointer<QObject> window = panel ? panel->GetCWnd() : QPointer<QObject>();
    if (!window)
        return 0;
    CLumvioMenu menu(qobject_cast<QWidget*>(window.data()));
    build(&menu);
    return menu.TrackPopupMenu(flags, ClientToScreen(window, point), window);
}

QPoint ClientToScreen(const QPointer<QObject>& window, QPoint point)
{
    auto* widget = qobject_cast<QWidget*>(window.data());
    return widget ? widget->mapToGlobal(point) : point;
}
