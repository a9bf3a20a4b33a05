// What the end-to-end runs wait for and do again and again on the built host's state line: the
// scene shown, the home scene logged in, the home scene's play button.
#pragma once

#include <string>

#include "Classes/UiManager.h"
#include "tests/e2e/GameDriver.h"
#include "tests/e2e/Json.h"

namespace lwe2e {

inline bool onScene(const Json& s, ScenceId id) {
    return s["scene"].integer() == id;
}

/// Runs until the home scene shows with the account data loaded, within 20 s of game time;
/// returns the last state read.
inline Json untilLoggedIn(GameDriver& game) {
    return game.until("wait 0.25", 80, [](const Json& s) {
        return onScene(s, SCENE_MAIN) && s["dataLoaded"].boolean();
    });
}

/// The step that taps the home scene's play button (the middle of the visible width, 45 % up).
inline std::string tapOnPlay(const Json& s) {
    const double x = s["origin"]["x"].num() + 0.5 * s["visible"]["w"].num();
    const double y = s["origin"]["y"].num() + 0.45 * s["visible"]["h"].num();
    return GameDriver::tap(x, y);
}

/// Taps play and lets a second of game time pass.
inline Json tapPlay(GameDriver& game, const Json& s) {
    return game.step(tapOnPlay(s) + "wait 1");
}

}  // namespace lwe2e
