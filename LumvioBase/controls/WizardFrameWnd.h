#pragma once

#include "LumvioBaseExport.h"

#include <QFont>
#include <QList>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QWidget>

class WizardManager;

// The wizard's header band and page area: paints the active page's bitmap and header
// lines (in the largest font up to 10 points whose lines fit the band) and parents the
// page windows.
class LUMVIOBASE_EXPORT WizardFrameWnd : public QWidget {
    Q_OBJECT
public:
    // Where the header lines go and in what font.
    struct HeaderLayout {
        int m_nPoints = 0;
        QFont m_font;
        QList<QRect> m_aLines;
    };

    explicit WizardFrameWnd(WizardManager* manager, QWidget* parent = nullptr);
    ~WizardFrameWnd() override;

    // Sets the frame, header and page rectangles from the frame rectangle.
    void SetFrameRect(const QRect& frame);
    void ClearHeader();
    // The header lines' font and rectangles for a device of the given vertical
    // resolution; empty lines when there are none.
    HeaderLayout LayoutHeader(int dotsPerInchY, int bitmapWidth) const;

    QSize m_szHeader;
    QSize m_szPagePanel;
    WizardManager* m_pWizardManager = nullptr;
    QRect m_rcPage;
    QRect m_rcHeader;
    QRect m_rcFrame;
    QStringList m_aHeaderStrings;
    unsigned m_nHeaderBGImage = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
};
