/*
 * Checks how a ChannelItem packs feed address, user name and password into one text field and gets
 * them back, and how it behaves in menus, images, deletion, filtering, copying and threaded use.
 * Most tests give a channel its state through setters or by writing the raw field, then compare
 * the getters with the stored text. Field() output can be fed into ChannelWithField(), which makes
 * a round trip through a second item. Where a command or lookup must leave the channel, a
 * RecordingController registered by the fixture receives it. Several tests carry one channel
 * through successive states, so the order of their steps matters.
 */
#include "ItemsTestSupport.h"

#include "controller/ControllerCommands.h"
#include "database/RelationIds.h"
#include "feeds/ChannelDescription.h"
#include "framework/ContentFilter.h"
#include "framework/FrameworkConstants.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "platform/SecretBox.h"
#include "posts/PostCtrl.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <memory>
#include <thread>

namespace {
const QString Address = QStringLiteral("http://feed.example/rss");

// A channel read from a record whose field 11 holds the text.
std::unique_ptr<ChannelItem> ChannelWithField(const QString& field)
{
    auto channel = std::make_unique<ChannelItem>(nullptr, RELATION_TREEITEM);
    // Writes the raw text past the address and credential setters, so whatever the getters return
    // has to come out of this text.
    channel->SetValueStr(TREEITEM_FEEDADDRESS, field, 0);
    return channel;
}

// Gives the packed text, not the single parts, so a test sees exactly what the record would hold,
// including bars, escapes and the sealed password.
QString Field(ChannelItem& channel)
{
    return channel.GetFieldString(TREEITEM_FEEDADDRESS, 0);
}

// An episode held as a store holds it, for filter checks on another thread.
struct HeldEpisodeForThreads {
    HeldEpisodeForThreads()
        : m_pRecord(new PodcastItem(nullptr))
    {
        // The same 99 has to be passed to ReleaseHeader in the destructor to give this hold back.
        m_pRecord->ReserveHeader(99);
        m_pRecord->Reserve();
        // The title contains "word", which the thread test filters for, so a filter present during
        // a check has something to match.
        m_pRecord->SetValueStr(PODCAST_TITLE, QStringLiteral("a word"), 1);
        m_pRecord->SetFullyLoaded(1);
    }
    ~HeldEpisodeForThreads()
    {
        // Repeats until Release returns nonzero, so the number of references still held need not
        // be known. The header hold goes last because the pointer is still used after the loop.
        while (!m_pRecord->Release(nullptr)) { }
        m_pRecord->ReleaseHeader(99);
    }
    // Released by the destructor, so the struct must not be copied: two copies would both release
    // the same record.
    PodcastItem* m_pRecord;
};

// Episodes inserted into the channel's store, as a refresh inserts them.
QList<PodcastItem*> InsertEpisodes(ChannelItem& channel, QList<int> statuses)
{
    QList<PodcastItem*> episodes;
    _struct_RESCTRLNOTIFMSG insert;
    insert.m_iChangeKind = 1;
    for (int i = 0; i < statuses.size(); ++i) {
        auto* episode = new PodcastItem(nullptr);
        // Both identifiers come from the index: episode 0 is "ep-0" with "feed-0". They differ
        // within one call, but a second call would start at 0 again and repeat them.
        episode->SetGUID(QStringLiteral("ep-%1").arg(i));
        episode->SetValueStr(PODCAST_POSTGUID, QStringLiteral("feed-%1").arg(i), 1);
        episode->SetValueInt(FIELD_STATUS, statuses[i], 1);
        insert.m_aFocusables.append(episode);
        episodes.append(episode);
    }
    channel.GetPostCtrl(0)->InsertMsg(&insert);
    return episodes;
}
}

using Channels = ItemsTest;

TEST_F(Channels, FeedAddressField_EscapesBarsAndSealsThePassword)
{
    ChannelItem channel(nullptr, RELATION_TREEITEM);
    channel.SetChannelAuthentication(QStringLiteral("ann|b"), QStringLiteral("s3cret|x"));
    channel.SetChannelFeedAddress(QStringLiteral("http://feed.example/a|b"));

    const QString field = Field(channel);
    // The bar separates the parts, so bars inside the values must be replaced. Left as they are,
    // those in the address and the name alone would make five parts instead of three.
    const QStringList parts = field.split(u'|');
    ASSERT_EQ(parts.size(), 3) << field.toStdString();
    EXPECT_EQ(parts[0], "http://feed.example/a&8199;b");
    EXPECT_EQ(parts[1], "ann&8199;b");
    EXPECT_TRUE(SecretBox::IsProtectedForm(parts[2]));
    // Searches only for the piece before the bar, so a password that was escaped but not sealed,
    // "s3cret&8199;x", would be caught too.
    EXPECT_FALSE(field.contains(QStringLiteral("s3cret")));
    EXPECT_EQ(channel.GetChannelUserName(), "ann|b") << "the item keeps the plain name";
    EXPECT_EQ(channel.GetChannelPassword(), "s3cret|x");

    auto reread = ChannelWithField(field);
    EXPECT_EQ(reread->GetChannelFeedAddress(), "http://feed.example/a|b");
    EXPECT_EQ(reread->GetChannelUserName(), "ann|b");
    EXPECT_EQ(reread->GetChannelPassword(), "s3cret|x");
}

TEST_F(Channels, FeedAddressField_Table)
{
    // A null user skips SetChannelAuthentication, while "" calls it with an empty name. An empty
    // stored text means the address is set through the setter instead of being read.
    const struct {
        const char* name;
        QString stored;
        const char* user;
        const char* password;
        QString address;
        QString user2;
        QString password2;
        QString written;
    } cases[] = {
        { "no credentials", {}, "", "", Address, "", "", Address + "||" },
        { "empty user, password given", {}, "", "pw", Address, "", "pw", Address + "||" },
        { "bare address of an old record", Address, nullptr, nullptr, Address, "", "", Address },
        { "address with an empty pair", Address + "||", nullptr, nullptr, Address, "", "",
            Address + "||" },
        { "user without password part", Address + "|ann|", nullptr, nullptr, Address, "ann", "",
            Address + "|ann|" },
    };
    for (const auto& c : cases) {
        auto channel = ChannelWithField(c.stored);
        if (c.user)
            channel->SetChannelAuthentication(
                QString::fromLatin1(c.user), QString::fromLatin1(c.password));
        if (c.stored.isEmpty())
            channel->SetChannelFeedAddress(Address);
        EXPECT_EQ(channel->GetChannelFeedAddress(), c.address) << c.name;
        EXPECT_EQ(channel->GetChannelUserName(), c.user2) << c.name;
        EXPECT_EQ(channel->GetChannelPassword(), c.password2) << c.name;
        // Reading leaves a bare address bare, whereas the setter adds both bars. With an empty
        // user and "pw", the getter still gives "pw" but the field ends in "||": a password
        // without a name stays out of the record.
        EXPECT_EQ(Field(*channel), c.written) << c.name;
    }
}

TEST_F(Channels, ClearPasswordOfAnOlderRecord_IsUsedAndSealed)
{
    // The third part lacks the "sb1:" prefix, so it counts as clear text and is used as it stands.
    auto channel = ChannelWithField(Address + "|ann|plain-pw");
    EXPECT_EQ(channel->GetChannelPassword(), "plain-pw");
    const QString field = Field(*channel);
    EXPECT_FALSE(field.contains(QStringLiteral("plain-pw"))) << field.toStdString();
    EXPECT_TRUE(field.startsWith(Address + "|ann|sb1:"));
    EXPECT_EQ(channel->NeedToSave(), 1) << "the sealed form is to be written";
    EXPECT_EQ(ChannelWithField(field)->GetChannelPassword(), "plain-pw");
}

TEST_F(Channels, SealedPasswordOfAnotherKey_GivesNoPasswordAndStays)
{
    // Carries the prefix of the sealed form but was not sealed with the key in use, so it cannot
    // be opened.
    const QString foreign = QStringLiteral("sb1:") + QString(40, u'A');
    auto channel = ChannelWithField(Address + "|ann|" + foreign);
    EXPECT_EQ(channel->GetChannelUserName(), "ann");
    EXPECT_EQ(channel->GetChannelPassword(), "");
    // The unopened text has to survive unchanged; writing an empty part in its place would lose
    // the password for good.
    EXPECT_EQ(Field(*channel), Address + "|ann|" + foreign);

    channel->SetChannelFeedAddress(QStringLiteral("http://moved.example/rss"));
    EXPECT_EQ(Field(*channel), "http://moved.example/rss|ann|" + foreign)
        << "moving the feed keeps what it cannot open";
    // Setting credentials does replace the unopened password. With an empty password the name is
    // not written either, so the field ends in "||", although a stored "|ann|" is left alone when
    // read.
    channel->SetChannelAuthentication(QStringLiteral("ann"), QString());
    EXPECT_EQ(Field(*channel), "http://moved.example/rss||");
}

TEST_F(Channels, NewAddressBeforeAnyRead_KeepsTheCredentials)
{
    ChannelItem first(nullptr, RELATION_TREEITEM);
    first.SetChannelAuthentication(QStringLiteral("ann"), QStringLiteral("pw"));
    first.SetChannelFeedAddress(Address);
    auto channel = ChannelWithField(Field(first));
    // The first call on this channel is a setter, so it must take the name and sealed password
    // from the stored text before replacing the address. Otherwise both would be overwritten with
    // nothing.
    channel->SetChannelFeedAddress(QStringLiteral("http://moved.example/rss"));
    EXPECT_EQ(channel->GetChannelUserName(), "ann");
    EXPECT_EQ(channel->GetChannelPassword(), "pw");
    EXPECT_TRUE(Field(*channel).startsWith(QStringLiteral("http://moved.example/rss|ann|sb1:")));
}

TEST_F(Channels, WithoutAKey_ThePasswordLivesForTheRunOnly)
{
    const QString key = SecretBox::KeyFilePath();
    ChannelItem sealer(nullptr, RELATION_TREEITEM);
    sealer.SetChannelAuthentication(QStringLiteral("ann"), QStringLiteral("pw"));
    // Setting credentials above must have left a key file, since the next step moves it away.
    ASSERT_TRUE(QFile::exists(key));
    // A key file that cannot be read: a directory in its place.
    ASSERT_TRUE(QFile::rename(key, key + ".moved"));
    // A directory at this path can neither be read as a key file nor be overwritten by one.
    ASSERT_TRUE(QDir().mkpath(key));

    ChannelItem channel(nullptr, RELATION_TREEITEM);
    channel.SetChannelAuthentication(QStringLiteral("ann"), QStringLiteral("pw"));
    channel.SetChannelFeedAddress(Address);
    // Without a key the password is left out rather than written in clear; the name is still
    // stored, and the item itself goes on giving "pw".
    EXPECT_EQ(Field(channel), Address + "|ann|");
    EXPECT_EQ(channel.GetChannelPassword(), "pw");

    // QFile::rename does not replace an existing target, so the directory has to go before the key
    // file can move back.
    ASSERT_TRUE(QDir(key).removeRecursively());
    ASSERT_TRUE(QFile::rename(key + ".moved", key));
}

TEST_F(Channels, SyncCycle_RaisedTo15_ZeroStays)
{
    const struct {
        const char* stored;
        int read;
        const char* after;
    } cases[] = {
        { "5", 15, "15" },
        { "0", 0, "0" },
        { "30", 30, "30" },
        { "-3", -3, "-3" },
        { "abc", 0, "abc" },
        { "", 0, "" },
    };
    for (const auto& c : cases) {
        ChannelItem channel(nullptr, RELATION_TREEITEM);
        channel.SetValueStr(TREEITEM_SYNCCYCLE, QString::fromLatin1(c.stored), 0);
        // The number is read before the text: "5" comes back as 15 and the field then holds "15",
        // while "abc" reads as 0 and keeps its text. Zero and negative values are not raised.
        EXPECT_EQ(channel.GetSyncCycle(), c.read) << c.stored;
        EXPECT_EQ(channel.GetFieldString(TREEITEM_SYNCCYCLE, 0), c.after) << c.stored;
    }
    ChannelItem channel(nullptr, RELATION_TREEITEM);
    // The setter keeps the same lower bound, so 1 is stored as 15, and 0 is exempt here too.
    channel.SetSyncCycle(1);
    EXPECT_EQ(channel.GetFieldString(TREEITEM_SYNCCYCLE, 0), "15");
    channel.SetSyncCycle(0);
    EXPECT_EQ(channel.GetSyncCycle(), 0);
}

TEST_F(Channels, Images_ByUpdateErrorStatusAndNewPosts)
{
    // One channel runs through all the states, so each expected image depends on the steps before
    // it. The two new unread posts stay counted until the highlights are fetched near the end.
    ChannelItem channel(nullptr, RELATION_TREEITEM);
    channel.SetGUID(QStringLiteral("R7_G21"));
    EXPECT_EQ(channel.GetFocusableImage(), 1);
    EXPECT_EQ(channel.GetTreeItemTypeName(), "channel");

    InsertEpisodes(channel, { FOCUSABLE_STATUS_UNREAD, FOCUSABLE_STATUS_UNREAD });
    EXPECT_EQ(channel.GetNewlyInsertedUnreadPostCount(), 2);
    EXPECT_EQ(channel.GetFocusableImage(), 2);
    channel.SetValueInt(FIELD_STATUS, CHANNEL_STATUS_TEXT_ONLY, 1);
    EXPECT_EQ(channel.GetFocusableImage(), 8);
    // The type icon ignores new posts: 7 here where the image is 8, and 21 further down where the
    // image is 22.
    EXPECT_EQ(channel.GetTreeItemTypeIcon(), 7);
    channel.SetUpdateUnderWay(1);
    EXPECT_EQ(channel.GetFocusableImage(), 20);
    // The flag is cleared before the error is set, so the test does not settle which image wins
    // when both hold.
    channel.SetUpdateUnderWay(0);
    channel.SetChannelErrorState(CHANNEL_ERROR_HTML_PAGE, 0);
    EXPECT_EQ(channel.GetFocusableImage(), 25);
    // The first argument names the marks to set and the second those to clear.
    channel.SetChannelErrorState(0, CHANNEL_ERROR_ANY);
    channel.SetValueInt(FIELD_STATUS, CHANNEL_STATUS_BLOGLINES, 1);
    EXPECT_EQ(channel.GetFocusableImage(), 22);
    EXPECT_EQ(channel.GetTreeItemTypeIcon(), 21);
    EXPECT_EQ(channel.GetTreeItemTypeName(), "bloglines channel");

    QList<Focusable*> highlights;
    // Fetching the highlights ends the posts' time as new, so the image falls from 22 to 21.
    channel.GetPostsInHighlights(&highlights, 1);
    // The list comes with references that the caller has to give back.
    for (Focusable* record : std::as_const(highlights))
        record->Release(nullptr);
    EXPECT_EQ(channel.GetFocusableImage(), 21);
}

TEST_F(Channels, Menu_SynchOrCancel_HomepageOnlyWithALink_Greying)
{
    ChannelItem channel(nullptr, RELATION_TREEITEM);
    CLumvioMenu menu;
    channel.BuildContextMenu(&menu, 0);
    QStringList expected = {
        "Open|29834",
        "New Folder ...      |29200",
        "-",
        "Synchronize|29121",
        "Move                |29216",
        "Delete|29118",
    };
    // The shared rows end inside the submenu "More Commands ...", so the next two rows, still
    // indented by two blanks, belong to that submenu. The unindented "-" returns to the top level.
    expected += InsideCommandRows(QStringLiteral("Run Post Sweeper inside|29151"));
    expected += { "  -", "  Open homepage of this feed|29179 (grey)", "-",
        "Properties               |29209" };
    EXPECT_EQ(MenuRows(&menu), expected);

    // The channel keeps this very object, not a copy: the link set later through the pointer shows
    // up in the next menu. A description without a link leaves the homepage entry grey, just as
    // having none does.
    auto* description = new ChannelDescription();
    channel.SetChannelDescription(description);
    CLumvioMenu noLink;
    channel.BuildContextMenu(&noLink, 0);
    EXPECT_TRUE(
        MenuRows(&noLink).contains(QStringLiteral("  Open homepage of this feed|29179 (grey)")));
    description->SetChannelLink(QStringLiteral("http://show.example/"));
    channel.SetUpdateUnderWay(1);
    CLumvioMenu linked;
    // Compared with the first menu, the link, the refresh under way and the last argument have all
    // changed, so a failing row may stem from any of the three.
    channel.BuildContextMenu(&linked, 1);
    const QStringList rows = MenuRows(&linked);
    for (const char* row :
        { "Open|29834 (grey)", "Cancel Synch|29102", "Move                |29216 (grey)",
            "  Open homepage of this feed|29179", "Properties               |29209 (grey)" })
        EXPECT_TRUE(rows.contains(QString::fromLatin1(row))) << row;
}

TEST_F(Channels, Delete_AsksAboutTheDownloadedEpisodesFiles)
{
    // The controller records just the commands it accepts, so the length of its list is the number
    // of questions asked.
    RecordingController* dialogs = AddController(RCID_DIALOGS, { CMD_DLG_CONFIRM_DELETE_FILES });
    ChannelItem channel(nullptr, RELATION_TREEITEM);
    channel.SetGUID(QStringLiteral("R7_G22"));
    const QList<PodcastItem*> episodes = InsertEpisodes(channel,
        { FOCUSABLE_STATUS_DOWNLOADED, 0, FOCUSABLE_STATUS_DOWNLOADED | FOCUSABLE_STATUS_READ });

    EXPECT_EQ(channel.DeleteFocusable(), 0) << "a record never stored is not deleted";
    EXPECT_TRUE(dialogs->m_aCommands.isEmpty()) << "no download folder, no question";

    channel.SetValueStr(TREEITEM_DOWNLOADDIR, QStringLiteral("Show"), 1);
    channel.DeleteFocusable();
    ASSERT_EQ(dialogs->m_aCommands.size(), 1);
    // The episode with status 0 is left out, and the one that is also read stays in: only the
    // downloaded flag counts. The comparison also fixes the order, which is that of insertion.
    const QList<Focusable*> expected = { episodes[0], episodes[2] };
    EXPECT_EQ(dialogs->m_aCommands[0].m_aSelection, expected);
}

TEST_F(Channels, TrashBinFiltersAreAskedFirst)
{
    // Accepts no commands; it serves only to answer the lookup of BIN_TRASH from its table.
    RecordingController* tree = AddController(RCID_SUBSCRIPTIONS);
    BinItem trash(tree, RELATION_TREEITEM);
    trash.SetGUID(QStringLiteral("R7_G2"));
    auto filter = std::make_unique<ContentFilter>();
    filter->AddFilteredStringItem(QStringLiteral("casino"), RELATION_EPISODE, PODCAST_TITLE, 0);
    trash.AddContentFilter(filter.get(), 1);
    tree->m_mByID.insert(BIN_TRASH, &trash);

    // Has no filter of its own, so a hit can come only from the trash bin.
    ChannelItem channel(tree, RELATION_TREEITEM);
    auto* post = new PodcastItem(nullptr);
    post->Reserve();
    post->SetValueStr(PODCAST_TITLE, QStringLiteral("casino night"), 1);
    post->SetFullyLoaded(1);
    EXPECT_EQ(channel.CheckPostAgainstFilters(post, 1), 1);
    // With 0 as the second argument the bin's filter is not applied, so the title that just
    // matched passes.
    EXPECT_EQ(channel.CheckPostAgainstFilters(post, 0), 0);
    post->SetValueStr(PODCAST_TITLE, QStringLiteral("news"), 1);
    EXPECT_EQ(channel.CheckPostAgainstFilters(post, 1), 0);
    post->Release(nullptr);
}

TEST_F(Channels, DatesAndLastCheck)
{
    ChannelItem channel(nullptr, RELATION_TREEITEM);
    EXPECT_FALSE(channel.GetLastCheckDateTime().IsValid());
    channel.UpdateLastCheckDate(OleDateTime(2008, 5, 6, 7, 8, 9));
    EXPECT_EQ(channel.GetLastCheckDateTime(), OleDateTime(2008, 5, 6, 7, 8, 9));
    EXPECT_EQ(channel.GetFieldDate(TREEITEM_LASTCHECK), OleDateTime(2008, 5, 6, 7, 8, 9));

    channel.UpdateLastPublicationDateTime(OleDateTime(2008, 1, 1, 0, 0, 0));
    // An older date must not move the publication date back: 2007 after 2008 leaves 2008.
    channel.UpdateLastPublicationDateTime(OleDateTime(2007, 1, 1, 0, 0, 0));
    EXPECT_EQ(channel.GetPublicationDateTime(), OleDateTime(2008, 1, 1, 0, 0, 0));
    EXPECT_EQ(channel.GetFieldDate(FIELD_PUBLICATIONDATE), OleDateTime(2008, 1, 1, 0, 0, 0));
}

// The properties sheet edits a copy and writes it back: a refresh that began, or ended,
// while the sheet was open keeps its flag and its error marks.
TEST_F(Channels, SheetCopyWrittenBack_RefreshUnderWayAndErrorMarksStayTheChannels)
{
    // With true, the channel gains the flag and an error mark after the copy is made; with false,
    // it loses both. A write-back that carried over the copy's older state would fail in either
    // direction.
    for (const bool begins : { true, false }) {
        SCOPED_TRACE(begins ? "refresh began while open" : "refresh ended while open");
        ChannelItem channel(nullptr, RELATION_TREEITEM);
        channel.SetChannelFeedAddress(Address);
        channel.SetUpdateUnderWay(begins ? 0 : 1);
        channel.SetChannelErrorState(begins ? 0 : CHANNEL_ERROR_HTML_PAGE, 0);
        ChannelItem copy(nullptr, RELATION_TREEITEM);
        copy.SetChannelItem(&channel, 0, 0);
        copy.SetChannelFeedAddress(QStringLiteral("http://edited.example/rss"));

        channel.SetUpdateUnderWay(begins ? 1 : 0);
        if (begins)
            channel.SetChannelErrorState(CHANNEL_ERROR_NOT_A_FEED, 0);
        else
            channel.SetChannelErrorState(0, CHANNEL_ERROR_ANY);
        // Only the edited address is to reach the channel here; its flag and error marks must stay
        // as set just above.
        channel.SetChannelItem(&copy, 0, 0);

        EXPECT_EQ(channel.GetChannelFeedAddress(), QStringLiteral("http://edited.example/rss"));
        EXPECT_EQ(channel.IsUpdateUnderWay(), begins ? 1 : 0);
        EXPECT_EQ(channel.GetChannelErrorState(), begins ? CHANNEL_ERROR_NOT_A_FEED : 0);
    }
}

TEST_F(Channels, CancelSync_GoesToTheDownloadController)
{
    RecordingController* downloads = AddController(RCID_DOWNLOADS, { CMD_COM_CANCEL_FEED_UPDATE });
    ChannelItem channel(nullptr, RELATION_TREEITEM);
    channel.CancelSync();
    EXPECT_EQ(channel.IsCancelRequested(), 0) << "nothing under way to cancel";
    channel.SetUpdateUnderWay(1);
    // The command went out on the first call as well, which is why two are recorded below, but the
    // cancel request is noted only while an update is under way.
    channel.CancelSync();
    EXPECT_EQ(channel.IsCancelRequested(), 1);
    ASSERT_EQ(downloads->m_aCommands.size(), 2);
    EXPECT_EQ(downloads->m_aCommands[1].m_pRecord, &channel);
}

TEST_F(Channels, AddressAndFilters_ReadOnOneThreadWhileAnotherWrites)
{
    ChannelItem channel(nullptr, RELATION_TREEITEM);
    const QString first = QStringLiteral("http://first.example/rss");
    // Differs from the first address in length and content, so a half-written value would equal
    // neither.
    const QString second = QStringLiteral("http://second.example/feed/with/a/longer/address");
    channel.SetChannelFeedAddress(first);
    // Declared before the thread starts and destroyed after the join, as is the channel the writer
    // captures by reference.
    HeldEpisodeForThreads post;
    constexpr int Rounds = 2000;
    std::atomic<bool> wrong { false };
    std::thread writer([&] {
        for (int i = 0; i < Rounds; ++i) {
            channel.SetChannelFeedAddress(i % 2 ? first : second);
            // The password is the round number, so after the last round it must be "1999", which
            // is checked after the join.
            channel.SetChannelAuthentication(QStringLiteral("ann"), QString::number(i));
            auto filter = std::make_unique<ContentFilter>();
            filter->AddFilteredStringItem(
                QStringLiteral("word"), RELATION_EPISODE, PODCAST_TITLE, 0);
            channel.AddContentFilter(filter.get(), 1);
            // Taken out before the unique_ptr destroys the filter at the end of the round, while
            // the other thread may be checking or listing filters.
            channel.RemoveContentFilter(filter.get());
        }
    });
    for (int i = 0; i < Rounds; ++i) {
        const QString address = channel.GetChannelFeedAddress();
        if (address != first && address != second)
            wrong = true;
        // The results of these three calls depend on timing and are ignored; the calls only have
        // to run safely beside the writer.
        channel.GetChannelPassword();
        channel.CheckPostAgainstFilters(post.m_pRecord, 0);
        channel.GetContentFilters();
    }
    writer.join();
    EXPECT_FALSE(wrong);
    EXPECT_EQ(channel.GetChannelPassword(), QString::number(Rounds - 1));
}
