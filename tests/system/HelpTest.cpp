/*
 * Tests the help centre on the help store that ships with the program. The fixture starts LumlpRC
 * and takes its help controller; the tests then fetch records by id, list them by parent, tag or
 * how-to, and have HelpReportGenerator turn requests into page text and navigation paths. Links
 * clicked in a page are checked through a panel that records what it is asked to show. The
 * expected ids, titles and tags come from the shipped store, so editing its content can change
 * them. The last test works on a HelpItem of its own.
 */
#include "SystemTestSupport.h"

#include "database/RelationIds.h"
#include "feeds/PrintTemplate.h"
#include "framework/FrameworkConstants.h"
#include "framework/HelpItem.h"
#include "framework/HelpReportGenerator.h"
#include "framework/IIPanel.h"
#include "framework/LibraryEntry.h"
#include "framework/LumlpRC.h"
#include "framework/PANELVIEWMESSAGE.h"

#include <QFile>

#include <memory>

namespace {

// Records the help requests shown to it.
class RecordingPanel : public IIPanel {
public:
    // lParam is read as a request only for PVNM_SHOW; other messages may carry something else
    // there. The request is copied, so it can be checked after the sender's own is gone.
    LRESULT OnSendPanelMessage(unsigned message, WPARAM, LPARAM lParam) override
    {
        if (message == PVNM_SHOW)
            m_aShown.append(*reinterpret_cast<PANELVIEWMESSAGE*>(lParam));
        return 1;
    }
    QPointer<QObject> GetCWnd() override { return nullptr; }
    QList<PANELVIEWMESSAGE> m_aShown;
};

// The help centre over the help store shipped with the program.
class HelpTest : public SystemTest {
protected:
    void SetUp() override
    {
        SystemTest::SetUp();
        LumlpRC::Start();
        m_pHelp = LumlpRC::GetHelpCtrl();
        ASSERT_NE(m_pHelp, nullptr);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when an assertion in SetUp fails, so the controller may
        // still be null here.
        if (m_pHelp)
            m_pHelp->CloseResourceCtrl();
        // Closing must also clear the shared pointer, or the next test's start would meet a
        // controller that is already closed.
        EXPECT_EQ(LumlpRC::GetHelpCtrl(), nullptr);
        SystemTest::TearDown();
    }
    Focusable* Item(int id) { return m_pHelp->GetFocusable_wID(id); }
    // Two overloads are needed because a list of HelpItem pointers doesn't convert to a list of
    // Focusable pointers.
    static QList<int> Ids(const QList<HelpItem*>& items)
    {
        QList<int> ids;
        for (HelpItem* item : items)
            ids.append(item->GetFocusableID());
        return ids;
    }
    static QList<int> Ids(const QList<Focusable*>& items)
    {
        QList<int> ids;
        for (Focusable* item : items)
            ids.append(item->GetFocusableID());
        return ids;
    }
    // Builds one page and returns its text, or an empty string if the generator makes none. A
    // record asks for that record's page; a null record with a page parameter asks for a listing,
    // which the text can narrow to one tag.
    QString PageFor(Focusable* record, int parameter = -1, const QString& text = QString())
    {
        PANELVIEWMESSAGE request;
        request.m_nResourceCtrlID = RCID_HELP;
        request.m_nCommand = PVM_HELP_PAGE;
        request.m_nParam = parameter;
        request.m_pFocusable = record;
        request.m_sFirstText = text;
        HelpReportGenerator generator(&request, nullptr);
        generator.ReSetPVNM(&request);
        std::unique_ptr<PrintTemplate> page(generator.GeneratePage(nullptr));
        return page ? page->FlushTemplate(false) : QString();
    }

    LumlpRC* m_pHelp = nullptr;
};

TEST_F(HelpTest, ShippedStore_IsCopiedIntoTheDataFolderAndLoaded)
{
    EXPECT_TRUE(QFile::exists(GetModuleFolder() + "/Help/HelpSections.kdb"));
    EXPECT_TRUE(QFile::exists(DataFolder() + "/Help/HelpSections.kdb"));
    EXPECT_EQ(m_pHelp->GetFocusablesPtr()->size(), 9);
    // These tests use shipped numbers up to 205, so the counter has to be at least there, or a new
    // GUID could repeat an existing one.
    EXPECT_GE(m_pHelp->GetLastUsedGUID(), 205);
    auto* topic = static_cast<HelpItem*>(Item(201));
    ASSERT_NE(topic, nullptr);
    EXPECT_EQ(topic->GetFocusableRelation(), RELATION_HELPTOPIC);
    EXPECT_EQ(topic->GetParentFocusableID(), 101);
    EXPECT_EQ(topic->GetFocusableImage(), HELP_TOPIC_IMAGE);
    // A section at the top has no parent, which is reported as -1.
    EXPECT_EQ(static_cast<HelpItem*>(Item(101))->GetParentFocusableID(), -1);
    EXPECT_EQ(m_pHelp->InterpretGUICommand(nullptr, nullptr), 0);
    EXPECT_TRUE(m_pHelp->GetTips()->isEmpty());
}

TEST_F(HelpTest, Sections_ListByParentTagAndHowTo)
{
    QList<HelpItem*> items;
    LumlpRC::GetHelpSectionsUnder(Item(103), &items);
    EXPECT_EQ(Ids(items), QList<int>({ 104 }));
    // Emptied between calls so that each expectation sees the results of one call only.
    items.clear();
    LumlpRC::GetHelpTopicsUnder(Item(101), &items);
    EXPECT_EQ(Ids(items), QList<int>({ 201, 202 }));
    items.clear();
    LumlpRC::GetHelpSectionsUnder(Item(201), &items); // a topic has nothing under it
    EXPECT_TRUE(items.isEmpty());

    QList<Focusable*> records;
    LumlpRC::GetHelpItems_wTag(&records, QStringLiteral("playlist"));
    EXPECT_EQ(Ids(records), QList<int>({ 104, 205 }));
    records.clear();
    // Tags are matched with case: the same word with a capital finds nothing.
    LumlpRC::GetHelpItems_wTag(&records, QStringLiteral("Playlist"));
    EXPECT_TRUE(records.isEmpty());
    records.clear();
    LumlpRC::GetHowTos(&records);
    // In the store's order, which keeps sections before topics.
    EXPECT_EQ(Ids(records), QList<int>({ 102, 201, 202, 205 }));

    QStringList tags;
    LumlpRC::GetAllTags(&tags);
    // The tag must be listed once, not once for each item that carries it.
    EXPECT_EQ(tags.count(QStringLiteral("download")), 1);
    EXPECT_TRUE(tags.contains(QStringLiteral("opml")));
}

TEST_F(HelpTest, SectionPage_NestsItsDisplayFormSubItemsAndRelated)
{
    const QString page = PageFor(Item(102));
    EXPECT_TRUE(page.startsWith(QStringLiteral("<helpcenter><helpsection"))) << qPrintable(page);
    EXPECT_TRUE(page.contains(QStringLiteral("<focusablerelationid>16</focusablerelationid>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<helptopicsunder>")));
    // The ampersand in the title has to be escaped, or the page would not be well-formed XML.
    EXPECT_TRUE(page.contains(
        QStringLiteral("<helptopic guid=\"R13_G204\" title=\"Limits &amp; Time Windows\">")))
        << qPrintable(page);
    EXPECT_TRUE(page.contains(QStringLiteral("<related>")));
    // A section without sub-sections leaves the element out altogether instead of writing an empty
    // one.
    EXPECT_FALSE(page.contains(QStringLiteral("<helpsectionsunder>")));
}

TEST_F(HelpTest, ListingPages_HowTosTagMapAndOneTag)
{
    const QString howtos = PageFor(nullptr, HELP_PAGE_HOWTOS);
    EXPECT_TRUE(howtos.contains(QStringLiteral("<type>howto</type>"))) << qPrintable(howtos);
    EXPECT_TRUE(howtos.contains(
        QStringLiteral("<helpitem guid=\"R13_G102\" ishelpsection=\"yes\" title=\"Downloads\">")))
        << qPrintable(howtos);
    const QString tagMap = PageFor(nullptr, HELP_PAGE_TAGS);
    EXPECT_TRUE(tagMap.contains(QStringLiteral("<tag>opml</tag>"))) << qPrintable(tagMap);
    // The tabs are part of the page's text, so the whitespace here has to match exactly.
    EXPECT_TRUE(tagMap.contains(QStringLiteral("so that\t\t\t\t\t\t\t  you can see")));
    // The same page parameter as the tag map, but with a text it gives the page of that one tag.
    const QString tag = PageFor(nullptr, HELP_PAGE_TAGS, QStringLiteral("opml"));
    EXPECT_TRUE(tag.contains(QStringLiteral("<type>tag</type>")));
    EXPECT_TRUE(tag.contains(QStringLiteral("&nbsp;&nbsp;<b>opml</b>]]>")));
    EXPECT_TRUE(tag.contains(QStringLiteral("ishelpsection=\"no\"")));
    EXPECT_EQ(PageFor(nullptr, HELP_PAGE_HOME), QStringLiteral("<helpcenter></helpcenter>"));
}

TEST_F(HelpTest, PagePath_RunsFromTopSectionDown_AndStopsAtACycle)
{
    PANELVIEWMESSAGE request;
    request.m_pFocusable = Item(205);
    HelpReportGenerator generator(&request, nullptr);
    generator.ReSetPVNM(&request);
    QList<PANELVIEWMESSAGE*> path;
    generator.GenerateHelpPagePath(&path);
    QList<int> ids;
    for (PANELVIEWMESSAGE* entry : path)
        ids.append(entry->m_pFocusable->GetFocusableID());
    // Topic 205 lies under section 104, which lies under 103. The path is listed from the top, so
    // it reads 103, 104, 205.
    EXPECT_EQ(ids, QList<int>({ 103, 104, 205 }));
    EXPECT_EQ(path.last()->m_nCommand, PVM_HELP_PAGE);
    // The path's entries belong to the caller. qDeleteAll frees them but leaves the dangling
    // pointers in the list, so it has to be cleared before it is used again.
    qDeleteAll(path);
    path.clear();

    // Two sections that name each other as parent.
    auto* top = static_cast<HelpItem*>(Item(103));
    // Section 104 already has 103 as its parent, so this closes a loop. Starting at 104, the walk
    // takes in 103 and must stop on meeting 104 again, which leaves two entries.
    top->SetParentHelpItemGUID(QStringLiteral("R13_G104"));
    request.m_pFocusable = Item(104);
    generator.ReSetPVNM(&request);
    generator.GenerateHelpPagePath(&path);
    EXPECT_EQ(path.size(), 2);
    qDeleteAll(path);
    // The parent is put back because the item belongs to the loaded help store, not to this part
    // of the test.
    top->SetParentHelpItemGUID(QString());

    request.m_pFocusable = Item(204);
    generator.ReSetPVNM(&request);
    path.clear();
    generator.GenerateHelpPagePath(&path);
    ASSERT_EQ(path.size(), 2);
    // The path entry doubles the ampersand, whereas the page writes the same title with an XML
    // entity.
    EXPECT_EQ(path.last()->m_sThirdText, QStringLiteral("Limits && Time Windows"));
    qDeleteAll(path);
}

TEST_F(HelpTest, PageLinks_AreHelpCommandsOrLeftToTheCaller)
{
    RecordingPanel panel;
    PANELVIEWMESSAGE request;
    request.m_nResourceCtrlID = RCID_HELP;
    HelpReportGenerator generator(&request, &panel);
    generator.m_nHistoryLength = 5;

    // An answer of 0 leaves the link to the caller. That covers a foreign scheme, a text without a
    // colon and a known command in the wrong case; none of them reaches the panel.
    EXPECT_EQ(generator.InterpretPageRequest(QStringLiteral("http://x"), 0, QString()), 0);
    EXPECT_EQ(generator.InterpretPageRequest(QStringLiteral("nocolon"), 0, QString()), 0);
    EXPECT_EQ(generator.InterpretPageRequest(QStringLiteral("Openhelpitem:R13_G101"), 0, {}), 0);
    EXPECT_TRUE(panel.m_aShown.isEmpty());

    EXPECT_EQ(generator.InterpretPageRequest(
                  QStringLiteral("showhelptagmap:getting%20started"), 0, QString()),
        1);
    ASSERT_EQ(panel.m_aShown.size(), 1);
    EXPECT_EQ(panel.m_aShown[0].m_nParam, HELP_PAGE_TAGS);
    // The part after the colon is percent-decoded before it becomes the tag to show.
    EXPECT_EQ(panel.m_aShown[0].m_sFirstText, QStringLiteral("getting started"));

    EXPECT_EQ(generator.InterpretPageRequest(QStringLiteral("openhelpitem:R13_G202"), 0, {}), 1);
    ASSERT_EQ(panel.m_aShown.size(), 2);
    EXPECT_EQ(panel.m_aShown[1].m_pFocusable, Item(202));

    EXPECT_EQ(generator.InterpretPageRequest(QStringLiteral("openbacknavpage:"), 0, {}), 1);
    // The back command is answered with 1 but shows nothing here, so the count stays at 2.
    EXPECT_EQ(panel.m_aShown.size(), 2);
    EXPECT_EQ(generator.InterpretPageRequest(QStringLiteral("opennavpage:3"), 0, {}), 1);
    // Page numbers in links start at 1 and the history index at 0, so page 3 is index 2.
    EXPECT_EQ(generator.GetRequest().m_nHistoryIndex, 2);
    generator.m_nHistoryLength = 2;
    EXPECT_EQ(generator.InterpretPageRequest(QStringLiteral("opennavpage:3"), 0, {}), 1);
    EXPECT_EQ(generator.GetRequest().m_nHistoryIndex, 2);
    // Both opennavpage requests were shown, the second one even though the history had been cut to
    // 2 entries: 2 + 2 = 4.
    EXPECT_EQ(panel.m_aShown.size(), 4);
}

TEST(HelpItem, TagsAndRelatedItems)
{
    HelpItem section(0);
    section.SetValueStr(HELPSECTION_TAGS, QStringLiteral("install|player||install"), 1);
    QStringList tags;
    section.GetAssociatedTags(&tags);
    // The empty piece between the two bars is dropped, while the repeated tag is kept and the
    // order stays as stored.
    EXPECT_EQ(tags, QStringList({ "install", "player", "install" }));
    EXPECT_EQ(section.IsAssociated_wTag(QStringLiteral("Install")), 0);
    EXPECT_EQ(section.IsAssociated_wTag(QStringLiteral("player")), 1);

    // The second argument adds with 1 and removes with 0. The result is 1 if the list changed and
    // 0 if there was nothing to do.
    EXPECT_EQ(section.RelatedHelpItem(QStringLiteral("R13_G1"), 1), 1);
    EXPECT_EQ(section.GetFieldString(HELPSECTION_RELATED, 0), QStringLiteral("R13_G1|"));
    // R13_G1 is also the beginning of R13_G10, so a plain text search would wrongly find it
    // present. Entries must be compared whole, both when adding and when removing.
    section.SetValueStr(HELPSECTION_RELATED, QStringLiteral("R13_G10|"), 1);
    EXPECT_EQ(section.RelatedHelpItem(QStringLiteral("R13_G1"), 1), 1);
    EXPECT_EQ(section.GetFieldString(HELPSECTION_RELATED, 0), QStringLiteral("R13_G10|R13_G1|"));
    EXPECT_EQ(section.RelatedHelpItem(QStringLiteral("R13_G1"), 1), 0);
    EXPECT_EQ(section.RelatedHelpItem(QStringLiteral("R13_G1"), 0), 1);
    EXPECT_EQ(section.GetFieldString(HELPSECTION_RELATED, 0), QStringLiteral("R13_G10|"));
    EXPECT_EQ(section.RelatedHelpItem(QStringLiteral("R13_G1"), 0), 0);
}

} // namespace
