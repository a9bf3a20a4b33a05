// The game's own fields in the host's state line: what the scene manager holds.
#pragma once

namespace lwhost {

/// Adds the provider "game" to the state report: the current scene id (1 home, 2 play,
/// 3 level select, 4 loading, 0 none), the level open in the play scene and whether it is an
/// event level, the player's level, coins and score, and whether the login and the account
/// data have arrived. Only in a host linked with the game.
void addGameStateProvider();

}  // namespace lwhost
