#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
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

    // A call builds no text of its own: looking the method up copies none of the names, so
    // a call with no text arguments and a number result allocates nothing.
    void callVoid(std::string_view classPath, std::string_view method, std::string_view signature,
                  const std::vector<Arg>& args = {});
    /// A string result that holds a number is read like atoi; nothing reads 0.
    int callInt(std::string_view classPath, std::string_view method, std::string_view signature,
                const std::vector<Arg>& args = {});
    /// An int result reads as its decimal text; nothing reads "".
    std::string callString(std::string_view classPath, std::string_view method,
                           std::string_view signature, const std::vector<Arg>& args = {});

private:
    StaticBridge() = default;
    Result call(std::string_view c, std::string_view m, std::string_view s,
                const std::vector<Arg>& args);
    using Key = std::tuple<std::string, std::string, std::string>;
    using KeyView = std::tuple<std::string_view, std::string_view, std::string_view>;
    /// Orders keys and views of keys alike, so that a lookup needs no copy of the names.
    struct KeyLess {
        using is_transparent = void;
        static KeyView view(const Key& k) {
            return {std::get<0>(k), std::get<1>(k), std::get<2>(k)};
        }
        static const KeyView& view(const KeyView& k) { return k; }
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const {
            return view(a) < view(b);
        }
    };
    mutable std::mutex mutex_;
    /// Shared, so that a call takes the method out of the lock without copying it.
    std::map<Key, std::shared_ptr<const Method>, KeyLess> methods_;
};

}  // namespace lw
