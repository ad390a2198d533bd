// The two XML forms of a record that its kind builds: the backup form and the display
// form.

#include "database/ABrixDB.h"
#include "database/FieldInfo.h"
#include "database/Item.h"
#include "database/RGDBTemplate.h"
#include "database/Relation.h"
#include "database/RelationIds.h"
#include "feeds/PrintTag.h"
#include "feeds/PrintTemplate.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "utilities/LumtekDateTime.h"
#include "utilities/Utility.h"

namespace {
// Episode fields (kind 50) that the display form writes as numbers with a readable text.
constexpr int EpisodeFileSize = 17;
// These positions repeat PODCAST_FILESIZE, PODCAST_FILETYPE and PODCAST_DURATION of RelationIds.h,
// so both places must keep the same numbers.
constexpr int EpisodeFileType = 18;
constexpr int EpisodeDuration = 20;

const QString CDataStart = QStringLiteral("<![CDATA[");
const QString CDataEnd = QStringLiteral("]]>");

// A record that is not fully loaded is loaded first; false when that fails.
bool EnsureLoaded(Focusable* record)
{
    // The load runs only when the record does not already report itself fully loaded.
    return record->IsFullyLoaded(0) || record->LoadFocusable(nullptr, 0);
}

QString EscapeMarkup(QString text)
{
    // The ampersand goes first. Replaced last, it would hit the entities just written and turn "<"
    // into "&amp;lt;".
    text.replace(u'&', QStringLiteral("&amp;"));
    text.replace(u'<', QStringLiteral("&lt;"));
    text.replace(u'>', QStringLiteral("&gt;"));
    return text;
}

// Feed texts go into pages: a text may be kept as character data, but it never ends the
// section early nor brings markup of its own.
QString EscapeDisplayText(const QString& text, bool cdata)
{
    if (!cdata)
        return EscapeMarkup(text);
    QString body = text;
    // A text that arrives already wrapped loses its markers before it is wrapped again, so
    // "<![CDATA[a]]>" goes on as "a" and no section opens inside another.
    if (body.contains(CDataStart)) {
        body.remove(CDataStart);
        body.remove(CDataEnd);
    }
    return PrintTag::WrapCData(body);
}

QString BoolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// An RSS enclosure is stored as address, length and type joined by "|".
void AddEnclosure(PrintTemplate* tree, const QString& text, bool escape)
{
    // Empty parts are dropped, so a text made only of bars leaves no tokens and adds no enclosure.
    const QStringList tokens = text.split(u'|', Qt::SkipEmptyParts);
    if (tokens.isEmpty())
        return;
    auto plain = [escape](const QString& value) { return escape ? EscapeMarkup(value) : value; };
    PrintTemplate* enclosure = PrintTemplate::GeneratePrintTemplate(QStringLiteral("enclosure"));
    enclosure->AddTag(QStringLiteral("link"), plain(tokens[0]));
    const QString size
        = tokens.size() > 1 ? Utility::Int2ByteSize(Item::ParseInt(tokens[1])) : QString();
    // The size and type children are optional: each is added only when its part is present, while
    // the link is written for any enclosure.
    if (!size.isEmpty())
        enclosure->AddTag(QStringLiteral("size"), size);
    if (tokens.size() > 2)
        enclosure->AddTag(QStringLiteral("type"), plain(tokens[2]));
    // The tree owns the enclosure once it has accepted it. When it refuses, the node still belongs
    // to this function and must be freed here.
    if (!tree->AddPrintTemplate(enclosure))
        delete enclosure;
}

// Episode size, type and duration: a readable text, with the plain number beside it.
void AddEpisodeField(
    PrintTemplate* tree, Focusable* record, int position, const QString& name, bool escape)
{
    // The type is plain text and gets no number beside it. The size and the duration share the
    // numeric path below.
    if (position == EpisodeFileType) {
        const QString type = record->GetFieldString(position, 0);
        tree->AddTag(name, escape ? EscapeMarkup(type) : type);
        return;
    }
    const qint64 number = record->GetFieldLong(position);
    const QString text = position == EpisodeFileSize ? Utility::Int2ByteSize(number)
                                                     : Utility::Int2Duration(number);
    // The attribute "rel" keeps the exact number, since the readable text may be rounded. No tag
    // means nothing to attach it to.
    if (PrintTag* tag = tree->AddTag(name, text))
        tag->AddTagAttribute(QStringLiteral("rel"), QString::number(number));
}
}

// Walks the field table by position and writes one child per field that has text. The root is
// named after the kind number, for example "R50" for an episode. Without a field table only the
// SysGUID child can appear.
PrintTemplate* Relation::PrintFocusableBackup(Focusable* pRecord)
{
    if (!pRecord || !EnsureLoaded(pRecord))
        return nullptr;
    PrintTemplate* tree
        = PrintTemplate::GeneratePrintTemplate(QStringLiteral("R%1").arg(m_iRelationID));
    const int count = m_pTemplate ? m_pTemplate->GetFieldCount() : 0;
    for (int position = 0; position < count; ++position) {
        // Positions may have gaps, as kinds leave some undeclared; such a position yields no field
        // and is skipped.
        const FieldInfo* field = m_pTemplate->GetField(position);
        if (!field)
            continue;
        QString text;
        // The GUID comes from the record itself and not from a field value. Integers of a link
        // record skip the numeric branch and are read as text with the second argument 1, like
        // strings, dates, booleans and doubles.
        if (position == FIELD_GUID)
            text = pRecord->GetGUID();
        else if (field->m_iType == FIELD_INT && m_iRelationID != RELATION_LINK)
            text = QString::number(pRecord->GetFieldInt(position));
        else if (field->m_iType == FIELD_LONG)
            text = QString::number(pRecord->GetFieldLong(position));
        else
            text = pRecord->GetFieldString(position, 1);
        // Only empty texts are left out. A numeric zero gives "0" and is still written.
        if (text.isEmpty())
            continue;
        // The backup reader turns back only these two.
        text.replace(u'<', QStringLiteral("&lt;"));
        // An ampersand stays as it is: escaped here, it would come back from the reader as
        // "&amp;".
        text.replace(u'>', QStringLiteral("&gt;"));
        // The key holds the field kind and then the position: a string field (kind 4) at position
        // 7 becomes "4:7". Renumbering either would make existing backups unreadable.
        tree->AddTag(QStringLiteral("%1:%2").arg(field->m_iType).arg(position), text);
    }
    // SysGUID records where the record lives, database number before slot: slot 12 of database 3
    // gives "3:12". A record without a database gets none.
    if (ABrixDB* database = pRecord->GetDB()) {
        tree->AddTag(QStringLiteral("SysGUID"),
            QStringLiteral("%1:%2").arg(database->GetDBID()).arg(pRecord->GetDBSlotIndex()));
    }
    return tree;
}

// Follows the same walk as the backup form, but names the root and the children for readers
// outside and turns values into display text. The caller receives the tree, or null when the
// record is null or cannot be loaded.
PrintTemplate* Relation::DecorateFocusable(Focusable* pRecord, int bEscape)
{
    if (!pRecord || !EnsureLoaded(pRecord))
        return nullptr;
    PrintTemplate* tree = PrintTemplate::GeneratePrintTemplate(m_sName);
    const bool post = m_iRelationID == RELATION_RSSPOST || m_iRelationID == RELATION_ATOMPOST;
    const int count = m_pTemplate ? m_pTemplate->GetFieldCount() : 0;
    for (int position = 0; position < count; ++position) {
        const FieldInfo* field = m_pTemplate->GetField(position);
        // A field without an outside name stays out of the display form, so declaring a name is
        // what publishes a field here.
        if (!field || field->m_sDecorationName.isEmpty())
            continue;
        QString text;
        if (position == FIELD_GUID) {
            text = pRecord->GetGUID();
            // Posts carry the number of their originating controller before the GUID: controller 5
            // and GUID "abc" give "5:abc".
            if (post)
                text = QStringLiteral("%1:").arg(pRecord->GetOriginedResourceControllerID()) + text;
        } else if (field->m_iType == FIELD_DATE) {
            text = LumtekDateTime::GetAgo_COleDateTime(pRecord->GetFieldDate(position), 0, 1, 1, 1);
        } else if (field->m_iType == FIELD_INT) {
            text = QString::number(pRecord->GetFieldInt(position));
        } else if (field->m_iType == FIELD_LONG) {
            text = QString::number(pRecord->GetFieldLong(position));
        } else {
            // Strings, booleans and doubles all arrive here and are read as text.
            text = pRecord->GetFieldString(position, 0);
        }
        if (text.isEmpty())
            continue;
        // This must come before the general escaping, because the helper splits the raw text and
        // escapes the parts itself. Escaped beforehand, an "&" in the address would be escaped
        // twice.
        if (m_iRelationID == RELATION_RSSPOST && position == POST_ENCLOSURE) {
            AddEnclosure(tree, text, bEscape);
            continue;
        }
        if (m_iRelationID == RELATION_EPISODE
            && (position == EpisodeFileSize || position == EpisodeFileType
                || position == EpisodeDuration)) {
            // The helper reads the value from the record again, as it needs the number and not the
            // text made above.
            AddEpisodeField(tree, pRecord, position, field->m_sDecorationName, bEscape);
            continue;
        }
        // The character data flag of the field counts only when escaping is asked for; otherwise
        // the text is added as read.
        if (bEscape)
            text = EscapeDisplayText(text, field->m_bCData);
        tree->AddTag(field->m_sDecorationName, text);
    }
    // The read and trashed attributes are single bits of this status, while deleted is asked of
    // the record separately. The whole number goes out as "statusvalue".
    const int status = pRecord->GetFocusableStatus();
    tree->SetAttribute(QStringLiteral("read"), BoolText(status & FOCUSABLE_STATUS_READ));
    tree->SetAttribute(QStringLiteral("trashed"), BoolText(status & FOCUSABLE_STATUS_TRASHED));
    tree->SetAttribute(QStringLiteral("deleted"), BoolText(pRecord->IsFocusableDeleted()));
    tree->SetAttribute_wInt(QStringLiteral("statusvalue"), status);
    return tree;
}
