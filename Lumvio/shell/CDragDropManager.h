#pragma once

#include "platform/SentMessage.h"
#include "platform/WinMessages.h"

#include <QCursor>
#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class QKeyEvent;
class QMouseEvent;

// Records dragged between the program's own windows (episodes onto the tree or the
// playlist, tree items within the tree). The manager talks to the windows through the
// four messages below, sent as ThreadMessageEvents (SendWindowMessageForResult) with the
// address of the manager's one record in lParam and wParam 0; a window answers with
// SetSentMessageResult (the list and tree controls pass on their OnWindowMessage
// result). The record is valid only while the message is being handled: a receiver
// copies what it needs.
//
// WM_DD_DRAGENTER  to the source, the pointer moved far enough with the button down;
//                  target null, point = the press point in the source's coordinates;
//                  nonzero starts the drag, 0 leaves the mouse free.
// WM_DD_DRAGOVER   to the widget under the pointer at every move of a drag; point in its
//                  coordinates; 0 shows the no-drop cursor.
// WM_DD_DRAGDROP   to the registered drop target under the pointer at the release;
//                  point in its coordinates; the answer is ignored.
// WM_DD_DRAGABORT  to every registered window after a release elsewhere (or when a
//                  window of the drag is destroyed), to the main window on Escape;
//                  lParam 0.
constexpr unsigned WM_DD_DRAGENTER = 0xC300;
constexpr unsigned WM_DD_DRAGOVER = 0xC301;
constexpr unsigned WM_DD_DRAGDROP = 0xC302;
constexpr unsigned WM_DD_DRAGABORT = 0xC303;

// Role flags of a registered window.
enum : int {
    DRAGDROP_SOURCE = 0x1,
    DRAGDROP_TARGET = 0x2,
};

// The record the drag messages carry.
struct _struct_DRAGDROPINFO {
    // The window in which the drag started.
    QPointer<QWidget> m_pSource;
    // The widget under the pointer; null while the drag is being started.
    QPointer<QWidget> m_pTarget;
    QPoint m_ptPoint;
};

// The process-wide manager of in-process drags: an application event filter that sees
// the mouse and key events of the registered drag sources before they do. A press on a
// source is delivered as usual and remembered; moves within the start distance are
// swallowed; a move beyond it asks the source (WM_DD_DRAGENTER); while dragging, every
// move and the release go to the manager only (the source keeps Qt's implicit grab of
// the press), which tracks the widget under the pointer and sets the cursor. Escape ends
// a drag. Windows are held weakly: a destroyed one leaves the map, and a drag whose
// source or registered target is destroyed ends as an abort. GUI thread only.
class CDragDropManager : public QObject {
    Q_OBJECT
public:
    enum State : int {
        STATE_IDLE = 0,
        STATE_PRESSED = 1,
        STATE_DRAGGING = 2,
    };

    // Installs itself as the application's event filter (tests make their own).
    explicit CDragDropManager(QObject* parent = nullptr);
    ~CDragDropManager() override;
    CDragDropManager(const CDragDropManager&) = delete;
    CDragDropManager& operator=(const CDragDropManager&) = delete;

    // The program's manager, made on first use and owned by the application object.
    static CDragDropManager* GetDragDropManager();

    // The window that gets WM_DD_DRAGABORT on Escape; prepares the two cursors.
    void Initialize(QWidget* mainWindow);
    // Registers a window with its role flags (set or replaced).
    void AddWindow(QWidget* window, int flags);
    int GetWindowFlags(const QWidget* window) const;
    int IsDragSource(const QWidget* window) const
    {
        return GetWindowFlags(window) & DRAGDROP_SOURCE;
    }
    int IsDropTarget(const QWidget* window) const
    {
        return GetWindowFlags(window) & DRAGDROP_TARGET;
    }
    int IsDragging() const { return m_nState > STATE_PRESSED; }
    int GetDragState() const { return m_nState; }
    // Moves to the state: idle ends a press or a drag (a tree losing the focus does).
    void SetDragState(int state);

    // Offered every event of the GUI thread; true when it is consumed.
    bool PreTranslateMessage(QObject* receiver, QEvent* event);

    // The cursor shown over a registered drop target and the one shown elsewhere.
    const QCursor& GetDropCursor() const { return m_DropCursor; }
    const QCursor& GetNoDropCursor() const { return m_NoDropCursor; }
    // The record as the last message carried it.
    const _struct_DRAGDROPINFO& GetDragDropInfo() const { return m_Info; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    virtual bool OnLButtonDown(QWidget* window, QMouseEvent* event);
    virtual bool OnMouseMove(QWidget* window, QMouseEvent* event);
    virtual bool OnLButtonUp(QWidget* window, QMouseEvent* event);

private:
    bool OnMouseMoveAt(const QPoint& globalPoint);
    void OnWindowDestroyed(QObject* window);
    void SendAbortToAll();
    void SetCursor(const QCursor& cursor);
    void LoadCursors();

    QPointer<QWidget> m_pMainWnd;
    QHash<QObject*, int> m_mWindows;
    QCursor m_DropCursor;
    QCursor m_NoDropCursor;
    _struct_DRAGDROPINFO m_Info;
    int m_nState = STATE_IDLE;
    QPointer<QWidget> m_pSourceWnd;
    // The source and the last target, compared with a window that is being destroyed
    // (its guarded pointer may already be cleared by then); never dereferenced.
    const QObject* m_pSourceObject = nullptr;
    const QObject* m_pTargetObject = nullptr;
    // The press point in the source's coordinates, and on the screen.
    QPoint m_ptPress;
    QPoint m_ptPressGlobal;
    // An override cursor is pushed while dragging.
    bool m_bCursorPushed = false;
    bool m_bCursorsLoaded = false;
};
