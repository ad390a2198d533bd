/*
 * Shows pages in Qt's text browser, rewriting them first into a form it can read. loadResource
 * lets QTextBrowser fetch the bytes, runs a local XML page through the style sheet it names, and
 * passes the result to ReadablePage, which decodes it and moves style sheet links into the head.
 * If the transformation fails or gives nothing, the page's own bytes are shown instead. Right
 * clicks are offered to the view before the browser's own menu.
 */
#include "controls/HtmlTextView.h"

#include "controls/CFixHtmlView.h"
#include "feeds/CXMLFile.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextDocument>

namespace {

// The page's XSL style sheet, when it names one beside itself (a bare file name) in its
// opening instruction; empty otherwise.
QString StylesheetBeside(const QByteArray& bytes)
{
    static const QRegularExpression instruction(
        QStringLiteral("^\\s*(?:<\\?xml\\s[^>]*\\?>\\s*)?"
                       "<\\?xml-stylesheet\\s+type=\"text/xsl\"\\s+href=\"([^\"/\\\\]+)\"\\s*\\?>"));
    // The instruction is looked for in the first 512 bytes only, and a byte-order mark is dropped
    // because the pattern is anchored at the start.
    const QString start = QString::fromUtf8(bytes.left(512));
    const QRegularExpressionMatch found
        = instruction.match(start.startsWith(QChar(0xFEFF)) ? start.mid(1) : start);
    const QString name = found.hasMatch() ? found.captured(1) : QString();
    // A name with a leading dot is refused, which also rules out ".." as a file.
    return name.startsWith(u'.') ? QString() : name;
}

} // namespace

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

QString HtmlTextView::ReadablePage(const QByteArray& bytes)
{
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    QString html = decoder.decode(bytes);
    static const QRegularExpression body(
        QStringLiteral("<body\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression headEnd(
        QStringLiteral("</head\\s*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression link(
        QStringLiteral("<link\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    const qsizetype bodyAt = html.indexOf(body);
    if (bodyAt < 0)
        return html;
    QString moved;
    // Each search resumes where the last link was cut out, since the text behind it has moved up.
    // The cuts all lie after bodyAt, so that position stays valid for the insertion below.
    for (QRegularExpressionMatch found = link.match(html, bodyAt); found.hasMatch();
         found = link.match(html, found.capturedStart())) {
        moved += found.captured();
        html.remove(found.capturedStart(), found.capturedLength());
    }
    if (moved.isEmpty())
        return html;
    // Without a head that ends before the body, the links go right in front of the body tag.
    const QRegularExpressionMatch end = headEnd.match(html);
    html.insert(end.hasMatch() && end.capturedStart() < bodyAt ? end.capturedStart() : bodyAt,
        moved);
    return html;
}

QVariant HtmlTextView::loadResource(int type, const QUrl& name)
{
    const QVariant resource = QTextBrowser::loadResource(type, name);
    // Images, style sheets and pages that did not load pass through unchanged.
    if (type != QTextDocument::HtmlResource || resource.userType() != QMetaType::QByteArray)
        return resource;
    const QByteArray bytes = resource.toByteArray();
    const QString stylesheet = name.isLocalFile() ? StylesheetBeside(bytes) : QString();
    if (!stylesheet.isEmpty()) {
        const QFileInfo page(name.toLocalFile());
        CXMLFile document;
        CXMLFile decorator;
        QString html;
        if (document.LoadFile(page.filePath())
            && decorator.LoadFile(page.dir().filePath(stylesheet))
            && document.TransformNode(&decorator, html) && !html.isEmpty())
            return ReadablePage(html.toUtf8());
    }
    return ReadablePage(bytes);
}
