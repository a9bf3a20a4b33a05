// Runs a program as a child process with pipes on its standard input and output, and its
// standard error on a pipe or in a file.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace lwtest {

struct ChildOptions {
    /// When set, standard error goes to this file (truncated) instead of a pipe, so that a
    /// child that logs much never blocks on a pipe nobody reads.
    std::string errorFile;
    /// Runs in the child just before the program replaces it (e.g. to set a limit).
    std::function<void()> inChild;
};

class Child {
public:
    Child(const std::string& exe, const std::vector<std::string>& args,
          const ChildOptions& options = {});
    /// Kills the child (SIGKILL) if it still runs, and reaps it.
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    void write(const std::string& text);
    void closeInput();

    /// Blocks until a whole line arrives on standard output (false at its end).
    bool readLine(std::string& line);
    /// Like readLine, but gives up (false) when no whole line has come within `timeoutMs` of
    /// real time in all; a negative `timeoutMs` sets no limit (readLine).
    bool readLineWithin(std::string& line, int timeoutMs);
    /// Blocks until standard error holds `text` (false when it ends first).
    bool waitForError(const std::string& text);

    void signal(int sig);
    /// Sends `sig` and waits at most `timeoutMs` for the end, reading nothing more. Returns the
    /// raw wait status, or -1 when the child did not end in time (it then still runs).
    int signalAndWait(int sig, int timeoutMs = 10000);

    /// Closes the input, reads everything until the child ends and returns its exit status
    /// (128 + signal number when a signal ended it).
    int finish();
    /// Like finish, but kills the child (SIGKILL) when it has not ended within `timeoutMs`.
    int finishWithin(int timeoutMs);

    const std::string& out() const { return outBuf_; }
    const std::string& err() const { return errBuf_; }

private:
    bool pump(bool stdoutOnly, int timeoutMs = -1);
    int reap(int status);

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string outBuf_, errBuf_;
};

}  // namespace lwtest
