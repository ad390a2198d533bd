/*
 * Carries out what the user has set to happen to new and downloaded episodes: a command, a copy
 * into a folder, a place in the playlist or a sound. Each rules text is parsed into a table that
 * is not changed once it is published through a shared pointer. A check takes its own reference
 * under m_csRulesLock and then works unlocked, so a reload never disturbs it. The table is
 * searched by a pattern built from the file's extension, and the single global preference decides
 * when no rules text is set or no table has been loaded yet.
 */
#include "controller/MainResourcesCtrl.h"

#include "controller/ControllerConstants.h"
#include "database/RelationIds.h"
#include "framework/Preferences.h"
#include "items/PodcastItem.h"
#include "platform/Folders.h"
#include "platform/SafeShell.h"
#include "utilities/Utility.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

// One parsed rules text, keyed by pattern. PatternOf yields lower case, so a pattern has to be in
// lower case to be found.
struct MainResourcesCtrl::EpisodeRules {
    // Nonzero when the rules text was not empty: then its rules alone decide.
    int m_bPresent = 0;
    QHash<QString, QString> m_mCommands;
    // Folders and playlist patterns are filled for the downloaded rules alone; in the table for
    // new episodes both stay empty.
    QHash<QString, QString> m_mFolders;
    QSet<QString> m_aPlaylist;
};

namespace {

QString Text(const char16_t* text)
{
    return QString::fromUtf16(text);
}

QString Unescape(const QString& field)
{
    // ParseRules skips empty parts when it splits, so an empty field has to be written as this
    // marker to keep its place among the fields.
    if (field == Text(RULES_EMPTY_FIELD))
        return QString();
    QString text = field;
    text.replace(Text(RULES_ESCAPED_AT), Text(RULES_RULE_SEPARATOR));
    text.replace(Text(RULES_ESCAPED_PIPE), Text(RULES_FIELD_SEPARATOR));
    return text;
}

// The pattern a path or address is looked up by; empty without a ".".
QString PatternOf(const QString& pathOrAddress)
{
    // "/pods/Show.One.MP3" gives the prefix followed by "mp3": the last dot counts. An empty
    // result matches no rule, because ParseRules stores no empty pattern.
    const qsizetype dot = pathOrAddress.lastIndexOf(u'.');
    if (dot < 0)
        return QString();
    return Text(RULES_PATTERN_PREFIX) + pathOrAddress.mid(dot + 1).toLower();
}

QString EncodeFeedValue(QString value)
{
    // For example, the name `a "b".mp3` becomes `a%20%22b%22.mp3`, with no blank or quote left to
    // split an argument.
    value.replace(u'"', QStringLiteral("%22"));
    value.replace(u' ', QStringLiteral("%20"));
    return value;
}

void PlayNotifSound(int setting, const QString& shippedName)
{
    QString path = Preferences::GetCurrentPreferencesStringValue(setting);
    if (path.isEmpty())
        return;
    if (!QFileInfo::exists(path)) {
        // A missing file is replaced only if the stored path mentions the shipped sound's name. A
        // missing sound of the user's own stays silent and keeps its setting.
        if (!path.contains(shippedName))
            return;
        const QString shipped
            = Folders::ProgramFolder() + u'/' + Text(MAINCTRL_SOUND_FOLDER) + u'/' + shippedName;
        if (!QFileInfo::exists(shipped))
            return;
        // The path found is stored, so the next call finds the file at once.
        Preferences::SetCurrentPreferencesStringValue(setting, shipped);
        path = shipped;
    }
    Utility::PlaySoundFile(path);
}

} // namespace

// ---- Loading the rules ----

std::shared_ptr<const MainResourcesCtrl::EpisodeRules> MainResourcesCtrl::ParseRules(
    int setting, int downloaded)
{
    auto rules = std::make_shared<EpisodeRules>();
    const QString text = Preferences::GetCurrentPreferencesStringValue(setting);
    // This looks at the text, not at the rules read from it: a text with no usable rule still
    // keeps the global preference out.
    rules->m_bPresent = text.isEmpty() ? 0 : 1;
    for (const QString& rule : text.split(Text(RULES_RULE_SEPARATOR), Qt::SkipEmptyParts)) {
        const QStringList fields = rule.split(Text(RULES_FIELD_SEPARATOR), Qt::SkipEmptyParts);
        // The fields are pattern, folder, command and playlist flag, in that order. A rule with
        // another number of fields is skipped whole and the rest are still read.
        if (fields.size() != RULES_FIELD_COUNT || fields[0].isEmpty())
            continue;
        // When a pattern is repeated, the last rule's command and folder win, while a single
        // flagged rule is enough for the playlist.
        rules->m_mCommands.insert(fields[0], Unescape(fields[2]));
        if (!downloaded)
            continue;
        rules->m_mFolders.insert(fields[0], Unescape(fields[1]));
        if (fields[3] == Text(RULES_PLAYLIST_FLAG))
            rules->m_aPlaylist.insert(fields[0]);
    }
    return rules;
}

void MainResourcesCtrl::LoadCustomizedCommandsForNewEpisodes()
{
    // Parsing is done before the lock is taken, so checks wait only for the pointer to be
    // exchanged.
    auto rules = ParseRules(Setting::CommandsToApplyAtNewEp, 0);
    QMutexLocker locker(&m_csRulesLock);
    m_pNewRules = std::move(rules);
}

void MainResourcesCtrl::LoadCustomizedCommandsForDownloadedEpisodes()
{
    auto rules = ParseRules(Setting::CommandsToApplyAtDownloadEp, 1);
    QMutexLocker locker(&m_csRulesLock);
    m_pDownloadRules = std::move(rules);
}

std::shared_ptr<const MainResourcesCtrl::EpisodeRules> MainResourcesCtrl::GetRules(
    int downloaded) const
{
    // The copied pointer keeps the table alive for the caller even if a reload replaces it. It is
    // null until the first load.
    QMutexLocker locker(&m_csRulesLock);
    return downloaded ? m_pDownloadRules : m_pNewRules;
}

// ---- Checks ----

void MainResourcesCtrl::CheckForRunCommandForNewEpisode(const QString& address)
{
    MainResourcesCtrl* self = GetInstance();
    if (!self)
        return;
    const auto rules = self->GetRules(0);
    QString command;
    // A pattern without a rule gives an empty command, so nothing runs; the global command is not
    // a fallback for it.
    if (rules && rules->m_bPresent)
        command = rules->m_mCommands.value(PatternOf(address));
    else
        command = Preferences::GetCurrentPreferencesStringValue(Setting::GlobalCommandAtNew);
    if (command.isEmpty())
        return;
    const qsizetype slash = address.lastIndexOf(u'/');
    const QString name = slash < 0 ? QString() : address.mid(slash + 1);
    const QHash<QString, QString> values { { QStringLiteral("%u"), EncodeFeedValue(address) },
        { QStringLiteral("%n"), EncodeFeedValue(name) } };
    SafeShell::StartCommandTemplate(command, values);
}

void MainResourcesCtrl::CheckForRunCommandForDownloadedEpisode(PodcastItem* episode)
{
    MainResourcesCtrl* self = GetInstance();
    if (!self || !episode)
        return;
    // Without the file there is nothing for a command to act on.
    const QString file = episode->GetSavedFileFullPath();
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    const auto rules = self->GetRules(1);
    QString command;
    if (rules && rules->m_bPresent)
        command = rules->m_mCommands.value(PatternOf(file));
    else
        command
            = Preferences::GetCurrentPreferencesStringValue(Setting::GlobalCommandAtDownloadFinish);
    if (command.isEmpty())
        return;

    const qsizetype slash = file.lastIndexOf(u'/');
    const QString name = slash < 0 ? QString() : file.mid(slash + 1);
    const QString folder = slash < 0 ? QString() : file.left(slash);
    // These values stay unencoded, since they must name the real file. They are built before the
    // options are handled, so %f remains the downloaded file even if an option changes the
    // episode's saved path.
    const QHash<QString, QString> values { { QStringLiteral("%f"), file },
        { QStringLiteral("%n"), name }, { QStringLiteral("%s"), folder } };

    const qsizetype marker = command.indexOf(Text(RULES_OPTION_MARKER));
    if (marker >= 0) {
        // The options begin with the marker's last character and end before the command's last
        // one. With a marker of 3 characters at 10 in a command of 40, start is 12 and characters
        // 12 to 38 are taken.
        const qsizetype start = marker + Text(RULES_OPTION_MARKER).size() - 1;
        const QString options = command.mid(start, command.size() - start - 1);
        command = command.left(marker);
        for (QString option : options.split(u'[', Qt::SkipEmptyParts)) {
            if (!option.contains(u'='))
                continue;
            // Splitting at "[" leaves each option its closing character: "name=value]" becomes
            // "name=value". The first "=" divides it, so a value may contain more of them.
            option.chop(1);
            const qsizetype equals = option.indexOf(u'=');
            const QString value = option.mid(equals + 1);
            if (option.left(equals) != Text(RULES_OPTION_REPLACE_FILE) || value.isEmpty())
                continue;
            episode->SetValueStr(
                PODCAST_SAVEDFILE, SafeShell::SubstitutePlaceholders(value, values), 1);
            episode->SaveFocusable();
        }
    }
    SafeShell::StartCommandTemplate(command, values);
}

void MainResourcesCtrl::CheckForExportDirForDownloadedEpisode(const QString& filePath)
{
    MainResourcesCtrl* self = GetInstance();
    if (!self || filePath.isEmpty())
        return;
    const auto rules = self->GetRules(1);
    QString folder;
    if (rules && rules->m_bPresent)
        folder = rules->m_mFolders.value(PatternOf(filePath));
    else
        folder = Preferences::GetCurrentPreferencesStringValue(Setting::AutoExportDir);
    if (folder.isEmpty())
        return;
    // "/exports" and "/downloads/a.mp3" give "/exports/a.mp3". A path without a slash is used
    // whole as the name, because lastIndexOf then gives -1.
    if (!folder.endsWith(u'/'))
        folder += u'/';
    // QFile::copy leaves an existing file alone and creates no folder.
    QFile::copy(filePath, folder + filePath.mid(filePath.lastIndexOf(u'/') + 1));
}

int MainResourcesCtrl::CheckForAddToPlayListForDownloadedEpisode(const QString& pathOrAddress)
{
    MainResourcesCtrl* self = GetInstance();
    if (!self)
        return 0;
    const auto rules = self->GetRules(1);
    if (rules && rules->m_bPresent)
        return rules->m_aPlaylist.contains(PatternOf(pathOrAddress)) ? 1 : 0;
    return Preferences::GetCurrentPreferencesBoolValue(Setting::AddIntoPlaylistAtDownloadFinish)
        ? 1
        : 0;
}

void MainResourcesCtrl::PlayNotifSoundForNewEpisode()
{
    PlayNotifSound(Setting::NotifSoundAtNewEpisode, Text(MAINCTRL_SOUND_NEW_EPISODE));
}

void MainResourcesCtrl::PlayNotifSoundForDownloadedEpisode()
{
    PlayNotifSound(Setting::NotifSoundAtDownload, Text(MAINCTRL_SOUND_DOWNLOAD));
}
