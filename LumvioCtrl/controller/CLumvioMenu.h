#pragma once

#include "LumvioCtrlExport.h"

#include <QHash>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <functional>

class IIPanel;

// The popup menu of every context menu of the tree items and the episodes. A menu is
// built entry by entry and shown apart from that; the chosen entry's command goes to
// the owner window as WM_COMMAND.
class LUMVIOCTRL_EXPORT CLumvioMenu : public QMenu {
public:
    // Entry flags, as the callers pass them.
    enum : unsigned {
        MF_GRAYED = 0x1,
        MF_CHECKED = 0x8,
        MF_POPUP = 0x10,
        MF_OWNERDRAW = 0x100,
        MF_SEPARATOR = 0x800,
    };
    // Showing flags.
    enum : unsigned {
        TPM_LEFTBUTTON = 0x0,
        TPM_LEFTALIGN = 0x0,
        TPM_RIGHTALIGN = 0x8,
    };
    // Picks the command an open menu would return; 0 chooses nothing. Tests set one so
    // that a menu is answered without being shown.
    using Chooser = std::function<int(CLumvioMenu* menu)>;

    explicit CLumvioMenu(QWidget* parent = nullptr);
    ~CLumvioMenu() override;

    // Appends an entry: an item with its command id, or a separator. The image index is
    // the command's image (-1 none).
    int InsertMenuW(unsigned flags, int commandID, const QString& text, int imageIndex);
    // Appends a submenu; the menu takes it over.
    int InsertMenuW(unsigned flags, CLumvioMenu* popup, const QString& text, int imageIndex);
    int GetImageIndex(int commandID) const;
    // Owner-drawn entries without image, as the context menus add them.
    void AppendItem(int commandID, const QString& text, bool grayed = false);
    void AppendSeparator();
    void AppendPopup(CLumvioMenu* popup, const QString& text, bool grayed = false);

    // Shows the menu at the point (screen coordinates) and posts the chosen command to
    // the owner; 1 when the menu was shown.
    int TrackPopupMenu(unsigned flags, QPoint point, const QPointer<QObject>& owner);

    // The command id of an entry; 0 for separators and submenus.
    static int GetCommandID(const QAction* action);
    static void SetChooser(Chooser chooser);
    // Builds a menu owned by the panel's window and shows it at the point (client
    // coordinates of that window); 0 when the panel has no window.
    static int ShowForPanel(IIPanel* panel, QPoint point, unsigned flags,
        const std::function<void(CLumvioMenu*)>& build);

private:
    unsigned m_nNextPosition = 0;
    QHash<int, int> m_mImages;
};

// The point, in the window's client coordinates, on the screen; unchanged for a window
// that is no widget.
LUMVIOCTRL_EXPORT QPoint ClientToScreen(const QPointer<QObject>& window, QPoint point);
