#pragma once

#include "LumvioBaseExport.h"

#include <QByteArray>
#include <QString>

struct _xmlDoc;
struct _xmlNode;
struct _xsltStylesheet;

// Holds one DOM document: pages are flushed into it from an output XML tree and
// transformed with an XSL stylesheet held by another wrapper. Files are read without
// entity expansion, DTD loading or network access.
class LUMVIOBASE_EXPORT CXMLFile {
public:
    CXMLFile();
    virtual ~CXMLFile();
    CXMLFile(const CXMLFile&) = delete;
    CXMLFile& operator=(const CXMLFile&) = delete;

    int IsLoaded() const { return m_pDocument != nullptr; }
    _xmlDoc* GetDocument() const { return m_pDocument; }

    // Drops the held document first; a parse error is shown in a message box with the
    // line and position.
    int LoadFile(const QString& path);
    void EmptyDocument();
    int CreateRootNode(const QString& name);
    int GetRootNode(_xmlNode** out) const;
    int AddNewNode(_xmlNode** out, _xmlNode* parent, const QString& name, const QString& text);
    int AddAttribute(_xmlNode* element, const QString& name, const QString& value);
    int TransformNode(CXMLFile* stylesheet, QString& out);

private:
    // The UTF-8 of a text, valid until the next call with the same slot: pages of many
    // thousands of nodes are built without an allocation for each name and value.
    const unsigned char* Utf8Of(const QString& text, int slot);
    _xmlDoc* NewDocument() const;
    void ReplaceDocument(_xmlDoc* document);
    void DropStylesheet(); // after any change to the document
    _xsltStylesheet* CompiledStylesheet();

    _xmlDoc* m_pDocument = nullptr;
    _xsltStylesheet* m_pStylesheet
        = nullptr; // this document compiled as a stylesheet, on first use
    QByteArray m_aUtf8[2];
};
