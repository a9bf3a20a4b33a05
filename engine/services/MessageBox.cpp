/*
 * Routes a message box to the handler kept in one function-local hook, built on first use, and
 * falls back to a log line, title first, while no handler is set.
 */
#include "engine/services/MessageBox.h"

#include <utility>

#include "engine/services/Hook.h"
#include "engine/services/Log.h"

namespace lw {

namespace {
Hook<void(const std::string&, const std::string&)>& hook() {
    static Hook<void(const std::string&, const std::string&)> h;
    return h;
}
}  // namespace

void setMessageBoxHandler(MessageBoxHandler handler) {
    hook().set(std::move(handler));
}

void messageBox(const std::string& message, const std::string& title) {
    if (MessageBoxHandler h = hook().get())
        h(message, title);
    else
        log("message box: %s: %s", title.c_str(), message.c_str());
}

}  // namespace lw
