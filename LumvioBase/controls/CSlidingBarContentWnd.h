#pragma once

#include "LumvioBaseExport.h"

#include <QRect>
#include <QWidget>

// The base of what a sliding bar shows; reports the length it would like to have.
class LUMVIOBASE_EXPORT CSlidingBarContentWnd : public QWidget {
    Q_OBJECT
public:
    explicit CSlidingBarContentWnd(QWidget* parent = nullptr);
    ~CSlidingBarContentWnd() override;

    virtual void LaunchMoreOptions(QRect) { }
    // The content's natural length in pixels.
    virtual int GetBarContentSize() { return 0; }
};
