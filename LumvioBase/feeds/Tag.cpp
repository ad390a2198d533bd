#include "feeds/Tag.h"

#include "feeds/FeedConstants.h"
#include "feeds/PrintTemplate.h"
#include "feeds/ReadStream.h"
#include "feeds/ReaderShutdown.h"
#include "utilities/LumtekHTMLCtrl.h"

#include <algorithm>
#include <cstring>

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

// A feed repeats a few dozen element and attribute names thousands of times: each is made
// once per thread and shared after. Only names of printable ASCII without a character
// reference are kept, for which cleaning and lower-casing are plain ASCII work.
class NameCache {
public:
    // The lower-cased name, or a null text when the name needs the full treatment.
    QString Find(QStringView name)
    {
        const qsizetype size = name.size();
        if (size == 0 || size > MaxLength)
            return QString();
        // One pass checks the characters and hashes them (FNV-1a): the names are short,
        // and this runs for every element and attribute read.
        quint32 hash = 2166136261U;
        for (QChar c : name) {
            const char16_t unit = c.unicode();
            if (unit <= u' ' || unit > u'~' || unit == u'&')
                return QString();
            hash = (hash ^ unit) * 16777619U;
        }
        Entry& entry = m_aEntries[(hash ^ (hash >> 16)) % EntryCount];
        if (entry.m_sKey.size() != size
            || std::memcmp(entry.m_sKey.constData(), name.data(), size_t(size) * sizeof(QChar))
                != 0) {
            entry.m_sKey = name.toString();
            entry.m_sName = entry.m_sKey.toLower();
        }
        return entry.m_sName;
    }

private:
    static constexpr int EntryCount = 256;
    static constexpr qsizetype MaxLength = 64;
    struct Entry {
        QString m_sKey;
        QString m_sName;
    };
    Entry m_aEntries[EntryCount];
};

// Each thread's cache is reached through a plain pointer that starts null. A thread-local
// object with a constructor, in a shared library, costs three look-ups of thread storage on
// every use (its guard, the object, its destructor's registration); the pointer costs none,
// being small enough for the storage laid out when the library loads. The cache itself
// stays on the heap.
#if defined(__GNUC__) || defined(__clang__)
#define LUMVIO_LOADTIME_TLS __attribute__((tls_model("initial-exec")))
#else
#define LUMVIO_LOADTIME_TLS
#endif
thread_local NameCache* CurrentNames LUMVIO_LOADTIME_TLS = nullptr;

// Frees a thread's cache when the thread ends.
struct NameCacheOwner {
    NameCache* pCache = new NameCache;
    NameCacheOwner() { CurrentNames = pCache; }
    ~NameCacheOwner()
    {
        CurrentNames = nullptr;
        delete pCache;
    }
    NameCacheOwner(const NameCacheOwner&) = delete;
    NameCacheOwner& operator=(const NameCacheOwner&) = delete;
};

Q_NEVER_INLINE NameCache& MakeNames()
{
    thread_local NameCacheOwner owner;
    return *owner.pCache;
}

inline NameCache& Names()
{
    NameCache* names = CurrentNames;
    return Q_LIKELY(names) ? *names : MakeNames();
}

} // namespace

Tag::~Tag()
{
    qDeleteAll(m_aChildren);
}

namespace {

qsizetype NameEnd(QStringView token)
{
    qsizetype nameEnd = 1;
    while (nameEnd < token.size() && !EndsTagName(token.at(nameEnd)))
        ++nameEnd;
    return nameEnd;
}

} // namespace

QString Tag::ElementName(QStringView token)
{
    return NameBefore(token, NameEnd(token));
}

QString Tag::NameBefore(QStringView token, qsizetype nameEnd)
{
    const QStringView name = token.mid(1, nameEnd - 1);
    QString found = Names().Find(name);
    if (found.isNull()) {
        // Cleaning reads the element's own name only to decode html content, which a
        // nameless element never does.
        found = Tag().preProcessString(name.toString()).toLower();
    }
    return found;
}

Tag& Tag::parseAttributes(QStringView token)
{
    const qsizetype nameEnd = NameEnd(token);
    m_sName = NameBefore(token, nameEnd);
    if (m_sName.isEmpty() || !IsAsciiLetter(m_sName.at(0)))
        return *this;

    qsizetype last = token.size() - 1;
    while (last > nameEnd
        && (token.at(last) == u' ' || token.at(last) == u'/' || token.at(last) == u'>'))
        --last;

    // Only quoted values are stored; anything else runs into the next name, blanks and
    // "=" left out. A name is a stretch of the token unless something was left out
    // inside it. A value is the stretch between its quotes less leading blanks and one
    // trailing blank; after an empty name it loses every blank.
    qsizetype nameStart = -1;
    qsizetype nameStop = -1;
    QString splitName; // a name with something left out inside it
    QChar quote; // of the open value, or null
    qsizetype valueStart = -1; // first character after the leading blanks, or -1
    bool nameless = false;
    for (qsizetype i = nameEnd + 1; i <= last; ++i) {
        const QChar c = token.at(i);
        if (!quote.isNull()) {
            if (c == quote) {
                QString value = QStringLiteral(""); // empty, not null
                if (valueStart >= 0) {
                    qsizetype stop = i;
                    if (token.at(stop - 1) == u' ')
                        --stop;
                    if (nameless)
                        value = ReadStream::Keep(token.sliced(valueStart, stop - valueStart))
                                    .remove(u' ');
                    else
                        value = ReadStream::Keep(token.sliced(valueStart, stop - valueStart));
                }
                const QStringView name = !splitName.isEmpty()
                    ? QStringView(splitName)
                    : (nameStart < 0 ? QStringView()
                                     : token.sliced(nameStart, nameStop - nameStart));
                QString key = Names().Find(name);
                if (key.isNull())
                    key = preProcessString(name.toString().toLower());
                addAttribute(key, value);
                nameStart = nameStop = -1;
                splitName.clear();
                quote = QChar();
                valueStart = -1;
            } else if (valueStart < 0 && c != u' ') {
                valueStart = i;
            }
        } else if (c == u' ' || c == u'=') {
            continue;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
            nameless = nameStart < 0 && splitName.isEmpty();
            // A value is most of a tag (an address, a type): go straight to its closing
            // quote, which no character of the value changes. Without one nothing more
            // is stored.
            const qsizetype close = ReadStream::FindUnit(token.first(last + 1), i + 1, c.unicode());
            if (close < 0)
                break;
            qsizetype first = i + 1;
            while (first < close && token.at(first) == u' ')
                ++first;
            valueStart = first < close ? first : -1;
            i = close - 1;
        } else if (!splitName.isEmpty()) {
            splitName.append(c);
        } else if (nameStart < 0) {
            nameStart = i;
            nameStop = i + 1;
        } else if (i == nameStop) {
            ++nameStop;
        } else {
            splitName = token.sliced(nameStart, nameStop - nameStart).toString();
            splitName.append(c);
        }
    }
    return *this;
}

void Tag::addTag(Tag* child)
{
    if (!child)
        return;
    // An item has half a dozen children or so: room for them at once spares the list
    // the steps it would grow by one after another.
    if (m_aChildren.capacity() == 0)
        m_aChildren.reserve(8);
    m_aChildren.append(child);
}

void Tag::replaceChild(int index, Tag* with)
{
    if (index < 0 || index >= m_aChildren.size() || !with)
        return;
    delete m_aChildren.at(index);
    m_aChildren[index] = with;
}

void Tag::addAttribute(const QString& name, const QString& value)
{
    // An enclosure, the element with the most, has three.
    if (m_aAttributes.capacity() == 0)
        m_aAttributes.reserve(4);
    const auto at = std::lower_bound(m_aAttributes.begin(), m_aAttributes.end(), name,
        [](const std::pair<QString, QString>& entry, const QString& key) {
            return entry.first < key;
        });
    if (at != m_aAttributes.end() && at->first == name) {
        at->second = value;
        return;
    }
    m_aAttributes.insert(at, { name, value });
}

const QString* Tag::findAttribute(const QString& name) const
{
    // A handful at most: a walk is as quick as a search of the sorted list.
    for (const auto& [key, value] : m_aAttributes) {
        if (key == name)
            return &value;
    }
    return nullptr;
}

bool Tag::hasAttribute(const QString& name) const
{
    return findAttribute(name) != nullptr;
}

QString Tag::attributeValue(const QString& name) const
{
    const QString* value = findAttribute(name);
    return value ? *value : QString();
}

QMap<QString, QString> Tag::getAttributes() const
{
    QMap<QString, QString> map;
    for (const auto& [key, value] : m_aAttributes)
        map.insert(key, value);
    return map;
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
    // Most values are short: a search made for short texts answers sooner.
    if (ReadStream::FindUnit(text, 0, u'&') < 0 || ReadStream::FindUnit(text, 0, u';') < 0)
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
            // A "+" of the text is the writer's own, not a blank.
            result += LumtekHTMLCtrl::URLDecode(text.mid(pos, chunk), false);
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
        for (const auto& [key, value] : m_aAttributes) {
            if (!key.isEmpty())
                out += u' ' + key + u'=' + value;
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
        for (const auto& [key, value] : child->m_aAttributes) {
            if (!key.isEmpty())
                out += u' ' + key + QStringLiteral("=\"")
                    + QString(value).replace(u'"', QStringLiteral("&quot;")) + u'"';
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
        for (const auto& [key, value] : m_aAttributes) {
            if (!key.isEmpty())
                root->AddTagAttribute(key, value);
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
