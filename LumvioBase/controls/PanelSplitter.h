#pragma once

#include "LumvioBaseExport.h"
#include "controls/ControlsConstants.h"
#include "framework/IPanel.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QPainter;

// Two panels stacked (first above second, horizontal bar) or side by side (first left of
// second, vertical bar). Dragging the bar changes their shares; the two expansion buttons
// on the bar hide one panel completely and bring it back. The owner reads the first
// panel's share with GetFirstPanelSizeRatio to keep it as a setting, and gives the panels
// back with ReleaseSplitterPanels before the splitter goes (otherwise the splitter
// deletes them).
class LUMVIOBASE_EXPORT PanelSplitter : public QWidget, public IPanel {
    Q_OBJECT
public:
    PanelSplitter();
    ~PanelSplitter() override;

    // Makes the splitter a visible child of the parent with the control id.
    int Create(const QRect& rect, QWidget* parent, int id);
    // Either may be null (that place stays as it is).
    void SetSplittedPanels(QWidget* first, QWidget* second);
    void ReleaseSplitterPanels();
    void SetSplitterHorizontal(int horizontal) { m_bHorizontal = horizontal; }
    double GetFirstPanelSizeRatio() const;
    void FullHidePanel(QWidget* panel, int withBar);
    void RestoreHidenPanel(int reset);
    void SetPanelSize(int size, int forFirst, int apply);
    void SetSplitterRect(int left, int top, int right, int bottom, int save);
    void StartResizeTrack(const QPoint& point);
    void ResizeTrack(const QPoint& point);
    void EndTrack();
    void DrawExpantionsButton(
        QPainter* dc, const QRect& rect, int unused, int panelHidden, int first);
    void DrawDot(QPainter* dc, const QPoint& point);
    QPointer<QObject> GetCWnd() override;

    unsigned m_nFirstPanelSWPFlags = 0;
    unsigned m_nSecondPanelSWPFlags = 0;
    QPoint m_ptTrackStart { -1, -1 };
    QRect m_rcSplitter;
    QRect m_rcLastSplitter;
    QRect m_rcClient;
    int m_nSplitterWidth = SPLITTER_DEFAULT_WIDTH;
    int m_nFirstPanelSize = -1;
    int m_nSecondPanelSize = -1;
    double m_dFirstPanelRatio = SPLITTER_DEFAULT_RATIO;
    int m_bHorizontal = 1;
    int m_bSplitterHidden = 1;
    int m_bTracking = 0;
    int m_bExpansionButtons = 1;
    int m_bFixedPanelSize = 0;
    int m_bFirstPanelHidden = 0;
    int m_bSecondPanelHidden = 0;
    int m_bFirstButtonHover = 0;
    int m_bSecondButtonHover = 0;
    int m_bFlat = 0;
    COLORREF m_clrSplitterBorder = SPLITTER_CLR_BORDER;
    COLORREF m_clrButtonBorder = SPLITTER_CLR_BUTTON_BORDER;
    COLORREF m_clrSplitterBk = SPLITTER_CLR_BK;
    COLORREF m_clrButtonBk = SPLITTER_CLR_BUTTON_BK;
    COLORREF m_clrButtonLine1 = SPLITTER_CLR_BUTTON_LINE1;
    COLORREF m_clrButtonLine2 = SPLITTER_CLR_BUTTON_LINE2;
    COLORREF m_clrDot1 = SPLITTER_CLR_DOT1;
    COLORREF m_clrDot2 = SPLITTER_CLR_DOT2;
    COLORREF m_clrDot3 = SPLITTER_CLR_DOT3;
    COLORREF m_clrDot4 = SPLITTER_CLR_DOT4;
    QPointer<QWidget> m_pFirstPanel;
    QPointer<QWidget> m_pSecondPanel;
    QPointer<QWidget> m_pFirstPanelParent;
    QPointer<QWidget> m_pSecondPanelParent;
    QRect m_rcFirstButton;
    QRect m_rcSecondButton;
    QRect m_rcFirstPanel;
    QRect m_rcSecondPanel;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int OnCreate();
    void AdoptPanel(QWidget* panel, QPointer<QWidget>* previousParent);
    void MovePanel(QWidget* panel, const QRect& rect, unsigned flags);
    void DrawButtonSymbol(QPainter* dc, const QRect& rect, int panelHidden, int first);
    void DrawDots(QPainter* dc, const QRect& rect);
    int m_bCreated = 0;
};
