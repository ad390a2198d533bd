#include "PostsTestSupport.h"

#include "posts/GUIDCacheFile.h"
#include "posts/GUIDCacheIndex.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <unistd.h>

namespace {
const QByteArray Mark("\xEF\xBB\xBF", 3);

struct ParseCase {
    const char* m_szName;
    QByteArray m_aBytes;
    int m_iCapacity;
    QStringList m_aEntries;
};

std::ostream& operator<<(std::ostream& out, const ParseCase& c)
{
    return out << c.m_szName;
}

class GUIDCacheParse : public ::testing::TestWithParam<ParseCase> { };

// -1: the file has no usable header.
const ParseCase ParseCases[] = {
    { "Written", Mark + "#100#|a|b&pipe;c|", 100, { "a", "b|c" } },
    { "NoMark", "#40#|a|b|", 40, { "a", "b" } },
    { "HeaderWithoutClosingMark", "#12|x|", 12, { "x" } },
    { "RepeatsKept", "#100#|a|a|b|", 100, { "a", "a", "b" } },
    { "CutInsideAnEntry", Mark + "#100#|abc|de", 100, { "abc", "de" } },
    { "CutInsideTheHeader", Mark + "#10", 10, {} },
    { "NegativeHeader", "#-5#|a|", -1, { "a" } },
    { "HeaderPast32Bits", "#99999999999#|a|", -1, { "a" } },
    { "HashWithoutNumberIsAnEntry", "#abc|x|", -1, { "#abc", "x" } },
    { "OnlyTheFirstTokenIsAHeader", "a|#7#|", -1, { "a", "#7#" } },
    { "EmptyTokensSkipped", "||#5#||a|||", 5, { "a" } },
    { "OnlyTheMark", Mark, -1, {} },
    { "Empty", "", -1, {} },
    { "NulBytes", QByteArray(5, '\0') + "|a|", -1, { QString(5, QChar(0)), "a" } },
    // A character cut short before a separator does not swallow the separator.
    { "CutCharacterBeforeSeparator", "#100#|ab\xE2\x82|cd|", 100, { "ab\u2080", "cd" } },
    { "Unicode", Mark + "#100#|\xD0\xBA\xD0\xBE\xD1\x82|", 100, { QString::fromUtf8("кот") } },
    // Long tokens are looked at eight bytes at a time: what lies past the first eight counts.
    { "LongTokens", "#100#|http://x/?a=1&pipe;b|http://x/?a=1&b|http://x/caf\xC3\xA9|", 100,
        { "http://x/?a=1|b", "http://x/?a=1&b", QString::fromUtf8("http://x/café") } },
};

TEST_P(GUIDCacheParse, ReadsEveryFile)
{
    const ParseCase& c = GetParam();
    const GUIDCacheFile::Content content = GUIDCacheFile::Parse(c.m_aBytes);
    EXPECT_EQ(content.m_iCapacity.value_or(-1), c.m_iCapacity);
    EXPECT_EQ(content.m_aEntries, c.m_aEntries);
}

INSTANTIATE_TEST_SUITE_P(Files, GUIDCacheParse, ::testing::ValuesIn(ParseCases),
    [](const ::testing::TestParamInfo<ParseCase>& info) {
        return std::string(info.param.m_szName);
    });
}

using GUIDCache = PostsTest;

TEST_F(GUIDCache, Rewrite_WritesTheFileByteForByte)
{
    ChannelItem* channel = MakeChannel(20);
    PostCtrl* store = channel->GetPostCtrl(0);
    EXPECT_EQ(store->DoesGUIDExist(QStringLiteral("a"), 0), 0);
    EXPECT_EQ(store->DoesGUIDExist(QStringLiteral("b|c"), 0), 0);
    EXPECT_EQ(store->DoesGUIDExist(QStringLiteral("a"), 0), 1);
    EXPECT_EQ(store->DoesGUIDExist(QString::fromUtf8("кот|x"), 0), 0);
    store->UpdateGUIDCache(0);
    const QString path = m_dir.filePath(QStringLiteral("Indeces/C20.gm"));
    EXPECT_EQ(store->GetGUIDCachePath(), path);
    EXPECT_EQ(FileBytes(path), Mark + "#100#|a|b&pipe;c|\xD0\xBA\xD0\xBE\xD1\x82&pipe;x|");
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".tmp")));
}

namespace {
// How many of the process's open files are the file at the path or one it replaced.
int OpenHandles(const QString& path)
{
    const QDir open(QStringLiteral("/proc/self/fd"));
    int count = 0;
    for (const QString& fd : open.entryList(QDir::Files | QDir::System)) {
        const QByteArray link = QFile::encodeName(open.filePath(fd));
        char target[4096];
        const ssize_t size = ::readlink(link.constData(), target, sizeof target);
        if (size > 0 && QFile::decodeName(QByteArray(target, int(size))).startsWith(path))
            ++count;
    }
    return count;
}
}

// A rewrite holds the old file open across its rename and has the handle closed on another
// thread: every one of them is closed in the end.
TEST_F(GUIDCache, Rewrites_CloseEveryReplacedFile)
{
    QDir().mkpath(m_dir.filePath(QStringLiteral("Indeces")));
    const QString path = m_dir.filePath(QStringLiteral("Indeces/C20.gm"));
    QByteArray text;
    for (int i = 0; i < 100; ++i) {
        text = "#100#|" + QByteArray::number(i) + "|";
        ASSERT_TRUE(GUIDCacheFile::Rewrite(path, text));
    }
    EXPECT_EQ(FileBytes(path), Mark + text);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".tmp")));
    int open = OpenHandles(path);
    for (int wait = 0; wait < 1000 && open > 0; ++wait) {
        QThread::msleep(10);
        open = OpenHandles(path);
    }
    EXPECT_EQ(open, 0);

    // A temporary file left by a rewrite cut short goes with the cache.
    WriteFile(path + QStringLiteral(".tmp"), "#100#|cut");
    GUIDCacheFile::Remove(path);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".tmp")));
}

TEST_F(GUIDCache, EmptyGUID_IsNeverEnteredNorKnown)
{
    PostCtrl* store = MakeChannel(20)->GetPostCtrl(0);
    EXPECT_EQ(store->DoesGUIDExist(QString(), 0), 0);
    EXPECT_EQ(store->DoesGUIDExist(QString(), 2), 0);
    EXPECT_TRUE(store->m_aGUIDCache.isEmpty());
    EXPECT_TRUE(store->m_mGUIDCacheStates.isEmpty());
}

TEST_F(GUIDCache, Read_CapacityRules)
{
    struct Case {
        const char* m_szName;
        QByteArray m_aFile;
        int m_iTreeType;
        int m_iCapacityBefore;
        int m_iCapacityAfter;
    };
    QByteArray entries300 = "#100#|";
    for (int i = 0; i < 300; ++i)
        entries300 += "g" + QByteArray::number(i) + "|";
    const Case cases[] = {
        { "raised to the channel minimum", "#40#|a|b|", TREETYPE_CHANNEL, 100, 100 },
        { "raised to the bulk minimum", "#40#|a|b|", TREETYPE_BULK_CHANNEL, 100, 500 },
        { "a larger header stays", "#250#|a|", TREETYPE_CHANNEL, 100, 250 },
        { "no closing mark", "#12|x|", TREETYPE_CHANNEL, 100, 100 },
        { "room above the entries", entries300, TREETYPE_CHANNEL, 100, 400 },
        { "negative header is no header", "#-5#|a|", TREETYPE_CHANNEL, 250, 250 },
        { "header past 32 bits is no header", "#99999999999#|a|", TREETYPE_CHANNEL, 250, 250 },
        { "no file", QByteArray(), TREETYPE_CHANNEL, 100, 100 },
    };
    int id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_szName);
        ChannelItem* channel = MakeChannel(++id, c.m_iTreeType);
        PostCtrl* store = channel->GetPostCtrl(0);
        if (!c.m_aFile.isNull()) {
            QDir().mkpath(m_dir.filePath(QStringLiteral("Indeces")));
            WriteFile(store->GetGUIDCachePath(), c.m_aFile);
        }
        store->m_iGUIDCacheCapacity = c.m_iCapacityBefore;
        store->LoadResources(QString());
        store->DoesGUIDExist(QStringLiteral("probe"), 0);
        EXPECT_EQ(store->m_iGUIDCacheCapacity, c.m_iCapacityAfter);
    }
}

TEST_F(GUIDCache, Read_EntriesFromTheFileAreKnownOnceEach)
{
    ChannelItem* channel = MakeChannel(20);
    PostCtrl* store = channel->GetPostCtrl(0);
    QDir().mkpath(m_dir.filePath(QStringLiteral("Indeces")));
    WriteFile(store->GetGUIDCachePath(), Mark + "#100#|a|b&pipe;c|a|x&amp;pipe;y|");
    EXPECT_EQ(store->DoesGUIDExist(QStringLiteral("b|c"), 0), 1);
    EXPECT_EQ(store->DoesGUIDExist(QStringLiteral("zz"), 0), 0);
    EXPECT_EQ(store->m_aGUIDCache, QStringList({ "a", "b|c", "x&amp;pipe;y", "zz" }));
    EXPECT_EQ(store->m_mGUIDCacheStates.value(QStringLiteral("a")), 3);
    EXPECT_EQ(store->m_mGUIDCacheStates.value(QStringLiteral("b|c")), 1);
    EXPECT_EQ(store->m_mGUIDCacheStates.value(QStringLiteral("zz")), 0);
}

TEST_F(GUIDCache, GUIDHoldingPipeOrItsEscape_SurvivesWriteAndRead)
{
    ChannelItem* channel = MakeChannel(20);
    {
        PostCtrl* store = channel->GetPostCtrl(0);
        store->DoesGUIDExist(QStringLiteral("http://x/a.mp3|123|audio/mpeg"), 0);
        store->DoesGUIDExist(QStringLiteral("odd&pipe;guid"), 0);
        store->UpdateGUIDCache(0);
    }
    ChannelItem* again = MakeChannel(21);
    PostCtrl* reader = again->GetPostCtrl(0);
    QFile::copy(channel->GetPostCtrl(0)->GetGUIDCachePath(), reader->GetGUIDCachePath());
    EXPECT_EQ(reader->DoesGUIDExist(QStringLiteral("http://x/a.mp3|123|audio/mpeg"), 0), 1);
    // The escape itself cannot be told from an escaped "|": it reads back as one.
    EXPECT_EQ(reader->DoesGUIDExist(QStringLiteral("odd|guid"), 0), 1);
}

TEST_F(GUIDCache, Rewrite_KeepsTheNewestUnseenEntriesUpToTheCapacity)
{
    PostCtrl* store = MakeChannel(20)->GetPostCtrl(0);
    QByteArray file = Mark + "#100#|";
    for (int i = 0; i < 150; ++i)
        file += "old" + QByteArray::number(i) + "|";
    QDir().mkpath(m_dir.filePath(QStringLiteral("Indeces")));
    WriteFile(store->GetGUIDCachePath(), file);
    EXPECT_EQ(store->DoesGUIDExist(QStringLiteral("old3"), 0), 1);
    EXPECT_EQ(store->DoesGUIDExist(QStringLiteral("new"), 0), 0);
    store->UpdateGUIDCache(0);

    // 150 read, one seen again: of the 149 unseen, the newest 100 stay. The seen and the
    // new entry are always written.
    QByteArray expected = Mark + "#100#|old3|";
    for (int i = 50; i < 150; ++i)
        expected += "old" + QByteArray::number(i) + "|";
    expected += "new|";
    EXPECT_EQ(FileBytes(store->GetGUIDCachePath()), expected);
    EXPECT_EQ(store->m_mGUIDCacheStates.value(QStringLiteral("new")), 1)
        << "written once, so no append writes it again";
    EXPECT_EQ(store->m_mGUIDCacheStates.value(QStringLiteral("old0")), 3)
        << "left out of the file, kept in memory";
}

TEST_F(GUIDCache, Append_WritesEachNewEntryOnce)
{
    PostCtrl* store = MakeChannel(20)->GetPostCtrl(0);
    store->DoesGUIDExist(QStringLiteral("x"), 0);
    store->DoesGUIDExist(QStringLiteral("x"), 0);
    store->DoesGUIDExist(QStringLiteral("own"), 2);
    store->UpdateGUIDCache(1);
    store->UpdateGUIDCache(1);
    store->DoesGUIDExist(QStringLiteral("y"), 0);
    store->UpdateGUIDCache(1);
    EXPECT_EQ(FileBytes(store->GetGUIDCachePath()), Mark + "x|y|");
}

// Enough entries that the index grows several times; the entries after a forgotten one
// move up in the list and must still be found with their states.
TEST_F(GUIDCache, ForgetGUIDs_NewEntriesBecomeNewAgain_OthersKeepTheirStates)
{
    PostCtrl* store = MakeChannel(20)->GetPostCtrl(0);
    constexpr int Count = 3000;
    const auto guid = [](int i) { return QStringLiteral("guid-%1").arg(i); };
    QStringList forgotten;
    const quint64 generation = store->GetGUIDCacheGeneration();
    for (int i = 0; i < Count; ++i) {
        ASSERT_EQ(store->DoesGUIDExist(guid(i), i % 2 ? 0 : 2), 0);
        if (i % 4 == 1)
            forgotten.append(guid(i));
    }
    // An entry of the store's own posts and a text never entered stay as they are.
    store->ForgetGUIDs({ guid(0), QStringLiteral("never-entered") });
    // Only a loss tells: every entry is still there.
    EXPECT_EQ(store->GetGUIDCacheGeneration(), generation);
    forgotten << guid(0) << QStringLiteral("never-entered");
    store->ForgetGUIDs(forgotten);
    EXPECT_NE(store->GetGUIDCacheGeneration(), generation);
    // Another store never shows a generation this one had.
    EXPECT_NE(MakeChannel(21)->GetPostCtrl(0)->GetGUIDCacheGeneration(), generation);

    ASSERT_EQ(store->m_aGUIDCache.size(), Count - Count / 4);
    EXPECT_EQ(store->m_aGUIDCache.mid(0, 3), QStringList({ guid(0), guid(2), guid(3) }));
    EXPECT_EQ(store->m_aGUIDCache.last(), guid(Count - 1));
    for (int i = 0; i < Count; ++i)
        EXPECT_EQ(store->m_mGUIDCacheStates.value(guid(i), -1),
            i % 4 == 1  ? -1
                : i % 2 ? 0
                        : 2)
            << i;
    EXPECT_EQ(store->DoesGUIDExist(guid(1), 0), 0);
    EXPECT_EQ(store->DoesGUIDExist(guid(3), 0), 1);
}

TEST_F(GUIDCache, Append_ToAFileCutShort_StartsWithASeparator)
{
    PostCtrl* store = MakeChannel(20)->GetPostCtrl(0);
    QDir().mkpath(m_dir.filePath(QStringLiteral("Indeces")));
    WriteFile(store->GetGUIDCachePath(), Mark + "#100#|abc|de");
    EXPECT_EQ(store->DoesGUIDExist(QStringLiteral("de"), 0), 1);
    store->DoesGUIDExist(QStringLiteral("x"), 0);
    store->UpdateGUIDCache(1);
    EXPECT_EQ(FileBytes(store->GetGUIDCachePath()), Mark + "#100#|abc|de|x|");
    const GUIDCacheFile::Content content
        = GUIDCacheFile::Parse(FileBytes(store->GetGUIDCachePath()));
    EXPECT_EQ(content.m_aEntries, QStringList({ "abc", "de", "x" }));
}

TEST_F(GUIDCache, DamagedFiles_ReadAndAreReplacedWhole)
{
    const QByteArray damaged[] = { QByteArray(4096, '\0'), Mark + "#99999999999#",
        QByteArray("\xFF\xFE\xF8\x80|\xC0", 6), QByteArray(2000, '|'), Mark.left(2) };
    int id = 20;
    for (const QByteArray& bytes : damaged) {
        PostCtrl* store = MakeChannel(++id)->GetPostCtrl(0);
        QDir().mkpath(m_dir.filePath(QStringLiteral("Indeces")));
        WriteFile(store->GetGUIDCachePath(), bytes);
        EXPECT_EQ(store->DoesGUIDExist(QStringLiteral("fresh"), 0), 0);
        store->UpdateGUIDCache(0);
        const GUIDCacheFile::Content content
            = GUIDCacheFile::Parse(FileBytes(store->GetGUIDCachePath()));
        EXPECT_EQ(content.m_iCapacity.value_or(-1), store->m_iGUIDCacheCapacity);
        EXPECT_TRUE(content.m_aEntries.contains(QStringLiteral("fresh")));
    }
}

TEST_F(GUIDCache, FailedRewrite_LeavesTheOldFile)
{
    PostCtrl* store = MakeChannel(20)->GetPostCtrl(0);
    QDir().mkpath(m_dir.filePath(QStringLiteral("Indeces")));
    WriteFile(store->GetGUIDCachePath(), Mark + "#100#|kept|");
    // A folder where the temporary file would go makes the write fail.
    QDir().mkpath(store->GetGUIDCachePath() + QStringLiteral(".tmp"));
    store->DoesGUIDExist(QStringLiteral("new"), 0);
    store->UpdateGUIDCache(0);
    EXPECT_EQ(FileBytes(store->GetGUIDCachePath()), Mark + "#100#|kept|");
    EXPECT_EQ(store->m_mGUIDCacheStates.value(QStringLiteral("new")), 0)
        << "still waiting for a write";
    store->UpdateGUIDCache(1);
    EXPECT_EQ(FileBytes(store->GetGUIDCachePath()), Mark + "#100#|kept|new|");
}

TEST_F(GUIDCache, StoreLoad_EntersItsPostsAndRewrites)
{
    ChannelItem* channel = MakeChannel(20);
    PostCtrl* store = channel->GetPostCtrl(0);
    Insert(store,
        { NewEpisode(QStringLiteral("a"), 2, QStringLiteral("feed-a")),
            NewEpisode(QStringLiteral("b"), 2, QStringLiteral("http://x/b.mp3|1|audio/mpeg")) });
    QDir().mkpath(m_dir.filePath(QStringLiteral("Indeces")));
    WriteFile(store->GetGUIDCachePath(), Mark + "#100#|deleted-long-ago|");
    Drop(channel);
    ForgetStoreFiles();

    ChannelItem* reopened = MakeChannel(20);
    PostCtrl* loaded = reopened->GetPostCtrl(0);
    loaded->LoadResources(QString());
    EXPECT_EQ(FileBytes(loaded->GetGUIDCachePath()),
        Mark + "#100#|deleted-long-ago|feed-a|http://x/b.mp3&pipe;1&pipe;audio/mpeg|");
    EXPECT_EQ(loaded->m_mGUIDCacheStates.value(QStringLiteral("feed-a")), 2);
    EXPECT_EQ(loaded->DoesGUIDExist(QStringLiteral("deleted-long-ago"), 0), 1)
        << "a post the user deleted is not new again";
}

namespace {
QByteArray Entries(const char* prefix, int from, int to)
{
    QByteArray text;
    for (int i = from; i < to; ++i)
        text += prefix + QByteArray::number(i) + '|';
    return text;
}

struct ReloadCase {
    const char* m_szName;
    int m_iTreeType;
    QByteArray m_aBefore;
    // Empty: the file is left as it was, bytes and time.
    QByteArray m_aAfter;
};
}

// The load of a store with the posts a and b ends with a rewrite that is left out only
// when the file already holds its bytes.
TEST_F(GUIDCache, StoreLoad_RewritesOnlyAFileThatWouldChange)
{
    const QByteArray posts = "feed-a|feed-b|";
    const ReloadCase cases[] = {
        { "SameEntriesInFileOrder", TREETYPE_CHANNEL, Mark + "#100#|feed-b|old|feed-a|", {} },
        { "PostMissingFromTheFile", TREETYPE_CHANNEL, Mark + "#100#|feed-a|",
            Mark + "#100#|feed-a|feed-b|" },
        // 150 entries not seen again beyond the capacity of 100: the oldest 50 go.
        { "UnseenEntriesDropped", TREETYPE_CHANNEL, Mark + "#100#|" + Entries("u", 0, 150) + posts,
            Mark + "#100#|" + Entries("u", 50, 150) + posts },
        // More entries than the header's capacity and its headroom: the capacity grows, and
        // the header says so with the next write (every load of these entries derives the
        // same capacity; see StoreLoad_CapacityRaisedByTheEntries_WrittenWithTheNextEntries).
        { "CapacityRaisedByTheEntries", TREETYPE_CHANNEL,
            Mark + "#100#|" + Entries("u", 0, 248) + posts, {} },
        // Not when the header was below the minimum as well: that file is written at once.
        { "CapacityRaisedByTheEntriesFromBelowTheMinimum", TREETYPE_CHANNEL,
            Mark + "#40#|" + Entries("u", 0, 248) + posts,
            Mark + "#350#|" + Entries("u", 0, 248) + posts },
        { "CapacityRaisedForABulkChannel", TREETYPE_BULK_CHANNEL, Mark + "#100#|" + posts,
            Mark + "#500#|" + posts },
        { "CapacityBelowTheMinimum", TREETYPE_CHANNEL, Mark + "#40#|" + posts,
            Mark + "#100#|" + posts },
        { "OlderFormWithoutHeader", TREETYPE_CHANNEL, Mark + posts, Mark + "#100#|" + posts },
        { "WithoutMark", TREETYPE_CHANNEL, "#100#|" + posts, Mark + "#100#|" + posts },
        { "CutShort", TREETYPE_CHANNEL, Mark + "#100#|feed-a|feed-b", Mark + "#100#|" + posts },
        { "RepeatedEntry", TREETYPE_CHANNEL, Mark + "#100#|feed-a|feed-a|feed-b|",
            Mark + "#100#|" + posts },
        { "HeaderWithoutClosingMark", TREETYPE_CHANNEL, Mark + "#100|" + posts,
            Mark + "#100#|" + posts },
        { "EscapeWrittenAsIs", TREETYPE_CHANNEL, Mark + "#100#|x&pipe;y|" + posts, {} },
    };
    int id = 40;
    for (const ReloadCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        ChannelItem* channel = MakeChannel(++id, c.m_iTreeType);
        Insert(channel->GetPostCtrl(0),
            { NewEpisode(QStringLiteral("a"), 2), NewEpisode(QStringLiteral("b"), 2) });
        Drop(channel);
        ForgetStoreFiles();

        ChannelItem* reopened = MakeChannel(id, c.m_iTreeType);
        PostCtrl* store = reopened->GetPostCtrl(0);
        const QString path = store->GetGUIDCachePath();
        QDir().mkpath(QFileInfo(path).path());
        WriteFile(path, c.m_aBefore);
        const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
        store->LoadResources(QString());
        if (c.m_aAfter.isEmpty()) {
            EXPECT_EQ(FileBytes(path), c.m_aBefore);
            EXPECT_EQ(QFileInfo(path).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
        } else {
            EXPECT_EQ(FileBytes(path), c.m_aAfter);
        }
        Drop(reopened);
        ForgetStoreFiles();
    }
}

// A new channel's store loads with no posts and no cache file: nothing is written (nor
// waited for) until the first entries, which go out with their header.
TEST_F(GUIDCache, StoreLoad_WithoutPostsOrFile_WritesNothingUntilTheFirstEntries)
{
    ChannelItem* channel = MakeChannel(60);
    PostCtrl* store = channel->GetPostCtrl(0);
    const QString path = store->GetGUIDCachePath();
    // A refresh asks for its first item before the store is loaded.
    EXPECT_EQ(store->HasGUID(QStringLiteral("first")), 0);
    store->LoadResources(QString());
    EXPECT_FALSE(QFileInfo::exists(path));
    store->UpdateGUIDCache(1);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(store->DoesGUIDExist(QStringLiteral("first"), 0), 0);
    store->UpdateGUIDCache(1);
    EXPECT_EQ(FileBytes(path), Mark + "#100#|first|");
    Drop(channel);
    ForgetStoreFiles();

    ChannelItem* reopened = MakeChannel(60);
    reopened->GetPostCtrl(0)->LoadResources(QString());
    EXPECT_EQ(reopened->GetPostCtrl(0)->DoesGUIDExist(QStringLiteral("first"), 0), 1);
    Drop(reopened);
    ForgetStoreFiles();
}

// A load that only raised the capacity over the header's (its entries outnumber the header
// and its headroom) leaves the file alone; the header is written with the next entries, in
// one rewrite, and each load in between knows the same capacity.
TEST_F(GUIDCache, StoreLoad_CapacityRaisedByTheEntries_WrittenWithTheNextEntries)
{
    const QByteArray posts = "feed-a|feed-b|";
    const QByteArray before = Mark + "#100#|" + Entries("u", 0, 248) + posts;
    const auto load = [this](int id) {
        ChannelItem* channel = MakeChannel(id);
        PostCtrl* store = channel->GetPostCtrl(0);
        store->LoadResources(QString());
        return std::pair(channel, store);
    };
    ChannelItem* channel = MakeChannel(30);
    Insert(channel->GetPostCtrl(0),
        { NewEpisode(QStringLiteral("a"), 2), NewEpisode(QStringLiteral("b"), 2) });
    const QString path = channel->GetPostCtrl(0)->GetGUIDCachePath();
    Drop(channel);
    ForgetStoreFiles();
    QDir().mkpath(QFileInfo(path).path());
    WriteFile(path, before);

    for (int round = 0; round < 2; ++round) {
        auto [loaded, store] = load(30);
        EXPECT_EQ(store->m_iGUIDCacheCapacity, 350);
        EXPECT_EQ(FileBytes(path), before);
        // Nothing new: nothing written.
        store->UpdateGUIDCache(1);
        EXPECT_EQ(FileBytes(path), before);
        Drop(loaded);
        ForgetStoreFiles();
    }

    auto [loaded, store] = load(30);
    EXPECT_EQ(store->DoesGUIDExist(QStringLiteral("fresh"), 0), 0);
    store->UpdateGUIDCache(1);
    EXPECT_EQ(FileBytes(path), Mark + "#350#|" + Entries("u", 0, 248) + posts + "fresh|");
    // Written once: the next entries are appended as usual.
    EXPECT_EQ(store->DoesGUIDExist(QStringLiteral("later"), 0), 0);
    store->UpdateGUIDCache(1);
    EXPECT_EQ(FileBytes(path), Mark + "#350#|" + Entries("u", 0, 248) + posts + "fresh|later|");
    Drop(loaded);
    ForgetStoreFiles();

    auto [again, reread] = load(30);
    EXPECT_EQ(reread->m_iGUIDCacheCapacity, 350);
    EXPECT_EQ(reread->DoesGUIDExist(QStringLiteral("u0"), 0), 1);
    EXPECT_EQ(reread->DoesGUIDExist(QStringLiteral("fresh"), 0), 1);
    Drop(again);
    ForgetStoreFiles();
}

// The posts by feed GUID live beside the cache entries; a key with no entry is kept aside,
// and whichever side holds it, the key finds its post until it is taken away.
TEST(GUIDCachePosts, KeysFindTheirPostsWhetherOrNotTheyAreEntries)
{
    QStringList entries;
    GUIDCacheIndex index(&entries);
    GUIDCachePosts posts(&index);
    Focusable first(RELATION_EPISODE, nullptr);
    Focusable second(RELATION_EPISODE, nullptr);
    const QString entry = QStringLiteral("entry");
    const QString aside = QStringLiteral("aside");
    index.Insert(entry, 2);
    EXPECT_TRUE(posts.isEmpty());

    posts.insert(entry, &first);
    posts.insert(aside, &second);
    EXPECT_EQ(posts.value(entry), &first);
    EXPECT_EQ(posts.value(aside), &second);
    EXPECT_FALSE(posts.contains(QStringLiteral("other")));
    EXPECT_TRUE(index.EntryOrKey(entry));
    EXPECT_TRUE(index.EntryOrKey(aside));
    EXPECT_FALSE(index.EntryOrKey(QStringLiteral("other")));

    // The aside key becomes an entry, then the first entry is forgotten: both still find
    // their posts.
    index.Insert(aside, 0);
    index.Remove({ 0 });
    EXPECT_EQ(entries, QStringList({ aside }));
    EXPECT_EQ(posts.value(entry), &first);
    EXPECT_EQ(posts.value(aside), &second);

    // Only the post a key finds is taken away with it; a new post replaces the old.
    posts.Erase(entry, &second);
    posts.Erase(aside, &first);
    EXPECT_EQ(posts.value(entry), &first);
    EXPECT_EQ(posts.value(aside), &second);
    posts.insert(aside, &first);
    EXPECT_EQ(posts.value(aside), &first);
    posts.Erase(entry, &first);
    posts.Erase(aside, &first);
    EXPECT_TRUE(posts.isEmpty());
    EXPECT_FALSE(posts.contains(entry));
    EXPECT_FALSE(posts.contains(aside));
    // Forgotten as an entry and as a key: unknown; still an entry: known without a post.
    EXPECT_FALSE(index.EntryOrKey(entry));
    EXPECT_TRUE(index.EntryOrKey(aside));
}

// A load asks for one key several times running with the entry's own text: that is found
// without hashing it again, and still at the entry's place after others were removed.
TEST(GUIDCacheIndexLookups, TextSharingAnEntry_IsFoundWhereverTheEntryStands)
{
    QStringList entries;
    GUIDCacheIndex index(&entries);
    for (const char* text : { "a", "b", "c" })
        index.Insert(QString::fromLatin1(text), 2);
    const QString b = entries.at(1);
    const QString c = entries.at(2);
    EXPECT_EQ(index.Find(b), 1);

    // The place last found now holds another entry.
    index.Remove({ 0 });
    EXPECT_EQ(index.Find(b), 0);
    EXPECT_EQ(index.Find(c), 1);
    EXPECT_EQ(index.Insert(c, 0), std::make_pair(qsizetype(1), false));
    EXPECT_EQ(index.State(1), 2) << "found, not entered again";
    EXPECT_EQ(index.Find(QStringLiteral("c")), 1);
    EXPECT_EQ(index.Find(QStringLiteral("a")), -1);
}
