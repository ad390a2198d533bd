/*
 * Drives the OPML import from a file on disk to items in the controller. A test writes a list,
 * types its path into the locate page and presses Next, and the selection page then shows the
 * outlines as a tree of rows. Finishing leaves new folders and channels in the selection page,
 * linked by temporary folder ids. ImportedItemsAdder then takes these over and adds them one at a
 * time, either in a plain loop or from a running event loop that can be cancelled.
 */
#include "controller/ControllerTestSupport.h"

#include "controls/ColumnItem.h"
#include "controls/ControlsConstants.h"
#include "controls/FocusableTreeListCtrl.h"
#include "controls/ModalRun.h"
#include "controls/RowItem.h"
#include "controls/WizardManager.h"
#include "dialogs/CWizardLocateOPMLFile.h"
#include "dialogs/CWizardNewFeedFromBloglines.h"
#include "dialogs/CWizardPodcastSelection.h"
#include "dialogs/ImportedItemsAdder.h"
#include "download/ComRequest.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "items/OPMLItem.h"
#include "platform/ControlId.h"
#include "platform/ProfileStore.h"
#include "utilities/Utility.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QTest>
#include <QTimer>

namespace {

// Each outline stands for a case. "Empty" and "Site only" have no feed address and get no row.
// "Cafe again" differs from the first feed only in the case of scheme and host, so it counts as a
// duplicate. "Deep" has blanks around an address without a scheme. "Old" is already monitored and
// "Bad" has a scheme that is not accepted, so both are listed but cannot be checked.
const QString RealWorldExport = QStringLiteral(R"OPML(<?xml version="1.0"?>
<opml version="1.1"><head><title>Export</title></head><body>
<outline text="News">
  <outline text="Caf&#233; Show" type="rss" xmlUrl="http://feeds.example/cafe.xml"/>
  <outline text="Inner">
    <outline text="Deep" xmlUrl=" www.deep.example/feed "/>
  </outline>
  <outline text="Empty"/>
</outline>
<outline text="Tech">
  <outline text="Cafe again" xmlUrl="HTTP://FEEDS.EXAMPLE/cafe.xml"/>
  <outline text="Site only" htmlUrl="http://site.example/"/>
  <outline text="List" xmlUrl="http://lists.example/top.OPML"/>
  <outline text="Dyn" xmlUrl="http://lists.example/dyn.opml"/>
  <outline text="Old" xmlUrl="http://old.example/sub.xml"/>
  <outline text="Bad" xmlUrl="javascript:alert(1)"/>
</outline>
<outline text="Top feed" xmlUrl="http://top.example/t.xml"/>
</body></opml>
)OPML");

// A row as the test reads it: depth-first caption, image, check and whether it can be
// checked.
QStringList Rows(const QList<RowItem*>& rows, const QString& indent = {})
{
    QStringList out;
    for (RowItem* row : rows) {
        ColumnItem* cell = row->GetColumn(0);
        // For example "  Old [1] disabled" is a row one level down with image 1, unchecked and not
        // checkable. A row without a first cell gets image -1.
        out.append(
            QStringLiteral("%1%2 [%3]%4%5")
                .arg(indent, row->GetColumnText(0))
                .arg(cell ? cell->m_nImage : -1)
                .arg(cell && cell->m_bChecked ? QStringLiteral(" checked") : QString())
                .arg(cell && cell->m_bCheckDisabled ? QStringLiteral(" disabled") : QString()));
        // Children follow their parent directly with two more blanks, so the flat list still shows
        // the nesting.
        out += Rows(row->m_aChildren, indent + QStringLiteral("  "));
    }
    return out;
}

QPushButton* Button(QWidget& wizard, int id)
{
    // The cast is unchecked, so the id must belong to a push button.
    return static_cast<QPushButton*>(ControlId::FindControl(&wizard, id));
}

} // namespace

// Offers the import in steps: write a list, run the pages over it, and add what they produced to
// the started controller.
class OPMLImportTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        StartController();
    }
    QString WriteList(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        WriteFileBytes(path, bytes);
        return path;
    }
    // The OPML import as the launcher builds it; the script runs once the wizard shows.
    int RunImport(CWizardLocateOPMLFile& locate, CWizardPodcastSelection& selection,
        const std::function<void(WizardManager&)>& script)
    {
        WizardManager wizard;
        // The selection page reads its file through the locate page, so the link is set before the
        // wizard runs. The pages are added in the order they are visited.
        selection.m_pLocatePage = &locate;
        wizard.AddPage(&locate, CWizardLocateOPMLFile::IDD);
        wizard.AddPage(&selection, CWizardPodcastSelection::IDD);
        return RunModal<WizardManager>(wizard, script);
    }
    // Imports the file through the wizard's pages and finishes with what is checked.
    QStringList ImportFile(const QString& path, CWizardPodcastSelection& selection)
    {
        CWizardLocateOPMLFile locate;
        QStringList rows;
        const int result = RunImport(locate, selection, [&](WizardManager& wizard) {
            auto* edit = static_cast<QLineEdit*>(
                ControlId::FindControl(&locate, CWizardLocateOPMLFile::IDC_LOCATION));
            QTest::keyClicks(edit, path);
            // The rows are read straight after this click, so the selection page has to have
            // filled its list by the time click() returns.
            Button(wizard, ID_WIZARD_NEXT)->click();
            rows = Rows(selection.m_ctrlPodcastList->m_aRows);
            // With nothing to import Finish stays disabled, and rejecting is then the way to end
            // the modal loop.
            if (Button(wizard, ID_WIZARD_FINISH)->isEnabled())
                Button(wizard, ID_WIZARD_FINISH)->click();
            else
                wizard.reject();
        });
        // The page's own flag predicts how the script closed the wizard, so the flag and the
        // button must agree.
        EXPECT_EQ(result, selection.m_bFinishEnabled ? WIZARD_RESULT_FINISHED : IDCANCEL);
        return rows;
    }
    void Adopt(CWizardPodcastSelection& selection)
    {
        // The adder is built from the lists before they are cleared; the other way round it would
        // start with nothing. Clearing them leaves the adder as the one holder of the pending
        // items.
        ImportedItemsAdder adder(m_pController, selection.m_aNewFolders, selection.m_aNewChannels);
        selection.m_aNewFolders.clear();
        selection.m_aNewChannels.clear();
        // AddNext handles one item per call and returns false once there is nothing left.
        while (adder.AddNext()) { }
    }
};

TEST_F(OPMLImportTest, RealWorldExport_OffersEachFeedOnceAndBuildsTheCheckedTree)
{
    // Makes the "Old" outline a feed that is already monitored.
    AddChannelItem(QStringLiteral("http://old.example/sub.xml"));
    CWizardPodcastSelection selection;
    const QStringList rows
        = ImportFile(WriteList(QStringLiteral("export.OPML"), RealWorldExport.toUtf8()), selection);
    // Image 0 marks a folder, 1 a feed and 9 a list. The ending is compared with case: top.OPML is
    // taken as a feed and dyn.opml as a list.
    EXPECT_EQ(rows,
        (QStringList { QStringLiteral("News [0] checked"),
            QStringLiteral("  Caf\u00e9 Show [1] checked"), QStringLiteral("  Inner [0] checked"),
            QStringLiteral("    Deep [1] checked"), QStringLiteral("Tech [0] checked"),
            QStringLiteral("  List [1] checked"), QStringLiteral("  Dyn [9] checked"),
            QStringLiteral("  Old [1] disabled"), QStringLiteral("  Bad [1] disabled"),
            QStringLiteral("Top feed [1] checked") }));

    // The folders come in document order: News, Inner, Tech.
    ASSERT_EQ(selection.m_aNewFolders.size(), 3);
    EXPECT_EQ(selection.m_aNewFolders[1]->GetFieldString(TREEITEM_CAPTION, 0), "Inner");
    // Real ids do not exist yet, so Inner names its parent News by the temporary id made from
    // News's index 0.
    EXPECT_EQ(selection.m_aNewFolders[1]->GetParentFocusableID(),
        CWizardPodcastSelection::TemporaryFolderID(0));
    QStringList feeds;
    for (ChannelItem* channel : std::as_const(selection.m_aNewChannels))
        feeds.append(QStringLiteral("%1 %2 %3")
                         .arg(channel->GetChannelFeedAddress())
                         .arg(channel->GetParentFocusableID())
                         .arg(dynamic_cast<OPMLItem*>(channel) ? "list" : "feed"));
    EXPECT_EQ(feeds,
        (QStringList { "http://feeds.example/cafe.xml -2 feed",
            "http://www.deep.example/feed -3 feed", "http://lists.example/top.OPML -4 feed",
            "http://lists.example/dyn.opml -4 list", "http://top.example/t.xml -1 feed" }));

    // Added item by item; a second import of the same list adds nothing new.
    Adopt(selection);
    // Counted after the first import, so the second one can be checked for leaving both totals
    // unchanged.
    const int bins = int(MainResourcesCtrl::GetBinList(0).size());
    const int channels = int(MainResourcesCtrl::GetChannelList(0).size());
    EXPECT_NE(MainResourcesCtrl::DoesPodcastExist(QStringLiteral("http://www.deep.example/feed")),
        nullptr);
    CWizardPodcastSelection again;
    const QStringList second = ImportFile(m_dir.filePath(QStringLiteral("export.OPML")), again);
    EXPECT_TRUE(again.m_aNewChannels.isEmpty());
    Adopt(again);
    EXPECT_EQ(MainResourcesCtrl::GetBinList(0).size(), bins);
    EXPECT_EQ(MainResourcesCtrl::GetChannelList(0).size(), channels);
    // Neither import may ask or report anything, even with duplicate and unusable addresses in the
    // list.
    EXPECT_TRUE(m_pBoxes->AskedBoxes().isEmpty());
}

// Writes the same text in four byte forms and expects the same single row from each.
TEST_F(OPMLImportTest, Encodings_ReadAsAnXmlReaderDoes)
{
    // The two accented letters take two bytes each in UTF-8 and one in Latin-1, so a wrong guess
    // of the encoding changes the caption.
    const QString body = QStringLiteral(
        "<opml><body><outline text=\"Caf\u00e9 \u00fcber\" xmlUrl=\"http://e.example/f\"/>"
        "</body></opml>");
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    // Latin-1 and windows-1252 have the same bytes for these letters, 0xE9 and 0xFC, so this
    // encoder can serve the declared windows-1252 case.
    QStringEncoder latin(QStringConverter::Latin1);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        { "utf8-unmarked", body.toUtf8() },
        { "utf8-marked", QByteArray("\xEF\xBB\xBF") + body.toUtf8() },
        { "utf16-marked", QByteArray(utf16.encode(body)) },
        { "windows-1252-declared",
            QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n")
                + QByteArray(latin.encode(body)) },
    };
    for (const auto& c : cases) {
        CWizardPodcastSelection selection;
        const QStringList rows
            = ImportFile(WriteList(QString::fromLatin1(c.name) + ".opml", c.bytes), selection);
        EXPECT_EQ(rows, QStringList { QStringLiteral("Caf\u00e9 \u00fcber [1] checked") })
            << c.name;
        // These channels are never handed to an adder, so the test deletes them itself. The
        // outline has no folder around it, so there are no folders to delete.
        qDeleteAll(selection.m_aNewChannels);
    }
}

TEST_F(OPMLImportTest, BrokenOrMissingFile_GivesAnEmptyListOrAMessage)
{
    CWizardPodcastSelection selection;
    // The text stops inside an end tag with elements still open. The outline before the break has
    // an address, yet no row may be offered.
    EXPECT_TRUE(ImportFile(WriteList(QStringLiteral("broken.opml"),
                               "<opml><body><outline text=\"a\" xmlUrl=\"http://a\"></body"),
        selection)
                    .isEmpty());
    EXPECT_TRUE(selection.m_aNewChannels.isEmpty());

    CWizardLocateOPMLFile locate;
    CWizardPodcastSelection unused;
    EXPECT_EQ(RunImport(locate, unused,
                  [&](WizardManager& wizard) {
                      QTest::keyClicks(static_cast<QLineEdit*>(ControlId::FindControl(
                                           &locate, CWizardLocateOPMLFile::IDC_LOCATION)),
                          m_dir.filePath(QStringLiteral("missing.opml")));
                      Button(wizard, ID_WIZARD_NEXT)->click();
                      // A missing file is reported on Next, and the wizard must not move on to the
                      // selection page.
                      EXPECT_EQ(wizard.GetActivePage(), &locate);
                      wizard.reject();
                  }),
        IDCANCEL);
    ASSERT_FALSE(m_pBoxes->AskedBoxes().isEmpty());
    EXPECT_EQ(
        m_pBoxes->AskedBoxes().last().text, "Invalid file path. Please enter valid file path");
}

// Checks that the adder returns to the event loop between items and that cancelling keeps the
// items already added.
TEST_F(OPMLImportTest, ThousandFeeds_AddedOneATurnCancelKeepsWhatWasAdded)
{
    // One folder with feeds F0 to F999 makes 1001 items. Both %1 marks in an outline are filled by
    // the single arg() call.
    QByteArray list = "<opml><body><outline text=\"Big\">";
    for (int i = 0; i < 1000; ++i)
        list += QStringLiteral("<outline text=\"F%1\" xmlUrl=\"http://big.example/%1.xml\"/>")
                    .arg(i)
                    .toUtf8();
    list += "</outline></body></opml>";
    CWizardPodcastSelection selection;
    ImportFile(WriteList(QStringLiteral("big.opml"), list), selection);
    ASSERT_EQ(selection.m_aNewChannels.size(), 1000);

    ImportedItemsAdder adder(m_pController, selection.m_aNewFolders, selection.m_aNewChannels);
    selection.m_aNewFolders.clear();
    selection.m_aNewChannels.clear();
    // A zero-delay timer of the test runs between any two items.
    int ticks = 0;
    QTimer other;
    other.setInterval(0);
    QObject::connect(&other, &QTimer::timeout, [&ticks] { ++ticks; });
    other.start();
    QList<int> ticksAtItem;
    // Cancels from inside the signal for item 301, which is the folder plus 300 feeds.
    QObject::connect(&adder, &ImportedItemsAdder::ItemDone, [&](int done, int) {
        ticksAtItem.append(ticks);
        if (done == 301)
            adder.Cancel();
    });
    // Run returns the number of items done, including the one whose signal cancelled it.
    EXPECT_EQ(adder.Run(nullptr), 301);
    ASSERT_EQ(ticksAtItem.size(), 301);
    // The tick count must grow strictly: two equal neighbours would mean two items were added
    // without the timer getting a turn.
    for (int i = 1; i < ticksAtItem.size(); ++i)
        ASSERT_GT(ticksAtItem[i], ticksAtItem[i - 1]) << i;
    // Cancelling drops the 700 feeds still waiting instead of keeping them for a later run.
    EXPECT_EQ(adder.RemainingCount(), 0);
    // The 301 items done include the folder, which is not a channel.
    EXPECT_EQ(MainResourcesCtrl::GetChannelList(0).size(), 300);
}
