// The level start: reading the level row, keeping or dropping saved progress,
// rebuilding the board and the wheel, restoring found words.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "AssetNames.h"
#include "GamePlay.h"
#include "UiManager.h"
#include "csvreader/CsvReader.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "engine/services/UserDefault.h"

namespace {

// Grid cells and board pixels of a level row lie well within this.
constexpr float kMaxAnchor = 10000.f;

/// Reads a list of numbers in pairs; a trailing token without a partner is
/// dropped.
std::vector<lw::Vec2> readPairs(const std::string& text, bool decimals) {
    std::vector<lw::Vec2> out;
    const std::vector<std::string> tokens = UiManager::split(text, "|");
    float x = 0.f;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const float v = decimals ? static_cast<float>(std::strtod(tokens[i].c_str(), nullptr))
                                 : static_cast<float>(std::atoi(tokens[i].c_str()));
        if (i % 2 == 0) {
            x = v;
        } else {
            out.emplace_back(x, v);
        }
    }
    return out;
}

}  // namespace

int GamePlay::WordMaxNum(std::vector<std::string> words) {
    size_t longest = 0;
    for (const std::string& w : words) longest = std::max(longest, w.size());
    return static_cast<int>(longest);
}

std::vector<lw::Vec2> GamePlay::ReadPairList(const std::string& text, bool decimals) {
    return readPairs(text, decimals);
}

void GamePlay::InitSpecialWordReword(CsvRow row) {
    specialLetters.clear();
    if (level_ != UiManager::getInstance()->PlayerLevel()) return;
    for (const std::string& item : UiManager::split(row["SpecialWord"].asString(), "|")) {
        if (item == "-1") return;
        if (item.empty()) return;  // no index character: a bad index
        const int index = item[0] - '0';
        if (index < 0 || static_cast<size_t>(index) >= boardWords.size()) return;
        std::vector<bool> flags;
        flags.reserve(item.size() - 1);
        for (size_t c = 1; c < item.size(); ++c) flags.push_back(item[c] == '1');
        specialLetters.emplace(boardWords[static_cast<size_t>(index)], std::move(flags));
    }
}

void GamePlay::ResetGame() {
    // A letter phase still running would launch copies the plate is about to lose.
    clearAnimData();
    for (auto& [letter, picture] : letterPictures) {
        if (picture) picture->release();
    }
    wheelLetters.clear();
    wordAnchors.clear();
    letterSlots.clear();
    wordsLeft.clear();
    foundBonusWords.clear();
    wordBoxes.clear();
    letterPictures.clear();
    wheelLabels.clear();
    questionLabels.fill(nullptr);
    firstLetter = -1;
    lastLetter = nullptr;
    if (board) board->removeAllChildrenWithCleanup(true);
    if (wheelPlate) wheelPlate->removeAllChildrenWithCleanup(true);
}

void GamePlay::ResetPlayState(bool active) {
    isActive_ = active;
    UiManager::getInstance()->IsActive(active);
    // swipe
    swipeActive = false;
    firstLetter = -1;
    lastLetter = nullptr;
    currentWord.clear();
    linePoints.clear();
    entryPoint = lw::Vec2();
    judgePending = false;
    // A reset still waiting from the last level would fire into this one.
    if (resetAction) stopAction(resetAction);
    // line: the dots still on show go too, not only the counters
    clearDraw();
    // effects
    IsPlayEffect_ = false;
    IsPlaySpecilEffect_ = false;
    praisePending = false;
    // hint cursor
    hintIndex = 0;
    hintLetter = 0;
    hintStepsToReplay = 0;
    videoHintPending = false;
    // victory
    victoryHandled_ = false;
    showNext_ = false;
    popupPending_ = false;
    ResetVictoryEffects();
}

void GamePlay::InitLevel(int level) {
    StartLevel(level, false);
}

void GamePlay::InitActiveLevel(int level) {
    StartLevel(level, true);
}

void GamePlay::StartLevel(int level, bool active) {
    UiManager* manager = UiManager::getInstance();
    lw::UserDefault* settings = lw::UserDefault::getInstance();

    if (!active) setQuestionInvisble();
    ResetPlayState(active);
    if (active) setQuestionInvisble();
    UpdateMoney(0);
    SetDrawLineColor(PREVIEW_NORMAL);

    level_ = level;
    if (!active) settings->setIntegerForKey("current_stage_play", level);
    if (levelLabel) levelLabel->setString(std::to_string(level));

    // Saved progress that belongs to a level the player has left is dropped.
    if (!active) {
        const int history = settings->getIntegerForKey("curhistory");
        const int playerLevel = manager->PlayerLevel();
        if (history == 0) {
            settings->setIntegerForKey("curhistory", playerLevel);
        } else if (history < playerLevel) {
            manager->ClearGamePlayRightWord();
            settings->setIntegerForKey("hintindex", 0);
            settings->setIntegerForKey("hintnum", 0);
            settings->setIntegerForKey("curhistory", playerLevel);
        }
    } else {
        const int history = settings->getIntegerForKey("curactivehistory");
        int activeLevel = settings->getIntegerForKey("activelevel");
        if (activeLevel == 0) {
            activeLevel = 1;
            settings->setIntegerForKey("activelevel", 1);
        }
        if (history == 0) {
            settings->setIntegerForKey("curactivehistory", activeLevel);
        } else if (history != activeLevel) {
            manager->ClearActiveGamePlayRightWord();
            settings->setIntegerForKey("activehintindex", 0);
            settings->setIntegerForKey("activehintnum", 0);
            settings->setIntegerForKey("curactivehistory", activeLevel);
        }
    }

    HCSVFile* table =
        CsvReader::getInstance()->getCSVFileByName(active ? kEventTable : kLevelTable);
    CsvRow row = table->getRowData(level - 1);

    boardWords = UiManager::split(row["Word"].asString(), "|");
    InitSpecialWordReword(row);
    if (active)
        bonusWords.clear();
    else
        bonusWords = UiManager::split(row["HideWord"].asString(), "|");
    levelScore = row["TotalBonus"].asInt();
    levelCoins = row["TotalGold"].asInt();
    bonusWordScore = row["HideBonus"].asInt();
    const std::string formSize = row["FormSize"].asString();
    boxScale = active ? static_cast<float>(std::strtod(formSize.c_str(), nullptr))
                      : static_cast<float>(std::atoi(formSize.c_str()));
    placement = PlacementFor(boxScale, active);
    boundsSet = false;

    const std::string posWord = row["PosWord"].asString();
    std::vector<std::string> description;
    if (active) description = UiManager::split(row["Description"].asString(), "|");
    ResetGame();
    // The jar comes into view only once the level has its wheel (below).
    if (!active) HideBottle();
    if (active) AddQuestion(description, board);
    wordAnchors = ReadPairList(posWord, false);
    letterSlots = ReadPairList(row["PosLetter"].asString(), true);

    praiseWords.clear();
    const std::string particle = row["ParticleWord"].asString();
    if (particle != "-1") {
        for (const std::string& item : UiManager::split(particle, "|")) {
            const int index = std::atoi(item.c_str());
            if (index >= 0 && static_cast<size_t>(index) < boardWords.size())
                praiseWords.push_back(boardWords[static_cast<size_t>(index)]);
        }
    }
    wheelLetters = UiManager::split(row["Letter"].asString(), "|");

    // A position that is not a number, or lies off the board or the plate, rejects the row's
    // list: the level then starts as with a count that does not match.
    auto anchorOk = [](const lw::Vec2& a) {
        return std::isfinite(a.x) && std::isfinite(a.y) && std::fabs(a.x) <= kMaxAnchor &&
               std::fabs(a.y) <= kMaxAnchor;
    };
    auto slotOk = [](const lw::Vec2& f) {
        return std::isfinite(f.x) && std::isfinite(f.y) && f.x >= 0.f && f.x <= 1.f && f.y >= 0.f &&
               f.y <= 1.f;
    };
    if (!std::all_of(wordAnchors.begin(), wordAnchors.end(), anchorOk))
        wordAnchors.assign(boardWords.size() + 1, lw::Vec2());
    if (!std::all_of(letterSlots.begin(), letterSlots.end(), slotOk))
        letterSlots.assign(wheelLetters.size() + 1, lw::Vec2());

    if (boardWords.size() != wordAnchors.size()) return;  // no board, no wheel
    for (size_t i = 0; i < boardWords.size(); ++i) {
        wordsLeft.push_back(boardWords[i]);
        AddWordBoxes(static_cast<int>(i));
    }
    if (letterSlots.size() != wheelLetters.size()) return;  // boxes, but no wheel

    BuildWheelLetters();
    RefreshWordPosition();
    if (!touchListenerAdded_) {
        auto* listener = lw::EventListenerTouchAllAtOnce::create();
        listener->onTouchesBegan = [this](const std::vector<lw::Touch*>& t, lw::Event* e) {
            onTouchesBegan(t, e);
        };
        listener->onTouchesMoved = [this](const std::vector<lw::Touch*>& t, lw::Event* e) {
            onTouchesMoved(t, e);
        };
        listener->onTouchesEnded = [this](const std::vector<lw::Touch*>& t, lw::Event* e) {
            onTouchesEnded(t, e);
        };
        listener->onTouchesCancelled = [this](const std::vector<lw::Touch*>& t, lw::Event* e) {
            onTouchesCancelled(t, e);
        };
        lw::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(
            listener, this);
        touchListenerAdded_ = true;
    }
    judgePending = false;
    firstLetter = -1;
    if (!active) showBottle();
    PlaceWheelAtRest();
    introRunning_ = false;
    manager->IsPausedLayerOpened(false);
    scheduleUpdate();
    ScheduleVideoHintWiggle();

    const bool restore = active || level == std::max(manager->PlayerLevel(), 1);
    std::string lastRestored;
    if (restore) {
        const std::vector<std::string> saved =
            active ? manager->SaveActiveGamePlayRightWord() : manager->SaveGamePlayRightWord();
        for (const std::string& word : saved) LoadingRightWord(word);
        if (!saved.empty()) lastRestored = saved.back();
        const int letters = settings->getIntegerForKey(active ? "activehintnum" : "hintnum");
        const int index = settings->getIntegerForKey(active ? "activehintindex" : "hintindex");
        // The saved cursor is replayed from word 0, letter 0. Each step reveals one letter and a
        // step that reveals nothing leaves the cursor where it is, so no more steps than
        // letters left can matter; a corrupt cursor cannot ask for more.
        size_t lettersLeft = 0;
        for (const std::string& w : wordsLeft) lettersLeft += w.size();
        const double steps =
            static_cast<double>(letters) * static_cast<double>(boardWords.size()) + index;
        hintStepsToReplay = std::clamp(TruncToInt(steps), 0, static_cast<int>(lettersLeft));
        for (int i = 0; i < hintStepsToReplay; ++i) ShowHint();
    }
    if (active)
        foundBonusWords.clear();
    else
        InitAlreadyGetHindWord();
    ChangePreView(PREVIEW_NORMAL);
    ShowFlowers(active);
    PlayPanziAnim();

    // Every board word was found before, but the victory never reached the server (the app
    // stopped after the last word): the level is won now, as if that word had just been found.
    // A victory the server took raised the player's level (or, on an event level, emptied the
    // saved words), so nothing is restored and nothing is paid twice.
    if (!lastRestored.empty() && boardWords.empty() && !wordBoxes.empty()) {
        auto boxes = wordBoxes.find(lastRestored);
        if (boxes != wordBoxes.end()) InitSpcialWordPos(boxes->second, lastRestored);
        checkVictory();
    }
}

void GamePlay::PlaceWheelAtRest() {
    const lw::Size window = lw::Director::getInstance()->getWinSize();
    const lw::Vec2 rest(window.width / 2.f, 0.27f * window.height);
    if (wheelPlate) wheelPlate->setPosition(rest);
    if (wheelShadow) wheelShadow->setPosition(rest);
    // The hand waits off the screen, below the right edge.
    if (introHand && wheelPlate) {
        const lw::Size plate = wheelPlate->getContentSize();
        introHand->setPosition(window.width + 1.45f * plate.width, -1.45f * plate.height);
    }
}
