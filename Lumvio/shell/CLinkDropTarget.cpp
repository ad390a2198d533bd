/*
 * Filters the drag and drop events of one registered window and passes accepted drops to an owner.
 * Accepts judges the drag and then the drop itself; OnDrop repeats the local-file test to choose
 * between handing over a file list and a text. The owners are borrowed pointers, so they must stay
 * alive while set.
 */
#include "shell/CLinkDropTarget.h"

#include "shell/LumvioFrameManager.h"
#include "utilities/Utility.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

CLinkDropTarget::CLinkDropTarget(QObject* parent)
    : QObject(parent)
{
}

CLinkDropTarget::~CLinkDropTarget()
{
    if (!m_pWindow.isNull())
        m_pWindow->removeEventFilter(this);
}

// Watches one window at a time: a second call takes the filter off the first, whose accept-drops
// setting stays on. Null keeps the current registration.
void CLinkDropTarget::Register(QWidget* window)
{
    if (!window)
        return;
    if (!m_pWindow.isNull())
        m_pWindow->removeEventFilter(this);
    m_pWindow = window;
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

QStringList CLinkDropTarget::LocalFiles(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    QStringList paths;
    for (const QUrl& url : data->urls()) {
        // One remote URL empties the whole list, so a mixed drag is judged as text.
        if (!url.isLocalFile())
            return {};
        paths.append(url.toLocalFile());
    }
    return paths;
}

QString CLinkDropTarget::DroppedText(const QMimeData* data)
{
    if (!data)
        return {};
    if (data->hasText())
        return data->text();
    // A link dragged without its text: its one address.
    const QList<QUrl> urls = data->urls();
    return urls.size() == 1 ? urls.first().toString() : QString();
}

bool CLinkDropTarget::Accepts(const QMimeData* data)
{
    const QStringList files = LocalFiles(data);
    if (!files.isEmpty()) {
        // One non-image file is enough, while folders do not count. Once there are local files
        // this alone decides, and the text is not consulted.
        return std::any_of(files.begin(), files.end(), [](const QString& path) {
            return QFileInfo(path).isFile() && !Utility::IsImageFile(path);
        });
    }
    return LumvioFrameManager::ClassifyDroppedLink(DroppedText(data))
        != LumvioFrameManager::DROPPED_NOTHING;
}

ILinkDropOwner* CLinkDropTarget::Owner() const
{
    return m_pFrameManagerOwner ? m_pFrameManagerOwner : m_pDeskbarOwner;
}

bool CLinkDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_pWindow.data())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
        OnDragEnterOrOver(static_cast<QDropEvent*>(event));
        return true;
    case QEvent::Drop:
        OnDrop(static_cast<QDropEvent*>(event));
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

bool CLinkDropTarget::OnDragEnterOrOver(QDropEvent* event)
{
    if (!Accepts(event->mimeData())) {
        event->ignore();
        return false;
    }
    // A copy: a move would have the program the text came from delete it.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

void CLinkDropTarget::OnDrop(QDropEvent* event)
{
    ILinkDropOwner* owner = Owner();
    // Asking again here also sets the copy action on the drop event itself.
    if (!owner || !OnDragEnterOrOver(event))
        return;
    const QStringList files = LocalFiles(event->mimeData());
    if (!files.isEmpty()) {
        // The whole list goes over, including any images dropped beside the file that qualified.
        owner->OnDropFiles(files, event->modifiers().testFlag(Qt::ControlModifier));
        return;
    }
    owner->PostDroppedLink(DroppedText(event->mimeData()));
}
