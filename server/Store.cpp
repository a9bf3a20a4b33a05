#include "server/Store.h"

#include <sqlite3.h>

namespace lwsrv {
namespace {

const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts (
    id            INTEGER PRIMARY KEY AUTOINCREMENT,
    token_hash    BLOB    NOT NULL UNIQUE,
    money         INTEGER NOT NULL DEFAULT 0 CHECK (money >= 0),
    score         INTEGER NOT NULL DEFAULT 0 CHECK (score >= 0),
    level         INTEGER NOT NULL DEFAULT 0 CHECK (level >= 0),
    streak        INTEGER NOT NULL DEFAULT 0 CHECK (streak BETWEEN 0 AND 7),
    last_sign_day INTEGER,
    version       INTEGER NOT NULL DEFAULT 0,
    created_at    INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS roles (
    id         INTEGER PRIMARY KEY AUTOINCREMENT,
    account_id INTEGER NOT NULL UNIQUE REFERENCES accounts (id),
    created_at INTEGER NOT NULL
);
)sql";

class Reset {
public:
    explicit Reset(sqlite3_stmt* s) : s_(s) {}
    ~Reset() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }

private:
    sqlite3_stmt* s_;
};

}  // namespace

Store::Store(const std::string& path, bool syncFull) {
    int rc =
        sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError("cannot open " + path + ": " + msg);
    }
    try {
        sqlite3_busy_timeout(db_, 2000);
        exec("PRAGMA journal_mode=WAL");
        exec(syncFull ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
        exec("PRAGMA foreign_keys=ON");
        exec(kSchema);
        findStmt_ = prepare("SELECT id FROM accounts WHERE token_hash = ?1");
        createStmt_ =
            prepare("INSERT INTO accounts (token_hash, money, created_at) VALUES (?1, ?2, ?3)");
        loadStmt_ = prepare(
            "SELECT a.id, r.id, a.money, a.score, a.level, a.streak, a.last_sign_day, a.version "
            "FROM accounts a LEFT JOIN roles r ON r.account_id = a.id WHERE a.id = ?1");
        roleStmt_ = prepare("INSERT INTO roles (account_id, created_at) VALUES (?1, ?2)");
        saveStmt_ = prepare(
            "UPDATE accounts SET money = ?2, score = ?3, level = ?4, streak = ?5, "
            "last_sign_day = ?6, version = ?7 WHERE id = ?1");
        beginStmt_ = prepare("BEGIN IMMEDIATE");
        commitStmt_ = prepare("COMMIT");
        stepBeginStmt_ = prepare("SAVEPOINT step");
        stepEndStmt_ = prepare("RELEASE step");
        stepUndoStmt_ = prepare("ROLLBACK TO step");
        stepReleaseStmt_ = prepare("RELEASE step");
    } catch (...) {
        finalizeAll();
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

Store::~Store() {
    if (inBatch_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    finalizeAll();
    sqlite3_close(db_);
}

void Store::finalizeAll() {
    for (sqlite3_stmt* s :
         {findStmt_, createStmt_, loadStmt_, roleStmt_, saveStmt_, beginStmt_, commitStmt_,
          stepBeginStmt_, stepEndStmt_, stepUndoStmt_, stepReleaseStmt_}) {
        sqlite3_finalize(s);
    }
}

void Store::run(sqlite3_stmt* statement, const char* what) {
    int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE) fail(what);
}

void Store::fail(const char* what) {
    throw StoreError(std::string(what) + ": " + sqlite3_errmsg(db_));
}

void Store::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        throw StoreError(msg);
    }
}

sqlite3_stmt* Store::prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
        fail("prepare");
    }
    return s;
}

void Store::begin() {
    run(beginStmt_, "begin");
    inBatch_ = true;
}

void Store::commit() {
    run(commitStmt_, "commit");
    inBatch_ = false;
}

void Store::rollback() {
    if (!inBatch_) return;
    inBatch_ = false;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Store::stepBegin() {
    exec("SAVEPOINT step");
}
void Store::stepEnd() {
    exec("RELEASE step");
}
void Store::stepUndo() {
    sqlite3_exec(db_, "ROLLBACK TO step", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "RELEASE step", nullptr, nullptr, nullptr);
}

std::optional<std::int64_t> Store::findAccount(const TokenHash& hash) {
    Reset r(findStmt_);
    sqlite3_bind_blob(findStmt_, 1, hash.data(), int(hash.size()), SQLITE_STATIC);
    int rc = sqlite3_step(findStmt_);
    if (rc == SQLITE_ROW) return sqlite3_column_int64(findStmt_, 0);
    if (rc != SQLITE_DONE) fail("find account");
    return std::nullopt;
}

std::int64_t Store::createAccount(const TokenHash& hash, std::int64_t coins, std::int64_t now) {
    Reset r(createStmt_);
    sqlite3_bind_blob(createStmt_, 1, hash.data(), int(hash.size()), SQLITE_STATIC);
    sqlite3_bind_int64(createStmt_, 2, coins);
    sqlite3_bind_int64(createStmt_, 3, now);
    if (sqlite3_step(createStmt_) != SQLITE_DONE) fail("create account");
    return sqlite3_last_insert_rowid(db_);
}

std::optional<Account> Store::load(std::int64_t accountId) {
    Reset r(loadStmt_);
    sqlite3_bind_int64(loadStmt_, 1, accountId);
    int rc = sqlite3_step(loadStmt_);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) fail("load account");
    Account a;
    a.id = sqlite3_column_int64(loadStmt_, 0);
    a.roleId = sqlite3_column_int64(loadStmt_, 1);  // NULL reads 0
    a.money = sqlite3_column_int64(loadStmt_, 2);
    a.score = sqlite3_column_int64(loadStmt_, 3);
    a.level = sqlite3_column_int64(loadStmt_, 4);
    a.streak = sqlite3_column_int64(loadStmt_, 5);
    a.hasSigned = sqlite3_column_type(loadStmt_, 6) != SQLITE_NULL;
    a.lastSignDay = sqlite3_column_int64(loadStmt_, 6);
    a.version = sqlite3_column_int64(loadStmt_, 7);
    return a;
}

std::int64_t Store::createRole(std::int64_t accountId, std::int64_t now) {
    Reset r(roleStmt_);
    sqlite3_bind_int64(roleStmt_, 1, accountId);
    sqlite3_bind_int64(roleStmt_, 2, now);
    if (sqlite3_step(roleStmt_) != SQLITE_DONE) fail("create role");
    return sqlite3_last_insert_rowid(db_);
}

void Store::save(const Account& a) {
    Reset r(saveStmt_);
    sqlite3_bind_int64(saveStmt_, 1, a.id);
    sqlite3_bind_int64(saveStmt_, 2, a.money);
    sqlite3_bind_int64(saveStmt_, 3, a.score);
    sqlite3_bind_int64(saveStmt_, 4, a.level);
    sqlite3_bind_int64(saveStmt_, 5, a.streak);
    if (a.hasSigned) {
        sqlite3_bind_int64(saveStmt_, 6, a.lastSignDay);
    } else {
        sqlite3_bind_null(saveStmt_, 6);
    }
    sqlite3_bind_int64(saveStmt_, 7, a.version);
    if (sqlite3_step(saveStmt_) != SQLITE_DONE) fail("save account");
    if (sqlite3_changes(db_) != 1) throw StoreError("save account: no such account");
}

}  // namespace lwsrv
