// Bonus words and the jar: the found bonus words in the word store, the letters that fly into
// the jar, the jar's lid, glow and ray, and the jar button.
//
// The word store keeps, under the level number, the bonus words found in that level and, under
// minus the level number, the ones that have already earned score; both are words joined by
// "|" in the order they were added.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "AssetNames.h"
#include "GamePlay.h"
#include "SoundManager.h"
#include "UiManager.h"
#include "WordList.h"
#include "csvreader/CsvReader.h"
#include "engine/core/ActionEase.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/render/Animation.h"
#include "engine/render/Label.h"
#include "engine/render/Menu.h"
#include "engine/render/Sprite.h"
#include "engine/render/TextureCache.h"
#include "engine/services/Random.h"
#include "engine/services/UserDefault.h"
#include "platform/AndroidManager.h"

namespace {

constexpr int kToastBonusFound = 13;
constexpr int kFlyingLetterZ = 6;
constexpr int kHiddenRewardsZ = 5;
constexpr int kLastFlyingPosition = 6;  // the first seven letters fly
constexpr const char* kLetterStepKey = "letterAnimCallback";
constexpr const char* kCapKey = "capAnimCallback";
constexpr const char* kLightOutKey = "lightOutAnimCallback";
constexpr const char* kLightInKey = "lightInAnimCallback";
constexpr const char* kSoundKey = "hideWordSoundCallBack";
constexpr int kLastJar = 19;  // the jar popup counts an id of 20 or more as all claimed

/// The words of `found` that `stored` lacks, joined to follow `storedText` ("" for none).
std::string appendixFor(const std::vector<std::string>& found, const std::string& storedText) {
    const std::vector<std::string> stored = listOf(storedText);
    std::string text;
    bool first = true;
    for (const std::string& w : found) {
        if (contains(stored, w)) continue;
        // The separator goes in front of a word unless it opens an empty store. With "CAT" stored
        // and CAT, DOG, COW found the result is "|DOG|COW"; with nothing stored and DOG, COW found
        // it is "DOG|COW".
        text += (first && storedText.empty()) ? w : "|" + w;
        first = false;
    }
    return text;
}

// Jar ids count from 1 and table rows from 0, so jar 3 reads row 2.
std::string hiddenWordCell(int jar, const char* column) {
    CsvRow row = CsvReader::getInstance()->getCSVFileByName("box/HiddenWord")->getRowData(jar - 1);
    return row[column].asString();
}

}  // namespace

// The maker lives in a function static and is handed out by reference, so other code can assign
// it. Until then it is empty, which bottleClickCallback checks before calling.
std::function<lw::Node*()>& GamePlay::HiddenRewardsMaker() {
    static std::function<lw::Node*()> make;
    return make;
}

// ---- the word store ----

void GamePlay::InitAlreadyGetHindWord() {
    // The list is rebuilt from the store, so bonusWords must already hold the level's full list
    // when this runs; StartLevel fills it from the row first.
    foundBonusWords.clear();
    const std::string stored = UiManager::getInstance()->queryDd(level_);
    if (stored.empty()) return;
    for (const std::string& w : listOf(stored)) {
        foundBonusWords.push_back(w);
        // A word found earlier leaves the open list, so it cannot be found and counted a second
        // time.
        std::erase(bonusWords, w);
    }
}

// Writes just the words the store lacks and returns early when there are none, so a repeated call
// changes nothing.
void GamePlay::UpdateHindDataBase() {
    UiManager* ui = UiManager::getInstance();
    const std::string stored = ui->queryDd(level_);
    std::string text = appendixFor(foundBonusWords, stored);
    if (text.empty()) return;
    // The first word of a level creates its entry. Later ones pass the whole new text to update,
    // the old words followed by the appendix with its leading separator.
    if (stored.empty())
        ui->AddPlayerData(level_, text);
    else
        ui->update(level_, stored + text);
}

// ---- a bonus word found ----

void GamePlay::GameHidenWordRightCallBack(size_t pos) {
    if (pos >= bonusWords.size()) return;
    ShowJudgement(PREVIEW_HIDDEN);
    StartJudgeReset();
    // The letters are read from bonusWords[pos], so this has to run before the erase at the end
    // shifts the later words down.
    LetterFallInBottle(pos);
    UiManager::getInstance()->ShowScrollTipById(kToastBonusFound);
    foundBonusWords.push_back(bonusWords[pos]);
    // The word must already be in foundBonusWords, because the store is brought up to date from
    // that list.
    UpdateHindDataBase();
    bonusWords.erase(bonusWords.begin() + static_cast<std::ptrdiff_t>(pos));
}

// Prepares one letter copy and one jump for each matched position of the word, then leaves the
// launching to letterAnimCallback, which starts them a tenth of a second apart.
void GamePlay::LetterFallInBottle(size_t pos) {
    if (pos >= bonusWords.size() || !jarButton || !jarLid || !wheelPlate) return;
    const std::string word = bonusWords[pos];

    const lw::Size lid = jarLid->getContentSize();
    const lw::Vec2 lidAt = jarLid->getPosition();
    jarLid->runAction(lw::Spawn::create(
        lw::RotateBy::create(0.5f, 720.f),
        lw::MoveTo::create(0.5f, lw::Vec2(lidAt.x + lid.width, lidAt.y + lid.height)),
        lw::FadeOut::create(0.5f)));

    // This comes before the pending flag is set: clearAnimData counts an earlier word still in
    // flight, and with the flag already up it would count the new word at once.
    clearAnimData();
    jarCountPending_ = true;
    lw::TextureCache::getInstance()->addImage("Common/zi_mu.png");

    const lw::Vec2 origin = lw::Director::getInstance()->getVisibleOrigin();
    const lw::Size jar = jarButton->getContentSize();
    const lw::Vec2 plateAt = wheelPlate->getPosition();
    const lw::Size plate = wheelPlate->getContentSize();
    // Index of the last letter that flies: a nine letter word gives 6, a four letter word 3. An
    // empty word gives -1, which leaves claimed empty and the inner loop idle.
    const int last = std::min(kLastFlyingPosition, static_cast<int>(word.size()) - 1);
    std::vector<bool> claimed(static_cast<size_t>(std::max(last + 1, 0)), false);
    // Each wheel label takes the first free position with its letter, so repeated letters leave
    // from different places. For TREE the first E label on the wheel takes position 2 and the
    // second takes position 3.
    for (const auto& [label, selected] : wheelLabels) {
        if (!label) continue;
        for (int i = 0; i <= last; ++i) {
            const auto at = static_cast<size_t>(i);
            if (claimed[at] || std::string(1, word[at]) != label->getString()) continue;
            claimed[at] = true;
            ++jarLetterCount;
            lw::LabelAtlas* copy = MakeCharLabel(label->getString());
            copy->setPosition(label->getPosition());
            wheelPlate->addChild(copy, kFlyingLetterZ);
            jarLetterLabels[i] = copy;
            // The copies are children of the plate, so the target near the jar is shifted by the
            // plate's lower left corner, taken as its position minus half its size. With the
            // origin at 0, a jar 100 wide and a plate 400 wide at x 360, x is 55 - 160 = -105
            // before the random scatter.
            const lw::Vec2 end(origin.x + 0.55f * jar.width - (plateAt.x - plate.width / 2.f) +
                                   static_cast<float>(lw::random(-20, 25)),
                               origin.y + 1.3f * jar.height - (plateAt.y - plate.height / 2.f) +
                                   static_cast<float>(lw::random(-25, 5)));
            lw::Action* jump = lw::Spawn::create(
                lw::ScaleTo::create(0.9f, 0.55f),
                lw::RotateBy::create(0.9f, static_cast<float>(lw::random(350, 360))),
                lw::RotateBy::create(0.9f, 80.f),
                ParabolaTo::create(1.0f, copy->getPosition(), end, 100.f, 40.f));
            // The jump may wait in the map for several steps before it runs, so a reference is
            // held for it; clearAnimData gives it back.
            jump->retain();
            jarLetterActions[i] = jump;
            break;
        }
    }
    // Called directly so that the first letter leaves at once; the call itself schedules the
    // following steps.
    letterAnimCallback(0.f);
    schedule([this](float dt) { hideWordSoundCallBack(dt); }, 0.9f, kSoundKey);
}

void GamePlay::letterAnimCallback(float) {
    auto label = jarLetterLabels.find(jarLetterNext);
    auto action = jarLetterActions.find(jarLetterNext);
    if (label != jarLetterLabels.end() && action != jarLetterActions.end())
        label->second->runAction(action->second);
    // The step timer is set up on the first call and left alone by the calls it makes itself.
    if (!isScheduled(kLetterStepKey))
        schedule([this](float dt) { letterAnimCallback(dt); }, 0.1f, kLetterStepKey);
    ++jarLetterNext;
    // The end comes one step after the last letter. With four letters, calls one to four launch
    // positions 0 to 3, and the fifth finds nothing, raises the counter to 5 and finishes. With no
    // letters the first call already finishes.
    if (jarLetterNext > jarLetterCount) {
        RaiseCollectedCount();
        unschedule(kLetterStepKey);
        schedule([this](float dt) { capAnimCallback(dt); }, 1.0f, kCapKey);
        schedule([this](float dt) { lightOutAnimCallback(dt); }, 0.5f, kLightOutKey);
    }
}

// Both the end of the letter steps and clearAnimData come here; the flag lets whichever is first
// count the word and makes the other do nothing.
void GamePlay::RaiseCollectedCount() {
    if (!jarCountPending_) return;
    jarCountPending_ = false;
    lw::UserDefault* settings = lw::UserDefault::getInstance();
    settings->setIntegerForKey("current_unlocked_word_count",
                               settings->getIntegerForKey("current_unlocked_word_count") + 1);
}

void GamePlay::capAnimCallback(float) {
    // Scheduled callbacks repeat, so this one takes itself off at once to run a single time; the
    // glow and sound callbacks do the same.
    unschedule(kCapKey);
    if (!jarLid || !jarButton) return;
    const lw::Size jar = jarButton->getContentSize();
    // The lid may still be flying off or be left turned. Starting from rotation 0, the two full
    // turns end with it upright on the jar, at the spot showBottle also uses.
    jarLid->stopAllActions();
    jarLid->setRotation(0.f);
    jarLid->runAction(
        lw::Spawn::create(lw::RotateBy::create(0.5f, 720.f),
                          lw::MoveTo::create(0.5f, lw::Vec2(0.8f * jar.width, 0.86f * jar.height)),
                          lw::FadeIn::create(0.5f)));
}

void GamePlay::lightOutAnimCallback(float) {
    unschedule(kLightOutKey);
    if (!jarGlow) return;
    jarGlow->runAction(lw::Spawn::create(lw::ScaleTo::create(0.5f, 1.5f),
                                         lw::RotateBy::create(0.5f, 180.f),
                                         lw::FadeIn::create(0.5f)));
    // The delay equals the length of the growing action, so shrinking starts as it ends; the two
    // half turns add up to a full one.
    schedule([this](float dt) { lightInAnimCallback(dt); }, 0.5f, kLightInKey);
}

void GamePlay::lightInAnimCallback(float) {
    unschedule(kLightInKey);
    if (!jarGlow) return;
    jarGlow->runAction(lw::Spawn::create(lw::ScaleTo::create(0.5f, 1.0f),
                                         lw::RotateBy::create(0.5f, 180.f),
                                         lw::FadeOut::create(0.5f)));
}

void GamePlay::hideWordSoundCallBack(float) {
    unschedule(kSoundKey);
    SoundManager::playSound("Audio/hideWordSound.mp3", false);
    // This runs 0.9 seconds after the word was found. Even seven letters end their steps after
    // about 0.7 seconds, so the count read here already includes the new word.
    if (checkRewardIsFull() && jarRay) {
        jarRay->setVisible(true);
        hideWordFullAnim();
    }
}

void GamePlay::clearAnimData() {
    // A word whose letters are cut short still counts once.
    RaiseCollectedCount();
    jarLetterNext = 0;
    jarLetterCount = 0;
    // Gives back the reference LetterFallInBottle took for each jump; a jump still running on its
    // label is held by the engine.
    for (auto& [position, action] : jarLetterActions) {
        if (action) action->release();
    }
    jarLetterActions.clear();
    jarLetterLabels.clear();
    // With the step timer gone no further copy is launched. ResetGame relies on this before it
    // removes the plate's children.
    unschedule(kLetterStepKey);
}

// ---- the jar ----

bool GamePlay::checkRewardIsFull() {
    lw::UserDefault* settings = lw::UserDefault::getInstance();
    const int count = settings->getIntegerForKey("current_unlocked_word_count");
    int jar = settings->getIntegerForKey("current_reward_id");
    // An id of 0 means no jar has been started, so the series begins at jar 1 and the id is
    // stored.
    if (jar == 0) {
        jar = 1;
        settings->setIntegerForKey("current_reward_id", 1);
    }
    // Once every jar of the series has been claimed there is none left to fill: no row (or a
    // row without its count) is no jar, never a full one.
    if (jar >= kLastJar + 1) return false;
    const std::string needText = hiddenWordCell(jar, "word_count");
    if (needText.empty()) return false;
    const int need = std::atoi(needText.c_str());
    const int upto = std::atoi(hiddenWordCell(jar, "word_counts").c_str());
    // The count runs over all jars, while word_counts is the total up to and including this one.
    // With word_count 10 and word_counts 25 the earlier jars took 15, so 24 words leave 9, not
    // full, and 25 leave 10, full. The wider type keeps the subtraction from overflowing.
    return static_cast<long long>(count) - (static_cast<long long>(upto) - need) >= need;
}

void GamePlay::hideWordFullAnim() {
    if (!jarRay) return;
    // Without the stop, each call would add another endless animation to the ray.
    jarRay->stopAllActions();
    lw::Animation* animation = lw::Animation::create();
    for (int k = 1; k <= 5; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "loading/ray_%02d.png", k);
        animation->addSpriteFrameWithFile(name);
    }
    animation->setDelayPerUnit(0.1f);
    animation->setRestoreOriginalFrame(true);
    jarRay->runAction(lw::RepeatForever::create(lw::Animate::create(animation)));
}

void GamePlay::hideLeidianSprite() {
    if (jarRay) jarRay->setVisible(false);
}

void GamePlay::HideBottle() {
    if (!jarButton) return;
    const lw::Vec2 origin = lw::Director::getInstance()->getVisibleOrigin();
    const lw::Size jar = jarButton->getContentSize();
    jarButton->stopAllActions();
    // Only the height changes: the jar goes a full jar height below the origin, ready to rise
    // again from there.
    jarButton->setPosition(jarButton->getPosition().x, -origin.y - jar.height);
}

// Starts from the hidden position, and the jar stays down when the level has no bonus words or the
// stored list equals the row's list.
void GamePlay::showBottle() {
    if (!jarButton || !jarLid) return;
    const lw::Vec2 origin = lw::Director::getInstance()->getVisibleOrigin();
    const lw::Size jar = jarButton->getContentSize();
    HideBottle();

    CsvRow row = CsvReader::getInstance()->getCSVFileByName(kLevelTable)->getRowData(level_ - 1);
    const std::string hidden = row["HideWord"].asString();
    if (hidden.empty()) return;
    if (listOf(UiManager::getInstance()->queryDd(level_)) == listOf(hidden)) return;

    // The end point matches the one the flying letters aim at in LetterFallInBottle, before their
    // scatter; move both together.
    jarButton->runAction(lw::Spawn::create(
        lw::EaseBackOut::create(lw::MoveTo::create(
            1.0f, lw::Vec2(origin.x + 0.55f * jar.width, origin.y + 1.3f * jar.height))),
        lw::FadeIn::create(1.0f)));
    jarLid->runAction(lw::Spawn::create(lw::EaseBackOut::create(lw::MoveTo::create(
                                            1.0f, lw::Vec2(0.8f * jar.width, 0.86f * jar.height))),
                                        lw::FadeIn::create(1.0f)));
    if (checkRewardIsFull() && jarRay) {
        jarRay->setVisible(true);
        hideWordFullAnim();
        // This has to follow hideWordFullAnim, which stops everything running on the ray and would
        // cancel the rise.
        jarRay->runAction(lw::Spawn::create(
            lw::EaseBackOut::create(lw::MoveTo::create(
                1.0f, lw::Vec2(origin.x + 0.5f * jar.width, origin.y + 0.5f * jar.height))),
            lw::FadeIn::create(1.0f)));
    }
}

void GamePlay::bottleClickCallback(lw::Ref*) {
    // The click is reported before the maker is checked, so it is counted even when no popup
    // opens.
    AndroidManager::getInstance()->googleAnalyticsEvent(
        "hidden_words", "click_jar", std::to_string(UiManager::getInstance()->CurStage()));
    const auto& make = HiddenRewardsMaker();
    if (!make) return;  // the jar reward popup is not part of the game yet
    if (lw::Node* popup = make()) addChild(popup, kHiddenRewardsZ, TAG_HIDDEN_REWARD);
}

// ---- the letter's jump ----

lw::ActionInterval* ParabolaTo::create(float t, const lw::Vec2& start, const lw::Vec2& end,
                                       float height, float angle) {
    const auto a = static_cast<float>(static_cast<double>(angle) * 3.14159 / 180.0);
    const double c = std::cos(static_cast<double>(a));
    const float dx = end.x - start.x;
    const float top = start.y + height;
    lw::BezierConfig config;
    // The control points sit at a quarter and half of the way across, lifted above the start by
    // height plus the cosine times their own x. From (100, 200) to (300, 50) with height 100 and
    // angle 60 they are about (150, 375) and (200, 400).
    config.controlPoint_1.x = static_cast<float>(static_cast<double>(start.x) + dx / 4.0);
    config.controlPoint_1.y =
        static_cast<float>(static_cast<double>(top) + c * config.controlPoint_1.x);
    config.controlPoint_2.x = static_cast<float>(static_cast<double>(start.x) + dx / 2.0);
    config.controlPoint_2.y =
        static_cast<float>(static_cast<double>(top) + c * config.controlPoint_2.x);
    config.endPosition = end;
    return lw::EaseSineInOut::create(lw::BezierTo::create(t, config));
}
