// Feeds arbitrary bytes through the whole feed reader as the feed refresh and the OPML
// import use it: channel description, identity and full passes over every item, the
// RDF item walk, a merge into a stored description, and the OPML reader.
#include "database/BoolItem.h"
#include "database/DateItem.h"
#include "database/DoubleItem.h"
#include "database/IntItem.h"
#include "database/Item.h"
#include "database/LongItem.h"
#include "feeds/AtomEntry.h"
#include "feeds/ChannelDescription.h"
#include "feeds/OPML.h"
#include "feeds/RSSContentParser.h"
#include "feeds/RssItem.h"
#include "feeds/Tag.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// libFuzzer calls this once before the first input. The item caches and the parser's tables are
// therefore set up a single time and shared by all inputs.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Item::InitializeItemCache();
    DoubleItem::InitializeDoubleItemCache();
    DateItem::InitializeDateItemCache();
    IntItem::InitializeIntItemCache();
    BoolItem::InitializeBoolItemCache();
    LongItem::InitializeLongItemCache();
    RSSContentParser::InitParser();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Invalid UTF-8 turns into replacement characters, and the explicit size keeps zero bytes from
    // ending the text early.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    RSSContentParser reader(text);
    if (!reader.parseDocument(0, 0))
        return 0;

    ChannelDescription parsed;
    reader.getContentInfo(&parsed);
    ChannelDescription stored;
    stored.SetChannelItem(&parsed);
    stored.AddItemGUID(QStringLiteral("x"));
    stored.PreSaving();

    for (int index = reader.startGetItems(); index != -1;) {
        std::unique_ptr<Focusable> record;
        if (reader.m_bAtom)
            record = std::make_unique<AtomEntry>();
        else
            record = std::make_unique<RssItem>();
        // Two passes over the same index and record: the last-but-one argument is 1 for the
        // identity and 0 for the full reading. The identity pass supplies the next index, and -1
        // from it ends the walk before a full pass.
        const int next = reader.getNextItem(record.get(), 1, index);
        if (next == -1)
            break;
        reader.getNextItem(record.get(), 0, index);
        index = next;
    }
    // These identities come from the channel description filled above, and each is looked up
    // through a new RssItem that carries nothing but its GUID.
    for (const QString& identity : parsed.getActiveItemsList()) {
        RssItem post;
        post.SetGUID(identity);
        reader.getSpecificItem(&post);
    }

    // Any document that parsed goes through the OPML reader, feeds included, so head and body may
    // be missing from the tree.
    if (Tag* root = reader.GetRootTag()) {
        OPML document;
        document.SetHead(root->getChildTag(QStringLiteral("head")), &reader);
        document.SetBody(root->getChildTag(QStringLiteral("body")), &reader);
        for (OPMLOutline* outline : std::as_const(document.m_aOutlines))
            document.PrintOPMLOutline(outline, 1);
    }
    return 0;
}
