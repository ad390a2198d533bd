#include "posts/PostsTestSupport.h"

#include "framework/FocusableLink.h"
#include "posts/PostConstants.h"
#include "posts/SearchCtrl.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <cmath>

namespace {
// The frame manager as the search meets it: it takes the search's answer and keeps what
// it carries, with the targets' GUIDs in the order given.
class StandInFrame : public ResourceController {
public:
    struct Answer {
        int m_nExamined = 0;
        QString m_sWords;
        QStringList m_aGUIDs;
        double m_dProgress = 0;
        int m_bSearching = 0;
    };

    StandInFrame()
    {
        SetResourceControllerID(RCID_FRAME_MANAGER);
        SetLoaded(1);
    }
    int InterpretGUICommand(PANELVIEWMESSAGE* message, int*) override
    {
        if (message->m_nCommand != CMD_SHOW_SEARCH_RESULTS)
            return 0;
        Answer answer { message->m_nParam, message->m_sFirstText, {},
            SearchCtrl::m_dSearchProgressLevel, SearchCtrl::IsSearching() };
        for (Focusable* link : std::as_const(message->m_aSelection)) {
            EXPECT_EQ(link->GetFocusableRelation(), RELATION_LINK);
            answer.m_aGUIDs.append(link->GetGUID());
        }
        m_aAnswers.append(answer);
        return 1;
    }

    QList<Answer> m_aAnswers;
};

// Runs a handler every time the GUI thread's messages are pumped: it posts itself again
// from each run, so each pump sees it once.
class PumpProbe : public QObject {
public:
    explicit PumpProbe(std::function<void()> handler)
        : m_fnHandler(std::move(handler))
    {
        Post();
    }
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        if (m_bActive) {
            m_fnHandler();
            Post();
        }
        return true;
    }
    void Stop() { m_bActive = false; }

private:
    void Post() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }

    std::function<void()> m_fnHandler;
    bool m_bActive = true;
};

struct Post {
    const char* m_szGUID;
    const char* m_szTitle;
    const char* m_szDescription;
    int m_iDay;
};
} // namespace

class Search : public PostsTest {
protected:
    void SetUp() override
    {
        PostsTest::SetUp();
        m_pSearch = SearchCtrl::Start();
        m_pFrame = new StandInFrame;
        GlobalResourceCtrl::RegisterResourceCtrl(m_pFrame);
    }
    void TearDown() override
    {
        m_pSearch->CloseResourceCtrl();
        GlobalResourceCtrl::DeRegisterResourceCtrl(m_pFrame);
        m_pFrame->Release();
        PostsTest::TearDown();
    }

    // A channel with a store of these posts (an episode each, published on that day of
    // May 2007).
    void Channel(int id, std::initializer_list<Post> posts)
    {
        Fill(MakeChannel(id)->GetPostCtrl(0), posts);
    }
    void TrashBin(std::initializer_list<Post> posts)
    {
        Fill(MakeBin(BIN_TRASH)->GetPostCtrl(0), posts);
    }
    void Fill(PostCtrl* store, std::initializer_list<Post> posts)
    {
        QList<Focusable*> records;
        for (const Post& post : posts) {
            PodcastItem* episode = NewEpisode(QString::fromLatin1(post.m_szGUID), 2);
            episode->SetValueStr(PODCAST_TITLE, QString::fromUtf8(post.m_szTitle), 1);
            episode->SetValueStr(PODCAST_DESC, QString::fromUtf8(post.m_szDescription), 1);
            episode->SetValueDate(
                FIELD_PUBLICATIONDATE, OleDateTime(2007, 5, post.m_iDay, 12, 0, 0), 1);
            records.append(episode);
        }
        EXPECT_TRUE(Insert(store, records));
    }
    // As the program starts again: the items are made anew and their stores read the
    // posts back from their files. Answers the stores in the order of the items.
    QList<PostCtrl*> Restart()
    {
        QList<QPair<int, bool>> items;
        for (BinItem* bin : std::as_const(m_aBins))
            items.append({ bin->GetFocusableID(), dynamic_cast<ChannelItem*>(bin) != nullptr });
        while (!m_aBins.isEmpty())
            Drop(m_aBins.first());
        ForgetStoreFiles();
        for (const auto& [id, channel] : std::as_const(items)) {
            BinItem* item = channel ? MakeChannel(id) : MakeBin(id);
            PostCtrl* store = item->GetPostCtrl(0);
            store->LoadResources(QString());
            m_aStores.append(store);
        }
        return m_aStores;
    }

    // Gives the post a new title, writes it and lets it go, so that it is only in the
    // file again.
    static void Retitle(PostCtrl* store, const QString& guid, const QString& title)
    {
        for (Focusable* record : store->GetFocusables()) {
            if (record->GetGUID() != guid)
                continue;
            ASSERT_TRUE(record->LoadFocusable(nullptr, 1));
            record->SetValueStr(PODCAST_TITLE, title, 1);
            ASSERT_TRUE(record->SaveFocusable());
            int holders = 0;
            while (record->Release(nullptr) == 0 && holders < 100)
                ++holders;
            for (int i = 0; i < holders; ++i)
                record->Reserve();
            EXPECT_FALSE(record->IsFullyLoaded(0));
        }
    }

    // Runs a search as the home page sends it; the answer it gave, when it gave one.
    std::optional<StandInFrame::Answer> Find(const QString& words)
    {
        const qsizetype before = m_pFrame->m_aAnswers.size();
        PANELVIEWMESSAGE command;
        command.m_nCommand = RC_COMMAND_SEARCH;
        command.m_sFirstText = words;
        EXPECT_TRUE(GlobalResourceCtrl::InterpretGUICommand(&command, nullptr));
        EXPECT_EQ(SearchCtrl::IsSearching(), 0);
        EXPECT_EQ(SearchCtrl::m_dSearchProgressLevel, 0.0);
        if (m_pFrame->m_aAnswers.size() == before)
            return std::nullopt;
        EXPECT_EQ(m_pFrame->m_aAnswers.size(), before + 1);
        return m_pFrame->m_aAnswers.last();
    }
    QStringList Found(const QString& words)
    {
        const auto answer = Find(words);
        return answer ? answer->m_aGUIDs : QStringList { QStringLiteral("no answer") };
    }

    // Each case's keywords find its posts (in any order), in memory and then, after a
    // restart, from the stored bytes.
    template <typename Cases> void ExpectFoundInMemoryAndStored(const Cases& cases)
    {
        for (const bool stored : { false, true }) {
            if (stored)
                Restart();
            for (const auto& c : cases) {
                SCOPED_TRACE(c.m_sWords.toStdString() + (stored ? " stored" : " in memory"));
                QStringList found = Found(c.m_sWords);
                QStringList expected = c.m_aFound;
                found.sort();
                expected.sort();
                EXPECT_EQ(found, expected);
            }
        }
    }

    // The holds on every record of the stores: counted by letting go of them one by one
    // after a hold of the probe's own, then taken again.
    QMap<QString, int> Holds()
    {
        QMap<QString, int> holds;
        for (PostCtrl* store : std::as_const(m_aStores)) {
            if (store->IsResourceCtrlClosed())
                continue;
            for (Focusable* record : store->GetFocusables()) {
                record->LoadFocusable(nullptr, 1);
                int count = 0;
                while (record->Release(nullptr) == 0 && count < 100)
                    ++count;
                for (int i = 0; i < count; ++i)
                    record->Reserve();
                holds.insert(record->GetGUID(), count);
            }
        }
        return holds;
    }

    SearchCtrl* m_pSearch = nullptr;
    StandInFrame* m_pFrame = nullptr;
    QList<PostCtrl*> m_aStores;
};

TEST_F(Search, Keywords_SplitAtBlanksAndCommas)
{
    Channel(100,
        { { "a", "Apple pie", "", 1 }, { "b", "Banana bread", "", 2 },
            { "c", "Cherry cake", "", 3 } });
    const struct {
        const char* m_szWords;
        QStringList m_aFound;
        int m_nExamined;
    } cases[] = {
        { "apple banana", { "b", "a" }, 3 + 1 },
        { "apple, banana", { "b", "a" }, 3 + 1 },
        { ",apple,,banana ,", { "b", "a" }, 3 + 1 },
        { "  ,, , ", {}, 0 },
        { "", {}, 0 },
        { "durian", {}, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szWords);
        const auto answer = Find(QString::fromLatin1(c.m_szWords));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->m_aGUIDs, c.m_aFound);
        EXPECT_EQ(answer->m_nExamined, c.m_nExamined);
        EXPECT_EQ(answer->m_sWords, QString::fromLatin1(c.m_szWords));
    }
}

TEST_F(Search, Keywords_MatchInsideWordsOfAnyTextField_WhateverTheCase)
{
    Channel(100,
        { { "title", "The ALPHABET show", "", 1 }, { "body", "", "all about Alphas", 2 },
            { "other", "Beta", "gamma caf\u00e9", 3 } });
    EXPECT_EQ(Found(QStringLiteral("alpha")), (QStringList { "body", "title" }));
    EXPECT_EQ(Found(QStringLiteral("PHA")), (QStringList { "body", "title" }));
    EXPECT_EQ(Found(QStringLiteral("CAF\u00c9")), QStringList { "other" });
}

TEST_F(Search, Results_NewestFirst_EachOnceAcrossKeywordsAndStores)
{
    Channel(100, { { "old", "news one", "", 1 }, { "both", "news two", "weather", 20 } });
    Channel(101, { { "mid", "weather", "", 10 }, { "new", "", "news", 28 } });
    const auto answer = Find(QStringLiteral("news weather"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->m_aGUIDs, (QStringList { "new", "both", "mid", "old" }));
    // The second pass counts only what it did not find before.
    EXPECT_EQ(answer->m_nExamined, 4 + 0);
    EXPECT_EQ(answer->m_dProgress, 100.0);
    EXPECT_EQ(answer->m_bSearching, 1);
}

// Posts only in their files are sorted by the dates stored with them, and a date that a
// post holds in memory comes before the one in its file.
TEST_F(Search, Results_StoredPostsByTheirDates_OneInMemoryFirst)
{
    Channel(100, { { "old", "news one", "", 1 }, { "both", "news two", "weather", 20 } });
    Channel(101, { { "mid", "weather", "", 10 }, { "new", "", "news", 28 } });
    const QList<PostCtrl*> stores = Restart();
    EXPECT_EQ(Found(QStringLiteral("news weather")), (QStringList { "new", "both", "mid", "old" }));
    for (Focusable* record : stores[0]->GetFocusables()) {
        if (record->GetGUID() == QStringLiteral("old"))
            record->SetValueDate(FIELD_PUBLICATIONDATE, OleDateTime(2007, 5, 15, 12, 0, 0), 1);
    }
    EXPECT_EQ(Found(QStringLiteral("news weather")), (QStringList { "new", "both", "old", "mid" }));
}

TEST_F(Search, TrashBin_SearchedOnlyWithItsSetting)
{
    Channel(100, { { "kept", "lost and found", "", 1 } });
    TrashBin({ { "trashed", "found in the trash", "", 2 } });
    Restart();
    EXPECT_EQ(Found(QStringLiteral("found")), QStringList { "kept" });
    Preferences::SetCurrentPreferencesBoolValue(Setting::SearchInTrashbin, 1);
    EXPECT_EQ(Found(QStringLiteral("found")), (QStringList { "trashed", "kept" }));
}

TEST_F(Search, Indexers_TheFirstStoreUnderAKeyKeepsIt)
{
    Channel(100, { { "first", "shared word", "", 1 } });
    Channel(101, { { "second", "shared word", "", 2 } });
    const QList<PostCtrl*> stores = Restart();
    PostCtrl* first = stores[0];
    PostCtrl* second = stores[1];
    SearchCtrl::UnRegisterIndexer(second->GetIndexerID());
    SearchCtrl::RegisterIndexer(first->GetIndexerID(), second);
    EXPECT_EQ(Found(QStringLiteral("shared")), QStringList { "first" });
    SearchCtrl::RegisterIndexer(second->GetIndexerID(), second);
    EXPECT_EQ(Found(QStringLiteral("shared")), (QStringList { "second", "first" }));
}

TEST_F(Search, Progress_ReadInThePump_RisesByKeywordAndStore)
{
    Channel(100, { { "a", "one two three", "", 1 } });
    Channel(101, { { "b", "one", "", 2 } });
    QList<double> readings;
    PumpProbe probe([&readings] {
        if (SearchCtrl::IsSearching()
            && (readings.isEmpty() || readings.last() != SearchCtrl::m_dSearchProgressLevel))
            readings.append(SearchCtrl::m_dSearchProgressLevel);
    });
    const auto answer = Find(QStringLiteral("one two three"));
    probe.Stop();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->m_dProgress, 100.0);
    const double sixth = 100.0 / 3 / 2;
    const QList<double> expected = { 0, sixth, 33, 33 + sixth, 66, 66 + sixth };
    ASSERT_EQ(readings.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(readings[i], expected[i], 1e-9) << i;
}

TEST_F(Search, Holds_EveryRecordLetGoAfterTheSearch)
{
    Channel(
        100, { { "a", "match", "", 1 }, { "b", "match match", "", 2 }, { "c", "other", "", 3 } });
    Channel(101, { { "d", "match", "", 4 } });
    Restart();
    QMap<QString, int> holds = Holds();
    ASSERT_EQ(Found(QStringLiteral("match other,match")).size(), 4);
    EXPECT_EQ(Holds(), holds);
    // A post deleted after it was found is freed in the end (LeakSanitizer watches).
    EXPECT_EQ(m_aStores[0]->DeletePost(QStringLiteral("a")), 1);
    holds.remove(QStringLiteral("a"));
    EXPECT_EQ(Found(QStringLiteral("match")), (QStringList { "d", "b" }));
    EXPECT_EQ(Holds(), holds);
}

TEST_F(Search, Abort_InThePump_SendsNothing)
{
    Channel(100, { { "a", "match", "", 1 } });
    Channel(101, { { "b", "match", "", 2 } });
    Restart();
    const QMap<QString, int> holds = Holds();
    int runs = 0;
    PumpProbe probe([&runs] {
        if (SearchCtrl::IsSearching() && ++runs == 2)
            SearchCtrl::AbortSearch();
    });
    EXPECT_FALSE(Find(QStringLiteral("match")));
    probe.Stop();
    EXPECT_EQ(Holds(), holds);
    EXPECT_EQ(m_pSearch->GetFocusables().size(), 0);
    // The next search runs afresh.
    EXPECT_EQ(Found(QStringLiteral("match")), (QStringList { "b", "a" }));
}

TEST_F(Search, Nested_TheNewerSearchAnswersAlone)
{
    Channel(100, { { "a", "apple", "", 1 } });
    Channel(101, { { "b", "banana", "", 2 } });
    Restart();
    const QMap<QString, int> holds = Holds();
    bool started = false;
    int searchingAfterInner = -1;
    PumpProbe probe([&] {
        if (!SearchCtrl::IsSearching() || started)
            return;
        started = true;
        // The home page aborts the running search before it sends a new one.
        SearchCtrl::AbortSearch();
        PANELVIEWMESSAGE inner;
        inner.m_nCommand = RC_COMMAND_SEARCH;
        inner.m_sFirstText = QStringLiteral("banana");
        GlobalResourceCtrl::InterpretGUICommand(&inner, nullptr);
        searchingAfterInner = SearchCtrl::IsSearching();
    });
    PANELVIEWMESSAGE outer;
    outer.m_nCommand = RC_COMMAND_SEARCH;
    outer.m_sFirstText = QStringLiteral("apple");
    GlobalResourceCtrl::InterpretGUICommand(&outer, nullptr);
    probe.Stop();
    ASSERT_TRUE(started);
    ASSERT_EQ(m_pFrame->m_aAnswers.size(), 1);
    EXPECT_EQ(m_pFrame->m_aAnswers[0].m_sWords, QStringLiteral("banana"));
    EXPECT_EQ(m_pFrame->m_aAnswers[0].m_aGUIDs, QStringList { "b" });
    EXPECT_EQ(searchingAfterInner, 1);
    EXPECT_EQ(SearchCtrl::IsSearching(), 0);
    EXPECT_EQ(SearchCtrl::m_dSearchProgressLevel, 0.0);
    EXPECT_EQ(Holds(), holds);
}

TEST_F(Search, ChannelDeletedInThePump_IsSkipped)
{
    Channel(100, { { "a", "match", "", 1 } });
    Channel(101, { { "b", "match", "", 2 } });
    Channel(102, { { "c", "match", "", 3 } });
    PostCtrl* store = Restart()[1];
    BinItem* doomed = m_aBins[1];
    m_aStores.removeAll(store);
    const QMap<QString, int> holds = Holds();
    PumpProbe probe([&] {
        if (!SearchCtrl::IsSearching() || !doomed)
            return;
        // As the tree deletes a channel: its store closes, then the item goes.
        store->CloseResourceCtrl();
        Drop(std::exchange(doomed, nullptr));
    });
    const auto answer = Find(QStringLiteral("match"));
    probe.Stop();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->m_aGUIDs, (QStringList { "c", "a" }));
    EXPECT_EQ(Holds(), holds);
}

TEST_F(Search, NotRunning_StaticsDoNothing)
{
    m_pSearch->CloseResourceCtrl();
    EXPECT_EQ(SearchCtrl::IsSearching(), 0);
    SearchCtrl::AbortSearch();
    EXPECT_EQ(SearchCtrl::m_bAbortSearch, 0);
    SearchCtrl::RegisterIndexer(1, nullptr);
    m_pSearch = SearchCtrl::Start();
    EXPECT_EQ(SearchCtrl::Start(), m_pSearch);
}

// Every keyword's pass uses the whole filter, so a later pass over an unchanged store
// finds what the first found, and counts only the posts it did not find. A post edited in
// its file or added between the passes is found by the later one; one edited after the
// last pass is checked again before the answer.
TEST_F(Search, LaterPass_FindsWhatChangedInThePump)
{
    Channel(100,
        { { "a1", "alpha", "", 1 }, { "edited", "plain", "", 2 }, { "other", "plain", "", 3 } });
    Channel(101, { { "b1", "alpha", "", 4 }, { "b2", "plain", "", 5 } });
    const QList<PostCtrl*> stores = Restart();
    auto answer = Find(QStringLiteral("alpha beta"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->m_aGUIDs, (QStringList { "b1", "a1" }));
    EXPECT_EQ(answer->m_nExamined, 5 + 3);

    // A shorter title: the post keeps its slot, only the bytes there change. The post is
    // written, let go of by every holder and held again unread, so that it is only in
    // the file again.
    // The second pass starts at 50, the last store's pass ends at 75.
    bool between = false;
    bool after = false;
    PumpProbe probe([&] {
        if (!SearchCtrl::IsSearching())
            return;
        const double progress = SearchCtrl::m_dSearchProgressLevel;
        if (!between && progress >= 50) {
            between = true;
            Retitle(stores[0], QStringLiteral("edited"), QStringLiteral("beta"));
            Fill(stores[1], { { "added", "beta too", "", 6 } });
        }
        if (!after && progress >= 75) {
            after = true;
            Retitle(stores[0], QStringLiteral("a1"), QStringLiteral("gone"));
        }
    });
    answer = Find(QStringLiteral("alpha beta"));
    probe.Stop();
    ASSERT_TRUE(between && after);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->m_aGUIDs, (QStringList { "added", "b1", "edited" }));
    // The second pass counts "other", "b2" and the two posts it found first.
    EXPECT_EQ(answer->m_nExamined, 5 + 4);
}

TEST_F(Search, Memory_PostsNotFoundAreNotLeftLoaded)
{
    Channel(100, { { "hit", "match", "", 1 }, { "miss", "other", "", 2 } });
    PostCtrl* store = Restart()[0];
    ASSERT_EQ(Found(QStringLiteral("match")), QStringList { "hit" });
    for (Focusable* record : store->GetFocusables()) {
        if (record->GetGUID() == QStringLiteral("miss")) {
            EXPECT_EQ(record->IsFieldActive(PODCAST_TITLE, 0), 0);
        }
    }
}

// Posts that are not in memory are matched on their texts as their store holds them: the
// same posts are found before and after the stores read them back. That holds where a
// keyword runs from one slot of a long text into the next, and where a text holds
// characters that only lower-casing it can match, alone or at any place of a long text
// among accented letters.
TEST_F(Search, StoredTexts_FoundAsInMemory)
{
    PostCtrl* store = MakeChannel(100)->GetPostCtrl(0);
    QList<Focusable*> records;
    QList<Focusable*>* into = &records;
    const auto add = [&into](const QString& guid, const QString& title, const QString& body) {
        PodcastItem* episode = NewEpisode(guid, 2);
        episode->SetValueStr(PODCAST_TITLE, title, 1);
        episode->SetValueStr(PODCAST_DESC, body, 1);
        episode->SetValueDate(FIELD_PUBLICATIONDATE, OleDateTime(2007, 5, 1, 12, 0, 0), 1);
        into->append(episode);
    };
    // The short bodies keep the field narrower than the long ones, which go on in further
    // slots; with the needle at every fifth place, some post has it across a slot's end.
    QStringList needles;
    for (int at = 0; at < 1200; at += 5) {
        needles.append(QStringLiteral("long%1").arg(at));
        add(needles.last(), QString(),
            QString(at, u'x') + QStringLiteral("Needle") + QString(1200 - at, u'y'));
        add(QStringLiteral("short%1").arg(at), QString(), QStringLiteral("z"));
    }
    add(QStringLiteral("kelvin"), QStringLiteral("\u212Aelvin scale"), QString());
    add(QStringLiteral("dotted"), QStringLiteral("\u0130stanbul"), QString());
    add(QStringLiteral("delete"), QStringLiteral("a\u007Fb"), QString());
    add(QStringLiteral("cafe"), QStringLiteral("Caf\u00E9ine"), QStringLiteral("x"));
    add(QStringLiteral("emoji"), QStringLiteral("fun \U0001F600 Times"), QString());
    ASSERT_TRUE(Insert(store, records));
    // A store of accented texts alone, whose slots hold them whole.
    QList<Focusable*> accented;
    into = &accented;
    QStringList kelvins;
    QStringList dots;
    const QString accents = QStringLiteral("caf\u00E9 r\u00E9sum\u00E9 ").repeated(4);
    for (int at = 0; at < 40; ++at) {
        kelvins.append(QStringLiteral("k%1").arg(at));
        add(kelvins.last(), QString(),
            accents.left(at) + QStringLiteral("\u212Aelvin ") + accents.left(12));
        dots.append(QStringLiteral("d%1").arg(at));
        add(dots.last(), QString(),
            accents.left(at) + QStringLiteral("\u0130stanbul ") + accents.left(12));
    }
    ASSERT_TRUE(Insert(MakeChannel(101)->GetPostCtrl(0), accented));

    const struct {
        QString m_sWords;
        QStringList m_aFound;
    } cases[] = {
        { QStringLiteral("needle"), needles },
        { QStringLiteral("kelvin"), kelvins + QStringList { "kelvin" } },
        { QStringLiteral("istanbul"), {} },
        { QStringLiteral("STANBUL"), dots + QStringList { "dotted" } },
        { QStringLiteral("a\u007Fb"), { "delete" } },
        { QStringLiteral("ine"), { "cafe" } },
        { QStringLiteral("times"), { "emoji" } },
        { QStringLiteral("\u00E9ine"), { "cafe" } },
        { QStringLiteral("needle,kelvin"), needles + kelvins + QStringList { "kelvin" } },
    };
    ExpectFoundInMemoryAndStored(cases);
}

// The keywords are looked for in the stored bytes sixteen places at a time, and the bytes
// above ASCII checked on the way: stored posts are found as in memory whatever the
// keywords' lengths and overlaps, with the match or a character only lower-casing
// matches at any place of a text, in the blocks of a walk or the places it leaves to the
// end. The texts are all of one length, so that their slots hold them whole.
TEST_F(Search, StoredTexts_KeywordLengthsAndPlaces_FoundAsInMemory)
{
    constexpr int Length = 64;
    QList<Focusable*> records;
    const auto add = [&records](const QString& guid, int at, const QString& text) {
        PodcastItem* episode = NewEpisode(guid, 2);
        episode->SetValueStr(
            PODCAST_DESC, (QString(at, u'x') + text).leftJustified(Length, u'x', true), 1);
        episode->SetValueDate(FIELD_PUBLICATIONDATE, OleDateTime(2007, 5, 1, 12, 0, 0), 1);
        records.append(episode);
    };
    const QString tail = QStringLiteral("Qjklmnopqrst");
    QStringList kelvins;
    QStringList tails;
    QStringList accented;
    for (int at = 0; at + 8 <= Length; ++at) {
        kelvins.append(QStringLiteral("k%1").arg(at));
        add(kelvins.last(), at, QStringLiteral("\u212Aelvin"));
        accented.append(QStringLiteral("a%1").arg(at));
        add(accented.last(), at, QStringLiteral("\u00E9 Wq"));
    }
    for (int at = 0; at + tail.size() <= Length; ++at) {
        tails.append(QStringLiteral("t%1").arg(at));
        add(tails.last(), at, tail);
    }
    add(QStringLiteral("overlap"), 30, QStringLiteral("zabcabz"));
    add(QStringLiteral("sevens"), 40, QStringLiteral(" 777 "));
    add(QStringLiteral("case"), 20, QStringLiteral(" NeEdLe Case "));
    ASSERT_TRUE(Insert(MakeChannel(100)->GetPostCtrl(0), records));

    const QString longer = QStringLiteral("abcdefghijklmnopqrstuvwxyz0");
    const struct {
        QString m_sWords;
        QStringList m_aFound;
    } cases[] = {
        { QStringLiteral("kelvin"), kelvins },
        { QStringLiteral("kelvin,") + longer, kelvins },
        { QStringLiteral("qj"), tails },
        { QStringLiteral("QJKLMNOPQRST"), tails },
        { longer + QStringLiteral(",mnop"), tails },
        { QString(Length + 1, u'x') + QStringLiteral(",qrst"), tails },
        { QStringLiteral("wq,qjklmnopqrst"), accented + tails },
        { QStringLiteral("\u00E9 ") + longer, accented },
        { QStringLiteral("bcab abca"), { "overlap" } },
        { QStringLiteral("cabz,zab"), { "overlap" } },
        { QStringLiteral("777,7777"), { "sevens" } },
        { QStringLiteral("needle NEEDLE"), { "case" } },
        { QStringLiteral("edle,case"), { "case" } },
        { longer, {} },
    };
    ExpectFoundInMemoryAndStored(cases);
}

// A search takes the stored texts that the last one found free of characters only
// lower-casing matches without looking for them again, as long as nothing was written to
// their file since: a post given such a title after the first search is found by the next.
TEST_F(Search, StoredTexts_RewrittenAfterTheLastSearch_CheckedAgain)
{
    Channel(100, { { "edited", "plain title", "", 1 }, { "other", "plain", "caf\u00E9", 2 } });
    Channel(101, { { "kept", "Kelvin", "", 3 } });
    const QList<PostCtrl*> stores = Restart();
    EXPECT_EQ(Found(QStringLiteral("kelvin")), QStringList { "kept" });
    EXPECT_EQ(Found(QStringLiteral("kelvin")), QStringList { "kept" });
    Retitle(stores[0], QStringLiteral("edited"), QStringLiteral("\u212Aelvin"));
    EXPECT_EQ(Found(QStringLiteral("kelvin")), (QStringList { "kept", "edited" }));
    EXPECT_EQ(
        Found(QStringLiteral("CAF\u00C9 kelvin")), (QStringList { "kept", "other", "edited" }));
}
