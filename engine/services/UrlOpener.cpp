#include "engine/services/UrlOpener.h"

#include <mutex>
#include <utility>

#include "engine/services/Log.h"

namespace lw {

namespace {
std::mutex& handlerMutex() {
    static std::mutex m;
    return m;
}
UrlHandler& handler() {
    static UrlHandler h;
    return h;
}

void logAddress(const std::string& address) {
    log("open url: %s", address.c_str());
}
}  // namespace

void setUrlHandler(UrlHandler h) {
    std::lock_guard<std::mutex> lock(handlerMutex());
    handler() = std::move(h);
}

void openURL(const std::string& address) {
    if (address.empty()) {
        logAddress(address);
        return;
    }
    UrlHandler h;
    {
        std::lock_guard<std::mutex> lock(handlerMutex());
        h = handler();
    }
    if (h)
        h(address);
    else
        logAddress(address);
}

}  // namespace lw
