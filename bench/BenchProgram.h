#pragma once

// What the benchmarks that start the program itself share: where it lies and an X server
// of its own for it.
#include <QByteArray>
#include <QFileInfo>
#include <QString>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace bench {

// The folder of the running benchmark, where the program lies beside it.
inline QString ProgramFolder()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
}

// An X server on a free display, which it names on a pipe; its pid, or -1.
inline pid_t StartXvfb(QByteArray* display)
{
    int ends[2];
    if (pipe(ends) != 0)
        return -1;
    const pid_t server = fork();
    if (server == 0) {
        close(ends[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        const QByteArray fd = QByteArray::number(ends[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1280x1024x24",
            "-nolisten", "tcp", nullptr);
        _exit(127);
    }
    close(ends[1]);
    QByteArray number;
    char c = 0;
    while (server > 0 && read(ends[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ends[0]);
    if (server <= 0 || number.isEmpty()) {
        if (server > 0)
            kill(server, SIGKILL);
        return -1;
    }
    *display = ':' + number;
    return server;
}

} // namespace bench
