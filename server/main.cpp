// lorwick-server: the account server of the game. See README.md for flags and configuration.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>

#include "server/Server.h"

namespace {

// Points at main's own server object without owning it. While it is null, a signal has nothing to
// stop and onSignal returns at once.
lwsrv::Server* g_server = nullptr;

// Runs in signal context, so anything added here or in stop() must keep to async-signal-safe
// calls.
void onSignal(int) {
    if (g_server) g_server->stop();
}

void usage(FILE* to) {
    std::fprintf(to,
                 "usage: lorwick-server [--listen ADDRESS] [--port N] [--db FILE] "
                 "[--config FILE]\n"
                 "  --listen ADDRESS  dotted IPv4 address to listen on (default 127.0.0.1)\n"
                 "  --port N          TCP port (default 47230; 0 picks a free one)\n"
                 "  --db FILE         SQLite database file (default lorwick-server.db)\n"
                 "  --config FILE     key = value settings (see README.md)\n"
                 "  --help            this text\n");
}

// The whole text has to be one decimal number within lo to hi: "80x" fails because end stops at
// the x, and "" because end never moves. On failure out keeps its old value.
bool parseNumber(const char* text, long long lo, long long hi, long long& out) {
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an old error would otherwise reject a
    // good number.
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
    out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    lwsrv::ServerOptions options;
    long long clockOffset = 0;
    std::string configPath;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read the value as a
        // flag. Whatever follows is taken as it stands, even if it starts with dashes.
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "lorwick-server: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        long long n = 0;
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        } else if (arg == "--listen") {
            options.listenAddress = value("--listen");
        } else if (arg == "--port") {
            if (!parseNumber(value("--port"), 0, 65535, n)) {
                std::fprintf(stderr, "lorwick-server: bad --port\n");
                return 2;
            }
            // The range check above keeps n within 16 bits, so the cast loses nothing.
            options.port = static_cast<std::uint16_t>(n);
        } else if (arg == "--db") {
            options.dbPath = value("--db");
        } else if (arg == "--config") {
            configPath = value("--config");
        } else if (arg == "--clock-offset") {
            // For tests: seconds added to the system clock, e.g. to move to another day.
            if (!parseNumber(value("--clock-offset"), -(1LL << 40), 1LL << 40, n)) {
                std::fprintf(stderr, "lorwick-server: bad --clock-offset\n");
                return 2;
            }
            clockOffset = n;
        } else {
            std::fprintf(stderr, "lorwick-server: unknown argument %s\n", arg.c_str());
            usage(stderr);
            return 2;
        }
    }
    // Read only after the whole command line, so the place of --config among the flags does not
    // matter and the last one given wins.
    if (!configPath.empty()) {
        std::string error;
        if (!lwsrv::loadConfigFile(configPath, options.config, error)) {
            std::fprintf(stderr, "lorwick-server: %s: %s\n", configPath.c_str(), error.c_str());
            return 2;
        }
    }
    // The offset is captured by value and added on each call, so the clock keeps moving. Its limit
    // of 2^40 either way keeps the sum far from overflow.
    options.clock = [clockOffset] {
        return static_cast<std::int64_t>(std::time(nullptr)) + clockOffset;
    };

    try {
        lwsrv::Server server(std::move(options));
        // Set before the handlers are installed, so that the first signal they catch already finds
        // the server.
        g_server = &server;
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGINT, &sa, nullptr);
        // Writing to a connection the peer has closed then fails with EPIPE instead of killing the
        // process.
        std::signal(SIGPIPE, SIG_IGN);
        // Asks the server for its port because port 0 in the options stands for a free one. The
        // flush matters when stdout is a pipe, where the line would otherwise sit in the buffer
        // while run() works.
        std::printf("listening on %s:%u\n", server.address().c_str(), unsigned(server.port()));
        std::fflush(stdout);
        server.run();
        g_server = nullptr;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lorwick-server: %s\n", e.what());
        return 1;
    }
    return 0;
}
