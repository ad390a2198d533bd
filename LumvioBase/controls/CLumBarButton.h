#pragma once

#include "LumvioBaseExport.h"
#include "controls/ControlsConstants.h"
#include "controls/FontCtrl.h"
#include "controls/LumBarButtonSytle.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QWidget>
#include <memory>

class QPainter;
class QPaintDevice;

// A small bevelled button: its corners are cut off by a mask, its face is a vertical
// gradient, and every colour is a grey level tinted to the hue and saturation of its
// state (normal, hot or pressed, disabled) as a style record describes. A click sends
// WM_COMMAND with the control id to the response window (the parent unless one is set);
// a click on its drop-down part sends m_nMenuMessageID with the button's global
// rectangle as lParam. Pixels the button leaves unpainted show the parent.
class LUMVIOBASE_EXPORT CLumBarButton : public QWidget {
    Q_OBJECT
public:
    explicit CLumBarButton(QWidget* parent = nullptr);
    ~CLumBarButton() override;

    // Always 1, as owners expect.
    int Create(const QString& caption, const QRect& rect, QWidget* parent, int id, int unused,
        int dropDown);
    // Repaints only when one of the three indexes changes; the third is kept only for
    // that comparison.
    void SetButtonImage(
        const QList<QPixmap>* imageList, QSize imageSize, int normal, int disabled, int third);
    // The caller keeps the style and may share it; a null style is ignored.
    void SetButtonSytle(LumBarButtonSytle* style);
    LumBarButtonSytle* GetButtonSytle() const { return m_pStyle; }
    void SetResponseWindow(QWidget* window) { m_pResponseWnd = window; }
    // Writes into the current style (a shared one changes for every button using it).
    void SetMargins(int imageMargin, int textMargin, int outerMargin, int dropDownMargin);
    void SetCheck(int checked, int redraw);
    int GetButtonWidth();
    int CalculateButtonWidth(QPaintDevice* device);
    int IsNoopButton() const;
    int MenuHitTest(QPoint) const { return 0; }
    COLORREF ColorRGB(COLORREF colour, int forceHot) const;

    void ReShapeWndRgn();
    void PlaceButtonContent(QPaintDevice* device, int width, int height);
    void DrawContour(QPainter* dc);

    QRect m_rcClient;
    QRegion m_rgnWindow;
    QPointer<QWidget> m_pResponseWnd;
    LumBarButtonSytle* m_pStyle = nullptr;
    int m_bExternalStyle = 0;
    QRect m_rcText;
    QRect m_rcImage;
    QRect m_rcDropDown;
    int m_bDropDownPressed = 0;
    int m_bChecked = 0;
    int m_bDropDown = 0;
    int m_bTextFirst = 0;
    int m_bPressed = 0;
    int m_bHot = 0;
    int m_nMenuMessageID = -1;
    QString m_sCaption;
    FontCtrl m_Font;
    const QList<QPixmap>* m_pImageList = nullptr;
    int m_nNormalImage = -1;
    int m_nDisabledImage = -1;
    int m_nThirdImage = -1;
    QSize m_szImage { 0, 0 };

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* Receiver() const;
    void SendMainClick();
    void SendDropDownClick();
    void DrawDropDown(QPainter* dc);

    std::unique_ptr<LumBarButtonSytle> m_pOwnStyle;
    int m_bCreated = 0;
    int m_bKeyboardFocus = 0;
};
