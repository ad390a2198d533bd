// Times the feed reader on a generated RSS 2.0 podcast feed of 5,000 items (about 10 MB,
// descriptions with HTML in CDATA sections and as escaped text) against libxml2 reading
// the same bytes into a DOM:
//   (a) our tokenizer and element tree,
//   (b) the whole reader into post records: tree, channel description, identity pass and
//       full pass over every item,
//   (c) libxml2's xmlReadMemory into a DOM.
// The three take turns, round after round, in an order that alternates between rounds,
// so that a busy machine slows all of them alike; the medians of the rounds count, and
// their spread is printed beside them. LUMVIO_BENCH_ROUNDS sets the number of rounds.
// Two measures, each with its own "ratio:" lines:
//   - every timed run in a child process of its own, forked with the feed in memory, so
//     that each side starts from the same untouched heap;
//   - every run in this one process, so that each side meets the heap and caches the
//     others left behind, as a program reading feed after feed does.
// LUMVIO_FEED_BENCH_ONLY=tree, records or libxml2 runs only that side, round after round
// in this process, for a profiler.
#include "BenchStats.h"
#include "BenchSupport.h"
#include "database/BoolItem.h"
#include "database/DateItem.h"
#include "database/DoubleItem.h"
#include "database/IntItem.h"
#include "database/Item.h"
#include "database/LongItem.h"
#include "feeds/ChannelDescription.h"
#include "feeds/RSSContentParser.h"
#include "feeds/RssItem.h"

#include <libxml/parser.h>

#include <QByteArray>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int ItemCount = 5000;
constexpr int DefaultRounds = 15;

QByteArray GenerateFeed()
{
    QByteArray feed;
    feed.reserve(11 * 1024 * 1024);
    feed += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\" "
            "xmlns:content=\"http://purl.org/rss/1.0/modules/content/\" "
            "xmlns:atom=\"http://www.w3.org/2005/Atom\">\n<channel>\n"
            "  <title>Benchmark Radio &amp; Friends</title>\n"
            "  <link>https://bench.example.com/</link>\n"
            "  <atom:link href=\"https://bench.example.com/feed.xml\" rel=\"self\" "
            "type=\"application/rss+xml\"/>\n"
            "  <description>A generated podcast feed.</description>\n"
            "  <language>en-us</language>\n"
            "  <itunes:author>Bench Team</itunes:author>\n"
            "  <itunes:image href=\"https://bench.example.com/cover.jpg\"/>\n";
    const QByteArray paragraph
        = "Welcome to another episode. We talk about gardens, radio history, small tools "
          "and the odd listener letter; links and credits are below. ";
    for (int i = ItemCount; i > 0; --i) {
        const QByteArray n = QByteArray::number(i);
        QByteArray html = "<p>" + paragraph + paragraph + "</p><ul>";
        for (int k = 0; k < 3; ++k)
            html += "<li><a href=\"https://bench.example.com/ep" + n + "/link"
                + QByteArray::number(k) + "?ref=feed&amp;src=rss\">Link number "
                + QByteArray::number(k) + "</a> with a short note</li>";
        html += "</ul><p>" + paragraph + "</p>";
        QByteArray escaped = html;
        escaped.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;");

        feed += "  <item>\n    <title>Episode " + n
            + ": Roses &amp; Thorns</title>\n"
              "    <link>https://bench.example.com/ep"
            + n
            + "</link>\n"
              "    <guid isPermaLink=\"false\">bench-episode-"
            + n
            + "</guid>\n"
              "    <pubDate>Mon, 06 May 2024 10:00:00 GMT</pubDate>\n"
              "    <itunes:author>Bench Team</itunes:author>\n"
              "    <itunes:duration>"
            + QByteArray::number(1800 + i)
            + "</itunes:duration>\n"
              "    <itunes:explicit>false</itunes:explicit>\n"
              "    <itunes:summary>Summary of episode "
            + n + ".</itunes:summary>\n";
        if (i % 2)
            feed += "    <description><![CDATA[" + html + "]]></description>\n";
        else
            feed += "    <description>" + escaped + "</description>\n";
        feed += "    <content:encoded><![CDATA[" + html
            + "]]></content:encoded>\n"
              "    <enclosure url=\"https://media.example.com/bench/ep"
            + n + ".mp3?sig=Ab%2Fc+d&amp;exp=1700000000\" length=\""
            + QByteArray::number(20000000 + i) + "\" type=\"audio/mpeg\"/>\n  </item>\n";
    }
    feed += "</channel>\n</rss>\n";
    return feed;
}

double Milliseconds(const std::function<void()>& run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return double(timer.nsecsElapsed()) / 1e6;
}

// One timed run in a child process; -1 when the child failed.
double MillisecondsInChild(const std::function<void()>& run)
{
    double milliseconds = -1;
    if (!bench::InChild([&] { return Milliseconds(run); }, &milliseconds))
        return -1;
    return milliseconds;
}

using BenchStats::Samples;

// The three sides' times over the rounds, and the rounds' own ratios.
struct Measurement {
    Samples tree;
    Samples records;
    Samples libxml2;
    Samples treeRatios;
    Samples recordRatios;
    bool bOk = true;

    void Print() const
    {
        std::printf("(a) tokenizer and element tree: ");
        tree.Print("ms", 1);
        std::printf("\n(b) reader into post records: ");
        records.Print("ms", 1);
        std::printf("\n(c) libxml2 xmlReadMemory: ");
        libxml2.Print("ms", 1);
        std::printf("\n");
        BenchStats::Report("tree/libxml2", "libxml2", tree, libxml2, treeRatios, "ms", 1);
        BenchStats::Report("records/libxml2", "libxml2", records, libxml2, recordRatios, "ms", 1);
    }
};

// Rounds of the three sides, timed by time; every other round the peer goes first.
Measurement Measure(int rounds, double (*time)(const std::function<void()>&),
    const std::function<void()>& readTree, const std::function<void()>& readRecords,
    const std::function<void()>& readDom)
{
    Measurement result;
    for (int round = 0; round < rounds; ++round) {
        double peer = 0;
        if (round % 2)
            peer = time(readDom);
        const double ourTree = time(readTree);
        const double ourRecords = time(readRecords);
        if (round % 2 == 0)
            peer = time(readDom);
        if (peer <= 0 || ourTree < 0 || ourRecords < 0) {
            result.bOk = false;
            return result;
        }
        result.tree.Add(ourTree);
        result.records.Add(ourRecords);
        result.libxml2.Add(peer);
        result.treeRatios.Add(ourTree / peer);
        result.recordRatios.Add(ourRecords / peer);
    }
    return result;
}

} // namespace

int main()
{
    Item::InitializeItemCache();
    DoubleItem::InitializeDoubleItemCache();
    DateItem::InitializeDateItemCache();
    IntItem::InitializeIntItemCache();
    BoolItem::InitializeBoolItemCache();
    LongItem::InitializeLongItemCache();
    RSSContentParser::InitParser();
    xmlInitParser();

    const QByteArray feed = GenerateFeed();
    std::printf("feed: %d items, %.1f MB\n", ItemCount, double(feed.size()) / (1024 * 1024));

    QString text;
    const auto decode = [&] { text = QString::fromUtf8(feed); };
    const auto readTree = [&] {
        RSSContentParser reader(text);
        if (!reader.parseDocument(0, 0))
            std::puts("our reader failed");
    };
    // The number of posts read with an enclosure, as a check that the whole reader ran.
    const auto readRecordsCounting = [&] {
        int checkItems = 0;
        RSSContentParser reader(text);
        if (!reader.parseDocument(0, 0))
            return checkItems;
        ChannelDescription description;
        reader.getContentInfo(&description);
        for (int index = reader.startGetItems(); index != -1;) {
            auto post = std::make_unique<RssItem>();
            const int next = reader.getNextItem(post.get(), 1, index);
            if (next == -1)
                break;
            reader.getNextItem(post.get(), 0, index);
            if (!post->GetFieldString(15, 0).isEmpty())
                ++checkItems;
            index = next;
        }
        return checkItems;
    };
    const auto readRecords = [&] { readRecordsCounting(); };
    const auto readDom = [&] {
        xmlDocPtr document = xmlReadMemory(
            feed.constData(), int(feed.size()), "feed.xml", "UTF-8", XML_PARSE_NONET);
        if (!document)
            std::puts("libxml2 failed");
        xmlFreeDoc(document);
    };

    const int rounds = BenchStats::Rounds(DefaultRounds);
    Samples decoding;
    decoding.Add(Milliseconds(decode));

    // For profiling: only one side, run again and again in this process.
    const QByteArray only = qgetenv("LUMVIO_FEED_BENCH_ONLY");
    if (!only.isEmpty()) {
        const std::function<void()> run = only == "tree" ? std::function<void()>(readTree)
            : only == "records"                          ? std::function<void()>(readRecords)
                                                         : std::function<void()>(readDom);
        Samples times;
        for (int round = 0; round < rounds; ++round)
            times.Add(Milliseconds(run));
        std::printf("%s: ", only.constData());
        times.Print("ms", 1);
        std::printf("\n");
        return 0;
    }

    int checkItems = 0;
    bench::InChild([&] { return readRecordsCounting(); }, &checkItems);
    std::printf("posts with enclosure: %d\n", checkItems);
    std::printf("UTF-8 decoding of the feed (not in a or b): ");
    decoding.Print("ms", 1);
    std::printf("\n");

    std::printf("\nEach run in a fresh child process:\n");
    Measurement fresh = Measure(rounds, MillisecondsInChild, readTree, readRecords, readDom);
    if (!fresh.bOk) {
        std::puts("a timed run failed");
        return 1;
    }
    fresh.Print();

    std::printf("\nEvery run in this one process, each side meeting the heap the other left:\n");
    Measurement shared = Measure(rounds, Milliseconds, readTree, readRecords, readDom);
    shared.Print();
    xmlCleanupParser();
    return 0;
}
