#pragma once
// The loading scene: preloads the sounds, images and sprite sheets of the loading tables one
// step per frame while a bar fills, builds the three retained scenes (one per frame), then,
// after at least 2 s on screen, opens the home scene and starts the connection.

#include "engine/core/Layer.h"

namespace lw {
class Scene;
class Texture;
}  // namespace lw
class HCSVFile;

/// The loading picture's states (the argument of ChangeUpdateTip makes no difference).
enum UpdateTipType : int {
    UPDATE_TIP_NONE = 0,
    UPDATE_TIP_LOADING = 1,
};

class Loading : public lw::Layer {
public:
    /// Least time on screen, in seconds of game clock.
    static constexpr float kMinShowTime = 2.0f;

    /// A scene holding a new loading layer with tag 4.
    static lw::Scene* createScene();
    static Loading* create();

    ~Loading() override;
    bool init() override;

    /// The loading step, once per frame.
    void Update(float dt);
    /// Completion of one "Loading/LoadingImage" load (null when it failed).
    void LoadingImageCallBack(lw::Texture* texture);
    /// Completion of one "Loading/LoadingListImage" load.
    void LoadingListImageCallBack();
    /// The delayed hand-over.
    void showEffect();
    /// Starts the connection and ties its outcome to the scene manager (needs no loading scene).
    static void ConnectNet();
    void ChangeUpdateTip(UpdateTipType type);

    float TotalSteps() const { return totalSteps_; }
    float DoneSteps() const { return doneSteps_; }
    bool Finished() const { return finished_; }
    /// The bar's fill, 0..100.
    float Percent() const { return percent_; }

private:
    Loading() = default;
    void handOver();
    void setPercent(float p) { percent_ = p; }

    bool audioOpened_ = false;
    HCSVFile* audioTable_ = nullptr;
    int audioRow_ = 0;
    int imageRow_ = 0;
    int effectRow_ = 0;
    int listRow_ = 0;
    int imagesLoaded_ = 0;
    int listImagesLoaded_ = 0;
    bool imagesDone_ = false;
    bool effectsDone_ = false;
    bool listImagesDone_ = false;
    bool finished_ = false;
    bool handOverScheduled_ = false;
    float startTime_ = 0.f;
    float totalSteps_ = 0.f;
    float doneSteps_ = 0.f;
    float percent_ = 0.f;
};
