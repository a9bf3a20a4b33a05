// The built lorwick-server as a child process on an ephemeral loopback port. It is ready once
// it has printed its "listening on ADDRESS:PORT" line, which the host's own parser reads.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/Child.h"

namespace lwtest {

class ServerProcess {
public:
    ServerProcess() = default;
    /// Starts the server with `args` at once; see start().
    explicit ServerProcess(const std::vector<std::string>& args, const ChildOptions& options = {});
    /// Starts the server with `args`, its standard error in `errorFile`, running `inChild` in
    /// the child before the server replaces it.
    ServerProcess(const std::vector<std::string>& args, const std::string& errorFile,
                  std::function<void()> inChild = {})
        : ServerProcess(args, ChildOptions{errorFile, std::move(inChild)}) {}
    /// Stops the server (see stop()).
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    /// Starts the server with `args` and waits at most 10 s for its listening line. False,
    /// with the reason in `why`, when it did not come up. Its standard error goes to
    /// options.errorFile, or nowhere.
    bool start(const std::vector<std::string>& args, std::string& why,
               const ChildOptions& options = {});
    /// The server as the game's tests run it: the configuration "start_coins = 120",
    /// "app_version = 1|1|60|0" and `extraConfig` in dir/server.conf, the database
    /// dir/server.db (kept from an earlier start), the log dir/server.log, and `clockOffset`
    /// seconds added to its clock (86400: the next day).
    bool startInFolder(const std::string& dir, const std::string& extraConfig, std::string& why,
                       long long clockOffset = 0);

    /// SIGTERM, then SIGKILL when it has not ended within 5 s.
    void stop();
    /// Sends `sig` and waits at most 10 s; the raw wait status, or -1.
    int signalAndWait(int sig);

    bool listening() const { return port_ > 0; }
    int port() const { return port_; }
    /// "HOST:PORT" as the server printed it.
    std::string address() const { return host_ + ":" + std::to_string(port_); }
    /// The first line the server printed.
    const std::string& firstLine() const { return firstLine_; }
    pid_t pid() const { return child_ ? child_->pid() : -1; }

private:
    std::unique_ptr<Child> child_;
    std::string firstLine_;
    std::string host_;
    int port_ = 0;
};

}  // namespace lwtest
