/*
 * Launches the server binary, learns its address from the first line it prints and ends it again.
 * Both the constructor and startInFolder() go through start(), which replaces a server already
 * running. port_ stays 0 until the line has been parsed, and that is what listening() reports.
 */
#include "tests/support/ServerProcess.h"

#include <signal.h>
#include <sys/wait.h>

#include <fstream>

#include "host/ServerLauncher.h"

namespace lwtest {

ServerProcess::ServerProcess(const std::vector<std::string>& args, const ChildOptions& options) {
    std::string why;
    // The reason for a failure is dropped here; callers of this constructor check listening().
    start(args, why, options);
}

ServerProcess::~ServerProcess() {
    stop();
}

bool ServerProcess::start(const std::vector<std::string>& args, std::string& why,
                          const ChildOptions& options) {
    stop();
    ChildOptions o = options;
    // Nothing in this class reads standard error, so without a file it is discarded rather than
    // left to fill a pipe.
    if (o.errorFile.empty()) o.errorFile = "/dev/null";
    child_ = std::make_unique<Child>(LW_SERVER_BIN, args, o);
    if (!child_->started()) {
        why = "the server did not start";
        return false;
    }
    if (!child_->readLineWithin(firstLine_, 10000)) {
        why = "no listening line within 10 s: '" + child_->out() + "'";
        return false;
    }
    lwhost::ServerAddress address;
    // A failed start keeps child_, so its output can go into the message; the next stop() or the
    // destructor ends it.
    if (!lwhost::parseListeningLine(firstLine_, address) || address.port <= 0) {
        why = "not a listening line: '" + firstLine_ + "'";
        return false;
    }
    host_ = address.host;
    port_ = address.port;
    return true;
}

bool ServerProcess::startInFolder(const std::string& dir, const std::string& extraConfig,
                                  std::string& why, long long clockOffset) {
    const std::string config = dir + "/server.conf";
    // The temporary stream closes at the end of this statement, so the configuration is on disk
    // before the server starts.
    std::ofstream(config) << "start_coins = 120\napp_version = 1|1|60|0\n" << extraConfig;
    ChildOptions options;
    options.errorFile = dir + "/server.log";
    // Port 0 lets the system choose a free port, so servers of parallel tests do not collide.
    return start({"--listen", "127.0.0.1", "--port", "0", "--db", dir + "/server.db", "--config",
                  config, "--clock-offset", std::to_string(clockOffset)},
                 why, options);
}

void ServerProcess::stop() {
    if (!child_) return;
    if (child_->started() && child_->signalAndWait(SIGTERM, 5000) == -1) child_->signal(SIGKILL);
    child_.reset();  // reaps a killed child
    port_ = 0;
}

int ServerProcess::signalAndWait(int sig) {
    return child_ ? child_->signalAndWait(sig) : -1;
}

}  // namespace lwtest
