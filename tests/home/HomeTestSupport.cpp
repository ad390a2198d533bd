/*
 * Collects what the page builder and listing requests send to the test panel, prepares the hosts
 * and episodes that pages are built from, and reads finished pages back with libxml2. Messages
 * reach the panel's window, which copies their contents into lists on the panel. The builder is
 * made lazily, so settings belong before the first page is asked for. Stored episodes stay held
 * until tear-down, after the builder has gone. The parsing helpers copy their results into Qt
 * values before freeing the libxml2 tree.
 */
#include "HomeTestSupport.h"

#include "download/ComRequest.h"
#include "download/DownloadConstants.h"
#include "items/ChannelItem.h"
#include "items/PodcastItem.h"

#include "framework/FrameworkConstants.h"
#include "platform/ProfileStore.h"

#include <QFileInfo>
#include <QTemporaryFile>

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

void ViewPanel::Window::OnWindowMessage(
    unsigned message, WPARAM, LPARAM lParam, std::unique_ptr<MessageRecord> record)
{
    if (message == WM_NETWORK_ACTIVITY_FINISHED) {
        auto* request = reinterpret_cast<ComRequest*>(lParam);
        if (request->m_bCancelled)
            ++m_pPanel->m_nDropped;
        else
            m_pPanel->m_aAnswers.append(
                { request->m_sURL, request->m_sQuery, request->m_sResponse, request->m_nStatus });
        // The message carries a hold on the request, given back on the cancelled path as well as
        // the answered one. The answer's strings are copied first because the request may be gone
        // after this.
        request->Release();
        return;
    }
    // The record is handed over here. A message that yields no page request gives a null copy and
    // is not listed.
    if (const auto copy = PanelMessageRecord::TakeMessage(std::move(record)))
        m_pPanel->m_aPosted.append(*copy);
}

void HomePageTest::SetUp()
{
    ControllerTest::SetUp();
    // The data folder of a program that ran before: the temporary folder exists.
    QDir().mkpath(TmpFolder());
}

void HomePageTest::SetServiceHosts(const QString& directory, const QString& product)
{
    // Both entries are written on every call, so leaving out the product host overwrites an
    // earlier one with an empty string.
    ProfileStore::WriteProfileString(
        QLatin1String(PROFILE_APP_SECTION), QStringLiteral("DirectoryServiceHost"), directory);
    ProfileStore::WriteProfileString(
        QLatin1String(PROFILE_APP_SECTION), QStringLiteral("ProductWebHost"), product);
}

void HomePageTest::TearDown()
{
    // The builder goes first, so it cannot outlive the episodes and controller its pages were
    // built from.
    m_pBuilder.reset();
    ProfileStore::DeleteEntry(
        QLatin1String(PROFILE_APP_SECTION), QStringLiteral("DirectoryServiceHost"));
    ProfileStore::DeleteEntry(QLatin1String(PROFILE_APP_SECTION), QStringLiteral("ProductWebHost"));
    // Gives back the single hold StoredEpisode took on each episode, before the base class tears
    // down.
    for (Focusable* record : std::as_const(m_aHeld))
        record->Release(nullptr);
    m_aHeld.clear();
    ControllerTest::TearDown();
}

HomePageGenerator* HomePageTest::Builder()
{
    if (!m_pBuilder)
        m_pBuilder = std::make_unique<HomePageGenerator>(&m_view);
    return m_pBuilder.get();
}

QString HomePageTest::Page(
    int code, int parameter, const QString& linkText, const QString& searchText)
{
    PANELVIEWMESSAGE request;
    request.m_nCommand = code;
    request.m_nParam = parameter;
    request.m_sFirstText = linkText;
    request.m_sSecondText = searchText;
    return Page(request);
}

QString HomePageTest::SavePage(const QString& text)
{
    // Truncating keeps the tail of a longer earlier page out of the file. The file closes when
    // this function returns, so the caller can read the full text by the returned name.
    QFile file(Builder()->GetPageFilePath());
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    return file.fileName();
}

PodcastItem* HomePageTest::StoredEpisode(
    const QString& title, const QString& enclosure, const QString& description, int status)
{
    if (!m_pController)
        StartController();
    if (!m_pChannel)
        m_pChannel = AddChannelItem(QStringLiteral("http://feeds.example/home.xml"));
    auto* episode = new PodcastItem;
    // The counter outlives a single test, so identifiers do not repeat within a run: the first
    // episode gets E1 and post-E1, the next E2 and post-E2.
    static int counter = 0;
    episode->SetGUID(QStringLiteral("E%1").arg(++counter));
    episode->SetValueStr(PODCAST_POSTGUID, QStringLiteral("post-E%1").arg(counter), 1);
    episode->SetValueStr(PODCAST_TITLE, title, 1);
    episode->SetValueStr(PODCAST_ENCLOSURE, enclosure, 1);
    episode->SetValueStr(PODCAST_DESC, description, 1);
    episode->SetValueStr(PODCAST_SOURCECHANNEL, QStringLiteral("Home Feed"), 1);
    episode->SetFocusableStatus(status);
    PodcastItem* stored = InsertEpisode(m_pChannel->GetPostCtrl(0), episode);
    if (stored) {
        // The hold and the list entry belong together, as tear-down releases once per entry. A
        // failed insert holds nothing and returns null.
        stored->Reserve();
        m_aHeld.append(stored);
    }
    return stored;
}

// ---- Reading pages back ----

namespace {

htmlDocPtr ParseHtml(const QString& html)
{
    const QByteArray bytes = html.toUtf8();
    // The encoding is named because the bytes were just made as UTF-8, whatever charset the page
    // itself declares.
    return htmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, "utf-8",
        HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
}

QString Text(const xmlChar* text)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(text));
}

// Goes depth first in document order: for a p holding a b, followed by an i, the visits are p, b,
// i. Text nodes are visited too, so callers check the node type.
void Walk(xmlNode* node, const std::function<void(xmlNode*)>& visit)
{
    for (; node; node = node->next) {
        visit(node);
        Walk(node->children, visit);
    }
}

} // namespace

QStringList ActiveContent(const QString& html)
{
    QStringList found;
    htmlDocPtr document = ParseHtml(html);
    // A failed parse must not look like a page without active content, which gives an empty list.
    if (!document)
        return { QStringLiteral("unparsable") };
    Walk(xmlDocGetRootElement(document), [&](xmlNode* node) {
        if (node->type != XML_ELEMENT_NODE)
            return;
        const QString name = Text(node->name).toLower();
        if (name == QLatin1String("script") || name == QLatin1String("iframe")
            || name == QLatin1String("object") || name == QLatin1String("embed"))
            found.append(QStringLiteral("<%1>").arg(name));
        for (xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
            const QString attributeName = Text(attribute->name).toLower();
            xmlChar* value = xmlNodeListGetString(document, attribute->children, 1);
            // Whitespace and case are removed before matching, so "Java(tab)Script: x" becomes
            // "javascript:x" and is still found. The reported value is this reduced form.
            const QString text = Text(value).simplified().remove(u' ').toLower();
            xmlFree(value);
            if (attributeName.startsWith(QLatin1String("on")))
                found.append(attributeName + u'=');
            if (text.startsWith(QLatin1String("javascript:"))
                || text.startsWith(QLatin1String("vbscript:"))
                || text.startsWith(QLatin1String("data:")))
                found.append(attributeName + QStringLiteral("=") + text);
        }
    });
    xmlFreeDoc(document);
    return found;
}

QString VisibleText(const QString& html)
{
    htmlDocPtr document = ParseHtml(html);
    if (!document)
        return QString();
    // Joins the text of all descendants without separators, so two paragraphs "a" and "b" read as
    // "ab".
    xmlChar* text = xmlNodeGetContent(xmlDocGetRootElement(document));
    const QString result = Text(text);
    xmlFree(text);
    xmlFreeDoc(document);
    return result;
}

QStringList AttributeValues(const QString& html, const QString& attribute)
{
    QStringList values;
    htmlDocPtr document = ParseHtml(html);
    if (!document)
        return values;
    const QByteArray name = attribute.toUtf8();
    Walk(xmlDocGetRootElement(document), [&](xmlNode* node) {
        if (node->type != XML_ELEMENT_NODE)
            return;
        // Null means the element lacks the attribute and is skipped; an attribute present but
        // empty adds an empty string. The HTML parser lower-cases attribute names, so ask for them
        // in lower case.
        if (xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name.constData()))) {
            values.append(Text(value));
            xmlFree(value);
        }
    });
    xmlFreeDoc(document);
    return values;
}

QString XmlError(const QString& xml)
{
    const QByteArray bytes = xml.toUtf8();
    // libxml2 keeps its last error between calls; clearing it ties the message below to this
    // parse.
    xmlResetLastError();
    xmlDocPtr document
        = xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, "utf-8", XML_PARSE_NONET);
    QString error;
    // Without the recover option, text that is not well-formed gives no document. Warnings alone
    // still give one, and the error stays empty.
    if (!document) {
        const xmlError* last = xmlGetLastError();
        error = last && last->message ? QString::fromUtf8(last->message).trimmed()
                                      : QStringLiteral("not well-formed");
    }
    xmlFreeDoc(document);
    return error;
}

QString RunXsltproc(const QString& xmlPath)
{
    QProcess process;
    // No style sheet is passed, so xsltproc follows the one the page names in its own
    // xml-stylesheet instruction.
    process.start(QStringLiteral("xsltproc"), { QStringLiteral("--nonet"), xmlPath });
    // A program that did not start, ran over 30 seconds or returned an error code gives a text
    // with the reason in place of HTML.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("xsltproc failed: ")
            + QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput());
}

namespace {

// Parses, evaluates and passes the result to the callback, which gets null if any step failed. The
// callback must return a copy, since everything is freed afterwards.
template <class Use> auto WithXPath(const QString& xml, const QString& xpath, Use use)
{
    const QByteArray bytes = xml.toUtf8();
    xmlDocPtr document
        = xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, "utf-8", XML_PARSE_NONET);
    xmlXPathContextPtr context = document ? xmlXPathNewContext(document) : nullptr;
    const QByteArray expression = xpath.toUtf8();
    xmlXPathObjectPtr result = context
        ? xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.constData()), context)
        : nullptr;
    auto answer = use(result);
    // A node set points into the document, so the result is freed before the tree. These calls
    // accept null, which covers the failed steps.
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    xmlFreeDoc(document);
    return answer;
}

} // namespace

QString XPathText(const QString& xml, const QString& xpath)
{
    return WithXPath(xml, xpath, [](xmlXPathObjectPtr result) {
        // Tells a failed parse or expression apart from a path that matches nothing, which gives
        // an empty string.
        if (!result)
            return QStringLiteral("<no result>");
        // A node set turns into the text of its first node, while a number is written out, so
        // count(//a) over three elements gives "3".
        xmlChar* text = xmlXPathCastToString(result);
        const QString value = Text(text);
        xmlFree(text);
        return value;
    });
}

int XPathCount(const QString& xml, const QString& xpath)
{
    return WithXPath(xml, xpath, [](xmlXPathObjectPtr result) {
        // The -1 stands for no node set to count, as after a failed parse or for an expression
        // whose value is a number or string.
        return result && result->nodesetval ? result->nodesetval->nodeNr : -1;
    });
}
