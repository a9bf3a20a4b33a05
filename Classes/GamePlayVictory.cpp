// The coins of special letters, the victory report and the opening of the level-complete
// popup.
//
// The popup opens at the first of: the victory reply when no effect runs (MainScene); the end
// of the found word's box chain or the landing of the last coin when ShowNext is set (by the
// reply, or by a replay that sends nothing); one second after both effects have ended. Each
// first looks for the popup on the current scene, so only one is ever added.
#include <algorithm>

#include "AssetNames.h"
#include "GamePlay.h"
#include "MainScene.h"
#include "SoundManager.h"
#include "UiManager.h"
#include "WordList.h"
#include "csvreader/CsvReader.h"
#include "engine/core/ActionEase.h"
#include "engine/core/Actions.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "engine/services/UserDefault.h"
#include "net/SyncTimer.h"

namespace {

constexpr const char* kCoinFrame = "StageClearLayer/buttonGold.png";
constexpr int kCoinZ = 5;
constexpr int kCoinLabelZ = 6;
constexpr int kStageClearZ = 5;
constexpr float kCoinStagger = 0.2f;
constexpr double kEffectTimeout = 2.0;
constexpr float kPopupDelay = 1.0f;

}  // namespace

// ---- special letters ----

void GamePlay::InitSpcialWordPos(const std::vector<lw::Sprite*>& boxes, const std::string& word) {
    specialCoinPoints.clear();
    auto flags = specialLetters.find(word);
    if (flags == specialLetters.end() || !board) return;
    const size_t n = std::min(flags->second.size(), boxes.size());
    for (size_t j = 0; j < n; ++j) {
        if (flags->second[j] && boxes[j])
            specialCoinPoints.push_back(board->convertToWorldSpace(boxes[j]->getPosition()));
    }
    specialCoinsUnpaid_ = !specialCoinPoints.empty();
}

void GamePlay::checkVictory() {
    if (boardWords.empty()) {
        if (isActive_)
            GameActiveVictory();
        else
            GameVictory();
        return;
    }
    // Each word's letters are paid once: a later check (the account data reloading on this
    // scene) does not send them again.
    if (specialCoinPoints.empty() || !specialCoinsUnpaid_) return;
    specialCoinsUnpaid_ = false;
    const int coins = kCoinsPerSpecialLetter * static_cast<int>(specialCoinPoints.size());
    beginToPlayAnim();
    UiManager::getInstance()->IsVictory(ATTR_SPECIAL_WORD);
    SendAttrMsg(coins, 0, 0);
}

void GamePlay::beginToPlayAnim() {
    UiManager* ui = UiManager::getInstance();
    oldMoney_ = ui->PlayerMoney();
    oldScore_ = ui->PlayerScore();
    coinFlyToCornerAnim();
}

void GamePlay::coinFlyToCornerAnim() {
    if (specialCoinPoints.empty()) return;
    IsPlaySpecilEffect_ = true;
    specialEffectStart = QRTV::syncTimer.seconds();
    coinsLanded = 0;
    const int flight = ++coinFlight_;
    float delay = 0.f;
    for (const lw::Vec2& at : specialCoinPoints) {
        lw::Sprite* coin = MakeFrameSprite(kCoinFrame);
        coin->setPosition(at);
        addChild(coin, kCoinZ, kFlyingCoinTag);
        const lw::Size size = coin->getContentSize();
        lw::Label* amount = lw::Label::createWithTTF("+5", kFont, 30);
        amount->setColor(lw::Color3B(255, 255, 255));
        // Just right of the coin, level with its centre.
        amount->setPosition(1.5f * size.width, size.height / 2.f);
        coin->addChild(amount, kCoinLabelZ);

        lw::Vec2 target = at;
        if (coinBox) {
            target = coinBox->getPosition();
            target.x -= 2.f * size.width;
        }
        coin->runAction(lw::Sequence::create(
            lw::DelayTime::create(delay), lw::ScaleTo::create(0.1f, 2.0f),
            lw::ScaleTo::create(0.1f, 1.5f),
            lw::EaseSineIn::create(lw::MoveTo::create(0.5f, target)),
            lw::ScaleTo::create(0.1f, 2.0f), lw::ScaleTo::create(0.1f, 1.5f),
            lw::ScaleTo::create(0.01f, 0.f),
            lw::CallFuncN::create([this, flight](lw::Node* n) { coinFlyFinish(n, flight); })));
        delay += kCoinStagger;
    }
}

void GamePlay::coinFlyFinish(lw::Node* coin, int flight) {
    SoundManager::playSound("Audio/addCoinSound.mp3", false);
    UpdateMoney(oldMoney_ + kCoinsPerSpecialLetter);
    oldMoney_ += kCoinsPerSpecialLetter;
    if (coin) coin->removeFromParent();
    // A coin of an earlier word still counts up, but only the coins of the current flight
    // decide when it has landed.
    if (flight != coinFlight_) return;
    if (coinsLanded + 1 == static_cast<int>(specialCoinPoints.size())) {
        specialCoinPoints.clear();
        // A reply that came while the coins flew left the box to them: it shows the total now.
        if (UiManager::getInstance()->PlayerMoney() >= oldMoney_) UpdateMoney(0);
        if (showNext_ && !IsPlayEffect_) {
            showNext_ = false;
            OpenStageClear(UiManager::getInstance()->IsActive());
        }
        IsPlaySpecilEffect_ = false;
    }
    ++coinsLanded;
}

// ---- the victory ----

void GamePlay::SendAttrMsg(int money, int score, int level) {
    UiManager::getInstance()->SendAttrMsg(money, score, level);
}

void GamePlay::GameVictory() {
    if (victoryHandled_) return;
    victoryHandled_ = true;
    popupPending_ = true;
    beginToPlayAnim();

    UiManager* ui = UiManager::getInstance();
    int p = ui->PlayerLevel();
    int step = 1;
    if (p == 0) {
        p = 1;
        step = 2;
    }
    if (level_ == p) {
        const int bonus = CheckHindScore();
        oldMoney_ = ui->PlayerMoney();
        ui->IsVictory(ATTR_VICTORY);
        SendAttrMsg(
            levelCoins + kCoinsPerSpecialLetter * static_cast<int>(specialCoinPoints.size()),
            levelScore + bonus, step);
    } else if (level_ < p) {
        ReplayVictory(CheckHindScore());
    }
}

void GamePlay::GameActiveVictory() {
    if (victoryHandled_) return;
    victoryHandled_ = true;
    popupPending_ = true;
    beginToPlayAnim();

    UiManager* ui = UiManager::getInstance();
    const int bonus = CheckHindScore();
    if (!lw::UserDefault::getInstance()->getBoolForKey("activealreadyfinish")) {
        oldMoney_ = ui->PlayerMoney();
        ui->IsVictory(ATTR_VICTORY);
        SendAttrMsg(
            levelCoins + kCoinsPerSpecialLetter * static_cast<int>(specialCoinPoints.size()),
            levelScore + bonus, 0);
    } else {
        ReplayVictory(bonus);
    }
}

void GamePlay::ReplayVictory(int bonus) {
    UiManager* ui = UiManager::getInstance();
    if (bonus == 0) {
        showNext_ = true;
        oldMoney_ = ui->PlayerMoney();
        oldScore_ = ui->PlayerScore();
        CheckShowNextIsValiable();
        return;
    }
    ui->IsVictory(ATTR_VICTORY);
    SendAttrMsg(0, bonus, 0);
}

int GamePlay::CheckHindScore() {
    if (level_ - 1 < 0) return 0;
    UiManager* ui = UiManager::getInstance();
    // A first completion that the server has taken raised the player's level past it even when
    // its reply was lost: its bonus words have earned their score.
    if (victoryBonusLevel_ > 0 && victoryBonusFirst_ && ui->PlayerLevel() > victoryBonusLevel_)
        RecordVictoryBonus();

    // The words of a victory sent before and not yet confirmed are offered again, so that a
    // victory sent again carries the same score.
    std::vector<std::string> found = foundBonusWords;
    if (victoryBonusLevel_ == level_) {
        for (const std::string& w : victoryBonusWords_) {
            if (!contains(found, w)) found.push_back(w);
        }
    }
    if (found.empty()) return 0;
    HCSVFile* table = CsvReader::getInstance()->getCSVFileByName(kLevelTable);
    const std::vector<std::string> bonus =
        listOf(table->getRowData(level_ - 1)["HideWord"].asString());
    const std::vector<std::string> scored = listOf(ui->queryDd(-level_));
    if (scored == bonus) return 0;

    std::vector<std::string> fresh;
    for (const std::string& w : found) {
        if (!contains(scored, w) && !contains(fresh, w)) fresh.push_back(w);
    }
    if (fresh.empty()) return 0;
    // Recorded as scored once the server confirms the victory (RecordVictoryBonus).
    victoryBonusLevel_ = level_;
    victoryBonusWords_ = fresh;
    victoryBonusFirst_ = level_ == std::max(ui->PlayerLevel(), 1) && !isActive_;
    return static_cast<int>(fresh.size()) * bonusWordScore;
}

void GamePlay::RecordVictoryBonus() {
    const int level = victoryBonusLevel_;
    std::vector<std::string> words;
    words.swap(victoryBonusWords_);
    victoryBonusLevel_ = 0;
    victoryBonusFirst_ = false;
    if (level <= 0 || words.empty()) return;
    UiManager* ui = UiManager::getInstance();
    const std::string scoredText = ui->queryDd(-level);
    const std::vector<std::string> scored = listOf(scoredText);
    std::string text;
    for (const std::string& w : words) {
        if (contains(scored, w)) continue;
        text += (text.empty() && scoredText.empty()) ? w : "|" + w;
    }
    if (text.empty()) return;
    if (scoredText.empty())
        ui->AddPlayerData(-level, text);
    else
        ui->update(-level, scoredText + text);
}

// ---- the level-complete popup ----

void GamePlay::OpenStageClear(bool event) {
    UiManager* ui = UiManager::getInstance();
    lw::Node* scene = ui->GetCurentScence();
    if (!scene || scene->getChildByTag(TAG_STAGE_CLEAR)) return;
    const auto& make = MainScene::Links().makeStageClear;
    if (!make) return;
    if (lw::Node* popup = make(oldMoney_, oldScore_, ui->CurStage(), event))
        scene->addChild(popup, kStageClearZ, TAG_STAGE_CLEAR);
}

void GamePlay::CheckShowNextIsValiable() {
    if (IsPlaySpecilEffect_ || IsPlayEffect_ || !showNext_) return;
    showNext_ = false;
    OpenStageClear(isActive_);
}

void GamePlay::ShowNextPage() {
    lw::Node* scene = UiManager::getInstance()->GetCurentScence();
    if (scene && scene->getChildByTag(TAG_STAGE_CLEAR)) popupPending_ = false;
    if (!popupPending_ || IsPlayEffect_ || IsPlaySpecilEffect_) return;
    popupPending_ = false;
    lw::Action* delay = lw::Sequence::create(lw::DelayTime::create(kPopupDelay),
                                             lw::CallFunc::create([this] { addNextPage(); }));
    delay->setTag(kPopupDelayTag);
    runAction(delay);
}

void GamePlay::addNextPage() {
    OpenStageClear(isActive_);
}

void GamePlay::ResetVictoryEffects() {
    // Coins and the popup delay of the last level start must not land in this one.
    stopActionByTag(kPopupDelayTag);
    while (getChildByTag(kFlyingCoinTag)) removeChildByTag(kFlyingCoinTag);
    ++coinFlight_;
    specialCoinPoints.clear();
    specialCoinsUnpaid_ = false;
    coinsLanded = 0;
}

void GamePlay::update(float /*dt*/) {
    PollRewardVideo();
    // Effects that never report their end (a chain cut short, a long coin flight) stop
    // holding the popup back after 2 s of game clock.
    const double now = QRTV::syncTimer.seconds();
    if (now - specialEffectStart > kEffectTimeout) IsPlaySpecilEffect_ = false;
    if (now - wordEffectStart > kEffectTimeout) IsPlayEffect_ = false;
    ShowNextPage();
}
