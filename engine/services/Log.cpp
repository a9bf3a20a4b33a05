/*
 * Formats printf-style arguments into one string and passes it to the installed sink, or to stderr
 * when there is none. Both entry points share format() and emit(), and differ only in the tag.
 */
#include "engine/services/Log.h"

#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

#include "engine/services/Hook.h"

namespace lw {

namespace {
Hook<void(const std::string&, const std::string&)>& sink() {
    // Built on first use, so logging works even during static initialisation of other files.
    static Hook<void(const std::string&, const std::string&)> s;
    return s;
}

std::string format(const char* fmt, va_list args) {
    va_list copy;
    // The measuring pass uses up its va_list, so it runs on a copy and leaves args for the second
    // pass.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n <= 0) return std::string();
    // One extra char for the terminator: "abc" gives n = 3 and a buffer of 4.
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), fmt, args);
    return std::string(buf.data(), static_cast<size_t>(n));
}

void emit(const std::string& tag, const std::string& line) {
    if (LogSink s = sink().get()) {
        s(tag, line);
        return;
    }
    if (tag.empty())
        std::fprintf(stderr, "%s\n", line.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", tag.c_str(), line.c_str());
}
}  // namespace

void setLogSink(LogSink s) {
    sink().set(std::move(s));
}

void log(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string line = format(fmt, args);
    va_end(args);
    emit(std::string(), line);
}

void platformLog(const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string line = format(fmt, args);
    va_end(args);
    emit(tag ? tag : "", line);
}

}  // namespace lw
