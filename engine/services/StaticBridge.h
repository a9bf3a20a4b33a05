#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

namespace lw {

/// The stand-in for calls into the app side's static methods.
///
/// The app side registers each method under (class path, method name, signature), e.g.
/// ("com/example/Handler", "openUrl", "(Ljava/lang/String;)V"). Arguments are ints and texts.
/// Calling a method that is not registered does nothing: void calls return, int calls give 0
/// and string calls give "". Thread-safe.
class StaticBridge {
public:
    using Arg = std::variant<int, std::string>;
    using Result = std::variant<std::monostate, int, std::string>;
    using Method = std::function<Result(const std::vector<Arg>& args)>;

    static StaticBridge* getInstance();

    void registerMethod(const std::string& classPath, const std::string& method,
                        const std::string& signature, Method fn);
    void unregisterMethod(const std::string& classPath, const std::string& method,
                          const std::string& signature);
    void clear();
    bool hasMethod(const std::string& classPath, const std::string& method,
                   const std::string& signature) const;

    void callVoid(const std::string& classPath, const std::string& method,
                  const std::string& signature, const std::vector<Arg>& args = {});
    /// A string result that holds a number is read like atoi; nothing reads 0.
    int callInt(const std::string& classPath, const std::string& method,
                const std::string& signature, const std::vector<Arg>& args = {});
    /// An int result reads as its decimal text; nothing reads "".
    std::string callString(const std::string& classPath, const std::string& method,
                           const std::string& signature, const std::vector<Arg>& args = {});

private:
    StaticBridge() = default;
    Result call(const std::string& c, const std::string& m, const std::string& s,
                const std::vector<Arg>& args);
    mutable std::mutex mutex_;
    std::map<std::tuple<std::string, std::string, std::string>, Method> methods_;
};

}  // namespace lw
