/*
 * Checks how an OPML document becomes stored feed outlines. Most tests build or load a document,
 * and Refresh wraps it in a finished request for ProcessFeedDownload. They then compare the
 * records in the item's store, the addresses known from the last document, and the item's own
 * fields, such as caption and last modified date. One item serves all refreshes of a test, so each
 * answer is judged against what the earlier ones left behind and their order matters. The cancel
 * test drives a subclass of its own, and the menu test needs no document.
 */
#include "ItemsTestSupport.h"

#include "controller/ControllerCommands.h"
#include "database/RelationIds.h"
#include "download/ComRequest.h"
#include "feeds/ChannelDescription.h"
#include "framework/FrameworkConstants.h"
#include "items/ItemConstants.h"
#include "items/OPMLItem.h"
#include "items/OutlineItem.h"
#include "posts/PostCtrl.h"
#include "utilities/Utility.h"

#include <memory>

namespace {
// SetUp gives the item the same address in other letter case as its caption, which still counts as
// no caption of the user's own.
const QString ListAddress = QStringLiteral("http://list.example/reading.opml");

QString Fixture(const char* name)
{
    return Utility::ReadFile_wUTF8(QStringLiteral(LUMVIO_TEST_DATA "/opml/") + QLatin1String(name));
}

// An OPML document of feed outlines of type "rss" with the given addresses.
QString Document(const QStringList& addresses)
{
    QString body;
    // Both %1 take the same address, so text equals xmlUrl. The address goes in unescaped and must
    // hold no ampersand, quote or angle bracket.
    for (const QString& address : addresses)
        body += QStringLiteral("<outline text=\"%1\" type=\"rss\" xmlUrl=\"%1\"/>").arg(address);
    return QStringLiteral(
        "<opml version=\"1.1\"><head><title>List</title></head><body>%1</body></opml>")
        .arg(body);
}

// A dynamic OPML list of the subscription tree, with its own store.
class OPMLItemsTest : public ItemsTest {
protected:
    void SetUp() override
    {
        ItemsTest::SetUp();
        m_pTree = AddController(RCID_SUBSCRIPTIONS);
        m_pItem = std::make_unique<OPMLItem>(m_pTree, RELATION_TREEITEM);
        // The tree keeps its items reserved.
        m_pItem->Reserve();
        m_pItem->SetGUID(QStringLiteral("R7_G40"));
        m_pItem->SetChannelFeedAddress(ListAddress);
        // Differs from ListAddress only in case. A caption like this gives way to the title in the
        // document's head, while one the user typed stays.
        m_pItem->SetTreeItemCaption(QStringLiteral("HTTP://LIST.example/reading.opml"));
    }
    void TearDown() override
    {
        // The item was built with the tree controller, so it goes before the base fixture is torn
        // down.
        m_pItem.reset();
        ItemsTest::TearDown();
    }

    // Hands the item a finished request; answers the activity's status text.
    QString Refresh(int status, const QString& text, const QString& lastModified = QString())
    {
        // Nothing here deletes the request, so the pointer is not used again once
        // ProcessFeedDownload has it.
        auto* request = new ComRequest;
        request->m_nStatus = status;
        request->m_sResponse = text;
        request->m_sLastModified = lastModified;
        auto* activity = new Focusable(RELATION_ACTIVITY, nullptr);
        // One reference belongs to this method and keeps the activity alive until its text has
        // been read below; the other goes with the request.
        activity->Reserve();
        activity->Reserve();
        request->m_pActivity = activity;
        m_pItem->ProcessFeedDownload(request);
        // Empty when the item reported nothing, which is how the tests tell an ignored answer from
        // "No Update Detected".
        const QString note = activity->GetFieldString(ACTIVITY_STATUSTEXT, 0);
        activity->Release(nullptr);
        return note;
    }

    // Gives the record GUIDs, which are the feed addresses, in store order. The tests rely on that
    // order, so nothing is sorted here.
    QStringList StoredAddresses()
    {
        QStringList addresses;
        for (Focusable* record : m_pItem->GetPostCtrl(0)->GetFocusables())
            addresses.append(record->GetGUID());
        return addresses;
    }

    // Gives the addresses of the last document that was read, which can differ from the stored
    // ones. They are sorted, so callers must sort what they expect.
    QStringList KnownAddresses()
    {
        QStringList known;
        m_pItem->GetChannelDescription()->GetActiveGUIDs(&known);
        known.sort();
        return known;
    }

    // Takes a record out of the store, as deleting it does.
    void DeleteStored(const QString& guid)
    {
        // Only the store is changed; no call goes to the channel description. A failed assertion
        // leaves this method alone, and the calling test runs on.
        PostCtrl* store = m_pItem->GetPostCtrl(0);
        Focusable* record = store->CheckFocusable(guid, 0);
        ASSERT_NE(record, nullptr);
        record->Release(nullptr);
        store->DeRegisterFocusable(record, nullptr, 0);
    }

    RecordingController* m_pTree = nullptr;
    std::unique_ptr<OPMLItem> m_pItem;
};

// A list whose store lookup is where a cancel arrives.
class CancelledList : public OPMLItem {
public:
    using OPMLItem::OPMLItem;
    // Hooks into the middle of ProcessFeedDownload, so the cancel request comes up when the
    // refresh is already under way rather than before it starts.
    PostCtrl* GetPostCtrl(int create) override
    {
        if (m_bCancelNext)
            SetCancelRequested(1);
        return OPMLItem::GetPostCtrl(create);
    }
    // Must be cleared before a test looks up the store itself, or that lookup would ask for a
    // cancel too.
    bool m_bCancelNext = false;
};
}

TEST_F(OPMLItemsTest, ReadingList_FeedOutlinesOfAnyCaseTypeInDocumentOrder)
{
    const QString note
        = Refresh(200, Fixture("reading-list.opml"), QStringLiteral("Tue, 01 Jan 2008"));
    EXPECT_EQ(note, "5 new detected");
    // The order a, b, f, e, h is not alphabetical, so a store that sorted its records would fail
    // here.
    const QStringList expected = { "http://a.example/rss", "http://b.example/rss",
        "http://f.example/atom", "http://e.example/rss", "http://h.example/rss" };
    EXPECT_EQ(StoredAddresses(), expected)
        << "containers give their children, feeds only themselves";

    PostCtrl* store = m_pItem->GetPostCtrl(0);
    // The cast checks the class of the record as well as its presence.
    auto* alpha = dynamic_cast<OutlineItem*>(store->CheckFocusable(expected[0], 0));
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->GetFocusableTitle(), "Alpha");
    EXPECT_EQ(alpha->GetFieldString(OUTLINE_TYPE, 0), "rss");
    EXPECT_EQ(alpha->GetFieldString(OUTLINE_CONTENT, 0), "First");
    EXPECT_EQ(alpha->GetFieldString(OUTLINE_LANGUAGE, 0), "en");
    EXPECT_EQ(alpha->GetFieldString(OUTLINE_XMLURL, 0), "http://a.example/rss");
    EXPECT_EQ(alpha->GetFieldString(OUTLINE_HTMLURL, 0), "http://a.example/");
    EXPECT_TRUE(alpha->GetReceiveDateTime().IsValid());
    // Masks out the one bit, so other status bits may be set without failing the test.
    EXPECT_EQ(alpha->GetFocusableStatus() & FOCUSABLE_STATUS_UNREAD, FOCUSABLE_STATUS_UNREAD);
    EXPECT_EQ(alpha->GetFocusableImage(), LISTIMAGE_OUTLINE);
    EXPECT_EQ(store->CheckFocusable(expected[4], 0)->GetFieldString(OUTLINE_LANGUAGE, 0), "fr&be");

    EXPECT_EQ(m_pItem->GetFocusableTitle(), "Tech & Science") << "the caption was the address";
    EXPECT_EQ(m_pItem->GetLastModifiedDate(), "Tue, 01 Jan 2008");
    EXPECT_TRUE(m_pItem->GetLastCheckDateTime().IsValid());
    EXPECT_TRUE(m_pItem->GetReceiveDateTime().IsValid());
    EXPECT_EQ(m_pItem->GetNewlyInsertedUnreadPostCount(), 5);
    EXPECT_EQ(m_pItem->GetFocusableImage(), TREEIMAGE_OPML_NEW);
    // KnownAddresses answers sorted, so a copy is sorted and expected keeps its document order.
    QStringList sorted = expected;
    sorted.sort();
    EXPECT_EQ(KnownAddresses(), sorted);
}

TEST_F(OPMLItemsTest, KnownOutlines_NoNewRecords_ThenOneAddedOfFour)
{
    const QStringList three
        = { "http://1.example/rss", "http://2.example/rss", "http://3.example/rss" };
    EXPECT_EQ(Refresh(200, Document(three)), "3 new detected");
    // Replaces the title "List" taken from the first document. From here on the caption is no
    // longer the address, so later titles must not overwrite it.
    m_pItem->SetTreeItemCaption(QStringLiteral("My list"));
    // The Last-Modified value makes the item compare the outlines again. Without one, the same
    // text would end with an empty note, as the test of the answers below shows.
    EXPECT_EQ(Refresh(200, Document(three), QStringLiteral("x")), "No Update Detected");
    EXPECT_EQ(StoredAddresses().size(), 3);

    QStringList four = three;
    // Gives the order 1, 4, 2, 3, so the new outline sits between known ones and is not found
    // merely by being last.
    four.insert(1, QStringLiteral("http://4.example/rss"));
    EXPECT_EQ(Refresh(200, Document(four)), "1 new detected");
    EXPECT_EQ(StoredAddresses().size(), 4);
    QStringList sorted = four;
    sorted.sort();
    EXPECT_EQ(KnownAddresses(), sorted);
    EXPECT_EQ(Refresh(200, Document(four), QStringLiteral("y")), "No Update Detected");
    EXPECT_EQ(m_pItem->GetFocusableTitle(), "My list") << "a caption the user chose stays";
}

TEST_F(OPMLItemsTest, VanishedOutlineComesBackNew_OneStillStoredMakesNoSecondRecord)
{
    const QString a = QStringLiteral("http://a.example/rss");
    const QString b = QStringLiteral("http://b.example/rss");
    Refresh(200, Document({ a, b }));
    // The second document drops b from the known addresses, but its record stays in the store.
    Refresh(200, Document({ a }));
    EXPECT_EQ(KnownAddresses(), QStringList { a });

    DeleteStored(a);
    // b is unknown again and counts as new, yet the store still holds its record, so no second one
    // is made. The known addresses are now b alone.
    Refresh(200, Document({ b }));
    EXPECT_EQ(StoredAddresses(), QStringList { b }) << "b came back while still stored";

    // a is neither known nor stored, so it gets a new record. It lands behind b although the
    // document names it first.
    Refresh(200, Document({ a, b }));
    EXPECT_EQ(StoredAddresses(), (QStringList { b, a })) << "a was deleted, so it is new again";
}

TEST_F(OPMLItemsTest, Answers_304_404_Empty_AndUnchangedDocuments)
{
    const QString document = Document({ QStringLiteral("http://a.example/rss") });
    // A marker: any answer that is wrongly taken over would replace or clear it.
    m_pItem->SetLastModifiedDate(QStringLiteral("before"));

    EXPECT_EQ(Refresh(304, QString(), QStringLiteral("later")), "");
    EXPECT_EQ(m_pItem->GetLastModifiedDate(), "before") << "304 keeps field 14";
    // The answer has text, so it is the status that keeps it from being read.
    EXPECT_EQ(Refresh(404, QStringLiteral("<html>Not Found</html>"), QStringLiteral("x")), "");
    EXPECT_EQ(Refresh(200, QString(), QStringLiteral("x")), "");
    EXPECT_EQ(Refresh(0, QString()), "");
    EXPECT_TRUE(StoredAddresses().isEmpty());
    EXPECT_EQ(m_pItem->GetLastModifiedDate(), "before");
    EXPECT_TRUE(KnownAddresses().isEmpty());

    EXPECT_EQ(Refresh(200, document), "1 new detected");
    EXPECT_EQ(m_pItem->GetLastModifiedDate(), "") << "an answer without Last-Modified clears it";
    // With the record gone, a document that was read again could put it back. The empty store
    // below shows that the repeated text is not worked through.
    DeleteStored(QStringLiteral("http://a.example/rss"));
    EXPECT_EQ(Refresh(200, document), "") << "the same document without Last-Modified is no news";
    EXPECT_TRUE(StoredAddresses().isEmpty());
}

TEST_F(OPMLItemsTest, DocumentsWithoutBodyOrHead_AndNoDocumentAtAll)
{
    EXPECT_EQ(Refresh(200, Fixture("no-head.opml")), "1 new detected");
    EXPECT_EQ(m_pItem->GetFocusableTitle(), "HTTP://LIST.example/reading.opml")
        << "no head title, no new caption";
    // A document without a body counts as read: its title is taken, because the caption was still
    // the address, and it brings no outlines.
    EXPECT_EQ(Refresh(200, Fixture("no-body.opml")), "No Update Detected");
    EXPECT_EQ(m_pItem->GetFocusableTitle(), "Empty");
    // Set so that the clearing shows. Refresh passes no Last-Modified here, and the field follows
    // the answer even though the text is no OPML.
    m_pItem->SetLastModifiedDate(QStringLiteral("kept"));
    EXPECT_EQ(Refresh(200, QStringLiteral("<html><body>moved</body></html>")), "");
    EXPECT_EQ(m_pItem->GetLastModifiedDate(), "") << "a document that does not read still ends";
    // The record from the first document outlives both later ones, since a refresh does not remove
    // stored outlines.
    EXPECT_EQ(StoredAddresses(), QStringList { "http://only.example/rss" });
}

TEST_F(OPMLItemsTest, CancelDuringTheRefresh_RestoresTheLastDocument)
{
    const QString first = Document({ QStringLiteral("http://a.example/rss") });
    const QString second = Document({ QStringLiteral("http://b.example/rss") });
    CancelledList list(m_pTree, RELATION_TREEITEM);
    list.Reserve();
    // A GUID of its own, apart from the R7_G40 of the fixture's item.
    list.SetGUID(QStringLiteral("R7_G41"));
    list.SetChannelFeedAddress(ListAddress);

    // Unlike Refresh, this sets no activity and no Last-Modified.
    auto refresh = [&list](const QString& text) {
        auto* request = new ComRequest;
        request->m_nStatus = 200;
        request->m_sResponse = text;
        list.ProcessFeedDownload(request);
    };
    refresh(first);
    EXPECT_EQ(list.GetLastDocument(), first);
    // The first refresh cleared the field, so a value is put in that a cancelled refresh must
    // leave alone.
    list.SetLastModifiedDate(QStringLiteral("kept"));

    list.m_bCancelNext = true;
    refresh(second);
    list.m_bCancelNext = false;
    // The document must go back to the first one; otherwise the second would later pass for
    // unchanged and its outline would never arrive.
    EXPECT_EQ(list.GetLastDocument(), first);
    EXPECT_EQ(list.IsCancelRequested(), 0);
    EXPECT_EQ(list.GetLastModifiedDate(), "kept");
    EXPECT_EQ(list.GetPostCtrl(0)->GetTotalPostCount(), 1);

    list.SetCancelRequested(1);
    refresh(second);
    EXPECT_EQ(list.IsCancelRequested(), 0) << "a cancel before the start ends it at once";
    EXPECT_EQ(list.GetPostCtrl(0)->GetTotalPostCount(), 1);
    // The same text that was cancelled twice is now taken, and b joins a, giving 2.
    refresh(second);
    EXPECT_EQ(list.GetPostCtrl(0)->GetTotalPostCount(), 2);
}

TEST_F(OPMLItemsTest, Menus_OfTheListAndItsOutlines)
{
    CLumvioMenu menu;
    m_pItem->BuildContextMenu(&menu, 1);
    // Each row is the entry's text, a bar and its command number, with "(grey)" for a disabled
    // entry and "-" for a separator.
    const QStringList expected = { "Open|29834 (grey)", "Synchronize|29121", "-",
        "New Folder ...      |29200", "Move under ...    |29216 (grey)", "-",
        "Open OPML in Wizard|29215", "Delete|29118", "-", "Properties      |29209 (grey)" };
    EXPECT_EQ(MenuRows(&menu), expected);
    EXPECT_EQ(m_pItem->IsResourceItem(), 0);
    EXPECT_EQ(m_pItem->GetFocusableImage(), TREEIMAGE_OPML);
    // An update under way takes the place of the plain OPML image.
    m_pItem->SetUpdateUnderWay(1);
    EXPECT_EQ(m_pItem->GetFocusableImage(), TREEIMAGE_UPDATING);

    OutlineItem outline;
    CLumvioMenu unread;
    outline.BuildContextMenu(&unread);
    const QStringList unreadRows = { "Subscribe|29160", "-", "Mark as Read|29145", "Delete|29128" };
    EXPECT_EQ(MenuRows(&unread), unreadRows);

    outline.ReSetFocusableStatus(FOCUSABLE_STATUS_READ, FOCUSABLE_STATUS_UNREAD);
    RecordingWindow window;
    TestPanel panel(&window);
    // Stands in for the user's choice: it finds the entry by its text and answers its command, or
    // 0 when the entry is not in the menu.
    CLumvioMenu::SetChooser([](CLumvioMenu* shown) {
        for (QAction* action : shown->actions()) {
            if (action->text() == QStringLiteral("Mark as UnRead"))
                return CLumvioMenu::GetCommandID(action);
        }
        return 0;
    });
    EXPECT_EQ(outline.OpenFocusableProperties(QPoint(1, 1), &panel, 0, 0), 1);
    // Lets queued events run first, so a posted command has reached the window when the list is
    // compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.m_aCommands, QList<int> { CMD_SUBS_MARK_UNREAD });
    EXPECT_EQ(outline.OpenFocusable(), 1);
}
