/*
 * Runs a program as a child process with its standard streams on pipes, so that a test can feed it
 * input, wait for output and collect its exit result. All reading goes through pump, which polls
 * both output streams and appends to one buffer for each; the line and text waits search those
 * buffers and pump again until they match. A descriptor or pid of -1 means closed or already
 * reaped, and the methods rely on that to be callable in turn.
 */
#include "tests/support/Child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace lwtest {

namespace {

int millisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Clamped at 0, because poll takes a negative timeout as no limit.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

Child::Child(const std::string& exe, const std::vector<std::string>& args,
             const ChildOptions& options) {
    int in[2], out[2], err[2] = {-1, -1};
    // Close-on-exec keeps the parent's pipe ends out of the new program; holding its own copy of
    // stdin's write end, it would never see end of input. The dup2 copies on 0, 1 and 2 don't
    // inherit the flag.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC)) return;
    if (options.errorFile.empty() && pipe2(err, O_CLOEXEC)) return;
    std::vector<std::string> all = {exe};
    all.insert(all.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        if (options.errorFile.empty()) {
            dup2(err[1], 2);
        } else {
            int file = open(options.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (file >= 0) dup2(file, 2);
        }
        if (options.inChild) options.inChild();
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    // While the parent held out[1] open, reading out[0] could never reach end of file.
    close(in[0]);
    close(out[1]);
    if (err[1] >= 0) close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
}

Child::~Child() {
    closeInput();
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
}

void Child::write(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(in_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

void Child::closeInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

bool Child::readLine(std::string& line) {
    return readLineWithin(line, -1);
}

// The buffer is searched before the deadline, so a line already read is returned even with a
// timeout of 0. Text after the last newline stays buffered and is never returned as a line.
bool Child::readLineWithin(std::string& line, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        size_t nl = outBuf_.find('\n');
        if (nl != std::string::npos) {
            line = outBuf_.substr(0, nl);
            outBuf_.erase(0, nl + 1);
            return true;
        }
        int left = -1;  // no time limit: pump waits as long as it takes
        if (timeoutMs >= 0) {
            left = millisecondsLeft(deadline);
            if (left <= 0) return false;
        }
        if (!pump(true, left)) return false;
    }
}

bool Child::waitForError(const std::string& text) {
    while (errBuf_.find(text) == std::string::npos) {
        if (err_ < 0 && out_ < 0) return false;
        if (!pump(false)) return errBuf_.find(text) != std::string::npos;
    }
    return true;
}

void Child::signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
}

int Child::signalAndWait(int sig, int timeoutMs) {
    if (pid_ <= 0) return -1;
    kill(pid_, sig);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // Once reaped, the pid may be reused, so the destructor must not signal it. The status
            // returned here is the raw wait status, not the code from reap.
            pid_ = -1;
            return status;
        }
        if (millisecondsLeft(deadline) <= 0) return -1;
        usleep(10'000);
    }
}

int Child::finish() {
    closeInput();
    // Drained before waiting: a child blocked on a full pipe would never exit.
    while (pump(false)) {
    }
    int status = 0;
    if (pid_ > 0) waitpid(pid_, &status, 0);
    pid_ = -1;
    return reap(status);
}

int Child::finishWithin(int timeoutMs) {
    closeInput();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int left = millisecondsLeft(deadline);
        if (left <= 0) {
            signal(SIGKILL);
            break;
        }
        if (!pump(false, left)) break;
    }
    return finish();
}

int Child::reap(int status) {
    // Exit code 3 gives 3; death by SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads what is available from stdout and stderr. Returns false once the awaited stream
// (stdout only, or both) has ended. With a timeout (milliseconds, -1 for none), a wait that
// runs out reads nothing and returns true.
bool Child::pump(bool stdoutOnly, int timeoutMs) {
    if (out_ < 0 && (stdoutOnly || err_ < 0)) return false;  // nothing left to wait for
    // poll skips negative descriptors, so an ended stream needs no special case.
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    int n = poll(fds, 2, timeoutMs);
    if (n < 0) return errno == EINTR;
    bool open[2] = {out_ >= 0, err_ >= 0};
    int* fdp[2] = {&out_, &err_};
    std::string* bufs[2] = {&outBuf_, &errBuf_};
    for (int i = 0; i < 2; ++i) {
        // A closed writer may report POLLHUP without POLLIN; the read then returns 0 and marks the
        // end.
        if (*fdp[i] < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char chunk[4096];
        ssize_t got = read(*fdp[i], chunk, sizeof chunk);
        if (got > 0) {
            bufs[i]->append(chunk, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            close(*fdp[i]);
            *fdp[i] = -1;
            open[i] = false;
        }
    }
    return stdoutOnly ? open[0] : (open[0] || open[1]);
}

}  // namespace lwtest
