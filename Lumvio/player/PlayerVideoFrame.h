#pragma once

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <atomic>

// The newest picture of a playing medium, handed from the playback instance's streaming
// thread to the window that shows it. The window owns the holder through a shared
// pointer that the instance shares, so a late picture never reaches a freed window.
class PlayerVideoFrame {
public:
    // The window is told of a new picture by the posted message (one at a time: a picture
    // that arrives before the window took the last one only replaces it).
    void SetWindow(QObject* window, unsigned message);
    void SetFrame(const QImage& image);
    QImage GetFrame() const;
    void Clear();
    // The window took the announced picture; the next one is announced again.
    void FrameTaken() { m_bAnnounced = false; }
    // Where the window paints the picture, in its own coordinates (empty without a video
    // area); the window keeps it current, any thread reads it.
    void SetPictureRect(const QRect& rect);
    QRect GetPictureRect() const;

private:
    mutable QMutex m_lock;
    QImage m_image;
    QRect m_rcPicture;
    QPointer<QObject> m_pWindow;
    unsigned m_nMessage = 0;
    std::atomic<bool> m_bAnnounced { false };
};
