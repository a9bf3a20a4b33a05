#pragma once

#include <functional>
#include <string>

namespace lw {

/// Receives each log line without its newline; `tag` is empty for plain log() lines.
using LogSink = std::function<void(const std::string& tag, const std::string& line)>;

/// Replaces the sink; an empty sink restores the default (stderr).
void setLogSink(LogSink sink);

/// printf-style log line.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// printf-style line of the platform log under a tag.
void platformLog(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace lw
