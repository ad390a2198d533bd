/*
 * Wraps libxml2 and libxslt around one owned document, which is either parsed from a file or built
 * node by node, and transforms it with a stylesheet held by another CXMLFile. The compiled form of
 * a stylesheet is cached in the object that holds its document, so the methods that change the
 * document drop that cache. The methods report success as 1 and failure as 0. Library set-up and
 * the stylesheet loader are shared by the whole process and are put in place by the first
 * constructor.
 */
#include "feeds/CXMLFile.h"

#include "platform/MessageBox.h"

#include <QFile>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

namespace {

// Entities stay unexpanded and no DTD or network resource is ever fetched.
constexpr int SafeParseOptions = XML_PARSE_NONET;
// These flags are masked out in SafeStylesheetLoader because libxslt's default options for reading
// stylesheets include entity substitution and DTD loading.
constexpr int UnsafeParseOptions
    = XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_DTDVALID;

// The loader libxslt had before SafeStylesheetLoader took its place; it still does the actual
// reading.
xsltDocLoaderFunc g_libraryLoader = nullptr;

// Documents that a stylesheet imports or opens are read with the same safe options.
xmlDocPtr SafeStylesheetLoader(
    const xmlChar* uri, xmlDictPtr dict, int options, void* ctxt, xsltLoadType type)
{
    // Other flags that libxslt passes, such as the one merging CDATA into text, go through
    // unchanged.
    return g_libraryLoader(
        uri, dict, (options & ~UnsafeParseOptions) | SafeParseOptions, ctxt, type);
}

void InitXmlLibraries()
{
    // The initialiser of a local static runs once, even when several threads construct their first
    // CXMLFile together.
    static const bool initialised = [] {
        xmlInitParser();
        // Has to be saved before the next call, which overwrites xsltDocDefaultLoader; saved
        // afterwards, SafeStylesheetLoader would call itself without end.
        g_libraryLoader = xsltDocDefaultLoader;
        xsltSetLoaderFunc(SafeStylesheetLoader);
        return true;
    }();
    (void)initialised;
}

QString FromUtf8(const xmlChar* text, int length = -1)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(text), length);
}

struct ParseError {
    bool bSet = false;
    int nCode = 0;
    int nLine = 0;
    int nPosition = 0;
    QString sReason;
};

// The first error of a parse is the one reported; later ones follow from it.
void KeepFirstError(void* context, xmlErrorPtr error)
{
    auto* kept = static_cast<ParseError*>(context);
    if (kept->bSet || !error)
        return;
    kept->bSet = true;
    kept->nCode = error->code;
    kept->nLine = error->line;
    // libxml2 puts the column of a parser error in int2.
    kept->nPosition = error->int2;
    // libxml2 messages end in a line break, which trimming removes; a null message becomes an
    // empty reason.
    kept->sReason = QString::fromUtf8(error->message ? error->message : "").trimmed();
}

} // namespace

CXMLFile::CXMLFile()
{
    InitXmlLibraries();
}

CXMLFile::~CXMLFile()
{
    ReplaceDocument(nullptr);
}

void CXMLFile::DropStylesheet()
{
    if (m_pStylesheet) {
        xsltFreeStylesheet(m_pStylesheet);
        m_pStylesheet = nullptr;
    }
}

// Takes ownership of the new document, which may be null to leave the object empty. The check for
// the same pointer keeps a document from being freed and then held.
void CXMLFile::ReplaceDocument(xmlDoc* document)
{
    DropStylesheet();
    if (m_pDocument && m_pDocument != document)
        xmlFreeDoc(m_pDocument);
    m_pDocument = document;
}

int CXMLFile::LoadFile(const QString& path)
{
    ReplaceDocument(nullptr);

    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context)
        return 0;
    ParseError error;
    // The error handler is a libxml2 global, so the earlier one is saved and put back. Left
    // installed, it would point at the local error after this method returns.
    const xmlStructuredErrorFunc previousHandler = xmlStructuredError;
    void* const previousContext = xmlStructuredErrorContext;
    xmlSetStructuredErrorFunc(&error, KeepFirstError);
    xmlDoc* document
        = xmlCtxtReadFile(context, QFile::encodeName(path).constData(), nullptr, SafeParseOptions);
    // Read now, because the context is freed before the result is used.
    const bool wellFormed = document && context->wellFormed;
    xmlSetStructuredErrorFunc(previousContext, previousHandler);
    xmlFreeParserCtxt(context);

    if (wellFormed) {
        ReplaceDocument(document);
        return 1;
    }
    if (document)
        xmlFreeDoc(document);
    LumMessageBox(QString::asprintf("Error 0x%.8X on line %d, position %d\r\nReason: %s",
                      unsigned(error.nCode), error.nLine, error.nPosition,
                      error.sReason.toUtf8().constData()),
        QStringLiteral("Error Loading XML"), MB_OK | MB_ICONWARNING);
    return 0;
}

// Callers put names in slot 0 and values in slot 1, so both pointers are valid in the same libxml2
// call.
const unsigned char* CXMLFile::Utf8Of(const QString& text, int slot)
{
    QByteArray& buffer = m_aUtf8[slot];
    if (QtPrivate::isAscii(QStringView(text))) {
        // Names and most values are ASCII: one unit, one byte.
        const qsizetype size = text.size();
        // The buffer only grows here, so its size is not the length of the text; the zero byte
        // ends it. After "description" it has 12 bytes, and "title" then uses the first six of
        // them.
        if (buffer.size() < size + 1)
            buffer.resize(size + 1);
        char* out = buffer.data();
        const QChar* in = text.constData();
        for (qsizetype i = 0; i < size; ++i)
            out[i] = char(in[i].unicode());
        out[size] = 0;
    } else {
        buffer = text.toUtf8();
    }
    return reinterpret_cast<const unsigned char*>(buffer.constData());
}

xmlDoc* CXMLFile::NewDocument() const
{
    xmlDoc* document = xmlNewDoc(BAD_CAST "1.0");
    // Names are kept once in the document's dictionary, as a parsed document keeps them.
    if (document && !document->dict)
        document->dict = xmlDictCreate();
    return document;
}

void CXMLFile::EmptyDocument()
{
    // With no document held there is nothing to empty, and none is created.
    if (m_pDocument)
        ReplaceDocument(NewDocument());
}

int CXMLFile::CreateRootNode(const QString& name)
{
    if (!m_pDocument) {
        m_pDocument = NewDocument();
        if (!m_pDocument)
            return 0;
    }
    // A second root is refused rather than replacing the first, which would cut the existing tree
    // loose.
    if (xmlDocGetRootElement(m_pDocument))
        return 0; // a document has one document element
    xmlNode* element = xmlNewDocNode(m_pDocument, nullptr, Utf8Of(name, 0), nullptr);
    if (!element)
        return 0;
    DropStylesheet();
    xmlDocSetRootElement(m_pDocument, element);
    return 1;
}

int CXMLFile::GetRootNode(xmlNode** out) const
{
    if (!m_pDocument || !out)
        return 0;
    *out = xmlDocGetRootElement(m_pDocument);
    return *out != nullptr;
}

int CXMLFile::AddNewNode(xmlNode** out, xmlNode* parent, const QString& name, const QString& text)
{
    if (!m_pDocument || !parent)
        return 0;
    xmlNode* element = xmlNewDocNode(m_pDocument, nullptr, Utf8Of(name, 0), nullptr);
    xmlNode* textNode = xmlNewDocText(m_pDocument, Utf8Of(text, 1));
    // Both nodes are made before either is linked, so a failed allocation leaves the tree
    // untouched. xmlFreeNode accepts the null one.
    if (!element || !textNode) {
        xmlFreeNode(element);
        xmlFreeNode(textNode);
        return 0;
    }
    if (out)
        *out = nullptr;
    if (!xmlAddChild(parent, element)) {
        xmlFreeNode(element);
        xmlFreeNode(textNode);
        return 0;
    }
    // From here the parent's tree owns the element, so it must not be freed if adding the text
    // fails.
    if (out)
        *out = element;
    if (!xmlAddChild(element, textNode)) {
        xmlFreeNode(textNode);
        return 0;
    }
    DropStylesheet();
    return 1;
}

int CXMLFile::AddAttribute(xmlNode* element, const QString& name, const QString& value)
{
    if (!m_pDocument || !element || element->type != XML_ELEMENT_NODE)
        return 0;
    DropStylesheet();
    const xmlChar* attribute = Utf8Of(name, 0);
    // xmlSetProp overwrites an attribute of the same name instead of adding a second one.
    return xmlSetProp(element, attribute, Utf8Of(value, 1)) != nullptr;
}

xsltStylesheet* CXMLFile::CompiledStylesheet()
{
    if (!m_pStylesheet && m_pDocument) {
        // The compiled stylesheet owns the document it is made from, so it gets a copy.
        xmlDoc* copy = xmlCopyDoc(m_pDocument, 1);
        if (copy) {
            // On failure the copy still belongs to the caller and is freed here. Nothing is cached
            // then, so the next call compiles again.
            m_pStylesheet = xsltParseStylesheetDoc(copy);
            if (!m_pStylesheet)
                xmlFreeDoc(copy);
        }
    }
    return m_pStylesheet;
}

int CXMLFile::TransformNode(CXMLFile* stylesheet, QString& out)
{
    if (!m_pDocument || !stylesheet)
        return 0;
    xsltStylesheet* style = stylesheet->CompiledStylesheet();
    if (!style)
        return 0;

    // The context is made by hand so that the limits below are attached before any template runs.
    xsltTransformContextPtr transform = xsltNewTransformContext(style, m_pDocument);
    if (!transform)
        return 0;
    // A stylesheet may read local files but never writes, creates folders or goes online.
    xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
    xsltSetCtxtSecurityPrefs(prefs, transform);

    xmlDoc* result
        = xsltApplyStylesheetUser(style, m_pDocument, nullptr, nullptr, nullptr, transform);
    // A result tree can come back even though the transformation stopped on an error, so the state
    // is checked as well.
    const bool failed = !result || transform->state != XSLT_STATE_OK;
    xsltFreeTransformContext(transform);
    xsltFreeSecurityPrefs(prefs);
    if (failed) {
        xmlFreeDoc(result);
        return 0;
    }

    int ok = 0;
    // The result is held as UTF-8 and written as it is held, with no encoder to copy it
    // through (as xsltproc writes a UTF-8 page).
    xmlOutputBufferPtr buffer = xmlAllocOutputBuffer(nullptr);
    // The return value is a byte count or -1, so an empty page of zero bytes still counts as
    // success.
    if (buffer && xsltSaveResultTo(buffer, result, style) >= 0) {
        // With an encoder the converted bytes are in conv, otherwise in buffer. They are copied
        // into out before the close below frees them; on a failure out keeps its old value.
        xmlBufPtr written = buffer->conv ? buffer->conv : buffer->buffer;
        out = FromUtf8(xmlBufContent(written), int(xmlBufUse(written)));
        ok = 1;
    }
    if (buffer)
        xmlOutputBufferClose(buffer);
    xmlFreeDoc(result);
    return ok;
}
