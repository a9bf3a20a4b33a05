// Runs a program as a child process with pipes on its standard input, output and error.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

namespace lwtest {

class Child {
public:
    Child(const std::string& exe, const std::vector<std::string>& args) {
        int in[2], out[2], err[2];
        if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return;
        std::vector<std::string> all = {exe};
        all.insert(all.end(), args.begin(), args.end());
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            std::vector<char*> argv;
            for (auto& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        in_ = in[1];
        out_ = out[0];
        err_ = err[0];
    }
    ~Child() {
        closeInput();
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
        if (err_ >= 0) close(err_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }

    void write(const std::string& text) {
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::write(in_, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }
    void closeInput() {
        if (in_ >= 0) close(in_);
        in_ = -1;
    }

    /// Blocks until a whole line arrives on standard output (false at its end).
    bool readLine(std::string& line) {
        for (;;) {
            size_t nl = outBuf_.find('\n');
            if (nl != std::string::npos) {
                line = outBuf_.substr(0, nl);
                outBuf_.erase(0, nl + 1);
                return true;
            }
            if (!pump(true)) return false;
        }
    }

    /// Like readLine, but gives up (false) when no whole line has come within `timeoutMs` of
    /// real time in all.
    bool readLineWithin(std::string& line, int timeoutMs) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            size_t nl = outBuf_.find('\n');
            if (nl != std::string::npos) {
                line = outBuf_.substr(0, nl);
                outBuf_.erase(0, nl + 1);
                return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            if (!pump(true, static_cast<int>(left.count()))) return false;
        }
    }

    /// Like finish, but kills the child (SIGKILL) when it has not ended within `timeoutMs`.
    int finishWithin(int timeoutMs) {
        closeInput();
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                signal(SIGKILL);
                break;
            }
            if (!pump(false, static_cast<int>(left.count()))) break;
        }
        return finish();
    }

    /// Blocks until standard error holds `text` (false when it ends first).
    bool waitForError(const std::string& text) {
        while (errBuf_.find(text) == std::string::npos) {
            if (err_ < 0 && out_ < 0) return false;
            if (!pump(false)) return errBuf_.find(text) != std::string::npos;
        }
        return true;
    }

    void signal(int sig) {
        if (pid_ > 0) kill(pid_, sig);
    }

    /// Closes the input, reads everything until the child ends and returns its exit status
    /// (128 + signal number when a signal ended it).
    int finish() {
        closeInput();
        while (pump(false)) {
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    const std::string& out() const { return outBuf_; }
    const std::string& err() const { return errBuf_; }

private:
    // Reads what is available from stdout and stderr. Returns false once the awaited stream
    // (stdout only, or both) has ended.
    // With a timeout (milliseconds, -1 for none), a wait that runs out reads nothing and
    // returns true.
    bool pump(bool stdoutOnly, int timeoutMs = -1) {
        if (out_ < 0 && (stdoutOnly || err_ < 0)) return false;  // nothing left to wait for
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        int n = poll(fds, 2, timeoutMs);
        if (n < 0) return errno == EINTR;
        bool open[2] = {out_ >= 0, err_ >= 0};
        int* fdp[2] = {&out_, &err_};
        std::string* bufs[2] = {&outBuf_, &errBuf_};
        for (int i = 0; i < 2; ++i) {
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

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string outBuf_, errBuf_;
};

}  // namespace lwtest
