// End to end: a level of the shipped table, played through the engine's frame loop and touch
// dispatch; the found words come back after the manager is made again over the same data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "GamePlay.h"
#include "MainScene.h"
#include "PausedLayer.h"
#include "UiManager.h"
#include "csvreader/CsvReader.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/GLView.h"
#include "engine/core/Layer.h"
#include "engine/core/Scene.h"
#include "engine/render/Label.h"
#include "engine/render/Menu.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/services/FileUtils.h"
#include "engine/services/Random.h"
#include "engine/services/UserDefault.h"
#include "tests/support/GameHarness.h"

using Code = lw::EventTouch::EventCode;

namespace {

// The first shipped level with at least three board words and a bonus word.
int pickLevel() {
    HCSVFile* table = CsvReader::getInstance()->getCSVFileByName("Stage/StageLevel");
    for (int id = 0; id < table->getDataSize(); ++id) {
        CsvRow row = table->getRowData(id);
        if (UiManager::split(row["Word"].asString(), "|").size() >= 3 &&
            !row["HideWord"].asString().empty())
            return id + 1;
    }
    return 0;
}

class ShippedLevel : public ::testing::Test, protected lwtest::GameHarness {
protected:
    void SetUp() override {
        start(Config("lw-play-e2e").realClock());
        lw::setRandomSeed(7);
        level_ = pickLevel();
        ASSERT_GT(level_, 0) << "no shipped level with three words and a bonus word";
        // The level-complete popup is recorded, not built.
        MainScene::Links().makeStageClear = [this](int, int, int stage, bool) {
            popupStages_.push_back(stage);
            return lw::Layer::create();
        };
        startEngine();
    }
    void TearDown() override { stop(); }

    // What the start-up and the loading scene do for the play scene.
    void startEngine() {
        lwtest::openWindow(lw::Size(720, 1280));
        ASSERT_TRUE(lwtest::loadShippedSheets());
        UiManager* manager = UiManager::getInstance();
        manager->PlayerLevel(level_);
        scene_ = GamePlay::createScene(0);
        ASSERT_NE(scene_, nullptr);
        scene_->retain();
        manager->GamePlayScene(scene_);
        // A returning player: the how-to-play pages of the very first play stay shut.
        lw::UserDefault::getInstance()->setIntegerForKey("first_login", 1);
        manager->OpenScence(SCENE_GAME, level_, false);
        play_ = static_cast<GamePlay*>(scene_->getChildByTag(GamePlay::TAG_GAMEPLAY_LAYER));
        ASSERT_NE(play_, nullptr);
        // The letters are swiped where they rest, once the wheel intro is over.
        ASSERT_TRUE(lwtest::waitForIntro(play_));
    }

    // Quitting: the manager lets the scenes go; the engine and the settings store close.
    void stopEngine() {
        quitGame();
        scene_ = nullptr;
        play_ = nullptr;
    }

    // Touches the centres of the word's wheel letters, a frame apart, and lifts the finger.
    void swipe(const std::string& word) {
        std::map<std::string, int> used;
        auto* events = lw::Director::getInstance()->getEventDispatcher();
        lw::Vec2 last;
        for (size_t i = 0; i < word.size(); ++i) {
            const std::string letter = word.substr(i, 1);
            last = lwtest::wheelLetterAt(play_, letter, used[letter]++);
            events->dispatchTouch(i == 0 ? Code::BEGAN : Code::MOVED, 1, last);
            frames(1);
        }
        events->dispatchTouch(Code::ENDED, 1, last);
    }

    PreViewState shownState() const {
        for (size_t i = 0; i < play_->previewBubbles.size(); ++i)
            if (play_->previewBubbles[i]->isVisible()) return static_cast<PreViewState>(i);
        return static_cast<PreViewState>(-1);
    }

    bool filled(const std::string& word) {
        const auto& boxes = play_->wordBoxes[word];
        if (boxes.size() != word.size()) return false;
        for (size_t j = 0; j < word.size(); ++j) {
            lw::SpriteFrame* letter = lw::SpriteFrameCache::getInstance()->getSpriteFrameByName(
                "GamePlay/" + word.substr(j, 1) + ".png");
            if (!letter || !(boxes[j]->getTextureRect() == letter->getRect())) return false;
        }
        return true;
    }

    // A word spelled from the wheel that the level does not know.
    std::string unknownWord() const {
        for (const auto& [a, usedA] : play_->wheelLabels) {
            for (const auto& [b, usedB] : play_->wheelLabels) {
                if (a == b) continue;
                const std::string w = a->getString() + b->getString();
                auto known = [&w](const std::vector<std::string>& list) {
                    return std::find(list.begin(), list.end(), w) != list.end();
                };
                if (!known(levelWords_) && !known(play_->bonusWords)) return w;
            }
        }
        return "";
    }

    int level_ = 0;
    std::vector<std::string> levelWords_;
    std::vector<int> popupStages_;
    lw::Scene* scene_ = nullptr;
    GamePlay* play_ = nullptr;
};

TEST_F(ShippedLevel, PlayTheBoardThenFindItRestored) {
    ASSERT_EQ(lw::Director::getInstance()->getRunningScene(), scene_);
    const std::vector<std::string> words = play_->boardWords;
    levelWords_ = words;
    ASSERT_GE(words.size(), 3u);
    ASSERT_FALSE(play_->bonusWords.empty());
    ASSERT_FALSE(play_->wheelLabels.empty());
    const std::string bonus = play_->bonusWords.front();
    const std::string wrong = unknownWord();
    ASSERT_FALSE(wrong.empty());
    for (const auto& w : words) EXPECT_FALSE(filled(w)) << w;
    frames(150);  // past any intro motion

    // Every word but the last, then a found word again, a wrong word and a bonus word.
    auto play = [&](const std::string& w) {
        SCOPED_TRACE(w);
        swipe(w);
        EXPECT_EQ(shownState(), PREVIEW_RIGHT);
        EXPECT_TRUE(filled(w));
        frames(60);
        EXPECT_EQ(shownState(), -1) << "the judgement resets";
        EXPECT_FLOAT_EQ(play_->wordBoxes[w].back()->getScale(), play_->boxScale);
    };
    for (size_t i = 0; i + 1 < words.size(); ++i) play(words[i]);
    EXPECT_EQ(play_->boardWords, (std::vector<std::string>{words.back()}));

    swipe(words.front());
    EXPECT_EQ(shownState(), PREVIEW_ALREADY);
    frames(30);
    swipe(wrong);
    EXPECT_EQ(shownState(), PREVIEW_WRONG);
    frames(30);
    swipe(bonus);
    EXPECT_EQ(shownState(), PREVIEW_HIDDEN);
    EXPECT_EQ(play_->foundBonusWords, (std::vector<std::string>{bonus}));
    frames(30);

    // The last word wins the level: with no server to answer, the popup opens once, a second
    // after the boxes have filled.
    play(words.back());
    EXPECT_TRUE(play_->boardWords.empty());
    frames(90);
    EXPECT_EQ(popupStages_, (std::vector<int>{level_}));

    stopEngine();
    startEngine();
    EXPECT_EQ(UiManager::getInstance()->SaveGamePlayRightWord(), words);
    EXPECT_TRUE(play_->boardWords.empty());
    for (const auto& w : words) EXPECT_TRUE(filled(w)) << w;
    swipe(words.back());
    EXPECT_EQ(shownState(), PREVIEW_ALREADY);

    // The bonus word is remembered too: found, not new again, and counted once in the jar.
    EXPECT_EQ(play_->foundBonusWords, (std::vector<std::string>{bonus}));
    EXPECT_EQ(std::count(play_->bonusWords.begin(), play_->bonusWords.end(), bonus), 0);
    EXPECT_EQ(lw::UserDefault::getInstance()->getIntegerForKey("current_unlocked_word_count"), 1);
    frames(30);
    swipe(bonus);
    EXPECT_EQ(shownState(), PREVIEW_ALREADY);
    frames(60);
    EXPECT_EQ(lw::UserDefault::getInstance()->getIntegerForKey("current_unlocked_word_count"), 1);
}

TEST_F(ShippedLevel, HintAndPauseThroughTheirButtonsAndTheHintComesBack) {
    UiManager* manager = UiManager::getInstance();
    manager->TipCost(25);
    manager->PlayerMoney(100);
    frames(150);  // past any intro motion
    auto* events = lw::Director::getInstance()->getEventDispatcher();
    auto tap = [&](lw::Node* button) {
        const lw::Vec2 at = button->getParent()->convertToWorldSpace(button->getPosition());
        events->dispatchTouch(Code::BEGAN, 2, at);
        events->dispatchTouch(Code::ENDED, 2, at);
        frames(1);
    };
    const std::string first = play_->boardWords.front();
    auto firstLetterShown = [&] {
        lw::SpriteFrame* letter = lw::SpriteFrameCache::getInstance()->getSpriteFrameByName(
            "GamePlay/" + first.substr(0, 1) + ".png");
        return letter && play_->wordBoxes[first][0]->getTextureRect() == letter->getRect();
    };
    ASSERT_FALSE(firstLetterShown());
    tap(play_->hintButton);
    EXPECT_TRUE(firstLetterShown());
    EXPECT_FALSE(filled(first)) << "one letter only";

    tap(play_->pauseButton);
    EXPECT_NE(dynamic_cast<PausedLayer*>(scene_->getChildByTag(TAG_PAUSED)), nullptr);
    EXPECT_TRUE(manager->IsPausedLayerOpened());
    events->dispatchKey(lw::EventKeyboard::KeyCode::KEY_BACK, true);
    events->dispatchKey(lw::EventKeyboard::KeyCode::KEY_BACK, false);
    EXPECT_EQ(scene_->getChildByTag(TAG_PAUSED), nullptr);
    EXPECT_FALSE(manager->IsPausedLayerOpened());

    stopEngine();
    startEngine();
    EXPECT_TRUE(firstLetterShown()) << "the paid letter is back after a restart";
}

}  // namespace
