#pragma once

#include "controls/ControlsConstants.h"
#include "platform/ThreadMessage.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <functional>

namespace Controls2 {

// A window that records every message sent or posted to it; a test may act inside the
// handler (while a button still waits for the send to return).
class MessageCatcher : public QWidget {
public:
    struct Message {
        unsigned message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        QRect rect; // a copy of a rectangle that lParam points at, when one was expected
    };

    using QWidget::QWidget;

    QList<Message> messages;
    // Messages whose lParam points at a QRect.
    QList<unsigned> rectMessages;
    std::function<void(const Message&)> onMessage;

    int Count(unsigned message) const
    {
        int count = 0;
        for (const Message& m : messages)
            count += m.message == message ? 1 : 0;
        return count;
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != ThreadMessageEvent::EventType())
            return QWidget::event(e);
        auto* msg = static_cast<ThreadMessageEvent*>(e);
        Message m { msg->message(), msg->wParam(), msg->lParam(), QRect() };
        if (rectMessages.contains(m.message) && m.lParam)
            m.rect = *reinterpret_cast<const QRect*>(m.lParam);
        messages.append(m);
        if (onMessage)
            onMessage(m);
        return true;
    }
};

inline QRgb Rgb(COLORREF colour)
{
    return qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// A colour that no control paints: pixels a control leaves alone keep it.
constexpr QRgb Backdrop = 0xFF123456;

// The widget as it paints itself over the backdrop, at the given pixel ratio; pixels
// outside its mask and pixels it does not paint keep the backdrop.
inline QImage Render(QWidget* widget, qreal ratio = 1)
{
    QImage image(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Backdrop);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    image.setDevicePixelRatio(1);
    return image.convertToFormat(QImage::Format_RGB32);
}

// True when the ratio 2 picture is the ratio 1 picture with every pixel doubled.
inline bool DoublesExactly(QWidget* widget)
{
    const QImage single = Render(widget, 1);
    const QImage doubled = Render(widget, 2);
    if (doubled.size() != single.size() * 2)
        return false;
    for (int y = 0; y < doubled.height(); ++y) {
        for (int x = 0; x < doubled.width(); ++x) {
            if (doubled.pixel(x, y) != single.pixel(x / 2, y / 2))
                return false;
        }
    }
    return true;
}

// Images of one solid colour each, as an image list holds them.
inline QList<QPixmap> SolidImages(const QList<QRgb>& colours, QSize size)
{
    QList<QPixmap> images;
    for (QRgb colour : colours) {
        QPixmap pixmap(size);
        pixmap.fill(QColor::fromRgb(colour));
        images.append(pixmap);
    }
    return images;
}

inline void SendMouse(QWidget* widget, QEvent::Type type, QPoint point,
    Qt::MouseButton button = Qt::LeftButton, Qt::MouseButtons buttons = Qt::NoButton)
{
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
        buttons |= button;
    if (type == QEvent::MouseMove)
        button = Qt::NoButton;
    QMouseEvent event(
        type, QPointF(point), QPointF(widget->mapToGlobal(point)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

inline void Press(QWidget* widget, QPoint point)
{
    SendMouse(widget, QEvent::MouseButtonPress, point);
}
inline void Release(QWidget* widget, QPoint point)
{
    SendMouse(widget, QEvent::MouseButtonRelease, point);
}
inline void Move(QWidget* widget, QPoint point, Qt::MouseButtons buttons = Qt::NoButton)
{
    SendMouse(widget, QEvent::MouseMove, point, Qt::NoButton, buttons);
}
inline void Click(QWidget* widget, QPoint point)
{
    Press(widget, point);
    Release(widget, point);
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

}
