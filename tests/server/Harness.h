#pragma once
// Test fixtures: a temporary folder, the server running in-process on its own thread with an
// injected clock, the built server binary as a child process, and the login road as a helper.

#include <fcntl.h>
#include <signal.h>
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

namespace lwtest {

class TempDir {
public:
    TempDir() {
        std::string base = std::filesystem::temp_directory_path() / "lw-server-XXXXXX";
        std::vector<char> buf(base.begin(), base.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data())) path_ = buf.data();
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Noon of some day, so that small offsets stay on the same calendar day.
constexpr std::int64_t kNoon = 20000 * lwsrv::kDaySeconds + lwsrv::kDaySeconds / 2;

class InProcessServer {
public:
    explicit InProcessServer(const std::string& db, lwsrv::Config config = {},
                             lwsrv::Limits limits = {}) {
        lwsrv::ServerOptions o;
        o.port = 0;
        o.dbPath = db;
        o.config = config;
        o.limits = limits;
        o.config.syncFull = false;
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
    }
    std::uint16_t port() const { return server_->port(); }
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

// The built lorwick-server as a child process on a free port.
class ChildServer {
public:
    // `errPath`: a file that takes the server's standard error (else it is dropped);
    // `inChild` runs in the child just before the server binary replaces it.
    explicit ChildServer(const std::vector<std::string>& args, const std::string& errPath = "",
                         const std::function<void()>& inChild = {}) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            int err = errPath.empty() ? open("/dev/null", O_WRONLY)
                                      : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err >= 0) dup2(err, STDERR_FILENO);
            close(out[0]);
            close(out[1]);
            if (inChild) inChild();
            std::vector<char*> argv;
            std::string bin = LW_SERVER_BIN;
            argv.push_back(bin.data());
            std::vector<std::string> copy = args;
            for (auto& a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(bin.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        // Read the "listening on ADDRESS:PORT" line, waiting at most 10 s.
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (line.find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char c[256];
            ssize_t n = read(out[0], c, sizeof c);
            if (n <= 0) break;
            line.append(c, static_cast<std::size_t>(n));
        }
        close(out[0]);
        firstLine = line.substr(0, line.find('\n'));
        auto colon = firstLine.rfind(':');
        if (firstLine.rfind("listening on ", 0) == 0 && colon != std::string::npos) {
            port = static_cast<std::uint16_t>(std::atoi(firstLine.c_str() + colon + 1));
        }
    }
    ~ChildServer() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Sends a signal and waits (at most 10 s) for the exit. Returns the wait status or -1.
    int signalAndWait(int sig) {
        if (pid_ <= 0 || reaped_) return -1;
        kill(pid_, sig);
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                reaped_ = true;
                return status;
            }
            usleep(10000);
        }
        return -1;
    }

    pid_t pid() const { return pid_; }

    std::uint16_t port = 0;
    std::string firstLine;

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

struct RoadResult {
    bool ok = false;
    std::string account;
    std::uint64_t role = 0;
    tutorial::GC_RET_REGISTER data;
};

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
