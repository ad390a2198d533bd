#pragma once

#include "LumvioBaseExport.h"
#include "controls/ControlsConstants.h"

// The look of bar buttons, which one owner may share among many of them. Every colour is
// a grey level (its red byte) tinted to the hue and saturation of the button's state.
struct LUMVIOBASE_EXPORT LumBarButtonSytle {
    COLORREF m_crFaceTop = 0xFFFFFF;
    COLORREF m_crFaceBottom = 0xB8B8B8;
    COLORREF m_crFaceBottomPressed = 0xAAAAAA;
    // Nonzero: the face is two bands, the upper one ending in this colour.
    COLORREF m_crUpperBandEnd = 0;
    COLORREF m_crBandLine = 0;
    COLORREF m_crLowerBandStart = 0;
    COLORREF m_crContour = 0xD6D6D6;
    COLORREF m_crContourBottom = 0xF2F2F2;
    COLORREF m_crCornerA = 0xD9D9D9;
    COLORREF m_crCornerB = 0xCBCBCB;
    COLORREF m_crCornerC = 0xDDDDDD;
    COLORREF m_crCornerD = 0xE1E1E1;
    COLORREF m_crCornerE = 0xEFEFEF;
    COLORREF m_crCornerF = 0xCDCDCD;
    COLORREF m_crText = 0x565656;
    COLORREF m_crSecondText = 0x666666;
    int m_nImageMargin = 5;
    int m_nTextMargin = 5;
    // Width of the drop-down hit area and room around the drop-down part.
    int m_nDropDownMargin = 0;
    int m_nOuterMargin = 3;
    float m_fNormalHue = 216.5625f;
    float m_fNormalSaturation = 248.0f / 255.0f;
    float m_fHotHue = 210.9375f;
    float m_fHotSaturation = 1.0f;
    float m_fDisabledHue = 216.5625f;
    float m_fDisabledSaturation = 0.4f;
};
