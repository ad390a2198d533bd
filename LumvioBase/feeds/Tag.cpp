#include "feeds/Tag.h"

#include "feeds/FeedConstants.h"
#include "feeds/PrintTemplate.h"
#include "feeds/ReaderShutdown.h"
#include "utilities/LumtekHTMLCtrl.h"

using namespace FeedConstants;

namespace {

// Pretty-printed feeds break the line or indent right after the element name, so
// those characters end the name as a blank does.
bool EndsTagName(QChar c)
{
    return c == u' ' || c == u'/' || c == u'>' || c == u'\n' || c == u'\r' || c == u'\t';
}

bool IsAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

} // namespace

Tag::~Tag()
{
    qDeleteAll(m_aChildren);
}

Tag& Tag::parseAttributes(const QString& token)
{
    qsizetype nameEnd = 1;
    while (nameEnd < token.size() && !EndsTagName(token.at(nameEnd)))
        ++nameEnd;
    m_sName = preProcessString(token.mid(1, nameEnd - 1)).toLower();
    if (m_sName.isEmpty() || !IsAsciiLetter(m_sName.at(0)))
        return *this;

    qsizetype last = token.size() - 1;
    while (last > nameEnd
        && (token.at(last) == u' ' || token.at(last) == u'/' || token.at(last) == u'>'))
        --last;

    // Only quoted values are stored; anything else runs into the next name.
    QString name;
    QString value;
    bool inValue = false;
    for (qsizetype i = nameEnd + 1; i <= last; ++i) {
        const QChar c = token.at(i);
        if (c == u' ') {
            if (!name.isEmpty() && value.size() > 1)
                value += c;
        } else if (c == u'"' || c == u'\'') {
            if (!value.isEmpty() && value.at(0) == c) {
                QString stored = value.mid(1);
                if (stored.endsWith(u' '))
                    stored.chop(1);
                m_mAttributes.insert(preProcessString(name.toLower()), stored);
                name.clear();
                value.clear();
                inValue = false;
            } else {
                value += c;
                inValue = true;
            }
        } else if (c == u'=') {
            if (inValue)
                value += c;
        } else if (!value.isEmpty()) {
            value += c;
        } else {
            name += c;
        }
    }
    return *this;
}

void Tag::addTag(Tag* child)
{
    if (child)
        m_aChildren.append(child);
}

void Tag::addAttribute(const QString& name, const QString& value)
{
    m_mAttributes.insert(name, value);
}

bool Tag::hasAttribute(const QString& name) const
{
    return m_mAttributes.contains(name);
}

QString Tag::attributeValue(const QString& name) const
{
    return m_mAttributes.value(name);
}

Tag* Tag::getChildTag(const QString& name) const
{
    for (Tag* child : m_aChildren) {
        if (child->m_sName == name)
            return child;
    }
    return nullptr;
}

bool Tag::DecodesContent() const
{
    return m_sName.toLower() == u"content"
        && attributeValue(QStringLiteral("type")).contains(u"html");
}

QString Tag::preProcessString(const QString& text) const
{
    if (!text.contains(u'&') || !text.contains(u';'))
        return text.trimmed();

    QString result;
    if (DecodesContent()) {
        // Decoded in bounded chunks; a chunk never ends inside a character reference.
        const qsizetype length = text.size();
        qsizetype pos = 0;
        while (pos < length) {
            qsizetype chunk = qMin<qsizetype>(CleaningChunkLength, length - pos);
            if (pos + chunk < length) {
                for (qsizetype i = pos + chunk - CleaningChunkTail; i < pos + chunk; ++i) {
                    if (text.at(i) == u'&') {
                        chunk = i - pos;
                        break;
                    }
                }
            }
            result += LumtekHTMLCtrl::URLDecode(text.mid(pos, chunk), true);
            pos += chunk;
        }
    } else {
        result = text;
    }
    if (IsReaderShutdown())
        return QString();
    return result.trimmed();
}

QString Tag::printTag(bool contentOnly) const
{
    const bool named = !contentOnly && !m_sName.isEmpty();
    QString out;
    if (named) {
        out += u'<' + m_sName;
        for (auto it = m_mAttributes.cbegin(); it != m_mAttributes.cend(); ++it) {
            if (!it.key().isEmpty())
                out += u' ' + it.key() + u'=' + it.value();
        }
    }
    if (m_sValue.isEmpty() && m_aChildren.isEmpty()) {
        if (named)
            out += QStringLiteral(" />");
        return out;
    }
    if (named)
        out += u'>';
    if (!m_sValue.isEmpty()) {
        out += m_sValue;
    } else {
        for (const Tag* child : m_aChildren)
            out += u' ' + child->printTag(false);
    }
    if (named)
        out += QStringLiteral("</") + m_sName + u'>';
    return out;
}

QString Tag::getTextContent() const
{
    if (m_aChildren.isEmpty())
        return m_sValue;
    QString text = m_sValue;
    for (const Tag* child : m_aChildren)
        text += child->getTextContent();
    return text;
}

QString Tag::printMarkup() const
{
    QString out = m_sValue;
    for (const Tag* child : m_aChildren) {
        if (child->m_sName.isEmpty()) {
            out += child->m_sValue;
            continue;
        }
        out += u'<' + child->m_sName;
        for (auto it = child->m_mAttributes.cbegin(); it != child->m_mAttributes.cend(); ++it) {
            if (!it.key().isEmpty())
                out += u' ' + it.key() + QStringLiteral("=\"")
                    + QString(it.value()).replace(u'"', QStringLiteral("&quot;")) + u'"';
        }
        if (child->isTagEmpty()) {
            out += QStringLiteral(" />");
            continue;
        }
        out += u'>' + child->printMarkup() + QStringLiteral("</") + child->m_sName + u'>';
    }
    return out;
}

PrintTemplate* Tag::Convert2PrintTemplate(bool cdata) const
{
    auto* output = new PrintTemplate(m_sName);
    if (PrintTag* root = output->GetRootTag()) {
        for (auto it = m_mAttributes.cbegin(); it != m_mAttributes.cend(); ++it) {
            if (!it.key().isEmpty())
                root->AddTagAttribute(it.key(), it.value());
        }
    }

    for (const Tag* child : m_aChildren) {
        if (child->m_aChildren.isEmpty()) {
            output->AddTag(child->m_sName, child->m_sValue, cdata);
            continue;
        }
        PrintTemplate* nested = child->Convert2PrintTemplate(cdata);
        if (!output->AddPrintTemplate(nested))
            delete nested;
    }

    if (m_aChildren.isEmpty() && output->GetRootTag())
        output->GetRootTag()->m_sValue = cdata ? PrintTag::WrapCData(m_sValue) : m_sValue;
    return output;
}
