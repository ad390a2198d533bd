// The items of the directory service answer on show: their keys, the records made of
// them, and playing, downloading or storing one.

#include "controller/ControllerCommands.h"
#include "database/RelationIds.h"
#include "feeds/RSSContentParser.h"
#include "feeds/Tag.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "home/HomePageGenerator.h"
#include "items/PodcastItem.h"
#include "media/SoundCtrlConstants.h"
#include "utilities/LumtekDateTime.h"

#include <utility>

using namespace SoundCtrlConstants;

namespace {

// Accepts a null tag, so lookups can be chained through elements that may be missing, and only the
// last result has to be tested.
Tag* Child(const Tag* tag, const char* name)
{
    return tag ? tag->getChildTag(QLatin1String(name)) : nullptr;
}

// The element's text as the answer holds it; empty for a missing element.
QString Text(const Tag* tag, const char* name)
{
    Tag* child = Child(tag, name);
    return child ? child->getValue() : QString();
}

// Removes leading white space, line breaks included, and leaves the end alone.
// CreatePlayable_wGUID uses it; CreatePodcastItem_wGUID stores the texts as they come.
QString LeftTrimmed(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    return text.mid(start);
}

// The two element names an item can have, one in listings and one in ratings. Other children of a
// container are passed over by the key lookups.
bool IsListedItem(Tag* tag)
{
    return tag->getName() == QLatin1String("episodeitem")
        || tag->getName() == QLatin1String("rateditem");
}

// Sizes of single media files pass 4 GB: the whole 64-bit value.
qint64 EnclosureSize(const Tag* enclosure)
{
    const Tag* size = Child(enclosure, "esize");
    // -1 stands for a missing size element, and callers then leave the size unset. Text that is no
    // number converts to 0 and is stored as such. A value like 5368709120 would not fit into 32
    // bits.
    return size ? size->attributeValue(QStringLiteral("rel")).trimmed().toLongLong() : -1;
}

OleDateTime PublicationDate(const Tag* item)
{
    const Tag* date = Child(item, "pubdate");
    const QString text = date ? date->attributeValue(QStringLiteral("rel")) : QString();
    // A missing date gives an invalid value rather than the current time; callers test the status
    // and then set no date.
    return text.isEmpty() ? OleDateTime::Invalid() : LumtekDateTime::StringToDateTime(text, 0);
}

} // namespace

// Finds the element whose children are the items, by the kind of answer: search results, ratings,
// a site's episodes or plain episodes, tried in this order. A site without episodes gives null and
// does not fall back to the root's own episodes. Null also means that there is no answer.
Tag* HomePageGenerator::ServiceContainer() const
{
    Tag* root = m_pServiceAnswer ? m_pServiceAnswer->GetRootTag() : nullptr;
    if (!root)
        return nullptr;
    if (Tag* results = Child(root, "searchresults"))
        return results;
    if (Tag* ratings = Child(root, "ratings"))
        return ratings;
    if (Tag* site = Child(root, "site"))
        return Child(site, "episodes");
    return Child(root, "episodes");
}

// Looks through the direct children of the container for the first item with this key. The
// enclosure is part of the match: an item without one counts as not found, so callers may rely on
// the element being there.
Tag* HomePageGenerator::ServiceItem(Tag* container, const QString& guid) const
{
    if (!container || guid.isEmpty())
        return nullptr;
    for (Tag* child : container->getChildren()) {
        if (IsListedItem(child) && child->attributeValue(QStringLiteral("guid")) == guid
            && Child(child, "enclosure"))
            return child;
    }
    return nullptr;
}

// Appends the keys in page order without emptying the list first. Items without an enclosure are
// included too, so making a record from one of these keys can still return null, which callers
// have to expect.
void HomePageGenerator::GetListedServiceGUIDs(QStringList* guids) const
{
    Tag* container = ServiceContainer();
    if (!container || !guids)
        return;
    for (Tag* child : container->getChildren()) {
        const QString guid = child->attributeValue(QStringLiteral("guid"));
        if (IsListedItem(child) && !guid.isEmpty())
            guids->append(guid);
    }
}

// Makes a playlist entry from an item of the answer, or null if the key is unknown or the
// enclosure has no address. The new record is not reserved here: the caller must reserve it before
// use and release it afterwards.
Focusable* HomePageGenerator::CreatePlayable_wGUID(const QString& guid) const
{
    const Tag* item = ServiceItem(ServiceContainer(), guid);
    const Tag* enclosure = Child(item, "enclosure");
    const QString address = Text(enclosure, "elink");
    if (address.isEmpty())
        return nullptr;
    auto* entry = new Focusable(RELATION_PLAYLISTENTRY, nullptr);
    // The same address fills both fields, the enclosure and the path to play.
    entry->SetValueStr(PLAYABLE_ENCLOSURE, address, 1);
    entry->SetValueStr(PLAYABLE_PATH, address, 1);
    entry->SetFocusableStatus(PLAYABLE_STATUS_UNREAD);
    entry->SetFullyLoaded(1);
    if (const qint64 size = EnclosureSize(enclosure); size >= 0)
        entry->SetValueLong(PLAYABLE_SIZE, size, 1);
    entry->SetValueStr(PLAYABLE_TITLE, LeftTrimmed(Text(item, "title")), 1);
    entry->SetValueStr(PLAYABLE_DESC, LeftTrimmed(Text(item, "content")), 1);
    entry->SetValueStr(PLAYABLE_LINK, LeftTrimmed(Text(item, "link")), 1);
    entry->SetValueStr(PLAYABLE_CHANNEL, LeftTrimmed(Text(item, "origin_feedtitle")), 1);
    if (const OleDateTime date = PublicationDate(item); date.GetStatus() == OleDateTime::valid)
        entry->SetPublicationDateTime(date);
    return entry;
}

// The counterpart for downloading and storing. It also searches tag listings, which
// ServiceContainer does not cover. As above, the new record comes without a reservation.
PodcastItem* HomePageGenerator::CreatePodcastItem_wGUID(const QString& guid) const
{
    Tag* container = ServiceContainer();
    Tag* root = m_pServiceAnswer ? m_pServiceAnswer->GetRootTag() : nullptr;
    // The groups are searched only if none of the other three kinds of answer is present, in
    // keeping with the order of ServiceContainer. If no group holds the key, the container found
    // at the start is used.
    if (root && !Child(root, "searchresults") && !Child(root, "ratings") && !Child(root, "site")) {
        // A tag listing keeps its items in groups: the first group holding the key.
        if (Tag* groups = Child(root, "taghighlights")) {
            for (Tag* group : groups->getChildren()) {
                if (group->getName() == QLatin1String("highlights") && ServiceItem(group, guid)) {
                    container = group;
                    break;
                }
            }
        }
    }
    const Tag* item = ServiceItem(container, guid);
    if (!item)
        return nullptr;
    const Tag* enclosure = Child(item, "enclosure");
    auto* episode = new PodcastItem(nullptr);
    episode->SetFullyLoaded(1);
    episode->SetValueStr(PODCAST_ENCLOSURE, Text(enclosure, "elink"), 1);
    episode->SetFocusableStatus(FOCUSABLE_STATUS_UNREAD);
    episode->SetValueInt(PODCAST_DURATION, 0, 1);
    if (const qint64 size = EnclosureSize(enclosure); size >= 0)
        episode->SetValueLong(PODCAST_FILESIZE, size, 1);
    episode->SetValueStr(PODCAST_TITLE, Text(item, "title"), 1);
    episode->SetValueStr(PODCAST_DESC, Text(item, "content"), 1);
    episode->SetValueStr(PODCAST_LINK, Text(item, "link"), 1);
    episode->SetValueStr(PODCAST_SOURCECHANNEL, Text(item, "origin_feedtitle"), 1);
    if (const OleDateTime date = PublicationDate(item); date.GetStatus() == OleDateTime::valid)
        episode->SetPublicationDateTime(date);
    return episode;
}

// An explicit key wins and leaves the pending one alone. With an empty key, as from a menu opened
// by OptionsOnSearchResult, the pending key is used and cleared in one step, so it serves a single
// command.
QString HomePageGenerator::TakeKey(const QString& guid)
{
    if (!guid.isEmpty())
        return guid;
    return std::exchange(m_sPendingGUID, QString());
}

// Runs a command on a freshly made record. The reservation spans the call, since nobody else holds
// the record yet; the release afterwards lets it go unless a controller has reserved it. A null
// record, from a key that was not found, is ignored.
void HomePageGenerator::DispatchServiceItem(Focusable* record, int command, int followUp)
{
    if (!record)
        return;
    PANELVIEWMESSAGE message;
    message.m_nCommand = command;
    message.m_nFollowUpCommand = followUp;
    message.m_pFocusable = record;
    record->Reserve();
    GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
    // A controller that keeps the record holds its own reference.
    record->Release(nullptr);
}

// A nonzero "add" appends to the playlist, 0 plays at once.
void HomePageGenerator::PlayServiceItem(const QString& guid, int add)
{
    const QString key = TakeKey(guid);
    if (!key.isEmpty())
        DispatchServiceItem(
            CreatePlayable_wGUID(key), add ? CMD_PLAYLIST_ADD : CMD_PLAYLIST_PLAY, 0);
}

// A nonzero "listOnly" puts the item on the download list, 0 starts the download.
void HomePageGenerator::DownloadServiceItem(const QString& guid, int listOnly)
{
    const QString key = TakeKey(guid);
    if (!key.isEmpty())
        DispatchServiceItem(CreatePodcastItem_wGUID(key),
            listOnly ? CMD_SUBS_ADD_TO_DOWNLOAD_LIST : CMD_SUBS_DOWNLOAD, 0);
}

// Storing takes two steps: the first command asks for the bin, and the follow-up command inserts
// the record into the one chosen.
void HomePageGenerator::SaveServiceItem(const QString& guid)
{
    const QString key = TakeKey(guid);
    if (!key.isEmpty())
        DispatchServiceItem(
            CreatePodcastItem_wGUID(key), CMD_DLG_CHOOSE_BIN, CMD_SUBS_INSERT_RECORDS_INTO);
}

// Looks the pending key up among the stored episodes, not in the service answer. The key is used
// up even if nothing is found. The result is reserved, and the caller has to release it.
PodcastItem* HomePageGenerator::TakePendingPodcastItem()
{
    const QString key = std::exchange(m_sPendingGUID, QString());
    PodcastItem* episode = key.isEmpty() ? nullptr : PodcastItem::GetPodcastItem_wGUID(key);
    if (episode)
        episode->Reserve();
    return episode;
}
