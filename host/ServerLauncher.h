// Starting and stopping the bundled account server `lorwick-server`.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <thread>

namespace lwhost {

inline constexpr int kDefaultServerPort = 47230;

struct ServerAddress {
    std::string host = "127.0.0.1";
    int port = kDefaultServerPort;
};

/// The directory of the running executable (from /proc/self/exe), without a trailing '/'.
std::string executableDir();

/// <build>/server/lorwick-server next to <build>/host/lorwick; empty when it is not there.
std::string findServerExecutable();

/// True when something accepts TCP connections at host:port (waits at most a second).
bool acceptsConnections(const std::string& host, int port);

/// Parses "listening on ADDRESS:PORT" (trailing blanks allowed).
bool parseListeningLine(const std::string& line, ServerAddress& out);

/// The server's `--clock-offset` that makes its clock read `startSeconds` when the system
/// clock reads `nowSeconds`: the difference in whole seconds, rounded.
long long serverClockOffset(double startSeconds, double nowSeconds);

/// A child server process. Stopped (SIGTERM, then waited for) by stop() or the destructor.
class BundledServer {
public:
    BundledServer() = default;
    BundledServer(const BundledServer&) = delete;
    BundledServer& operator=(const BundledServer&) = delete;
    ~BundledServer() { stop(); }

    /// Starts `exe --db dbPath --port port` (with `--clock-offset N` when `clockOffset` is
    /// given) and waits up to `timeoutSeconds` for its "listening on" line. On failure returns
    /// false with a message in `error` and leaves no child behind. Lines the server prints
    /// later are forwarded to stderr.
    bool start(const std::string& exe, const std::string& dbPath, int port, double timeoutSeconds,
               std::string& error, std::optional<long long> clockOffset = std::nullopt);
    void stop();

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    /// The address the server said it listens on.
    const ServerAddress& address() const { return address_; }

private:
    pid_t pid_ = -1;
    int outFd_ = -1;
    std::thread forwarder_;
    ServerAddress address_;
};

}  // namespace lwhost
