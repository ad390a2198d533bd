#pragma once

// What the benchmarks that measure against SQLite share: a failed SQLite call ends the
// run with SQLite's own message.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

inline void Check(int rc, sqlite3* db, const char* what)
{
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW)
        return;
    std::fprintf(stderr, "sqlite %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
}

inline void Exec(sqlite3* db, const char* sql)
{
    Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql);
}
