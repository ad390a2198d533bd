/*
 * Checks how the record kinds are registered, which defaults a new tree node reads, and which
 * fields a record shows when it is turned into XML. The registration test runs
 * RegisterControllerRelations again and compares the shared relations before and after. The
 * display tests fill a record in memory, pass it through Display and search the text for what must
 * and must not be there.
 */
#include "ItemsTestSupport.h"

#include "database/GlobalRelationsCtrl.h"
#include "database/RGDBTemplate.h"
#include "database/RelationIds.h"
#include "feeds/PrintTemplate.h"
#include "items/BinItem.h"

#include <memory>

namespace {
// DecorateFocusable hands over a template that is freed here once its text is taken. Without a
// template the text is "null", so a failed search for an element prints something readable.
QString Display(Focusable* record)
{
    std::unique_ptr<PrintTemplate> tree(record->DecorateFocusable(1));
    return tree ? tree->FlushTemplate(false) : QStringLiteral("null");
}
}

using RecordKinds = ItemsTest;

TEST_F(RecordKinds, Registration_SecondRunAddsNothing)
{
    GlobalRelationsCtrl* relations = GlobalRelationsCtrl::GetGlobalRelationsCtrl();
    // The pointers are kept to prove identity: a second run must leave the same Relation objects
    // in place, not equal copies. The kinds are consecutive, so entry i belongs to kind 50 + i.
    QList<Relation*> first;
    for (int kind : { 50, 51, 52, 53, 54 }) {
        first.append(relations->GetRelation(kind));
        ASSERT_NE(first.last(), nullptr) << kind;
    }
    // Counted before the second run, because registering again could append the fields a second
    // time to a template that is kept.
    const int fields = relations->GetRelation(54)->GetRGDBTemplate()->GetFieldCount();

    RegisterControllerRelations();

    for (int i = 0; i < first.size(); ++i)
        EXPECT_EQ(relations->GetRelation(50 + i), first[i]);
    EXPECT_EQ(relations->GetRelation(54)->GetRGDBTemplate()->GetFieldCount(), fields);
    EXPECT_EQ(relations->GetRelation(50)->m_sName, "podcast");
    EXPECT_EQ(relations->GetRelation(53)->m_sName, "itunestrack");
}

TEST_F(RecordKinds, NewTreeNode_ReadsTheDeclaredDefaults)
{
    Focusable node(RELATION_TREEITEM, nullptr);
    // Fills in fields that have no value yet and does not mark the node as changed; otherwise each
    // new node would ask to be saved.
    ApplyDeclaredDefaults(&node);
    EXPECT_EQ(node.GetFieldInt(TREEITEM_PARENTID), -1);
    EXPECT_EQ(node.GetFieldInt(TREEITEM_TYPE), -1);
    EXPECT_EQ(node.GetFieldInt(TREEITEM_UNREADCOUNT), 0);
    EXPECT_EQ(node.GetFieldInt(TREEITEM_OPTIONS), 10);
    EXPECT_EQ(node.NeedToSave(), 0) << "defaults are no change";

    // 0x20 is 32 and so differs from the default 10; the second call would show if it overwrote a
    // value already set.
    node.SetValueInt(TREEITEM_OPTIONS, 0x20, 1);
    ApplyDeclaredDefaults(&node);
    EXPECT_EQ(node.GetFieldInt(TREEITEM_OPTIONS), 0x20) << "a value set stays";

    // A BinItem reads the same defaults without a call to ApplyDeclaredDefaults in the test.
    BinItem bin(nullptr, RELATION_TREEITEM);
    EXPECT_EQ(bin.GetParentFocusableID(), -1);
    EXPECT_EQ(bin.GetUnreadPostCount(), 0);
    EXPECT_EQ(bin.GetFieldInt(TREEITEM_OPTIONS), 10);
}

TEST_F(RecordKinds, EpisodeDisplay_NamedFieldsOnly_TextsInCData)
{
    Focusable episode(RELATION_EPISODE, nullptr);
    episode.SetGUID(QStringLiteral("g1"));
    episode.SetValueInt(FIELD_STATUS, 0x2, 1);
    episode.SetValueStr(PODCAST_TITLE, QStringLiteral("Title & <b>more</b>"), 1);
    // Values that must stay out of the display are distinctive, so a plain text search can prove
    // them absent.
    episode.SetValueStr(PODCAST_AUTHOR, QStringLiteral("AUTHOR5"), 1);
    episode.SetValueStr(PODCAST_CATEGORY, QStringLiteral("CATEGORY6"), 1);
    episode.SetValueStr(PODCAST_DESC, QStringLiteral("Show notes"), 1);
    episode.SetValueInt(PODCAST_FIELD9, 99999, 1);
    episode.SetValueStr(PODCAST_LINK, QStringLiteral("http://example.com/?a=1&b=2"), 1);
    episode.SetValueDate(PODCAST_LOCALPUBDATE, OleDateTime(2007, 3, 4, 5, 6, 7), 1);
    episode.SetValueStr(PODCAST_TAGS, QStringLiteral("a<b"), 1);
    episode.SetValueStr(PODCAST_SAVEDFILE, QStringLiteral("12:SAVEDFILE.mp3"), 1);
    episode.SetFullyLoaded(1);

    const QString xml = Display(&episode);
    // Inside CDATA the markup and the ampersand stay as they are. The tags are written outside
    // CDATA, so there "a<b" has to become "a&lt;b".
    EXPECT_TRUE(xml.contains(QStringLiteral("<title><![CDATA[Title & <b>more</b>]]></title>")))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<desc><![CDATA[Show notes]]></desc>")));
    EXPECT_TRUE(
        xml.contains(QStringLiteral("<link><![CDATA[http://example.com/?a=1&b=2]]></link>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<tags>a&lt;b</tags>"))) << xml.toStdString();
    for (const char* absent : { "AUTHOR5", "CATEGORY6", "99999", "SAVEDFILE", "2007" })
        EXPECT_FALSE(xml.contains(QLatin1String(absent))) << absent;
}

TEST_F(RecordKinds, TreeNodeDisplay_OnlyParentCaptionAndUnreadCount)
{
    Focusable node(RELATION_TREEITEM, nullptr);
    node.SetGUID(QStringLiteral("R7_G12"));
    node.SetValueInt(TREEITEM_PARENTID, 1, 1);
    // Type 16 and options 0x20, which is 32, are searched for below as ">16<" and ">32<"; the
    // brackets limit the match to a whole element value.
    node.SetValueInt(TREEITEM_TYPE, 16, 1);
    node.SetValueStr(TREEITEM_CAPTION, QStringLiteral("News"), 1);
    node.SetValueInt(TREEITEM_UNREADCOUNT, 3, 1);
    node.SetValueStr(TREEITEM_FEEDADDRESS, QStringLiteral("http://feed.example/rss||"), 1);
    node.SetValueInt(TREEITEM_OPTIONS, 0x20, 1);
    node.SetFullyLoaded(1);

    const QString xml = Display(&node);
    EXPECT_TRUE(xml.contains(QStringLiteral("<ParentFolderID>1</ParentFolderID>")))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<Caption>News</Caption>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<UnreadCount>3</UnreadCount>")));
    for (const char* absent : { "R7_G12", "feed.example", ">16<", ">32<" })
        EXPECT_FALSE(xml.contains(QLatin1String(absent))) << absent;
}
