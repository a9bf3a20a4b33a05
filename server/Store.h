#pragma once

#include <array>
#include <cstdint>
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
// Errors throw StoreError. Work is grouped into a batch (begin/commit) by the caller; each
// single operation runs inside a savepoint (step) so that a failed one undoes only itself.
class Store {
public:
    Store(const std::string& path, bool syncFull);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    void begin();
    void commit();
    void rollback();
    bool inBatch() const { return inBatch_; }

    void stepBegin();
    void stepEnd();
    void stepUndo();

    std::optional<std::int64_t> findAccount(const TokenHash& hash);
    std::int64_t createAccount(const TokenHash& hash, std::int64_t coins, std::int64_t now);
    std::optional<Account> load(std::int64_t accountId);
    std::int64_t createRole(std::int64_t accountId, std::int64_t now);
    // Writes the totals, the calendar and the version of an account.
    void save(const Account& account);

private:
    void exec(const char* sql);
    void run(sqlite3_stmt* statement, const char* what);
    void finalizeAll();
    sqlite3_stmt* prepare(const char* sql);
    [[noreturn]] void fail(const char* what);

    sqlite3* db_ = nullptr;
    bool inBatch_ = false;
    sqlite3_stmt* findStmt_ = nullptr;
    sqlite3_stmt* createStmt_ = nullptr;
    sqlite3_stmt* loadStmt_ = nullptr;
    sqlite3_stmt* roleStmt_ = nullptr;
    sqlite3_stmt* saveStmt_ = nullptr;
    sqlite3_stmt* beginStmt_ = nullptr;
    sqlite3_stmt* commitStmt_ = nullptr;
    sqlite3_stmt* stepBeginStmt_ = nullptr;
    sqlite3_stmt* stepEndStmt_ = nullptr;
    sqlite3_stmt* stepUndoStmt_ = nullptr;
    sqlite3_stmt* stepReleaseStmt_ = nullptr;
};

}  // namespace lwsrv
