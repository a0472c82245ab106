#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brenlow {

// A failed SQLite call: its result code (extended) and message.
class SqliteError : public std::runtime_error {
  public:
    SqliteError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
    int code() const { return code_; }
    int primaryCode() const { return code_ & 0xff; }
    // The file is no database or its pages are damaged.
    bool corrupt() const {
        return primaryCode() == SQLITE_CORRUPT || primaryCode() == SQLITE_NOTADB;
    }

  private:
    int code_;
};

// One connection, closed with its owner.
class SqliteDb {
  public:
    // Opens `path` read-write (created when `create`) or read-only; throws SqliteError.
    // `immutable` reads the file as it stands, without locks or its WAL (read-only only).
    SqliteDb(const std::string& path, bool readOnly, bool create, bool immutable = false);
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    sqlite3* handle() const { return db_; }
    // Runs statements without results; throws SqliteError.
    void exec(const char* sql);
    // The single integer a statement gives (such as a PRAGMA's).
    int64_t queryInt(const char* sql);
    int64_t changes() const { return sqlite3_changes64(db_); }
    [[noreturn]] void fail(int code) const;

  private:
    sqlite3* db_ = nullptr;
};

// One prepared statement; bind from 1, read columns from 0.
class SqliteStatement {
  public:
    SqliteStatement(SqliteDb& db, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& bind(int index, int64_t value);
    SqliteStatement& bind(int index, double value);
    SqliteStatement& bind(int index, std::string_view text);
    SqliteStatement& bindNull(int index);
    // True while a row is there to read; throws SqliteError.
    bool step();
    // Runs a statement without results and makes it ready for new values.
    void run();
    void reset();

    sqlite3_stmt* handle() const { return stmt_; }
    int64_t columnInt(int column) const { return sqlite3_column_int64(stmt_, column); }
    double columnDouble(int column) const { return sqlite3_column_double(stmt_, column); }
    std::string_view columnText(int column) const;
    int columnType(int column) const { return sqlite3_column_type(stmt_, column); }
    bool columnIsNull(int column) const {
        return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
    }

  private:
    SqliteDb& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// A transaction that rolls back unless committed.
class SqliteTransaction {
  public:
    explicit SqliteTransaction(SqliteDb& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    void commit();

  private:
    SqliteDb& db_;
    bool done_ = false;
};

}  // namespace brenlow
