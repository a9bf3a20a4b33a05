/*
 * Prepares a headless game for the level-select tests and gives them hands and eyes on it. A
 * global environment writes three CSV tables into a temporary folder before the first test runs;
 * the fixture's SetUp then starts the game harness with that folder as an overlay, so the tables
 * have to exist by then. SetUp goes on to hook up the bridge methods and the audio log, open the
 * window, load the sprite sheets and install the scenes. The remaining methods send clock steps,
 * touches and keys in, and read cells, buttons, scroll offset and toast back from the layer that
 * pick() returns.
 */
#include "tests/game_pick/pick_env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "GamePlay.h"
#include "MainScene.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/GLView.h"
#include "engine/core/Ref.h"
#include "engine/core/Scene.h"
#include "engine/core/TimeSource.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/services/FileUtils.h"
#include "engine/services/StaticBridge.h"
#include "engine/services/UserDefault.h"
#include "net/SyncTimer.h"
#include "net/msgPocket.h"
#include "net/netWork.h"
#include "platform/JavaBridge.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace pick_test {
namespace {

// Puts a UTF-8 byte order mark before the text. Binary mode keeps each "\n" as one byte on any
// platform, and an existing file is replaced, not appended to.
void writeTable(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const std::string bytes = "\xEF\xBB\xBF" + text;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Three heading lines (column names, types, captions) come before the data. A new column needs an
// entry in each of them and in the row text below, since fields are matched by their commas.
std::string stageTable() {
    std::string t =
        "id,Word,SpecialWord,HideWord,TotalBonus,TotalGold,HideBonus,FormSize,PosWord,"
        "PosLetter,ParticleWord,Letter\n"
        "int,string,string,string,int,int,int,int,string,string,string,string\n"
        "ID,words,special,bonus,score,coins,bonus score,layout,word pos,letter pos,praise,"
        "wheel\n";
    for (int level = 1; level <= kLevels; ++level) {
        // Ids start at 0 while levels start at 1, so level 2 is the row with id 1 and the first
        // with bonus words. Outside levels 2-5 the field stays empty but keeps its comma.
        const std::string bonus = level >= 2 && level <= 5 ? kBonusWords : "";
        t += std::to_string(level - 1) + ",cat|act,-1," + bonus +
             ",10,30,5,1,0|0|0|1,0.5|0.78|0.22|0.5|0.78|0.5|0.5|0.22,0,c|a|t|s\n";
    }
    return t;
}

// Writes two picture rows for the three pages, so a page beyond the second has to reuse a row.
// Each row has 17 fields: id, picture and 15 places.
std::string pageTable() {
    std::string t = "id,ImageName";
    for (int j = 1; j <= 15; ++j) t += ",buttonPos" + std::to_string(j);
    t += "\nint,string";
    for (int j = 1; j <= 15; ++j) t += ",string";
    t += "\nID,picture";
    for (int j = 1; j <= 15; ++j) t += ",slot";
    t += "\n";
    const char* pictures[] = {"map/map_page_1.jpg", "map/map_page_2.jpg"};
    for (int r = 0; r < 2; ++r) {
        t += std::to_string(r) + "," + pictures[r];
        for (int j = 1; j <= 15; ++j) {
            // The places come from buttonPlace, the same function the tests compare against, so
            // table and expectation cannot drift apart. The casts to int keep std::to_string from
            // writing decimals: row 0, slot 1 becomes "120|200".
            const lw::Vec2 p = buttonPlace(r, j);
            t += "," + std::to_string(static_cast<int>(p.x)) + "|" +
                 std::to_string(static_cast<int>(p.y));
        }
        t += "\n";
    }
    return t;
}

// Row 1 is built from the header's constants, so a test can compare a toast with the same text.
// Those constants must stay free of commas, which would split the field.
std::string tipTable() {
    return std::string(
               "id,title,english,chinese\n"
               "int,string,string,string\n"
               "ID,title,english,chinese\n"
               "0,,,\n"
               "1,,") +
           kEdgeTextEnglish + "," + kEdgeTextChinese +
           "\n"
           "2,Connection lost,Could not reach the server,zh lost\n";
}

/// The fixture tables, written once per process before any table is read.
class PickEnvironment : public ::testing::Environment {
public:
    // GoogleTest calls this once, ahead of the first test's SetUp; until then root is null and
    // overlay() must not be called.
    void SetUp() override {
        root = std::make_unique<lwtest::TempDir>("lw-game-pick");
        writeTable(overlay() / "config/csv/Stage/StageLevel.csv", stageTable());
        writeTable(overlay() / "config/csv/box/PicMap.csv", pageTable());
        writeTable(overlay() / "config/csv/tip/tipConfig.csv", tipTable());
    }
    void TearDown() override { root.reset(); }
    fs::path overlay() const { return root->path() / "res"; }
    std::unique_ptr<lwtest::TempDir> root;
};

// Registered while globals are initialised, so it is in place before the tests are run. GoogleTest
// takes ownership of the object and deletes it; this pointer only borrows it.
PickEnvironment* g_env =
    static_cast<PickEnvironment*>(::testing::AddGlobalTestEnvironment(new PickEnvironment));

void loadSheets() {
    lw::SpriteFrameCache* frames = lw::SpriteFrameCache::getInstance();
    // The frame cache is a singleton that can outlive one test. One known frame answers for the
    // five sheets, so they are not read again while it is present.
    if (frames->hasSpriteFrame("PickScene/guan_qia_an_niu_2.png")) return;
    for (const char* sheet :
         {"sheets/Common.sheet", "sheets/GamePlay.sheet", "sheets/MainScene.sheet",
          "sheets/PickScene.sheet", "sheets/SignLayer.sheet"})
        frames->addSpriteFramesWithFile(sheet);
}

}  // namespace

lw::Vec2 buttonPlace(int row, int slot) {
    const int i = slot - 1;
    return lw::Vec2(static_cast<float>(120 + 150 * (i % 5) + 20 * row),
                    static_cast<float>(200 + 300 * (i / 5) + 10 * row));
}

void PickTest::SetUp() {
    start(Config("lw-game-pick-data").overlay(g_env->overlay().string()));

    lw::StaticBridge* bridge = lw::StaticBridge::getInstance();
    // These two calls get an empty result and leave no record; only the analytics call below is
    // kept for the tests.
    for (const char* method : {"SetBannerIsVisble", "SetAbThreadRun"})
        bridge->registerMethod(
            kJavaHandlerClass, method, "(I)V",
            [](const std::vector<lw::StaticBridge::Arg>&) { return lw::StaticBridge::Result{}; });
    // The handler captures this fixture, so each SetUp registers it anew to make events land in
    // the running test's analytics_.
    bridge->registerMethod(kJavaHandlerClass, "googleAnalyticsEvent",
                           "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
                           [this](const std::vector<lw::StaticBridge::Arg>& args) {
                               Analytics a;
                               // A call with another number of arguments is still logged, as an
                               // entry with empty fields, so a test that counts events sees it.
                               if (args.size() == 3) {
                                   a.category = std::get<std::string>(args[0]);
                                   a.action = std::get<std::string>(args[1]);
                                   a.label = std::get<std::string>(args[2]);
                               }
                               analytics_.push_back(a);
                               return lw::StaticBridge::Result{};
                           });
    lw::SimpleAudio::getInstance()->setBackend(&sounds_);

    // frameSize() is virtual: a derived fixture picks another screen shape and gets its cropping
    // without repeating this SetUp.
    lwtest::openWindow(frameSize());
    loadSheets();
    installScenes();
}

void PickTest::TearDown() {
    stop();
}

PickScnene* PickTest::pick() const {
    return lwtest::pickLayer();
}

void PickTest::openPick() {
    ui()->OpenScence(SCENE_PICK, -1, false);
    frame();
}

// Tests that open the map repeatedly go through here in between, so that the next openPick() is a
// new opening that reads level, score and money again.
void PickTest::openHome() {
    ui()->OpenScence(SCENE_MAIN, -1, false);
    frame();
}

void PickTest::advance(long long ms) {
    // The clock moves before the frame runs, so code in that frame already reads the new time. The
    // frame gets the same span in seconds: 1500 ms gives 1.5.
    clockMs_ += ms;
    frame(static_cast<float>(ms) / 1000.f);
}

void PickTest::touch(lw::EventTouch::EventCode code, const lw::Vec2& at) {
    // The touch id is always 0, so successive calls are events of one finger.
    lw::Director::getInstance()->getEventDispatcher()->dispatchTouch(code, 0, at);
}

void PickTest::tap(const lw::Vec2& at) {
    touch(lw::EventTouch::EventCode::BEGAN, at);
    touch(lw::EventTouch::EventCode::ENDED, at);
}

// With from (100, 100), step (0, 50) and 3 steps, the moves arrive at y 150, 200 and 250 and the
// lift at 250. No frame runs in between; zero steps amount to a tap.
void PickTest::drag(const lw::Vec2& from, const lw::Vec2& step, int steps) {
    touch(lw::EventTouch::EventCode::BEGAN, from);
    lw::Vec2 at = from;
    for (int i = 0; i < steps; ++i) {
        at = at + step;
        touch(lw::EventTouch::EventCode::MOVED, at);
    }
    touch(lw::EventTouch::EventCode::ENDED, at);
}

void PickTest::keyReleased(int code) {
    // The false marks the key as released, not pressed.
    lw::Director::getInstance()->getEventDispatcher()->dispatchKey(
        static_cast<lw::EventKeyboard::KeyCode>(code), false);
}

lw::TableViewCell* PickTest::cell(int page) const {
    return pick()->PageTable()->cellAtIndex(page);
}

lw::Sprite* PickTest::button(int page, int slot) const {
    lw::TableViewCell* c = cell(page);
    if (!c) return nullptr;
    lw::Node* picture = c->getChildByTag(PickScnene::kPagePictureTag);
    // Buttons are children of the page picture, not of the cell, and their tags count from 0: slot
    // 1 has tag 0 and slot 15 tag 14.
    return picture ? dynamic_cast<lw::Sprite*>(picture->getChildByTag(slot - 1)) : nullptr;
}

// Converts the middle of the node's content box, so the result includes the scale and position of
// its parents and does not depend on the node's anchor.
lw::Vec2 PickTest::drawnAt(lw::Node* node) {
    const lw::Size s = node->getContentSize();
    return node->convertToWorldSpace(lw::Vec2(s.width / 2, s.height / 2));
}

float PickTest::offsetY() const {
    return pick()->PageTable()->getContentOffset().y;
}

lw::Node* PickTest::toast() const {
    return pick()->getChildByTag(TAG_SCROLL_TIP);
}

// Returns the first label among the toast's children. An empty result can mean no toast or no
// label, so use toast() to tell them apart.
std::string PickTest::toastText() const {
    lw::Node* t = toast();
    if (!t) return std::string();
    for (lw::Node* child : t->getChildren())
        if (auto* label = dynamic_cast<lw::Label*>(child)) return label->getString();
    return std::string();
}

}  // namespace pick_test
