#pragma once

#include "LumvioBaseExport.h"
#include "feeds/PrintTag.h"

#include <QList>
#include <QMap>
#include <QString>

class CXMLFile;
struct _xmlNode;

// The content of one output element: its root tag (name and attributes) and its child
// tags, kept in the order of adding and grouped by name. A template nested into another
// lives and dies with the parent that holds its root tag.
class LUMVIOBASE_EXPORT PrintTemplate {
public:
    explicit PrintTemplate(const QString& rootName); // no root tag for an empty name
    ~PrintTemplate();
    PrintTemplate(const PrintTemplate&) = delete;
    PrintTemplate& operator=(const PrintTemplate&) = delete;

    static PrintTemplate* GeneratePrintTemplate(const QString& rootName);

    PrintTag* AddTag(const QString& name, const QString& value, bool cdata = false);
    PrintTag* AddTag_wIntValue(const QString& name, int value);
    // Takes ownership of the other template when it returns 1.
    int AddPrintTemplate(PrintTemplate* other);

    int SetRootTagName(const QString& name);
    // Gives every child tag of that name the new name; the count renamed.
    int RenameTags(const QString& name, const QString& newName);
    int SetAttribute(const QString& name, const QString& value);
    int SetAttribute_wInt(const QString& name, int value);
    PrintTag* GetTag(const QString& name) const;
    PrintTag* GetRootTag() const { return m_pRootTag; }
    const QList<PrintTag*>& GetTags() const { return m_aTags; }

    static PrintTemplate* CopyPrintTemplate(const PrintTemplate* source);

    QString FlushTemplate(bool childrenOnly) const;
    int FlushTemplateIntoXMLFile(
        CXMLFile* file, _xmlNode* parent, _xmlNode** outNode, bool childrenOnly) const;

    static void InitializePrintTemplateCache() { }
    static void ReleasePrintTemplateCache() { }

private:
    friend class PrintTag;

    void AppendTag(PrintTag* tag);
    void ResetPrintTemplate();

    PrintTag* m_pRootTag = nullptr;
    // In the order of adding. The groups by name are worked out when a document is
    // written: a page holds thousands of small templates, and an index for each would
    // cost more to build and free than looking through a few tags.
    QList<PrintTag*> m_aTags;
};
