#pragma once
// A real lorwick-server for the game's tests: the built binary as a child process on an
// ephemeral loopback port, its database and log in the test's temporary folder.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <string>

namespace home_test {

/// The server as a child process; it prints "listening on ADDRESS:PORT" once it accepts.
class ServerProcess {
public:
    ~ServerProcess() { stop(); }

    /// Starts the server; false (with a reason in `why`) when it did not come up in time.
    /// `clockOffset` seconds are added to the server's clock (86400: the next day); the
    /// database in `dir` is kept from an earlier start.
    bool start(const std::string& dir, const std::string& extraConfig, std::string& why,
               long long clockOffset = 0) {
        const std::string offset = std::to_string(clockOffset);
        const std::string config = dir + "/server.conf";
        std::ofstream(config) << "start_coins = 120\napp_version = 1|1|60|0\n" << extraConfig;
        const std::string db = dir + "/server.db";
        const std::string log = dir + "/server.log";
        int out[2];
        if (pipe(out) != 0) {
            why = "pipe";
            return false;
        }
        pid_ = fork();
        if (pid_ < 0) {
            why = "fork";
            return false;
        }
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err >= 0) dup2(err, STDERR_FILENO);
            close(out[0]);
            close(out[1]);
            execl(LW_SERVER_BIN, LW_SERVER_BIN, "--listen", "127.0.0.1", "--port", "0", "--db",
                  db.c_str(), "--config", config.c_str(), "--clock-offset", offset.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        std::string line;
        // At most 10 s for the first line.
        for (int waited = 0; waited < 100 && line.find('\n') == std::string::npos; ++waited) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[256];
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            line.append(buf, static_cast<size_t>(n));
        }
        close(out[0]);
        const std::string prefix = "listening on 127.0.0.1:";
        const size_t at = line.find(prefix);
        if (at == std::string::npos) {
            why = "no listening line: '" + line + "'";
            return false;
        }
        port_ = 0;
        for (size_t i = at + prefix.size(); i < line.size() && isdigit(line[i]); ++i) {
            port_ = port_ * 10 + (line[i] - '0');
            if (port_ > 65535) break;
        }
        return port_ > 0 && port_ <= 65535;
    }

    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100; ++i) {  // at most 5 s, then it is killed
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            usleep(50'000);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace home_test
