/*
 * Converts lists of per-type records to one stored text and back. Encoding escapes the two free
 * text fields before joining; decoding splits first and unescapes afterwards, which works because
 * an escaped field holds neither separator. The file type is stored unescaped, so it must be free
 * of separators before it gets here.
 */
#include "controller/EpisodeCommandList.h"

#include "controller/ControllerConstants.h"

#include <QStringList>

#include <array>

namespace {

QString Text(const char16_t* text)
{
    return QString::fromUtf16(text);
}

struct Entity {
    const char16_t* name;
    QChar value;
};

// The names a stored "&" can start, each with the character it stands for.
const std::array<Entity, 4>& Entities()
{
    // No name is the beginning of another, so the order of the rows does not affect which one
    // matches.
    static const std::array<Entity, 4> entities { {
        { RULES_ESCAPED_AT, u'@' },
        { RULES_ESCAPED_PIPE, u'|' },
        { RULES_ESCAPED_AMP, u'&' },
        { RULES_ESCAPED_HASH, u'#' },
    } };
    return entities;
}

// The entity that starts at position i of the text, or null.
const Entity* EntityAt(const QString& text, qsizetype i)
{
    for (const Entity& entity : Entities()) {
        if (QStringView(text).mid(i).startsWith(QStringView(entity.name)))
            return &entity;
    }
    return nullptr;
}

} // namespace

QString EpisodeCommandList::EscapeField(const QString& value)
{
    // Decode drops empty parts, so "*.mp3||x|1" would split into three fields and the record would
    // be lost.
    if (value.isEmpty())
        return Text(RULES_EMPTY_FIELD);
    if (value == Text(RULES_EMPTY_FIELD))
        return Text(RULES_ESCAPED_HASH);
    QString out;
    out.reserve(value.size());
    // An "&" is escaped only where it would be misread: "a&b" stays, while "&at;" becomes
    // "&amp;at;".
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'|')
            out += Text(RULES_ESCAPED_PIPE);
        else if (c == u'@')
            out += Text(RULES_ESCAPED_AT);
        else if (c == u'&' && EntityAt(value, i))
            out += Text(RULES_ESCAPED_AMP);
        else
            out += c;
    }
    return out;
}

QString EpisodeCommandList::UnescapeField(const QString& field)
{
    if (field == Text(RULES_EMPTY_FIELD))
        return QString();
    QString out;
    out.reserve(field.size());
    // Output is not scanned again, so "&amp;at;" gives "&at;" and not "@".
    for (qsizetype i = 0; i < field.size(); ++i) {
        const Entity* entity = field.at(i) == u'&' ? EntityAt(field, i) : nullptr;
        if (!entity) {
            out += field.at(i);
            continue;
        }
        out += entity->value;
        // The loop's own step adds the last character: for "&pipe;" at 0, i becomes 5 and then 6.
        i += QStringView(entity->name).size() - 1;
    }
    return out;
}

QList<EpisodeCommandRecord> EpisodeCommandList::Decode(const QString& text)
{
    QList<EpisodeCommandRecord> records;
    for (const QString& rule : text.split(Text(RULES_RULE_SEPARATOR), Qt::SkipEmptyParts)) {
        const QStringList fields = rule.split(Text(RULES_FIELD_SEPARATOR), Qt::SkipEmptyParts);
        // A record with another number of fields is skipped and the rest are still read.
        if (fields.size() != RULES_FIELD_COUNT)
            continue;
        EpisodeCommandRecord record;
        record.m_sFileType = fields[0];
        record.m_sSecond = UnescapeField(fields[1]);
        record.m_sCommand = UnescapeField(fields[2]);
        // Anything but exactly "1" counts as off.
        record.m_bAddToPlaylist = fields[3] == Text(RULES_PLAYLIST_FLAG) ? 1 : 0;
        records.append(record);
    }
    return records;
}

QString EpisodeCommandList::Encode(const QList<EpisodeCommandRecord>& records)
{
    QString text;
    const QString separator = Text(RULES_FIELD_SEPARATOR);
    for (const EpisodeCommandRecord& record : records) {
        // A type that could not be read back would break the list; such types are
        // refused where they are entered, and one that slipped in is left out.
        if (record.m_sFileType.isEmpty() || record.m_sFileType.contains(separator)
            || record.m_sFileType.contains(Text(RULES_RULE_SEPARATOR)))
            continue;
        // With an empty second field, the command "a|b" and the flag set, "*.mp3" gives
        // "*.mp3|#|a&pipe;b|1@".
        text += record.m_sFileType + separator + EscapeField(record.m_sSecond) + separator
            + EscapeField(record.m_sCommand) + separator
            + (record.m_bAddToPlaylist ? Text(RULES_PLAYLIST_FLAG) : QStringLiteral("0"))
            + Text(RULES_RULE_SEPARATOR);
    }
    return text;
}

QString EpisodeCommandList::NormalizeFileType(const QString& typed)
{
    const QString type = typed.trimmed().toLower();
    const QString prefix = Text(RULES_PATTERN_PREFIX);
    // "*." alone is refused, as it names no extension.
    if (!type.startsWith(prefix) || type.size() == prefix.size())
        return QString();
    // Begins after the prefix, whose own "*" would otherwise be refused. Further dots pass, so "
    // *.TAR.GZ" gives "*.tar.gz".
    for (qsizetype i = prefix.size(); i < type.size(); ++i) {
        const QChar c = type.at(i);
        if (c.isSpace() || c == u'|' || c == u'@' || c == u'&' || c == u'#' || c == u'*'
            || c == u'?')
            return QString();
    }
    return type;
}
