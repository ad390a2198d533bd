#pragma once

// The records that tools/lumvio_storewriter writes while a test kills it, shared by the
// writer and the test that checks what it left. Each text carries its record's id and
// its own version, and the rest of it follows from those, so any record read back can
// be checked whole without knowing what the writer did.

#include "database/RelationIds.h"
#include "framework/Focusable.h"

#include <QString>
#include <QStringView>

namespace KillWriter {

constexpr int Kind = RELATION_RSSPOST;
constexpr int TitleField = POST_TITLE;
constexpr int DescField = POST_DESC;
const QString StoreName = QStringLiteral("Killed");
// Lines of the writer's journal: "B <op> <id> <title version> <desc version>" before an
// operation starts (the versions it leaves), "E" once it has returned.
constexpr char Insert = 'I';
constexpr char Update = 'U';
constexpr char Delete = 'D';

inline quint32 Mix(quint32 h)
{
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    h *= 0x846ca68bU;
    h ^= h >> 16;
    return h;
}

// Titles stay within a few slots of their 50-byte field, descriptions run from one
// slot to several of theirs; some characters take two and three bytes in the file.
inline QString FieldText(QChar field, int id, int version)
{
    quint32 h = Mix(quint32(id) * 7919U + quint32(version) * 104729U + field.unicode());
    const int length = field == u'T' ? int(h % 180) : int(h % 2600);
    QString text = QStringLiteral("%1%2v%3:").arg(field).arg(id).arg(version);
    static const char16_t alphabet[] = u"abcdefghij klmnop\u00e9\u4e2d";
    constexpr int letters = int(sizeof(alphabet) / sizeof(alphabet[0])) - 1;
    while (text.size() < length) {
        h = Mix(h + 1);
        text += QChar(alphabet[h % letters]);
    }
    return text;
}

inline QString Guid(int id)
{
    return QStringLiteral("K%1").arg(id);
}

// The version a text was written with, or -1 when it is not whole.
inline int VersionOf(const QString& text, QChar field, int id)
{
    const QString lead = QStringLiteral("%1%2v").arg(field).arg(id);
    if (!text.startsWith(lead))
        return -1;
    const qsizetype colon = text.indexOf(u':', lead.size());
    bool ok = false;
    const int version = QStringView(text).mid(lead.size(), colon - lead.size()).toInt(&ok);
    if (colon < 0 || !ok || FieldText(field, id, version) != text)
        return -1;
    return version;
}

// What a record read back holds; id -1 when its identity is unreadable.
struct Shape {
    int id = -1;
    int title = -1;
    int desc = -1;
    bool operator==(const Shape&) const = default;
};

inline Shape ShapeOf(Focusable* record)
{
    Shape shape;
    const QString guid = record->GetFieldString(FIELD_GUID, 0);
    bool ok = false;
    const int id = guid.startsWith(u'K') ? QStringView(guid).mid(1).toInt(&ok) : -1;
    if (!ok)
        return shape;
    shape.id = id;
    shape.title = VersionOf(record->GetFieldString(TitleField, 0), u'T', id);
    shape.desc = VersionOf(record->GetFieldString(DescField, 0), u'D', id);
    return shape;
}

} // namespace KillWriter
