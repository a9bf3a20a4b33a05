// Where the bundled account server listens: the game's own "Stage/NetConfig" table.
#pragma once

#include <string>

#include "host/ServerLauncher.h"

namespace lwhost {

/// Reads row 0 of the "Stage/NetConfig" table at `csvPath` (columns `ipPhone` and `port`)
/// with the game's table reader, so the host reads the row the game connects to. A missing
/// file, row or unusable cell keeps the default for that field.
ServerAddress readNetConfig(const std::string& csvPath);

}  // namespace lwhost
