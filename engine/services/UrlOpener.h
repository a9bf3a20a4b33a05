#pragma once

#include <functional>
#include <string>

namespace lw {

/// Receives each non-empty address handed to openURL().
using UrlHandler = std::function<void(const std::string& address)>;

/// Replaces the handler; an empty handler restores the default, which only logs
/// "open url: <address>" through lw::log. Thread-safe.
void setUrlHandler(UrlHandler handler);

/// Hands the address to the handler. An empty address reaches no handler: it is only logged
/// ("open url: "). The handler runs on the calling thread, outside any lock of this service.
void openURL(const std::string& address);

}  // namespace lw
