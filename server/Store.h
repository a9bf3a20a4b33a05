#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace lwsrv {

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using TokenHash = std::array<std::uint8_t, 32>;

struct Account {
    std::int64_t id = 0;
    std::int64_t roleId = 0;  // 0: no role yet
    std::int64_t money = 0;
    std::int64_t score = 0;
    std::int64_t level = 0;
    std::int64_t streak = 0;       // days signed in the current streak, 0..7
    std::int64_t lastSignDay = 0;  // day number of the last sign-in; valid when hasSigned
    bool hasSigned = false;
    std::int64_t version = 0;  // rises with every committed change
};

// The account database: one SQLite file in WAL mode. Every statement binds its values.
// Errors throw StoreError. Work is grouped into a batch (begin/commit) by the caller; an
// operation that writes with more than one statement runs inside a savepoint (step) so that a
// failed one undoes only itself (a single statement undoes itself when it fails).
class Store {
public:
    // `syncFull`: every commit is flushed to the disk before it counts (survives power loss);
    // else a commit survives a killed process but not a power loss. With `callerSyncs` the
    // flush of a full-sync commit is left to the caller (syncLog, from any thread), so that
    // it can run beside the next batch. Refuses (StoreError) a database it cannot write.
    Store(const std::string& path, bool syncFull, bool callerSyncs = false);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    void begin();
    void commit();
    void rollback();
    bool inBatch() const { return inBatch_; }
    // Rows inserted, changed or deleted since the store opened: while it stays the same, the
    // open batch has changed nothing.
    std::int64_t changes() const;

    void stepBegin();
    void stepEnd();
    void stepUndo();

    // From here on the log is copied back into the database file (a checkpoint, with its
    // flushes to the disk) by a thread of the store's own, not inside a commit.
    void checkpointAside();

    // Commits that wrote to the log, counted from checkpointAside() on: while it stays the
    // same, no commit left anything new for the disk.
    std::uint64_t logWrites() const { return logWrites_; }

    // Flushes what the commits so far wrote to the write-ahead log to the disk. Safe from
    // another thread while this one works on the next batch. Returns false with a reason.
    bool syncLog(std::string& why);
    // Opens the log file for syncLog; called on the store's own thread after a commit.
    bool prepareSync(std::string& why);
    // Empty while the file at the path is still the database this store opened; else why not
    // (deleted, replaced).
    std::string fileProblem() const;
    const std::string& path() const { return path_; }

    std::optional<std::int64_t> findAccount(const TokenHash& hash);
    std::int64_t createAccount(const TokenHash& hash, std::int64_t coins, std::int64_t now);
    std::optional<Account> load(std::int64_t accountId);
    std::int64_t createRole(std::int64_t accountId, std::int64_t now);
    // Writes the totals, the calendar and the version of an account.
    void save(const Account& account);
    // Adds the deltas to an account's totals and raises its version, with one read and one
    // write of its row that either changes the row whole or not at all; only when every new
    // total stays within 0 to 2^31-1. Returns the new totals and version (other fields unset), or
    // nothing when the account is missing or a total would leave that range (then nothing was
    // written).
    std::optional<Account> addTotals(std::int64_t accountId, std::int64_t money, std::int64_t score,
                                     std::int64_t level);

private:
    void exec(const char* sql);
    std::string journalMode();
    void run(sqlite3_stmt* statement, const char* what);
    void finalizeAll();
    void presizeLog(int fd);
    sqlite3_stmt* prepare(const char* sql);
    [[noreturn]] void fail(const char* what);

    struct Checkpointer;
    static int onWalCommit(void* self, sqlite3* db, const char* name, int pages);

    std::string path_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<Checkpointer> checkpointer_;
    int askedAt_ = 0;             // log pages when the last checkpoint was asked for
    int logPages_ = 0;            // log pages after the last commit
    std::uint64_t logCycle_ = 0;  // times the log has been started again
    std::uint64_t logWrites_ = 0;
    int walFd_ = -1;
    unsigned long long dev_ = 0, ino_ = 0;
    bool inBatch_ = false;
    sqlite3_stmt* findStmt_ = nullptr;
    sqlite3_stmt* createStmt_ = nullptr;
    sqlite3_stmt* loadStmt_ = nullptr;
    sqlite3_stmt* roleStmt_ = nullptr;
    sqlite3_stmt* saveStmt_ = nullptr;
    sqlite3_stmt* totalsStmt_ = nullptr;
    sqlite3_stmt* addStmt_ = nullptr;
    sqlite3_stmt* beginStmt_ = nullptr;
    sqlite3_stmt* commitStmt_ = nullptr;
    sqlite3_stmt* stepBeginStmt_ = nullptr;
    sqlite3_stmt* stepEndStmt_ = nullptr;
    sqlite3_stmt* stepUndoStmt_ = nullptr;
    sqlite3_stmt* stepReleaseStmt_ = nullptr;
    sqlite3_stmt* rollbackStmt_ = nullptr;
};

}  // namespace lwsrv
