#pragma once

// Helpers the benchmark programs share: generated words, the peak memory of the process
// and a run in a child process.
#include <QByteArray>
#include <QFile>
#include <QString>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

// Marks the start and the end of the part a profiler is to see: under callgrind
// (--instr-atstart=no) its instructions are counted; LUMVIO_BENCH_PERF_CONTROL names the
// control fifo of a perf record started with --delay=-1, which then records that part only.
inline void ProfileOnly(bool start)
{
#ifdef CALLGRIND_START_INSTRUMENTATION
    if (start) {
        CALLGRIND_START_INSTRUMENTATION;
    } else {
        CALLGRIND_STOP_INSTRUMENTATION;
    }
#endif
    const QByteArray fifo = qgetenv("LUMVIO_BENCH_PERF_CONTROL");
    if (fifo.isEmpty())
        return;
    QFile control(QString::fromLocal8Bit(fifo));
    if (control.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        control.write(start ? "enable\n" : "disable\n");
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

// Runs the work in a child process, so that each side starts in a process of its own,
// and hands its result back through a pipe (Result must be plain bytes); false when the
// child failed.
template <typename Result, typename Work> bool InChild(Work work, Result* result)
{
    int ends[2];
    if (pipe(ends) != 0)
        return false;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        const Result done = work();
        const bool written = write(ends[1], &done, sizeof done) == ssize_t(sizeof done);
        _exit(written ? 0 : 1);
    }
    close(ends[1]);
    Result got {};
    const bool read = child > 0 && ::read(ends[0], &got, sizeof got) == ssize_t(sizeof got);
    close(ends[0]);
    int status = 0;
    const bool ended = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)
        && WEXITSTATUS(status) == 0;
    if (result)
        *result = got;
    return read && ended;
}

// As InChild, but the work is another program, started with the arguments and, last, the
// number of the descriptor it writes its Result to (plain bytes, as InChild's).
template <typename Result>
bool InProgram(const std::string& program, std::vector<std::string> arguments, Result* result)
{
    int ends[2];
    if (pipe(ends) != 0)
        return false;
    arguments.insert(arguments.begin(), program);
    arguments.push_back(std::to_string(ends[1]));
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(ends[1]);
    Result got {};
    const bool read = child > 0 && ::read(ends[0], &got, sizeof got) == ssize_t(sizeof got);
    close(ends[0]);
    int status = 0;
    const bool ended = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)
        && WEXITSTATUS(status) == 0;
    if (result)
        *result = got;
    return read && ended;
}

} // namespace bench
