#pragma once

#include <cstdint>

namespace QRTV {

// Wall-clock milliseconds of the time of day (seconds x 1000 + microseconds / 1000), in
// wrapping 32-bit arithmetic: only differences are meaningful. Reads the engine's time source,
// so tests can set the time of day.
int32_t getTicks();

// The game clock in seconds. It follows the wall clock but moves only when updated: each
// update adds the wall time since the previous one (the first adds nothing), and a wall clock
// that went back restarts it from 0. Readers take totalSeconds directly.
//
// The float total keeps about seven digits: a quarter of a second after a month of uptime.
// Time-outs and the stamps they compare with read seconds() instead, which is exact to the
// microsecond for any uptime. Both come from one 64-bit count, so the float total never drifts
// from the wall clock however many small steps it is made of.
class SyncTimer {
public:
    SyncTimer();

    // Advances the clock to the present.
    void update();
    // Every member back to 0, the time scale to 1.
    void reset();
    // The scaled total at full precision (the value totalSeconds rounds).
    double seconds() const { return static_cast<double>(totalMicroseconds) * 1e-6; }

    float totalSeconds;            // scaled game time since the first update
    int32_t totalMilliseconds;     // the same in whole milliseconds
    float timeScale;               // factor applied to each step
    float elapsedSeconds;          // unscaled wall time since the first update
    uint32_t elapsedMilliseconds;  // the same in milliseconds
    int32_t startTicks;            // getTicks() at the first update; 0 = not started
    int64_t totalMicroseconds;     // the scaled total in whole microseconds
};

// The one game clock of the process.
extern SyncTimer syncTimer;

}  // namespace QRTV
