#include "server/Store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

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

Store::Store(const std::string& path, bool syncFull, bool callerSyncs) : path_(path) {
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
        // Opened for writing, SQLite falls back to reading a file it may not write; the server
        // would then refuse every change, so it does not start.
        if (sqlite3_db_readonly(db_, "main") == 1) {
            throw StoreError("the database " + path +
                             " is read-only: the server needs to write it (check the file's "
                             "permissions and the disk)");
        }
        sqlite3_busy_timeout(db_, 2000);
        exec("PRAGMA journal_mode=WAL");
        if (journalMode() != "wal") {
            throw StoreError("cannot keep a write-ahead log beside " + path +
                             " (is its folder writable?)");
        }
        // NORMAL: the log is flushed at checkpoints only; a full-sync store flushes it after
        // every commit as well, itself (FULL) or through the caller (syncLog).
        exec(syncFull && !callerSyncs ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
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
        totalsStmt_ = prepare("SELECT money, score, level, version FROM accounts WHERE id = ?1");
        addStmt_ = prepare(
            "UPDATE accounts SET money = ?2, score = ?3, level = ?4, version = ?5 WHERE id = ?1");
        beginStmt_ = prepare("BEGIN IMMEDIATE");
        commitStmt_ = prepare("COMMIT");
        stepBeginStmt_ = prepare("SAVEPOINT step");
        stepEndStmt_ = prepare("RELEASE step");
        stepUndoStmt_ = prepare("ROLLBACK TO step");
        stepReleaseStmt_ = prepare("RELEASE step");
        rollbackStmt_ = prepare("ROLLBACK");
        if (syncFull) presizeLog(-1);
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) throw StoreError("cannot stat " + path);
        dev_ = st.st_dev;
        ino_ = st.st_ino;
    } catch (...) {
        finalizeAll();
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

// Checkpoints on a connection and thread of their own: the log is copied into the database
// and both are flushed there, while the store's thread goes on committing (a passive
// checkpoint never holds up a writer).
struct Store::Checkpointer {
    explicit Checkpointer(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
            sqlite3_close(db);
            throw StoreError("cannot open " + path + " for checkpoints: " + msg);
        }
        sqlite3_busy_timeout(db, 2000);
        sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        thread = std::thread([this] { loop(); });
    }
    ~Checkpointer() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        wake.notify_one();
        thread.join();
        sqlite3_close(db);
    }
    // `cycle`: how many times the log has been started again so far.
    void ask(std::uint64_t cycle) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            wanted = true;
            caughtUp = false;
            askedCycle = cycle;
        }
        wake.notify_one();
    }
    // Whether a checkpoint asked for in this cycle of the log has copied all of it that it saw;
    // true once, then false until the next ask. What it says of an earlier cycle (the log
    // started again meanwhile, and another 1000 pages may be in it now) is dropped.
    bool takeCaughtUp(std::uint64_t cycle) {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(caughtUp, false) && askedCycle == cycle;
    }
    void loop() {
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            wake.wait(lock, [this] { return wanted || stop; });
            if (stop) return;
            wanted = false;
            lock.unlock();
            // Until it has copied what the log held when it looked; a reader of an older
            // state can hold it back for a pass.
            bool whole = false;
            for (int pass = 0; pass < 20 && !whole; ++pass) {
                int inLog = 0, copied = 0;
                int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &inLog,
                                                   &copied);
                if (rc != SQLITE_OK) break;
                whole = copied >= inLog;
            }
            lock.lock();
            if (whole && !wanted) caughtUp = true;
        }
    }

    sqlite3* db = nullptr;
    std::mutex mutex;
    std::condition_variable wake;
    bool wanted = false;
    bool caughtUp = false;
    std::uint64_t askedCycle = 0;
    bool stop = false;
    std::thread thread;
};

// Pages in the log at which a checkpoint is asked for, and at which the store's own thread
// runs one itself because the other has not caught up.
constexpr int kCheckpointPages = 1000;
constexpr int kCheckpointHerePages = 10000;

// The log starts again from its beginning only with a commit that finds every frame of it
// copied into the database. While commits keep coming, those made during a checkpoint on the
// other thread are always left for the next, and the log would only grow (and with it every
// flush, once it outgrows what was written ahead): so once that checkpoint has copied the bulk,
// the few frames committed meanwhile are copied here, between two commits, where no new one can
// slip in, and the next commit starts the log again.
int Store::onWalCommit(void* self, sqlite3* db, const char*, int pages) {
    auto* store = static_cast<Store*>(self);
    ++store->logWrites_;
    if (pages < store->logPages_) {
        // The log has been started again: it counts from its start.
        ++store->logCycle_;
        store->askedAt_ = 0;
    }
    store->logPages_ = pages;
    Checkpointer* aside = store->checkpointer_.get();
    if (pages >= kCheckpointHerePages ||
        (aside && pages >= kCheckpointPages && aside->takeCaughtUp(store->logCycle_))) {
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    } else if (aside && pages >= kCheckpointPages && pages - store->askedAt_ >= kCheckpointPages) {
        // Once per 1000 new pages.
        store->askedAt_ = pages;
        aside->ask(store->logCycle_);
    }
    return SQLITE_OK;
}

void Store::checkpointAside() {
    if (checkpointer_) return;
    checkpointer_ = std::make_unique<Checkpointer>(path_);
    sqlite3_wal_hook(db_, &Store::onWalCommit, this);  // replaces the automatic checkpoint
}

Store::~Store() {
    checkpointer_.reset();
    if (inBatch_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    finalizeAll();
    sqlite3_close(db_);
    if (walFd_ >= 0) close(walFd_);
}

std::string Store::journalMode() {
    sqlite3_stmt* s = prepare("PRAGMA journal_mode");
    std::string mode;
    if (sqlite3_step(s) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(s, 0);
        if (text) mode = reinterpret_cast<const char*>(text);
    }
    sqlite3_finalize(s);
    return mode;
}

bool Store::prepareSync(std::string& why) {
    if (walFd_ >= 0) return true;
    walFd_ = open((path_ + "-wal").c_str(), O_RDWR | O_CLOEXEC);
    if (walFd_ < 0) {
        why = "cannot open " + path_ + "-wal: " + std::strerror(errno);
        return false;
    }
    presizeLog(walFd_);
    return true;
}

// Frames the log is written ahead to: what it holds between two checkpoints, twice over.
constexpr int kPresizeFrames = 2000;

// A flush of a log that grew must write the file's new size and blocks as well (a commit of
// the file system's journal, several times the flush of the data alone), so a log flushed after
// every commit is first written with zeros to the size it reaches between checkpoints; SQLite's
// frames then overwrite them. Zeros never read as frames (a frame counts only with the salt of
// the log's header and a matching checksum), so recovery stops at them as at the end of the
// file. Runs on the store's thread between commits, inside an empty write transaction: while
// it holds SQLite's write lock no other connection, of this process or another, appends frames
// to the log, so none is written where the zeros go. A failure (another writer keeps the lock,
// a full disk) only leaves the log to grow as it would have.
void Store::presizeLog(int fd) {
    if (inBatch_ || sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        return;
    }
    int own = -1;
    if (fd < 0) {
        own = open((path_ + "-wal").c_str(), O_WRONLY | O_CLOEXEC);
        if (own < 0) {  // no log yet
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return;
        }
        fd = own;
    }
    long long pageSize = 0;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA page_size", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW) {
        pageSize = sqlite3_column_int64(s, 0);
    }
    sqlite3_finalize(s);
    const off_t want = 32 + static_cast<off_t>(kPresizeFrames) * (24 + pageSize);
    struct stat st {};
    if (pageSize > 0 && fstat(fd, &st) == 0 && st.st_size < want) {
        static const char zeros[64 * 1024] = {};
        off_t at = st.st_size;
        bool ok = true;
        while (ok && at < want) {
            std::size_t n = static_cast<std::size_t>(std::min<off_t>(want - at, sizeof zeros));
            ssize_t w = pwrite(fd, zeros, n, at);
            ok = w > 0;
            if (ok) at += w;
        }
        if (ok) fdatasync(fd);
    }
    if (own >= 0) close(own);
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool Store::syncLog(std::string& why) {
    if (walFd_ < 0) {
        why = "the log file is not open";
        return false;
    }
    if (fdatasync(walFd_) != 0) {
        why = std::string("cannot flush the log to the disk: ") + std::strerror(errno);
        return false;
    }
    return true;
}

std::string Store::fileProblem() const {
    struct stat st {};
    if (stat(path_.c_str(), &st) != 0) {
        return "the database file " + path_ + " is gone (" + std::strerror(errno) + ")";
    }
    if (st.st_dev != dev_ || st.st_ino != ino_) {
        return "the database file " + path_ + " was replaced by another file";
    }
    return std::string();
}

void Store::finalizeAll() {
    for (sqlite3_stmt* s : {findStmt_, createStmt_, loadStmt_, roleStmt_, saveStmt_, totalsStmt_,
                            addStmt_, beginStmt_, commitStmt_, stepBeginStmt_, stepEndStmt_,
                            stepUndoStmt_, stepReleaseStmt_, rollbackStmt_}) {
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

std::int64_t Store::changes() const {
    return sqlite3_total_changes64(db_);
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
    sqlite3_step(rollbackStmt_);
    sqlite3_reset(rollbackStmt_);
}

void Store::stepBegin() {
    run(stepBeginStmt_, "savepoint");
}
void Store::stepEnd() {
    run(stepEndStmt_, "release savepoint");
}
void Store::stepUndo() {
    sqlite3_step(stepUndoStmt_);
    sqlite3_reset(stepUndoStmt_);
    sqlite3_step(stepReleaseStmt_);
    sqlite3_reset(stepReleaseStmt_);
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

std::optional<Account> Store::addTotals(std::int64_t accountId, std::int64_t money,
                                        std::int64_t score, std::int64_t level) {
    Account a;
    {
        Reset r(totalsStmt_);
        sqlite3_bind_int64(totalsStmt_, 1, accountId);
        int rc = sqlite3_step(totalsStmt_);
        if (rc == SQLITE_DONE) return std::nullopt;
        if (rc != SQLITE_ROW) fail("load totals");
        a.id = accountId;
        a.money = sqlite3_column_int64(totalsStmt_, 0) + money;
        a.score = sqlite3_column_int64(totalsStmt_, 1) + score;
        a.level = sqlite3_column_int64(totalsStmt_, 2) + level;
        a.version = sqlite3_column_int64(totalsStmt_, 3) + 1;
    }
    auto inRange = [](std::int64_t v) { return v >= 0 && v <= 2147483647; };
    if (!inRange(a.money) || !inRange(a.score) || !inRange(a.level)) return std::nullopt;
    // One UPDATE of one row by its id: SQLite writes it whole or, when it fails, not at all.
    Reset r(addStmt_);
    sqlite3_bind_int64(addStmt_, 1, a.id);
    sqlite3_bind_int64(addStmt_, 2, a.money);
    sqlite3_bind_int64(addStmt_, 3, a.score);
    sqlite3_bind_int64(addStmt_, 4, a.level);
    sqlite3_bind_int64(addStmt_, 5, a.version);
    if (sqlite3_step(addStmt_) != SQLITE_DONE) fail("add totals");
    if (sqlite3_changes(db_) != 1) throw StoreError("add totals: no such account");
    return a;
}

}  // namespace lwsrv
