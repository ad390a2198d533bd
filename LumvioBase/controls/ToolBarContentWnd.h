#pragma once

#include "LumvioBaseExport.h"
#include "controls/CSlidingBarContentWnd.h"
#include "controls/ControlsConstants.h"

#include <QList>
#include <QPixmap>
#include <QRect>
#include <QSize>

class CLumBarButton;
struct LumBarButtonSytle;
class QPainter;

// A ready-made bar content: a row of bar buttons on a gradient background. A button's
// tool tip is the string resource of its control id.
class LUMVIOBASE_EXPORT ToolBarContentWnd : public CSlidingBarContentWnd {
    Q_OBJECT
public:
    explicit ToolBarContentWnd(QWidget* parent = nullptr);
    ~ToolBarContentWnd() override;

    // Cuts the resource image ":/bitmaps/<id>.png" into icons of the given width.
    int SetIconImageList(unsigned bitmapId, QSize iconSize);
    // A new button: the first image is its normal, the second its disabled image; a
    // drop-down command other than -1 gives it a drop-down part.
    CLumBarButton* AddBarButton(unsigned id, int firstImage, const QString& text, int secondImage,
        int dropDownCommand, QWidget* responseWindow, int thirdImage);
    int GetBarContentSize() override;
    void SetBarIconDimensions(QSize size) { m_szBarIcon = size; }
    void SetBGGradientColors(COLORREF first, COLORREF second, int mirrored, int edge);
    int GetValidHeight() const;
    void SetButtonStrictHeight(int height);
    void DrawBackground(QPainter* dc);

    QList<CLumBarButton*> m_aButtons;
    QRect m_rcClient;
    int m_bLayout = 1;
    QList<QPixmap> m_IconImageList;
    QSize m_szIcon;
    LumBarButtonSytle* m_pButtonStyle = nullptr;
    int m_nVerticalMargin = TOOLBAR_VERTICAL_MARGIN;
    int m_nButtonPadding = TOOLBAR_BUTTON_PADDING;
    int m_nStrictButtonHeight = -1;
    double m_dGradientShare = TOOLBAR_GRADIENT_SHARE;
    int m_nBackgroundOffset = 0;
    QSize m_szBarIcon;
    int m_bGradientMirrored = 1;
    int m_bGradientEdge = 0;
    COLORREF m_crFirst = TOOLBAR_CLR_FIRST;
    COLORREF m_crSecond = TOOLBAR_CLR_SECOND;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
