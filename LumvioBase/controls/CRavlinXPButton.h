#pragma once

#include "LumvioBaseExport.h"
#include "controls/ControlsConstants.h"
#include "controls/FontCtrl.h"

#include <QAbstractButton>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <memory>

class QMenu;
class QPainter;
class QPaintDevice;

// A skinned push button in a rounded grey look: flat stripes, turning into a bevelled
// gradient with a dark contour while hot, an optional image, check-box behaviour and an
// optional drop-down part at its right end. A click on the main part sends the parent
// WM_COMMAND with the control id; a press on the drop-down part (or anywhere on a button
// with the id NOOPBUTTON) shows the button's own menu, whose choice goes to the main
// window as WM_COMMAND, or sends the owner's dynamic menu message with the button's
// global rectangle as lParam.
class LUMVIOBASE_EXPORT CRavlinXPButton : public QAbstractButton {
    Q_OBJECT
public:
    static const int NOOPBUTTON;
    static int m_iDropDownButtonWidth;
    static int m_iTextSurroundingMargin;
    static int m_iButtonSurroundingMargin;

    explicit CRavlinXPButton(QWidget* parent = nullptr);
    ~CRavlinXPButton() override;

    // Makes the button a visible child with the caption, rectangle and control id.
    int CreateXPButton(const QString& caption, const QRect& rect, QWidget* parent, int id,
        int checkBox, int dropDown);
    void SetDynamicMenuID(int message, QWidget* receiver, int dropDown);
    // "SEPARATOR" adds a separator; the first item added gives the button its drop-down part.
    int AddMenuItem(unsigned id, const QString& text, unsigned flags);
    void SetBackground(const QList<COLORREF>* colours);
    void SetButtonImage(
        const QList<QPixmap>* imageList, QSize imageSize, int normal, int disabled, int checked);
    void SetCheck(int checked, int redraw);
    void SetTooltipText(const QString& text) { m_sTooltipText = text; }
    QString GetTooltipText() const { return m_sTooltipText; }
    // 1 when the button has a drop-down part and the point (client coordinates) lies in
    // its rightmost m_iDropDownButtonWidth pixels.
    int MenuHitTest(QPoint point) const;
    static int CalculateButtonWidth(
        QPaintDevice* device, const QString& caption, int imageWidth, int dropDown);
    // Sends the parent a message whose number is the item id.
    void OnMenuItemSelected(unsigned id);
    QMenu* GetMenu() const { return m_pMenu.get(); }

    void DrawBackground(QPainter* dc);
    void DrawButtonContour(QPainter* dc);
    void DrawItemTitle(QPainter* dc, const QString& text, QRect rect);
    void DrawDropDownSplitter(QPainter* dc, const QRect& rect);
    void DrawMenuArrow(QPainter* dc, QPoint point, int disabled);
    void LeavingFocus();

    QList<COLORREF> m_aBackgroundColors;
    QString m_sTooltipText;
    QString m_sCaption;
    int m_nDynamicMenuID = -1;
    QPointer<QWidget> m_pDynamicMenuWnd;
    FontCtrl m_Font;
    int m_bAlwaysContour = 0;
    int m_bHotTrackWhilePressed = 0;
    int m_bPressed = 0;
    int m_bDisabled = 0;
    int m_bNoCheckedLook = 0;
    int m_bTrackHover = 1;
    int m_bHot = 0;
    int m_bChecked = 0;
    int m_bCheckBox = 0;
    int m_bNoopButton = 0;
    int m_bDropDown = 0;
    int m_bMenuShowing = 0;
    int m_bImageRight = 0;
    int m_bSingleLineTitle = 0;
    const QList<QPixmap>* m_pImageList = nullptr;
    int m_nNormalImage = -1;
    int m_nDisabledImage = -1;
    int m_nCheckedImage = -1;
    QSize m_szImage { 0, 0 };
    COLORREF m_crCheckedCorner = XPBUTTON_CLR_CHECKED_CORNER;
    QRect m_rcClient;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void DrawItem(QPainter* dc);
    // A press on the main part (mouse or key): the check box toggles, the button is
    // drawn pressed.
    void PressMainPart();
    // The main part's click: WM_COMMAND with the control id to the parent.
    void SendClick();
    // A press on the drop-down part, or anywhere on a no-op button.
    void PressMenuPart();

    std::unique_ptr<QMenu> m_pMenu;
    QPoint m_ptLastMouse { -1, -1 };
    int m_bKeyboardFocus = 0;
};
