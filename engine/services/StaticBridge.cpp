/*
 * Keeps one table of functions for the whole process, found by class path, method name and
 * signature. callVoid, callInt and callString go through call(), which finds the function under
 * the mutex and runs it after the lock is released. The typed calls then convert the variant it
 * gives back, so a missing method and one without a result look the same to them.
 */
#include "engine/services/StaticBridge.h"

#include <cstdlib>

namespace lw {

StaticBridge* StaticBridge::getInstance() {
    static StaticBridge bridge;
    return &bridge;
}

void StaticBridge::registerMethod(const std::string& classPath, const std::string& method,
                                  const std::string& signature, Method fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Registering the same three names again replaces the function; a call already under way keeps
    // the old one alive through its own pointer.
    methods_[Key{classPath, method, signature}] = std::make_shared<const Method>(std::move(fn));
}

// A call that took the method out before this erase still runs it, so whatever the function
// captures must outlive such calls.
void StaticBridge::unregisterMethod(const std::string& classPath, const std::string& method,
                                    const std::string& signature) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = methods_.find(KeyView{classPath, method, signature});
    if (it != methods_.end()) methods_.erase(it);
}

void StaticBridge::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    methods_.clear();
}

// True also for an entry registered with an empty function, which call() treats as giving no
// result.
bool StaticBridge::hasMethod(const std::string& classPath, const std::string& method,
                             const std::string& signature) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return methods_.find(KeyView{classPath, method, signature}) != methods_.end();
}

StaticBridge::Result StaticBridge::call(std::string_view c, std::string_view m, std::string_view s,
                                        const std::vector<Arg>& args) {
    std::shared_ptr<const Method> fn;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = methods_.find(KeyView{c, m, s});
        if (it == methods_.end()) return std::monostate{};
        fn = it->second;  // called unlocked: the method may call the bridge again
    }
    // Invoking an empty std::function would throw, so it yields no result instead.
    return fn && *fn ? (*fn)(args) : Result{};
}

void StaticBridge::callVoid(std::string_view c, std::string_view m, std::string_view s,
                            const std::vector<Arg>& args) {
    call(c, m, s, args);
}

int StaticBridge::callInt(std::string_view c, std::string_view m, std::string_view s,
                          const std::vector<Arg>& args) {
    Result r = call(c, m, s, args);
    if (auto* i = std::get_if<int>(&r)) return *i;
    // atoi reads leading digits only: "12px" gives 12 and "px" gives 0.
    if (auto* t = std::get_if<std::string>(&r)) return std::atoi(t->c_str());
    return 0;
}

std::string StaticBridge::callString(std::string_view c, std::string_view m, std::string_view s,
                                     const std::vector<Arg>& args) {
    Result r = call(c, m, s, args);
    if (auto* t = std::get_if<std::string>(&r)) return *t;
    if (auto* i = std::get_if<int>(&r)) return std::to_string(*i);
    return std::string();
}

}  // namespace lw
