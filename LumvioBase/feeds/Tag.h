#pragma once

#include "LumvioBaseExport.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>

#include <utility>
#include <vector>

class PrintTemplate;

// One element of a document read by RSSContentParser: lower-cased name, attributes,
// raw text value and owned child elements in document order.
class LUMVIOBASE_EXPORT Tag {
public:
    Tag() = default;
    ~Tag();
    Tag(const Tag&) = delete;
    Tag& operator=(const Tag&) = delete;

    // Fills the name and the attributes from a start-tag token "<name ...>".
    Tag& parseAttributes(QStringView token);
    // The lower-cased name parseAttributes gives the element of a start-tag token.
    static QString ElementName(QStringView token);
    // Fills the name only.
    Tag& parseName(QStringView token)
    {
        m_sName = ElementName(token);
        return *this;
    }

    void addTag(Tag* child); // takes ownership
    // Puts another element in the place of a child, deleting the child; takes ownership.
    void replaceChild(int index, Tag* with);
    // A later value of a name replaces the earlier one.
    void addAttribute(const QString& name, const QString& value);
    bool hasAttribute(const QString& name) const;
    QString attributeValue(const QString& name) const;
    // Name and value pairs in the order of their names, each name once.
    using AttributeList = std::vector<std::pair<QString, QString>>;
    const AttributeList& GetAttributeList() const { return m_aAttributes; }
    // The same as a map, made on each call.
    QMap<QString, QString> getAttributes() const;

    QString& getValue() { return m_sValue; }
    QString& getName() { return m_sName; }
    void setTagValue(const QString& text) { m_sValue = text; }

    int getChildCount() const { return int(m_aChildren.size()); }
    Tag* getChild(int index) const { return m_aChildren.value(index); }
    const QList<Tag*>& getChildren() const { return m_aChildren; }
    Tag* getChildTag(const QString& name) const;

    bool isTagEmpty() const { return m_sValue.isEmpty() && m_aChildren.isEmpty(); }

    // Trimmed text; character references are decoded only inside html content.
    QString preProcessString(const QString& text) const;
    QString getPrePostProcessedValue() const { return preProcessString(m_sValue); }

    QString printTag(bool contentOnly) const;
    // Of content read with its markup kept in order (a title, XHTML text): every text
    // piece in order, as written ...
    QString getTextContent() const;
    // ... and the content as markup again: text pieces as written, elements with their
    // attributes quoted.
    QString printMarkup() const;
    // A new output tree of this element, owned by the caller.
    PrintTemplate* Convert2PrintTemplate(bool cdata) const;

private:
    // ElementName of a token whose name ends where NameEnd found it.
    static QString NameBefore(QStringView token, qsizetype nameEnd);
    bool DecodesContent() const;
    // The value of the name, or null.
    const QString* findAttribute(const QString& name) const;

    QList<Tag*> m_aChildren;
    // An element has a handful of attributes at most: a sorted list finds a name as fast
    // as a map does and is one block, where a map allocates a node for each.
    AttributeList m_aAttributes;
    QString m_sValue;
    QString m_sName;
};
