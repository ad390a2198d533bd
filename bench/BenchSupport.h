#pragma once

// Helpers the benchmark programs share: generated words and the peak memory of the
// process.
#include <QFile>
#include <QString>

namespace bench {

// About length characters of words, the same for the same seed; one word is not ASCII.
inline QString Words(int seed, int length)
{
    static const char* const words[] = { "podcast", "episode", "the", "news", "of", "week", "music",
        "interview", "with", "and", "talk", "science", "show", "review", "caf\u00e9", "live" };
    QString text;
    text.reserve(length + 16);
    for (unsigned n = static_cast<unsigned>(seed) * 2654435761u; text.size() < length;
         n = n * 1103515245u + 12345u)
        text += QString::fromUtf8(words[(n >> 16) % 16]) + u' ';
    text.truncate(length);
    return text;
}

// VmHWM of /proc/self/status: the peak resident size so far, in bytes; -1 unknown.
inline long long PeakResidentBytes()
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

} // namespace bench
