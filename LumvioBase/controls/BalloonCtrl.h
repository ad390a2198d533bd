#pragma once

#include "LumvioBaseExport.h"
#include "controls/ControlsConstants.h"
#include "controls/FontCtrl.h"

#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QPolygon>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QWidget>

class QPainter;

// A popup shaped like a speech balloon: a rounded body with a tail whose tip lies on an
// anchor point, a title line with an optional close box, and word-wrapped content. It
// can close itself after a timeout, open a web link when clicked and delete itself when
// closed. It keeps to the available area of the screen that holds the anchor and never
// takes the focus.
class LUMVIOBASE_EXPORT BalloonCtrl : public QWidget {
    Q_OBJECT
public:
    enum BALLOON_QUADRANT : int {
        BQ_TOPRIGHT = 0,
        BQ_TOPLEFT = 1,
        BQ_BOTTOMRIGHT = 2,
        BQ_BOTTOMLEFT = 3
    };
    static const int nTIP_TAIL;
    static const int nTIP_MARGIN;

    BalloonCtrl();
    ~BalloonCtrl() override;

    // A self-deleting balloon; null (and nothing left behind) when it cannot be shown.
    static BalloonCtrl* LaunchBalloon(const QString& title, const QString& content, QPoint anchor,
        int unused, unsigned options, QWidget* parent, const QString& link, unsigned timeout);
    // 1 when the balloon is shown. Fails without a parent window or a main window to
    // own it.
    int Create(const QString& title, const QString& content, QPoint anchor, unsigned options,
        QWidget* parent, const QString& link, unsigned timeout);

    void SetTitleFont(
        const QString& face, int size, int bold, int italic, int underline, COLORREF colour);
    void SetContentFont(
        const QString& face, int size, int bold, int italic, int underline, COLORREF colour);
    void SetTitle(const QString& title);
    void SetContent(const QString& content);
    // The point is in the window's coordinates, or global when there is no window.
    void SetAnchorPoint(QPoint point, QWidget* window = nullptr);
    void SetForegroundColor(COLORREF colour);
    void SetBackgroundColor(COLORREF colour);
    void SetURL(const QString& link) { m_sLink = link; }
    // The close box shows image 0 of the list; the list is not owned.
    void SetImageList(const QList<QPixmap>* imageList) { m_pImageList = imageList; }
    // The image of the close-box list shown at the header's left; -1 for none.
    void SetHeaderIcon(int index);
    void SetCallback(QWidget* window, unsigned message);
    void SetMaxBalloonWidth(int width) { m_nMaxWidth = width; }
    void SetMouseMoveTolerance(int tolerance) { m_nMouseMoveTolerance = tolerance; }
    void SetTimeout(unsigned milliseconds);

    QPoint GetAnchorPoint() const;
    QRect GetScreenBounds();
    BALLOON_QUADRANT GetBalloonQuadrant();
    QSize CalcHeaderSize();
    QSize CalcContentSize();
    QSize CalcClientSize();
    QSize CalcWindowSize();
    void PositionWindow();
    void ShowBalloon();
    void HideBalloon();
    // The area inside the frame and tail, in the balloon's coordinates.
    QRect ClientRect() const;

    const QList<QPixmap>* m_pImageList = nullptr;
    int m_nHeaderIcon = -1;
    int m_nCloseBoxImage = 0;
    int m_nMaxWidth = BALLOON_DEFAULT_MAX_WIDTH;
    int m_bFontsPrepared = 0;
    FontCtrl m_TitleFont;
    FontCtrl m_ContentFont;
    QRect m_rcCloseBox;
    unsigned m_nMouseState = 0;
    QPointer<QWidget> m_pCallbackWnd;
    unsigned m_nCallbackMessage = 0;
    unsigned m_nOptions = 0;
    unsigned m_nTimeout = 0;
    int m_nTimerId = 0;
    QString m_sTitle;
    QString m_sContent;
    QString m_sLink;
    QPointer<QWidget> m_pAnchorWnd;
    QPoint m_ptAnchor;
    COLORREF m_crBackground = 0;
    COLORREF m_crForeground = 0;
    QRect m_rcBounds;
    QRegion m_rgnComplete;
    int m_nMouseMoveTolerance = BALLOON_DEFAULT_MOVE_TOLERANCE;
    // The tail's base point, tip and second base point, in the balloon's coordinates.
    QPolygon m_ptTail;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    virtual void DrawNonClientArea(QPainter* dc);
    virtual void DrawClientArea(QPainter* dc);
    virtual QSize DrawHeader(QPainter* dc, int draw);
    virtual QSize DrawContent(QPainter* dc, int top, int draw);

private:
    void PrepareFonts();
    void ChangeFont(FontCtrl* font, const QString& face, int size, int bold, int italic,
        int underline, COLORREF colour);
    void Reposition();
    void StartTimeout();
    void KillTimeout();
    void OpenLink();
    const QPixmap* HeaderIcon() const;

    int m_bCreated = 0;
    int m_bClosing = 0;
};
