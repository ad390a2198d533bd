/*
 * Turns a post listing received as XML text into episode records and offers them to the user for
 * filing into a bin. The text is parsed, each "post" directly under a "postlisting" root becomes a
 * reserved PodcastItem, and all of them travel in the selection of one bin-choosing command, whose
 * follow-up command saves them. The reservations are given back once that command returns. Numbers
 * in the listing are read leniently, so a malformed size or duration does not cost the episode.
 */
#include "controller/ControllerCommands.h"
#include "controller/MainResourcesCtrl.h"
#include "database/RelationIds.h"
#include "feeds/RSSContentParser.h"
#include "feeds/Tag.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "items/PodcastItem.h"
#include "utilities/LumtekDateTime.h"

#include <limits>

namespace {

// The leading decimal digits of the text (after blanks and a sign); 0 without any, or
// when the number does not fit.
qint64 LeadingNumber(const QString& text, qint64 limit)
{
    qsizetype at = 0;
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    bool negative = false;
    if (at < text.size() && (text.at(at) == u'-' || text.at(at) == u'+')) {
        negative = text.at(at) == u'-';
        ++at;
    }
    qint64 value = 0;
    for (; at < text.size() && text.at(at) >= u'0' && text.at(at) <= u'9'; ++at) {
        const int digit = text.at(at).unicode() - u'0';
        // Tests before multiplying, so value cannot overflow. With the limit 2147483647 and value
        // 214748364, a digit 7 still fits, while for 8 the bound drops to 214748363 and the result
        // is 0.
        if (value > (limit - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// One "post" element as an unread episode that belongs to no store.
PodcastItem* MakeListedEpisode(Tag* post)
{
    auto* episode = new PodcastItem(nullptr);
    episode->SetFocusableStatus(FOCUSABLE_STATUS_UNREAD);
    // An element missing from the post leaves its field unset, which differs from an element that
    // is present but empty.
    const auto text = [post](const char* name, int field, PodcastItem* record) {
        if (Tag* child = post->getChildTag(QLatin1String(name)))
            record->SetValueStr(field, child->getValue(), 1);
    };
    text("title", PODCAST_TITLE, episode);
    text("link", PODCAST_LINK, episode);
    text("postguid", PODCAST_POSTGUID, episode);
    text("content", PODCAST_DESC, episode);
    text("enclosureurl", PODCAST_ENCLOSURE, episode);
    text("originatedchannel", PODCAST_SOURCECHANNEL, episode);
    if (Tag* date = post->getChildTag(QStringLiteral("pubdate")))
        episode->SetValueDate(
            FIELD_PUBLICATIONDATE, LumtekDateTime::StringToDateTime(date->getValue(), 0), 1);
    if (Tag* size = post->getChildTag(QStringLiteral("enclosuresize")))
        episode->SetValueLong(PODCAST_FILESIZE,
            LeadingNumber(size->getValue(), std::numeric_limits<qint64>::max()), 1);
    // The int limit is what makes the narrowing cast safe in range: a longer number comes back as
    // 0 instead of being truncated.
    if (Tag* duration = post->getChildTag(QStringLiteral("enclosureduration")))
        episode->SetValueInt(PODCAST_DURATION,
            int(LeadingNumber(duration->getValue(), std::numeric_limits<int>::max())), 1);
    episode->SetFullyLoaded(1);
    // This reservation belongs to the caller, which has to match it with one Release.
    episode->Reserve();
    return episode;
}

} // namespace

void MainResourcesCtrl::SaveRetrievedPostListing(const QString& listing)
{
    RSSContentParser parser(listing);
    if (!parser.parseDocument(1, 0) || !parser.GetRootTag())
        return;
    PANELVIEWMESSAGE command;
    command.m_nCommand = CMD_DLG_CHOOSE_BIN;
    command.m_nFollowUpCommand = CMD_SUBS_SAVE_RECORDS_INTO;
    Tag* root = parser.GetRootTag();
    if (root->getName() == u"postlisting") {
        for (Tag* child : root->getChildren()) {
            if (child->getName() == u"post")
                command.m_aSelection.append(MakeListedEpisode(child));
        }
    }
    int handled = 0;
    GlobalResourceCtrl::InterpretGUICommand(&command, &handled);
    // Released only now because the command works on these records; one that was reserved
    // elsewhere meanwhile lives on.
    for (Focusable* record : std::as_const(command.m_aSelection))
        record->Release(nullptr);
}
