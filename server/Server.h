#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server/AccountService.h"
#include "server/Config.h"

namespace lwsrv {

struct ServerOptions {
    std::string listenAddress = "127.0.0.1";  // dotted IPv4
    std::uint16_t port = 47230;               // 0 picks a free port
    std::string dbPath = "lorwick-server.db";
    Config config;
    // Unix seconds; the calendar day of the sign-in follows it. Empty: the system clock.
    AccountService::Clock clock;
    // One line per call, without the newline. Empty: standard error.
    std::function<void(const std::string&)> log;
};

// The account server: one thread, non-blocking sockets under epoll, each connection one game.
// Requests that arrive in one turn of the loop are handled in one database batch; their replies
// go out only after that batch is committed.
class Server {
public:
    // Opens the database and binds the listening socket. Throws std::runtime_error.
    explicit Server(ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    std::uint16_t port() const;
    std::string address() const;

    // Serves until stop() is called, then closes every connection.
    void run();
    // Asks run() to return. Safe from any thread and from a signal handler.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lwsrv
