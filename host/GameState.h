// The game's own fields in the host's state line, read through the game's public accessors.
#pragma once

namespace lwhost {

/// Adds the game's fields to the state line itself (beside the host's own):
///   "scene"       the scene manager's current scene id (1 home, 2 play, 3 level select,
///                 4 loading, 0 none)
///   "tip"         the dialog kind on screen (1 connection lost, ...), 0 for none
///   "spinner"     the waiting spinner is up
///   "connected"   the account server connection is up
///   "money", "level", "score"  the player's totals
///   "stage", "event"           the level last opened and whether it is an event level
///   "loggedIn", "dataLoaded"   the bind notice flag and whether the account data arrived
///   "dialog"      null, or the dialog on screen: title, lines, button set and its visible
///                 buttons [{"caption","side","x","y"}] (centres in design units)
///   "toast"       the text of the scroll toast on screen, or ""
/// and by scene: "loading" {"percent","finished"} on the loading scene; "words_left" (the
/// board words not yet found), "found_bonus", "wheel" ([{"letter","x","y"}], each wheel
/// letter's centre in design units), "playing" (the level on the board) and "stage_clear"
/// (null, or the level-complete popup with the centre of its "next" button) on the play scene;
/// "pick" {"pages","player_page","page","offset","min_offset","max_offset"} on the level
/// select. Only in a host linked with the game.
void addGameStateProvider();

/// True while the game waits on its server: the spinner is up or asked for, or a connect is
/// in progress. Headless frames then run in real time, so that the game's time-outs and the
/// server's replies keep step.
bool gameWaitsOnNetwork();

}  // namespace lwhost
