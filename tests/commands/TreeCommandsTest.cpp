/*
 * Drives the controller's subscription tree commands through Run() and checks what each one leaves
 * behind: its answer, the tree, the settings, the panel's notes and the message boxes asked. The
 * fixture puts its settings and a sync observer in place before it starts the controller, and
 * clears the panel afterwards so that a test counts from a clean state. Answers to message boxes
 * are queued before the command that asks for them. The panel, the box list and the download
 * recorder keep what they gathered across several Run() calls, so later expectations in a test
 * build on earlier ones.
 */
#include "controller/ControllerTestSupport.h"

#include "controller/ControllerCommands.h"
#include "download/ComRequest.h"
#include "download/DownloadConstants.h"
#include "feeds/ChannelDescription.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "items/OutlineItem.h"

#include <QDesktopServices>
#include <QMutex>
#include <QUrl>
#include <utility>

namespace {

// Stands in for the desktop: QDesktopServices hands it the links of each scheme it is registered
// for, and it keeps them as text in order of arrival.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    // QDesktopServices looks the handler up by the name "Open" and a single QUrl argument, so it
    // has to stay invokable and keep this signature.
    Q_INVOKABLE void Open(const QUrl& url) { m_opened.append(url.toString()); }
    QStringList m_opened;
};

class TreeCommandsTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        MainResourcesCtrl::SetTimerScale(1000);
        SetBool(Setting::AutoSynchAtStartup, 0);
        // The delete tests look up the trash bin and the rated episodes bin and switch them off,
        // so both must be on before the controller starts.
        SetBool(Setting::TrashBinActivity, 1);
        SetBool(Setting::RatedEpsBinEnabled, 1);
        // The observer takes the same lock as TakeSynced(), so an address is either in the drained
        // list or left for the next call, whichever thread reports it.
        MainResourcesCtrl::SetSyncObserver([this](ChannelItem* channel) {
            QMutexLocker locker(&m_syncMutex);
            m_aSynced.append(channel->GetChannelFeedAddress());
        });
        StartController();
        m_panel.Clear();
    }

    // Hands over the addresses gathered since the last call and empties the list under one lock; a
    // second call in a row gives only what was synced in between.
    QStringList TakeSynced()
    {
        QMutexLocker locker(&m_syncMutex);
        return std::exchange(m_aSynced, {});
    }

    QMutex m_syncMutex;
    QStringList m_aSynced;
};

// An answer of 1 means the command was taken, 0 that it is left for others. The channel is passed
// both as record and as selection, so a 0 is not due to a missing input.
TEST_F(TreeCommandsTest, Answers_CodesOutsideOrWithoutActionAreLeft_NothingIsTaken)
{
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://a.example/feed"));
    // The check for no notes below must see only what the commands in the table cause.
    m_panel.Clear();
    const struct {
        int code;
        int answer;
    } cases[] = {
        { 29100, 0 },
        { 29180, 0 },
        { 29103, 0 },
        { 29120, 0 },
        { CMD_SUBS_NOTHING, 1 },
        { CMD_SUBS_NOTHING_TOO, 1 },
        // The rule reloads let other controllers see them too.
        { CMD_SUBS_RELOAD_NEW_RULES, 0 },
        { CMD_SUBS_RELOAD_DOWNLOAD_RULES, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Run(c.code, channel, { channel }), c.answer);
    }
    EXPECT_TRUE(m_panel.Notes().isEmpty());
    EXPECT_TRUE(m_pBoxes->AskedBoxes().isEmpty());
    EXPECT_EQ(MainResourcesCtrl::GetChannelList(0).size(), 1);

    // Commands whose inputs do not fit still answer that they were taken.
    for (int code : { CMD_SUBS_DELETE_TREE_ITEMS, CMD_SUBS_MOVE_TREE_ITEM,
             CMD_SUBS_SUBSCRIBE_OUTLINE, CMD_SUBS_OPEN_HOMEPAGE, CMD_SUBS_STOP_UPDATES }) {
        SCOPED_TRACE(code);
        // Only the code is given, with no record, selection or target. The command is still taken,
        // but it must ask nothing and leave the channel in the tree.
        EXPECT_EQ(Run(code), 1);
    }
    EXPECT_TRUE(m_pBoxes->AskedBoxes().isEmpty());
    EXPECT_EQ(MainResourcesCtrl::GetChannelList(0).size(), 1);
}

TEST_F(TreeCommandsTest, Update_OneChannelEveryChannelOrOnlyPodcasts)
{
    ChannelItem* a = AddChannelItem(QStringLiteral("http://a.example/feed"));
    ChannelItem* text = AddChannelItem(QStringLiteral("http://text.example/feed"));
    CompleteFeedRequests();
    text->SetTreeItemStatus(CHANNEL_STATUS_TEXT_ONLY, 0);
    // Drops the addresses recorded while the test was set up; otherwise the first case would find
    // them mixed with its own.
    TakeSynced();

    // Both channels exist in every case, and only the one marked text-only is left out of the
    // podcast update. The expected addresses are written in sorted order.
    const struct {
        const char* name;
        int code;
        Focusable* record;
        QList<Focusable*> selection;
        QStringList synced;
    } cases[] = {
        { "one channel", CMD_SUBS_UPDATE, a, {}, { "http://a.example/feed" } },
        { "podcasts only", CMD_SUBS_UPDATE_PODCASTS, nullptr, {}, { "http://a.example/feed" } },
        // A bin record is not a channel: everything is updated.
        { "everything", CMD_SUBS_UPDATE, MainResourcesCtrl::GetBin_wID(BIN_MY_PODCASTS), {},
            { "http://a.example/feed", "http://text.example/feed" } },
        { "chosen", CMD_SUBS_SYNCHRONIZE, nullptr, { text }, { "http://text.example/feed" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.code, c.record, c.selection), 1);
        QStringList synced = TakeSynced();
        // The order in which channels are synced is not part of the expectation, so the result is
        // sorted to match the table.
        synced.sort();
        EXPECT_EQ(synced, c.synced);
        // Finishes this case's requests so that none is still pending when the next case asks for
        // the same channel.
        CompleteFeedRequests();
    }
}

TEST_F(TreeCommandsTest, StopUpdates_OneCancelPerSelectedElementElseForTheRecord)
{
    ChannelItem* a = AddChannelItem(QStringLiteral("http://a.example/feed"));
    ChannelItem* b = AddChannelItem(QStringLiteral("http://b.example/feed"));
    // Reads the whole recording each time, so the result grows with every command: two cancels
    // after the first run, three after the second.
    const auto cancels = [this] {
        QList<Focusable*> records;
        for (const CommandRecorder::Command& command : m_pDownloads->Commands()) {
            if (command.m_nCode == CMD_COM_CANCEL_FEED_UPDATE)
                records.append(command.m_pRecord);
        }
        return records;
    };
    // The selection wins over the record: a is given as both, yet the result is b, a in selection
    // order, without a further cancel for the record.
    EXPECT_EQ(Run(CMD_SUBS_STOP_UPDATES, a, { b, a }), 1);
    EXPECT_EQ(cancels(), QList<Focusable*>({ b, a }));
    EXPECT_EQ(Run(CMD_SUBS_STOP_UPDATES, a), 1);
    EXPECT_EQ(cancels(), QList<Focusable*>({ b, a, a }));
}

TEST_F(TreeCommandsTest, Move_UnderFolderSaved_UnderItselfDescendantOrMissingRefused)
{
    BinItem* root = AddFolderItem(QStringLiteral("Root"), -1);
    BinItem* top = AddFolderItem(QStringLiteral("Top"), root->GetFocusableID());
    BinItem* inner = AddFolderItem(QStringLiteral("Inner"), top->GetFocusableID());
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://a.example/feed"));
    // The stored row is looked up by this GUID, which shows that the move was saved and not only
    // made in memory.
    const QString guid = channel->GetGUID();
    m_panel.Clear();

    EXPECT_EQ(Run(CMD_SUBS_MOVE_TREE_ITEM, channel, {}, inner->GetFocusableID()), 1);
    EXPECT_EQ(channel->GetParentFocusableID(), inner->GetFocusableID());
    EXPECT_EQ(StoredInt(QStringLiteral("Channels.54"), guid, TREEITEM_PARENTID),
        inner->GetFocusableID());
    EXPECT_EQ(m_panel.Count(PVNM_NODE_UPDATED, channel), 1);
    QList<TreeItem*> under;
    // The walk goes all the way down and lists channels as well as folders: the channel is found
    // under Top although it sits one level deeper, in Inner.
    m_pController->GetAllBinsUnder(top, &under, 1);
    EXPECT_TRUE(under.contains(channel));

    // Under itself, under its own child, or under an id that names nothing: it stays.
    m_panel.Clear();
    // The first two targets would make a loop and cut Top off from Root. A refused move still
    // answers 1, so the unchanged parent and the absence of update notes are what prove it.
    for (int parent : { top->GetFocusableID(), inner->GetFocusableID(), 42 }) {
        SCOPED_TRACE(parent);
        EXPECT_EQ(Run(CMD_SUBS_MOVE_TREE_ITEM, top, {}, parent), 1);
        EXPECT_EQ(top->GetParentFocusableID(), root->GetFocusableID());
    }
    EXPECT_EQ(m_panel.Count(PVNM_NODE_UPDATED), 0);
    EXPECT_EQ(inner->GetParentFocusableID(), top->GetFocusableID());
    // Only folders and bins hold items.
    EXPECT_EQ(Run(CMD_SUBS_MOVE_TREE_ITEM, inner, {}, channel->GetFocusableID()), 1);
    EXPECT_EQ(inner->GetParentFocusableID(), top->GetFocusableID());
    under.clear();
    m_pController->GetAllBinsUnder(top, &under, 1);
    // The two are Inner and the channel inside it.
    EXPECT_EQ(under.size(), 2);

    // -1 makes it a top-level item.
    EXPECT_EQ(Run(CMD_SUBS_MOVE_TREE_ITEM, inner, {}, -1), 1);
    EXPECT_EQ(inner->GetParentFocusableID(), -1);
    under.clear();
    m_pController->GetAllBinsUnder(root, &under, 1);
    // Inner took its channel along to the top level, so of the whole branch only Top is left under
    // Root.
    EXPECT_EQ(under, QList<TreeItem*>({ top }));
}

TEST_F(TreeCommandsTest, Delete_OneRecordAsksByKind_NoKeepsEverything)
{
    BinItem* folder = AddFolderItem(QStringLiteral("News"), -1);
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://a.example/feed"), folder->GetFocusableID());
    // Kept as a number because the folder is looked up again after its deletion, when the pointer
    // can no longer be used.
    const int folderID = folder->GetFocusableID();
    const QString title = channel->GetFocusableTitle();

    // One No for each of the three deletions below; each kind of record asks its own question.
    m_pBoxes->QueueAnswer(IDNO);
    m_pBoxes->QueueAnswer(IDNO);
    m_pBoxes->QueueAnswer(IDNO);
    EXPECT_EQ(Run(CMD_SUBS_DELETE_TREE_ITEMS, folder), 1);
    EXPECT_EQ(Run(CMD_SUBS_DELETE_TREE_ITEMS, channel), 1);
    EXPECT_EQ(Run(CMD_SUBS_DELETE_TREE_ITEMS, MainResourcesCtrl::GetBin_wID(BIN_TRASH)), 1);
    const QList<ScriptedMessageBox::Asked> asked = m_pBoxes->AskedBoxes();
    // The entries are read by index below, so a wrong count has to end the test here.
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[0].text,
        "Are you sure you want to delete \"News\" folder along with subscriptions under that "
        "folder?");
    EXPECT_EQ(asked[1].text, QStringLiteral("Are you sure you want to delete \"%1\"?").arg(title));
    EXPECT_EQ(asked[2].text, "Are you sure you want to disable Trashbin?");
    EXPECT_EQ(asked[0].type, MB_YESNO | MB_ICONWARNING);
    EXPECT_TRUE(MainResourcesCtrl::GetBin_wID(BIN_TRASH));
    EXPECT_TRUE(MainResourcesCtrl::GetBin_wID(folderID));
    EXPECT_EQ(MainResourcesCtrl::GetChannelList(0).size(), 1);

    m_pBoxes->QueueAnswer(IDYES);
    EXPECT_EQ(Run(CMD_SUBS_DELETE_TREE_ITEMS, MainResourcesCtrl::GetBin_wID(BIN_TRASH)), 1);
    // Switched off: the bin goes and so does its setting.
    EXPECT_FALSE(MainResourcesCtrl::GetBin_wID(BIN_TRASH));
    EXPECT_EQ(Preferences::GetCurrentPreferencesBoolValue(Setting::TrashBinActivity), 0);

    m_pBoxes->QueueAnswer(IDYES);
    // Deleting the folder takes the channel inside it along, and the single Yes covers both.
    EXPECT_EQ(Run(CMD_SUBS_DELETE_TREE_ITEMS, folder), 1);
    EXPECT_FALSE(MainResourcesCtrl::GetBin_wID(folderID));
    EXPECT_TRUE(MainResourcesCtrl::GetChannelList(0).isEmpty());
}

TEST_F(TreeCommandsTest, Delete_SelectionWithFolderAndItsChild_EachDeletedOnceAndBinSwitchedOff)
{
    BinItem* folder = AddFolderItem(QStringLiteral("News"), -1);
    const int folderID = folder->GetFocusableID();
    ChannelItem* inside = AddChannelItem(QStringLiteral("http://a.example/feed"), folderID);
    ChannelItem* other = AddChannelItem(QStringLiteral("http://b.example/feed"));
    Focusable* rated = MainResourcesCtrl::GetBin_wID(BIN_RATED_EPISODES);
    Focusable* podcasts = MainResourcesCtrl::GetBin_wID(BIN_MY_PODCASTS);
    // Both bins go into the selection as pointers, so the test stops here if one is missing.
    ASSERT_TRUE(rated);
    ASSERT_TRUE(podcasts);
    m_panel.Clear();

    // One answer is enough: a selection is asked about once as a whole, not item by item.
    m_pBoxes->QueueAnswer(IDYES);
    // The child follows its folder in the selection: it is gone by then.
    EXPECT_EQ(Run(CMD_SUBS_DELETE_TREE_ITEMS, nullptr, { folder, inside, rated, other, podcasts }), 1);
    ASSERT_EQ(m_pBoxes->AskedBoxes().size(), 1);
    EXPECT_EQ(m_pBoxes->AskedBoxes()[0].text, "Are you sure you want to delete selected items?");
    EXPECT_FALSE(MainResourcesCtrl::GetBin_wID(folderID));
    EXPECT_TRUE(MainResourcesCtrl::GetChannelList(0).isEmpty());
    EXPECT_FALSE(MainResourcesCtrl::GetBin_wID(BIN_RATED_EPISODES));
    EXPECT_EQ(Preferences::GetCurrentPreferencesBoolValue(Setting::RatedEpsBinEnabled), 0);
    // The four are the folder, its channel, the rated episodes bin and the other channel. The
    // channel inside the folder counts once although it is also selected by itself.
    EXPECT_EQ(m_panel.Count(PVNM_NODE_DELETED), 4);
    // A built-in bin that cannot be switched off stays.
    EXPECT_TRUE(MainResourcesCtrl::GetBin_wID(BIN_MY_PODCASTS));
}

TEST_F(TreeCommandsTest, SubscribeOutline_NewFeedAdded_KnownFeedWarnedOnly)
{
    AddChannelItem(QStringLiteral("http://a.example/feed"));
    OutlineItem known;
    // Differs from the subscribed address only in the case of scheme and host, and must still be
    // recognised as the same feed.
    known.SetValueStr(OUTLINE_XMLURL, QStringLiteral("HTTP://A.example/feed"), 1);
    EXPECT_EQ(Run(CMD_SUBS_SUBSCRIBE_OUTLINE, &known), 1);
    ASSERT_EQ(m_pBoxes->AskedBoxes().size(), 1);
    EXPECT_EQ(m_pBoxes->AskedBoxes()[0].text, "Feed with given address already exists inside Lumvio");
    EXPECT_EQ(MainResourcesCtrl::GetChannelList(0).size(), 1);

    OutlineItem fresh;
    fresh.SetValueStr(OUTLINE_XMLURL, QStringLiteral("http://b.example/rss"), 1);
    EXPECT_EQ(Run(CMD_SUBS_SUBSCRIBE_OUTLINE, &fresh), 1);
    EXPECT_TRUE(MainResourcesCtrl::DoesPodcastExist(QStringLiteral("http://b.example/rss")));

    OutlineItem empty;
    // An outline without a feed address is taken but adds nothing and asks nothing: the channels
    // stay at two and the only box is the earlier warning.
    EXPECT_EQ(Run(CMD_SUBS_SUBSCRIBE_OUTLINE, &empty), 1);
    EXPECT_EQ(MainResourcesCtrl::GetChannelList(0).size(), 2);
    EXPECT_EQ(m_pBoxes->AskedBoxes().size(), 1);
    ReleaseFeedRequests();
}

TEST_F(TreeCommandsTest, OpenHomepage_OnlyWebAndMailLinksReachTheDesktop)
{
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://a.example/feed"));
    ChannelDescription* description = channel->GetChannelDescription();
    ASSERT_TRUE(description);
    LinkCatcher catcher;
    // The schemes that must not be opened are caught too, so a link let through by mistake would
    // show up in the catcher instead of reaching the real desktop.
    const QStringList schemes { "https", "file", "javascript" };
    for (const QString& scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &catcher, "Open");

    // The last link has no scheme at all, so it covers a bare path beside the explicit file
    // address.
    for (const char* link : { "https://a.example/home", "javascript:alert(1)",
             "file:///etc/passwd", "/etc/passwd" }) {
        description->SetValueStr(CHANNEL_LINK, QString::fromLatin1(link), 1);
        EXPECT_EQ(Run(CMD_SUBS_OPEN_HOMEPAGE, channel), 1) << link;
    }
    EXPECT_EQ(catcher.m_opened, QStringList({ "https://a.example/home" }));

    // The catcher lives on this function's stack, so the handlers have to be removed before it
    // goes; they are global and would otherwise carry over into later tests.
    for (const QString& scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

} // namespace

#include "TreeCommandsTest.moc"
