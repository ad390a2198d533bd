#pragma once

#include <QTextBrowser>

class CFixHtmlView;

// The plain text browser that stands in for the second engine, and for the web engine
// when its module is missing.
class HtmlTextView : public QTextBrowser {
    Q_OBJECT
public:
    HtmlTextView(CFixHtmlView* view, QWidget* parent);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    CFixHtmlView* m_pView = nullptr;
};
