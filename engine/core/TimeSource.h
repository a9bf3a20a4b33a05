#pragma once
// The time of day, through a provider that tests may replace.

#include <functional>

namespace lw {

/// The wall-clock source the game clock reads. The engine itself never reads it.
class TimeSource {
public:
    /// Returns seconds and microseconds, like gettimeofday.
    using Provider = std::function<void(long& seconds, long& microseconds)>;

    /// Replaces the provider; an empty provider restores gettimeofday.
    static void setProvider(Provider p);
    static void now(long& seconds, long& microseconds);
    /// Seconds as a double.
    static double nowSeconds();
};

}  // namespace lw
