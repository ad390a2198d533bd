#pragma once

#include "LumvioBaseExport.h"
#include "feeds/TagInterpreter.h"
#include "framework/Focusable.h"

#include <QString>

class RSSContentParser;
class Tag;

// A post (record kind 4) filled from one RSS 0.9x/2.0 or RSS 1.0 "item" element by the
// handlers of the RSS item table.
class LUMVIOBASE_EXPORT RssItem : public Focusable {
public:
    RssItem();
    ~RssItem() override;

    // Handlers of the RSS item table.
    void SetTitle(Tag* tag, RSSContentParser* reader);
    void SetURL(Tag* tag, RSSContentParser* reader);
    void SetDate(Tag* tag, RSSContentParser* reader);
    void SetItemGUID(Tag* tag, RSSContentParser* reader);
    void SetShortDesc(Tag* tag, RSSContentParser* reader);
    void SetCategory(Tag* tag, RSSContentParser* reader);
    void SetEnclosure(Tag* tag, RSSContentParser* reader);
    void SetEpisodeDuration(Tag* tag, RSSContentParser* reader);
    void SetEncodedContent(Tag* tag, RSSContentParser* reader);
    void SetAuthor(Tag* tag, RSSContentParser* reader);
    void SetTrackBackLink(Tag* tag, RSSContentParser* reader);
    void SetCommentAddress(Tag* tag, RSSContentParser* reader);
    void SetBloglinesItemID(Tag* tag, RSSContentParser* reader);
    void SetEpisodeMediaGroup(Tag* tag, RSSContentParser* reader);

    // The identity as the full pass would leave it, without touching other fields; the
    // reader's identity-only pass uses it so both passes agree.
    void SetIdentity(const QString& identity);
    // The GUID of an item with a Bloglines item id: the id read before the identity
    // element or after it.
    static QString ItemIdGUID(const QString& itemId, const QString& identity, bool idFirst);

    // True when the "item" element is the post whose identity this record carries.
    bool checkItemGUID(Tag* tag, RSSContentParser* reader);

    QString GetBloglinesItemID() const { return m_sBloglinesItemID; }
    // The link element's text as the feed wrote it, character references included: the
    // identity of a post without a GUID was made of it when posts were first stored.
    const QString& GetLinkAsWritten() const { return m_sLinkAsWritten; }

    static const TagInterpreterTable::Map& GetTagInterpreters();
    static const TagInterpreterTable::Map* GetTagInterpreters_Ptr();
    static void DestoryTagInterpreters();

    // Offers an enclosure to a post's enclosure field: an earlier one is replaced only by
    // audio or video (or an ".mp3" address). The address is stored entity-decoded and
    // never URL-decoded, since signed media addresses depend on every character.
    static void OfferEnclosure(
        Focusable* post, const QString& address, const QString& length, const QString& type);
    // Appends a value to a bar-separated post field.
    static void AppendBarValue(Focusable* post, int field, const QString& value);
    // The trackback address of a ping element: its RDF resource, else its text.
    static QString TrackBackOf(Tag* tag, RSSContentParser* reader);

    static TagInterpreterTable m_mRssItemTagInterpreters;
    static const QString m_sRssItemGUIDTagName; // "guid"

private:
    QString m_sBloglinesItemID;
    QString m_sItemIdentity; // the identity element's text, without the item id
    QString m_sLinkAsWritten;
};
