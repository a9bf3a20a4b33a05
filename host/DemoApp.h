// A small stand-in application the host runs while the game is not part of the build (or with
// --demo), made of the engine's widgets: a background sprite, a label and a menu button that
// counts its taps, so that the run command, scripts and snapshots work end to end.
//
// Layout (design units, 870 x 1430): the background fills the window in kDemoBackground; the
// button is a kDemoButtonSize box centred at kDemoButtonCentre, kDemoButtonIdle until tapped,
// then kDemoButtonTapped (each tap toggles; kDemoButtonPressed while the finger is on it).
// Each tap is reported as the analytics event ("Demo", "tap", N). The state line gets
// {"demo":{"taps":N,"backs":M}}.
#pragma once

#include "engine/core/Application.h"
#include "engine/core/Geometry.h"

namespace lwhost {

inline const lw::Color3B kDemoBackground{24, 58, 82};
inline const lw::Color3B kDemoButtonIdle{232, 142, 40};
inline const lw::Color3B kDemoButtonTapped{64, 184, 96};
inline const lw::Color3B kDemoButtonPressed{250, 196, 90};
inline const lw::Vec2 kDemoButtonCentre{435, 600};
inline const lw::Size kDemoButtonSize{400, 140};

class DemoApp : public lw::Application {
public:
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void initGLContextAttrs() override;
};

}  // namespace lwhost
