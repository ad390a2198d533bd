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

class QPainter;

// A skinned push button that shows one image of an image list chosen by state (normal,
// hot, disabled), optionally with a caption, on a flat or striped background with an
// optional two-tone frame. A click does not raise the usual button click: it sends the
// response window (the parent unless one is set) a message whose number is the button's
// control id, both parameters 0.
class LUMVIOBASE_EXPORT CImageButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CImageButton(QWidget* parent = nullptr);
    ~CImageButton() override;

    // Makes the button a visible child of the parent with the caption, the rectangle and
    // the control id; 1 on success.
    int Create(const QString& caption, const QRect& rect, QWidget* parent, int id);
    // The list is not owned. Repaints only when one of the three indexes changes.
    void SetImageButtonContent(
        const QList<QPixmap>* imageList, QSize imageSize, int normal, int hot, int disabled);
    void SetButtonColors(COLORREF background, COLORREF light, COLORREF dark, COLORREF corner);
    // One colour per pixel row from the top; used while m_bUseBackgroundColors is set.
    void SetBackground(const QList<COLORREF>* colours);
    void SetRealParentWnd(QWidget* window);
    void SetCheck(int checked, int redraw);
    // 1 when the pointer position of the last mouse event lies inside the rectangle.
    int IsSelected(const QRect& rect) const;
    void DrawBackground(QPainter* dc);

    QList<COLORREF> m_aBackgroundColors;
    const QList<QPixmap>* m_pImageList = nullptr;
    int m_nNormalImage = -1;
    int m_nHotImage = -1;
    int m_nDisabledImage = -1;
    QSize m_szImage { 0, 0 };
    QPointer<QWidget> m_pRealParentWnd;
    QRect m_rcClient;
    COLORREF m_crBackground = 0xFFFFFF;
    COLORREF m_crLight = 0xFFFFFF;
    COLORREF m_crDark = 0xFFFFFF;
    COLORREF m_crCorner = CLR_NO_CORNER;
    FontCtrl m_Font;
    int m_bHot = 0;
    int m_bBorderWhenHot = 0;
    int m_bPressed = 0;
    int m_bImageRight = 0;
    int m_bImageOnlyWhenHot = 0;
    int m_bAlwaysBorder = 0;
    int m_bChecked = 0;
    int m_bUseBackgroundColors = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void DrawItem(QPainter* dc);
    void DrawFrame(QPainter* dc);
    void SendClick();

    QPoint m_ptLastMouse { -1, -1 };
    int m_bKeyboardFocus = 0;
};
