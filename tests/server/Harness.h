#pragma once
// Test fixtures: a temporary folder, the server running in-process on its own thread with an
// injected clock, the built server binary as a child process, and the login road as a helper.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "addressbook.pb.h"
#include "server/AccountService.h"
#include "server/Server.h"
#include "tests/server/RawClient.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"

namespace lwtest {

// Noon of some day, so that small offsets stay on the same calendar day.
constexpr std::int64_t kNoon = 20000 * lwsrv::kDaySeconds + lwsrv::kDaySeconds / 2;

class InProcessServer {
public:
    // `fullSync`: replies wait for the flush to the disk, as the server ships (slower).
    // `beforeFlush`: called on the flush thread before each flush (see ServerOptions).
    explicit InProcessServer(const std::string& db, lwsrv::Config config = {},
                             lwsrv::Limits limits = {}, bool fullSync = false,
                             std::function<void()> beforeFlush = {}) {
        lwsrv::ServerOptions o;
        o.port = 0;
        o.dbPath = db;
        o.config = config;
        o.limits = limits;
        o.config.syncFull = fullSync;
        o.beforeFlush = std::move(beforeFlush);
        o.clock = [this] { return now.load(); };
        o.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(logMutex_);
            logLines_.push_back(line);
        };
        server_ = std::make_unique<lwsrv::Server>(std::move(o));
        thread_ = std::thread([this] { server_->run(); });
    }
    ~InProcessServer() {
        server_->stop();
        thread_.join();
        server_.reset();  // it logs the connections it closes, into logLines_
    }
    std::uint16_t port() const { return server_->port(); }
    int acceptQueues() const { return server_->acceptQueues(); }
    void advanceDays(int days) { now += days * lwsrv::kDaySeconds; }
    std::vector<std::string> log() {
        std::lock_guard<std::mutex> lock(logMutex_);
        return logLines_;
    }

    std::atomic<std::int64_t> now{kNoon};

private:
    std::unique_ptr<lwsrv::Server> server_;
    std::thread thread_;
    std::mutex logMutex_;
    std::vector<std::string> logLines_;
};

struct RoadResult {
    bool ok = false;
    std::string account;
    std::uint64_t role = 0;
    tutorial::GC_RET_REGISTER data;
};

// For a server started as a child process: run in the child, a disk that fills up, as no file
// of the server may grow past `bytes` (a write that would is refused, not killed by a signal).
inline std::function<void()> diskFullAt(rlim_t bytes) {
    return [bytes] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit r{bytes, bytes};
        setrlimit(RLIMIT_FSIZE, &r);
    };
}

inline tutorial::CG_LOGIN loginOf(const std::string& account) {
    tutorial::CG_LOGIN m;
    m.set_account(account);
    return m;
}

inline tutorial::CG_CHANGE_ATTR changeOf(int money, int level, int score) {
    tutorial::CG_CHANGE_ATTR m;
    m.set_serverversion(0);
    m.set_money(money);
    m.set_level(level);
    m.set_score(score);
    return m;
}

inline tutorial::CG_GET_REGISTER getRegister() {
    tutorial::CG_GET_REGISTER m;
    m.set_serverversion(0);
    return m;
}

inline tutorial::CG_REGISTER signInRequest() {
    tutorial::CG_REGISTER m;
    m.set_serverversion(0);
    return m;
}

// Login ("0" creates an account), then select or create the role, then the account data.
inline RoadResult road(RawClient& c, const std::string& account = "0") {
    RoadResult r;
    tutorial::GC_LOGIN_RET login;
    if (!c.send(lwsrv::kLogin, loginOf(account)) || !c.expect(lwsrv::kLoginRet, login)) return r;
    if (login.result() != 1) return r;
    r.account = login.userid();
    if (login.rapidvalidatecode() == 0) {
        tutorial::CG_CREATEROLE m;
        m.set_type(0);
        tutorial::GC_CREATEROLE_RET ret;
        if (!c.send(lwsrv::kCreateRole, m) || !c.expect(lwsrv::kCreateRoleRet, ret)) return r;
        if (ret.result() != 0) return r;
        r.role = ret.playerguid();
    } else {
        tutorial::CG_SELECTROLE m;
        m.set_roleguid(static_cast<std::uint64_t>(std::int64_t(login.rapidvalidatecode())));
        tutorial::GC_SELECTROLE_RET ret;
        if (!c.send(lwsrv::kSelectRole, m) || !c.expect(lwsrv::kSelectRoleRet, ret)) return r;
        if (ret.result() != 0) return r;
        r.role = ret.playerguid();
    }
    if (!c.send(lwsrv::kGetRegister, getRegister()) || !c.expect(lwsrv::kRetRegister, r.data)) {
        return r;
    }
    r.ok = r.data.result() == 0;
    return r;
}

}  // namespace lwtest
