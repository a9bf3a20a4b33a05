/*
 * Answers the engine's requests to leave the game by writing JSON lines in the data folder and
 * passing a note to the log callback. One mutex covers both the appended files and the last
 * recorded box. The log callback can run while that mutex is held, so it must not call back into a
 * method here that locks it.
 */
#include "host/PlatformCalls.h"

#include <filesystem>
#include <fstream>
#include <utility>

namespace fs = std::filesystem;

namespace lwhost {

PlatformCalls::PlatformCalls(PlatformCallsConfig config) : config_(std::move(config)) {}

std::string PlatformCalls::urlsPath() const {
    return (fs::path(config_.dataDir) / "urls.jsonl").string();
}

std::string PlatformCalls::messagesPath() const {
    return (fs::path(config_.dataDir) / "messages.jsonl").string();
}

void PlatformCalls::logLine(const std::string& line) const {
    if (config_.log) config_.log(line);
}

// Called with the mutex held, so two threads cannot mix their lines. The data folder must already
// exist: the stream creates the file but no directories.
void PlatformCalls::append(const std::string& path, const std::string& line) {
    std::ofstream out(path, std::ios::app | std::ios::binary);
    out << line << '\n';
    // Flushing before the check brings a failed write into the stream state, where a failed open
    // already shows.
    out.flush();
    if (!out) logLine("cannot append to " + path);
}

void PlatformCalls::openUrl(const std::string& address) {
    std::lock_guard lock(mutex_);
    append(urlsPath(), JsonObject().set("url", address).str());
    logLine("url not opened (no browser on the desktop host), recorded: " + address);
}

void PlatformCalls::messageBox(const std::string& message, const std::string& title) {
    // The box is shown outside the lock: it waits for the player.
    if (config_.show) {
        if (config_.show(message, title)) {
            logLine("message box shown: " + title + ": " + message);
            return;
        }
        logLine("the message box could not be shown; recording it");
    }
    std::lock_guard lock(mutex_);
    append(messagesPath(), JsonObject().set("title", title).set("message", message).str());
    last_ = Box{title, message};
    logLine("message box recorded: " + title + ": " + message);
}

void PlatformCalls::describe(JsonObject& out) const {
    std::lock_guard lock(mutex_);
    if (last_)
        out.set("message_box",
                JsonObject().set("title", last_->title).set("message", last_->message));
    else
        out.setNull("message_box");
}

}  // namespace lwhost
