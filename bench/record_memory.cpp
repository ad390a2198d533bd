// Memory per record of a large post store: the peak resident size that N post records
// (500,000 by default) add to the process, in two forms a post store keeps:
//   header - GUID, status and the feed's own post GUID, held by the store's controller,
//            as a post store keeps the posts it does not show;
//   full   - every post field filled, as while a post is read or shown.
// Each form runs in a child process of its own, so that the peak of one does not hide
// the other. The "ratio:" lines set the memory per record against the text it holds.
//   record_memory [record count]
#include "database/RelationIds.h"
#include "framework/Focusable.h"
#include "framework/LibraryEntry.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
// The post's own feed GUID, which post stores keep in memory with the GUID and status.
constexpr int PostGuidField = 23;
// The controller id of a post store's header hold.
constexpr int PostStoreID = 51;

// VmHWM of /proc/self/status: the peak resident size so far, in bytes.
long long PeakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// Fills the post and answers the UTF-16 bytes of the texts it was given.
qsizetype FillPost(Focusable& post, int i, bool full)
{
    const QString guid = QStringLiteral("R51_G%1").arg(i);
    const QString feedGuid = QStringLiteral("http://www.example.org/?p=%1").arg(i);
    post.SetGUID(guid);
    post.SetValueInt(FIELD_STATUS, 0x2, 0);
    post.SetValueStr(PostGuidField, feedGuid, 0);
    qsizetype text = guid.size() + feedGuid.size();
    if (!full)
        return text * 2;
    const QString texts[] = {
        QStringLiteral("Episode %1: the news of the week").arg(i),
        QStringLiteral("Jane Doe|John Roe"),
        QStringLiteral("Technology|News"),
        QStringLiteral("A description of episode %1 with a few words about it.").arg(i),
        QStringLiteral("The Example Show"),
        QStringLiteral("http://www.example.org/shows/episode-%1.html").arg(i),
        QStringLiteral("http://media.example.org/audio/episode-%1.mp3|audio/mpeg|%2")
            .arg(i)
            .arg(20000000 + i),
    };
    const int positions[] = { POST_TITLE, POST_AUTHORS, POST_CATEGORIES, POST_DESC,
        POST_SOURCECHANNEL, POST_LINK, POST_ENCLOSURE };
    for (int k = 0; k < 7; ++k) {
        post.SetValueStr(positions[k], texts[k], 0);
        text += texts[k].size();
    }
    const OleDateTime date(2007, 1 + i % 12, 1 + i % 28, i % 24, i % 60, 0);
    post.SetValueDate(FIELD_RECEIVEDATE, date, 0);
    post.SetValueDate(FIELD_PUBLICATIONDATE, date, 0);
    return text * 2;
}

int Measure(int count, bool full)
{
    std::vector<Focusable*> posts;
    posts.reserve(count);
    const long long before = PeakResidentBytes();
    qsizetype text = 0;
    for (int i = 0; i < count; ++i) {
        auto* post = new Focusable(RELATION_RSSPOST, nullptr);
        text += FillPost(*post, i, full);
        post->ReserveHeader(PostStoreID);
        posts.push_back(post);
    }
    const long long after = PeakResidentBytes();
    const double perRecord = double(after - before) / count;
    const double textPerRecord = double(text) / count;
    const char* form = full ? "full" : "header";
    std::printf("%s: %d records, peak resident size %+.1f MB, %.1f bytes per record "
                "(texts %.1f bytes)\n",
        form, count, double(after - before) / (1024 * 1024), perRecord, textPerRecord);
    std::printf("ratio: %s memory/text %.2f\n", form, perRecord / textPerRecord);
    for (Focusable* post : posts)
        post->ReleaseHeader(PostStoreID);
    return 0;
}
}

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 500000;
    // The value pools are made when the library is loaded.
    if (count <= 0 || !IsLibraryAttached())
        return 1;
    std::printf("record state: %d bytes\n", Focusable::GetFocusableImplSize());
    std::fflush(stdout);
    int failed = 0;
    for (const bool full : { false, true }) {
        const pid_t child = fork();
        if (child == 0) {
            const int result = Measure(count, full);
            std::fflush(stdout);
            _exit(result);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)
            || WEXITSTATUS(status) != 0)
            failed = 1;
    }
    return failed;
}
