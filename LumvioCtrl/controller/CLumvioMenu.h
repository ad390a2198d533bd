#pragma once

#include "LumvioCtrlExport.h"
#include "controls/ControlsConstants.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QMenu>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <functional>

class IIPanel;
class QStyleOptionMenuItem;

// The popup menu of every context menu of the tree items and the episodes. It draws its
// entries itself: a small image per command, a grey-to-white strip along the left edge,
// a blue bar under the selected entry and etched lines for separators. A menu is built
// entry by entry and shown apart from that; the chosen entry's command goes to the owner
// window as WM_COMMAND.
class LUMVIOCTRL_EXPORT CLumvioMenu : public QMenu {
public:
    // Entry flags, as the callers pass them: MF_OWNERDRAW alone is an item, with
    // MF_SEPARATOR a separator, with MF_POPUP a submenu.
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
    // What an entry looks like, in pixels.
    enum : int {
        TEXT_OFFSET = 30,
        TEXT_HEIGHT_EXTRA = 7,
        TEXT_WIDTH_EXTRA = 35,
        SEPARATOR_HEIGHT = 10,
        MARKER_INDENT = 10,
        MARKER_WIDEN = 20,
        STRIP_WIDTH = 40,
        IMAGE_OFFSET = 2,
        CHECKED_IMAGE = 14,
        FONT_POINTS = 8,
    };
    static constexpr COLORREF CLR_TEXT = RGBRef(0, 0, 0);
    static constexpr COLORREF CLR_BACKGROUND = RGBRef(255, 255, 255);
    static constexpr COLORREF CLR_SELECTED_TEXT = RGBRef(255, 255, 255);
    static constexpr COLORREF CLR_GREYED_TEXT = RGBRef(192, 192, 192);
    static constexpr COLORREF CLR_SELECTED_BAR = RGBRef(4, 8, 188);
    static constexpr COLORREF CLR_STRIP_START = RGBRef(179, 179, 179);
    static constexpr COLORREF CLR_STRIP_END = RGBRef(255, 255, 255);
    static constexpr COLORREF CLR_SEPARATOR_LIGHT = RGBRef(255, 255, 255);
    static constexpr COLORREF CLR_SEPARATOR_SHADE = RGBRef(207, 207, 207);

    // Picks the command an open menu would return; 0 chooses nothing. Tests set one so
    // that a menu is answered without being shown.
    using Chooser = std::function<int(CLumvioMenu* menu)>;

    explicit CLumvioMenu(QWidget* parent = nullptr);
    ~CLumvioMenu() override;

    // The command images: the image file cut into images of the given width; the width
    // is also the size the images are drawn at. 1 when the file was read.
    int SetImageList(const QString& imagePath, int imageWidth);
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

    // The size of an entry and its painting; the menu's style asks for them.
    QSize MeasureItem(const QStyleOptionMenuItem& item) const;
    void DrawItem(QPainter* painter, const QStyleOptionMenuItem& item) const;
    // The entries' font.
    static QFont GetItemFont();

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
    void InsertAtNextPosition(QAction* action);
    // The image of the entry drawn in the rectangle; -1 none.
    int ImageOfEntryAt(const QRect& rect) const;

    unsigned m_nNextPosition = 0;
    QList<QPixmap> m_aImages;
    QHash<int, int> m_mImages;
    int m_nImageSize = 0;
};

// The point, in the window's client coordinates, on the screen; unchanged for a window
// that is no widget.
LUMVIOCTRL_EXPORT QPoint ClientToScreen(const QPointer<QObject>& window, QPoint point);
