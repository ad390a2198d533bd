#pragma once

// The SQLite peer's calls that the benchmark programs share.
#include <QString>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace bench {

// Ends the program when SQLite refused the call.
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

// In WAL mode without a flush to disk per transaction (a durable run sets FULL).
inline sqlite3* OpenSqlite(const QString& path)
{
    sqlite3* db = nullptr;
    Check(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
    Exec(db, "PRAGMA journal_mode=WAL");
    Exec(db, "PRAGMA synchronous=NORMAL");
    return db;
}

} // namespace bench
