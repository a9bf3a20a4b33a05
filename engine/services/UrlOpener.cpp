/*
 * Keeps one handler for the whole process and passes it each non-empty address, or logs the
 * address when no handler is set.
 */
#include "engine/services/UrlOpener.h"

#include <utility>

#include "engine/services/Hook.h"
#include "engine/services/Log.h"

namespace lw {

namespace {
Hook<void(const std::string&)>& hook() {
    static Hook<void(const std::string&)> h;
    return h;
}

void logAddress(const std::string& address) {
    log("open url: %s", address.c_str());
}
}  // namespace

void setUrlHandler(UrlHandler h) {
    hook().set(std::move(h));
}

void openURL(const std::string& address) {
    if (address.empty()) {
        logAddress(address);
        return;
    }
    // The test and the call use this one local, so a handler set in between changes nothing here.
    UrlHandler h = hook().get();
    if (h)
        h(address);
    else
        logAddress(address);
}

}  // namespace lw
