/*
 * Wraps SQLite's C calls so that failed opens, prepares and steps throw SqliteError and handles
 * are closed with their owners. A statement is prepared on a connection, given values, stepped
 * through its rows and reset before it takes new ones. Statements and transactions hold a
 * reference to their connection, which must outlive them. A transaction undoes its work in the
 * destructor unless commit succeeded.
 */
#include "station_log/sqlite_db.h"

#include <cstdio>

namespace brenlow {

namespace {

// A file name as an SQLite URI: only "%", "?" and "#" would be read otherwise.
std::string immutableUri(const std::string& path) {
    std::string uri = "file:";
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            // Room for the percent sign, two hex digits and the closing zero: a#b gives
            // file:a%23b?immutable=1.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    uri += "?immutable=1";
    return uri;
}

}  // namespace

SqliteDb::SqliteDb(const std::string& path, bool readOnly, bool create, bool immutable) {
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (!readOnly && create) {
        flags |= SQLITE_OPEN_CREATE;
    }
    flags |= SQLITE_OPEN_NOMUTEX;  // each connection is used under its owner's lock
    const bool uri = immutable && readOnly;
    if (uri) {
        flags |= SQLITE_OPEN_URI;
    }
    const std::string name = uri ? immutableUri(path) : path;
    const int rc = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails, and the message must be
        // read from it before it is closed; without one, just the result code is left.
        const std::string what = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        const int code = db_ != nullptr ? sqlite3_extended_errcode(db_) : rc;
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw SqliteError(code, what);
    }
    sqlite3_extended_result_codes(db_, 1);
}

SqliteDb::~SqliteDb() {
    sqlite3_close_v2(db_);
}

void SqliteDb::fail(int code) const {
    (void)code;
    // The connection holds the extended code and text of its latest failed call, so this must come
    // before another SQLite call on it.
    throw SqliteError(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
}

void SqliteDb::exec(const char* sql) {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        fail(rc);
    }
}

int64_t SqliteDb::queryInt(const char* sql) {
    SqliteStatement s(*this, sql);
    return s.step() ? s.columnInt(0) : 0;
}

SqliteStatement::SqliteStatement(SqliteDb& db, const char* sql) : db_(db) {
    const int rc = sqlite3_prepare_v2(db.handle(), sql, -1, &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        db_.fail(rc);
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

SqliteStatement& SqliteStatement::bind(int index, int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, double value) {
    sqlite3_bind_double(stmt_, index, value);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT has SQLite copy the text during the call, so the caller's buffer may go
    // before the statement runs.
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

SqliteStatement& SqliteStatement::bindNull(int index) {
    sqlite3_bind_null(stmt_, index);
    return *this;
}

bool SqliteStatement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // The error is taken before the reset, which readies the statement for another run but leaves
    // its bindings.
    const SqliteError error(sqlite3_extended_errcode(db_.handle()), sqlite3_errmsg(db_.handle()));
    sqlite3_reset(stmt_);
    throw error;
}

void SqliteStatement::run() {
    while (step()) {
    }
    reset();
}

void SqliteStatement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::string_view SqliteStatement::columnText(int column) const {
    // The text is fetched before its length, as that call may convert the value; the view lasts
    // until the next step or reset.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text == nullptr
               ? std::string_view()
               : std::string_view(text,
                                  static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

SqliteTransaction::~SqliteTransaction() {
    if (!done_) {
        // Nothing more can be done about a failed rollback; the connection reports it next.
        sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void SqliteTransaction::commit() {
    // If COMMIT throws, done_ stays false and the destructor rolls back.
    db_.exec("COMMIT");
    done_ = true;
}

}  // namespace brenlow
