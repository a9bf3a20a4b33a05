#pragma once
// Names of the shipped assets that several of the game's classes open.

// The font of every text the game draws.
inline constexpr const char* kFont = "fonts/MOSSWICK.otf";

// The normal levels, one row a level (row level - 1).
inline constexpr const char* kLevelTable = "Stage/StageLevel";
// The event levels, one row a level.
inline constexpr const char* kEventTable = "Stage/ActiveMap";
