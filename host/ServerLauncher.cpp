/*
 * Finds, starts, watches and stops a server that runs as a child process. start() forks it with
 * its standard output on a pipe and reads lines until parseListeningLine() recognises the address.
 * It then hands the pipe to a thread that copies later lines to stderr. stop() ends the process
 * first and joins the thread after, because the thread finishes only when the pipe closes. start()
 * also uses stop() to clear an earlier run and to tidy up after a failure.
 */
#include "host/ServerLauncher.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace lwhost {
namespace {

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

}  // namespace

std::string executableDir() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // The fallback is the current directory, so callers get a usable path.
    if (ec) return ".";
    return exe.parent_path().string();
}

std::string findServerExecutable() {
    // Goes up two levels from the executable: /b/host/lorwick gives /b/host, then /b, then
    // /b/server/lorwick-server.
    std::filesystem::path p =
        std::filesystem::path(executableDir()).parent_path() / "server" / "lorwick-server";
    std::error_code ec;
    if (std::filesystem::is_regular_file(p, ec) && access(p.c_str(), X_OK) == 0) return p.string();
    return {};
}

bool acceptsConnections(const std::string& host, int port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    // Only a numeric IPv4 address is accepted; a host name is not looked up and gives false.
    if (inet_pton(AF_INET, host.c_str(), &sa.sin_addr) != 1) return false;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    if (!ok && errno == EINPROGRESS) {
        // An address that does not answer must not hold the start up for long.
        pollfd pfd{fd, POLLOUT, 0};
        // The socket becomes writable when the attempt ends, whether it worked or not, so SO_ERROR
        // has to tell which.
        if (poll(&pfd, 1, 1000) == 1) {
            int err = 0;
            socklen_t len = sizeof err;
            ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
        }
    }
    close(fd);
    return ok;
}

bool parseListeningLine(const std::string& line, ServerAddress& out) {
    static const std::string prefix = "listening on ";
    std::string t = trim(line);
    if (t.compare(0, prefix.size(), prefix) != 0) return false;
    std::string rest = t.substr(prefix.size());
    size_t colon = rest.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    char* end = nullptr;
    long port = std::strtol(rest.c_str() + colon + 1, &end, 10);
    // Refuses a missing number, text after it and ports outside 1..65535. A number too large for
    // long comes back as LONG_MAX and fails the range test too.
    if (end == rest.c_str() + colon + 1 || *end != '\0' || port <= 0 || port > 65535) return false;
    out.host = rest.substr(0, colon);
    out.port = static_cast<int>(port);
    return true;
}

long long serverClockOffset(double startSeconds, double nowSeconds) {
    // A start of 1000.0 at a current time of 1600.4 gives -600.4, rounded to -600.
    return std::llround(startSeconds - nowSeconds);
}

bool BundledServer::start(const std::string& exe, const std::string& dbPath, int port,
                          double timeoutSeconds, std::string& error,
                          std::optional<long long> clockOffset) {
    // An earlier child must be gone first: its pid and pipe would be lost, and assigning to a
    // thread that is still joinable ends the program.
    stop();
    int fds[2];
    // With O_CLOEXEC the server inherits neither pipe end, only the copy dup2() makes as its
    // standard output.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("cannot create a pipe: ") + std::strerror(errno);
        return false;
    }
    const std::string portText = std::to_string(port);
    std::vector<std::string> args = {exe, "--db", dbPath, "--port", portText};
    if (clockOffset) {
        args.push_back("--clock-offset");
        args.push_back(std::to_string(*clockOffset));
    }
    // argv points into the strings of args, so args must not change from here on. Both are built
    // before fork(), as allocating memory in the child of a threaded process can deadlock.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) {
        error = std::string("cannot fork: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // The server ends with the host, even when the host is killed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(fds[1], STDOUT_FILENO);
        execv(exe.c_str(), argv.data());
        // Reached only when execv() fails. The parent reads status 127 as "cannot run"; _exit()
        // skips the exit handlers copied from the host.
        _exit(127);
    }
    // While the host held a write end open, reading would never report the end of the child's
    // output.
    close(fds[1]);
    pid_ = pid;
    outFd_ = fds[0];

    // Read lines until "listening on", the child's exit or the time-out.
    std::string buffer;
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(static_cast<long>(timeoutSeconds * 1000));
    bool listening = false;
    bool eof = false;
    while (!listening && !eof) {
        // The time left is worked out anew each round, so a server that keeps printing cannot
        // stretch the wait.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) break;
        pollfd pfd{outFd_, POLLIN, 0};
        int n = poll(&pfd, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        char chunk[512];
        ssize_t got = read(outFd_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            eof = true;
            break;
        }
        // A read can end in the middle of a line; the rest waits in buffer for the next one.
        buffer.append(chunk, static_cast<size_t>(got));
        size_t nl;
        while ((nl = buffer.find('\n')) != std::string::npos) {
            std::string line = buffer.substr(0, nl);
            buffer.erase(0, nl + 1);
            if (parseListeningLine(line, address_)) {
                listening = true;
                break;
            }
            std::fprintf(stderr, "server: %s\n", line.c_str());
        }
    }
    if (!listening) {
        int status = 0;
        pid_t done = waitpid(pid_, &status, WNOHANG);
        // Its output closed: it is exiting; give it a moment to finish.
        for (int i = 0; eof && done == 0 && i < 200; ++i) {
            usleep(5000);
            done = waitpid(pid_, &status, WNOHANG);
        }
        if (done == pid_) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
                error = "cannot run " + exe;
            else
                error = "the server stopped before it listened (status " +
                        std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
            // The child has been reaped and its pid may be reused, so stop() must not signal it.
            pid_ = -1;
        } else {
            error = "the server did not say it listens within " +
                    std::to_string(static_cast<int>(timeoutSeconds)) + " s";
        }
        // Ends a child that is still running and closes the pipe's read end.
        stop();
        return false;
    }
    // Keep draining its output so that it never blocks on a full pipe.
    int fd = outFd_;
    // The thread now owns the descriptor and closes it; clearing outFd_ keeps stop() from closing
    // it as well.
    outFd_ = -1;
    // Text read after the "listening on" line goes along in rest, so a line cut in half is
    // completed by the next read.
    forwarder_ = std::thread([fd, rest = std::move(buffer)]() mutable {
        char chunk[512];
        for (;;) {
            ssize_t got = read(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            rest.append(chunk, static_cast<size_t>(got));
            size_t nl;
            while ((nl = rest.find('\n')) != std::string::npos) {
                std::fprintf(stderr, "server: %s\n", rest.substr(0, nl).c_str());
                rest.erase(0, nl + 1);
            }
        }
        close(fd);
    });
    return true;
}

void BundledServer::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // Give it a moment to close cleanly, then insist.
        for (int i = 0; i < 300; ++i) {
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_ || (r < 0 && errno == ECHILD)) {
                pid_ = -1;
                break;
            }
            usleep(10000);
        }
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            // SIGKILL cannot be caught, so this wait needs no limit.
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }
    // Still open only when start() failed before the thread took it over.
    if (outFd_ >= 0) {
        close(outFd_);
        outFd_ = -1;
    }
    if (forwarder_.joinable()) forwarder_.join();
}

}  // namespace lwhost
