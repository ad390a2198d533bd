/*
 * Turns the text of a link into the words a status line shows for it. The link is split at its
 * first colon into a command and its parameters; four commands are answered by code of their own,
 * the others are searched for in one table of fixed texts. A command found in neither way goes on
 * to the web address test, and gives an empty string if that fails too. The tables are constant
 * and nothing is kept between calls.
 */
#include "player/widgets/PositionSeekerTexts.h"

#include "controller/MakerService.h"
#include "utilities/Utility.h"

#include <QMap>

namespace {

// One table row. Lookup reads both strings as Latin-1, so a character outside that set would come
// out wrong.
struct CommandText {
    const char* m_pCommand;
    const char* m_pText;
};

// Keys are written without the colon, which StatusTextForLink cuts off. Commands may share a text,
// but a second row with the same key would be dead, as Lookup stops at the first match. So would a
// row for search, showhighlights, statistics or lastaction, which are answered before this table
// is searched.
constexpr CommandText CommandTexts[] = {
    { "showhome", "Open Home" },
    { "showdirectory", "Open Podcast Directory" },
    { "showsearch", "Open Search" },
    { "showratings", "Open Ratings" },
    { "openratings", "Open Ratings" },
    { "sendfeedback", "Send Feedback to Us" },
    { "searchinlumvio", "Search inside Lumvio" },
    { "opensite", "Open this site" },
    { "showvideoepisodes", "Show Video Episodes of this Site" },
    { "showaudioepisodes", "Show Audio Episodes of this Site" },
    { "navpage", "Navigate inside Pages" },
    { "opencategory", "Open Category" },
    { "openlabel", "Open Tag" },
    { "subscribetoshownsite", "Subscribe to this" },
    { "subscribe", "Subscribe to this" },
    { "checksubscriptions", "Check Subscriptions for Updates" },
    { "addnewepisodesintoplaylist", "Add new episodes into the playlist" },
    { "downloadnewepisodes", "Download new episodes" },
    { "deleteseenitems", "Delete seen items" },
    { "sweep", "Run Sweeper inside Lumvio" },
    { "emptytrashbin", "Empty Trashbin" },
    { "clearplaylist", "Clear playlist" },
    { "addsubscription", "Subscribe to a new feed" },
    { "preferences", "Open Preferences" },
    { "markallnewasseen", "Mark all new items as read" },
    { "markalllisteditemsasseen", "Mark all listed items as read" },
    { "deletelisteditems", "Delete listed items" },
    { "marklisteditemsoffeedasread", "Mark listed items of this subcription as read" },
    { "deletelisteditemsoffeed", "Delete listed items of this subcription" },
    { "marklisteditemsasread", "Mark listed items as read" },
    { "play", "Play this episode" },
    { "playsearchresult", "Play this episode" },
    { "playpostitem", "Play this episode" },
    { "playlastaction", "Play this episode" },
    { "playlatestepisode", "Play latest episode of this podcast" },
    { "download", "Download this episode" },
    { "downloadsearchresult", "Download this episode" },
    { "downloadpostitem", "Download this episode" },
    { "downloadlastaction", "Download this episode" },
    { "optionsonsearchresult", "Get more options" },
    { "optionsonpostitem", "Get more options" },
    { "optionsonlastaction", "Get more options" },
    { "tryagain", "Try again" },
    { "cancelload", "Cancel loading" },
    { "playlisteditems", "Play listed items in this page" },
    { "addtoplaylistlisteditems", "Add listed items into the playlist" },
    { "downloadlisteditems", "Download listed items in this page" },
    { "addtodownloadlistlisteditems", "Add listed items to the download list" },
    { "savelisteditems", "Save listed item into the Lumvio" },
    { "subscribetolisted", "Subscribe to listed feeds" },
    { "addwatchdog", "Add word watchdog" },
    { "addpodcastsviaopml", "Add new subscriptions via OPML file" },
    { "initpreferences", "Initialize most used settings of Lumvio" },
    { "openhelp", "Open Lumvio Help" },
    { "showhelphome", "Open Lumvio Help" },
    { "closemessage", "Close this message" },
    { "closewelcomepanel", "Close welcome panel" },
    { "openhelpitem", "Open this help topic" },
    { "showhelptagmap", "Show Help Tags" },
    { "showhelphowtos", "Show How-tos" },
};

// The keys are values of the "type" parameter of showhighlights, not commands.
constexpr CommandText HighlightTypes[] = {
    { "newaudios", "Show new audios in highlights" },
    { "unplayedaudio", "Show unplayed audios in highlights" },
    { "allaudios", "Show all audios in highlights" },
    { "newvideos", "Show new videos in highlights" },
    { "unseenvideo", "Show unseen videos in highlights" },
    { "allvideos", "Show all videos in highlights" },
    { "newinvchannels", "Show new posts in virtual channels in highlights" },
    { "newinwatchdogs", "Show new possts in word watchdogs in highlights" },
    { "newposts", "Show new posts in highlights" },
    { "unreadposts", "Show unread posts in highlights" },
    { "allposts", "Show all posts in highlights" },
};

// Compares exactly and with regard to case, row by row up to but not including last: "play" is
// found, "Play" is not. No match gives a null string, which the callers test with isEmpty(); a row
// with an empty text would therefore count as unknown.
QString Lookup(const CommandText* first, const CommandText* last, const QString& key)
{
    for (const CommandText* entry = first; entry != last; ++entry) {
        if (key == QLatin1String(entry->m_pCommand))
            return QString::fromLatin1(entry->m_pText);
    }
    return QString();
}

// The type parameter settles the text alone: with an unknown type the general text is returned
// even when a valid groupby is present. A groupby other than "none" or "feed" ends at the general
// text as well.
QString HighlightsText(const QString& parameters)
{
    QMap<QString, QString> params;
    Utility::InterpretParams(parameters, &params);
    const QString fallback = QStringLiteral("Show highlights");
    if (params.contains(QStringLiteral("type"))) {
        const QString text = Lookup(std::begin(HighlightTypes), std::end(HighlightTypes),
            params.value(QStringLiteral("type")));
        return text.isEmpty() ? fallback : text;
    }
    if (params.contains(QStringLiteral("groupby"))) {
        const QString group = params.value(QStringLiteral("groupby"));
        if (group == u"none")
            return QStringLiteral("Do not group posts by feeds in highlights");
        if (group == u"feed")
            return QStringLiteral("Group posts by feeds in highlights");
    }
    return fallback;
}

// Uses the whole parameter text as the key, without splitting it: "read" finds its row in
// StatisticsTexts, while an empty text or "read" with anything after it gives the fallback.
QString ByParameter(const QString& parameters, const CommandText* first, const CommandText* last,
    const char* fallback)
{
    const QString text = Lookup(first, last, parameters);
    return text.isEmpty() ? QString::fromLatin1(fallback) : text;
}

constexpr CommandText StatisticsTexts[] = {
    { "read", "Show Read Statistics" },
    { "played", "Show Play Statistics" },
    { "downloaded", "Show Download Statistics" },
    { "rated", "Show Rate Episode Statistics" },
};

// Has the same keys as three rows of StatisticsTexts but other texts: "lastaction:played" gives
// "Show Last Played Episodes", "statistics:played" gives "Show Play Statistics".
constexpr CommandText LastActionTexts[] = {
    { "played", "Show Last Played Episodes" },
    { "downloaded", "Show Last Downloaded Episodes" },
    { "rated", "Show Last Rated Episodes" },
};

} // namespace

// For "play:12" the command is "play" and the result "Play this episode"; the 12 is not used. A
// known command gives its action text even with showAlways set, which matters only for texts that
// nothing else has answered.
QString StatusTextForLink(const QString& text, int showAlways)
{
    QString shown = text;
    // Pairs are folded to single ampersands first, so that doubling does not turn an existing pair
    // into four: "a&b&&c" becomes "a&&b&&c". Where a single ampersand marks a mnemonic, the
    // doubled one is drawn as one character.
    shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
    shown.replace(u'&', QStringLiteral("&&"));
    // Tested before everything else and anywhere in the text, so a local file stays hidden even
    // with showAlways.
    if (shown.contains(QStringLiteral("file:/")))
        return QString();
    // Only the first colon splits; later ones stay in the parameters. Without a colon the command
    // is empty and the tables are skipped, so a bare "play" is not taken for a command.
    const qsizetype colon = shown.indexOf(u':');
    const QString command = colon >= 0 ? shown.left(colon) : QString();
    const QString parameters = colon >= 0 ? shown.mid(colon + 1) : QString();
    if (!command.isEmpty()) {
        if (command == u"search") {
            return QStringLiteral("Searching at ") + MakerService().GetDirectoryServiceName();
        }
        if (command == u"showhighlights")
            return HighlightsText(parameters);
        if (command == u"statistics")
            return ByParameter(parameters, std::begin(StatisticsTexts), std::end(StatisticsTexts),
                "Show Retrieval Statistics");
        if (command == u"lastaction")
            return ByParameter(parameters, std::begin(LastActionTexts), std::end(LastActionTexts),
                "Show Last Actions");
        // A web address gets here too, with "http" or "https" as its command; it has no row and
        // falls through to the test below.
        const QString known = Lookup(std::begin(CommandTexts), std::end(CommandTexts), command);
        if (!known.isEmpty())
            return known;
    }
    // Web addresses of either scheme show as they are.
    if (shown.startsWith(QStringLiteral("http:")) || shown.startsWith(QStringLiteral("https:"))
        || showAlways)
        return shown;
    return QString();
}
