// Treats arbitrary bytes as a post store's GUID cache file and works on it the way a
// channel does: the store reads it, asks for GUIDs old and new, appends the new ones,
// rewrites the whole cache, and a second store reads the result. What the first store
// knew must be known to the second, and the rewritten file must read back as written.
#include "posts/GUIDCacheFile.h"
#include "posts/PostCtrl.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct Environment {
    Environment() { QDir(m_dir.path()).mkpath(QStringLiteral("Indeces")); }
    QTemporaryDir m_dir;
};

void Require(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "guidcache: %s\n", what);
    std::abort();
}

std::unique_ptr<PostCtrl> StoreOf(const QString& folder)
{
    auto store = std::make_unique<PostCtrl>(nullptr);
    store->SetRunningPath(folder);
    store->SetRunningFile(QStringLiteral("C1"));
    return store;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Environment environment;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const GUIDCacheFile::Content content = GUIDCacheFile::Parse(bytes);
    if (content.m_iCapacity)
        Require(*content.m_iCapacity >= 0, "negative capacity");

    const QString folder = environment.m_dir.path();
    {
        std::unique_ptr<PostCtrl> store = StoreOf(folder);
        const QString path = store->GetGUIDCachePath();
        QFile file(path);
        Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "write the input");
        file.write(bytes);
        file.close();

        store->LoadGUIDCache();
        Require(store->m_iGUIDCacheCapacity >= 100, "capacity below the minimum");
        for (const QString& entry : content.m_aEntries)
            Require(store->DoesGUIDExist(entry, 0) == 1, "an entry of the file is unknown");
        // New GUIDs, one holding the separator, appended to whatever the file ends with.
        const QString fresh[] = { QStringLiteral("fresh|1"), QStringLiteral("fresh 2") };
        for (const QString& guid : fresh)
            store->DoesGUIDExist(guid, 0);
        store->UpdateGUIDCache(1);
        std::unique_ptr<PostCtrl> appended = StoreOf(folder);
        for (const QString& guid : fresh)
            Require(appended->DoesGUIDExist(guid, 0) == 1, "an appended entry is lost");

        store->UpdateGUIDCache(0);
        const GUIDCacheFile::Content rewritten = GUIDCacheFile::Parse(GUIDCacheFile::Read(path));
        Require(rewritten.m_iCapacity == store->m_iGUIDCacheCapacity, "capacity not written");
        std::unique_ptr<PostCtrl> reread = StoreOf(folder);
        for (const QString& guid : fresh)
            Require(reread->DoesGUIDExist(guid, 0) == 1, "a new entry is lost by the rewrite");
        for (const QString& entry : content.m_aEntries)
            Require(reread->DoesGUIDExist(entry, 0) == 1, "an entry seen again is lost");
        for (const QString& entry : rewritten.m_aEntries)
            Require(reread->DoesGUIDExist(entry, 1) == 1, "a written entry does not read back");
    }
    return 0;
}
