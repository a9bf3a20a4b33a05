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
    methods_[{classPath, method, signature}] = std::move(fn);
}

void StaticBridge::unregisterMethod(const std::string& classPath, const std::string& method,
                                    const std::string& signature) {
    std::lock_guard<std::mutex> lock(mutex_);
    methods_.erase({classPath, method, signature});
}

void StaticBridge::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    methods_.clear();
}

bool StaticBridge::hasMethod(const std::string& classPath, const std::string& method,
                             const std::string& signature) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return methods_.count({classPath, method, signature}) != 0;
}

StaticBridge::Result StaticBridge::call(const std::string& c, const std::string& m,
                                        const std::string& s, const std::vector<Arg>& args) {
    Method fn;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = methods_.find({c, m, s});
        if (it == methods_.end()) return std::monostate{};
        fn = it->second;  // called unlocked: the method may call the bridge again
    }
    return fn ? fn(args) : Result{};
}

void StaticBridge::callVoid(const std::string& c, const std::string& m, const std::string& s,
                            const std::vector<Arg>& args) {
    call(c, m, s, args);
}

int StaticBridge::callInt(const std::string& c, const std::string& m, const std::string& s,
                          const std::vector<Arg>& args) {
    Result r = call(c, m, s, args);
    if (auto* i = std::get_if<int>(&r)) return *i;
    if (auto* t = std::get_if<std::string>(&r)) return std::atoi(t->c_str());
    return 0;
}

std::string StaticBridge::callString(const std::string& c, const std::string& m,
                                     const std::string& s, const std::vector<Arg>& args) {
    Result r = call(c, m, s, args);
    if (auto* t = std::get_if<std::string>(&r)) return *t;
    if (auto* i = std::get_if<int>(&r)) return std::to_string(*i);
    return std::string();
}

}  // namespace lw
