#pragma once

#include "LumvioBaseExport.h"

#include <QMap>
#include <QString>

class CXMLFile;
class PrintTemplate;
struct _xmlNode;

// One element of an output XML tree. A tag that is the root of a nested template owns
// that template (m_pChildTemplate), whose children are the tag's content. Nothing is
// escaped: names, values and attributes are written as stored.
class LUMVIOBASE_EXPORT PrintTag {
public:
    explicit PrintTag(const QString& name);
    ~PrintTag();
    PrintTag(const PrintTag&) = delete;
    PrintTag& operator=(const PrintTag&) = delete;

    // 0 with nothing changed when the attribute exists already.
    int AddTagAttribute(const QString& name, const QString& value, bool cdata = false);
    int SetTagAttribute(const QString& name, const QString& value, bool cdata = false);
    int SetTagAttribute_wInt(const QString& name, int value);
    QString GetAttribute(const QString& name) const { return m_mAttributes.value(name); }
    const QMap<QString, QString>& GetAttributes() const { return m_mAttributes; }

    const QString& GetName() const { return m_sName; }
    PrintTemplate* GetChildTemplate() const { return m_pChildTemplate; }
    PrintTemplate* GetParentTemplate() const { return m_pParentTemplate; }

    static PrintTag* CopyPrintTag(const PrintTag* tag, bool withoutContent);

    QString FlushTag() const;
    int FlushTagIntoXMLFile(CXMLFile* file, _xmlNode* parent, _xmlNode** outNode) const;

    // "<![CDATA[" + text + "]]>", with any "]]>" inside the text split across two
    // sections so the text cannot end the section early.
    static QString WrapCData(const QString& text);

    static void InitializePrintTagCache() { }
    static void ReleasePrintTagCache() { }

    QString m_sValue; // the element's text, read and changed in place by callers

private:
    friend class PrintTemplate;

    QMap<QString, QString> m_mAttributes;
    QString m_sName;
    PrintTemplate* m_pParentTemplate = nullptr;
    PrintTemplate* m_pChildTemplate = nullptr;
};
