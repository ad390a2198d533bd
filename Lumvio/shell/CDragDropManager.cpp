/*
 * Runs drags between registered windows from an application-wide event filter. A left press on a
 * source is remembered, a move far enough from it asks the source for permission, and from then on
 * moves and the release are turned into messages to the widget under the pointer. One state
 * variable drives this, and SetDragState keeps the override cursor and the source pointers in step
 * with it. Message handlers run in the middle of these methods and may destroy windows or end the
 * drag, so state and guarded pointers are checked again after a send.
 */
#include "shell/CDragDropManager.h"

#include "platform/SentMessage.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyleHints>

namespace {

// The drop cursor: the arrow with a small box below it, drawn for Lumvio.
QCursor DrawDropCursor()
{
    QPixmap image(32, 32);
    image.fill(Qt::transparent);
    QPainter dc(&image);
    dc.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    arrow.moveTo(1, 1);
    arrow.lineTo(1, 17);
    arrow.lineTo(5, 13);
    arrow.lineTo(8, 20);
    arrow.lineTo(10, 19);
    arrow.lineTo(7, 12);
    arrow.lineTo(12, 12);
    arrow.closeSubpath();
    dc.setPen(QPen(Qt::black, 1));
    dc.setBrush(Qt::white);
    dc.drawPath(arrow);
    // The box covers x 12 to 23 and y 18 to 26, so the two text lines run at y 21 from x 14 to 21
    // and at y 24 from x 14 to 18.
    const QRect box(12, 18, 12, 9);
    dc.setBrush(QColor(0xF5, 0xCE, 0xBB));
    dc.drawRect(box);
    dc.drawLine(box.left() + 2, box.top() + 3, box.right() - 2, box.top() + 3);
    dc.drawLine(box.left() + 2, box.top() + 6, box.right() - 5, box.top() + 6);
    // Painting has to end before the pixmap is handed to the cursor.
    dc.end();
    // The hot spot (1, 1) is the tip of the arrow path.
    return QCursor(image, 1, 1);
}

// Guarded, because the application object owns the manager and deletes it; the pointer then reads
// as null instead of dangling.
QPointer<CDragDropManager> g_pDragDropManager;

} // namespace

CDragDropManager::CDragDropManager(QObject* parent)
    : QObject(parent)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

// When the application deletes the manager as its child, instance() is already null and both steps
// are skipped. They matter for a manager that goes earlier, which must not leave its cursor on the
// override stack.
CDragDropManager::~CDragDropManager()
{
    if (m_bCursorPushed && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

// Returns null while there is no application object.
CDragDropManager* CDragDropManager::GetDragDropManager()
{
    if (!g_pDragDropManager && QCoreApplication::instance())
        g_pDragDropManager = new CDragDropManager(QCoreApplication::instance());
    return g_pDragDropManager;
}

void CDragDropManager::Initialize(QWidget* mainWindow)
{
    m_pMainWnd = mainWindow;
    LoadCursors();
}

void CDragDropManager::LoadCursors()
{
    if (m_bCursorsLoaded)
        return;
    m_DropCursor = DrawDropCursor();
    m_NoDropCursor = QCursor(Qt::ForbiddenCursor);
    m_bCursorsLoaded = true;
}

void CDragDropManager::AddWindow(QWidget* window, int flags)
{
    if (!window)
        return;
    // Connected only at the first registration: a second call for the same window just replaces
    // its flags, and a second connection would run OnWindowDestroyed twice.
    if (!m_mWindows.contains(window))
        connect(
            window, &QObject::destroyed, this, [this](QObject* gone) { OnWindowDestroyed(gone); });
    m_mWindows.insert(window, flags);
}

// An unregistered or null window gives 0, so it is neither source nor target. The cast only fits
// the key type of the map; the window is not changed.
int CDragDropManager::GetWindowFlags(const QWidget* window) const
{
    return m_mWindows.value(const_cast<QWidget*>(window), 0);
}

void CDragDropManager::OnWindowDestroyed(QObject* window)
{
    // Removed before any abort is sent, so that SendAbortToAll does not reach the window being
    // destroyed.
    m_mWindows.remove(window);
    if (m_nState == STATE_IDLE)
        return;
    // The drag cannot go on without its source, nor drop into a window that is gone.
    const bool ofTheDrag
        = window == m_pSourceObject || window == m_pTargetObject || m_pSourceWnd.isNull();
    if (!ofTheDrag)
        return;
    // Read before the reset below. A mere press ends silently, as no window has been told of a
    // drag yet.
    const bool wasDragging = m_nState == STATE_DRAGGING;
    SetDragState(STATE_IDLE);
    if (wasDragging)
        SendAbortToAll();
}

void CDragDropManager::SetDragState(int state)
{
    if (state == m_nState)
        return;
    // The press's implicit grab stands for the capture: the source keeps the pointer
    // until the button goes up, so there is nothing to take or give back here.
    if (state == STATE_DRAGGING) {
        LoadCursors();
        // Override cursors form a stack, so the flag keeps one push matched by one restore.
        if (!m_bCursorPushed) {
            QGuiApplication::setOverrideCursor(m_NoDropCursor);
            m_bCursorPushed = true;
        }
    } else if (state == STATE_IDLE) {
        if (m_bCursorPushed) {
            QGuiApplication::restoreOverrideCursor();
            m_bCursorPushed = false;
        }
        // m_Info is left as it is: OnLButtonUp goes idle first and still reads the target from it.
        m_pSourceWnd.clear();
        m_pSourceObject = nullptr;
        m_pTargetObject = nullptr;
    }
    m_nState = state;
}

void CDragDropManager::SetCursor(const QCursor& cursor)
{
    if (m_bCursorPushed)
        QGuiApplication::changeOverrideCursor(cursor);
}

bool CDragDropManager::eventFilter(QObject* watched, QEvent* event)
{
    return PreTranslateMessage(watched, event) || QObject::eventFilter(watched, event);
}

bool CDragDropManager::PreTranslateMessage(QObject* receiver, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        break;
    case QEvent::KeyPress:
        // Only Escape during a drag matters. Keys also reach objects being torn down (a
        // web view hands the focus on from its destructor), which are not looked at then.
        if (m_nState == STATE_IDLE)
            return false;
        break;
    default:
        return false;
    }
    // Qt also passes mouse events to the QWindow behind a widget; those are let through here.
    if (!receiver->isWidgetType())
        return false;
    auto* window = static_cast<QWidget*>(receiver);
    // The receiver itself must be registered; a child of a registered source does not count.
    if (!IsDragSource(window))
        return false;
    if (event->type() == QEvent::KeyPress) {
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape || m_nState == STATE_IDLE)
            return false;
        // Sent before the state is reset, so the main window's handler still finds the drag under
        // way.
        SendWindowMessageForResult(m_pMainWnd, WM_DD_DRAGABORT);
        SetDragState(STATE_IDLE);
        return true;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return mouse->button() == Qt::LeftButton && OnLButtonDown(window, mouse);
    case QEvent::MouseMove:
        return OnMouseMove(window, mouse);
    default:
        return mouse->button() == Qt::LeftButton && OnLButtonUp(window, mouse);
    }
}

bool CDragDropManager::OnLButtonDown(QWidget* window, QMouseEvent* event)
{
    // A press left over from a drag that never saw its release starts afresh.
    SetDragState(STATE_IDLE);
    // Set after the reset above, which would clear both pointers again when it ends an older drag.
    m_pSourceWnd = window;
    m_pSourceObject = window;
    m_ptPress = event->position().toPoint();
    m_ptPressGlobal = event->globalPosition().toPoint();
    SetDragState(STATE_PRESSED);
    // The press goes on to the window as usual: a click selects.
    return false;
}

bool CDragDropManager::OnMouseMove(QWidget*, QMouseEvent* event)
{
    return OnMouseMoveAt(event->globalPosition().toPoint());
}

bool CDragDropManager::OnMouseMoveAt(const QPoint& globalPoint)
{
    if (m_nState == STATE_IDLE)
        return false;
    if (m_pSourceWnd.isNull()) {
        SetDragState(STATE_IDLE);
        return false;
    }
    if (m_nState == STATE_PRESSED) {
        const QPoint moved = globalPoint - m_ptPressGlobal;
        const int distance = QGuiApplication::styleHints()->startDragDistance();
        if (qAbs(moved.x()) < distance && qAbs(moved.y()) <= distance)
            return true;
        m_Info.m_pSource = m_pSourceWnd;
        m_Info.m_pTarget.clear();
        m_Info.m_ptPoint = m_ptPress;
        const LRESULT start = SendWindowMessageForResult(
            m_pSourceWnd, WM_DD_DRAGENTER, 0, reinterpret_cast<LPARAM>(&m_Info));
        // The source's handler may have destroyed the source or gone idle through SetDragState;
        // either way the pointer is null and no drag starts.
        if (start && !m_pSourceWnd.isNull()) {
            SetDragState(STATE_DRAGGING);
            // Runs once more in the dragging state, so the widget under the pointer is asked and
            // the cursor set without waiting for another move.
            OnMouseMoveAt(globalPoint);
        } else {
            SetDragState(STATE_IDLE);
        }
        return true;
    }

    // Null when the pointer is over none of the program's widgets; no message is sent then and the
    // no-drop cursor shows.
    QWidget* target = QApplication::widgetAt(globalPoint);
    m_Info.m_pSource = m_pSourceWnd;
    m_Info.m_pTarget = target;
    m_pTargetObject = target;
    if (target) {
        m_Info.m_ptPoint = target->mapFromGlobal(globalPoint);
        const LRESULT answer = SendWindowMessageForResult(
            target, WM_DD_DRAGOVER, 0, reinterpret_cast<LPARAM>(&m_Info));
        if (m_nState != STATE_DRAGGING)
            return true; // the target ended the drag while it answered
        if (!answer) {
            SetCursor(m_NoDropCursor);
            return true;
        }
    }
    // Reads the target through the guarded pointer, since the handler may have destroyed it. The
    // drop cursor needs both a nonzero answer and the target flag.
    SetCursor(IsDropTarget(m_Info.m_pTarget) ? m_DropCursor : m_NoDropCursor);
    return true;
}

bool CDragDropManager::OnLButtonUp(QWidget*, QMouseEvent* event)
{
    // A press that never became a drag: the release goes on to the window and completes the click.
    if (m_nState != STATE_DRAGGING) {
        SetDragState(STATE_IDLE);
        return false;
    }
    // Idle before the message goes out, so the drop handler runs with the normal cursor back and
    // IsDragging() at 0.
    SetDragState(STATE_IDLE);
    QWidget* target = m_Info.m_pTarget;
    // The target is the one of the last move, null if destroyed since. Only its flag decides here;
    // its last answer to WM_DD_DRAGOVER is not consulted.
    if (!target || !IsDropTarget(target)) {
        SendAbortToAll();
        return true;
    }
    m_Info.m_ptPoint = target->mapFromGlobal(event->globalPosition().toPoint());
    SendWindowMessageForResult(target, WM_DD_DRAGDROP, 0, reinterpret_cast<LPARAM>(&m_Info));
    return true;
}

// Goes to sources and targets alike, whatever their flags. The loop runs over a copy because a
// window destroyed by a handler is taken out of m_mWindows at once.
void CDragDropManager::SendAbortToAll()
{
    // A receiver may destroy windows while it handles the message: each is looked up
    // again before it is sent to.
    QList<QPointer<QObject>> windows;
    for (auto it = m_mWindows.cbegin(); it != m_mWindows.cend(); ++it)
        windows.append(it.key());
    for (const QPointer<QObject>& window : std::as_const(windows)) {
        if (!window.isNull())
            SendWindowMessageForResult(window, WM_DD_DRAGABORT);
    }
}
