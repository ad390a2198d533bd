/*
 * Runs a peer twice over the same addresses in one database, so that the first pass measures
 * storing and the second mostly lookups of rows already there. RunReference works inside the
 * calling process and times ReferenceRefresh::Pass from outside; RunPython writes its script to
 * the folder, runs it as a child and reads the child's own figures from a pipe. Both hand back a
 * PeerRound, whose failure flag must be looked at before its figures. The folder must not hold the
 * peer's database yet, since both sides create their table unconditionally. RunPython does not
 * look for podcastparser itself; PythonPeerInstalled answers that beforehand.
 */
#pragma once

// The two programs the refresh benchmark holds ours against, both doing our whole job on
// the same served feeds: fetch every document (the same number of transfers at once per
// host), read it, look each item up by its GUID (else its enclosure address) and store
// the new ones, one transaction per feed.
// - The reference: a plain C++ program, libcurl multi for the fetches, libxml2 reading
//   each body (xmlReadMemory, no network, no entity substitution) and one SQLite table in
//   WAL mode with a unique index on feed and GUID; reading and storing on one thread.
// - The Python peer: Debian's podcastparser with the sqlite3 and urllib modules, threads
//   for the fetches only, as the most used Linux podcast client is built.
#include "BenchSqlite.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>

#include <curl/curl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {

// What one pass of one side cost and left.
struct PeerPass {
    // Wall and CPU time are in seconds.
    double m_dWall = 0;
    double m_dCpu = 0;
    // The highest mark of the process up to the end of the pass, not of the pass alone.
    long m_nPeakMB = 0;
    // Rows in the table after the pass, not the rows it added.
    long long m_nPosts = 0;
};

// User and system time of the whole process, its threads included and its children not, so only
// the difference of two readings is the cost of a pass. With 2 s and 300000 us of user time, 1 s
// and 200000 us of system time, it gives 3 + 0.5 = 3.5.
inline double ProcessCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Linux gives ru_maxrss in kilobytes, so 204800 becomes 200. The mark does not fall again: memory
// the process used before the measurement counts too, and a second pass reports at least what the
// first did.
inline long PeakMB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Holds one connection and its prepared statements over several passes, so a later pass meets the
// rows of an earlier one. Transfers, parsing and SQLite take turns on the calling thread. The
// object owns raw handles and is therefore not copyable; curl and libxml2 must be initialised
// before Pass and outlive the object's use of them.
class ReferenceRefresh {
public:
    ReferenceRefresh(const QString& database, int perHost)
        : m_nPerHost(perHost)
    {
        // A file that already has the table makes the CREATE below fail, and Check then ends the
        // program.
        m_pDb = OpenSqlite(database);
        Exec(m_pDb,
            "CREATE TABLE posts(id INTEGER PRIMARY KEY, feed INTEGER NOT NULL, guid TEXT NOT "
            "NULL, title TEXT, link TEXT, date TEXT, description TEXT, enclosure TEXT, "
            "length INTEGER, type TEXT)");
        // Serves the lookup by feed and GUID, and refuses a second row for the same pair; such an
        // insert would end the program through Check, which is why Store looks first.
        Exec(m_pDb, "CREATE UNIQUE INDEX posts_feed_guid ON posts(feed, guid)");
        Check(sqlite3_prepare_v2(
                  m_pDb, "SELECT 1 FROM posts WHERE feed=?1 AND guid=?2", -1, &m_pFind, nullptr),
            m_pDb, "prepare find");
        Check(sqlite3_prepare_v2(m_pDb,
                  "INSERT INTO posts(feed, guid, title, link, date, description, enclosure, "
                  "length, type) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                  -1, &m_pInsert, nullptr),
            m_pDb, "prepare insert");
    }
    ~ReferenceRefresh()
    {
        // Statements go before the connection: sqlite3_close refuses to close while one is still
        // prepared.
        sqlite3_finalize(m_pFind);
        sqlite3_finalize(m_pInsert);
        sqlite3_close(m_pDb);
    }
    ReferenceRefresh(const ReferenceRefresh&) = delete;
    ReferenceRefresh& operator=(const ReferenceRefresh&) = delete;

    // Fetches, reads and stores every address once; false when a transfer failed.
    bool Pass(const std::vector<std::string>& addresses)
    {
        CURLM* multi = curl_multi_init();
        // All handles are added at once and curl queues those above the limit: with 2 per host and
        // 10 addresses on one host, 8 wait.
        curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, long(m_nPerHost));
        // Sized once and not grown afterwards, because curl holds pointers to the elements; a
        // reallocation would leave them dangling.
        std::vector<Transfer> transfers(addresses.size());
        for (size_t i = 0; i < addresses.size(); ++i) {
            Transfer& transfer = transfers[i];
            transfer.m_nFeed = int(i);
            transfer.m_pEasy = curl_easy_init();
            curl_easy_setopt(transfer.m_pEasy, CURLOPT_URL, addresses[i].c_str());
            curl_easy_setopt(transfer.m_pEasy, CURLOPT_WRITEFUNCTION, &Transfer::Write);
            curl_easy_setopt(transfer.m_pEasy, CURLOPT_WRITEDATA, &transfer);
            curl_easy_setopt(transfer.m_pEasy, CURLOPT_PRIVATE, &transfer);
            curl_multi_add_handle(multi, transfer.m_pEasy);
        }
        bool ok = true;
        // Starts at 1 only to enter the loop; curl_multi_perform overwrites it, so an empty
        // address list ends after one turn.
        int running = 1;
        while (running > 0) {
            curl_multi_perform(multi, &running);
            int left = 0;
            // Drained after each perform, even when running has just become 0, or the last
            // transfers to finish would not be stored.
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                Transfer* transfer = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
                long status = 0;
                curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &status);
                // An HTTP error such as 404 is still CURLE_OK here, so the status is tested as
                // well. A failed transfer marks the pass and the others go on.
                if (message->data.result != CURLE_OK || status != 200)
                    ok = false;
                else
                    Store(transfer->m_nFeed, transfer->m_aBody);
                // Swapping with an empty string gives the memory back, where clear() would keep
                // the capacity and the peak would grow with the documents already stored.
                std::string().swap(transfer->m_aBody);
                curl_multi_remove_handle(multi, message->easy_handle);
                curl_easy_cleanup(message->easy_handle);
                transfer->m_pEasy = nullptr;
            }
            // Waits for socket activity, at most 1000 ms, instead of spinning, which would be
            // counted as CPU time.
            if (running > 0)
                curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        curl_multi_cleanup(multi);
        return ok;
    }

    long long Posts()
    {
        sqlite3_stmt* count = nullptr;
        Check(sqlite3_prepare_v2(m_pDb, "SELECT COUNT(*) FROM posts", -1, &count, nullptr), m_pDb,
            "prepare count");
        sqlite3_step(count);
        const long long posts = sqlite3_column_int64(count, 0);
        sqlite3_finalize(count);
        return posts;
    }

private:
    // The state of one address while it is fetched. Its feed number is the position in the address
    // list, so both passes need the same order to find their rows again.
    struct Transfer {
        // Called by curl for each piece of a body as it arrives. A return value other than the
        // piece's size would make curl abort the transfer.
        static size_t Write(char* data, size_t size, size_t count, void* self)
        {
            static_cast<Transfer*>(self)->m_aBody.append(data, size * count);
            return size * count;
        }
        CURL* m_pEasy = nullptr;
        int m_nFeed = 0;
        std::string m_aBody;
    };

    // The type is tested first, which passes over the white space and comments between elements.
    static bool Named(const xmlNode* node, const char* name)
    {
        return node->type == XML_ELEMENT_NODE && std::strcmp(CharsOf(node->name), name) == 0;
    }
    static const char* CharsOf(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

    // The node's text, empty when it has none.
    static std::string Text(xmlNode* node)
    {
        // The content is a fresh allocation with the text of nested nodes joined; it is copied and
        // then freed here.
        xmlChar* content = xmlNodeGetContent(node);
        std::string text = content ? CharsOf(content) : "";
        xmlFree(content);
        return text;
    }
    static std::string Attribute(xmlNode* node, const char* name)
    {
        // A missing attribute gives null and ends up as an empty string, the same as an empty one.
        xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
        std::string text = value ? CharsOf(value) : "";
        xmlFree(value);
        return text;
    }
    void Bind(int column, const std::string& text)
    {
        sqlite3_bind_text(m_pInsert, column, text.data(), int(text.size()), SQLITE_TRANSIENT);
    }

    // Reads one document into a tree and stores its unknown items in one transaction.
    void Store(int feed, const std::string& body)
    {
        xmlDoc* document = xmlReadMemory(body.data(), int(body.size()), nullptr, nullptr,
            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        // Leaves before BEGIN, so no transaction stays open.
        if (!document)
            return;
        xmlNode* channel = nullptr;
        // Looks only at the root's direct children and stops at the first channel. Without one, as
        // in an Atom feed, the transaction below stays empty.
        for (xmlNode* node
             = xmlDocGetRootElement(document) ? xmlDocGetRootElement(document)->children : nullptr;
             node && !channel; node = node->next) {
            if (Named(node, "channel"))
                channel = node;
        }
        Exec(m_pDb, "BEGIN");
        for (xmlNode* item = channel ? channel->children : nullptr; item; item = item->next) {
            if (!Named(item, "item"))
                continue;
            // Declared inside the loop so that a field an item lacks is empty, not the previous
            // item's.
            std::string guid;
            std::string title;
            std::string link;
            std::string date;
            std::string description;
            std::string enclosure;
            std::string length;
            std::string type;
            for (xmlNode* field = item->children; field; field = field->next) {
                if (Named(field, "guid")) {
                    guid = Text(field);
                } else if (Named(field, "title")) {
                    title = Text(field);
                } else if (Named(field, "link")) {
                    link = Text(field);
                } else if (Named(field, "pubDate")) {
                    date = Text(field);
                } else if (Named(field, "description")) {
                    description = Text(field);
                } else if (Named(field, "enclosure")) {
                    enclosure = Attribute(field, "url");
                    length = Attribute(field, "length");
                    type = Attribute(field, "type");
                }
            }
            // An item without a guid and with the enclosure a.mp3 is stored under a.mp3; with
            // neither it is skipped, having nothing to be recognised by.
            if (guid.empty())
                guid = enclosure;
            if (guid.empty())
                continue;
            sqlite3_bind_int(m_pFind, 1, feed);
            // SQLITE_STATIC spares the copy: guid stays unchanged until the statement is reset.
            sqlite3_bind_text(m_pFind, 2, guid.data(), int(guid.size()), SQLITE_STATIC);
            // The connection sees its own uncommitted rows, so a GUID repeated within one document
            // is found here too.
            const bool known = sqlite3_step(m_pFind) == SQLITE_ROW;
            // Must come before the next bind, which SQLite refuses on a statement that is still
            // running.
            sqlite3_reset(m_pFind);
            if (known)
                continue;
            sqlite3_bind_int(m_pInsert, 1, feed);
            // Bindings survive a reset, so every column is bound for every row; one left out would
            // carry the previous item's value.
            Bind(2, guid);
            Bind(3, title);
            Bind(4, link);
            Bind(5, date);
            Bind(6, description);
            Bind(7, enclosure);
            // An empty length, or one without leading digits, is stored as 0.
            sqlite3_bind_int64(m_pInsert, 8, std::atoll(length.c_str()));
            Bind(9, type);
            Check(sqlite3_step(m_pInsert), m_pDb, "insert");
            sqlite3_reset(m_pInsert);
        }
        Exec(m_pDb, "COMMIT");
        xmlFreeDoc(document);
    }

    int m_nPerHost = 2;
    sqlite3* m_pDb = nullptr;
    sqlite3_stmt* m_pFind = nullptr;
    sqlite3_stmt* m_pInsert = nullptr;
};

// Both passes of the reference in a fresh database under folder; {first, unchanged}.
struct PeerRound {
    PeerPass m_first;
    PeerPass m_unchanged;
    // Set as soon as a runner starts, even if it then fails; false marks a peer that was not run.
    bool m_bRan = false;
    bool m_bFailed = false;
};

// Sets up curl and libxml2 for the whole process and takes them down again, so nothing else in the
// process may be using either library meanwhile.
inline PeerRound RunReference(
    const QString& folder, const std::vector<std::string>& addresses, int perHost)
{
    PeerRound round;
    round.m_bRan = true;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    xmlInitParser();
    {
        // Opening the database and creating the table lie outside the timing; the block closes it
        // before the libraries are cleaned up.
        ReferenceRefresh reference(folder + QStringLiteral("/reference.db"), perHost);
        for (PeerPass* pass : { &round.m_first, &round.m_unchanged }) {
            const double cpu = ProcessCpuSeconds();
            QElapsedTimer timer;
            timer.start();
            // A failed pass still leaves its figures, and the second pass runs all the same.
            if (!reference.Pass(addresses))
                round.m_bFailed = true;
            // Both times are taken before Posts, so that counting the rows is not part of the
            // cost.
            pass->m_dWall = timer.nsecsElapsed() / 1e9;
            pass->m_dCpu = ProcessCpuSeconds() - cpu;
            pass->m_nPeakMB = PeakMB();
            pass->m_nPosts = reference.Posts();
        }
    }
    xmlCleanupParser();
    curl_global_cleanup();
    return round;
}

// The Python peer's program: the addresses file, the database, the fetches at once; prints
// per pass "pass <wall> <cpu> <peak MB> <posts>".
constexpr char PythonPeer[] = R"PY(
import io, resource, sqlite3, sys, time, urllib.request
from concurrent.futures import ThreadPoolExecutor
import podcastparser

addresses = [line.strip() for line in open(sys.argv[1]) if line.strip()]
db = sqlite3.connect(sys.argv[2])
db.execute("PRAGMA journal_mode=WAL")
db.execute("PRAGMA synchronous=NORMAL")
db.execute("CREATE TABLE posts(id INTEGER PRIMARY KEY, feed INTEGER NOT NULL, guid TEXT NOT NULL,"
           " title TEXT, link TEXT, date INTEGER, description TEXT, enclosure TEXT,"
           " length INTEGER, type TEXT)")
db.execute("CREATE UNIQUE INDEX posts_feed_guid ON posts(feed, guid)")
at_once = int(sys.argv[3])

def fetch(address):
    with urllib.request.urlopen(address, timeout=60) as answer:
        return answer.read()

def store(feed, address, body):
    parsed = podcastparser.parse(address, io.BytesIO(body))
    with db:
        for episode in parsed.get('episodes', []):
            enclosures = episode.get('enclosures') or [{}]
            enclosure = enclosures[0]
            guid = episode.get('guid') or enclosure.get('url')
            if not guid:
                continue
            if db.execute("SELECT 1 FROM posts WHERE feed=? AND guid=?", (feed, guid)).fetchone():
                continue
            db.execute("INSERT INTO posts(feed, guid, title, link, date, description, enclosure,"
                       " length, type) VALUES(?,?,?,?,?,?,?,?,?)",
                       (feed, guid, episode.get('title'), episode.get('link'),
                        episode.get('published'), episode.get('description'),
                        enclosure.get('url'), enclosure.get('file_size'),
                        enclosure.get('mime_type')))

with ThreadPoolExecutor(max_workers=at_once) as pool:
    for name in ('first', 'unchanged'):
        wall, cpu = time.monotonic(), time.process_time()
        for feed, body in enumerate(pool.map(fetch, addresses)):
            store(feed, addresses[feed], body)
        posts = db.execute("SELECT COUNT(*) FROM posts").fetchone()[0]
        peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss // 1024
        print(name, time.monotonic() - wall, time.process_time() - cpu, peak, posts, flush=True)
)PY";

// Debian's interpreter: podcastparser is packaged for it, not for one a user put first.
constexpr char DebianPython[] = "/usr/bin/python3";

// Starts the interpreter to try the import and judges by its exit status: a failed import or a
// missing interpreter (127) gives false, as does a failed fork.
inline bool PythonPeerInstalled()
{
    const pid_t child = fork();
    if (child == 0) {
        // Keeps the traceback of a failed import off the benchmark's output.
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl(
            DebianPython, DebianPython, "-c", "import podcastparser", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)
        && WEXITSTATUS(status) == 0;
}

// The times are those the script takes itself, so the interpreter's start and imports are not in
// them; the peak does include the interpreter.
inline PeerRound RunPython(const QString& folder, const QString& addressList, int perHost)
{
    PeerRound round;
    round.m_bRan = true;
    const QString script = folder + QStringLiteral("/python_peer.py");
    {
        // The file is closed at the end of this block, which flushes the script before the child
        // opens it.
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly) || file.write(PythonPeer) < 0) {
            round.m_bFailed = true;
            return round;
        }
    }
    int ends[2];
    if (pipe(ends) != 0) {
        round.m_bFailed = true;
        return round;
    }
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        dup2(ends[1], STDOUT_FILENO);
        const std::string program = script.toStdString();
        const std::string list = addressList.toStdString();
        const std::string database = (folder + QStringLiteral("/python.db")).toStdString();
        const std::string atOnce = std::to_string(perHost);
        execl(DebianPython, DebianPython, program.c_str(), list.c_str(), database.c_str(),
            atOnce.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent's copy of the write end has to go, or the loop below would never see the end of
    // the output.
    close(ends[1]);
    std::string output;
    char buffer[4096];
    // Read to the end before waiting: a child blocked on a full pipe would not exit. After a
    // failed fork no writer is left and the loop ends at once.
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, size_t(got));
    close(ends[0]);
    int status = 0;
    const bool ended = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)
        && WEXITSTATUS(status) == 0;
    const QStringList lines = QString::fromStdString(output).split(u'\n', Qt::SkipEmptyParts);
    int read = 0;
    for (const QString& line : lines) {
        // "first 2.5 1.25 80 5000" gives 2.5 s wall, 1.25 s CPU, 80 MB and 5000 posts; a line with
        // another number of fields is passed over.
        const QStringList fields = line.split(u' ');
        if (fields.size() != 5)
            continue;
        // Any name other than "first" counts as the unchanged pass, so the script's names and this
        // test belong together.
        PeerPass* pass = fields[0] == QLatin1String("first") ? &round.m_first : &round.m_unchanged;
        pass->m_dWall = fields[1].toDouble();
        pass->m_dCpu = fields[2].toDouble();
        pass->m_nPeakMB = fields[3].toLong();
        pass->m_nPosts = fields[4].toLongLong();
        ++read;
    }
    // Takes a normal exit and both lines: a child that dies after its first pass leaves m_first
    // filled but the round failed.
    round.m_bFailed = !ended || read != 2;
    return round;
}

} // namespace bench
