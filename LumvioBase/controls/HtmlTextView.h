#pragma once

#include <QTextBrowser>

class CFixHtmlView;

// The plain text browser that stands in for the second engine, and for the web engine
// when its module is missing.
class HtmlTextView : public QTextBrowser {
    Q_OBJECT
public:
    HtmlTextView(CFixHtmlView* view, QWidget* parent);

    // A page as this browser reads it: decoded by its byte-order mark or declared
    // character set (UTF-8 otherwise), with the style sheet links it has in its body moved
    // to its head. Browsers take such a link anywhere; this one reads nothing after it.
    static QString ReadablePage(const QByteArray& bytes);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Pages read from files go through ReadablePage; a page of XML that names its XSL
    // style sheet beside it is shown transformed by it, as browsers show it.
    QVariant loadResource(int type, const QUrl& name) override;

private:
    CFixHtmlView* m_pView = nullptr;
};
