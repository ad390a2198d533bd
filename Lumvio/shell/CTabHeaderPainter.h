#pragma once

#include "controls/ControlsConstants.h"

#include <QList>
#include <array>

class QPainter;

// The header band of a main tab: one line per pixel row in a colour of the skin, and a
// dotted grip at the left. Every main tab window takes it as its second base and calls
// LoadColours when its window is created.
class CTabHeaderPainter {
public:
    // Rows of the header band that have a colour of their own.
    static constexpr int HeaderRows = 31;
    // The skin bitmap whose column 0 holds the default header colours, one per row.
    static constexpr unsigned HeaderBitmap = 179;

    CTabHeaderPainter() = default;
    virtual ~CTabHeaderPainter() = default;
    CTabHeaderPainter(const CTabHeaderPainter&) = delete;
    CTabHeaderPainter& operator=(const CTabHeaderPainter&) = delete;

    // Appends the colours of rows first .. end-1 to the background list (which it does
    // not empty first) and returns end, or first when first is not below end. Rows
    // outside the stored colours add nothing.
    virtual int AddColours(int first, int end);
    // Reads the header colours from the skin; a tab may read its own. Without the bitmap
    // the colours stay unset.
    virtual void LoadColours();

    // Rows top .. bottom-1 as lines from left to right (at most HeaderRows of them), and
    // the grip.
    void PaintHeader(QPainter* dc, int left, int top, int right, int bottom) const;
    // The dotted grip at column x, and on request the separator lines left of it.
    static void DrawGrip(QPainter* dc, int x, int top, int right, int bottom, int withSeparator);

    bool HasHeaderColours() const { return m_bHeaderColours; }
    COLORREF GetHeaderColour(int row) const;
    // The colours a tab hands to its own buttons so that they continue the band.
    const QList<COLORREF>& GetBackgroundColours() const { return m_aBackground; }

protected:
    std::array<COLORREF, HeaderRows> m_aHeaderColours {};
    bool m_bHeaderColours = false;
    QList<COLORREF> m_aBackground;
};
