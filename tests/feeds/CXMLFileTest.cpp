/*
 * Checks loading, building and transforming XML documents through CXMLFile, with input from the
 * test data folder, from nodes added by hand and from a flushed PrintTemplate. Page and stylesheet
 * are both CXMLFile objects: TransformNode is called on the page and given the stylesheet. The
 * calls checked here return 1 on success and 0 on failure, and the failing cases also check what
 * must stay untouched or be dropped.
 */
#include "feeds/CXMLFile.h"
#include "feeds/PrintTemplate.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

QString DataFile(const char* name)
{
    // LUMVIO_TEST_DATA has to be a string literal, since it is joined to the next one at compile
    // time.
    return QStringLiteral(LUMVIO_TEST_DATA "/feeds/") + QString::fromLatin1(name);
}

} // namespace

TEST(CXMLFile, TransformNode_TurnsAFlushedPageIntoHtml)
{
    PrintTemplate page(QStringLiteral("page"));
    page.AddTag(QStringLiteral("title"), QStringLiteral("Fish & Chips"));
    page.AddTag(QStringLiteral("item"), QStringLiteral("one"))
        ->SetTagAttribute(QStringLiteral("kind"), QStringLiteral("a"));
    page.AddTag(QStringLiteral("item"), QStringLiteral("<two>"), true);

    CXMLFile document;
    CXMLFile stylesheet;
    ASSERT_EQ(stylesheet.LoadFile(DataFile("page.xsl")), 1);
    // Makes a document that was used and emptied again: the placeholder must neither block the
    // page's own root nor show up in the output.
    document.CreateRootNode(QStringLiteral("placeholder"));
    document.EmptyDocument();
    ASSERT_NE(page.FlushTemplateIntoXMLFile(&document, nullptr, nullptr, false), 0);

    QString html;
    ASSERT_EQ(document.TransformNode(&stylesheet, html), 1);
    // The second item has no kind, so its class is empty. Its CDATA markers reached the document
    // as plain text and are therefore escaped like the value inside them.
    EXPECT_EQ(html,
        QStringLiteral("<html><body><h1>Fish &amp; Chips</h1><ul><li class=\"a\">one</li>"
                       "<li class=\"\">&lt;![CDATA[&lt;two&gt;]]&gt;</li></ul></body></html>\n"));

    // The compiled stylesheet is reused for a second page.
    QString again;
    ASSERT_EQ(document.TransformNode(&stylesheet, again), 1);
    EXPECT_EQ(again, html);
}

TEST(CXMLFile, TransformNode_WithoutDocument_FailsAndLeavesTextAlone)
{
    CXMLFile empty;
    CXMLFile stylesheet;
    ASSERT_EQ(stylesheet.LoadFile(DataFile("page.xsl")), 1);
    QString out = QStringLiteral("unchanged");
    EXPECT_EQ(empty.TransformNode(&stylesheet, out), 0);
    EXPECT_EQ(out, QStringLiteral("unchanged"));

    // The reverse case: the page has a document, but the stylesheet object was never loaded.
    CXMLFile page;
    page.CreateRootNode(QStringLiteral("page"));
    CXMLFile noStylesheet;
    EXPECT_EQ(page.TransformNode(&noStylesheet, out), 0);
    EXPECT_EQ(out, QStringLiteral("unchanged"));
}

TEST(CXMLFile, LoadFile_Malformed_ShowsLineAndPositionAndDropsTheOldDocument)
{
    // Has to exist before the failing load, so that the box is recorded here.
    ScriptedMessageBox boxes;
    CXMLFile file;
    ASSERT_EQ(file.LoadFile(DataFile("page.xsl")), 1);
    ASSERT_TRUE(file.IsLoaded());

    EXPECT_EQ(file.LoadFile(DataFile("malformed.xml")), 0);
    EXPECT_FALSE(file.IsLoaded());
    const QList<ScriptedMessageBox::Asked> asked = boxes.AskedBoxes();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].caption, QStringLiteral("Error Loading XML"));
    EXPECT_EQ(asked[0].type & MB_ICONMASK, unsigned(MB_ICONWARNING));
    // 0x4C is 76, libxml2's error code for start and end tags that do not match.
    EXPECT_EQ(asked[0].text,
        QStringLiteral("Error 0x0000004C on line 4, position 19\r\n"
                       "Reason: Opening and ending tag mismatch: item line 4 and itme"));
}

TEST(CXMLFile, LoadFile_NeverExpandsEntitiesOrReadsOutsideFiles)
{
    CXMLFile document;
    // The load itself must succeed; only the entity's text has to be missing from the transformed
    // page.
    ASSERT_EQ(document.LoadFile(DataFile("entity.xml")), 1);
    CXMLFile stylesheet;
    ASSERT_EQ(stylesheet.LoadFile(DataFile("page.xsl")), 1);
    QString html;
    ASSERT_EQ(document.TransformNode(&stylesheet, html), 1);
    EXPECT_FALSE(html.contains(QStringLiteral("TOPSECRET"))) << html.toStdString();
}

TEST(CXMLFile, CreateRootNode_SecondRootIsRefused)
{
    CXMLFile file;
    EXPECT_EQ(file.CreateRootNode(QStringLiteral("first")), 1);
    EXPECT_EQ(file.CreateRootNode(QStringLiteral("second")), 0);
    _xmlNode* root = nullptr;
    ASSERT_EQ(file.GetRootNode(&root), 1);
    _xmlNode* child = nullptr;
    EXPECT_EQ(file.AddNewNode(&child, root, QStringLiteral("c"), QString()), 1);
    EXPECT_NE(child, nullptr);
    EXPECT_EQ(file.AddAttribute(child, QStringLiteral("k"), QStringLiteral("v")), 1);

    // An object without a document has no root to give and takes no nodes.
    CXMLFile none;
    EXPECT_EQ(none.GetRootNode(&root), 0);
    EXPECT_EQ(none.AddNewNode(&child, root, QStringLiteral("c"), QString()), 0);
}
