#include "net/SyncTimer.h"

#include <cmath>

#include "engine/core/TimeSource.h"

namespace QRTV {

SyncTimer syncTimer;

int32_t getTicks() {
    long seconds = 0;
    long microseconds = 0;
    lw::TimeSource::now(seconds, microseconds);
    // Unsigned arithmetic wraps where signed arithmetic would overflow.
    const uint32_t ms =
        static_cast<uint32_t>(seconds) * 1000u + static_cast<uint32_t>(microseconds / 1000);
    return static_cast<int32_t>(ms);
}

SyncTimer::SyncTimer() {
    reset();
}

void SyncTimer::reset() {
    totalSeconds = 0.0f;
    totalMilliseconds = 0;
    timeScale = 1.0f;
    elapsedSeconds = 0.0f;
    elapsedMilliseconds = 0;
    startTicks = 0;
    totalMicroseconds = 0;
}

void SyncTimer::update() {
    int32_t now = getTicks();
    if (startTicks == 0) startTicks = now;
    int32_t step = static_cast<int32_t>(static_cast<uint32_t>(now) -
                                        (static_cast<uint32_t>(startTicks) + elapsedMilliseconds));
    if (step < 0) {
        // The wall clock went back: start again from the present, with nothing added.
        reset();
        now = getTicks();
        startTicks = now;
        step = 0;
    }
    if (timeScale == 1.0f) {
        totalMilliseconds = static_cast<int32_t>(static_cast<uint32_t>(totalMilliseconds) +
                                                 static_cast<uint32_t>(step));
        totalMicroseconds += static_cast<int64_t>(step) * 1000;
    } else {
        const double scaled = static_cast<double>(step) * timeScale;
        totalMilliseconds =
            static_cast<int32_t>(static_cast<uint32_t>(totalMilliseconds) +
                                 static_cast<uint32_t>(static_cast<int64_t>(scaled)));
        totalMicroseconds += std::llround(scaled * 1000.0);
    }
    // Rounded from the exact count, not summed step by step: a sum of float steps loses them
    // once the total is large (after three days a 16 ms frame rounds to 31 ms, after a week
    // to nothing).
    totalSeconds = static_cast<float>(seconds());
    elapsedMilliseconds += static_cast<uint32_t>(step);
    elapsedSeconds = static_cast<float>(elapsedMilliseconds) * 0.001f;
}

}  // namespace QRTV
