#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server/AccountService.h"
#include "server/Config.h"

namespace lwsrv {

// What one peer may hold of the server. The defaults suit the game; tests shorten the times.
struct Limits {
    int requestsPerTurn = 8;             // a connection's further requests wait for the next turn
    int requestsPerTurnBeforeLogin = 1;  // a game sends its login and waits for the reply
    std::size_t maxQueuedReplies = 256 * 1024;      // bytes for a peer that does not read: dropped
    std::chrono::milliseconds loginTimeout{10000};  // from connecting to a successful login
    std::chrono::milliseconds frameTimeout{5000};   // for the rest of a frame once it started
    int maxConnections = 0;  // 0: the descriptor limit less a reserve, at most 4096
    // Received bytes of unfinished frames, over every connection; the connection whose frame
    // goes over it is dropped.
    std::size_t maxIntakeBytes = 64 * 1024 * 1024;
    int maxConnectionsPerAddress = 256;
    int logLinesPerSecond = 20;  // connection and refusal lines; beyond that only counts
};

struct ServerOptions {
    std::string listenAddress = "127.0.0.1";  // dotted IPv4
    std::uint16_t port = 47230;               // 0 picks a free port
    std::string dbPath = "lorwick-server.db";
    Config config;
    // Unix seconds; the calendar day of the sign-in follows it. Empty: the system clock.
    AccountService::Clock clock;
    // One line per call, without the newline. Empty: standard error.
    std::function<void(const std::string&)> log;
    Limits limits;
    // Called on the flush thread before each flush of the log to the disk; it may hold the
    // flush up. Tests set it to count flushes and to hold one; empty: nothing is called.
    std::function<void()> beforeFlush;
};

// The account server: one thread, non-blocking sockets under epoll, each connection one game.
// Requests that arrive in one turn of the loop (a few per connection) are handled in one
// database batch; their replies go out only after that batch is committed and, with full sync,
// flushed to the disk. The flush runs on a second thread while the next turns are read,
// handled and committed; their replies then wait for the next flush. An idle flusher waits
// for more requests while they keep arriving, at most as long as a flush takes.
class Server {
public:
    // Opens the database and binds the listening socket. Throws std::runtime_error.
    explicit Server(ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    std::uint16_t port() const;
    std::string address() const;
    // Accept queues of the port: one per group of peer addresses, or one for every address
    // where the kernel does not take the filter that picks the queue.
    int acceptQueues() const;

    // Serves until stop() is called, then closes every connection.
    void run();
    // Asks run() to return. Safe from any thread and from a signal handler.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lwsrv
