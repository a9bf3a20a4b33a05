#pragma once
// A replaceable platform handler (log sink, URL opener, message box) that any thread may set
// or call.
#include <functional>
#include <mutex>
#include <utility>

namespace lw {

/// Holds one handler. get() hands out a copy to call outside the lock, so a handler may
/// replace itself or call into the service again.
template <typename Signature>
class Hook {
public:
    void set(std::function<Signature> handler) {
        std::lock_guard<std::mutex> lock(mutex_);
        handler_ = std::move(handler);
    }
    std::function<Signature> get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return handler_;
    }

private:
    mutable std::mutex mutex_;
    std::function<Signature> handler_;
};

}  // namespace lw
