#include "ItemsTestSupport.h"

#include "controller/ControllerCommands.h"
#include "database/ABrixDB.h"
#include "database/RelationIds.h"
#include "framework/ContentFilter.h"
#include "framework/FrameworkConstants.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "media/MP3TagExtractor.h"
#include "posts/PostCtrl.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <memory>
#include <thread>

namespace {
// An episode held as a store holds its records, with a title for the filters.
struct HeldEpisode {
    explicit HeldEpisode(const QString& title)
        : m_pRecord(new PodcastItem(nullptr))
    {
        m_pRecord->ReserveHeader(99);
        m_pRecord->Reserve();
        m_pRecord->SetValueStr(PODCAST_TITLE, title, 1);
        m_pRecord->SetFullyLoaded(1);
    }
    ~HeldEpisode()
    {
        while (!m_pRecord->Release(nullptr)) { }
        m_pRecord->ReleaseHeader(99);
    }
    PodcastItem* m_pRecord;
};

std::unique_ptr<ContentFilter> WordFilter(const QString& word, bool out)
{
    auto filter = std::make_unique<ContentFilter>();
    filter->AddFilteredStringItem(word, RELATION_EPISODE, PODCAST_TITLE, 0);
    filter->SetFilterOut(out ? 1 : 0);
    return filter;
}

// A bin whose tag writer records what the rules write.
class TaggedBin : public BinItem {
public:
    struct Write {
        int m_nFrame;
        QString m_sText;
        bool operator==(const Write& other) const
        {
            return m_nFrame == other.m_nFrame && m_sText == other.m_sText;
        }
    };
    class RecordingExtractor : public MP3TagExtractor {
    public:
        explicit RecordingExtractor(TaggedBin* bin)
            : m_pBin(bin)
        {
        }
        int Init(QString path) override
        {
            m_pBin->m_aOpened.append(path);
            return m_pBin->m_bOpens;
        }
        void SetTagString(ID3_FrameID frame, QString text) override
        {
            m_pBin->m_aWrites.append({ int(frame), text });
        }
        void SetGenre(QString text) override { m_pBin->m_aWrites.append({ -1, text }); }
        TaggedBin* m_pBin;
    };

    TaggedBin()
        : BinItem(nullptr, RELATION_TREEITEM)
    {
    }
    std::unique_ptr<MP3TagExtractor> CreateMP3TagExtractor() override
    {
        return std::make_unique<RecordingExtractor>(this);
    }

    int m_bOpens = 1;
    QStringList m_aOpened;
    QList<Write> m_aWrites;
};
}

using BinItems = ItemsTest;

TEST_F(BinItems, StoreNames_ByIdAndKind)
{
    BinItem bin(nullptr, RELATION_TREEITEM);
    bin.SetGUID(QStringLiteral("R7_G12"));
    EXPECT_EQ(bin.GetPostCtrlDBName(), "B12");
    BinItem builtIn(nullptr, RELATION_TREEITEM);
    builtIn.SetGUID(QStringLiteral("R7_G5"));
    EXPECT_EQ(builtIn.GetPostCtrlDBName(), "5");
    ChannelItem channel(nullptr, RELATION_TREEITEM);
    channel.SetGUID(QStringLiteral("R7_G7"));
    EXPECT_EQ(channel.GetPostCtrlDBName(), "C7");
}

TEST_F(BinItems, Load_MakesOneRegisteredStoreInTheControllersFolder_NoneForMyIPod)
{
    RecordingController* tree = AddController(RCID_SUBSCRIPTIONS);
    BinItem bin(tree, RELATION_TREEITEM);
    bin.SetGUID(QStringLiteral("R7_G12"));

    PostCtrl* store = bin.GetPostCtrl(0);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(bin.GetPostCtrl(0), store);
    EXPECT_GE(store->GetResourceControllerID(), RC_FIXED_ID_COUNT);
    EXPECT_EQ(GlobalResourceCtrl::GetResourceController(store->GetResourceControllerID()), store);
    EXPECT_EQ(store->m_pOwnerItem, &bin);
    EXPECT_EQ(store->GetParentGUID(), "R7_G12");
    EXPECT_EQ(store->m_bListOnly, 1) << "a plain bin's store is in link mode";
    EXPECT_TRUE(QFileInfo::exists(m_dir.path() + "/B12.kdb"));
    ASSERT_NE(bin.GetHeaderPossessors(), nullptr);
    EXPECT_TRUE(bin.GetHeaderPossessors()->contains(store->GetResourceControllerID()));

    BinItem unsaved(tree, RELATION_TREEITEM);
    ASSERT_NE(unsaved.GetPostCtrl(0), nullptr);
    EXPECT_EQ(unsaved.GetPostCtrl(0)->m_bHasDatabase, 0) << "no id, no record file";

    BinItem myIPod(tree, RELATION_TREEITEM);
    myIPod.SetGUID(QStringLiteral("R7_G8"));
    EXPECT_EQ(myIPod.GetPostCtrl(0), nullptr);
    EXPECT_EQ(myIPod.GetPostCtrlID(), -1);
}

TEST_F(BinItems, Load_TwoThreadsAskingForTheStoreGetTheSameOne)
{
    RecordingController* tree = AddController(RCID_SUBSCRIPTIONS);
    BinItem bin(tree, RELATION_TREEITEM);
    bin.SetGUID(QStringLiteral("R7_G13"));
    PostCtrl* other = nullptr;
    std::thread asker([&] { other = bin.GetPostCtrl(0); });
    PostCtrl* mine = bin.GetPostCtrl(0);
    asker.join();
    EXPECT_NE(mine, nullptr);
    EXPECT_EQ(mine, other);
}

TEST_F(BinItems, Caption_ShowsTheUnreadCount)
{
    BinItem bin(nullptr, RELATION_TREEITEM);
    bin.SetTreeItemCaption(QStringLiteral("Inbox"));
    EXPECT_EQ(bin.GetTreeCaption(), "Inbox");
    EXPECT_EQ(bin.IsBoldFocusable(), 0);
    bin.SetUnreadPostCount(3);
    EXPECT_EQ(bin.GetTreeCaption(), "Inbox(3)");
    EXPECT_EQ(bin.IsBoldFocusable(), 1);
    EXPECT_EQ(bin.GetTreePath(), "/Bins/Inbox");

    BinItem downloaded(nullptr, RELATION_TREEITEM);
    downloaded.SetGUID(QStringLiteral("R7_G5"));
    downloaded.SetUnreadPostCount(4);
    EXPECT_EQ(downloaded.GetUnreadPostCount(), 0) << "Downloaded Episodes counts nothing";
}

TEST_F(BinItems, UnreadCount_ChangedFromTwoThreads_LosesNothing_NeverBelowZero)
{
    BinItem bin(nullptr, RELATION_TREEITEM);
    bin.DecrementUnreadPostCount(5);
    EXPECT_EQ(bin.GetUnreadPostCount(), 0);
    bin.SetUnreadPostCount(2);
    bin.DecrementUnreadPostCount(5);
    EXPECT_EQ(bin.GetUnreadPostCount(), 0);

    constexpr int Rounds = 20000;
    bin.SetUnreadPostCount(Rounds);
    std::thread adder([&bin] {
        for (int i = 0; i < Rounds; ++i)
            bin.IncrementUnreadPostCount(2);
    });
    std::thread taker([&bin] {
        for (int i = 0; i < Rounds; ++i)
            bin.DecrementUnreadPostCount(1);
    });
    adder.join();
    taker.join();
    EXPECT_EQ(bin.GetUnreadPostCount(), 2 * Rounds);
}

TEST_F(BinItems, Images_OfTheBuiltInBins)
{
    const struct {
        int id;
        int image;
    } cases[] = { { 1, 0 }, { 2, 4 }, { 5, 6 }, { 6, 3 }, { 8, 18 }, { 12, 0 } };
    for (const auto& c : cases) {
        BinItem bin(nullptr, RELATION_TREEITEM);
        bin.SetGUID(QStringLiteral("R7_G%1").arg(c.id));
        EXPECT_EQ(bin.GetFocusableImage(), c.image) << c.id;
        EXPECT_EQ(bin.GetTreeItemIconIndex(), c.image) << c.id;
    }
}

TEST_F(BinItems, Filters_ReceiverAndSourceRules)
{
    const struct {
        const char* name;
        std::vector<std::pair<const char*, bool>> filters; // word, filter-out
        const char* title;
        int bin; // 1 = the bin takes the post
        int channel; // 1 = the channel rejects the post
    } cases[] = {
        { "none", {}, "apple", 0, 0 },
        { "in, no match", { { "pear", false } }, "apple", 0, 1 },
        { "in, match", { { "apple", false } }, "apple", 1, 0 },
        { "out, no match", { { "pear", true } }, "apple", 1, 0 },
        { "out, match", { { "apple", true } }, "apple", 0, 1 },
        { "one of each, neither matches", { { "pear", false }, { "plum", true } }, "apple", 0, 0 },
        { "out matches before in", { { "apple", true }, { "apple", false } }, "apple", 0, 1 },
    };
    for (const auto& c : cases) {
        BinItem bin(nullptr, RELATION_TREEITEM);
        ChannelItem channel(nullptr, RELATION_TREEITEM);
        for (const auto& [word, out] : c.filters) {
            bin.AddContentFilter(WordFilter(word, out).get(), 1);
            channel.AddContentFilter(WordFilter(word, out).get(), 1);
        }
        HeldEpisode post(c.title);
        EXPECT_EQ(bin.CheckPostAgainstFilters(post.m_pRecord, 0), c.bin) << c.name;
        EXPECT_EQ(channel.CheckPostAgainstFilters(post.m_pRecord, 0), c.channel) << c.name;
    }
}

TEST_F(BinItems, Filters_DisabledFilterTakesNoPart)
{
    BinItem bin(nullptr, RELATION_TREEITEM);
    auto filter = WordFilter(QStringLiteral("pear"), false);
    filter->ReSetFilterStatus(ContentFilter::FILTER_DISABLED, 0);
    bin.AddContentFilter(filter.get(), 1);
    HeldEpisode post(QStringLiteral("apple"));
    EXPECT_EQ(bin.CheckPostAgainstFilters(post.m_pRecord, 0), 1);
}

TEST_F(BinItems, FilterField_SavedAndReadBack)
{
    BinItem bin(nullptr, RELATION_TREEITEM);
    bin.AddContentFilter(WordFilter(QStringLiteral("apple"), false).get(), 1);
    bin.AddContentFilter(WordFilter(QStringLiteral("pear"), true).get(), 1);
    const QString stored = bin.GetFieldString(TREEITEM_FILTERS, 0);
    ASSERT_EQ(stored.count(QStringLiteral(",,,")), 2) << stored.toStdString();
    EXPECT_TRUE(stored.endsWith(QStringLiteral(",,,")));

    BinItem reloaded(nullptr, RELATION_TREEITEM);
    reloaded.SetValueStr(TREEITEM_FILTERS, stored, 0);
    const auto filters = reloaded.GetContentFilters();
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0]->IsFilterOut(), 0);
    EXPECT_NE(filters[1]->IsFilterOut(), 0);
    HeldEpisode pear(QStringLiteral("pear"));
    EXPECT_EQ(reloaded.CheckPostAgainstFilters(pear.m_pRecord, 0), 0);

    BinItem cut(nullptr, RELATION_TREEITEM);
    cut.SetValueStr(TREEITEM_FILTERS, stored.left(stored.size() - 3), 0);
    EXPECT_EQ(cut.GetContentFilters().size(), 1u) << "text after the last separator is no filter";

    EXPECT_EQ(reloaded.RemoveContentFilter(WordFilter(QStringLiteral("apple"), false).get()), 1);
    EXPECT_EQ(reloaded.RemoveContentFilter(WordFilter(QStringLiteral("apple"), false).get()), 0);
    EXPECT_EQ(reloaded.GetContentFilters().size(), 1u);
    // The field follows at once: the emptied list is not read back from the old text.
    EXPECT_EQ(reloaded.RemoveContentFilter(WordFilter(QStringLiteral("pear"), true).get()), 1);
    EXPECT_EQ(reloaded.GetFieldString(TREEITEM_FILTERS, 0), "");
    EXPECT_TRUE(reloaded.GetContentFilters().empty());
}

// A save holds the record's own lock; it must not wait for the item lock, which the
// item's work takes before the record's (a refresh on the controller's thread, while a
// finished download lets its hold on the channel go, and so saves it, on another).
TEST_F(BinItems, Save_WithChangedFilters_DoesNotWaitForTheItemLock)
{
    class LockableBin : public BinItem {
    public:
        using BinItem::BinItem;
        RecursiveLock& ItemLock() { return m_csLock; }
    };
    ABrixDB db(m_dir.path(), QStringLiteral("Bins"), 0, 0);
    LockableBin bin(nullptr, RELATION_TREEITEM);
    bin.SetDB(&db);
    bin.SetGUID(QStringLiteral("R7_G15"));
    bin.AddContentFilter(WordFilter(QStringLiteral("apple"), true).get(), 1);

    std::atomic<bool> locked { false };
    std::atomic<bool> saved { false };
    bool savedWhileHeld = false;
    std::thread holder([&] {
        RecursiveLockGuard guard(bin.ItemLock());
        locked = true;
        QDeadlineTimer deadline(3000);
        while (!saved && !deadline.hasExpired())
            QThread::msleep(1);
        savedWhileHeld = saved;
    });
    while (!locked)
        QThread::msleep(1);
    EXPECT_EQ(bin.SaveFocusable(), 1);
    saved = true;
    holder.join();
    EXPECT_TRUE(savedWhileHeld);
}

TEST_F(BinItems, MP3Rules_ReadAndSaved_UnknownTokenKeepsTheSlots)
{
    const struct {
        const char* stored;
        QList<int> switches;
        QList<int> modes;
        const char* saved;
    } cases[] = {
        { "0|1:X&pipe;Y|2|", { 0, 1, 1 }, { 0, 1, 2 }, "0|1:X&pipe;Y|2|0|0|0|0|0|0|0|" },
        { "9|3|1:Z|", { 0, 1, 1 }, { 0, 3, 1 }, "0|3|1:Z|0|0|0|0|0|0|0|" },
        { "0|0|", {}, {}, "" },
        { "Invalid DateTime", {}, {}, "" },
    };
    for (const auto& c : cases) {
        BinItem bin(nullptr, RELATION_TREEITEM);
        bin.SetValueStr(TREEITEM_MP3RULES, QString::fromLatin1(c.stored), 0);
        bin.ParseMP3FieldOverwriteRules();
        for (int slot = 0; slot < MP3_RULE_SLOTS; ++slot) {
            int on = -1;
            int mode = -1;
            QString text;
            bin.GetMP3FieldOverwriteRule(slot, &on, &mode, &text);
            EXPECT_EQ(on, c.switches.value(slot, 0)) << c.stored << " slot " << slot;
            EXPECT_EQ(mode, c.modes.value(slot, 0)) << c.stored << " slot " << slot;
            if (mode == MP3_RULE_TEXT) {
                EXPECT_FALSE(text.isEmpty());
            }
        }
        bin.SaveMP3FieldOverwriteRules();
        EXPECT_EQ(bin.GetFieldString(TREEITEM_MP3RULES, 0), QString::fromLatin1(c.saved))
            << c.stored;
    }

    BinItem bin(nullptr, RELATION_TREEITEM);
    bin.SetValueStr(TREEITEM_MP3RULES, QStringLiteral("0|1:X&pipe;Y|"), 0);
    bin.ParseMP3FieldOverwriteRules();
    QString text;
    bin.GetMP3FieldOverwriteRule(1, nullptr, nullptr, &text);
    EXPECT_EQ(text, "X|Y");
    EXPECT_EQ(bin.IsMP3FieldRulesSet(), 1);
    bin.SetMP3FieldOverwriteRule(1, 0, MP3_RULE_TEXT, text);
    bin.SaveMP3FieldOverwriteRules();
    EXPECT_EQ(bin.GetFieldString(TREEITEM_MP3RULES, 0), "");
    EXPECT_EQ(bin.IsMP3FieldRulesSet(), 0);
}

TEST_F(BinItems, MP3Rules_WriteEachModesTextIntoItsFrame)
{
    const QString file = m_dir.filePath(QStringLiteral("show.mp3"));
    QFile touch(file);
    ASSERT_TRUE(touch.open(QIODevice::WriteOnly));
    touch.close();

    TaggedBin bin;
    bin.SetMP3FieldOverwriteRule(0, 1, MP3_RULE_TITLE, QString());
    bin.SetMP3FieldOverwriteRule(1, 1, MP3_RULE_TEXT, QStringLiteral("The Host"));
    bin.SetMP3FieldOverwriteRule(2, 0, MP3_RULE_TEXT, QStringLiteral("left alone"));
    bin.SetMP3FieldOverwriteRule(3, 1, MP3_RULE_TEXT, QStringLiteral("Podcast"));
    bin.SetMP3FieldOverwriteRule(4, 1, MP3_RULE_DESCRIPTION, QString());
    bin.SetMP3FieldOverwriteRule(9, 1, MP3_RULE_TEXT, QStringLiteral("http://x/"));

    HeldEpisode episode(QStringLiteral("<b>Part</b>\r1"));
    episode.m_pRecord->SetValueStr(PODCAST_DESC, QStringLiteral("Notes <i>here</i>\r\n"), 1);
    episode.m_pRecord->SetValueStr(PODCAST_SAVEDFILE, file, 1);
    bin.OverwriteMP3FileFields(episode.m_pRecord);

    EXPECT_EQ(bin.m_aOpened, QStringList { file });
    const QList<TaggedBin::Write> expected = {
        { 47, "Part 1" },
        { 61, "The Host" },
        { 32, "Podcast" },
        { 4, "Notes here \n" },
        { 92, "http://x/" },
    };
    EXPECT_EQ(bin.m_aWrites, expected);

    bin.m_aWrites.clear();
    bin.SetMP3FieldOverwriteRule(3, 1, MP3_RULE_TITLE, QString());
    bin.m_bOpens = 0;
    bin.OverwriteMP3FileFields(episode.m_pRecord);
    EXPECT_TRUE(bin.m_aWrites.isEmpty()) << "a file that does not open is left alone";

    bin.m_bOpens = 1;
    episode.m_pRecord->SetValueStr(PODCAST_SAVEDFILE, QString(), 1);
    bin.OverwriteMP3FileFields(episode.m_pRecord);
    EXPECT_EQ(bin.m_aOpened.size(), 2) << "no saved file, nothing opened";
}

TEST_F(BinItems, DownloadFolderName_FromTheCaption)
{
    const struct {
        QString caption;
        QString name;
    } cases[] = {
        { "News: A/B?...", "News  A B" },
        { "Talk | Show^2 *live*", "Talk   Show^2  live" },
        { "News...", "News" },
        { "News. ", "News." },
        { ".. ", "Untitled" },
        { "...", "Untitled" },
        { "..hidden", "hidden" },
        { "\x01Show\x1F", "_Show_" },
        { "", "Untitled" },
        { QString(300, u'a'), QString(255, u'a') },
        { QString(200, u'\u00E9'), QString(127, u'\u00E9') },
    };
    for (const auto& c : cases) {
        BinItem bin(nullptr, RELATION_TREEITEM);
        bin.SetTreeItemCaption(c.caption);
        EXPECT_EQ(bin.GetDownloadDirName(), c.name) << c.caption.toStdString();
        EXPECT_EQ(BinItem::DownloadDirNameFromCaption(c.caption), c.name);
    }

    BinItem named(nullptr, RELATION_TREEITEM);
    named.SetTreeItemCaption(QStringLiteral("Caption"));
    named.SetValueStr(TREEITEM_DOWNLOADDIR, QStringLiteral("Registered"), 0);
    EXPECT_EQ(named.GetDownloadDirName(), "Registered");
    named.SetValueStr(TREEITEM_DOWNLOADDIR, QStringLiteral("../../etc"), 0);
    EXPECT_EQ(named.GetDownloadDirName(), "Caption") << "an unsafe stored name is not used";
}

TEST_F(BinItems, DownloadPath_OwnFolderThenBaseAndName)
{
    Preferences::SetCurrentPreferencesStringValue(Setting::DownloadBase, QStringLiteral("/base"));
    BinItem bin(nullptr, RELATION_TREEITEM);
    EXPECT_EQ(bin.GetDownloadPath(), "");
    bin.SetValueStr(TREEITEM_DOWNLOADDIR, QStringLiteral("News"), 0);
    EXPECT_EQ(bin.GetDownloadPath(), "/base/News");
    bin.SetValueStr(TREEITEM_DOWNLOADPATH, QStringLiteral("/mine/own"), 0);
    EXPECT_EQ(bin.GetDownloadPath(), "/mine/own");

    for (const char* unsafe : { "../x", "a/b", ".hidden", "x\x01" }) {
        BinItem other(nullptr, RELATION_TREEITEM);
        other.SetValueStr(TREEITEM_DOWNLOADDIR, QString::fromLatin1(unsafe), 0);
        EXPECT_EQ(other.GetDownloadPath(), "") << unsafe;
    }
    Preferences::SetCurrentPreferencesStringValue(Setting::DownloadBase, QString());
    EXPECT_EQ(bin.GetDownloadPath(), "/mine/own");
    bin.SetValueStr(TREEITEM_DOWNLOADPATH, QString(), 0);
    EXPECT_EQ(bin.GetDownloadPath(), "") << "no base folder, no path";
}

TEST_F(BinItems, SetWithOldResource_CopiesTheOlderNodeByKind)
{
    Focusable old(RELATION_TREENODE, nullptr);
    old.SetGUID(QStringLiteral("R7_G14"));
    old.SetValueInt(FIELD_STATUS, 0x80, 1);
    old.SetValueInt(TREENODE_PARENTID, 1, 1);
    old.SetValueInt(TREENODE_TYPE, 1, 1);
    old.SetValueInt(TREENODE_FIELD9, 4, 1);
    old.SetValueInt(TREENODE_FIELD13, 0x120, 1);
    old.SetValueDate(FIELD_PUBLICATIONDATE, OleDateTime(2006, 5, 6, 7, 8, 9), 1);
    old.SetValueDate(TREENODE_FIELD17, OleDateTime(2006, 6, 7, 8, 9, 10), 1);
    old.SetValueStr(TREENODE_CAPTION, QStringLiteral("Old Show"), 1);
    old.SetValueStr(TREENODE_FIELD10, QStringLiteral("player %f"), 1);
    old.SetValueStr(TREENODE_FIELD11, QStringLiteral("http://old.example/rss||"), 1);
    old.SetValueStr(TREENODE_FIELD16, QStringLiteral("Old Show"), 1);
    old.SetValueStr(TREENODE_FIELD20, QStringLiteral("4711"), 1);

    BinItem bin(nullptr, RELATION_TREEITEM);
    bin.SetWithOldResource(&old);
    EXPECT_EQ(bin.GetGUID(), "R7_G14");
    EXPECT_EQ(bin.GetFocusableStatus(), 0x80);
    EXPECT_EQ(bin.GetParentFocusableID(), 1);
    EXPECT_EQ(bin.GetTreeItemType(), 1);
    EXPECT_EQ(bin.GetUnreadPostCount(), 4);
    EXPECT_EQ(bin.GetFieldInt(TREEITEM_OPTIONS), 0x120);
    EXPECT_EQ(bin.GetFieldDate(FIELD_PUBLICATIONDATE), OleDateTime(2006, 5, 6, 7, 8, 9));
    EXPECT_EQ(bin.GetFieldDate(TREEITEM_LASTCHECK), OleDateTime(2006, 6, 7, 8, 9, 10));
    EXPECT_EQ(bin.GetFocusableTitle(), "Old Show");
    EXPECT_EQ(bin.GetFieldString(TREEITEM_COMMAND, 0), "player %f");
    EXPECT_EQ(bin.GetFieldString(TREEITEM_FILTERS, 0), "") << "old field 10 is the command";
    EXPECT_EQ(bin.GetFieldString(TREEITEM_FEEDADDRESS, 0), "http://old.example/rss||");
    EXPECT_EQ(bin.GetFieldString(TREEITEM_DOWNLOADDIR, 0), "Old Show");
    EXPECT_EQ(bin.GetFieldString(TREEITEM_BLOGLINESID, 0), "4711");
}

TEST_F(BinItems, Children_ByTypeAndThroughFolders)
{
    BinItem root(nullptr, RELATION_TREEITEM);
    BinItem folder(nullptr, RELATION_TREEITEM);
    folder.SetTreeItemType(TREETYPE_FOLDER);
    ChannelItem top(nullptr, RELATION_TREEITEM);
    ChannelItem nested(nullptr, RELATION_TREEITEM);
    ChannelItem hidden(nullptr, RELATION_TREEITEM);
    hidden.SetTreeItemStatus(TREEITEM_STATUS_HIDDEN, 0);
    root.AddChildTreeItem(&folder);
    root.AddChildTreeItem(&top);
    root.AddChildTreeItem(&hidden);
    root.AddChildTreeItem(&root);
    folder.AddChildTreeItem(&nested);
    folder.AddChildTreeItem(&root);

    QList<TreeItem*> channels;
    root.GetChildrenTreeItems(&channels, TREETYPE_CHANNEL, 0);
    EXPECT_EQ(channels, QList<TreeItem*> { &top });
    channels.clear();
    root.GetChildrenTreeItems(&channels, TREETYPE_CHANNEL, 1);
    EXPECT_EQ(channels.size(), 2);
    EXPECT_TRUE(channels.contains(&nested));
    QList<TreeItem*> all;
    root.GetChildrenTreeItems(&all, -1, 0);
    EXPECT_EQ(all.size(), 2);
    root.RemoveChildTreeItem(&top);
    all.clear();
    root.GetChildrenTreeItems(&all, -1, 0);
    EXPECT_EQ(all, QList<TreeItem*> { &folder });
}

TEST_F(BinItems, Dates_OnlyLaterOnesReplace)
{
    BinItem bin(nullptr, RELATION_TREEITEM);
    bin.UpdateLastPublicationDateTime(OleDateTime::Invalid());
    EXPECT_FALSE(bin.GetLastPublishedOleDateTime().IsValid());
    bin.UpdateLastPublicationDateTime(OleDateTime(2008, 1, 2, 3, 4, 5));
    bin.UpdateLastPublicationDateTime(OleDateTime(2007, 1, 2, 3, 4, 5));
    EXPECT_EQ(bin.GetLastPublishedOleDateTime(), OleDateTime(2008, 1, 2, 3, 4, 5));
    bin.UpdateLastReceivedDateTime(OleDateTime(2009, 1, 2, 3, 4, 5));
    EXPECT_EQ(bin.GetLastReceivedOleDateTime(), OleDateTime(2009, 1, 2, 3, 4, 5));
}

TEST_F(BinItems, ContextMenu_PlainBin_TrashBin_DownloadedEpisodes)
{
    BinItem bin(nullptr, RELATION_TREEITEM);
    bin.SetGUID(QStringLiteral("R7_G12"));
    CLumvioMenu menu;
    bin.BuildContextMenu(&menu, 0);
    QStringList expected = {
        "Open|29834",
        "New Folder ...      |29200",
        "-",
        "Synchronize under   |29121",
        "Move|29216",
        "Delete|29118",
    };
    expected += InsideCommandRows(QStringLiteral("Run Post Sweeper under|29165"));
    expected += { "-", "Properties           |29209" };
    EXPECT_EQ(MenuRows(&menu), expected);

    BinItem trash(nullptr, RELATION_TREEITEM);
    trash.SetGUID(QStringLiteral("R7_G2"));
    CLumvioMenu trashMenu;
    trash.BuildContextMenu(&trashMenu, 0);
    const QStringList trashRows
        = { "Open|29834", "New Folder ...      |29200", "-", "Clear Trashbin          |29117",
              "Move|29216", "Delete|29118", "-", "Properties           |29209" };
    EXPECT_EQ(MenuRows(&trashMenu), trashRows);

    BinItem downloaded(nullptr, RELATION_TREEITEM);
    downloaded.SetGUID(QStringLiteral("R7_G5"));
    CLumvioMenu downloadedMenu;
    downloaded.BuildContextMenu(&downloadedMenu, 0);
    const QStringList rows = MenuRows(&downloadedMenu);
    EXPECT_FALSE(rows.contains(QStringLiteral("Synchronize under   |29121")));
    EXPECT_TRUE(rows.contains(QStringLiteral("  Download all episodes inside|29124 (grey)")));
    EXPECT_TRUE(rows.contains(QStringLiteral("  Add all to the download list|29125 (grey)")));
}

TEST_F(BinItems, ContextMenu_MyIPodWithSupportOn)
{
    BinItem myIPod(nullptr, RELATION_TREEITEM);
    myIPod.SetGUID(QStringLiteral("R7_G8"));
    Preferences::SetCurrentPreferencesBoolValue(Setting::IPodSupportActive, 1);
    CLumvioMenu menu;
    myIPod.BuildContextMenu(&menu, 0);
    const QStringList expected = { "Synch Playlists|29990", "New Playlist|29223", "-",
        "Update iPod|29994", "Disable iPod Support|29161" };
    EXPECT_EQ(MenuRows(&menu), expected);

    Preferences::SetCurrentPreferencesBoolValue(Setting::IPodSupportActive, 0);
    CLumvioMenu off;
    myIPod.BuildContextMenu(&off, 0);
    EXPECT_EQ(MenuRows(&off).first(), "Open|29834");
}

TEST_F(BinItems, OpenAndMenu_GoToTheFrameManagerAndThePanelsWindow)
{
    RecordingController* frame = AddController(RCID_FRAME_MANAGER, { CMD_FRAME_OPEN_NODE });
    BinItem bin(nullptr, RELATION_TREEITEM);
    EXPECT_EQ(bin.OpenFocusable(), 0);
    ASSERT_EQ(frame->m_aCommands.size(), 1);
    EXPECT_EQ(frame->m_aCommands[0].m_pRecord, &bin);

    TestPanel windowless(nullptr);
    EXPECT_EQ(bin.OpenFocusableProperties(QPoint(5, 5), &windowless, 0, 0), 0);

    RecordingWindow window;
    TestPanel panel(&window);
    QStringList shown;
    CLumvioMenu::SetChooser([&shown](CLumvioMenu* menu) {
        shown = MenuRows(menu);
        return CMD_SUBS_DELETE_TREE_ITEMS;
    });
    EXPECT_EQ(bin.OpenFocusableProperties(QPoint(5, 5), &panel, 0, 0), 1);
    EXPECT_EQ(shown.first(), "Open|29834");
    QCoreApplication::processEvents();
    EXPECT_EQ(window.m_aCommands, QList<int> { CMD_SUBS_DELETE_TREE_ITEMS });
}
