/*
 * Describes the field layout of five kinds of records and enters them in the process-wide
 * registry. A table pairs each kind with the function that declares its fields, and registration
 * walks that table, building a Relation for every kind the registry lacks. The registry then
 * serves as the only link to the second job, filling a record's empty fields: the defaults are
 * read back from the registered field list, so a record whose kind was not registered first gets
 * nothing.
 */
#include "controller/ControllerRelations.h"

#include "database/FieldInfo.h"
#include "database/GlobalRelationsCtrl.h"
#include "database/RGDBTemplate.h"
#include "database/Relation.h"
#include "database/RelationIds.h"
#include "framework/Focusable.h"

#include <functional>

namespace {
// Stands in the declarations wherever a field is given no name text.
const QString NoName;

QString Name(const char* name)
{
    return QString::fromLatin1(name);
}

// Fields 0 and 1 of every kind: the identity text and the status bits.
void AddIdentity(Relation* p, int guidSize, const QString& guidName, int guidCData)
{
    // Each kind chooses the size, name and last flag of its identity text, while the status field
    // is declared alike for all.
    p->AddFieldString(FIELD_GUID, guidSize, 0, NoName, guidName, guidCData);
    p->AddFieldInt(FIELD_STATUS, 7, 0, NoName);
}

// The author, category, field 9, local publication date and saved file have no name here, as has
// the status.
void DeclareEpisode(Relation* p)
{
    AddIdentity(p, 100, Name("guid"), 1);
    p->AddFieldDate(FIELD_RECEIVEDATE, Name("recdate"));
    p->AddFieldDate(FIELD_PUBLICATIONDATE, Name("pubdate"));
    p->AddFieldString(PODCAST_TITLE, 50, 1, NoName, Name("title"), 1);
    p->AddFieldString(PODCAST_AUTHOR, 5, 0, NoName, NoName, 1);
    p->AddFieldString(PODCAST_CATEGORY, 5, 0, NoName, NoName, 1);
    p->AddFieldString(PODCAST_DESC, 500, 1, NoName, Name("desc"), 1);
    p->AddFieldString(PODCAST_SOURCECHANNEL, 100, 1, NoName, Name("sourcechannel"), 1);
    p->AddFieldInt(PODCAST_FIELD9, 10, 0, NoName);
    p->AddFieldString(PODCAST_LINK, 100, 0, NoName, Name("link"), 1);
    p->AddFieldString(PODCAST_ENCODEDCONTENT, 300, 1, NoName, Name("encodedcontent"), 1);
    p->AddFieldString(PODCAST_COMMENTLINK, 50, 0, NoName, Name("commentlink"), 1);
    p->AddFieldString(PODCAST_TRACKBACK, 150, 0, NoName, Name("trackback"), 1);
    p->AddFieldDate(PODCAST_LOCALPUBDATE, NoName);
    p->AddFieldString(PODCAST_ENCLOSURE, 50, 0, NoName, Name("enclosure"), 1);
    p->AddFieldString(PODCAST_TAGS, 10, 0, NoName, Name("tags"), 0);
    p->AddFieldLong(PODCAST_FILESIZE, 10, 0, Name("filesize"));
    p->AddFieldString(PODCAST_FILETYPE, 10, 0, NoName, Name("filetype"), 1);
    p->AddFieldLong(PODCAST_DOWNLOADSIZE, 10, 0, Name("downloadsize"));
    p->AddFieldInt(PODCAST_DURATION, 10, 0, Name("duration"));
    p->AddFieldString(PODCAST_SAVEDFILE, 10, 0, NoName, NoName, 0);
    p->AddFieldDouble(PODCAST_RATING, 0.0, Name("rating"));
    p->AddFieldString(PODCAST_POSTGUID, 100, 0, NoName, Name("postguid"), 1);
}

// Outlines share the receive date field with episodes but declare no publication date.
void DeclareOutline(Relation* p)
{
    AddIdentity(p, 100, Name("guid"), 0);
    p->AddFieldDate(FIELD_RECEIVEDATE, Name("recdate"));
    p->AddFieldString(OUTLINE_TEXT, 100, 1, NoName, Name("text"), 1);
    p->AddFieldString(OUTLINE_TYPE, 20, 0, NoName, Name("type"), 1);
    p->AddFieldString(OUTLINE_CONTENT, 100, 0, NoName, Name("content"), 1);
    p->AddFieldString(OUTLINE_LANGUAGE, 10, 0, NoName, Name("language"), 1);
    p->AddFieldString(OUTLINE_XMLURL, 10, 0, NoName, Name("xmlurl"), 1);
    p->AddFieldString(OUTLINE_HTMLURL, 10, 0, NoName, Name("htmlurl"), 1);
}

// Neither of the shared date fields is declared for playlists, so code that handles several kinds
// cannot count on them here.
void DeclarePlaylist(Relation* p)
{
    AddIdentity(p, 100, Name("guid"), 0);
    p->AddFieldString(PLAYLIST_TITLE, 100, 1, NoName, Name("title"), 1);
    p->AddFieldInt(PLAYLIST_PLAYLISTID, 7, 0, NoName);
    p->AddFieldInt(PLAYLIST_INDEX, 7, 0, NoName);
    p->AddFieldBool(PLAYLIST_SMART, 0, NoName);
    p->AddFieldBool(PLAYLIST_FIELD8, 0, NoName);
}

// The shared receive date field goes by "addeddate" here, not "recdate" as for episodes and
// outlines. The last two fields, the playlist id and the smart flag, have no names.
void DeclareITunesTrack(Relation* p)
{
    AddIdentity(p, 100, Name("guid"), 0);
    p->AddFieldDate(FIELD_RECEIVEDATE, Name("addeddate"));
    p->AddFieldString(ITUNESTRACK_TITLE, 100, 1, NoName, Name("title"), 1);
    p->AddFieldString(ITUNESTRACK_ARTIST, 100, 1, NoName, Name("artist"), 1);
    p->AddFieldString(ITUNESTRACK_COMMENTS, 100, 1, NoName, Name("comments"), 1);
    p->AddFieldString(ITUNESTRACK_GENRE, 100, 1, NoName, Name("genre"), 1);
    p->AddFieldInt(ITUNESTRACK_DURATION, 7, 0, Name("duration"));
    p->AddFieldInt(ITUNESTRACK_RATING, 7, 0, Name("rating"));
    p->AddFieldInt(ITUNESTRACK_PLAYCOUNT, 7, 0, Name("playcount"));
    p->AddFieldDate(ITUNESTRACK_LASTPLAYED, Name("lastplayed"));
    p->AddFieldInt(ITUNESTRACK_SAMPLERATE, 7, 0, Name("samplerate"));
    p->AddFieldInt(ITUNESTRACK_BITRATE, 7, 0, Name("bitrate"));
    p->AddFieldString(ITUNESTRACK_KIND, 100, 0, NoName, Name("kind"), 1);
    p->AddFieldString(ITUNESTRACK_TYPE, 100, 0, NoName, Name("type"), 1);
    p->AddFieldString(ITUNESTRACK_COMPOSER, 100, 1, NoName, Name("composer"), 1);
    p->AddFieldString(ITUNESTRACK_ALBUM, 100, 1, NoName, Name("album"), 1);
    p->AddFieldInt(ITUNESTRACK_PLAYLISTID, 7, 0, NoName);
    p->AddFieldBool(ITUNESTRACK_SMART, 0, NoName);
}

// Only the parent, the caption and the unread count have names. Parent and type are declared with
// -1 and the options with 10, where the other integer fields in these declarations have 0.
void DeclareTreeItem(Relation* p)
{
    AddIdentity(p, 10, NoName, 0);
    p->AddFieldDate(FIELD_RECEIVEDATE, NoName);
    p->AddFieldDate(FIELD_PUBLICATIONDATE, NoName);
    p->AddFieldInt(TREEITEM_PARENTID, 10, -1, Name("ParentFolderID"));
    p->AddFieldInt(TREEITEM_TYPE, 10, -1, NoName);
    p->AddFieldString(TREEITEM_FIELD6, 10, 0, NoName, NoName, 0);
    p->AddFieldString(TREEITEM_CAPTION, 30, 0, NoName, Name("Caption"), 0);
    p->AddFieldString(TREEITEM_DOWNLOADPATH, 100, 0, NoName, NoName, 0);
    p->AddFieldInt(TREEITEM_UNREADCOUNT, 10, 0, Name("UnreadCount"));
    p->AddFieldString(TREEITEM_FILTERS, 100, 0, NoName, NoName, 0);
    p->AddFieldString(TREEITEM_FEEDADDRESS, 100, 0, NoName, NoName, 0);
    p->AddFieldString(TREEITEM_SYNCCYCLE, 40, 0, NoName, NoName, 0);
    p->AddFieldInt(TREEITEM_OPTIONS, 10, 10, NoName);
    p->AddFieldString(TREEITEM_LASTMODIFIED, 30, 0, NoName, NoName, 0);
    p->AddFieldString(TREEITEM_MP3RULES, 30, 0, NoName, NoName, 0);
    p->AddFieldString(TREEITEM_DOWNLOADDIR, 30, 0, NoName, NoName, 0);
    p->AddFieldDate(TREEITEM_LASTCHECK, NoName);
    p->AddFieldString(TREEITEM_ITUNESPLAYLIST, 10, 0, NoName, NoName, 0);
    p->AddFieldString(TREEITEM_COMMAND, 30, 0, NoName, NoName, 0);
    p->AddFieldString(TREEITEM_BLOGLINESID, 10, 0, NoName, NoName, 0);
    // The loop includes both ends, so the two constants must bound an unbroken run of positions
    // that no other field uses.
    for (int field = TREEITEM_FIELD21; field <= TREEITEM_FIELD25; ++field)
        p->AddFieldString(field, 10, 0, NoName, NoName, 0);
}

// One row of the registration table: the id a kind is looked up by, the name its Relation is built
// with, and the function that adds its fields.
struct KindTable {
    int m_iRelation;
    const char* m_szName;
    void (*m_pDeclare)(Relation*);
};

// Episodes and tree items both carry the name "podcast", so the name does not identify a kind; the
// id does.
constexpr KindTable Kinds[] = {
    { RELATION_EPISODE, "podcast", DeclareEpisode },
    { RELATION_OUTLINE, "outline", DeclareOutline },
    { RELATION_PLAYLIST, "playlist", DeclarePlaylist },
    { RELATION_ITUNESTRACK, "itunestrack", DeclareITunesTrack },
    { RELATION_TREEITEM, "podcast", DeclareTreeItem },
};
}

// Works row by row, so a kind that is present or refused does not keep the later ones from being
// registered. Without a registry nothing happens.
void RegisterControllerRelations()
{
    GlobalRelationsCtrl* relations = GlobalRelationsCtrl::GetGlobalRelationsCtrl();
    if (!relations)
        return;
    for (const KindTable& kind : Kinds) {
        // Checked before anything is allocated. An existing declaration stays even if its fields
        // differ from the ones here.
        if (relations->GetRelation(kind.m_iRelation))
            continue;
        auto* relation = new Relation(Name(kind.m_szName));
        // AddRelation is not passed the id, so it has to be on the object beforehand. The fields
        // are declared first too, so the kind enters the registry complete.
        relation->m_iRelationID = kind.m_iRelation;
        kind.m_pDeclare(relation);
        // The registry holds the object once it accepts it, so it is deleted here only when
        // refused.
        if (!relations->AddRelation(relation, 0))
            delete relation;
    }
}

// Finds the field list through the record's kind and walks it by position. A null record, or a
// kind without a field list, is left untouched.
void ApplyDeclaredDefaults(Focusable* record)
{
    RGDBTemplate* fields
        = record ? GlobalRelationsCtrl::GetRGDBTemplate(record->GetFocusableRelation()) : nullptr;
    if (!fields)
        return;
    // Starting at the status leaves out field 0, the identity text, which must not be filled with
    // a value common to all records.
    for (int position = FIELD_STATUS; position < fields->GetFieldCount(); ++position) {
        const FieldInfo* field = fields->GetField(position);
        // A field that already holds a value is skipped, so values set before this call survive
        // it. Positions without a field or with an empty default are passed over.
        if (!field || field->m_sDefaultValue.isEmpty() || record->IsFieldActive(position, 0))
            continue;
        // The default is kept as text whatever the field's type, so the type is handed over with
        // it.
        record->SetValue_wStr(position, field->m_iType, field->m_sDefaultValue);
    }
}
