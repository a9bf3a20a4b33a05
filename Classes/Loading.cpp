/*
 * Runs the loading screen: a per-frame Update preloads audio and images, builds the three main
 * scenes, then opens the main scene and starts the network connection. Work is spread over frames
 * so the progress bar can redraw, and texture loads finish through callbacks that set the done
 * flags Update waits for. doneSteps_ over totalSteps_ gives the bar's percentage. Once the scenes
 * are tried, the screen stays up until kMinShowTime has passed, and handOver ends it.
 */
#include "Loading.h"

#include "GamePlay.h"
#include "MainScene.h"
#include "PickScnene.h"
#include "SoundManager.h"
#include "UiManager.h"
#include "csvreader/CsvReader.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/render/ProgressTimer.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/TextureCache.h"
#include "net/SyncTimer.h"
#include "net/netWork.h"

namespace {

constexpr const char* kUpdateKey = "Loading::Update";
constexpr int kBarTag = 11;

HCSVFile* table(const char* name) {
    return CsvReader::getInstance()->getCSVFileByName(name);
}

}  // namespace

lw::Scene* Loading::createScene() {
    lw::Scene* scene = lw::Scene::create();
    Loading* layer = Loading::create();
    if (!scene || !layer) return nullptr;
    // The scene's reference keeps the autoreleased layer alive; other code can find it by this
    // tag.
    scene->addChild(layer, 2, TAG_LOADING_LAYER);
    return scene;
}

Loading* Loading::create() {
    auto* layer = new Loading();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

Loading::~Loading() = default;

bool Loading::init() {
    if (!lw::Layer::init()) return false;
    lw::Director* director = lw::Director::getInstance();

    UiManager::getInstance()->DataLoadingOver(false);
    // Taken before any loading starts, so the time spent loading counts towards kMinShowTime.
    startTime_ = QRTV::syncTimer.totalSeconds;

    const lw::Size win = director->getWinSize();
    const lw::Size visible = director->getVisibleSize();
    const lw::Vec2 origin = director->getVisibleOrigin();

    lw::Sprite* background = lw::Sprite::create("loading/loading_bg.jpg");
    background->setPosition(win.width / 2, win.height / 2);
    addChild(background, 1);
    lw::Sprite* picture = lw::Sprite::create("loading/loading-candies.jpg");
    picture->setPosition(0.49f * win.width, 0.1f * win.height);
    background->addChild(picture);
    picture->setVisible(true);

    const int imageRows = table("Loading/LoadingImage")->getDataSize();
    const int effectRows = table("Loading/LoadingEffect")->getDataSize();
    const int listRows = table("Loading/LoadingListImage")->getDataSize();
    // An empty table has nothing to wait for.
    imagesDone_ = imageRows == 0;
    effectsDone_ = effectRows == 0;
    listImagesDone_ = listRows == 0;
    // The extra 3 stands for the three scenes built at the end; audio rows don't count. With 10
    // images, 4 effects and 3 list images the total is 20, so each step moves the bar by 5
    // percent.
    totalSteps_ = static_cast<float>(listRows + effectRows + imageRows + 3);

    const lw::Vec2 barPos(origin.x + visible.width / 2, origin.y + 70.f);
    lw::Sprite* track = lw::Sprite::create("loading/loading2.png");
    track->setPosition(barPos);
    addChild(track, 10);
    if (lw::ProgressTimer* bar =
            lw::ProgressTimer::create(lw::Sprite::create("loading/loading1.png"))) {
        bar->setType(lw::ProgressTimer::Type::BAR);
        bar->setMidpoint(lw::Vec2(0, 0));
        bar->setBarChangeRate(lw::Vec2(1, 0));
        bar->setPercentage(0);
        bar->setPosition(barPos);
        addChild(bar, 11, kBarTag);
    }

    // Interval 0 calls Update every frame.
    schedule([this](float dt) { Update(dt); }, 0.f, kUpdateKey);
    return true;
}

// Each call does a small piece of work. The audio branches return early, so texture requests wait
// until the audio rows are used up; scene building waits for all three done flags.
void Loading::Update(float) {
    if (finished_ || handOverScheduled_) return;
    UiManager* ui = UiManager::getInstance();

    if (imagesDone_ && effectsDone_ && listImagesDone_) {
        // One retained scene per frame.
        if (!ui->MainSceneScene()) {
            lw::Scene* s = MainScene::createScene();
            if (s) s->retain();
            ui->MainSceneScene(s);
            doneSteps_ += 1;
            if (s) return;
        }
        if (!ui->GamePlayScene()) {
            lw::Scene* s = GamePlay::createScene(1);
            if (s) s->retain();
            ui->GamePlayScene(s);
            doneSteps_ += 1;
            if (s) return;
        }
        if (!ui->PickScene()) {
            lw::Scene* s = PickScnene::createScene();
            if (s) s->retain();
            ui->PickScene(s);
            doneSteps_ += 1;
            if (s) return;
        }
        setPercent(doneSteps_ * 100.f / totalSteps_);
        if (auto* bar = dynamic_cast<lw::ProgressTimer*>(getChildByTag(kBarTag))) {
            bar->setPercentage(percent_);
        }
        const float elapsed = QRTV::syncTimer.totalSeconds - startTime_;
        // Stops Update for good. The delayed hand-over below is an action, not a scheduled
        // callback, so it is not cancelled with it.
        unscheduleAllCallbacks();
        if (elapsed > kMinShowTime) {
            handOver();
        } else {
            // If loading took 0.8 seconds, the wait is kMinShowTime - 0.8. The flag marks the
            // hand-over as arranged, so Update would do nothing if called again.
            handOverScheduled_ = true;
            runAction(lw::Sequence::create(lw::DelayTime::create(kMinShowTime - elapsed),
                                           lw::CallFunc::create([this]() { showEffect(); })));
        }
        return;
    }

    if (!audioOpened_) {
        audioOpened_ = true;
        audioTable_ = table("Audio/AudioConfig");
        return;
    }
    if (audioTable_ && audioRow_ < audioTable_->getDataSize()) {
        // One row per frame. A row whose type is neither 1 nor 2 preloads nothing but still uses
        // up its frame.
        CsvRow row = audioTable_->getRowData(audioRow_++);
        const std::string path = row["path"].asString();
        const int type = row["type"].asInt();
        if (type == 1) SoundManager::preloadBgm(path.c_str());
        if (type == 2) SoundManager::preloadSound(path.c_str());
        return;
    }

    if (!imagesDone_) {
        HCSVFile* images = table("Loading/LoadingImage");
        // One request goes out per frame. Once the rows run out the index keeps growing harmlessly
        // until the callbacks have set imagesDone_.
        if (imageRow_ < images->getDataSize()) {
            CsvRow row = images->getRowData(imageRow_);
            lw::TextureCache::getInstance()->addImageAsync(
                row["path"].asString(),
                [this](lw::Texture* texture) { LoadingImageCallBack(texture); });
        }
        ++imageRow_;
    }
    // Nothing is loaded for these rows; each adds one step to the bar. The flag is set along with
    // the last row, so 4 rows finish on the fourth pass.
    if (!effectsDone_) {
        HCSVFile* effects = table("Loading/LoadingEffect");
        if (effectRow_ < effects->getDataSize()) {
            if (effectRow_ == effects->getDataSize() - 1) effectsDone_ = true;
            doneSteps_ += 1;
        }
        ++effectRow_;
    }
    if (!listImagesDone_) {
        HCSVFile* lists = table("Loading/LoadingListImage");
        if (listRow_ < lists->getDataSize()) {
            CsvRow row = lists->getRowData(listRow_);
            lw::TextureCache::getInstance()->addImageAsync(
                row["path"].asString(), [this](lw::Texture* texture) {
                    // The row is chosen by how many list images have finished, so the nth texture
                    // to arrive is paired with the nth row. This relies on textures arriving in
                    // the order they were requested, and on the count going up after the row is
                    // read.
                    CsvRow done = table("Loading/LoadingListImage")->getRowData(listImagesLoaded_);
                    if (texture) {
                        lw::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(
                            done["plistname"].asString(), texture);
                    }
                    LoadingListImageCallBack();
                });
        }
        ++listRow_;
    }
    setPercent(doneSteps_ * 100.f / totalSteps_);
    if (auto* bar = dynamic_cast<lw::ProgressTimer*>(getChildByTag(kBarTag))) {
        bar->setPercentage(percent_);
    }
}

// Counts finished loads, not requests, since a request returns before its texture is ready. A null
// texture counts too, so a failed image can't hold up the loading.
void Loading::LoadingImageCallBack(lw::Texture*) {
    ++imagesLoaded_;
    doneSteps_ += 1;
    if (imagesLoaded_ >= table("Loading/LoadingImage")->getDataSize()) imagesDone_ = true;
}

// Called for failed textures as well; the frames are skipped then, but the step still counts.
void Loading::LoadingListImageCallBack() {
    ++listImagesLoaded_;
    doneSteps_ += 1;
    if (listImagesLoaded_ >= table("Loading/LoadingListImage")->getDataSize()) {
        listImagesDone_ = true;
    }
}

void Loading::showEffect() {
    handOver();
}

// Reached either straight from Update or through showEffect after the delay; finished_ makes sure
// the scene is opened and the connection started just once.
void Loading::handOver() {
    if (finished_) return;
    finished_ = true;
    UiManager::getInstance()->OpenScence(SCENE_MAIN, -1, false);
    ConnectNet();
}

void Loading::ConnectNet() {
    netWork* net = netWork::getInstance();
    net->connect();
    // These callbacks capture nothing from this layer, so they can still run after it is gone. The
    // hasInstance test skips them when there is no UiManager to tell.
    net->addDisConnectCallBack([]() {
        if (UiManager::hasInstance()) UiManager::getInstance()->ConnectFailed();
    });
    net->addSucceedConnectCallBack([]() {
        if (UiManager::hasInstance()) UiManager::getInstance()->ConnectSucceed();
    });
    net->SetStartOpenConnect(true);
}

void Loading::ChangeUpdateTip(UpdateTipType) {
    // The picture is shown in every state.
}
