#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QDropEvent;
class QMimeData;
class QWidget;

// What a window that owns a link drop target does with a drop.
class ILinkDropOwner {
public:
    virtual ~ILinkDropOwner() = default;
    // Dropped text that passed the test: the owner posts WM_DROPPED_LINK to itself, so
    // the work runs after the drop has returned.
    virtual void PostDroppedLink(const QString& text) = 0;
    // Local files dropped from outside, in the order the drag lists them; ctrl when Ctrl
    // was held at the drop.
    virtual void OnDropFiles(const QStringList& paths, bool ctrl) = 0;
};

// Takes what other programs drop on its window (the main window's frame manager, the
// desk bar): an event filter on the window, which accepts drops once registered. A drag
// whose URLs are all local files takes the file road (at least one regular file that is
// not an image is needed to accept it). Anything else is looked at as text (or, without
// text, the drag's one URL): it is accepted when the frame manager's dropped-link test
// takes it (LumvioFrameManager::ClassifyDroppedLink) and handed over whole, query
// included. Drops are copies: the program that offered the text keeps it.
class CLinkDropTarget : public QObject {
    Q_OBJECT
public:
    explicit CLinkDropTarget(QObject* parent = nullptr);
    ~CLinkDropTarget() override;

    // The owner the drop goes to; the frame manager's is asked first.
    void SetFrameManagerOwner(ILinkDropOwner* owner) { m_pFrameManagerOwner = owner; }
    void SetDeskbarOwner(ILinkDropOwner* owner) { m_pDeskbarOwner = owner; }
    // Makes the window accept drops and watches its drag events.
    void Register(QWidget* window);

    // The local files of a drag whose URLs are all local files, else empty.
    static QStringList LocalFiles(const QMimeData* data);
    // The text a drag offers: its text, else its only URL; empty when neither.
    static QString DroppedText(const QMimeData* data);
    // Whether the drag may be dropped here.
    static bool Accepts(const QMimeData* data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // True when the drag is accepted (the event is accepted as a copy), else ignored.
    bool OnDragEnterOrOver(QDropEvent* event);
    void OnDrop(QDropEvent* event);
    ILinkDropOwner* Owner() const;

    QPointer<QWidget> m_pWindow;
    ILinkDropOwner* m_pFrameManagerOwner = nullptr;
    ILinkDropOwner* m_pDeskbarOwner = nullptr;
};
