// The feed part of the reader: namespace modules, the channel description and the items.

#include "database/RelationIds.h"
#include "feeds/AtomEntry.h"
#include "feeds/ChannelDescription.h"
#include "feeds/FeedConstants.h"
#include "feeds/FeedText.h"
#include "feeds/RSSContentParser.h"
#include "feeds/ReadStream.h"
#include "feeds/RssItem.h"
#include "feeds/Tag.h"

#include <algorithm>

using namespace FeedConstants;

namespace {

// Prefixes assumed for documents that are not RSS roots (Atom and the like), whatever
// they declare. The first prefix of a module is the one names are written back with.
const struct {
    ModuleId nModule;
    const char* pszPrefixes[2];
} FixedPrefixes[] = {
    { ModuleDublinCore, { "dc", nullptr } },
    { ModuleSyndication, { "syn", "sy" } },
    { ModuleContent, { "content", nullptr } },
    { ModuleAdmin, { "admin", nullptr } },
    { ModuleLink, { "l", "link" } },
    { ModuleSlash, { "slash", nullptr } },
    { ModuleRDF, { "rdf", nullptr } },
    { ModuleTrackback, { "trackback", nullptr } },
    { ModuleBloglines, { "bloglines", nullptr } },
    { ModuleITunes, { "itunes", nullptr } },
    { ModuleMediaRSS, { "media", nullptr } },
};

const QString XmlnsPrefix = QStringLiteral("xmlns:");
const QString ItemElement = QStringLiteral("item");
const QString EntryElement = QStringLiteral("entry");
const QString BloglinesItemIdElement = QStringLiteral("itemid");

} // namespace

bool RSSContentParser::isRSSRoot(const Tag* tag)
{
    return tag && IsRSSRootName(const_cast<Tag*>(tag)->getName());
}

bool RSSContentParser::IsRSSRootName(const QString& name)
{
    return name.startsWith(u"rdf:rdf") || name.startsWith(u"rss") || name == u"rdf";
}

void RSSContentParser::identifyModules()
{
    m_mNormalizedNames.clear();
    if (isRSSRoot(m_pRootTag)) {
        for (const auto& [key, value] : m_pRootTag->GetAttributeList()) {
            if (!key.startsWith(XmlnsPrefix))
                continue;
            const QString module = ModuleIDs.value(value.toLower());
            if (module.isEmpty())
                continue;
            const QString prefix = key.mid(key.indexOf(u':') + 1);
            m_mPrefixModules.insert(prefix, module);
            m_mModulePrefixes.insert(module, prefix);
        }
        return;
    }
    for (const auto& row : FixedPrefixes) {
        const QString module = QString::number(row.nModule);
        for (const char* prefix : row.pszPrefixes) {
            if (prefix)
                m_mPrefixModules.insert(QString::fromLatin1(prefix), module);
        }
        m_mModulePrefixes.insert(module, QString::fromLatin1(row.pszPrefixes[0]));
    }
}

namespace {

// The name with the part before its first ":" replaced through the map, when the map
// knows that part.
QString ReplaceQualifier(const QString& name, const QHash<QString, QString>& map)
{
    const qsizetype colon = name.indexOf(u':');
    if (colon < 0)
        return name;
    const auto it = map.constFind(name.left(colon));
    if (it == map.constEnd())
        return name;
    return it.value() + name.mid(colon);
}

} // namespace

QString RSSContentParser::normalizeTagName(const QString& name) const
{
    // Only a prefixed name can change; every item repeats the same few prefixed names.
    // Names are a few characters long: a plain walk finds the colon sooner than a
    // general search works out how to search.
    if (!std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c == u':'; }))
        return name;
    const auto known = m_mNormalizedNames.constFind(name);
    if (known != m_mNormalizedNames.constEnd())
        return known.value();
    const QString normalized = ReplaceQualifier(name, m_mPrefixModules);
    m_mNormalizedNames.insert(name, normalized);
    return normalized;
}

QString RSSContentParser::denormalizeTag(const QString& name) const
{
    return ReplaceQualifier(name, m_mModulePrefixes);
}

void RSSContentParser::getContentInfo(ChannelDescription* description)
{
    identifyModules();
    if (!m_pChannelTag || !description)
        return;
    // Items nested inside another element of the channel (markup left open before them)
    // would be printed as part of that element's text: they are read whole first, so
    // that the text is the same whether items were deferred or not.
    if (m_pItemsTag && m_pItemsTag != m_pChannelTag && m_pItemsTag != m_pRootTag
        && !m_aDeferredItems.isEmpty()) {
        for (qsizetype position = 0; position < m_pItemsTag->getChildCount(); ++position)
            WholeItem(position);
    }
    const TagInterpreterTable::Map& table = ChannelDescription::GetTagInterpreters();
    auto describe = [&](Tag* child) {
        // The items, most of the channel's children, describe nothing of it.
        if (child->getName() == ItemElement || child->getName() == EntryElement)
            return;
        const QString name = child->getName().toLower();
        if (!RunTagInterpreter(table, normalizeTagName(name), description, child, this))
            RunTagInterpreter(table, name, description, child, this);
    };
    for (Tag* child : m_pChannelTag->getChildren())
        describe(child);
    // Some feeds put their metadata beside an almost empty channel element.
    if (m_pChannelTag->getChildCount() < 3 && m_pRootTag) {
        for (Tag* child : m_pRootTag->getChildren())
            describe(child);
    }
}

int RSSContentParser::startGetItems()
{
    m_nItemCursor = m_pItemsTag ? 0 : -1;
    return m_nItemCursor;
}

int RSSContentParser::getNextItem(Focusable* record, int guidOnly, int index)
{
    if (!m_pItemsTag)
        return -1;
    const QString& itemName = m_bAtom ? EntryElement : ItemElement;
    const QList<Tag*>& children = m_pItemsTag->getChildren();
    qsizetype position = index != -1 ? index : m_nItemCursor;
    while (
        position >= 0 && position < children.size() && children.at(position)->getName() != itemName)
        ++position;
    if (position < 0 || position >= children.size())
        return -1;
    Tag* item = children.at(position);
    const int next = int(position + 1);
    if (index == -1)
        m_nItemCursor = next;
    if (!record)
        return next;

    auto* rssItem = m_bAtom ? nullptr : dynamic_cast<RssItem*>(record);
    auto* atomEntry = m_bAtom ? dynamic_cast<AtomEntry*>(record) : nullptr;
    if (guidOnly) {
        // Exactly what the full pass makes of the identity, so that both passes agree
        // on which post an item is.
        const QString& identityName
            = m_bAtom ? AtomEntry::m_sAtomEntryGUIDTagName : RssItem::m_sRssItemGUIDTagName;
        for (Tag* child : item->getChildren()) {
            const QString name = normalizeTagName(child->getName());
            if (name == identityName) {
                const QString identity = FeedText::ElementText(child);
                if (rssItem) {
                    rssItem->SetIdentity(identity);
                } else {
                    record->SetValueStr(FIELD_GUID, identity, 1);
                    record->SetGUID(identity);
                }
            } else if (rssItem && name == BloglinesItemIdElement) {
                rssItem->SetBloglinesItemID(child, this);
            }
        }
        return next;
    }

    item = WholeItem(position);
    if (rssItem) {
        const TagInterpreterTable::Map& table = RssItem::GetTagInterpreters();
        for (Tag* child : item->getChildren())
            RunItemHandler(table, normalizeTagName(child->getName()), rssItem, child);
    } else if (atomEntry) {
        const TagInterpreterTable::Map& table = AtomEntry::GetTagInterpreters();
        for (Tag* child : item->getChildren())
            RunItemHandler(table, normalizeTagName(child->getName()), atomEntry, child);
        atomEntry->CompletePublicationDate();
    }
    return next;
}

void RSSContentParser::RunItemHandler(
    const TagInterpreterTable::Map& table, const QString& key, void* target, Tag* tag)
{
    // An item has a handful of kinds of element: a walk over the remembered ones, which
    // fill the first places, is shorter than a look-up. The last one found is tried first.
    Interpreter* handler = nullptr;
    const int count = m_nHandlerMemoCount;
    bool known = false;
    for (int step = 0, at = m_nLastHandlerMemo; step < count; ++step, at = (at + 1) % count) {
        const HandlerMemo& memo = m_aHandlerMemo[at];
        if (memo.pTable == &table && memo.sName.constData() == key.constData()
            && memo.sName.size() == key.size()) {
            m_nLastHandlerMemo = at;
            handler = memo.pHandler;
            known = true;
            break;
        }
    }
    if (!known) {
        const auto found = table.constFind(key);
        handler = found == table.constEnd() ? nullptr : found.value();
        // Into the next free place, else in place of the oldest.
        const int at = m_nNextHandlerMemo;
        m_aHandlerMemo[at] = { key, &table, handler };
        m_nLastHandlerMemo = at;
        m_nNextHandlerMemo = (at + 1) % HandlerMemoSize;
        m_nHandlerMemoCount = std::min(count + 1, HandlerMemoSize);
    }
    if (handler)
        handler->RunInterpreter(target, tag, this);
}

int RSSContentParser::getNextItemIdentity(int index, QString* guid)
{
    guid->clear();
    const int next = getNextItem(nullptr, 1, index);
    if (next == -1)
        return -1;
    // Each identity element sets the GUID again, an RSS item's id folding into it as
    // RssItem::SetIdentity and SetBloglinesItemID do.
    const QString& identityName
        = m_bAtom ? AtomEntry::m_sAtomEntryGUIDTagName : RssItem::m_sRssItemGUIDTagName;
    QString identity;
    QString itemId;
    for (Tag* child : m_pItemsTag->getChildren().at(next - 1)->getChildren()) {
        const QString name = normalizeTagName(child->getName());
        if (name == identityName) {
            identity = FeedText::ElementText(child);
            *guid = m_bAtom || itemId.isEmpty() ? identity
                                                : RssItem::ItemIdGUID(itemId, identity, true);
        } else if (!m_bAtom && name == BloglinesItemIdElement) {
            itemId = child->getPrePostProcessedValue();
            if (!itemId.isEmpty() && !identity.isEmpty())
                *guid = RssItem::ItemIdGUID(itemId, identity, false);
        }
    }
    return next;
}

bool RSSContentParser::getSpecificItem(Focusable* item)
{
    startGetItems();
    auto* post = dynamic_cast<RssItem*>(item);
    if (!m_pItemsTag || !post)
        return false;
    for (qsizetype position = 0; position < m_pItemsTag->getChildCount(); ++position) {
        if (m_pItemsTag->getChild(int(position))->getName() != ItemElement)
            continue;
        Tag* child = WholeItem(position);
        if (!post->checkItemGUID(child, this))
            continue;
        const TagInterpreterTable::Map& table = RssItem::GetTagInterpreters();
        for (Tag* element : child->getChildren())
            RunTagInterpreter(table, normalizeTagName(element->getName()), post, element, this);
        return true;
    }
    return false;
}

bool RSSContentParser::IsIdentityElement(QStringView startToken, QString& found) const
{
    // The names asked for start with "g" or "i" whatever their case; a name that starts
    // with another ASCII letter is none of them.
    if (startToken.size() > 1) {
        const char16_t first = startToken.at(1).unicode() | 0x20;
        if (first >= u'a' && first <= u'z' && first != u'g' && first != u'i')
            return false;
    }
    QString name = Tag::ElementName(startToken);
    // Prefixed names never normalise to these.
    if (name != (m_bAtom ? AtomEntry::m_sAtomEntryGUIDTagName : RssItem::m_sRssItemGUIDTagName)
        && name != BloglinesItemIdElement)
        return false;
    found = std::move(name);
    return true;
}

bool RSSContentParser::FirstItemHasIdentity()
{
    if (m_nFirstItemIdentity < 0) {
        // Items without an identity are read fully by the walk whatever happens: a
        // document whose first item has none is read whole.
        const QString& itemName = m_bAtom ? EntryElement : ItemElement;
        const QString& identityName
            = m_bAtom ? AtomEntry::m_sAtomEntryGUIDTagName : RssItem::m_sRssItemGUIDTagName;
        m_nFirstItemIdentity = 0;
        for (const Tag* item : m_pItemsTag->getChildren()) {
            if (const_cast<Tag*>(item)->getName() == itemName) {
                m_nFirstItemIdentity = item->getChildTag(identityName) ? 1 : 0;
                break;
            }
        }
    }
    return m_nFirstItemIdentity == 1;
}

Tag* RSSContentParser::WholeItem(qsizetype position)
{
    Tag* item = m_pItemsTag->getChildren().at(position);
    if (position >= m_aDeferredItems.size() || m_aDeferredItems.at(position).pItem != item)
        return item;
    ReadStream stream(m_pStream->Text(), m_aDeferredItems.at(position).nOffset);
    m_aDeferredItems[position] = {};
    QStringView token;
    stream.NextToken(token);
    // The item is read again as it was the first time, at its depth, nothing deferred.
    const int depth = m_nDepth;
    const int orderedDepth = m_nOrderedDepth;
    m_nDepth = m_nDeferredDepth;
    m_nOrderedDepth = 0;
    m_bDeferItems = false;
    m_bEndPending = false;
    auto* whole = new Tag;
    // The first reading succeeded over the same text: only a shutdown stops this one,
    // and a shutdown discards whatever is read.
    parseTag(m_pItemsTag, whole, token, &stream, m_nDeferredIgnoreShutdown, 0);
    m_bDeferItems = true;
    m_nDepth = depth;
    m_nOrderedDepth = orderedDepth;
    m_pItemsTag->replaceChild(int(position), whole);
    return whole;
}
