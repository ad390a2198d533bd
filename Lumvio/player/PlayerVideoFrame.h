#pragma once

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QPointer>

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

private:
    mutable QMutex m_lock;
    QImage m_image;
    QPointer<QObject> m_pWindow;
    unsigned m_nMessage = 0;
    std::atomic<bool> m_bAnnounced { false };
};
