// The desktop's answers to the engine's platform calls that leave the game: opening an address
// and showing a message box.
//
// No address is ever opened or sent anywhere: each one is appended to <data>/urls.jsonl as
// {"url":ADDRESS} and logged. A message box is shown through `show` when one is given (the
// window); headless, or when it cannot be shown, it is appended to <data>/messages.jsonl as
// {"title":TITLE,"message":TEXT}, logged, and kept as the last message box for the state line.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "host/StateReport.h"

namespace lwhost {

struct PlatformCallsConfig {
    std::string dataDir;
    std::function<void(const std::string& line)> log;
    /// Shows a message box and returns once it is closed; false when it could not be shown.
    /// Empty when there is no window.
    std::function<bool(const std::string& message, const std::string& title)> show;
};

class PlatformCalls {
public:
    explicit PlatformCalls(PlatformCallsConfig config);

    /// Records the address; nothing is opened.
    void openUrl(const std::string& address);
    /// Shows the message box, or records it (see above).
    void messageBox(const std::string& message, const std::string& title);

    std::string urlsPath() const;
    std::string messagesPath() const;

    /// Sets `message_box`: null, or the last recorded one as {"title","message"}.
    void describe(JsonObject& out) const;

private:
    struct Box {
        std::string title, message;
    };
    void append(const std::string& path, const std::string& line);
    void logLine(const std::string& line) const;

    PlatformCallsConfig config_;
    mutable std::mutex mutex_;
    std::optional<Box> last_;
};

}  // namespace lwhost
