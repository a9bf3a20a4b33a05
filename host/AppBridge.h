// Puts the desktop app side behind the engine's static-method bridge, under the class path
// and JNI signatures the game looks up.
#pragma once

#include "host/AppSide.h"

namespace lwhost {

/// Registers every method of kAppMethods on lw::StaticBridge, calling into `app` (which must
/// outlive the registration; see unregisterAppSide).
void registerAppSide(DesktopAppSide& app);
void unregisterAppSide();

}  // namespace lwhost
