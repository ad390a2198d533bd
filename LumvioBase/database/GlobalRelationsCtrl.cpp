/*
 * Declares the field layout of each built-in record kind and keeps the layouts in a map by
 * relation id. A controller runs the builder functions once, in its constructor, and owns what
 * they return. The first controller also registers itself in a global pointer, through which
 * templates are looked up and the layout file is written. That file lists the id, size and type of
 * the fields of each kind; it is written when it cannot be opened for reading, or on a direct
 * call.
 */
#include "database/GlobalRelationsCtrl.h"

#include "database/SettingsSchema.h"

#include <QFile>

namespace {
// The first controller constructed, or null. It is not owned here: the controller sets it in its
// constructor and resets it in its destructor.
GlobalRelationsCtrl* g_pGlobalRelationsCtrl = nullptr;

const QString NoName;
// Default text of two channel fields, where the other string fields pass NoName.
const QString OneBar = QStringLiteral("|");

// The id has to be set before the relation is added, since AddRelation takes it as the map key.
// The caller owns the result until the map accepts it.
Relation* NewRelation(int iRelationID, const QString& sName)
{
    auto* pRelation = new Relation(sName);
    pRelation->m_iRelationID = iRelationID;
    return pRelation;
}

// Position 0 holds the GUID text and 1 the status bits in every kind but the link.
void AddIdentityFields(Relation* p, int iGuidSize, const QString& sGuidName, int bGuidCData)
{
    // Of the two fields only the guid differs between kinds: in its size, its outside name and its
    // CDATA flag.
    p->AddFieldString(FIELD_GUID, iGuidSize, 0, NoName, sGuidName, bGuidCData);
    p->AddFieldInt(FIELD_STATUS, 7, 0, NoName);
}

// The received and published dates, without outside names.
void AddUnnamedRecordDates(Relation* p)
{
    p->AddFieldDate(FIELD_RECEIVEDATE, NoName);
    p->AddFieldDate(FIELD_PUBLICATIONDATE, NoName);
}

Relation* ActivityRelation()
{
    Relation* p = NewRelation(RELATION_ACTIVITY, NoName);
    AddIdentityFields(p, 10, NoName, 0);
    AddUnnamedRecordDates(p);
    p->AddFieldString(ACTIVITY_TITLE, 100, 0, NoName, NoName, 0);
    p->AddFieldString(ACTIVITY_DESCRIPTION, 100, 0, NoName, NoName, 0);
    p->AddFieldInt(ACTIVITY_PERCENT, 7, 0, NoName);
    p->AddFieldInt(ACTIVITY_BYTES, 7, 0, NoName);
    p->AddFieldLong(ACTIVITY_TOTALSIZE, 7, 0, NoName);
    p->AddFieldString(ACTIVITY_STATUSTEXT, 50, 0, NoName, NoName, 0);
    p->AddFieldInt(ACTIVITY_TYPE, 7, 0, NoName);
    p->AddFieldString(ACTIVITY_SERVEDGUID, 100, 0, NoName, NoName, 0);
    p->AddFieldString(ACTIVITY_OPTION, 10, 0, NoName, NoName, 0);
    p->AddFieldDouble(ACTIVITY_SPEED, 0.0, NoName);
    p->AddFieldInt(ACTIVITY_SERVEDDBID, 7, 0, NoName);
    p->AddFieldInt(ACTIVITY_SERVEDSLOT, 7, 0, NoName);
    p->AddFieldString(ACTIVITY_PLAYLISTNAME, 100, 0, NoName, NoName, 0);
    p->AddFieldString(ACTIVITY_ADDRESS, 100, 0, NoName, NoName, 0);
    p->AddFieldInt(ACTIVITY_SORTKEY, 4, 5000, NoName);
    p->AddFieldInt(ACTIVITY_STATE, 4, -1, NoName);
    return p;
}

// The settings fields are declared in SettingsSchema, so a change to them belongs there; this
// builder adds just the id.
Relation* SettingsRelation()
{
    Relation* p = NewRelation(RELATION_SETTINGS, NoName);
    SettingsSchema::DeclareFields(p);
    return p;
}

Relation* TreeNodeRelation()
{
    Relation* p = NewRelation(RELATION_TREENODE, NoName);
    AddIdentityFields(p, 10, NoName, 0);
    AddUnnamedRecordDates(p);
    p->AddFieldInt(TREENODE_PARENTID, 10, -1, NoName);
    p->AddFieldInt(TREENODE_TYPE, 10, -1, NoName);
    p->AddFieldString(TREENODE_FIELD6, 10, 0, NoName, NoName, 0);
    p->AddFieldString(TREENODE_CAPTION, 30, 0, NoName, NoName, 0);
    p->AddFieldString(TREENODE_FIELD8, 100, 0, NoName, NoName, 0);
    p->AddFieldInt(TREENODE_FIELD9, 10, 0, NoName);
    p->AddFieldString(TREENODE_FIELD10, 100, 0, NoName, NoName, 0);
    p->AddFieldString(TREENODE_FIELD11, 100, 0, NoName, NoName, 0);
    p->AddFieldString(TREENODE_FIELD12, 40, 0, NoName, NoName, 0);
    p->AddFieldInt(TREENODE_FIELD13, 10, 10, NoName);
    p->AddFieldString(TREENODE_FIELD14, 30, 0, NoName, NoName, 0);
    p->AddFieldString(TREENODE_FIELD15, 30, 0, NoName, NoName, 0);
    p->AddFieldString(TREENODE_FIELD16, 30, 0, NoName, NoName, 0);
    p->AddFieldDate(TREENODE_FIELD17, NoName);
    p->AddFieldString(TREENODE_FIELD18, 7, 0, NoName, NoName, 0);
    p->AddFieldInt(TREENODE_FIELD19, 7, 0, NoName);
    p->AddFieldString(TREENODE_FIELD20, 10, 0, NoName, NoName, 0);
    return p;
}

// Only the caption and the unread count get an outside name; the other fields are declared without
// one.
Relation* FolderRelation()
{
    Relation* p = NewRelation(RELATION_FOLDER, QStringLiteral("folder"));
    AddIdentityFields(p, 10, NoName, 0);
    AddUnnamedRecordDates(p);
    p->AddFieldInt(FOLDER_PARENTID, 10, -1, NoName);
    p->AddFieldString(FOLDER_CAPTION, 30, 0, NoName, QStringLiteral("Caption"), 0);
    p->AddFieldInt(FOLDER_UNREADCOUNT, 10, -1, QStringLiteral("UnreadCount"));
    p->AddFieldInt(FOLDER_TYPE, 10, -1, NoName);
    return p;
}

// Does not use AddUnnamedRecordDates: a channel has date fields of its own, each with an outside
// name.
Relation* ChannelRelation()
{
    Relation* p = NewRelation(RELATION_CHANNEL, QStringLiteral("channel"));
    AddIdentityFields(p, 10, QStringLiteral("guid"), 0);
    p->AddFieldString(CHANNEL_TITLE, 50, 1, NoName, QStringLiteral("title"), 1);
    p->AddFieldString(CHANNEL_DESC, 100, 1, NoName, QStringLiteral("desc"), 1);
    p->AddFieldString(CHANNEL_LINK, 100, 0, NoName, QStringLiteral("link"), 0);
    p->AddFieldString(CHANNEL_FEEDADDRESS, 100, 0, NoName, QStringLiteral("feedaddress"), 0);
    p->AddFieldDate(CHANNEL_REGDATE, QStringLiteral("regdate"));
    p->AddFieldString(
        CHANNEL_MANAGINGDIRECTOR, 50, 1, NoName, QStringLiteral("managingdirector"), 1);
    p->AddFieldDate(CHANNEL_PUBDATE, QStringLiteral("channelpubdate"));
    p->AddFieldString(CHANNEL_WEBMASTER, 50, 1, NoName, QStringLiteral("webmaster"), 0);
    p->AddFieldString(CHANNEL_PUBLISHER, 50, 1, NoName, QStringLiteral("publisher"), 0);
    p->AddFieldString(CHANNEL_CREATOR, 50, 1, NoName, QStringLiteral("creator"), 0);
    p->AddFieldString(CHANNEL_GENERATORAGENT, 50, 1, NoName, QStringLiteral("generatoragent"), 0);
    p->AddFieldString(CHANNEL_ERRORREPORTSTO, 50, 1, NoName, QStringLiteral("errorreportsto"), 0);
    p->AddFieldString(CHANNEL_LANGUAGE, 15, 1, NoName, QStringLiteral("language"), 0);
    p->AddFieldDate(CHANNEL_LASTBUILDDATE, QStringLiteral("lastbuilddate"));
    // By far the largest size in this kind, where no other field goes above 100. It is a slot
    // length or the base of one, not a limit on the text.
    p->AddFieldString(CHANNEL_IDENTITYCACHE, 5000, 0, NoName, NoName, 0);
    p->AddFieldString(CHANNEL_FIELD19, 30, 0, NoName, NoName, 0);
    p->AddFieldInt(CHANNEL_TOTALRETRIEVEDPOSTCOUNT, 7, 0, QStringLiteral("totalretrivedpostcount"));
    p->AddFieldInt(CHANNEL_READLOAD, 7, 0, QStringLiteral("readload"));
    p->AddFieldDate(CHANNEL_FIRSTPUBDATE, QStringLiteral("firstpubdate"));
    p->AddFieldString(CHANNEL_FIELD23, 10, 0, OneBar, NoName, 0);
    p->AddFieldString(CHANNEL_SKIPHOURSANDDAYS, 20, 0, OneBar, NoName, 0);
    p->AddFieldInt(CHANNEL_TTL, 7, 5, QStringLiteral("ttl"));
    return p;
}

// Positions 0 to 15, alike in RSS and Atom posts.
Relation* PostRelation(int iRelationID)
{
    // RSS and Atom posts both get the name "post", so the relation id is what tells them apart. A
    // field added here appears in both kinds and must not take a position that one of them already
    // uses for its own fields, which follow from 16 on.
    Relation* p = NewRelation(iRelationID, QStringLiteral("post"));
    AddIdentityFields(p, 100, QStringLiteral("guid"), 0);
    p->AddFieldDate(FIELD_RECEIVEDATE, QStringLiteral("recdate"));
    p->AddFieldDate(FIELD_PUBLICATIONDATE, QStringLiteral("pubdate"));
    p->AddFieldString(POST_TITLE, 50, 1, NoName, QStringLiteral("title"), 1);
    p->AddFieldString(POST_AUTHORS, 5, 0, NoName, NoName, 1);
    p->AddFieldString(POST_CATEGORIES, 5, 0, NoName, NoName, 1);
    p->AddFieldString(POST_DESC, 500, 1, NoName, QStringLiteral("desc"), 1);
    p->AddFieldString(POST_SOURCECHANNEL, 100, 1, NoName, QStringLiteral("sourcechannel"), 1);
    p->AddFieldInt(POST_FIELD9, 10, 0, NoName);
    p->AddFieldString(POST_LINK, 100, 0, NoName, QStringLiteral("link"), 0);
    p->AddFieldString(POST_ENCODEDCONTENT, 300, 1, NoName, QStringLiteral("encodedcontent"), 1);
    p->AddFieldString(POST_COMMENTLINK, 50, 0, NoName, QStringLiteral("commentlink"), 0);
    p->AddFieldString(POST_TRACKBACK, 150, 0, NoName, QStringLiteral("trackback"), 0);
    p->AddFieldDate(POST_LOCALPUBDATE, NoName);
    p->AddFieldString(POST_ENCLOSURE, 50, 0, NoName, QStringLiteral("enclosure"), 0);
    return p;
}

// The tags have a constant of their own in each post kind, RSSPOST_TAGS here and ATOMPOST_TAGS for
// Atom, so code that handles both has to pick the one for the record's kind.
Relation* RssPostRelation()
{
    Relation* p = PostRelation(RELATION_RSSPOST);
    p->AddFieldString(RSSPOST_TAGS, 10, 0, NoName, QStringLiteral("tags"), 0);
    return p;
}

Relation* AtomPostRelation()
{
    Relation* p = PostRelation(RELATION_ATOMPOST);
    p->AddFieldDate(ATOMPOST_ISSUED, QStringLiteral("issued"));
    p->AddFieldDate(ATOMPOST_MODIFIED, QStringLiteral("modified"));
    p->AddFieldString(ATOMPOST_CONTRIBUTOR, 20, 0, NoName, QStringLiteral("contributor"), 0);
    p->AddFieldString(ATOMPOST_TAGS, 10, 0, NoName, QStringLiteral("tags"), 0);
    return p;
}

// Declares its guid directly, because AddIdentityFields would also add a status field, which a
// link does not have.
Relation* LinkRelation()
{
    Relation* p = NewRelation(RELATION_LINK, NoName);
    p->AddFieldString(FIELD_GUID, 100, 0, NoName, NoName, 0);
    p->AddFieldInt(LINK_TARGETDBID, 7, -1, NoName);
    p->AddFieldInt(LINK_TARGETSLOT, 7, -1, NoName);
    p->AddFieldInt(LINK_FIELD3, 0, 0, NoName);
    return p;
}

Relation* HelpSectionRelation()
{
    Relation* p = NewRelation(RELATION_HELPSECTION, QStringLiteral("helpsection"));
    p->m_sTitle = QStringLiteral("Help Section");
    AddIdentityFields(p, 30, QStringLiteral("guid"), 1);
    p->AddFieldDate(HELPSECTION_LASTMODIFIED, QStringLiteral("lastmotifdate"));
    p->AddFieldString(HELPSECTION_TITLE, 100, 1, NoName, QStringLiteral("helptitle"), 1);
    p->AddFieldString(HELPSECTION_PARENT, 30, 0, NoName, NoName, 0);
    p->AddFieldString(HELPSECTION_CONTENT, 100, 1, NoName, QStringLiteral("helpcontent"), 1);
    p->AddFieldString(HELPSECTION_RELATED, 30, 0, NoName, NoName, 0);
    p->AddFieldString(HELPSECTION_TAGS, 100, 1, NoName, NoName, 0);
    // The edit properties find their field by id, so they are set once the fields are declared.
    // Fields not named here, such as the parent, get no caption or edit style from this builder.
    p->SetFieldEditProperties(HELPSECTION_TITLE, QStringLiteral("Section Title"), EDITSTYLE_TEXT);
    p->SetFieldEditProperties(
        HELPSECTION_CONTENT, QStringLiteral("Section Desc"), EDITSTYLE_LONGTEXT);
    p->SetFieldEditProperties(
        HELPSECTION_RELATED, QStringLiteral("Related Help Topics"), EDITSTYLE_HELPLINK);
    p->SetFieldEditProperties(HELPSECTION_TAGS, QStringLiteral("Search Meta Tags"), EDITSTYLE_TEXT);
    return p;
}

Relation* HelpTopicRelation()
{
    Relation* p = NewRelation(RELATION_HELPTOPIC, QStringLiteral("helptopic"));
    p->m_sTitle = QStringLiteral("Help Topic");
    AddIdentityFields(p, 30, QStringLiteral("guid"), 1);
    p->AddFieldDate(HELPTOPIC_LASTMODIFIED, QStringLiteral("lastmotifdate"));
    p->AddFieldString(HELPTOPIC_TITLE, 100, 1, NoName, QStringLiteral("helptitle"), 1);
    p->AddFieldString(HELPTOPIC_CONTENT, 200, 1, NoName, QStringLiteral("helpcontent"), 1);
    p->AddFieldString(HELPTOPIC_PARENT, 30, 0, NoName, NoName, 0);
    p->AddFieldString(HELPTOPIC_NOTES, 100, 1, NoName, QStringLiteral("helpnotes"), 1);
    p->AddFieldString(HELPTOPIC_RELATED, 30, 0, NoName, NoName, 0);
    p->AddFieldString(HELPTOPIC_FIELD9, 30, 0, NoName, NoName, 0);
    p->AddFieldString(HELPTOPIC_TAGS, 100, 1, NoName, NoName, 0);
    p->AddFieldString(HELPTOPIC_EXAMPLE, 100, 1, NoName, QStringLiteral("helpexample"), 1);
    p->AddFieldString(HELPTOPIC_FIELD12, 20, 0, NoName, NoName, 0);
    p->AddFieldString(HELPTOPIC_SHORTDESC, 100, 1, NoName, QStringLiteral("shortdesc"), 1);
    // These calls go by field id and need not follow the order of the declarations above.
    p->SetFieldEditProperties(HELPTOPIC_TITLE, QStringLiteral("Title"), EDITSTYLE_TEXT);
    p->SetFieldEditProperties(HELPTOPIC_CONTENT, QStringLiteral("Content"), EDITSTYLE_LONGTEXT);
    p->SetFieldEditProperties(
        HELPTOPIC_RELATED, QStringLiteral("Related Help Topics"), EDITSTYLE_HELPLINK);
    p->SetFieldEditProperties(
        HELPTOPIC_NOTES, QStringLiteral("Additional Notes"), EDITSTYLE_LONGTEXT);
    p->SetFieldEditProperties(HELPTOPIC_TAGS, QStringLiteral("Search Meta Tags"), EDITSTYLE_TEXT);
    p->SetFieldEditProperties(HELPTOPIC_EXAMPLE, QStringLiteral("Example"), EDITSTYLE_LONGTEXT);
    p->SetFieldEditProperties(
        HELPTOPIC_SHORTDESC, QStringLiteral("Short Desc"), EDITSTYLE_LONGTEXT);
    return p;
}

// Has no date fields, unlike the help kinds. The guid of the help section it points to is edited
// with the same style as the related topics there.
Relation* TipRelation()
{
    Relation* p = NewRelation(RELATION_TIP, QStringLiteral("tip"));
    AddIdentityFields(p, 100, QStringLiteral("guid"), 1);
    p->AddFieldString(TIP_TITLE, 50, 1, NoName, QStringLiteral("tiptitle"), 1);
    p->AddFieldString(TIP_CONTENT, 150, 1, NoName, QStringLiteral("tipcontent"), 1);
    p->AddFieldString(TIP_POINTEDHELPGUID, 10, 0, NoName, QStringLiteral("pointedhelpguid"), 1);
    p->SetFieldEditProperties(TIP_TITLE, QStringLiteral("Title"), EDITSTYLE_TEXT);
    p->SetFieldEditProperties(TIP_CONTENT, QStringLiteral("Content"), EDITSTYLE_LONGTEXT);
    p->SetFieldEditProperties(
        TIP_POINTEDHELPGUID, QStringLiteral("Pointed Help Section"), EDITSTYLE_HELPLINK);
    return p;
}
}

GlobalRelationsCtrl::GlobalRelationsCtrl()
{
    // Room for 17 kinds, of which the built-in ones take 11, so that six more can be added before
    // the map has to grow.
    m_mRelations.reserve(17);
    // The relations are loaded before the controller registers itself, so the global pointer never
    // leads to one that is still empty. A second controller loads its own set but leaves the
    // registration with the first.
    LoadDefaultRelations();
    if (!g_pGlobalRelationsCtrl)
        g_pGlobalRelationsCtrl = this;
}

GlobalRelationsCtrl::~GlobalRelationsCtrl()
{
    // Only the registered controller resets the pointer, so destroying a second one does not
    // unregister the first. After the reset no other living controller moves up; the pointer stays
    // null until a new one is constructed.
    if (g_pGlobalRelationsCtrl == this)
        g_pGlobalRelationsCtrl = nullptr;
    // Deletes the relations still in the map. One taken out with RemoveRelation belongs to whoever
    // took it and is not touched.
    qDeleteAll(m_mRelations);
    m_mRelations.clear();
}

// Null before the first controller is constructed and after the registered one is destroyed.
GlobalRelationsCtrl* GlobalRelationsCtrl::GetGlobalRelationsCtrl()
{
    return g_pGlobalRelationsCtrl;
}

// Searches the registered controller, whichever one that is. Callers must expect null: without a
// registered controller, for an unknown id, or when the relation itself has no template.
RGDBTemplate* GlobalRelationsCtrl::GetRGDBTemplate(int iRelationID)
{
    if (!g_pGlobalRelationsCtrl)
        return nullptr;
    Relation* pRelation = g_pGlobalRelationsCtrl->GetRelation(iRelationID);
    return pRelation ? pRelation->GetRGDBTemplate() : nullptr;
}

void GlobalRelationsCtrl::LoadDefaultRelations()
{
    // A new built-in kind needs its builder in this list. The order matters only if two builders
    // use the same id: the earlier one then wins.
    Relation* (*const aBuilders[])() = { ActivityRelation, SettingsRelation, TreeNodeRelation,
        FolderRelation, ChannelRelation, RssPostRelation, AtomPostRelation, LinkRelation,
        HelpSectionRelation, HelpTopicRelation, TipRelation };
    for (auto* pBuild : aBuilders) {
        Relation* pRelation = pBuild();
        // A refused relation was built just above and is known to nobody else, so it has to be
        // deleted here or it would leak.
        if (!AddRelation(pRelation, 0))
            delete pRelation;
    }
}

// On 1 the controller owns the relation; on 0 nothing has changed. If A is held under id 5, adding
// B with the same id and bReplace 0 gives 0 and keeps A, while bReplace 1 deletes A, stores B and
// gives 1. The id must not change while the relation is held, as the map would still have it under
// the old key. Pointers to A obtained earlier are dead after a replacement.
int GlobalRelationsCtrl::AddRelation(Relation* pRelation, int bReplace)
{
    if (!pRelation)
        return 0;
    auto it = m_mRelations.find(pRelation->m_iRelationID);
    if (it != m_mRelations.end()) {
        if (!bReplace)
            return 0;
        // Adding the relation that is already stored must not delete it, or the insert below would
        // store a dead pointer.
        if (it.value() != pRelation)
            delete it.value();
    }
    // Overwrites the entry of the same id, which after a replacement still points to the deleted
    // relation; nothing may read the map in between.
    m_mRelations.insert(pRelation->m_iRelationID, pRelation);
    return 1;
}

// An unknown id gives null and adds no entry. The controller keeps the ownership, so the caller
// must not delete the result.
Relation* GlobalRelationsCtrl::GetRelation(int iRelationID) const
{
    return m_mRelations.value(iRelationID, nullptr);
}

// Hands the relation over to the caller, who must delete it from then on, or gives null for an
// unknown id.
Relation* GlobalRelationsCtrl::RemoveRelation(int iRelationID)
{
    return m_mRelations.take(iRelationID);
}

void GlobalRelationsCtrl::CheckRelationDist(const QString& sUserRunningPath)
{
    const QString sPath = sUserRunningPath + QStringLiteral("//RelationDist.lumr");
    QFile file(sPath);
    // Opening serves only as a test: a file that can be read is kept whatever it holds, with no
    // comparison to the current layouts. The local QFile closes it on return.
    if (file.open(QIODevice::ReadOnly))
        return;
    UpdateRelationDist(sPath);
}

// Gives 1 only when the whole text has been written and flushed, and 0 when no controller is
// registered or the file fails.
int GlobalRelationsCtrl::UpdateRelationDist(const QString& sPath)
{
    if (!g_pGlobalRelationsCtrl)
        return 0;

    // The distribution number stands once, at the very start, and each kind then ends its own
    // line. With number 3 and a kind 5 that has one field of id 0, size 10 and type 2 followed by
    // an empty position, the text is "3|5:0 10 2:0 0 0" and a line feed.
    QString sText = QString::number(m_iRelationDistID);
    // The kinds come in the order of the map, not of the builders, so a reader has to go by the id
    // after the bar.
    for (const Relation* pRelation : std::as_const(g_pGlobalRelationsCtrl->m_mRelations)) {
        sText += QStringLiteral("|%1").arg(pRelation->m_iRelationID);
        const RGDBTemplate* pTemplate = pRelation->GetRGDBTemplate();
        // A kind without a template still gets its line, with the id alone.
        const int nCount = pTemplate ? pTemplate->GetFieldCount() : 0;
        for (int i = 0; i < nCount; ++i) {
            if (pTemplate->GetField(i)) {
                sText += QStringLiteral(":%1 %2 %3")
                             .arg(pTemplate->GetFieldID(i))
                             .arg(pTemplate->GetFieldSize(i))
                             .arg(pTemplate->GetFieldType(i));
            } else {
                // An empty position is written too, so that the groups after it keep their place:
                // the third group is always position 2.
                sText += QStringLiteral(":0 0 0");
            }
        }
        sText += QLatin1Char('\n');
    }

    // Two bytes per character, low byte first, no byte-order mark.
    QByteArray aBytes;
    aBytes.reserve(sText.size() * 2);
    for (const QChar c : std::as_const(sText)) {
        // A bar, 0x7C, becomes the bytes 7C 00. Mask and shift give this order whatever the byte
        // order of the machine.
        aBytes.append(static_cast<char>(c.unicode() & 0xFF));
        aBytes.append(static_cast<char>(c.unicode() >> 8));
    }

    QFile file(sPath);
    // Truncating keeps the tail of a longer old file from staying behind the new text. It also
    // means that the old content is already lost if the write then fails.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    const qint64 nWritten = file.write(aBytes);
    // The write may only have reached the buffer of QFile, so its count proves little until the
    // flush has succeeded too; the result is taken before the file is closed.
    const bool bFlushed = file.flush();
    file.close();
    return nWritten == aBytes.size() && bFlushed ? 1 : 0;
}
