/*
 * Hands the newest picture from a producing thread to a window under one mutex. An atomic flag
 * keeps further pictures from being announced until FrameTaken clears it.
 */
#include "player/PlayerVideoFrame.h"

#include "platform/ThreadMessage.h"

void PlayerVideoFrame::SetWindow(QObject* window, unsigned message)
{
    QMutexLocker locker(&m_lock);
    m_pWindow = window;
    m_nMessage = message;
}

void PlayerVideoFrame::SetFrame(const QImage& image)
{
    QPointer<QObject> window;
    unsigned message = 0;
    {
        QMutexLocker locker(&m_lock);
        m_image = image;
        window = m_pWindow;
        message = m_nMessage;
    }
    // The window is tested first, so without one the flag stays false and a later picture can
    // still be announced. Posting happens after the lock is released.
    if (window && !m_bAnnounced.exchange(true))
        PostWindowMessage(window, message);
}

QImage PlayerVideoFrame::GetFrame() const
{
    QMutexLocker locker(&m_lock);
    return m_image;
}

void PlayerVideoFrame::Clear()
{
    QMutexLocker locker(&m_lock);
    m_image = QImage();
}

void PlayerVideoFrame::SetPictureRect(const QRect& rect)
{
    QMutexLocker locker(&m_lock);
    m_rcPicture = rect;
}

QRect PlayerVideoFrame::GetPictureRect() const
{
    QMutexLocker locker(&m_lock);
    return m_rcPicture;
}
