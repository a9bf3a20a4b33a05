#pragma once
// The application object: configures the view and frame rate at launch and opens the loading
// scene through the scene manager.

#include "engine/core/Application.h"

inline constexpr const char* kViewName = "Lorwick";
inline constexpr float kDesignWidth = 870.f;
inline constexpr float kDesignHeight = 1430.f;
inline constexpr float kFrameInterval = 1.f / 60.f;
inline constexpr const char* kResourceSearchPath = "res";

class GameApp : public lw::Application {
public:
    GameApp() = default;
    ~GameApp() override;
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void initGLContextAttrs() override;
};
