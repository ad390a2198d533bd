#pragma once

// The refresh benchmarks' feed server runs as a child, "refresh_vs_peers --serve N": it
// prints its port and the bytes it serves on one line, and serves until its input closes.
// The side measured then shares no process, and no processor, with the server's threads.

#include <QtGlobal>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

struct FeedServerChild {
    pid_t m_nPid = -1;
    int m_nInput = -1;
    quint16 m_nPort = 0;
    qint64 m_nBytes = 0;

    bool Start(const std::string& program, int feeds)
    {
        int input[2];
        int output[2];
        if (pipe(input) != 0 || pipe(output) != 0)
            return false;
        const std::string count = std::to_string(feeds);
        m_nPid = fork();
        if (m_nPid == 0) {
            dup2(input[0], STDIN_FILENO);
            dup2(output[1], STDOUT_FILENO);
            close(input[1]);
            close(output[0]);
            execl(program.c_str(), program.c_str(), "--serve", count.c_str(),
                static_cast<char*>(nullptr));
            _exit(127);
        }
        close(input[0]);
        close(output[1]);
        m_nInput = input[1];
        std::string line;
        char c = 0;
        while (::read(output[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(output[0]);
        unsigned port = 0;
        long long bytes = 0;
        if (std::sscanf(line.c_str(), "%u %lld", &port, &bytes) != 2)
            return false;
        m_nPort = quint16(port);
        m_nBytes = bytes;
        return true;
    }
    void Stop()
    {
        if (m_nInput >= 0)
            close(m_nInput);
        if (m_nPid > 0)
            waitpid(m_nPid, nullptr, 0);
    }
};

} // namespace bench
