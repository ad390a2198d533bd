/*
 * Checks how PrintTemplate gathers tags under a root and writes them, either as text with
 * FlushTemplate or as nodes of a CXMLFile with FlushTemplateIntoXMLFile. The two forms differ: the
 * text keeps the order of adding and writes values as they are, while the node form groups the
 * children by name and has its text escaped when the document is serialised. Nesting, copying and
 * renaming are checked mainly through what a flush then writes. A nested template belongs to its
 * parent and is freed with it.
 */
#include "feeds/PrintTemplate.h"
#include "feeds/CXMLFile.h"

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>

namespace {

// The document as libxml2 writes it, without the declaration line.
QString Serialise(const CXMLFile& file)
{
    xmlChar* text = nullptr;
    int length = 0;
    // libxml2 allocates the buffer, so it is released with xmlFree once the text has been copied
    // into the QString.
    xmlDocDumpMemory(file.GetDocument(), &text, &length);
    QString out = QString::fromUtf8(reinterpret_cast<const char*>(text), length);
    xmlFree(text);
    // The declaration ends at the first newline. Without one, indexOf gives -1 and mid(0) keeps
    // the whole text.
    return out.mid(out.indexOf(u'\n') + 1).trimmed();
}

} // namespace

TEST(PrintTemplate, FlushTemplate_WritesExactMarkup)
{
    PrintTemplate page(QStringLiteral("root"));
    page.SetAttribute(QStringLiteral("a"), QStringLiteral("1"));
    page.SetAttribute(QStringLiteral("empty"), QString()); // never written
    page.AddTag(QStringLiteral("first"), QStringLiteral("v & <b>"));
    page.AddTag(QStringLiteral("second"), QString());
    // With false the root encloses the children, with true only the children are written. Each
    // child is followed by a newline, and values are not escaped, so the result need not be
    // well-formed XML.
    EXPECT_EQ(page.FlushTemplate(false),
        QStringLiteral("<root a=\"1\"><first>v & <b></first>\n<second></second>\n</root>"));
    EXPECT_EQ(
        page.FlushTemplate(true), QStringLiteral("<first>v & <b></first>\n<second></second>\n"));

    // A root value is written in place of the children.
    page.GetRootTag()->m_sValue = QStringLiteral("text");
    EXPECT_EQ(page.FlushTemplate(false), QStringLiteral("<root a=\"1\">text</root>"));

    // A template made without a name has no root tag. Its children still flush, but there is
    // nothing to hold an attribute, so SetAttribute returns 0.
    PrintTemplate rootless { QString() };
    EXPECT_EQ(rootless.GetRootTag(), nullptr);
    rootless.AddTag_wIntValue(QStringLiteral("n"), -42);
    EXPECT_EQ(rootless.FlushTemplate(false), QStringLiteral("<n>-42</n>\n"));
    EXPECT_EQ(rootless.SetAttribute(QStringLiteral("a"), QStringLiteral("1")), 0);
}

TEST(PrintTemplate, AddTag_CDataWrapsOnlyNonEmptyValuesAndSplitsClosers)
{
    PrintTemplate page(QStringLiteral("p"));
    // A tag without a name is refused, and nothing is added to the list.
    EXPECT_EQ(page.AddTag(QString(), QStringLiteral("x")), nullptr);
    EXPECT_TRUE(page.GetTags().isEmpty());

    EXPECT_TRUE(page.AddTag(QStringLiteral("e"), QString(), true)->m_sValue.isEmpty());
    EXPECT_EQ(page.AddTag(QStringLiteral("h"), QStringLiteral("<b>"), true)->m_sValue,
        QStringLiteral("<![CDATA[<b>]]>"));
    PrintTag* tricky = page.AddTag(QStringLiteral("t"), QStringLiteral("a]]>b"), true);
    // A "]]>" inside the value would end the section early, so it is split over two: the first
    // holds "a]]", the second ">b", and read together they give "a]]>b" again.
    EXPECT_EQ(tricky->m_sValue, QStringLiteral("<![CDATA[a]]]]><![CDATA[>b]]>"));

    // An XML parser reads the text back whole.
    const QByteArray flushed = page.FlushTemplate(false).toUtf8();
    xmlDoc* doc = xmlReadMemory(
        flushed.constData(), int(flushed.size()), nullptr, nullptr, XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr);
    // The newlines between the children are text nodes of their own, so the search goes by name
    // past them and past e and h. It ends on null if t is missing.
    xmlNode* node = xmlDocGetRootElement(doc)->children;
    while (node && !xmlStrEqual(node->name, BAD_CAST "t"))
        node = node->next;
    ASSERT_NE(node, nullptr);
    xmlChar* content = xmlNodeGetContent(node);
    EXPECT_STREQ(reinterpret_cast<const char*>(content), "a]]>b");
    xmlFree(content);
    xmlFreeDoc(doc);
}

TEST(PrintTemplate, Attributes_AddKeepsSetReplaces)
{
    PrintTag tag(QStringLiteral("t"));
    EXPECT_EQ(tag.AddTagAttribute(QStringLiteral("k"), QStringLiteral("old")), 1);
    // Adding an existing name returns 0 and keeps the old value; only the Set call replaces it.
    EXPECT_EQ(tag.AddTagAttribute(QStringLiteral("k"), QStringLiteral("new")), 0);
    EXPECT_EQ(tag.GetAttribute(QStringLiteral("k")), QStringLiteral("old"));
    EXPECT_EQ(tag.SetTagAttribute(QStringLiteral("k"), QStringLiteral("new")), 1);
    EXPECT_EQ(tag.GetAttribute(QStringLiteral("k")), QStringLiteral("new"));
    EXPECT_EQ(tag.SetTagAttribute_wInt(QStringLiteral("n"), 7), 1);
    EXPECT_EQ(tag.SetTagAttribute(QStringLiteral("c"), QStringLiteral("x"), true), 1);
    EXPECT_EQ(tag.GetAttribute(QStringLiteral("c")), QStringLiteral("<![CDATA[x]]>"));
    // An absent attribute reads as an empty string, which this comparison cannot tell from one set
    // to an empty value.
    EXPECT_EQ(tag.GetAttribute(QStringLiteral("absent")), QString());
}

TEST(PrintTemplate, NestedTemplates_FlushInsideTheirParentAndDieWithIt)
{
    auto* page = PrintTemplate::GeneratePrintTemplate(QStringLiteral("page"));
    auto* head = PrintTemplate::GeneratePrintTemplate(QStringLiteral("head"));
    head->AddTag(QStringLiteral("title"), QStringLiteral("T"));
    head->SetAttribute_wInt(QStringLiteral("n"), 3);
    // From here page owns head, so head must come from the heap and must not be deleted by the
    // test.
    EXPECT_EQ(page->AddPrintTemplate(head), 1);
    page->AddTag(QStringLiteral("item"), QStringLiteral("1"));

    // This one lives on the stack: the refusal also means that page does not take it over and try
    // to free it.
    PrintTemplate unnamed { QString() };
    EXPECT_EQ(page->AddPrintTemplate(&unnamed), 0);
    EXPECT_EQ(page->AddPrintTemplate(nullptr), 0);

    // The very same tag object becomes page's child, not a copy of it.
    EXPECT_EQ(page->GetTag(QStringLiteral("head")), head->GetRootTag());
    EXPECT_EQ(page->FlushTemplate(false),
        QStringLiteral("<page><head n=\"3\"><title>T</title>\n</head>\n<item>1</item>\n</page>"));

    // The copy has the children, not the root's attributes or value.
    page->SetAttribute(QStringLiteral("lang"), QStringLiteral("en"));
    std::unique_ptr<PrintTemplate> copy(PrintTemplate::CopyPrintTemplate(page));
    // Only the top root loses its attributes: lang is gone, while head, copied as a child, keeps
    // its n.
    EXPECT_EQ(copy->FlushTemplate(false),
        QStringLiteral("<page><head n=\"3\"><title>T</title>\n</head>\n<item>1</item>\n</page>"));
    // The copied head must point to its new parent, not back to page.
    EXPECT_EQ(copy->GetTag(QStringLiteral("head"))->GetParentTemplate(), copy.get());

    // With true the tag is copied with its attributes but without its children, so the title is
    // missing below.
    std::unique_ptr<PrintTag> bare(
        PrintTag::CopyPrintTag(page->GetTag(QStringLiteral("head")), true));
    EXPECT_EQ(bare->FlushTag(), QStringLiteral("<head n=\"3\"></head>"));

    delete page; // frees head with it; the sanitizer reports any leak or double free
}

TEST(PrintTemplate, FlushIntoXMLFile_GroupsChildrenByName)
{
    PrintTemplate page(QStringLiteral("page"));
    page.SetAttribute(QStringLiteral("kind"), QStringLiteral("home"));
    page.SetAttribute(QStringLiteral("blank"), QString());
    // In the text form a root value takes the place of the children; in this form the top root's
    // value is dropped and the children are written.
    page.GetRootTag()->m_sValue = QStringLiteral("root text is not written");
    page.AddTag(QStringLiteral("item"), QStringLiteral("1"));
    page.AddTag(QStringLiteral("head"), QStringLiteral("<b>"), true);
    page.AddTag(QStringLiteral("item"), QString());
    auto* nested = PrintTemplate::GeneratePrintTemplate(QStringLiteral("list"));
    nested->GetRootTag()->m_sValue = QStringLiteral("v");
    nested->AddTag(QStringLiteral("x"), QStringLiteral("1"));
    page.AddPrintTemplate(nested);

    CXMLFile file;
    _xmlNode* out = nullptr;
    // The result is only compared with 0, and out must receive a node as well.
    ASSERT_NE(page.FlushTemplateIntoXMLFile(&file, nullptr, &out, false), 0);
    ASSERT_NE(out, nullptr);
    // Groups by name; the CDATA value goes in as text; an empty value still gets a text
    // child; a nested root with a value gets its text and then its children.
    EXPECT_EQ(Serialise(file),
        QStringLiteral(
            "<page "
            "kind=\"home\"><head>&lt;![CDATA[&lt;b&gt;]]&gt;</head><item>1</item><item></item>"
            "<list>v<x>1</x></list></page>"));
}

TEST(PrintTemplate, FlushIntoXMLFile_RenamedTagsJoinTheirNewGroupInOrderOfAdding)
{
    // A few children and the many of a long page group alike.
    for (const int count : { 3, 40 }) {
        SCOPED_TRACE(count);
        PrintTemplate page(QStringLiteral("page"));
        for (int i = 0; i < count; ++i) {
            page.AddTag(QStringLiteral("b"), QStringLiteral("b%1").arg(i));
            page.AddTag(QStringLiteral("old"), QStringLiteral("o%1").arg(i));
            page.AddTag(QStringLiteral("a"), QStringLiteral("\u00e9%1").arg(i));
        }
        // Returns the number of tags renamed, one per round. They keep their places in the list,
        // so b0 stays the first tag named b.
        EXPECT_EQ(page.RenameTags(QStringLiteral("old"), QStringLiteral("b")), count);
        EXPECT_EQ(page.GetTag(QStringLiteral("old")), nullptr);
        ASSERT_NE(page.GetTag(QStringLiteral("b")), nullptr);
        EXPECT_EQ(page.GetTag(QStringLiteral("b"))->m_sValue, QStringLiteral("b0"));

        CXMLFile file;
        ASSERT_NE(page.FlushTemplateIntoXMLFile(&file, nullptr, nullptr, false), 0);
        QString expected = QStringLiteral("<page>");
        // The a tags were added last in each round, yet their group comes first, so the groups are
        // ordered by name. The document names no encoding, so libxml2 writes the accented letter
        // as a character reference.
        for (int i = 0; i < count; ++i)
            expected += QStringLiteral("<a>&#xE9;%1</a>").arg(i);
        // Inside the group the order of adding holds: b0, o0, b1, o1 and so on, not all former b
        // tags before the renamed ones.
        for (int i = 0; i < count; ++i)
            expected += QStringLiteral("<b>b%1</b><b>o%1</b>").arg(i);
        EXPECT_EQ(Serialise(file), expected + QStringLiteral("</page>"));
    }
}
