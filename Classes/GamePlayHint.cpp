// Hints, the video hint, the shuffle button, the shop and pause buttons and the back key.
#include <string>

#include "GamePlay.h"
#include "PausedLayer.h"
#include "ShopPopLayer.h"
#include "SoundManager.h"
#include "UiManager.h"
#include "engine/core/ActionEase.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/render/Menu.h"
#include "engine/render/Sprite.h"
#include "engine/services/UserDefault.h"
#include "platform/AndroidManager.h"
#include "platform/JavaBridge.h"

namespace {

constexpr const char* kEventLabelPrefix = "IndependenceDay_";
constexpr const char* kWiggleKey = "videoHintWiggle";
// Action tags of the video-hint button's entry and wiggle: a new run replaces the last one.
constexpr int kEntryActionTag = 2108;
constexpr int kWiggleActionTag = 2109;

}  // namespace

// ---- wiring ----

void GamePlay::WireControls() {
    // The six controls are used without a check, so they must exist before the wiring runs. The
    // callbacks capture this as a plain pointer and are valid only while the layer lives.
    pauseButton->setCallback([this](lw::Ref*) { BackBtnCallback(); });
    shopButton->setCallback([this](lw::Ref*) { ShopBtnCallBack(); });
    hintButton->setCallback([this](lw::Ref*) { BtnHintClicked(); });
    videoHintButton->setCallback([this](lw::Ref*) { BtnRewardVideoClicked(); });
    shuffleButton->setCallback([this](lw::Ref*) { RefreshBtnCallBack(); });
    jarButton->setCallback([this](lw::Ref* sender) { bottleClickCallback(sender); });

    ScheduleVideoHintWiggle();

    auto* keys = lw::EventListenerKeyboard::create();
    keys->onKeyReleased = [this](lw::EventKeyboard::KeyCode code, lw::Event* e) {
        onKeyReleasedCallBack(code, e);
    };
    lw::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys,
                                                                                              this);
}

// Calling this repeatedly is harmless: while the key is still scheduled nothing changes, so the
// running interval is not restarted.
void GamePlay::ScheduleVideoHintWiggle() {
    // A scene switch that cleans the layer up ends its schedules; the level start asks again.
    if (isScheduled(kWiggleKey)) return;
    schedule([this](float) { PlayVideoHintBtnRepeatAnim(); }, kVideoHintWiggleInterval, kWiggleKey);
}

// Keeps event levels apart from ordinary ones in the analytics: level 12 is reported as "12", or
// with the prefix in front when the event is active.
std::string GamePlay::LevelLabel(int number) const {
    return isActive_ ? kEventLabelPrefix + std::to_string(number) : std::to_string(number);
}

// ---- the hint walk ----

lw::Sprite* GamePlay::NextHintBox(lw::Sprite** picture) const {
    // This lookup changes nothing, so it also serves to ask whether a hint is possible. hintIndex
    // selects the word in wordsLeft and hintLetter the letter within it; a missing word, box or
    // picture gives nullptr.
    if (hintIndex < 0 || hintLetter < 0) return nullptr;
    if (static_cast<size_t>(hintIndex) >= wordsLeft.size()) return nullptr;
    const std::string& word = wordsLeft[static_cast<size_t>(hintIndex)];
    auto boxes = wordBoxes.find(word);
    if (boxes == wordBoxes.end() || boxes->second.empty()) return nullptr;
    // One box per letter is required, so that the same index is valid in both the word and its
    // boxes.
    if (boxes->second.size() != word.size()) return nullptr;
    const size_t letter = static_cast<size_t>(hintLetter);
    if (letter >= word.size()) return nullptr;
    auto pic = letterPictures.find(std::string(1, word[letter]));
    if (pic == letterPictures.end() || !pic->second || !boxes->second[letter]) return nullptr;
    // Callers that only want to know whether a box exists pass nullptr for the picture.
    if (picture) *picture = pic->second;
    return boxes->second[letter];
}

// Reveals one letter and moves the cursor across the words before going deeper into them. For CAT
// and DOG the order is C, D, A, O, T, G. Returns false, with the cursor untouched, when there is
// nothing to reveal.
bool GamePlay::HintStep() {
    lw::Sprite* picture = nullptr;
    lw::Sprite* box = NextHintBox(&picture);
    if (!box) return false;
    // The box sprite itself turns into the letter, so no extra node is added to the board.
    box->setSpriteFrame(picture->getSpriteFrame());
    box->setScale(0.f);
    box->setOpacity(kHintBoxOpacity);
    box->runAction(lw::ScaleTo::create(kHintPopTime, boxScale));

    // A word is erased with its last letter, which moves the next word into the same index, so the
    // index advances only when nothing was erased. With AT and CAT, erasing AT on its T leaves CAT
    // at index 0, and its A comes next.
    const size_t index = static_cast<size_t>(hintIndex);
    if (static_cast<size_t>(hintLetter) + 1 == wordsLeft[index].size())
        wordsLeft.erase(wordsLeft.begin() + static_cast<std::ptrdiff_t>(index));
    else
        ++hintIndex;
    // Past the last word the round is over, and the walk restarts at the first remaining word with
    // the next letter. Once the list is empty, NextHintBox finds nothing more.
    if (static_cast<size_t>(hintIndex) == wordsLeft.size()) {
        hintIndex = 0;
        ++hintLetter;
    }
    return true;
}

void GamePlay::ShowHint() {
    HintStep();
}

void GamePlay::BtnHintClicked() {
    UiManager* ui = UiManager::getInstance();
    // Reported before the price check, so clicks the player cannot pay for are counted too.
    reportAnalytics("hint", "hint", LevelLabel(isActive_ ? level_ : ui->PlayerLevel()));
    // Having exactly the cost is enough. The click sound is played after this test because
    // ShopBtnCallBack plays its own.
    if (ui->PlayerMoney() < ui->TipCost()) {
        ShopBtnCallBack();
        return;
    }
    SoundManager::playClick();
    // Checked before paying, so no coins are requested when no letter can be shown.
    if (NextHintBox(nullptr)) {
        // The coins go with the server's reply; the letter shows at once.
        ui->IsVictory(ATTR_HINT);
        SendAttrMsg(-ui->TipCost(), 0, 0);
        lw::UserDefault::getInstance()->setIntegerForKey("buymoney", 0);
        HintStep();
    }
    SaveHintCursor();
}

// Only notes the request and starts the ad; the letter is given by PollRewardVideo once the video
// is reported finished.
void GamePlay::BtnRewardVideoClicked() {
    videoHintPending = true;
    reportAnalytics("hint", "hint_video", std::to_string(level_));
    ShowRewardAd();
}

// Gives the same step as a bought hint, but takes no coins.
void GamePlay::BtnRewardHint() {
    HintStep();
    SaveHintCursor();
}

// ---- the video hint ----

void GamePlay::PollRewardVideo() {
    // The button and its sign follow the ad status on each poll.
    setRewardVideoIsVisble(GetRewardAbStatus() != 0);
    // The finish state is asked for only while a request is pending, and the flag is cleared
    // afterwards, so one request gives one hint even if the state stays at 1 over several polls.
    if (videoHintPending && getIsRewardFinish() == 1) {
        BtnRewardHint();
        videoHintPending = false;
    }
}

// The entry animation plays only on the change from hidden to visible. Since polling calls this
// repeatedly, playing it on each call would keep restarting it.
void GamePlay::setRewardVideoIsVisble(bool visible) {
    if (!videoHintButton) return;
    const bool wasHidden = !videoHintButton->isVisible();
    videoHintButton->setVisible(visible);
    if (freeHintSign) freeHintSign->setVisible(visible);
    if (visible && wasHidden) PlayVideoHintAnim();
}

// The sign slides in from beyond the right edge in 0.5 seconds, then the button pops up. With a
// visible width of 720, a button 100 wide and origin 0, the sign starts at x 790 and both come to
// rest at x 650.
void GamePlay::PlayVideoHintAnim() {
    if (!videoHintButton || !freeHintSign) return;
    lw::Director* director = lw::Director::getInstance();
    const lw::Size visible = director->getVisibleSize();
    const lw::Vec2 origin = director->getVisibleOrigin();
    const float W = visible.width, H = visible.height, ox = origin.x, oy = origin.y;
    const float w = videoHintButton->getContentSize().width;
    const float x = W - 0.7f * w + ox;
    auto at = [&](float fraction) { return lw::Vec2(x, fraction * H + oy); };

    // A slide still running would compete with the new one for the sign's position and opacity.
    freeHintSign->stopActionByTag(kEntryActionTag);
    freeHintSign->setPosition(W + 0.7f * w + ox, 0.29f * H + oy);
    freeHintSign->setOpacity(0);
    lw::Action* slide =
        lw::Spawn::create(lw::MoveTo::create(0.5f, at(0.29f)), lw::FadeIn::create(0.5f));
    slide->setTag(kEntryActionTag);
    freeHintSign->runAction(slide);

    videoHintButton->stopActionByTag(kEntryActionTag);
    videoHintButton->setScale(0.f);
    videoHintButton->setPosition(at(0.30f));
    // The delay lets the sign arrive first. The four moves take 0.75 seconds together, as long as
    // the scaling, and end at 0.34 of the height, which is the rest position the repeated wiggle
    // starts from.
    lw::Action* pop = lw::Sequence::create(
        lw::DelayTime::create(0.5f),
        lw::Spawn::create(lw::EaseSineOut::create(lw::ScaleTo::create(0.75f, 1.f)),
                          lw::Sequence::create(lw::MoveTo::create(0.3f, at(0.38f)),
                                               lw::MoveTo::create(0.15f, at(0.33f)),
                                               lw::MoveTo::create(0.15f, at(0.35f)),
                                               lw::MoveTo::create(0.15f, at(0.34f)))));
    pop->setTag(kEntryActionTag);
    videoHintButton->runAction(pop);
}

void GamePlay::PlayVideoHintBtnRepeatAnim() {
    if (!videoHintButton) return;
    lw::Director* director = lw::Director::getInstance();
    const lw::Size visible = director->getVisibleSize();
    const lw::Vec2 origin = director->getVisibleOrigin();
    const float x = visible.width - 0.7f * videoHintButton->getContentSize().width + origin.x;
    const lw::Vec2 rest(x, 0.34f * visible.height + origin.y);
    const lw::Vec2 up(x, 0.35f * visible.height + origin.y);

    // Stopping the old run and resetting the pose keeps an interrupted wiggle from leaving an
    // offset, since the rotations below are relative.
    videoHintButton->stopActionByTag(kWiggleActionTag);
    videoHintButton->setPosition(rest);
    videoHintButton->setRotation(5.f);
    // Each call builds new actions, as one action object cannot serve as two steps of a sequence.
    // From 5 degrees the turns go to -5, 5, -5 and back to 5 in 0.4 seconds, so the whole run with
    // its pause lasts one second.
    auto wiggle = [&] {
        return lw::Spawn::create(
            lw::Sequence::create(lw::MoveTo::create(0.2f, up), lw::MoveTo::create(0.2f, rest)),
            lw::Sequence::create(
                lw::RotateBy::create(0.1f, -10.f), lw::RotateBy::create(0.1f, 10.f),
                lw::RotateBy::create(0.1f, -10.f), lw::RotateBy::create(0.1f, 10.f)));
    };
    lw::Action* run = lw::Sequence::create(wiggle(), lw::DelayTime::create(0.2f), wiggle());
    run->setTag(kWiggleActionTag);
    videoHintButton->runAction(run);
}

// ---- shuffle, shop, pause and the back key ----

void GamePlay::RefreshBtnCallBack() {
    SoundManager::playClick();
    RefreshWordPosition();
    reportAnalytics("shuffle", "shuffle", LevelLabel(UiManager::getInstance()->CurStage()));
}

// Also called by BtnHintClicked when the player has too few coins.
void GamePlay::ShopBtnCallBack() {
    SoundManager::playClick();
    if (ShopPopLayer* shop = ShopPopLayer::create()) addChild(shop, kShopZ, TAG_SHOP);
    reportAnalytics("coin_shop", "coin_add",
                    std::to_string(UiManager::getInstance()->PlayerLevel()));
}

// Returns true when a pause dialog is on the scene, whether just added or already there, and false
// without a scene or a dialog. The dialog belongs to the scene, not to this layer, so it must be
// removed through the scene.
bool GamePlay::OpenPausedLayer() {
    lw::Node* scene = UiManager::getInstance()->GetCurentScence();
    if (!scene) return false;
    if (scene->getChildByTag(TAG_PAUSED)) return true;  // already open
    PausedLayer* dialog = PausedLayer::create();
    if (!dialog) return false;
    scene->addChild(dialog, PausedLayer::kZ, TAG_PAUSED);
    return true;
}

void GamePlay::BackBtnCallback() {
    SoundManager::playClick();
    // The flag says whether a dialog is on the scene, so it is set only when one is.
    if (OpenPausedLayer()) UiManager::getInstance()->IsPausedLayerOpened(true);
}

// One key release does at most one thing, tried in order: close the tutorial, close the shop, then
// toggle the pause dialog. The first two react to any key, the last only to the back key.
void GamePlay::onKeyReleasedCallBack(lw::EventKeyboard::KeyCode code, lw::Event* /*event*/) {
    lw::UserDefault* settings = lw::UserDefault::getInstance();
    UiManager* ui = UiManager::getInstance();
    if (settings->getIntegerForKey("first_login_help_layer") == 1) {
        removeChildByTag(TAG_TUTORIAL);
        // Moving the setting from 1 to 2 makes this branch run once; later keys reach the checks
        // below.
        settings->setIntegerForKey("first_login_help_layer", 2);
        return;
    }
    if (ui->RemoveShopLayer(this)) return;
    if (code != lw::EventKeyboard::KeyCode::KEY_BACK) return;
    // The flag decides the direction of the toggle, so it has to change together with the dialog.
    if (ui->IsPausedLayerOpened()) {
        if (lw::Node* scene = ui->GetCurentScence()) scene->removeChildByTag(TAG_PAUSED);
        ui->IsPausedLayerOpened(false);
    } else if (OpenPausedLayer()) {
        ui->IsPausedLayerOpened(true);
    }
}
