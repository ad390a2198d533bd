#include "shell/FirstPaintLog.h"

#include "controller/ControllerCommands.h"
#include "controls/TreeListCtrl.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/ResourceController.h"
#include "home/CLumvioHomeTabHTMLView.h"
#include "shell/LumvioFrameManager.h"
#include "tabs/CLumvioListCtrl.h"
#include "tabs/EpisodeListConstants.h"
#include "tabs/SubscriptionsConstants.h"
#include "tabs/TabsConstants.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QMetaObject>
#include <QTextBrowser>

#include <fcntl.h>
#include <unistd.h>

void FirstPaintLog::InstallIfAsked()
{
    const QString path = qEnvironmentVariable("LUMVIO_FIRST_PAINT_LOG");
    if (path.isEmpty())
        return;
    bool ok = false;
    const int openID = qEnvironmentVariableIntValue("LUMVIO_FIRST_PAINT_OPEN", &ok);
    qApp->installEventFilter(new FirstPaintLog(path, ok ? openID : -1));
}

FirstPaintLog::FirstPaintLog(const QString& path, int openID)
    : QObject(qApp)
    , m_sPath(path)
    , m_nOpenID(openID)
{
}

bool FirstPaintLog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Paint || m_bWritePosted)
        return false;
    auto* tree
        = dynamic_cast<TreeListCtrl*>(GlobalResourceCtrl::GetPanel(PANELID_SUBSCRIPTIONS_TREE));
    const int treeRows = tree ? tree->GetRowCount() : 0;
    if (treeRows == 0)
        return false;
    auto* list = dynamic_cast<CLumvioListCtrl*>(GlobalResourceCtrl::GetPanel(PANELID_EPISODE_LIST));
    // The tree fills in steps (its own bins first, the channels once loaded), and a fill
    // that comes after the node was opened selects the first node again (so on a start
    // with no selection saved): the node is asked open again as the tree grows, until the
    // list shows its episodes.
    if (m_nOpenID >= 0 && treeRows > m_nTreeRowsAtOpen && (!list || list->GetRowCount() == 0)) {
        m_nTreeRowsAtOpen = treeRows;
        QMetaObject::invokeMethod(this, &FirstPaintLog::OpenNode, Qt::QueuedConnection);
        return false;
    }
    // The paint that counts is the episode list's own, once it has rows to draw; the line
    // follows that paint.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!list || !widget || (widget != list && !list->isAncestorOf(widget))
        || LumvioFrameManager::GetCurrentViewMode() != VIEWMODE_FULL || !tree->isVisible())
        return false;
    const int episodeRows = list->GetRowCount();
    if (episodeRows == 0)
        return false;
    m_bWritePosted = true;
    QMetaObject::invokeMethod(
        this, [this, treeRows, episodeRows] { Write(treeRows, episodeRows); },
        Qt::QueuedConnection);
    return false;
}

void FirstPaintLog::OpenNode()
{
    const GlobalResourceCtrl::ControllerHold subscriptions(RCID_SUBSCRIPTIONS);
    Focusable* node = subscriptions ? subscriptions->GetFocusable_wID(m_nOpenID) : nullptr;
    if (!node)
        return;
    PANELVIEWMESSAGE open;
    open.m_nCommand = CMD_FRAME_OPEN_NODE;
    open.m_pFocusable = node;
    GlobalResourceCtrl::InterpretGUICommand(&open, nullptr);
}

namespace {

// Opened without a seek, so that the name may be a pipe the measuring process reads.
void AppendLine(const QString& path, const QString& text)
{
    const int log = ::open(
        QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (log < 0)
        return;
    const QByteArray line = text.toUtf8() + '\n';
    [[maybe_unused]] const ssize_t written = ::write(log, line.constData(), size_t(line.size()));
    ::close(log);
}

} // namespace

void FirstPaintLog::Write(int treeRows, int episodeRows)
{
    qApp->removeEventFilter(this);
    AppendLine(m_sPath,
        QStringLiteral("first paint: %1 tree rows, %2 episode rows")
            .arg(treeRows)
            .arg(episodeRows));
    deleteLater();
}

void HomePaintLog::InstallIfAsked()
{
    const QString path = qEnvironmentVariable("LUMVIO_HOME_PAINT_LOG");
    if (!path.isEmpty())
        qApp->installEventFilter(new HomePaintLog(path));
}

HomePaintLog::HomePaintLog(const QString& path)
    : QObject(qApp)
    , m_sPath(path)
{
}

bool HomePaintLog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Paint || m_bWritePosted)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // The paint that counts is the Home view browser's own or one inside it, after its page.
    CLumvioHomeTabHTMLView* home = nullptr;
    for (QWidget* above = widget; above && !home; above = above->parentWidget())
        home = qobject_cast<CLumvioHomeTabHTMLView*>(above);
    if (!home || home->IsLoading() || home->GetLocationURL().isEmpty())
        return false;
    QWidget* browser = home->GetBrowser();
    QTextBrowser* text = home->GetTextBrowser();
    const bool engine = browser && (widget == browser || browser->isAncestorOf(widget));
    if (!engine && !(text && widget == text->viewport()))
        return false;
    m_bWritePosted = true;
    QMetaObject::invokeMethod(
        this, [this, engine, url = home->GetLocationURL()] { Write(engine, url); },
        Qt::QueuedConnection);
    return false;
}

void HomePaintLog::Write(bool engine, const QString& url)
{
    qApp->removeEventFilter(this);
    AppendLine(m_sPath,
        QStringLiteral("home painted: %1 engine, %2")
            .arg(QLatin1String(engine ? "web" : "text"), url));
    deleteLater();
}
