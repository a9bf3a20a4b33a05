/*
 * Builds the world in which the game play tests run and the helpers that play in it. Once per
 * process a global environment writes small stage, event and jar tables and one picture into a
 * temporary directory. PlayTest::SetUp then starts a game over that directory, registers made-up
 * sprite frames and resets the saved progress. From there a test opens a level, feeds touches
 * through the event dispatcher and steps frames by hand, then reads back boxes, toasts and sent
 * messages. The helpers share the game's singletons and its current layer, so SetUp has to run
 * before they are used.
 */
#include "tests/game_play/play_env.h"

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "UiManager.h"
#include "addressbook.pb.h"
#include "csvreader/CsvReader.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/GLView.h"
#include "engine/core/Ref.h"
#include "engine/core/Scene.h"
#include "engine/render/Image.h"
#include "engine/render/Label.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/Texture.h"
#include "engine/services/FileUtils.h"
#include "engine/services/Random.h"
#include "engine/services/UserDefault.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace gp {
namespace {

// Three lines precede the data: column names, column types and captions. The types matter to the
// tests, as FormSize is int here and float in kActiveTable.
const char* const kStageHeader =
    "id,Word,SpecialWord,HideWord,TotalBonus,TotalGold,HideBonus,FormSize,PosWord,PosLetter,"
    "ParticleWord,Letter\n"
    "int,string,string,string,int,int,int,int,string,string,string,string\n"
    "ID,words,special,bonus,score,coins,bonus score,layout,word pos,letter pos,praise,wheel\n";

// Four wheel slots well apart on a 480 plate: top, left, right, bottom.
const char* const kSlots4 = "0.5|0.78|0.22|0.5|0.78|0.5|0.5|0.22";
// The digit in the name is the number of x|y pairs. A row must list as many wheel letters as it
// has pairs, or the level gets no wheel.
const char* const kSlots3 = "0.5|0.78|0.22|0.4|0.78|0.4";
const char* const kSlots5 = "0.5|0.82|0.18|0.6|0.82|0.6|0.3|0.2|0.7|0.2";
const char* const kSlots7 = "0.15|0.15|0.5|0.15|0.85|0.15|0.15|0.5|0.85|0.5|0.15|0.85|0.5|0.85";

std::string stageRows() {
    const std::string s4 = kSlots4, s3 = kSlots3, s5 = kSlots5, s7 = kSlots7;
    std::string t;
    // Ids start at 0 and levels at 1, so level 1 is written as id 0. The cells must hold the other
    // eleven columns, without the id.
    auto row = [&t](int level, const std::string& cells) {
        t += std::to_string(level - 1) + "," + cells + "\n";
    };
    row(kCat, "cat|act,-1,at|sat,10,30,5,1,0|0|0|1," + s4 + ",0,c|a|t|s");
    row(kSpecial, "cat|dog|bird,2010|-1,,10,30,5,1,0|0|0|1|0|2," + s3 + ",-1,c|a|t");
    row(kSpecialStop, "cat|dog|bird,-1|0110,,10,30,5,1,0|0|0|1|0|2," + s3 + ",-1,c|a|t");
    row(kOddPairs, "one,-1,,10,30,5,1,1|2|3," + s3 + ",-1,o|n|e");
    row(kTooFewAnchors, "one|two,-1,,10,30,5,1,1|2|3," + s3 + ",-1,o|n|e");
    row(kFraction, "one,-1,,10,30,5,0.8,1|1," + s3 + ",-1,o|n|e");
    row(kGridEdges, "cat|dog,-1,,10,30,5,1,7|0|0|6," + s3 + ",-1,c|a|t");
    row(kAutoFit, "at|cats,-1,,10,30,5,-1,0|0|0|0," + s4 + ",-1,c|a|t|s");
    row(kAutoFitOne, "cat,-1,,10,30,5,-1,0|0," + s3 + ",-1,c|a|t");
    row(kScaled, "cat,-1,,10,30,5,2,2|1," + s3 + ",-1,c|a|t");
    row(kRepeated, "cat|cat,-1,,10,30,5,1,0|0|0|1," + s3 + ",-1,c|a|t");
    row(kApple, "apple,-1,,10,30,5,1,0|0," + s5 + ",-1,a|p|p|l|e");
    row(kOddLetters, "ab,-1,,10,30,5,1,0|0," + s3 + ",-1,A|1|b");
    row(kPraise, "cat|act,-1,,10,30,5,1,0|0|0|1," + s4 + ",0|5|-3|1,c|a|t|s");
    row(kNoWheel, "cat,-1,,10,30,5,1,0|0,0.5|0.5|0.2|0.2,-1,c|a|t");
    row(kSeven, "abcdefg,-1,,10,30,5,-1,0|0," + s7 + ",-1,a|b|c|d|e|f|g");
    row(kEmptyRow, ",,,,,,,,,,");
    // The gap between the two bars is an empty word, and it has an anchor of its own: three
    // entries, three pairs.
    row(kEmptyWord, "cat||act,-1,,10,30,5,1,0|0|0|1|0|2," + s4 + ",-1,c|a|t|s");
    // Each special entry starts with the word's index: 0110 marks the first two letters of "cat",
    // 1101 the first and last of "act".
    row(kCoins, "cat|act|sat,0110|1101,at|as,10,30,5,1,0|0|0|1|0|2," + s4 + ",-1,c|a|t|s");
    row(kHints, "cat|cast|casts,-1,,10,30,5,1,0|0|0|1|0|2," + s5 + ",-1,c|a|t|s|s");
    row(kFour, "cat|act|sat|tas,-1,,10,30,5,1,0|0|0|1|0|2|0|3," + s4 + ",-1,c|a|t|s");
    row(kBonusNoBoard, "cat|act,-1,at|sat,10,30,5,1,0|0," + s4 + ",-1,c|a|t|s");
    row(kFarSlot, "cat,-1,,10,30,5,1,0|0,0.5|0.78|1e30|0.4|0.78|0.4,-1,c|a|t");
    row(kNanSlot, "cat,-1,,10,30,5,1,0|0,0.5|0.78|nan|0.4|0.78|0.4,-1,c|a|t");
    row(kNegativeSlot, "cat,-1,,10,30,5,1,0|0,0.5|0.78|-0.5|0.4|0.78|0.4,-1,c|a|t");
    return t;
}

const char* const kActiveTable =
    "id,Word,SpecialWord,TotalBonus,TotalGold,HideBonus,FormSize,PosWord,PosLetter,ParticleWord,"
    "Letter,Description\n"
    "int,string,string,int,int,int,float,string,string,string,string,string\n"
    "ID,words,special,score,coins,bonus score,layout,box pos,letter pos,praise,wheel,question\n"
    "0,sun|run,-1,10,100,0,1,250|180|250|90,0.5|0.78|0.22|0.5|0.78|0.5|0.5|0.22,-1,s|u|n|r,"
    "Two words#|that rhyme\n"
    "1,sun,-1,10,100,0,1.5,100|100,0.5|0.78|0.22|0.5|0.78|0.5,-1,s|u|n,a|b|c|d|e\n";

void writeFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The text goes out behind a UTF-8 byte order mark, so the table reader has to cope with those
// three bytes in front of the first column name.
void writeTable(const fs::path& file, const std::string& text) {
    writeFile(file, "\xEF\xBB\xBF" + text);
}

void writePicture(const fs::path& file, int w, int h) {
    lw::Image img;
    img.width = w;
    img.height = h;
    img.rgba.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 200);
    std::vector<uint8_t> png;
    lw::encodePng(img, png);
    writeFile(file, std::string(png.begin(), png.end()));
}

// Known frames on one texture; each frame has its own rectangle so sprites can be told apart.
void addFrames() {
    lw::Image img;
    img.width = img.height = 1024;
    img.rgba.assign(1024u * 1024u * 4u, 255);
    lw::Texture* texture = lw::Texture::createWithImage(std::move(img));
    auto* cache = lw::SpriteFrameCache::getInstance();
    auto add = [&](const std::string& name, float x, float y, float w, float h) {
        cache->addSpriteFrame(lw::SpriteFrame::create(texture, lw::Rect(x, y, w, h)), name);
    };
    add("GamePlay/di_kuang.png", 0, 0, kBoxSize, kBoxSize);
    add("GamePlay/specialWord.png", 70, 0, kBoxSize, kBoxSize);
    // Letters lie 13 to a row in steps of 70: p is k = 15 and goes to x 140, y 140. No two letters
    // may have the same rectangle, because gp::shown tells them apart by it.
    for (int k = 0; k < 26; ++k) {
        const std::string name = std::string("GamePlay/") + static_cast<char>('a' + k) + ".png";
        add(name, static_cast<float>((k % 13) * 70), static_cast<float>(70 + (k / 13) * 70),
            kBoxSize, kBoxSize);
    }
    add("GamePlay/pan_zi_2.png", 0, 220, kPlateSize, kPlateSize);
    add("GamePlay/pan_zi1.png", 480, 220, kPlateSize, kPlateSize);
    const char* bubbles[] = {"GamePlay/ti_shi_kuang_1.png", "GamePlay/ti_shi_kuang_2.png",
                             "GamePlay/ti_shi_kuang_3.png", "GamePlay/ti_shi_kuang_4.png",
                             "GamePlay/ti_shi_kuang_5.png"};
    for (int k = 0; k < 5; ++k) add(bubbles[k], static_cast<float>(k * 60), 710, 60, kBubbleHeight);
    add("GamePlay/dian.png", 300, 710, 8, 8);
    add("GamePlay/biao_qian_1.png", 0, 800, 870, kTopBarHeight);
    add("GamePlay/biao_qian_2.png", 0, 900, 200, 60);
    add("GamePlay/gold_box.png", 200, 900, 150, 60);
    add("StageClearLayer/buttonGold.png", 600, 900, kCoinSize, kCoinSize);
    for (int k = 1; k <= 6; ++k)
        add("GamePlay/xing" + std::to_string(k) + ".png", static_cast<float>(350 + k * 20), 900, 16,
            16);
}

// The fixture tables and pictures, written once per process before any table is read.
class PlayEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        root_ = std::make_unique<lwtest::TempDir>("lw-game-play");
        const fs::path overlay = overlay_();
        writeTable(overlay / "config/csv/Stage/StageLevel.csv", kStageHeader + stageRows());
        writeTable(overlay / "config/csv/Stage/ActiveMap.csv", kActiveTable);
        writePicture(overlay / "Common/zi_mu_kuang.png", kBoardWidth, kBoardHeight);
        // The third column is a running total, so the second row holds the sum of both jars there
        // and not its own count again.
        writeTable(overlay / "config/csv/box/HiddenWord.csv",
                   "id,word_count,word_counts,reward_coin\nint,int,int,int\n"
                   "ID,need,need so far,coins\n"
                   "0," +
                       std::to_string(kFirstJarNeeds) + "," + std::to_string(kFirstJarNeeds) +
                       ",25\n"
                       "1," +
                       std::to_string(kSecondJarNeeds) + "," +
                       std::to_string(kFirstJarNeeds + kSecondJarNeeds) + ",30\n");
    }
    void TearDown() override {
        // A test without the fixture's game (a lone action on a lone node) leaves its
        // autoreleased objects to the pool: their releases run here.
        lw::AutoreleasePool::getInstance().clear();
        root_.reset();
    }

    fs::path overlay_() const { return root_->path() / "res"; }

    // Empty until SetUp has run, so overlay_() must not be called earlier.
    std::unique_ptr<lwtest::TempDir> root_;
};

// Registered before GoogleTest's main runs the tests.
PlayEnvironment* g_env =
    static_cast<PlayEnvironment*>(::testing::AddGlobalTestEnvironment(new PlayEnvironment()));

}  // namespace

GamePlay* play() {
    return lwtest::playLayer();
}

// The 2.4 s of the intro are 144 frames and the loop allows 200, about 3.3 s. It ends as soon as
// IntroRunning turns false, so a level without an intro costs no frames. With waitIntro false no
// frame is stepped at all.
void open(int level, bool event, bool waitIntro) {
    UiManager::getInstance()->OpenScence(SCENE_GAME, level, event);
    // The intro lasts 2.4 s; a few frames more than that bound the wait.
    for (int i = 0; waitIntro && play()->IntroRunning() && i < 200; ++i)
        lw::Director::getInstance()->mainLoop(1.f / 60.f);
    if (waitIntro) {
        EXPECT_FALSE(play()->IntroRunning()) << "the wheel intro did not end";
    }
}

// The extra frame makes up for the cut to whole frames: 0.05 s gives 3 + 1 = 4, and even 0 s steps
// one.
void runFor(float seconds) {
    const int frames = static_cast<int>(seconds * 60.f) + 1;
    for (int i = 0; i < frames; ++i) lw::Director::getInstance()->mainLoop(1.f / 60.f);
}

lw::Vec2 letterCentre(const std::string& letter, int nth) {
    GamePlay* p = play();
    for (const auto& entry : p->wheelLabels) {
        // nth counts from 0 and goes down only on a matching label, since the letters are compared
        // first. The lookup is by text because the shuffle moves the letters between slots.
        if (entry.first->getString() == letter && nth-- == 0)
            return p->wheelPlate->convertToWorldSpace(entry.first->getPosition());
    }
    ADD_FAILURE() << "no wheel letter " << letter;
    return {};
}

void touch(lw::EventTouch::EventCode code, const lw::Vec2& at, int id) {
    lw::Director::getInstance()->getEventDispatcher()->dispatchTouch(code, id, at);
}

// Points are gathered before the first touch, and "used" hands out repeated letters in turn, so
// the two p's of "apple" get nth 0 and 1. An empty word sends nothing.
void swipe(const std::string& word) {
    std::map<std::string, int> used;
    std::vector<lw::Vec2> points;
    for (char c : word) {
        const std::string letter(1, c);
        points.push_back(letterCentre(letter, used[letter]++));
    }
    if (points.empty()) return;
    touch(lw::EventTouch::EventCode::BEGAN, points[0]);
    for (size_t i = 1; i < points.size(); ++i) {
        // Four moves per leg, the last landing on the letter itself (4 / 4 = 1), so the finger is
        // dragged over the plate and does not jump between letters.
        for (int step = 1; step <= 4; ++step) {
            const float t = static_cast<float>(step) / 4.f;
            touch(lw::EventTouch::EventCode::MOVED,
                  points[i - 1] + (points[i] - points[i - 1]) * t);
        }
    }
    touch(lw::EventTouch::EventCode::ENDED, points.back());
}

// The toast hangs on the current scene under a fixed tag, and its first label child holds the
// text. A missing scene, toast or label reads as an empty string.
std::string toastText() {
    lw::Node* scene = UiManager::getInstance()->GetCurentScence();
    if (!scene) return "";
    lw::Node* toast = scene->getChildByTag(TAG_SCROLL_TIP);
    if (!toast) return "";
    for (lw::Node* child : toast->getChildren()) {
        if (auto* label = dynamic_cast<lw::Label*>(child)) return label->getString();
    }
    return "";
}

lw::Rect frameRect(const std::string& name) {
    lw::SpriteFrame* frame = lw::SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    return frame ? frame->getRect() : lw::Rect();
}

// A box counts as showing its letter when its texture rectangle is that of the letter's own frame;
// another frame gives a dot. "cast" with three letters open reads "cas.". The word must be on the
// board, as at() throws otherwise.
std::string shown(const std::string& word) {
    const auto& boxes = play()->wordBoxes.at(word);
    std::string out;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const std::string own = std::string("GamePlay/") + word[i] + ".png";
        out += i < word.size() && boxes[i]->getTextureRect().equals(frameRect(own)) ? word[i] : '.';
    }
    return out;
}

// A frame with another id or a body that does not parse fails the test, but an entry is still
// added for it, so the positions match the frames taken.
std::vector<Change> sentChanges() {
    std::vector<Change> out;
    for (const lwtest::SentFrame& f : lwtest::takeSent()) {
        EXPECT_EQ(f.id, 6);
        tutorial::CG_CHANGE_ATTR m;
        EXPECT_TRUE(m.ParseFromString(f.body));
        out.push_back({m.money(), m.score(), m.level(), m.serverversion()});
    }
    return out;
}

void clearWordStore() {
    const std::string path = lw::FileUtils::getInstance()->getWritablePath() + kWordStoreFile;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "DELETE FROM user_tble", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void PlayTest::SetUp() {
    // A fresh game on the fixture files: its own settings and word store, manager and scene.
    start(Config("lw-game-play-data")
              .overlay(g_env->overlay_().string())
              .realClock()
              .writableIn("data"));
    lwtest::openWindow(lw::Size(870, 1430));
    // Frames go into the cache before the scene is created, so sprites can find them by name from
    // the start.
    addFrames();
    lw::Scene* scene = GamePlay::createScene(0);
    ASSERT_NE(scene, nullptr);
    scene->retain();
    UiManager::getInstance()->GamePlayScene(scene);

    // A fixed seed keeps the engine's random draws the same from run to run.
    lw::setRandomSeed(20261227);
    auto* settings = lw::UserDefault::getInstance();
    for (const char* key : {"curhistory", "hintindex", "hintnum", "activelevel", "curactivehistory",
                            "activehintindex", "activehintnum", "current_stage_play",
                            "current_unlocked_word_count", "current_reward_id"})
        settings->deleteValueForKey(key);
    settings->setIntegerForKey("first_login", 1);
    settings->setBoolForKey("rateushinted", true);
    UiManager* manager = UiManager::getInstance();
    manager->ClearGamePlayRightWord();
    manager->ClearActiveGamePlayRightWord();
    clearWordStore();
    manager->PlayerMoney(0);
    setPlayerLevel(kLevelCount);
    // A toast left on the scene would be read by toastText as the answer to this test's action.
    if (lw::Node* scene = manager->GetCurentScence()) scene->removeChildByTag(TAG_SCROLL_TIP);
    // A request of an earlier test may have left its spinner, which takes every touch.
    manager->RemoveLoadingEffect();
}

void PlayTest::TearDown() {
    stop();
}

// Call it before open: the level start compares this level with the opened one to decide whether
// saved progress is kept and restored.
void PlayTest::setPlayerLevel(int level) {
    UiManager::getInstance()->PlayerLevel(level);
}

}  // namespace gp
