#pragma once

#include "LumvioBaseExport.h"
#include "controls/FontCtrl.h"

#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>

// A few lines of text in a light-yellow box near a screen point, shown once the pointer
// has rested 300 ms over the owner window. It never takes the focus and goes with its
// owner, or when closed.
class LUMVIOBASE_EXPORT CRavlinTooltip : public QWidget {
    Q_OBJECT
public:
    // Made hidden; with manual 0 the hover timer starts at once.
    static CRavlinTooltip* CreateRavlinTooltip(QPoint position, int manual, QWidget* owner);
    ~CRavlinTooltip() override;

    void AddTooltipLine(const QString& text);
    // A new item hides the tooltip, drops its lines and starts the hover timer (1); the
    // current item again changes nothing (0); null hides it and forgets the item (1).
    int ResetTooltip(const void* item);
    int IsTooltipSet() const { return m_bTooltipSet; }
    // Sizes and places the window for the current lines, keeping it on the screen that
    // holds the position.
    void CalcDimensions();

    QStringList m_aLines;
    int m_bDimensionsSet = 0;
    int m_bManual = 0;
    int m_bTooltipSet = 0;
    FontCtrl m_Font;
    QPoint m_ptPosition;
    const void* m_pCurrentItem = nullptr;
    int m_nTimerID = 0;
    QPointer<QWidget> m_pOwner;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    CRavlinTooltip(QPoint position, int manual, QWidget* owner);
    int OnCreate();
    void StartHoverTimer();
    void KillHoverTimer();
};
