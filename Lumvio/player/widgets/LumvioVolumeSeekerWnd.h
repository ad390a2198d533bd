#pragma once

#include "controls/ControlsConstants.h"
#include "controls/RavlinWnd.h"
#include "player/IVolumeSeeker.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <atomic>

class QPainter;

// The small pictures of the volume controls, the images of skin bitmap 184: the speaker,
// the knob (also the position bar's thumb), the small speaker, the muted speaker and the
// speaker at medium, low and very low volume.
namespace VolumeImages {
enum : int { Speaker = 0, Knob = 1, SmallSpeaker = 2, Muted = 3, Medium = 5, Low = 6, VeryLow = 7 };
void Draw(QPainter& dc, int image, QPoint topLeft);
}

// The horizontal volume bar of the top bar. It changes the volume only through the
// engine, which tells it (from any thread) what to show. One bar exists; GetVolumeSeeker
// reaches it (the desk-bar strip reads its volume).
class LumvioVolumeSeekerWnd : public QWidget, public IVolumeSeeker {
    Q_OBJECT
public:
    explicit LumvioVolumeSeekerWnd(QWidget* parent = nullptr);
    ~LumvioVolumeSeekerWnd() override;

    static LumvioVolumeSeekerWnd* GetVolumeSeeker() { return s_pInstance; }

    void VolumeUp(int step);
    void VolumeDown(int step);
    // IVolumeSeeker: any thread; stores the values and asks for a repaint.
    void ShowVolume(int volume, int muted) override;
    void SetBackground(const QList<COLORREF>& colours);

    int GetVolume() const { return m_nVolume.load(); }
    int IsMuted() const { return m_bMuted.load(); }
    QRect GetTrackRect() const { return m_rcTrack; }
    QRect GetKnobRect() const;
    QRect GetMuteRect() const;
    // Repaints asked for by ShowVolume (tests).
    int GetShowRepaints() const { return m_nShowRepaints.load(); }

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    int Level() const;
    void ApplyVolume(int volume);
    void SetVolumeFromX(int x);

    static inline LumvioVolumeSeekerWnd* s_pInstance = nullptr;

    std::atomic<int> m_nVolume { 100 };
    std::atomic<int> m_bMuted { 0 };
    std::atomic<int> m_nShowRepaints { 0 };
    bool m_bDragging = false;
    QRect m_rcTrack;
    QList<COLORREF> m_aBackground;
};

// The vertical volume slider that pops up over the desk-bar strip's volume icon: a
// frameless top-most tool window whose outline bevels the two corners away from the
// strip. One popup exists; the strip creates and destroys it.
class CPopupVolumeAdjustmentWnd : public QWidget, public RavlinWnd {
    Q_OBJECT
public:
    static CPopupVolumeAdjustmentWnd* CreatePopup(QWidget* owner);
    static CPopupVolumeAdjustmentWnd* GetPopup() { return s_pInstance; }
    ~CPopupVolumeAdjustmentWnd() override;

    void SetOrientation(bool opensAbove);
    void ShowPopup();
    // Shows the popup over the icon's screen rectangle: below it when the screen leaves
    // 80 pixels there, else above.
    void ShowOver(const QRect& iconOnScreen);
    void HideIfCursorOutside();
    bool IsPointerInside() const { return m_bPointerInside; }
    bool IsClosed() const { return m_bClosed; }
    bool OpensAbove() const { return m_bOpensAbove; }
    int GetVolume() const { return m_nVolume; }
    QRect GetTrackRect() const { return m_rcTrack; }

signals:
    // The pointer came over the popup: the strip's icon stops being hot.
    void PointerEntered();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    explicit CPopupVolumeAdjustmentWnd(QWidget* owner);
    QRect KnobRect() const;
    void SetVolumeFromY(int y);

    static inline CPopupVolumeAdjustmentWnd* s_pInstance = nullptr;

    QPointer<QWidget> m_pOwner;
    int m_nVolume = 100;
    bool m_bDragging = false;
    bool m_bPointerInside = false;
    bool m_bClosed = true;
    bool m_bOpensAbove = false;
    QRect m_rcTrack;
};
