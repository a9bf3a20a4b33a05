/*
 * Reads the time from a replaceable provider, or from gettimeofday when none is set; one mutex
 * guards the provider across threads.
 */
#include "engine/core/TimeSource.h"

#include <sys/time.h>

#include <mutex>

namespace lw {

namespace {
std::mutex& providerMutex() {
    static std::mutex m;
    return m;
}
TimeSource::Provider& provider() {
    static TimeSource::Provider p;
    return p;
}
}  // namespace

void TimeSource::setProvider(Provider p) {
    std::lock_guard<std::mutex> lock(providerMutex());
    provider() = std::move(p);
}

void TimeSource::now(long& seconds, long& microseconds) {
    Provider p;
    {
        // Copied under the lock but called after it is released, so a provider may itself call
        // setProvider() without deadlocking on the mutex.
        std::lock_guard<std::mutex> lock(providerMutex());
        p = provider();
    }
    if (p) {
        p(seconds, microseconds);
        return;
    }
    timeval tv{};
    gettimeofday(&tv, nullptr);
    seconds = static_cast<long>(tv.tv_sec);
    microseconds = static_cast<long>(tv.tv_usec);
}

double TimeSource::nowSeconds() {
    long s = 0, us = 0;
    now(s, us);
    return static_cast<double>(s) + static_cast<double>(us) / 1e6;
}

}  // namespace lw
