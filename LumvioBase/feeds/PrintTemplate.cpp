#include "feeds/PrintTemplate.h"

#include <libxml/tree.h>

PrintTemplate::PrintTemplate(const QString& rootName)
{
    if (rootName.isEmpty())
        return;
    m_pRootTag = new PrintTag(rootName);
    m_pRootTag->m_pChildTemplate = this;
}

PrintTemplate::~PrintTemplate()
{
    ResetPrintTemplate();
}

void PrintTemplate::ResetPrintTemplate()
{
    if (PrintTag* root = m_pRootTag) {
        m_pRootTag = nullptr;
        root->m_pChildTemplate = nullptr; // the root must not destroy this template again
        delete root;
    }
    const QList<PrintTag*> tags = m_aTags;
    m_aTags.clear();
    m_mTagsByName.clear();
    for (PrintTag* tag : tags) {
        if (tag->m_pChildTemplate == this)
            tag->m_pChildTemplate = nullptr;
        delete tag;
    }
}

PrintTemplate* PrintTemplate::GeneratePrintTemplate(const QString& rootName)
{
    return new PrintTemplate(rootName);
}

void PrintTemplate::AppendTag(PrintTag* tag)
{
    tag->m_pParentTemplate = this;
    m_aTags.append(tag);
    m_mTagsByName[tag->m_sName].append(tag);
}

PrintTag* PrintTemplate::AddTag(const QString& name, const QString& value, bool cdata)
{
    if (name.isEmpty())
        return nullptr;
    auto* tag = new PrintTag(name);
    tag->m_sValue = (cdata && !value.isEmpty()) ? PrintTag::WrapCData(value) : value;
    AppendTag(tag);
    return tag;
}

PrintTag* PrintTemplate::AddTag_wIntValue(const QString& name, int value)
{
    return AddTag(name, QString::number(value), false);
}

int PrintTemplate::AddPrintTemplate(PrintTemplate* other)
{
    if (!other || !other->m_pRootTag || other->m_pRootTag->m_sName.isEmpty())
        return 0;
    AppendTag(other->m_pRootTag);
    return 1;
}

int PrintTemplate::SetRootTagName(const QString& name)
{
    if (!m_pRootTag)
        return 0;
    m_pRootTag->m_sName = name;
    return 1;
}

int PrintTemplate::RenameTags(const QString& name, const QString& newName)
{
    const auto group = m_mTagsByName.find(name);
    if (newName.isEmpty() || name == newName || group == m_mTagsByName.end())
        return 0;
    const QList<PrintTag*> renamed = *group;
    m_mTagsByName.erase(group);
    for (PrintTag* tag : renamed)
        tag->m_sName = newName;
    // A group keeps its tags in the order of adding, also when both names had tags.
    QList<PrintTag*>& target = m_mTagsByName[newName];
    target.clear();
    for (PrintTag* tag : std::as_const(m_aTags)) {
        if (tag->m_sName == newName)
            target.append(tag);
    }
    return int(renamed.size());
}

int PrintTemplate::SetAttribute(const QString& name, const QString& value)
{
    return m_pRootTag ? m_pRootTag->SetTagAttribute(name, value, false) : 0;
}

int PrintTemplate::SetAttribute_wInt(const QString& name, int value)
{
    return m_pRootTag ? m_pRootTag->SetTagAttribute_wInt(name, value) : 0;
}

PrintTag* PrintTemplate::GetTag(const QString& name) const
{
    const auto group = m_mTagsByName.constFind(name);
    return group == m_mTagsByName.cend() || group->isEmpty() ? nullptr : group->first();
}

PrintTemplate* PrintTemplate::CopyPrintTemplate(const PrintTemplate* source)
{
    if (!source)
        return nullptr;
    auto* copy = new PrintTemplate(source->m_pRootTag ? source->m_pRootTag->m_sName : QString());
    for (const PrintTag* tag : source->m_aTags)
        copy->AppendTag(PrintTag::CopyPrintTag(tag, false));
    return copy;
}

QString PrintTemplate::FlushTemplate(bool childrenOnly) const
{
    if (!childrenOnly && m_pRootTag)
        return m_pRootTag->FlushTag();
    QString out;
    for (const PrintTag* tag : m_aTags)
        out += tag->FlushTag() + u'\n';
    return out;
}

int PrintTemplate::FlushTemplateIntoXMLFile(
    CXMLFile* file, xmlNode* parent, xmlNode** outNode, bool childrenOnly) const
{
    if (!childrenOnly && m_pRootTag)
        return m_pRootTag->FlushTagIntoXMLFile(file, parent, outNode);

    // The document receives the children grouped by name.
    int written = 0;
    for (auto group = m_mTagsByName.cbegin(); group != m_mTagsByName.cend(); ++group) {
        if (group.key().isEmpty())
            continue;
        for (const PrintTag* tag : *group) {
            if (tag->FlushTagIntoXMLFile(file, parent, outNode))
                written = 1;
        }
    }
    return written;
}
