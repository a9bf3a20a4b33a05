#pragma once
// The level-select layer. Built once by the loading scene and kept for the life of the app.
//
// This build carries the entry points that the scene manager drives; the page table, the
// level buttons and the event countdown are added with their own work.

#include "engine/core/Layer.h"

namespace lw {
class Scene;
}

class PickScnene : public lw::Layer {
public:
    /// A scene holding a new level-select layer at z 2 with tag 3.
    static lw::Scene* createScene();
    static PickScnene* create();

    ~PickScnene() override;
    bool init() override;

    /// Called before every switch to the level select.
    void reInit();
    /// Teardown at quit.
    void destroy();
    /// How often reInit() has run (the openings of the level select).
    int ReInitCount() const { return reInitCount_; }

protected:
    PickScnene();

private:
    int reInitCount_ = 0;
};
