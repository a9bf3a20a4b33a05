/*
 * Creates the one application object on the first call and returns early on later ones.
 */
#include "platform/AppEntry.h"

#include "AppDelegate.h"
#include "engine/services/Log.h"

void lorwick_app_init(JNIEnv*) {
    static GameApp* app = nullptr;
    if (app) return;
    lw::platformLog("main", "lorwick_app_init: creating the application");
    // Lives until the process ends.
    app = new GameApp();
}
