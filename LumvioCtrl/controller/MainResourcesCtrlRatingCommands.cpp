// Rating an episode or a playlist entry: the rating is stored, the episode filed in the
// Rated Episodes bin, and a first rating is reported to the maker's ratings service.
#include "controller/ControllerCommands.h"
#include "controller/ControllerConstants.h"
#include "controller/LumvioStatistics.h"
#include "controller/MainResourcesCtrl.h"
#include "controller/MakerService.h"
#include "database/RelationIds.h"
#include "feeds/ChannelDescription.h"
#include "framework/FocusableLink.h"
#include "framework/FrameworkConstants.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "items/RecordHold.h"
#include "media/SoundCtrl.h"
#include "media/SoundCtrlConstants.h"
#include "posts/PostConstants.h"
#include "posts/PostCtrl.h"
#include "utilities/LumtekDateTime.h"
#include "utilities/LumtekHTMLCtrl.h"

namespace {

// The statistic of episodes rated.
constexpr int StatisticRated = 4;

// Longest texts the service takes; longer ones are cut (and marked) or dropped.
constexpr int MaxDescription = 400;
constexpr int MaxEpisodeTitle = 100;
constexpr int MaxChannelTitle = 200;
constexpr int MaxAddress = 300;

constexpr char CutMark[] = "...";
constexpr char PubDateFormat[] = "%Y-%m-%d %H-%M-%S";

// The fields of the texts reported, for an episode and for a playlist entry.
struct ReportFields {
    int m_nRating;
    int m_nEnclosure;
    int m_nChannel;
    int m_nTitle;
    int m_nDescription;
    int m_nDuration;
    int m_nSize;
};
constexpr ReportFields EpisodeFields { PODCAST_RATING, PODCAST_ENCLOSURE, PODCAST_SOURCECHANNEL,
    PODCAST_TITLE, PODCAST_DESC, PODCAST_DURATION, PODCAST_FILESIZE };
constexpr ReportFields EntryFields { SoundCtrlConstants::PLAYABLE_RATING,
    SoundCtrlConstants::PLAYABLE_PATH, SoundCtrlConstants::PLAYABLE_CHANNEL,
    SoundCtrlConstants::PLAYABLE_TITLE, SoundCtrlConstants::PLAYABLE_DESC,
    SoundCtrlConstants::PLAYABLE_DURATION, SoundCtrlConstants::PLAYABLE_SIZE };

// What one rating tells the service; empty pieces are left out.
struct RatingReport {
    int m_nRating = 0;
    QString m_sEnclosure;
    QString m_sFeedAddress;
    QString m_sChannelTitle;
    QString m_sPubDate;
    QString m_sTitle;
    QString m_sDescription;
    QString m_sDuration;
    QString m_sSize;
};

// The first limit characters, never half of a surrogate pair, and the cut mark.
QString CutTo(const QString& text, int limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype keep = limit;
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QLatin1String(CutMark);
}

// A feed text as the service shows it: decoded, without markup, on one line. A "+" is
// the writer's own ("C++ Weekly"), not a blank.
QString CleanText(const QString& text, int limit)
{
    QString clean = LumtekHTMLCtrl::EscapeHTML(LumtekHTMLCtrl::URLDecode(text, 0));
    clean.replace(u'\n', u' ');
    while (!clean.isEmpty() && clean.back().isSpace())
        clean.chop(1);
    return CutTo(clean, limit);
}

// A decimal number of the field; empty when the record holds none.
QString NumberOf(Focusable* record, int field)
{
    if (record->GetFieldString(field, 0).isEmpty())
        return QString();
    return QString::number(record->GetFieldLong(field));
}

void AddPiece(QString* address, const char* name, const QString& value, bool encode = true)
{
    if (value.isEmpty())
        return;
    *address += QLatin1String(name);
    *address += encode ? LumtekHTMLCtrl::UrlEncode(value) : value;
}

// The ratings page's address for the report; empty while the service is not available.
QString RatingAddress(const RatingReport& report)
{
    const MakerService service;
    if (!service.IsAvailable())
        return QString();
    QString address = service.GetRatingsAddress();
    address += QStringLiteral("&rate=%1").arg(report.m_nRating);
    address += QLatin1String("&enclosure=") + LumtekHTMLCtrl::UrlEncode(report.m_sEnclosure);
    AddPiece(&address, "&purl=", report.m_sFeedAddress);
    AddPiece(&address, "&ptitle=", report.m_sChannelTitle);
    // The date's own characters need no encoding; its blank is not allowed in a request.
    AddPiece(&address, "&pubdate=", QString(report.m_sPubDate).replace(u' ', QLatin1String("%20")),
        false);
    AddPiece(&address, "&etitle=", report.m_sTitle);
    AddPiece(&address, "&econtent=", report.m_sDescription);
    AddPiece(&address, "&dur=", report.m_sDuration, false);
    AddPiece(&address, "&size=", report.m_sSize, false);

    return address;
}

} // namespace

void MainResourcesCtrl::OnRateCommand(PANELVIEWMESSAGE* message)
{
    Focusable* record = message->m_pFocusable;
    // A link in a bin stands for the episode itself.
    if (auto* link = dynamic_cast<FocusableLink*>(record))
        record = link->GetLinkedFocusable();
    if (!record)
        return;
    const int relation = record->GetFocusableRelation();
    if (relation != RELATION_EPISODE && relation != RELATION_PLAYLISTENTRY)
        return;
    const bool episode = relation == RELATION_EPISODE;
    const ReportFields& fields = episode ? EpisodeFields : EntryFields;
    record->Reserve();
    const RecordHold loaded(record);

    RatingReport report;
    report.m_nRating = message->m_nCommand - CMD_SUBS_RATE_1 + 1;
    const double previous = record->GetFieldDouble(fields.m_nRating);
    record->SetValueDouble(fields.m_nRating, report.m_nRating, 1);
    record->SaveFocusable();
    record->BroadCastUpdate(0, PVNM_ITEM_UPDATED);

    if (episode) {
        FileInRatedEpisodes(record);
        SoundCtrl::CheckForPlayableUpdate(record);
    }

    QString enclosure = record->GetFieldString(fields.m_nEnclosure, 0);
    // An entry's path may be a file of this machine, which is nobody else's business.
    if (!episode) {
        const QString address = record->GetFieldString(SoundCtrlConstants::PLAYABLE_ENCLOSURE, 0);
        enclosure = IsWebLink(address) ? address : IsWebLink(enclosure) ? enclosure : QString();
    }
    report.m_sEnclosure = enclosure.size() > MaxAddress ? QString() : enclosure;
    QString channelTitle = record->GetFieldString(fields.m_nChannel, 0);
    report.m_sTitle = CleanText(record->GetFieldString(fields.m_nTitle, 0), MaxEpisodeTitle);
    report.m_sDescription
        = CleanText(record->GetFieldString(fields.m_nDescription, 0), MaxDescription);
    report.m_sDuration = NumberOf(record, fields.m_nDuration);
    report.m_sSize = NumberOf(record, fields.m_nSize);
    const OleDateTime published = LumtekDateTime::ConvertToGMT(record->GetPublicationDateTime());
    if (published.IsValid())
        report.m_sPubDate = published.Format(QLatin1String(PubDateFormat));

    if (previous == 0)
        LumvioStatistics::UpdateStat(StatisticRated, 1);
    LumvioStatistics::AddLastAction(LASTACTION_RATED, record);

    bool send = previous <= 0;
    if (ChannelItem* channel = episode ? ReserveChannelOf(record) : nullptr) {
        // The posts of a feed behind a password are nobody else's business either.
        if (!channel->GetChannelUserName().isEmpty() && !channel->GetChannelPassword().isEmpty())
            send = false;
        const QString feed = channel->GetChannelFeedAddress();
        report.m_sFeedAddress = feed.size() > MaxAddress ? QString() : feed;
        if (ChannelDescription* description = channel->GetChannelDescription()) {
            const QString title = description->GetFieldString(CHANNEL_TITLE, 0);
            if (!title.isEmpty())
                channelTitle = title;
        }
        channel->Release(nullptr);
    }
    report.m_sChannelTitle = CleanText(channelTitle, MaxChannelTitle);
    // Nobody waits for the service's answer.
    const QString address = send ? RatingAddress(report) : QString();
    if (!address.isEmpty())
        QueueServiceRequest(address, nullptr);
    record->Release(nullptr);
}

void MainResourcesCtrl::FileInRatedEpisodes(Focusable* episode)
{
    TreeItem* item = ReserveTreeItem(BIN_RATED_EPISODES);
    auto* bin = dynamic_cast<BinItem*>(item);
    PostCtrl* store = bin ? bin->GetPostCtrl(0) : nullptr;
    if (store && !store->CheckFocusable(episode->GetGUID(), 0)) {
        _struct_RESCTRLNOTIFMSG insert;
        insert.m_iChangeKind = POSTCHANGE_INSERT;
        insert.m_aFocusables.append(new FocusableLink(episode, 1));
        store->InsertOrFree(&insert);
    }
    if (item)
        item->Release(nullptr);
}

ChannelItem* MainResourcesCtrl::ReserveChannelOf(Focusable* record)
{
    auto* episode = dynamic_cast<PodcastItem*>(record);
    BinItem* owner = episode ? episode->GetOwningBin() : nullptr;
    if (!owner)
        return nullptr;
    // Compared by address alone: the owner is only trusted once the tree still holds it.
    RecursiveLockGuard guard(m_csTreeLock);
    for (ChannelItem* channel : std::as_const(m_aChannels)) {
        if (channel == owner && channel->GetTreeItemType() == TREETYPE_CHANNEL) {
            channel->Reserve();
            return channel;
        }
    }
    return nullptr;
}
