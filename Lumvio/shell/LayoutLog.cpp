/*
 * Keeps a text picture of the program's visible windows and controls in the file named by the
 * environment variable LUMVIO_LAYOUT_LOG. A timer starts a round every 250 ms: LayoutLogger walks
 * the top-level windows and their widgets, and the Log functions append tab-separated lines with
 * screen rectangles to one shared list. The file is replaced as a whole, and only when the text
 * differs from the one last written. Pages of the web engine answer a script later, so their lines
 * come from a cache that an earlier round asked to have filled. It all belongs on the GUI thread,
 * as it reads live widgets.
 */
#include "shell/LayoutLog.h"

#ifdef LUMVIO_LAYOUT_LOG

#include "controller/CLumvioMenu.h"
#include "controls/CFixHtmlView.h"
#include "controls/ColumnItem.h"
#include "controls/HtmlEngineBrowser.h"
#include "controls/RowItem.h"
#include "controls/TreeListCtrl.h"
#include "controls/TreeListCtrlConstants.h"
#include "player/widgets/PlayListCtrl.h"
#include "tabs/CDownloadListItem.h"
#include "tabs/CEpisodeListItem.h"
#include "tabs/CLumvioListCtrl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSaveFile>
#include <QTabBar>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QVariant>
#include <QWindow>

#include <algorithm>

namespace {

constexpr int LogIntervalMs = 250;

// One line per thing shown, its fields separated by tabs; texts lose tabs and newlines.
QString Clean(QString text)
{
    // A tab or line break inside a text would shift the fields for whoever reads the log. Each
    // becomes one space, so a carriage return with a newline leaves two.
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

QString ScreenRect(const QWidget* widget, const QRect& local)
{
    // The result is one argument to the callers but fills four fields: x, y, width and height.
    // Only the corner is mapped. A rectangle at 5, 10 of size 80 by 20, in a widget whose origin
    // is at 100, 200 on the screen, gives 105, 210, 80, 20.
    const QPoint topLeft = widget->mapToGlobal(local.topLeft());
    return QStringLiteral("%1\t%2\t%3\t%4")
        .arg(topLeft.x())
        .arg(topLeft.y())
        .arg(local.width())
        .arg(local.height());
}

QString ControlName(const QWidget* widget)
{
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

bool IsControlId(const QString& name)
{
    // The whole name has to read as an integer: "1024" passes, while "ok1" and an empty name do
    // not.
    bool number = false;
    name.toInt(&number);
    return number;
}

QString WidgetText(QWidget* widget, QString* state)
{
    // Only buttons write the state, so the caller has to preset it for the other kinds. A disabled
    // button that is not checked gives "-,disabled".
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        *state = QString::fromLatin1(button->isChecked() ? "checked" : "-");
        if (!button->isEnabled())
            state->append(QLatin1String(",disabled"));
        return button->text();
    }
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->currentText();
    return QString();
}

// "checked" or "-", and ",disabled" when the row's check box cannot be ticked.
QString RowCheckState(const RowItem* row)
{
    QString state = QString::fromLatin1(row->IsChecked() ? "checked" : "-");
    // The first cell with a check box decides and ends the search; null cells are passed over.
    for (const ColumnItem* cell : row->m_aColumnItems) {
        if (cell && (cell->m_nFormat & TLCF_CHECKBOX)) {
            if (cell->m_bCheckDisabled)
                state.append(QLatin1String(",disabled"));
            break;
        }
    }
    return state;
}

void LogTreeRows(QStringList& lines, TreeListCtrl* tree, const QList<RowItem*>& rows, int& index)
{
    // The index is shared by the whole recursion and counts logged rows from top to bottom, not
    // places among siblings: an expanded A with children A1 and A2, followed by B, gives 0, 1, 2,
    // 3. A row with an empty rectangle gets neither line nor number, but its children are still
    // visited when it is expanded.
    for (RowItem* row : rows) {
        if (!row->m_rcRow.isEmpty()) {
            QStringList texts;
            for (int column = 0; column < tree->GetColumns().size(); ++column)
                texts << Clean(row->GetColumnText(column));
            lines << QStringLiteral("row\t%1\t%2\t%3\t%4\t%5")
                         .arg(ControlName(tree))
                         .arg(index++)
                         .arg(ScreenRect(tree, row->m_rcRow))
                         .arg(RowCheckState(row))
                         .arg(texts.join(QLatin1Char('|')));
        }
        if (row->m_bExpanded)
            LogTreeRows(lines, tree, row->m_aChildren, index);
    }
}

QString ListRowText(CLumvioListItem* row, QString* state)
{
    // The row's class sets the form of the state, for example "status=2,unread=1" for an episode.
    // Unlike WidgetText, each branch here writes it.
    if (auto* episode = dynamic_cast<CEpisodeListItem*>(row)) {
        *state
            = QStringLiteral("status=%1,unread=%2").arg(episode->m_nStatus).arg(episode->m_bUnread);
        return CEpisodeListItem::ShownText(episode->GetTitle());
    }
    if (auto* download = dynamic_cast<CDownloadListItem*>(row)) {
        *state = download->m_sStatusText;
        return download->m_sTitle;
    }
    *state = QStringLiteral("-");
    return row->m_sSpare;
}

void LogListRows(
    QStringList& lines, CLumvioListCtrl* list, const QList<CLumvioListItem*>& rows, int& index)
{
    for (CLumvioListItem* row : rows) {
        if (!row->m_rcItem.isEmpty()) {
            QString state;
            const QString text = ListRowText(row, &state);
            lines << QStringLiteral("row\t%1\t%2\t%3\t%4\t%5")
                         .arg(ControlName(list))
                         .arg(index++)
                         .arg(ScreenRect(list, row->m_rcItem))
                         .arg(Clean(state))
                         .arg(Clean(text));
        }
        if (row->m_bExpanded)
            LogListRows(lines, list, row->m_aChildren, index);
    }
}

// A menu's entries as rows: its command id (or "-") in place of the index.
void LogMenuItems(QStringList& lines, QMenu* menu)
{
    for (QAction* action : menu->actions()) {
        const QRect rect = menu->actionGeometry(action);
        if (action->isSeparator() || !action->isVisible() || rect.isEmpty())
            continue;
        const int command = CLumvioMenu::GetCommandID(action);
        // Each ampersand is dropped from the text, so an entry set as "&Open" is logged as "Open".
        lines << QStringLiteral("menuitem\t%1\t%2\t%3\t%4\t%5")
                     .arg(ControlName(menu))
                     .arg(command ? QString::number(command) : QStringLiteral("-"))
                     .arg(ScreenRect(menu, rect))
                     .arg(QString::fromLatin1(action->isEnabled() ? "-" : "disabled"))
                     .arg(Clean(action->text().remove(QLatin1Char('&')).trimmed()));
    }
}

// A bar too narrow for its tabs scrolls them: a tab outside the part its scroll arrows
// leave free is marked "hidden" (a click on its rectangle would miss it), and the arrows
// are listed as controls by their object names.
void LogTabs(QStringList& lines, QTabBar* bar)
{
    QRect shown = bar->rect();
    const QList<QToolButton*> arrows
        = bar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
    for (QToolButton* arrow : arrows) {
        if (!arrow->isVisible())
            continue;
        // The free part ends one pixel before the leftmost visible arrow. In a bar 300 wide with
        // arrows at 260 and 280, the right edge goes from 299 to 259 and stays there.
        shown.setRight(std::min(shown.right(), arrow->geometry().left() - 1));
        lines << QStringLiteral("control\t%1\t%2\t%3\t%4\t")
                     .arg(ControlName(arrow), QString::fromLatin1(arrow->metaObject()->className()),
                         ScreenRect(arrow, arrow->rect()),
                         QString::fromLatin1(arrow->isEnabled() ? "-" : "-,disabled"));
    }
    for (int index = 0; index < bar->count(); ++index) {
        const QRect rect = bar->tabRect(index);
        QString state = QString::fromLatin1(index == bar->currentIndex() ? "current" : "-");
        // The whole tab has to fit: with the free part ending at 259, a tab from 230 to 270 counts
        // as hidden though part of it shows.
        if (!shown.contains(rect))
            state.append(QLatin1String(",hidden"));
        lines << QStringLiteral("tab\t%1\t%2\t%3\t%4\t%5")
                     .arg(ControlName(bar))
                     .arg(index)
                     .arg(ScreenRect(bar, rect))
                     .arg(state)
                     .arg(Clean(bar->tabText(index).remove(QLatin1Char('&'))));
    }
}

// The playlist's rows (the current one marked) and its play time as minutes:seconds.
void LogPlayList(QStringList& lines, PlayListCtrl* playlist)
{
    const QString name = QStringLiteral("playlist");
    lines << QStringLiteral("list\t%1\t%2").arg(name, ScreenRect(playlist, playlist->rect()));
    const int current = playlist->GetCurrentRowIndex();
    const QList<PlayListRow> rows = playlist->GetRowCopies();
    for (int index = 0; index < rows.size(); ++index) {
        // The index is the row's place in the playlist, so skipped rows leave gaps in the numbers,
        // unlike in the tree and the lists.
        if (rows[index].m_rcRow.isEmpty())
            continue;
        lines << QStringLiteral("row\t%1\t%2\t%3\t%4\t%5")
                     .arg(name)
                     .arg(index)
                     .arg(ScreenRect(playlist, rows[index].m_rcRow))
                     .arg(QStringLiteral("%1status=%2")
                              .arg(QString::fromLatin1(index == current ? "current," : ""))
                              .arg(rows[index].m_nStatus))
                     .arg(Clean(QString(rows[index].m_sTitle)
                                    .replace(QLatin1String("&&"), QLatin1String("&"))));
    }
    // The line carries the rectangle of the whole playlist. Only the seconds are padded: 3 minutes
    // and 7 seconds give 3:07.
    lines << QStringLiteral("control\tplaytime\t%1\t%2\t-\t%3:%4")
                 .arg(name, ScreenRect(playlist, playlist->rect()))
                 .arg(playlist->GetElapsedMinutes())
                 .arg(playlist->GetElapsedSeconds(), 2, 10, QLatin1Char('0'));
}

// The page's links and fields, read in the application world (page scripts stay off).
constexpr char PageScript[] = R"((function() {
  var out = { url: location.href, title: document.title,
              text: document.body ? document.body.innerText.substring(0, 4000) : '', items: [] };
  var nodes = document.querySelectorAll('a[href], input, select, textarea, button');
  for (var i = 0; i < nodes.length; i++) {
    var n = nodes[i], boxes = n.getClientRects();
    // A link wrapped over two lines is clicked on its first line.
    var r = boxes.length ? boxes[0] : n.getBoundingClientRect();
    if (r.width <= 0 || r.height <= 0) continue;
    var kind = n.tagName.toLowerCase() == 'a' ? 'link' : 'field';
    var name = kind == 'link' ? n.getAttribute('href') : (n.getAttribute('name') || n.tagName);
    var text = kind == 'link' ? n.innerText : (n.value || '');
    out.items.push([kind, name, Math.round(r.left), Math.round(r.top), Math.round(r.width),
                    Math.round(r.height), text]);
  }
  return out;
})())";

// Owned by the application object, so it can be created and forgotten. Between rounds it carries
// over the text last written and the last reading of each web page.
class LayoutLogger : public QObject {
public:
    explicit LayoutLogger(const QString& path)
        : QObject(qApp)
        , m_sPath(path)
    {
        connect(&m_timer, &QTimer::timeout, this, &LayoutLogger::Write);
        m_timer.start(LogIntervalMs);
    }

private:
    void Write()
    {
        QStringList lines;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible() || IsEmbedded(window))
                continue;
            lines << QStringLiteral("window\t%1\t%2\t%3\t%4\t%5")
                         .arg(window->winId())
                         .arg(QString::fromLatin1(window->metaObject()->className()))
                         .arg(ScreenRect(window, window->rect()))
                         .arg(QString::fromLatin1(window->isActiveWindow() ? "active" : "-"))
                         .arg(Clean(window->windowTitle()));
            if (auto* menu = qobject_cast<QMenu*>(window))
                LogMenuItems(lines, menu);
            LogChildren(lines, window);
        }
        const QString text = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
        if (text == m_sLast)
            return;
        // QSaveFile writes to a temporary file and puts it in place on commit, so a reader meets
        // the old picture or the new one, not half of one. The text is remembered only after a
        // successful commit, so a failed write is tried again in the next round.
        QSaveFile file(m_sPath);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(text.toUtf8());
        if (file.commit())
            m_sLast = text;
    }

    // A window set into another one (an HTML view's browser window) is part of that one.
    static bool IsEmbedded(const QWidget* window)
    {
        // A dialog has a parent widget too, but its QWindow has only a transient parent, so
        // handle->parent() is null and it counts as a window of its own.
        const QWindow* handle = window->windowHandle();
        return window->parentWidget() && handle && handle->parent();
    }

    static QWidget* ShownIn(QWidget* widget)
    {
        // Climbs out of nested embedded windows to the one that the log lists. The parent widget
        // cannot be null in the loop, since IsEmbedded has just tested it.
        QWidget* window = widget->window();
        while (IsEmbedded(window))
            window = window->parentWidget()->window();
        return window;
    }

    // The engine's browser sits in a window of its own inside its view.
    static CFixHtmlView* HtmlViewOfBrowser(QWidget* widget)
    {
        // Steps over at most one window level between the widget and its view. A null or unrelated
        // parent gives null, so it can be asked about any widget.
        QWidget* parent = widget->parentWidget();
        if (parent && parent->isWindow())
            parent = parent->parentWidget();
        return qobject_cast<CFixHtmlView*>(parent);
    }

    void LogChildren(QStringList& lines, QWidget* window)
    {
        const QList<QWidget*> children = window->findChildren<QWidget*>();
        for (QWidget* widget : children) {
            // findChildren also reaches into dialogs and menus that have this window as their Qt
            // parent. They are left out here and logged under their own window, so a widget does
            // not appear twice.
            if (!widget->isVisible() || ShownIn(widget) != window)
                continue;
            // The kinds with line formats of their own are tested first, and each continue keeps
            // them from the general control line at the end. Their child widgets still come up
            // separately in this loop.
            if (auto* tree = qobject_cast<TreeListCtrl*>(widget)) {
                lines << QStringLiteral("list\t%1\t%2")
                             .arg(ControlName(tree), ScreenRect(tree, tree->rect()));
                int index = 0;
                LogTreeRows(lines, tree, tree->m_aRows, index);
                continue;
            }
            if (auto* list = qobject_cast<CLumvioListCtrl*>(widget)) {
                lines << QStringLiteral("list\t%1\t%2")
                             .arg(ControlName(list), ScreenRect(list, list->rect()));
                int index = 0;
                LogListRows(lines, list, list->GetRows(), index);
                continue;
            }
            if (auto* bar = qobject_cast<QTabBar*>(widget)) {
                LogTabs(lines, bar);
                continue;
            }
            if (auto* playlist = qobject_cast<PlayListCtrl*>(widget)) {
                LogPlayList(lines, playlist);
                continue;
            }
            if (auto* html = HtmlViewOfBrowser(widget);
                html && html->GetEngineBrowser() && widget == html->GetBrowser()) {
                LogPage(lines, html->GetEngineBrowser());
                continue;
            }
            if (auto* html = qobject_cast<CFixHtmlView*>(widget->parentWidget());
                html && widget == html->GetTextBrowser()) {
                LogTextPage(lines, html->GetTextBrowser());
                continue;
            }
            QString state = QStringLiteral("-");
            const QString text = WidgetText(widget, &state);
            // The remaining widgets get a line only when their object name is a number or they are
            // buttons with a text. An unnamed label is dropped, an unnamed button reading "Play"
            // is kept.
            if (!IsControlId(widget->objectName())
                && !(qobject_cast<QAbstractButton*>(widget) && !text.isEmpty()))
                continue;
            lines << QStringLiteral("control\t%1\t%2\t%3\t%4\t%5")
                         .arg(widget->objectName().isEmpty() ? QStringLiteral("-")
                                                             : widget->objectName())
                         .arg(QString::fromLatin1(widget->metaObject()->className()))
                         .arg(ScreenRect(widget, widget->rect()))
                         .arg(state)
                         .arg(Clean(text));
        }
    }

    // A page of the text engine, read as it stands; it has no link positions to give.
    static void LogTextPage(QStringList& lines, QTextBrowser* browser)
    {
        lines << QStringLiteral("page\t%1\t%2\t%3")
                     .arg(ScreenRect(browser, browser->rect()))
                     .arg(Clean(browser->source().toString()))
                     .arg(Clean(browser->documentTitle()));
        lines << QStringLiteral("pagetext\t%1").arg(Clean(browser->toPlainText()));
    }

    // The page is read asynchronously: each round logs what the last reading found and
    // asks for the next.
    void LogPage(QStringList& lines, HtmlEngineBrowser* browser)
    {
        QWidget* view = browser->GetWidget();
        // Until a first answer has arrived this is an empty map: the page is then logged with its
        // rectangle but without address, title, text or items.
        const QVariantMap page = m_mPages.value(view);
        lines << QStringLiteral("page\t%1\t%2\t%3")
                     .arg(ScreenRect(view, view->rect()))
                     .arg(Clean(page.value(QStringLiteral("url")).toString()))
                     .arg(Clean(page.value(QStringLiteral("title")).toString()));
        lines << QStringLiteral("pagetext\t%1")
                     .arg(Clean(page.value(QStringLiteral("text")).toString()));
        for (const QVariant& entry : page.value(QStringLiteral("items")).toList()) {
            const QVariantList item = entry.toList();
            // The script pushes seven values per item, in the order kind, name, left, top, width,
            // height, text; the last is read below as item[6].
            if (item.size() < 7)
                continue;
            // The script measures from the corner of the visible part of the page, so the
            // rectangle is taken as local to the view. Items scrolled out of sight are logged too,
            // with positions outside it.
            const QRect local(item[2].toInt(), item[3].toInt(), item[4].toInt(), item[5].toInt());
            lines << QStringLiteral("%1\t%2\t%3\t%4")
                         .arg(item[0].toString(), Clean(item[1].toString()),
                             ScreenRect(view, local), Clean(item[6].toString()));
        }
        // A page destroyed with its view answers with nothing while the view is half gone:
        // the answer is checked by the object alone.
        QPointer<QObject> guard(view);
        // True only in a view's first round, because the insert below adds the key even for an
        // empty page. Without this test each round would add another connection.
        if (!m_mPages.contains(view))
            connect(view, &QObject::destroyed, this, [this, view] { m_mPages.remove(view); });
        m_mPages.insert(view, page);
        browser->RunScript(
            QString::fromLatin1(PageScript), [this, guard, view](const QVariant& result) {
                // An invalid answer keeps the previous reading. Without the guard, a late answer
                // could put back the entry that the destroyed signal had removed.
                if (guard && result.isValid())
                    m_mPages.insert(view, result.toMap());
            });
    }

    QString m_sPath;
    QTimer m_timer;
    // Empty at the start, while a round's text has at least its final newline, so the first round
    // is written in any case.
    QString m_sLast;
    QHash<QWidget*, QVariantMap> m_mPages;
};

} // namespace

void LayoutLog::StartFromEnvironment()
{
    // An unset variable and an empty one both mean no log. The QApplication has to exist by now,
    // since the logger becomes its child.
    const QString path = qEnvironmentVariable("LUMVIO_LAYOUT_LOG");
    if (!path.isEmpty())
        new LayoutLogger(path);
}

#else

// Callers need no condition of their own: the macro builds the logger in, the environment variable
// of the same name starts it.
void LayoutLog::StartFromEnvironment() { }

#endif
