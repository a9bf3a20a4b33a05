#pragma once

#include <functional>
#include <string>

namespace lw {

/// Receives each message box: its text and its title (often empty).
using MessageBoxHandler = std::function<void(const std::string& message, const std::string& title)>;

/// Replaces the handler; an empty handler restores the default, which only logs
/// "message box: <title>: <message>" through lw::log. Thread-safe.
void setMessageBoxHandler(MessageBoxHandler handler);

/// Shows a platform message box with a text and a title. The handler runs on the calling
/// thread, outside any lock of this service.
void messageBox(const std::string& message, const std::string& title);

}  // namespace lw
