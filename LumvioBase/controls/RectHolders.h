#pragma once

#include "LumvioBaseExport.h"
#include "controls/DrawingTools.h"

#include <QPainter>
#include <QRect>
#include <QWidget>

// Rectangles filled once from a painter's clip box, a window's client area or a window's
// outer frame.
class LUMVIOBASE_EXPORT CClipRect : public QRect {
public:
    explicit CClipRect(QPainter* painter)
        : QRect(DrawingTools::ClipBox(painter))
    {
    }
    virtual ~CClipRect() = default;
};

class LUMVIOBASE_EXPORT CClientRect : public QRect {
public:
    explicit CClientRect(const QWidget* window)
        : QRect(window ? window->rect() : QRect())
    {
    }
    virtual ~CClientRect() = default;
};

class LUMVIOBASE_EXPORT CWindowRect : public QRect {
public:
    explicit CWindowRect(const QWidget* window)
        : QRect(window ? window->frameGeometry() : QRect())
    {
    }
    virtual ~CWindowRect() = default;
};
