#include "posts/GUIDCacheFile.h"

#include "database/MemoryHeap.h"
#include "platform/Folders.h"
#include "posts/PostConstants.h"
#include "utilities/Utility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {
const QByteArray ByteOrderMark("\xEF\xBB\xBF", 3);
const QString PipeEscape = QString::fromUtf16(GUIDCACHE_PIPE_ESCAPE);
const QString Pipe = QStringLiteral("|");
constexpr char16_t Separator = u'|';
constexpr char16_t HeaderMark = u'#';

// Where a rewrite writes the new file before it takes the path's place.
QString TemporaryPath(const QString& path)
{
    return path + QStringLiteral(".tmp");
}

// Closing the last handle of a replaced file frees its disk blocks, which can be a wait for
// the disk (a file system that discards freed blocks at once waits then), and was most of
// the time a load of hundreds of stores spent rewriting their caches. So the old file of a
// rewrite is held open across the rename, and its handle closed here, one after the other,
// on this pool's thread. Past a bound of waiting handles the caller closes its own.
class ReplacedFiles {
public:
    static void Close(int fd)
    {
        static ReplacedFiles* const closer = new ReplacedFiles;
        if (closer->m_iWaiting.fetch_add(1) >= MaxWaiting) {
            closer->m_iWaiting.fetch_sub(1);
            ::close(fd);
            return;
        }
        closer->m_pool.start([fd] {
            ::close(fd);
            closer->m_iWaiting.fetch_sub(1);
        });
    }

private:
    static constexpr int MaxWaiting = 64;
    ReplacedFiles() { m_pool.setMaxThreadCount(1); }
    QThreadPool m_pool;
    std::atomic<int> m_iWaiting { 0 };
};

// What the bytes of a token hold that its decoding has to know of.
struct TokenKind {
    bool m_bAscii = true;
    bool m_bAmpersand = false;
};

// One pass, eight bytes at a time: a cache holds tens of thousands of tokens.
TokenKind Classify(QByteArrayView token)
{
    constexpr quint64 Ones = 0x0101010101010101ULL;
    constexpr quint64 HighBits = 0x8080808080808080ULL;
    constexpr quint64 Ampersands = Ones * quint8('&');
    TokenKind kind;
    const char* bytes = token.data();
    const qsizetype size = token.size();
    qsizetype at = 0;
    quint64 high = 0;
    quint64 ampersand = 0;
    for (; at + 8 <= size; at += 8) {
        quint64 block;
        std::memcpy(&block, bytes + at, sizeof block);
        high |= block;
        // A byte of the block equal to "&" is a zero byte of the difference.
        const quint64 other = block ^ Ampersands;
        ampersand |= (other - Ones) & ~other;
    }
    for (; at < size; ++at) {
        high |= quint8(bytes[at]);
        ampersand |= bytes[at] == '&' ? HighBits : 0;
    }
    kind.m_bAscii = (high & HighBits) == 0;
    kind.m_bAmpersand = (ampersand & HighBits) != 0;
    return kind;
}

void AppendEncoded(QByteArray* bytes, const QString& entry)
{
    // Nearly every entry is plain ASCII without a "|": it is written straight into the
    // file's bytes as it is checked, in one pass and with no text of its own.
    const qsizetype at = bytes->size();
    bytes->resize(at + entry.size() + 1);
    char* out = bytes->data() + at;
    bool plain = true;
    for (const QChar unit : entry) {
        if (unit.unicode() >= 0x80 || unit == Separator) {
            plain = false;
            break;
        }
        *out++ = char(unit.unicode());
    }
    if (plain) {
        *out = '|';
        return;
    }
    bytes->truncate(at);
    QString escaped = entry;
    escaped.replace(Pipe, PipeEscape);
    *bytes += Utility::EncodeUTF8(escaped);
    *bytes += '|';
}

enum class HeaderKind { NotHeader, Usable, Unusable };

// "#" and a decimal number with an optional sign; what follows the digits is ignored.
HeaderKind ReadHeader(QStringView token, int* capacity)
{
    if (token.isEmpty() || token[0] != HeaderMark)
        return HeaderKind::NotHeader;
    qsizetype at = 1;
    bool negative = false;
    if (at < token.size() && (token[at] == u'-' || token[at] == u'+'))
        negative = token[at++] == u'-';
    const qsizetype digits = at;
    qint64 value = 0;
    bool tooLarge = false;
    for (; at < token.size() && token[at] >= u'0' && token[at] <= u'9'; ++at) {
        value = value * 10 + (token[at].unicode() - u'0');
        if (value > std::numeric_limits<int>::max()) {
            tooLarge = true;
            value = std::numeric_limits<int>::max();
        }
    }
    if (at == digits)
        return HeaderKind::NotHeader;
    if (negative || tooLarge)
        return HeaderKind::Unusable;
    *capacity = int(value);
    return HeaderKind::Usable;
}
}

GUIDCacheFile::Content GUIDCacheFile::Parse(const QByteArray& bytes)
{
    QStringList entries;
    entries.reserve(std::count(bytes.cbegin(), bytes.cend(), '|'));
    Content content
        = Parse(bytes, [&entries](QString&& entry) { entries.append(std::move(entry)); });
    content.m_aEntries = std::move(entries);
    return content;
}

GUIDCacheFile::Content GUIDCacheFile::Parse(
    const QByteArray& bytes, const std::function<void(QString&&)>& take)
{
    Content content;
    bool first = true;
    const QByteArrayView view(bytes);
    const bool marked = bytes.startsWith(ByteOrderMark);
    qsizetype start = marked ? ByteOrderMark.size() : 0;
    // Whether writing the content back gives these bytes: the mark, a plain header, every
    // token whole and as the writer spells it, nothing after the last "|".
    bool canonical = marked && bytes.endsWith('|');
    HeapGrowthBacking::Poll();
    while (start <= view.size()) {
        HeapGrowthBacking::Poll();
        qsizetype end = view.indexOf('|', start);
        if (end < 0)
            end = view.size();
        const QByteArrayView token = view.sliced(start, end - start);
        start = end + 1;
        if (token.isEmpty()) {
            canonical = canonical && end == view.size();
            continue;
        }
        // Feed GUIDs are addresses, nearly always plain ASCII: those skip the UTF-8 coder,
        // whose result for them is the same.
        const TokenKind kind = Classify(token);
        QString text
            = kind.m_bAscii ? QString::fromLatin1(token) : Utility::DecodeUTF8(token.toByteArray());
        if (std::exchange(first, false)) {
            int capacity = 0;
            const HeaderKind header = ReadHeader(text, &capacity);
            if (header == HeaderKind::Usable) {
                content.m_iCapacity = capacity;
                canonical = canonical && token == '#' + QByteArray::number(capacity) + '#';
            } else {
                canonical = false;
            }
            if (header != HeaderKind::NotHeader)
                continue;
        }
        if (text.isEmpty())
            continue;
        // "&pipe;" and "|" trade places both ways, so only the coding can change a token.
        canonical = canonical && (kind.m_bAscii || Utility::EncodeUTF8(text) == token);
        // Decoding makes no "&" that the bytes lack.
        if (kind.m_bAmpersand || !kind.m_bAscii)
            text.replace(PipeEscape, Pipe);
        take(std::move(text));
    }
    content.m_bCanonical = canonical && content.m_iCapacity.has_value();
    return content;
}

QByteArray GUIDCacheFile::FormatRewrite(int capacity, const QStringList& entries)
{
    QByteArray bytes = '#' + QByteArray::number(capacity) + "#|";
    bytes.reserve(bytes.size() + entries.size() * 48);
    // Filled at once: a running load backs it first.
    HeapGrowthBacking::Poll();
    for (const QString& entry : entries)
        AppendEncoded(&bytes, entry);
    return bytes;
}

QByteArray GUIDCacheFile::FormatAppend(const QStringList& entries)
{
    QByteArray bytes;
    bytes.reserve(entries.size() * 48);
    for (const QString& entry : entries)
        AppendEncoded(&bytes, entry);
    return bytes;
}

QByteArray GUIDCacheFile::Read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // Sized from the file first, so that a load backs the buffer before the read fills it;
    // a file that changes size meanwhile reads as much as there is.
    const qint64 size = file.size();
    if (size <= 0 || size >= std::numeric_limits<qsizetype>::max())
        return file.readAll();
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    HeapGrowthBacking::Poll();
    const qint64 read = file.read(bytes.data(), size);
    if (read < 0)
        return QByteArray();
    bytes.truncate(qsizetype(read));
    if (read == size && !file.atEnd())
        bytes += file.readAll();
    return bytes;
}

namespace {
std::atomic<GUIDCacheFile::WrittenHook> WrittenHookNow { nullptr };

bool SyncData(int fd)
{
    int result;
    do
        result = ::fdatasync(fd);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

bool Written(const QString& path, const QByteArray& text)
{
    if (const GUIDCacheFile::WrittenHook hook = WrittenHookNow.load())
        hook(path, text);
    return true;
}
} // namespace

void GUIDCacheFile::SetWrittenHook(WrittenHook hook)
{
    WrittenHookNow.store(hook);
}

bool GUIDCacheFile::Rewrite(const QString& path, const QByteArray& text)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const QString temporary = TemporaryPath(path);
    {
        QFile file(temporary);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        // The mark and the text go out as they are, without a copy of the text behind the mark.
        // On the disk before the rename: a power cut may keep the new name and lose bytes
        // not yet flushed, which would leave the cache in zeros.
        const bool written = file.write(ByteOrderMark) == ByteOrderMark.size()
            && file.write(text) == text.size() && file.flush() && SyncData(file.handle());
        file.close();
        if (!written) {
            QFile::remove(temporary);
            return false;
        }
    }
    // rename() replaces the old file in one step; QFile::rename refuses an existing target.
    const QByteArray target = QFile::encodeName(path);
    const int old = ::open(target.constData(), O_RDONLY | O_CLOEXEC);
    if (std::rename(QFile::encodeName(temporary).constData(), target.constData()) != 0) {
        if (old >= 0)
            ::close(old);
        QFile::remove(temporary);
        return false;
    }
    if (old >= 0)
        ReplacedFiles::Close(old);
    // Until the folder is on the disk a power cut may bring the older cache back.
    return Folders::SyncFolderOf(path) && Written(path, text);
}

void GUIDCacheFile::Remove(const QString& path)
{
    QFile::remove(path);
    QFile::remove(TemporaryPath(path));
}

bool GUIDCacheFile::Append(const QString& path, const QByteArray& text)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    const bool made = !file.exists();
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // A new cache's name is on the disk before the entries it holds are reported there.
    if (made && !Folders::SyncFolderOf(path))
        return false;
    const qint64 size = file.size();
    QByteArray bytes;
    if (size == 0) {
        bytes = ByteOrderMark;
    } else if (size > ByteOrderMark.size() || file.peek(size) != ByteOrderMark) {
        char last = 0;
        if (!file.seek(size - 1) || !file.getChar(&last))
            return false;
        if (last != '|')
            bytes = QByteArrayLiteral("|");
    }
    bytes += text;
    // The posts these entries name are in their store already; the entries are on the disk
    // when the refresh that found them is done, so that a power cut never brings back an
    // episode deleted since.
    return file.seek(size) && file.write(bytes) == bytes.size() && file.flush()
        && SyncData(file.handle()) && Written(path, text);
}
