#include "controls/HtmlTextView.h"

#include "controls/CFixHtmlView.h"

#include <QContextMenuEvent>

HtmlTextView::HtmlTextView(CFixHtmlView* view, QWidget* parent)
    : QTextBrowser(parent)
    , m_pView(view)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

void HtmlTextView::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_pView && m_pView->ShowContextMenu(0, event->globalPos())) {
        event->accept();
        return;
    }
    QTextBrowser::contextMenuEvent(event);
}
