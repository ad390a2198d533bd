/*
 * Reads feeds from files and from built strings and compares the outcome with a table or with a
 * second reading. ReadTable splits the table beside an input into rows, and CheckTable holds these
 * against the FeedReading: result, error, channel fields and items. The file-based suites take
 * their parameters from the folder contents, so a new input with its table needs no code. Further
 * tests compare reading items whole with reading them deferred, cut feeds at each length, nest
 * elements very deeply and read from several threads.
 */
#include "FeedReading.h"

#include "feeds/ChannelDescription.h"
#include "feeds/RSSContentParser.h"
#include "feeds/RssItem.h"
#include "utilities/LumtekDateTime.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>
#include <vector>

namespace {

const QString CorpusFolder = QStringLiteral(LUMVIO_TEST_DATA "/feeds/reader");

// Values in the tables: "\s" stands for a blank where one would be invisible.
QString Unescape(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept; this also keeps the step
        // to the next character inside the text.
        if (text.at(i) != u'\\' || i + 1 == text.size()) {
            out += text.at(i);
            continue;
        }
        const QChar next = text.at(++i);
        // Other characters stand for themselves, so a doubled backslash gives one, and an unknown
        // escape just loses its backslash.
        out += next == u's' ? QChar(u' ') : next == u'n' ? QChar(u'\n') : next;
    }
    return out;
}

// One line of an expectation table: a kind, up to two numbers, and the rest as value.
struct Expectation {
    QString sKind;
    // What the numbers mean depends on the kind: for a record's field the first is the record's
    // index and the second the field, for a channel's field the first is the field. Numbers a kind
    // does not have stay 0.
    int nFirst = 0;
    int nSecond = 0;
    QString sValue;
};

// Kinds not named here take one number, so "channel 4 News" checks field 4 against "News". A new
// kind with two numbers has to be added here, or its second number would end up in the value. An
// unknown kind passes through and is reported by CheckTable.
int NumberCount(const QString& kind)
{
    if (kind == u"item" || kind == u"itemlocal" || kind == u"itemdate" || kind == u"specific")
        return 2;
    if (kind == u"active")
        return 0;
    return 1;
}

QList<Expectation> ReadTable(const QString& path)
{
    QList<Expectation> table;
    for (const QString& line : ReadFixture(path).split(u'\n')) {
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        Expectation row;
        QString rest = line;
        // Takes one word off the front together with the single blank after it; further blanks
        // belong to what is left. "item 0 3 Two words" gives "item", "0" and "3" and leaves "Two
        // words".
        auto take = [&rest]() {
            const qsizetype blank = rest.indexOf(u' ');
            const QString word = blank < 0 ? rest : rest.left(blank);
            rest = blank < 0 ? QString() : rest.mid(blank + 1);
            return word;
        };
        row.sKind = take();
        const int numbers = NumberCount(row.sKind);
        if (numbers > 0)
            row.nFirst = take().toInt();
        if (numbers > 1)
            row.nSecond = take().toInt();
        // Unescaping comes after the words are taken, so a blank written as an escape is not
        // mistaken for a separator.
        row.sValue = Unescape(rest);
        table.append(row);
    }
    return table;
}

// An index past the end gives null, which CheckRecordField reports as a missing record, so a feed
// with too few items fails without an access beyond the list.
Focusable* At(const QList<Focusable*>& records, int index)
{
    return index < records.size() ? records.at(index) : nullptr;
}

void CheckRecordField(Focusable* record, const Expectation& row)
{
    // A fatal check leaves just this function, so CheckTable goes on with the next row.
    ASSERT_NE(record, nullptr) << "no record " << row.nFirst;
    if (row.sKind == u"itemlocal" || row.sKind == u"itemdate") {
        // Both kinds compare a date and not its text. They differ in the last argument of the
        // conversion, 1 for "itemlocal" and 0 for "itemdate", so the table chooses how its time is
        // taken.
        const OleDateTime expected
            = LumtekDateTime::StringToDateTime(row.sValue, row.sKind == u"itemlocal" ? 1 : 0);
        // A date mistyped in the table fails here instead of being compared as an invalid one.
        ASSERT_TRUE(expected.IsValid()) << row.sValue.toStdString();
        EXPECT_EQ(record->GetFieldDate(row.nSecond), expected);
        return;
    }
    EXPECT_EQ(record->GetFieldString(row.nSecond, 0), row.sValue);
}

void CheckTable(const FeedReading& reading, const QList<Expectation>& table)
{
    // Rows of kind "active" are gathered first and compared as one list after the loop, so order
    // and number count too. A table without such rows says nothing about that list.
    QStringList activeItems;
    bool checkActive = false;
    for (const Expectation& row : table) {
        SCOPED_TRACE(
            (row.sKind + u' ' + QString::number(row.nFirst) + u' ' + QString::number(row.nSecond))
                .toStdString());
        if (row.sKind == u"result") {
            EXPECT_EQ(reading.nResult, row.nFirst);
        } else if (row.sKind == u"error") {
            EXPECT_EQ(reading.nError, row.nFirst);
        } else if (row.sKind == u"atom") {
            EXPECT_EQ(reading.bAtom, row.nFirst);
        } else if (row.sKind == u"cut") {
            EXPECT_EQ(reading.bCut, row.nFirst != 0);
        } else if (row.sKind == u"items") {
            EXPECT_EQ(reading.aItems.size(), row.nFirst);
        } else if (row.sKind == u"channel") {
            ASSERT_TRUE(reading.pChannel);
            EXPECT_EQ(reading.pChannel->GetFieldString(row.nFirst, 0), row.sValue);
        } else if (row.sKind == u"channeldate") {
            ASSERT_TRUE(reading.pChannel);
            EXPECT_EQ(reading.pChannel->GetFieldDate(row.nFirst),
                LumtekDateTime::StringToDateTime(row.sValue, 0));
        } else if (row.sKind == u"active") {
            checkActive = true;
            activeItems.append(row.sValue);
        } else if (row.sKind == u"guid") {
            // The at() calls below need an index inside the list, so a wrong one ends the whole
            // table check here.
            ASSERT_LT(row.nFirst, reading.aItems.size());
            EXPECT_EQ(reading.aIdentityPass.at(row.nFirst), row.sValue);
            EXPECT_EQ(reading.aItems.at(row.nFirst)->GetGUID(), row.sValue);
        } else if (row.sKind == u"specific") {
            CheckRecordField(At(reading.aSpecificItems, row.nFirst), row);
        } else if (row.sKind.startsWith(u"item")) {
            // This prefix would also match "items", which is why that kind has its own branch
            // further up; "item", "itemlocal" and "itemdate" arrive here.
            CheckRecordField(At(reading.aItems, row.nFirst), row);
        } else {
            // A misspelt kind has to fail, since passing over it would drop a check without
            // notice.
            ADD_FAILURE() << "unknown table row " << row.sKind.toStdString();
        }
    }
    if (checkActive) {
        ASSERT_TRUE(reading.pChannel);
        EXPECT_TRUE(reading.pChannel->IsItemsHistoryActive());
        EXPECT_EQ(reading.pChannel->getActiveItemsList(), activeItems);
    }
    // Whatever the feed, the identity pass and the full pass agree on each post.
    for (int i = 0; i < reading.aItems.size(); ++i)
        EXPECT_EQ(reading.aIdentityPass.at(i), reading.aItems.at(i)->GetGUID()) << "item " << i;
}

// Runs when the test list is built, not inside a test. chopped(4) takes off ".xml", and the tests
// add ".xml" or ".expected" to the bare name again.
std::vector<std::string> CorpusNames()
{
    std::vector<std::string> names;
    for (const QString& file : QDir(CorpusFolder).entryList({ QStringLiteral("*.xml") }))
        names.push_back(file.chopped(4).toStdString());
    return names;
}

class FeedCorpus : public ::testing::TestWithParam<std::string> { };

TEST_P(FeedCorpus, ReadsFixtureIntoExpectedRecords)
{
    const QString base = CorpusFolder + u'/' + QString::fromStdString(GetParam());
    ASSERT_TRUE(QFile::exists(base + QStringLiteral(".expected"))) << "no table beside the fixture";
    const auto reading = FeedReading::Read(ReadFixture(base + QStringLiteral(".xml")));
    CheckTable(*reading, ReadTable(base + QStringLiteral(".expected")));
}

// Only a feed that was cut short reads as cut: whatever follows a whole feed's end tag
// (white space, comments), and whatever its root is written like, it is whole.
TEST_P(FeedCorpus, ReadsAsCutOnlyWhenItsTableSaysSo)
{
    const QString base = CorpusFolder + u'/' + QString::fromStdString(GetParam());
    const auto reading = FeedReading::Read(ReadFixture(base + QStringLiteral(".xml")));
    // A table without a "cut" row means that the feed is whole. CheckTable looks at the flag just
    // where a row asks for it, so a fixture wrongly read as cut could slip past that test but not
    // this one.
    bool cut = false;
    for (const Expectation& row : ReadTable(base + QStringLiteral(".expected")))
        cut = cut || (row.sKind == u"cut" && row.nFirst != 0);
    // Where the reading failed, with result 0, the flag is not compared.
    if (reading->nResult) {
        EXPECT_EQ(reading->bCut, cut);
    }
}

// Reading items whole only when they are read fully gives every record, and every
// failure, that reading them whole at once gives.
TEST_P(FeedCorpus, ReadsTheSameWithItemsDeferred)
{
    const QString text = ReadFixture(
        CorpusFolder + u'/' + QString::fromStdString(GetParam()) + QStringLiteral(".xml"));
    // The two readings are measured against each other and not against the table, so fixtures that
    // fail to read are covered too: they have to fail alike.
    EXPECT_EQ(FeedReading::Read(text, true)->Describe(), FeedReading::Read(text)->Describe());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FeedCorpus, ::testing::ValuesIn(CorpusNames()),
    [](const ::testing::TestParamInfo<std::string>& info) {
        // GoogleTest accepts letters, digits and underscores in these names, so "rss2-itunes"
        // becomes "rss2_itunes". Just the hyphen is replaced: a fixture with a dot or a blank in
        // its name would be refused, as would two that differ merely in "-" and "_".
        std::string name = info.param;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

} // namespace

TEST(FeedReader, DeepNesting_FailsWithoutCrash)
{
    // A reader that called itself once per level could run out of stack at this depth. The feed is
    // well formed, so it is the nesting that must end the reading, with result 0 and error 5.
    const int depth = 100000;
    const QString text = QStringLiteral("<rss><channel><item>")
        + QStringLiteral("<a>").repeated(depth) + QStringLiteral("x")
        + QStringLiteral("</a>").repeated(depth) + QStringLiteral("</item></channel></rss>");
    const auto reading = FeedReading::Read(text);
    EXPECT_EQ(reading->nResult, 0);
    EXPECT_EQ(reading->nError, 5);
}

namespace {

const QString FindingsFolder = QStringLiteral(LUMVIO_TEST_DATA "/feeds/fuzz");

// Inputs the fuzzer found (and hostile ones written for it); each has a table of what
// reading it gives beside it, "<input>.expected".
std::vector<std::string> FindingNames()
{
    std::vector<std::string> names;
    for (const QString& file : QDir(FindingsFolder).entryList(QDir::Files)) {
        // Inputs may have whatever name or extension, so a file that is not a table counts as an
        // input. A stray file in this folder therefore becomes a test and fails for want of its
        // table.
        if (!file.endsWith(QStringLiteral(".expected")))
            names.push_back(file.toStdString());
    }
    return names;
}

class FuzzFinding : public ::testing::TestWithParam<std::string> { };

TEST_P(FuzzFinding, ReadsToTheOutcomeItsTableGives)
{
    const QString path = FindingsFolder + u'/' + QString::fromStdString(GetParam());
    QFile input(path);
    ASSERT_TRUE(input.open(QIODevice::ReadOnly));
    // Taken as raw bytes because an input need not be valid UTF-8; each decoding below starts from
    // the same bytes.
    const QByteArray bytes = input.readAll();
    ASSERT_TRUE(QFile::exists(path + QStringLiteral(".expected"))) << "no table beside the input";
    CheckTable(*FeedReading::Read(QString::fromUtf8(bytes)),
        ReadTable(path + QStringLiteral(".expected")));
    // The same bytes taken as Latin-1 (an undeclared single-byte feed) end without fault.
    const auto latin1 = FeedReading::Read(QString::fromLatin1(bytes));
    // There is no table for this decoding, so the check asks no more than that the reading ends
    // with one of its two results.
    EXPECT_TRUE(latin1->nResult == 0 || latin1->nResult == 1);
    for (const QString& text : { QString::fromUtf8(bytes), QString::fromLatin1(bytes) })
        EXPECT_EQ(FeedReading::Read(text, true)->Describe(), FeedReading::Read(text)->Describe());
}

INSTANTIATE_TEST_SUITE_P(Kept, FuzzFinding, ::testing::ValuesIn(FindingNames()),
    [](const ::testing::TestParamInfo<std::string>& info) {
        std::string name = info.param;
        // Whatever is not a letter or digit becomes "_", so "a.b-c" turns into "a_b_c". The cast
        // is needed because isalnum is undefined for negative values, which a plain char above 127
        // can be.
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(uchar(c)); }, '_');
        return name;
    });

} // namespace

namespace {

struct DeferredCase {
    // Used unchanged as the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* pszName;
    QString sDocument;
};

// The plain item in front makes the given ones later items, to which deferring applies; its guid
// "first" is repeated on purpose in the case "Duplicates". The closing tags follow even a broken
// fragment, so "TruncatedTag" goes on as "</ti</channel></rss>".
QString Rss(const QString& items)
{
    return QStringLiteral("<rss version=\"2.0\"><channel><title>T</title>"
                          "<item><guid>first</guid><title>One</title></item>")
        + items + QStringLiteral("</channel></rss>");
}

// Later items (the ones deferred) that end the document, or that a reader building
// nothing could read differently from one building the tree.
const DeferredCase DeferredCases[] = {
    { "TruncatedTag", Rss(QStringLiteral("<item><guid>b</guid><title>Two</ti")) },
    { "UnclosedCData", Rss(QStringLiteral("<item><description><![CDATA[x</description></item>")) },
    { "UnclosedComment", Rss(QStringLiteral("<item><!-- x <guid>b</guid></item>")) },
    { "EndsInsideItem", Rss(QStringLiteral("<item><guid>b</guid><link>l")) },
    { "TooDeep",
        Rss(QStringLiteral("<item>") + QStringLiteral("<a>").repeated(600)
            + QStringLiteral("</a>").repeated(600) + QStringLiteral("</item>")) },
    { "TokenBudgetSpent",
        Rss(QStringLiteral("<item><guid>b</guid>") + QStringLiteral("<a/>").repeated(10001)
            + QStringLiteral("<guid>late</guid></item><item><guid>c</guid></item>")) },
    { "SectionsAndDeclarations",
        Rss(QStringLiteral("<item><?pi x?><!-- c --><guid><![CDATA[b]]></guid>text"
                           "<description><![CDATA[<p>x</p>]]></description></item>")) },
    { "NestedAndCasedNames",
        Rss(QStringLiteral("<ITEM><GUID isPermaLink=\"false\"> b </GUID><x><guid>inner</guid>"
                           "<item><guid>nested</guid></item></x></ITEM><item/>"
                           "<item><dc:guid>p</dc:guid><link>only-link</link></item>")) },
    { "BloglinesItemId",
        Rss(QStringLiteral("<item><bloglines:itemid>7</bloglines:itemid><guid>b</guid></item>"
                           "<item><guid>c</guid><itemid>8</itemid></item>")) },
    { "TitleWithMarkup", Rss(QStringLiteral("<item><title>a <b>bold</b> c</title></item>")) },
    { "UnbalancedMarkupInTexts",
        Rss(QStringLiteral("<item><guid>b</guid><description>a <p>b</description></item>"
                           "<item><guid>c</guid><description>a </b> c</description></item>"
                           "<item><guid>d</guid><description>x <i>never closed</item>"
                           "<item><media:group><media:description>in <b>a group</item>"
                           "<item><guid>e</guid><title>t <b>x</channel></item>"
                           "<item><guid>f<b>g</guid></item>")) },
    { "Duplicates",
        Rss(QStringLiteral("<item><guid>first</guid><description>other text</description>"
                           "</item><item><guid>first</guid><description>x</description></item>")) },
    { "AtomXhtml",
        QStringLiteral("<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>T</title>"
                       "<entry><id>1</id></entry><entry><id>2</id>"
                       "<content type=\"application/xhtml+xml\"><div><p>x<br/></p><id>no</id>"
                       "</div></content><summary type=\"xhtml\"><b>s</b></summary></entry>"
                       "<entry type=\"xhtml\"><id>3</id></entry></feed>") },
    { "RdfItemsAfterChannel",
        QStringLiteral("<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                       "<channel><title>T</title><items><rdf:Seq><rdf:li resource=\"a\"/>"
                       "<rdf:li resource=\"b\"/></rdf:Seq></items></channel>"
                       "<item rdf:about=\"a\"><title>A</title><link>a</link></item>"
                       "<item rdf:about=\"b\"><title>B</title><link>b</link></item></rdf:RDF>") },
};

class DeferredItems : public ::testing::TestWithParam<DeferredCase> { };

TEST_P(DeferredItems, ReadTheSameAsWholeItems)
{
    const QString& text = GetParam().sDocument;
    // No outcome is written down for these documents: whether one reads or fails, both ways have
    // to give the same description. A change that alters both alike is not noticed here.
    EXPECT_EQ(FeedReading::Read(text, true)->Describe(), FeedReading::Read(text)->Describe());
}

INSTANTIATE_TEST_SUITE_P(Documents, DeferredItems, ::testing::ValuesIn(DeferredCases),
    [](const ::testing::TestParamInfo<DeferredCase>& info) { return info.param.pszName; });

} // namespace

// Wherever a download is cut, the reading is that of the whole items before the cut:
// before the root's start tag is whole there is no document; after it the feed reads as
// cut, with exactly the items whose end tag came, each as the whole feed gives it, read
// alike with items deferred.
TEST(FeedReader, EveryCut_KeepsTheWholeItemsBeforeIt)
{
    // The Atom feed is in the list because its items and root end with other tags than those of
    // RSS, which the choices below depend on.
    for (const char* name :
        { "refresh/three-items.xml", "reader/unbalanced-markup.xml", "reader/atom10.xml" }) {
        SCOPED_TRACE(name);
        const QString text
            = ReadFixture(QStringLiteral(LUMVIO_TEST_DATA "/feeds/") + QString::fromLatin1(name));
        ASSERT_FALSE(text.isEmpty());
        const auto whole = FeedReading::Read(text);
        // The uncut feed is the measure for the cuts, so the test stops if it does not itself read
        // as whole.
        ASSERT_EQ(whole->nResult, 1);
        ASSERT_FALSE(whole->bCut);
        const QString itemEnd
            = whole->bAtom ? QStringLiteral("</entry>") : QStringLiteral("</item>");
        const QString rootEnd = whole->bAtom ? QStringLiteral("</feed>") : QStringLiteral("</rss>");
        // The length at which the root's start tag is complete. Looking for ">" from the root's
        // name onwards skips that of an XML declaration: in "<?xml?><rss><channel>" it stands at
        // index 11, so 12 characters hold the whole tag and 11 do not.
        const qsizetype rootStarted
            = text.indexOf(u'>', text.indexOf(whole->bAtom ? u"<feed" : u"<rss")) + 1;
        // The loop stays below this length, because once the root's end tag is there the feed is
        // whole, whatever follows it.
        const qsizetype documentEnd = text.lastIndexOf(rootEnd) + rootEnd.size();
        for (qsizetype length = 1; length < documentEnd; ++length) {
            SCOPED_TRACE(length);
            const QString cut = text.left(length);
            const auto reading = FeedReading::Read(cut);
            if (length < rootStarted) {
                EXPECT_EQ(reading->nResult, 0);
                EXPECT_EQ(reading->nError, 1);
                continue;
            }
            ASSERT_EQ(reading->nResult, 1);
            // A cut feed is not a failure: the result is 1, the error stays at -1, and bCut alone
            // tells that something is missing.
            EXPECT_EQ(reading->nError, -1);
            EXPECT_TRUE(reading->bCut);
            // Counting end tags gives the items that came whole; one that stops at "</ite" must be
            // left out. This holds as long as these fixtures do not have such a tag inside a
            // comment or CDATA section. The check is fatal because the loop uses the same index in
            // the whole feed's items.
            ASSERT_EQ(reading->aItems.size(), cut.count(itemEnd));
            for (int i = 0; i < reading->aItems.size(); ++i) {
                Focusable* item = reading->aItems.at(i);
                Focusable* expected = whole->aItems.at(i);
                EXPECT_EQ(item->GetGUID(), expected->GetGUID());
                // The fields are compared one by one as well as the GUID, since a cut further on
                // must not change anything in an item that came before it.
                for (int field = 0; field < expected->GetFieldCount(0); ++field)
                    EXPECT_EQ(item->GetFieldString(field, 0), expected->GetFieldString(field, 0))
                        << "item " << i << " field " << field;
            }
            EXPECT_EQ(FeedReading::Read(cut, true)->Describe(), reading->Describe());
        }
    }
}

TEST(FeedReader, FuzzFindingsFolder_IsNotEmpty)
{
    // With no inputs, for instance after a change of the path, FuzzFinding would have no tests and
    // so nothing that could fail; this check makes that visible.
    EXPECT_FALSE(FindingNames().empty()) << FindingsFolder.toStdString();
}

TEST(FeedReader, TwoThreadsAtOnce_ReadTheSameRecords)
{
    const QString rss = ReadFixture(CorpusFolder + QStringLiteral("/rss2-itunes.xml"));
    const QString atom = ReadFixture(CorpusFolder + QStringLiteral("/atom10.xml"));
    // Joins field 4 of the channel and the first 20 fields of the items into one text. The
    // separator keeps apart readings in which text has slipped from one field to its neighbour:
    // "ab" and "c" differ from "a" and "bc".
    auto fingerprint = [](const QString& text) {
        const auto reading = FeedReading::Read(text);
        QString all = reading->pChannel ? reading->pChannel->GetFieldString(4, 0) : QString();
        for (Focusable* item : reading->aItems) {
            for (int field = 0; field < 20; ++field)
                all += u'\x1f' + item->GetFieldString(field, 0);
        }
        return all;
    };
    // The expected texts are made before another thread starts, so they cannot be affected by
    // reading at the same time.
    const QString rssExpected = fingerprint(rss);
    const QString atomExpected = fingerprint(atom);
    // Two empty texts would match, so a fixture that gave nothing would let the comparison pass
    // without testing anything.
    ASSERT_FALSE(rssExpected.isEmpty());

    // The threads do no more than count; the check itself is made on the test's thread once they
    // have ended. The counter is atomic because several threads may raise it at once.
    std::atomic<int> mismatches { 0 };
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference, which holds because the threads are waited for before these variables go
        // away.
        threads.append(QThread::create([&, t] {
            for (int round = 0; round < 25; ++round) {
                // Neighbouring threads start with different feeds and swap in each round: thread 0
                // begins with RSS, thread 1 with Atom. So both formats are being read side by side
                // during the test.
                const bool useRss = (t + round) % 2 == 0;
                if (fingerprint(useRss ? rss : atom) != (useRss ? rssExpected : atomExpected))
                    ++mismatches;
            }
        }));
    }
    for (QThread* thread : threads)
        thread->start();
    for (QThread* thread : threads) {
        // QThread::create leaves the object to its caller, and a QThread must have finished before
        // it is deleted.
        thread->wait();
        delete thread;
    }
    EXPECT_EQ(mismatches.load(), 0);
}
