#pragma once
// The home layer: the first screen after loading, and the account road's one-shot per-frame
// step. Built once by the loading scene and kept for the life of the app.
//
// This build carries the state and the entry points that the scene manager drives; the home
// screen's pictures, buttons, login road and reply handlers are added with their own work.

#include "engine/core/Layer.h"

namespace lw {
class Scene;
}

class MainScene : public lw::Layer {
public:
    /// A scene holding a new home layer at z 2 with tag 2.
    static lw::Scene* createScene();
    static MainScene* create();

    ~MainScene() override;
    bool init() override;
    /// The account road's per-frame step; acts once per arming.
    void update(float dt) override;

    /// Called by each opening of the home scene: marks the home scene as opened.
    void initData();
    /// (Re)starts the title animation.
    void playAnimAgain();
    /// Teardown at quit.
    void MainSceneDestroy();
    /// True once the home scene has been opened.
    bool UpdateIsOver() const { return dataInited_; }

    /// The next armed step asks for the account data.
    void IsSendRegister(bool v) { sendRegister_ = v; }
    bool IsSendRegister() const { return sendRegister_; }
    /// Arms the one-shot per-frame step.
    void InitIsOver(bool v);
    bool InitIsOver() const { return armed_; }
    /// 1 once a role reply has succeeded; 0 on every (re)connect.
    void LoadOver(int v) { loadOver_ = v; }
    int LoadOver() const { return loadOver_; }
    /// Sends the login request (id 257) with the saved account, or "0" without one.
    void SendLogin();

protected:
    MainScene();

private:
    bool dataInited_ = false;
    bool sendRegister_ = false;
    bool armed_ = false;
    int loadOver_ = 0;
};
