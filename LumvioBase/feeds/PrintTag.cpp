/*
 * Holds one output element's name, text and attributes, and writes them as text or as a node of an
 * XML document. Nested content sits in a template: the tag's flush methods call the template's,
 * which call the tag's for each child, so output recurses down the tree. Tag and template point at
 * each other, so destruction has to cut the link back before deleting the other side.
 */
#include "feeds/PrintTag.h"

#include "feeds/CXMLFile.h"
#include "feeds/PrintTemplate.h"

#include <libxml/tree.h>

PrintTag::PrintTag(const QString& name)
    : m_sName(name)
{
}

PrintTag::~PrintTag()
{
    PrintTemplate* child = m_pChildTemplate;
    if (!child)
        return;
    m_pChildTemplate = nullptr;
    // With the link left in place, the template's destructor would delete this tag a second time.
    // A template made by CopyPrintTag has a root tag of its own, which it keeps and deletes
    // itself.
    if (child->m_pRootTag == this)
        child->m_pRootTag = nullptr; // being destroyed already
    delete child;
}

QString PrintTag::WrapCData(const QString& text)
{
    QString body = text;
    // For a]]>b the first section ends with a]] and the second starts with >b, so a parser reads
    // the same text back.
    body.replace(QStringLiteral("]]>"), QStringLiteral("]]]]><![CDATA[>"));
    return QStringLiteral("<![CDATA[") + body + QStringLiteral("]]>");
}

int PrintTag::AddTagAttribute(const QString& name, const QString& value, bool cdata)
{
    if (m_mAttributes.contains(name))
        return 0;
    m_mAttributes.insert(name, cdata ? WrapCData(value) : value);
    return 1;
}

int PrintTag::SetTagAttribute(const QString& name, const QString& value, bool cdata)
{
    m_mAttributes.insert(name, cdata ? WrapCData(value) : value);
    return 1;
}

int PrintTag::SetTagAttribute_wInt(const QString& name, int value)
{
    return SetTagAttribute(name, QString::number(value));
}

PrintTag* PrintTag::CopyPrintTag(const PrintTag* tag, bool withoutContent)
{
    if (!tag)
        return nullptr;
    auto* copy = new PrintTag(tag->m_sName);
    copy->m_sValue = tag->m_sValue;
    copy->m_mAttributes = tag->m_mAttributes;
    if (!withoutContent && tag->m_pChildTemplate)
        copy->m_pChildTemplate = PrintTemplate::CopyPrintTemplate(tag->m_pChildTemplate);
    return copy;
}

QString PrintTag::FlushTag() const
{
    QString out = u'<' + m_sName;
    // QMap iterates in key order, so attributes come out sorted by name, not as they were set.
    for (auto it = m_mAttributes.cbegin(); it != m_mAttributes.cend(); ++it) {
        if (!it.key().isEmpty() && !it.value().isEmpty())
            out += u' ' + it.key() + QStringLiteral("=\"") + it.value() + u'"';
    }
    out += u'>';
    if (!m_sValue.isEmpty())
        out += m_sValue;
    else if (m_pChildTemplate)
        out += m_pChildTemplate->FlushTemplate(true);
    out += QStringLiteral("</") + m_sName + u'>';
    return out;
}

int PrintTag::FlushTagIntoXMLFile(CXMLFile* file, xmlNode* parent, xmlNode** outNode) const
{
    if (!file)
        return 0;
    xmlNode* element = nullptr;
    if (parent) {
        file->AddNewNode(&element, parent, m_sName, m_sValue);
    } else {
        file->CreateRootNode(m_sName);
        file->GetRootNode(&element);
    }
    if (outNode)
        *outNode = element;
    if (!element)
        return 1;

    for (auto it = m_mAttributes.cbegin(); it != m_mAttributes.cend(); ++it) {
        if (!it.key().isEmpty() && !it.value().isEmpty())
            file->AddAttribute(element, it.key(), it.value());
    }
    if (m_pChildTemplate) {
        xmlNode* childNode = nullptr;
        // The element just written stands for the template's root, so only the children are
        // wanted; passing false would lead back here without end.
        m_pChildTemplate->FlushTemplateIntoXMLFile(file, element, &childNode, true);
    }
    return 1;
}
