/*
 * Drives a whole game inside a test process, from a temporary folder and a hand-moved clock to
 * simulated touches and a real server. The free functions work on the engine and game singletons
 * directly; GameHarness adds the state of one test (folder, clock value, recorded calls) and sets
 * those singletons up and down around it. start() comes first, then usually startServer() and
 * startGame(), then frames through pumpUntil() or runFor(), and stop() last. The clock provider
 * and the recorded bridge methods hold a pointer to the harness, so stop() has to run before the
 * harness is destroyed.
 */
#include "tests/support/GameHarness.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include "GamePlay.h"
#include "Loading.h"
#include "MainScene.h"
#include "PickScnene.h"
#include "UiManager.h"
#include "csvreader/CsvReader.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/GLView.h"
#include "engine/core/Ref.h"
#include "engine/core/Scene.h"
#include "engine/core/TimeSource.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/TextureCache.h"
#include "engine/services/FileUtils.h"
#include "engine/services/MessageBox.h"
#include "engine/services/SimpleAudio.h"
#include "engine/services/UrlOpener.h"
#include "engine/services/UserDefault.h"
#include "net/SyncTimer.h"
#include "net/msgPocket.h"
#include "net/netWork.h"
#include "platform/JavaBridge.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"

namespace lwtest {

const char* resDir() {
    return LW_RES_DIR;
}

// The length counts the two id bytes but not itself: a 3-byte body gives length 5 and a frame of 4
// + 2 + 3 = 9 bytes. The pocket comes from new and is not deleted here.
msg::msgPocket* makeFrame(short id, const std::string& body) {
    auto* p = new msg::msgPocket();
    p->writeBigEndian<uint32_t>(static_cast<uint32_t>(body.size()) + 2u);
    p->writeBigEndian<int16_t>(id);
    if (!body.empty()) p->writeBuf(body.data(), static_cast<unsigned>(body.size()));
    return p;
}

std::vector<SentFrame> takeSent() {
    std::vector<SentFrame> out;
    for (msg::msgPocket* p : netWork::getInstance()->takeSendQueue()) {
        // Reading has to begin at the length field, so the position goes back to the start first.
        // The two header reads then leave it at the body, which is what getOffsetPtr() and
        // getAvaliableLength() describe.
        p->setPosition(0);
        uint32_t length = 0;
        SentFrame f;
        EXPECT_TRUE(p->readBigEndian(length));
        EXPECT_TRUE(p->readBigEndian(f.id));
        f.body.assign(p->getOffsetPtr<const char>(), p->getAvaliableLength());
        EXPECT_EQ(length, f.body.size() + 2);
        out.push_back(f);
        // The queue hands over raw pointers, so the pocket is freed here, once its body has been
        // copied into the string.
        delete p;
    }
    return out;
}

void resetConnection(bool threadRuns) {
    netWork* net = netWork::getInstance();
    net->disconnect();
    // Polls for at most 400 x 5 ms = 2 s. Without a running thread the condition is false at once,
    // and the request made by disconnect() is taken back on the next line instead.
    for (int i = 0; threadRuns && i < 400 && net->closeRequested(); ++i) usleep(5000);
    net->takeCloseRequest();
    for (msg::msgPocket* p : net->takeSendQueue()) delete p;
    net->addDisConnectCallBack({});
    net->addSucceedConnectCallBack({});
}

void pointConnectionAt(int port) {
    // The variable has to be set before readServerAddress() is called. The final 1 overwrites the
    // address of an earlier server in the same process.
    setenv(netWork::kServerEnv, ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
    netWork::getInstance()->readServerAddress();
}

::testing::AssertionResult loadShippedSheets() {
    HCSVFile* sheets = CsvReader::getInstance()->getCSVFileByName("Loading/LoadingListImage");
    if (!sheets) return ::testing::AssertionFailure() << "no Loading/LoadingListImage";
    for (int i = 0; i < sheets->getDataSize(); ++i) {
        CsvRow row = sheets->getRowData(i);
        lw::Texture* texture = lw::TextureCache::getInstance()->addImage(row["path"].asString());
        if (!texture) return ::testing::AssertionFailure() << row["path"].asString();
        lw::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(row["plistname"].asString(),
                                                                     texture);
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult loadSheets(const std::vector<std::string>& sheets) {
    for (const std::string& sheet : sheets) {
        if (!lw::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet))
            return ::testing::AssertionFailure() << sheet;
    }
    return ::testing::AssertionSuccess();
}

void openWindow(lw::Size frame) {
    lw::GLView* view = lw::GLView::create("Lorwick");
    view->setFrameSize(frame.width, frame.height);
    view->setDesignResolutionSize(870, 1430, lw::ResolutionPolicy::NO_BORDER);
    lw::Director::getInstance()->setOpenGLView(view);
}

void installScenes() {
    lw::Scene* home = MainScene::createScene();
    lw::Scene* play = GamePlay::createScene(1);
    lw::Scene* pick = PickScnene::createScene();
    // A failed ASSERT_NE returns from this function, so no scene is retained or handed to the
    // manager unless all three were built.
    ASSERT_NE(home, nullptr);
    ASSERT_NE(play, nullptr);
    ASSERT_NE(pick, nullptr);
    home->retain();
    play->retain();
    pick->retain();
    UiManager::getInstance()->MainSceneScene(home);
    UiManager::getInstance()->GamePlayScene(play);
    UiManager::getInstance()->PickScene(pick);
}

MainScene* homeLayer() {
    lw::Scene* s = UiManager::getInstance()->MainSceneScene();
    // The cast also gives null when the scene has no child with this tag or the child is of
    // another type.
    return s ? dynamic_cast<MainScene*>(s->getChildByTag(TAG_MAIN_LAYER)) : nullptr;
}

GamePlay* playLayer() {
    lw::Scene* s = UiManager::getInstance()->GamePlayScene();
    return s ? dynamic_cast<GamePlay*>(s->getChildByTag(TAG_GAMEPLAY_LAYER)) : nullptr;
}

PickScnene* pickLayer() {
    lw::Scene* s = UiManager::getInstance()->PickScene();
    return s ? dynamic_cast<PickScnene*>(s->getChildByTag(TAG_PICK_LAYER)) : nullptr;
}

lw::Vec2 wheelLetterAt(GamePlay* play, const std::string& letter, int nth) {
    for (const auto& entry : play->wheelLabels) {
        // The short circuit makes nth count down on matching letters alone. With nth = 1 on a
        // wheel A, B, A, the first A compares 1 and leaves 0, B changes nothing, and the second A
        // is taken.
        if (entry.first->getString() == letter && nth-- == 0)
            return play->wheelPlate->convertToWorldSpace(entry.first->getPosition());
    }
    ADD_FAILURE() << "no wheel letter " << letter;
    // ADD_FAILURE does not end the test, so the caller goes on with a default point.
    return {};
}

void swipeWord(GamePlay* play, const std::string& word, int touchId) {
    std::map<std::string, int> used;
    std::vector<lw::Vec2> points;
    for (char c : word) {
        const std::string letter(1, c);
        // The counter makes a repeated letter ask for the next wheel label that shows it: in
        // "LEVEL" the second E and the second L ask for index 1.
        points.push_back(wheelLetterAt(play, letter, used[letter]++));
    }
    if (points.empty()) return;
    lw::EventDispatcher* events = lw::Director::getInstance()->getEventDispatcher();
    events->dispatchTouch(lw::EventTouch::EventCode::BEGAN, touchId, points[0]);
    for (size_t i = 1; i < points.size(); ++i) {
        for (int step = 1; step <= 4; ++step) {
            // t runs 0.25, 0.5, 0.75, 1, so the fourth move lands on the letter's centre. A
            // three-letter word sends one BEGAN, eight MOVED and one ENDED.
            const float t = static_cast<float>(step) / 4.f;
            events->dispatchTouch(lw::EventTouch::EventCode::MOVED, touchId,
                                  points[i - 1] + (points[i] - points[i - 1]) * t);
        }
    }
    events->dispatchTouch(lw::EventTouch::EventCode::ENDED, touchId, points.back());
}

::testing::AssertionResult waitForIntro(GamePlay* play, int maxFrames) {
    for (int i = 0; i < maxFrames && play->IntroRunning(); ++i) runFrame();
    // The state is asked again after the loop, so an intro that ends in the very last frame still
    // counts as success.
    if (play->IntroRunning()) return ::testing::AssertionFailure() << "the wheel intro did not end";
    return ::testing::AssertionSuccess();
}

void runFrame(float dt) {
    lw::Director::getInstance()->mainLoop(dt);
}

void runFrames(int n, float dt) {
    for (int i = 0; i < n; ++i) runFrame(dt);
}

GameHarness::GameHarness() = default;
GameHarness::~GameHarness() = default;

void GameHarness::start(const Config& config) {
    if (folder_) stop();  // a test that starts again: the game before goes first
    folder_ = std::make_unique<TempDir>(config.tag);
    std::vector<std::string> overlays = config.overlays;
    dataDir_ = folder_->str();
    std::string writable = dataDir_;
    if (!config.writable.empty()) {
        writable = folder_->file(config.writable);
        std::filesystem::create_directories(writable);
    }

    if (!config.files.empty()) {
        for (const auto& [path, bytes] : config.files) folder_->write("res/" + path, bytes);
        // Fixture files go in front of the overlays, so they win over a file of the same path in
        // either an overlay or the shipped assets.
        overlays.insert(overlays.begin(), folder_->file("res"));
    }

    clockMs_ = config.clockMs;
    if (config.injectClock)
        injectClock(config.clockMs);
    else
        lw::TimeSource::setProvider({});
    QRTV::syncTimer.reset();

    lw::FileUtils* files = lw::FileUtils::getInstance();
    std::vector<std::string> paths = overlays;
    // With fixture files and one overlay the order becomes res, overlay, shipped assets. An empty
    // list stays empty, leaving the resource root alone to find files.
    if (!paths.empty()) paths.push_back(LW_RES_DIR);
    files->setSearchPaths(paths);
    files->setResourceRoot(LW_RES_DIR);
    files->setWritablePath(writable);
    // The settings store is dropped after the writable path has changed, so that the next one is
    // made with this test's folder in place.
    lw::UserDefault::destroyInstance();
    lw::SimpleAudio::getInstance()->end();
    lw::StaticBridge::getInstance()->clear();
    calls_.clear();
    resetConnection();
}

void GameHarness::quitGame() {
    // Asking hasInstance() first avoids creating a manager merely to destroy it.
    if (UiManager::hasInstance()) {
        frame();
        UiManager::getInstance()->Destroy();
    }
    lw::AutoreleasePool::getInstance().clear();
    lw::Director::destroyInstance();
    // The pool is emptied a second time for objects that were autoreleased while the director was
    // being torn down.
    lw::AutoreleasePool::getInstance().clear();
    lw::UserDefault::destroyInstance();
}

void GameHarness::stop() {
    quitGame();
    MainScene::Links() = MainScene::DefaultLinks();
    lw::setUrlHandler({});
    lw::setMessageBoxHandler({});
    lw::StaticBridge::getInstance()->clear();
    lw::SimpleAudio::getInstance()->end();
    lw::SimpleAudio::getInstance()->setBackend(nullptr);
    // startServer() sets threadInUse_; the wait then gives the network thread time to close its
    // socket before the next test.
    resetConnection(threadInUse_);
    unsetenv(netWork::kServerEnv);
    lw::TimeSource::setProvider({});
    // The folder goes last, because resetting it deletes the files on disk that the steps above
    // may still use.
    folder_.reset();
}

::testing::AssertionResult GameHarness::startServer(ServerProcess& server,
                                                    const std::string& extraConfig,
                                                    long long clockOffset) {
    server.stop();
    std::string why;
    if (!server.startInFolder(dataDir_, extraConfig, why, clockOffset))
        return ::testing::AssertionFailure() << why;
    // The server picks its port when it starts, so the connection can be pointed at it only now.
    // The check below confirms that the address was really read back.
    pointConnectionAt(server.port());
    if (netWork::getInstance()->serverPort() != server.port())
        return ::testing::AssertionFailure() << "the connection reads another port";
    threadInUse_ = true;
    return ::testing::AssertionSuccess();
}

void GameHarness::startGame() {
    installScenes();
    connectAtHome();
}

void GameHarness::connectAtHome() {
    // What the loading scene does when it hands over.
    ui()->OpenScence(SCENE_MAIN, -1, false);
    Loading::ConnectNet();
}

bool GameHarness::pumpUntil(const std::function<bool()>& done, long long stepMs, float dt) {
    // A frame runs before done() is first asked, so a condition that already holds still costs
    // one. The pauses add up to 2000 x 5 ms = 10 s, with the frames' own time on top.
    for (int i = 0; i < 2000; ++i) {
        advanceMs(stepMs);
        frame(dt);
        if (done()) return true;
        usleep(5000);
    }
    return false;
}

void GameHarness::runFor(float seconds, int perSecond) {
    // Rounds up to whole frames: 0.1 s at 64 per second is 6.4, so 7 frames. Subtracting a
    // thousandth keeps a float error just above a whole number from adding a frame.
    const int n = static_cast<int>(std::ceil(seconds * static_cast<float>(perSecond) - 1e-3f));
    // Integer division rounded up: 1063 / 64 = 16 ms for a frame of 15.625 ms. The wall clock
    // therefore runs slightly ahead, 1024 ms over 64 frames.
    const long long stepMs = (1000 + perSecond - 1) / perSecond;
    for (int i = 0; i < n; ++i) {
        advanceMs(stepMs);
        frame(1.f / static_cast<float>(perSecond));
    }
}

void GameHarness::injectClock(long long startMs) {
    clockMs_ = startMs;
    // The provider reads clockMs_ at the time of the call, so advanceMs() takes effect without
    // installing it again. A clock at 5123 ms gives s = 5 and us = 123000.
    lw::TimeSource::setProvider([this](long& s, long& us) {
        s = static_cast<long>(clockMs_ / 1000);
        us = static_cast<long>((clockMs_ % 1000) * 1000);
    });
}

void GameHarness::record(const std::string& method, const std::string& signature) {
    lw::StaticBridge::getInstance()->registerMethod(
        kJavaHandlerClass, method, signature,
        [this, method](const std::vector<lw::StaticBridge::Arg>& args) {
            calls_.push_back({method, args});
            return lw::StaticBridge::Result{};
        });
}

std::vector<BridgeCall> GameHarness::callsOf(const std::string& method) const {
    std::vector<BridgeCall> out;
    for (const BridgeCall& c : calls_) {
        if (c.method == method) out.push_back(c);
    }
    return out;
}

std::vector<int> GameHarness::intCalls(const std::string& method) const {
    std::vector<int> out;
    for (const BridgeCall& c : calls_) {
        // Takes the first argument alone and skips calls without arguments. std::get throws when
        // that argument is not an int, so use this for methods whose first parameter is one.
        if (c.method == method && !c.args.empty()) out.push_back(std::get<int>(c.args[0]));
    }
    return out;
}

void GameHarness::installScenes() {
    // The qualified name reaches the free function; a plain installScenes() would call this method
    // again without end.
    lwtest::installScenes();
}

UiManager* GameHarness::ui() const {
    return UiManager::getInstance();
}

lw::UserDefault* GameHarness::store() const {
    return lw::UserDefault::getInstance();
}

}  // namespace lwtest
