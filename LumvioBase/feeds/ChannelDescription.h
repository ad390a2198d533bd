#pragma once

#include "LumvioBaseExport.h"
#include "feeds/TagInterpreter.h"
#include "framework/Focusable.h"

#include <QSet>
#include <QString>
#include <QStringList>

class RSSContentParser;
class Tag;

// The description of one feed (record kind 3): its metadata, filled from the channel
// element by the handlers of the channel table, and the cache of item identities the
// channel has already delivered.
class LUMVIOBASE_EXPORT ChannelDescription : public Focusable {
public:
    ChannelDescription();
    ~ChannelDescription() override;

    // Handlers of the channel table.
    void SetTitle(Tag* tag, RSSContentParser* reader);
    void SetDescription(Tag* tag, RSSContentParser* reader);
    void SetLink(Tag* tag, RSSContentParser* reader);
    void SetManagingDirector(Tag* tag, RSSContentParser* reader);
    void SetDate(Tag* tag, RSSContentParser* reader);
    void SetWebMaster(Tag* tag, RSSContentParser* reader);
    void SetActiveItems(Tag* tag, RSSContentParser* reader);
    void SetChannelAuthor(Tag* tag, RSSContentParser* reader);
    void SetChannelContributor(Tag* tag, RSSContentParser* reader);
    void SetRights(Tag* tag, RSSContentParser* reader);
    void SetSkipHours(Tag* tag, RSSContentParser* reader);
    void SetSkipDays(Tag* tag, RSSContentParser* reader);
    void SetTTL(Tag* tag, RSSContentParser* reader);
    void SetLastBuildDate(Tag* tag, RSSContentParser* reader);
    void SetDC_Publisher(Tag* tag, RSSContentParser* reader);
    void SetDC_Creator(Tag* tag, RSSContentParser* reader);
    void SetDC_Subject(Tag* tag, RSSContentParser* reader);
    void SetDC_Language(Tag* tag, RSSContentParser* reader);
    void SetSY_UpdatePeriod(Tag* tag, RSSContentParser* reader);
    void SetSY_UpdateFrequency(Tag* tag, RSSContentParser* reader);
    void SetSY_UpdateBase(Tag* tag, RSSContentParser* reader);
    void SetADMIN_GeneratorAgent(Tag* tag, RSSContentParser* reader);
    void SetADMIN_ErrorReportsTo(Tag* tag, RSSContentParser* reader);

    QString GetChannelTitle();
    QString GetChannelDescription();
    QString GetChannelLink();
    QString GetChannelManagingDirector();
    OleDateTime GetChannelPubDate();
    QString GetChannelWebMaster();
    QString GetChannelPublisher();
    QString GetChannelCreator();
    QString GetChannelGeneratorAgent();
    QString GetChannelErrorReportsTo();
    QString GetChannelLanguage();
    OleDateTime GetLastBuildDate();

    void SetChannelTitle(const QString& text);
    void SetChannelDescription(const QString& text);
    void SetChannelLink(const QString& text);
    void SetChannelManagingDirector(const QString& text);
    void SetChannelWebMaster(const QString& text);
    void SetChannelPublisher(const QString& text);
    void SetChannelCreator(const QString& text); // decodes the text
    void SetChannelGeneratorAgent(const QString& text);
    void SetChannelErrorReportsTo(const QString& text);
    void SetChannelLanguage(const QString& text);
    void SetChannelPubDate(const QString& text);
    void SetLastBuildDate(const QString& text);

    // Merges a freshly parsed description into this stored one.
    void SetChannelItem(ChannelDescription* parsed);

    void PreSaving() override;
    // Also when only the identity cache changed: it is written with the other fields.
    int NeedToSave() override;

    // Identity cache of delivered items, kept in field 18.
    int IsItemGUIDExists(const QString& id);
    void AddItemGUID(const QString& id);
    void GetActiveGUIDs(QStringList* ids);
    void ClearGUIDs();

    // Item resources of an RDF items list.
    bool IsItemsHistoryActive() const { return m_bItemsHistory; }
    void SetActiveItemsHistory(bool active) { m_bItemsHistory = active; }
    QStringList& getActiveItemsList() { return m_aActiveItems; }

    static const TagInterpreterTable::Map& GetTagInterpreters();
    static void DestoryTagInterpreters();

    static TagInterpreterTable m_mChannelTagInterpreters;

private:
    void LoadGUIDCache();
    void SetText(int field, const QString& text);

    bool m_bItemsHistory = false;
    QStringList m_aActiveItems;
    QSet<QString> m_mGUIDCache;
    int m_bGUIDCacheChanged = 0;
};
