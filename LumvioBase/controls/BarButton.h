#pragma once

#include "LumvioBaseExport.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

// A plain description of one button of a bar.
class LUMVIOBASE_EXPORT BarButton {
public:
    BarButton() = default;
    BarButton(const BarButton& other) = default;
    BarButton& operator=(const BarButton& other) = default;

    bool IsDropDownMenuAvailable() const { return m_nDropDownMenuID != -1 || m_bDropDown; }
    // Marks the button enabled or disabled and repaints its rectangle in the owner.
    void EnableButton(int enable);

    int m_nFirst = 0;
    QPointer<QWidget> m_pOwnerWnd;
    int m_nSecond = 0;
    int m_nThird = 0;
    int m_nFourth = 0;
    QString m_sText;
    QString m_sSecondText;
    int m_nFifth = 0;
    int m_aValues[7] = { -1, -1, -1, -1, -1, -1, -1 };
    int m_nDropDownMenuID = -1;
    int m_bDropDown = 0;
    int m_bDisabled = 0;
    int m_nSixth = 1;
    int m_aZeros[7] = { 0, 0, 0, 0, 0, 0, 0 };
    QRect m_rcButton;
    QRect m_rcSecond;
    QRect m_rcThird;
    QRect m_rcFourth;
    int m_nLast = -1;
};
