/*
 * Collects child tags under an optional root tag and writes them as text or into an XML document.
 * The template owns the tags added to it, and deleting them takes nested templates down too. With
 * childrenOnly false, both flush methods hand over to the root tag, which calls back with
 * childrenOnly true when it writes its nested content. The text form keeps the order of adding,
 * while the document form sorts by name.
 */
#include "feeds/PrintTemplate.h"

#include <QVarLengthArray>

#include <libxml/tree.h>

#include <algorithm>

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
    // The tags are deleted from a copy of the list, so the member is already empty while their
    // destructors run.
    const QList<PrintTag*> tags = m_aTags;
    m_aTags.clear();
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
}

PrintTag* PrintTemplate::AddTag(const QString& name, const QString& value, bool cdata)
{
    if (name.isEmpty())
        return nullptr;
    auto* tag = new PrintTag(name);
    // An empty value stays unwrapped, because FlushTag tests for empty text to decide whether to
    // write the nested template.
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
    // Only the root tag goes into the list; the other template is reached, and later deleted,
    // through that tag's child link. On 0 the caller still owns it.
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
    if (newName.isEmpty() || name == newName)
        return 0;
    int renamed = 0;
    for (PrintTag* tag : std::as_const(m_aTags)) {
        if (tag->m_sName == name) {
            tag->m_sName = newName;
            ++renamed;
        }
    }
    return renamed;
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
    // With several tags of one name, the first one added is returned.
    for (PrintTag* tag : m_aTags) {
        if (tag->m_sName == name)
            return tag;
    }
    return nullptr;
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

    // The document receives the children grouped by name, the groups in the order of
    // their names and each group in the order of adding.
    QVarLengthArray<const PrintTag*, 64> ordered;
    for (const PrintTag* tag : m_aTags) {
        if (!tag->m_sName.isEmpty())
            ordered.append(tag);
    }
    // The comparison is case-sensitive by character code, so "Title" sorts before "item".
    const auto byName
        = [](const PrintTag* a, const PrintTag* b) { return a->m_sName < b->m_sName; };
    if (ordered.size() <= 32) {
        // Insertion keeps equal names in order and allocates nothing.
        for (qsizetype i = 1; i < ordered.size(); ++i) {
            const PrintTag* tag = ordered[i];
            qsizetype j = i;
            // Strictly smaller names alone move ahead. For link, item A, item B: A passes link,
            // then B passes link but stops at A, giving A, B, link.
            for (; j > 0 && byName(tag, ordered[j - 1]); --j)
                ordered[j] = ordered[j - 1];
            ordered[j] = tag;
        }
    } else {
        std::stable_sort(ordered.begin(), ordered.end(), byName);
    }
    int written = 0;
    for (const PrintTag* tag : ordered) {
        // Each call overwrites outNode, so it ends up with the node of the last tag in sorted
        // order.
        if (tag->FlushTagIntoXMLFile(file, parent, outNode))
            written = 1;
    }
    return written;
}
