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
class SyncTimer {
public:
    SyncTimer();

    // Advances the clock to the present.
    void update();
    // Every member back to 0, the time scale to 1.
    void reset();

    float totalSeconds;            // scaled game time since the first update
    int32_t totalMilliseconds;     // the same in whole milliseconds
    float timeScale;               // factor applied to each step
    float elapsedSeconds;          // unscaled wall time since the first update
    uint32_t elapsedMilliseconds;  // the same in milliseconds
    int32_t startTicks;            // getTicks() at the first update; 0 = not started
};

// The one game clock of the process.
extern SyncTimer syncTimer;

}  // namespace QRTV
