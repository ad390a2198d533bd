/*
 * Exports a stored subscription tree to an OPML file and checks both what the file holds and where
 * it lands. A test first stores its node tables, then starts the controller, since the export
 * works on the tree the controller has loaded, and then calls ExportTreeToOPML, which returns 1
 * for a written file and 0 when there was nothing to write. For the content check, ReadBack parses
 * the file twice, once with libxml and once with the program's own parser, and Rows flattens the
 * outlines into text lines that compare as one list.
 */
#include "controller/ControllerTestSupport.h"

#include "feeds/ChannelDescription.h"
#include "feeds/OPML.h"
#include "feeds/OPMLOutline.h"
#include "feeds/RSSContentParser.h"
#include "feeds/Tag.h"
#include "items/ChannelItem.h"

#include <QDir>
#include <QFileInfo>
#include <libxml/parser.h>

namespace {

// An outline and its subtree as one line per outline, children sorted: the folder's
// children come in index order, which the file does not promise to anyone.
QStringList Rows(const OPMLOutline* outline, const QString& indent = {})
{
    // Six fields always give five bars, so an absent field shows as an empty slot: a plain folder
    // reads "Folder|||||" and a feed without a description ends in "||||RSS".
    QStringList rows { indent
        + QStringList { outline->m_sText, outline->m_sXmlUrl, outline->m_sHtmlUrl,
            outline->m_sDescription, outline->m_sLanguage, outline->m_sType }
              .join(u'|') };
    // A child's whole subtree is joined into one string before sorting, so its descendants move
    // with it. Sorting the single lines instead would tear a folder from its contents, because
    // deeper lines start with more spaces.
    QStringList children;
    for (const OPMLOutline* child : outline->m_aChildren)
        children.append(Rows(child, indent + QStringLiteral("  ")).join(u'\n'));
    children.sort();
    for (const QString& child : children)
        rows += child.split(u'\n');
    return rows;
}

// Returns the outlines as rows, or an empty list when the parser finds no root. The checks in here
// are EXPECTs because the fatal ASSERT forms need a function that returns void.
QStringList ReadBack(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A strict reader takes the file as it stands.
    xmlDocPtr strict = xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, nullptr,
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // Without the recover option libxml gives null for text that is not well formed, so an
    // unescaped & or a raw control character fails here even if the program's own parser would let
    // it pass.
    EXPECT_NE(strict, nullptr);
    xmlFreeDoc(strict);

    RSSContentParser parser(QString::fromUtf8(bytes));
    EXPECT_EQ(parser.parseDocument(1, 0), 1);
    OPML document;
    Tag* root = parser.GetRootTag();
    if (!root)
        return {};
    // The parser is handed over along with the tags, so it has to stay alive until head and body
    // have been read.
    document.SetHead(root->getChildTag(QStringLiteral("head")), &parser);
    document.SetBody(root->getChildTag(QStringLiteral("body")), &parser);
    EXPECT_EQ(document.m_pHead->m_sTitle, "My Feeds");
    QStringList rows;
    for (const OPMLOutline* outline : document.m_aOutlines)
        rows += Rows(outline);
    return rows;
}

class OPMLExportTest : public ControllerTest {
protected:
    // My Podcasts with two channels and a folder holding one, and a list under My Dynamic
    // OPMLs, which never goes out.
    void StoreTree()
    {
        // In these tables the first number is the id that GetBin_wID looks up and the second is
        // the parent's id, with -1 at the top: 103 has parent 110, which has parent 1, so Inner
        // sits in Folder in My Podcasts.
        StoreNodes(QStringLiteral("Bins.54"),
            { { 1, -1, 16, "My Podcasts" }, { 7, -1, 16, "My Dynamic OPMLs" },
                { 110, 1, 16, "Folder" } });
        StoreNodes(QStringLiteral("Channels.54"),
            { { 101, 1, 1, "Alpha", "http://a.example/feed?x=1&y=2" },
                { 102, 1, 1, "Never", "http://b.example/feed" },
                { 103, 110, 1, "Inner", "http://c.example/feed" } });
        StoreNodes(QStringLiteral("DynamicOPMLs.54"),
            { { 105, 7, 1, "List", "http://e.example/l.opml" } });
        // Channels 101 and 103 get a stored description; 102 is left without one to give the
        // export a feed that has an address and nothing else.
        StoreDescription(
            QStringLiteral("R7_D101"), QStringLiteral("http://a.example/feed?x=1&y=2"));
        StoreDescription(QStringLiteral("R7_D103"), QStringLiteral("http://c.example/feed"));
    }
};

} // namespace

TEST_F(OPMLExportTest, RealTree_ParsesStrictlyAndReadsBackTheSameOutlines)
{
    StoreTree();
    MainResourcesCtrl* controller = StartController();
    auto* alpha = dynamic_cast<ChannelItem*>(MainResourcesCtrl::GetBin_wID(101));
    auto* inner = dynamic_cast<ChannelItem*>(MainResourcesCtrl::GetBin_wID(103));
    ASSERT_TRUE(alpha && inner);
    ASSERT_TRUE(alpha->GetChannelDescription() && inner->GetChannelDescription());
    // Makes sure Never was loaded as a tree item before its row is expected; a channel that failed
    // to load would otherwise look like an export fault.
    ASSERT_EQ(MainResourcesCtrl::GetBin_wID(102)->GetTreeItemType(), 1);

    // Markup characters, line breaks, a tab, a control character, an emoji and a lone
    // surrogate.
    const QString odd = QStringLiteral("A & <b> \"q\" 'x'\nnext\r\tTab") + QChar(1)
        + QString::fromUtf8("\xF0\x9F\x98\x80") + QChar(0xD800) + QStringLiteral("end");
    // What should survive of the odd text: line breaks, character 1 and the lone surrogate vanish
    // without a space in their place, so "'x'\nnext" becomes "'x'next", while the tab, the markup
    // characters and the emoji, itself a valid surrogate pair, stay.
    const QString clean = QStringLiteral("A & <b> \"q\" 'x'next\tTab")
        + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("end");
    alpha->SetValueStr(TREEITEM_CAPTION, odd, 0);
    ChannelDescription* description = alpha->GetChannelDescription();
    description->SetValueStr(CHANNEL_DESC, odd, 0);
    description->SetValueStr(CHANNEL_LINK, QStringLiteral("http://a.example/?a=1&b=2"), 0);
    description->SetValueStr(CHANNEL_LANGUAGE, QStringLiteral("en"), 0);
    inner->GetChannelDescription()->SetValueStr(CHANNEL_DESC, QStringLiteral("In\r\nside"), 0);

    const QString path = m_dir.path() + QStringLiteral("/feeds.opml");
    EXPECT_EQ(controller->ExportTreeToOPML(path), 1);
    // Siblings stand in sorted order, A before Folder before Never, and Inner follows its folder
    // with two more spaces. My Dynamic OPMLs and its list have no row at all.
    const QStringList expected { "My Podcasts|||||",
        "  " + clean + "|http://a.example/feed?x=1&y=2|http://a.example/?a=1&b=2|" + clean
            + "|en|RSS",
        "  Folder|||||", "    Inner|http://c.example/feed||Inside||RSS",
        // Never refreshed: no description, but still a feed another program can use.
        "  Never|http://b.example/feed||||RSS" };
    EXPECT_EQ(ReadBack(path), expected);
}

// With nothing to export the call returns 0 and leaves no file behind, neither under the given
// name nor with .opml added to it.
TEST_F(OPMLExportTest, OnlyBuiltInBins_WriteNothing)
{
    StoreNodes(QStringLiteral("Bins.54"), { { 7, -1, 16, "My Dynamic OPMLs" } });
    StoreNodes(QStringLiteral("DynamicOPMLs.54"), { { 105, 7, 1, "List", "http://e.example/l" } });
    MainResourcesCtrl* controller = StartController();
    EXPECT_EQ(controller->ExportTreeToOPML(m_dir.path() + QStringLiteral("/empty")), 0);
    EXPECT_FALSE(QFileInfo::exists(m_dir.path() + QStringLiteral("/empty.opml")));
    EXPECT_FALSE(QFileInfo::exists(m_dir.path() + QStringLiteral("/empty")));
}

TEST_F(OPMLExportTest, Paths_WrittenExactlyAsChosen)
{
    // The dialog that asked whether to replace a file named the file: nothing is added
    // after the question, which would replace another file unasked.
    StoreNodes(QStringLiteral("Channels.54"), { { 101, 1, 1, "Alpha", "http://a.example/f" } });
    MainResourcesCtrl* controller = StartController();
    // One mkpath call makes both out and the folder inside it, whose own name contains .opml.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("out/a.opml.d")));
    const QString base = m_dir.path() + QStringLiteral("/out/");
    // Covers a name without an extension, one with it, .opml within a folder name, an upper-case
    // extension and .opml in the middle of a name.
    for (const char* chosen : { "feeds", "feeds.opml", "a.opml.d/x.opml", "X.OPML", "b.opml.bak" })
        EXPECT_EQ(controller->ExportTreeToOPML(base + QLatin1String(chosen)), 1) << chosen;
    QStringList files;
    for (const QString& sub : { QStringLiteral("out"), QStringLiteral("out/a.opml.d") })
        files += QDir(m_dir.path() + u'/' + sub).entryList(QDir::Files, QDir::Name);
    // Case-sensitive sorting puts X.OPML before b.opml.bak, and x.opml comes last because its
    // folder is listed second. The exact list also shows that no extra file appeared.
    EXPECT_EQ(files, QStringList({ "X.OPML", "b.opml.bak", "feeds", "feeds.opml", "x.opml" }));
}
