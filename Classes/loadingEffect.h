#pragma once
// The waiting spinner: covers the current scene while a request is out, swallows every touch,
// and when no reply has removed it within 5 s drops the connection and asks for the
// connection-lost dialog.

#include "engine/core/Layer.h"

class loadingEffect : public lw::Layer {
public:
    /// Seconds of game clock before the spinner gives up on the reply.
    static constexpr double kTimeout = 5.0;
    /// Seconds before the picture shows.
    static constexpr float kPictureDelay = 1.0f;

    static loadingEffect* create();

    ~loadingEffect() override;
    /// Asks for the connection-lost dialog once the time-out has passed.
    void update(float dt) override;
    bool init() override;
    /// Claims every touch that begins; the listener swallows it.
    bool onTouchBegan(lw::Touch* touch, lw::Event* event) override;

    float StartTime() const { return static_cast<float>(startTime_); }

protected:
    loadingEffect() = default;

private:
    double startTime_ = 0.0;  // game-clock seconds at full precision
};
