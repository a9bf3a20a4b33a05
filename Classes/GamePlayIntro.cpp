// The wheel intro at every level start, the how-to-play pages on the first play and the
// rating prompt when the sliding wheel arrives.
#include "GamePlay.h"
#include "TutorialLayer.h"
#include "UiManager.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/render/Sprite.h"
#include "engine/services/UserDefault.h"

namespace {

// With no plate the default size is returned, so the position helpers below need no null check of
// their own.
lw::Size plateSize(const lw::Sprite* plate) {
    return plate ? plate->getContentSize() : lw::Size();
}

lw::Size windowSize() {
    return lw::Director::getInstance()->getWinSize();
}

}  // namespace

// The start lies one plate width past the right edge and one plate height below the bottom: a 720
// wide window and a 400 by 400 plate give (1120, -400).
lw::Vec2 GamePlay::IntroStart() const {
    const lw::Size w = windowSize();
    const lw::Size p = plateSize(wheelPlate);
    return {w.width + p.width, -p.height};
}

// The 1.45 puts the hand 0.45 of a plate right of and below IntroStart. IntroHandTarget keeps the
// same offset from IntroRest, so hand and wheel slide in step; change both factors together.
lw::Vec2 GamePlay::IntroHandStart() const {
    const lw::Size w = windowSize();
    const lw::Size p = plateSize(wheelPlate);
    return {w.width + 1.45f * p.width, -1.45f * p.height};
}

// PlaceWheelAtRest computes the same point by itself, so the two must stay equal or the wheel
// jumps when the intro ends.
lw::Vec2 GamePlay::IntroRest() const {
    const lw::Size w = windowSize();
    return {w.width / 2.f, 0.27f * w.height};
}

lw::Vec2 GamePlay::IntroHandTarget() const {
    const lw::Size w = windowSize();
    const lw::Size p = plateSize(wheelPlate);
    return {w.width / 2.f + 0.45f * p.width, 0.27f * w.height - 0.45f * p.height};
}

void GamePlay::PlayPanziAnim() {
    if (introRunning_ || !wheelPlate || !wheelShadow || !introHand) return;
    introRunning_ = true;
    // StartLevel clears introRunning_ before calling this, so an earlier slide may still be under
    // way. Stopping it keeps its InitMinMax and endHAND callbacks from firing into the new intro.
    wheelPlate->stopAllActions();
    wheelShadow->stopAllActions();
    introHand->stopAllActions();
    wheelPlate->setPosition(IntroStart());
    wheelShadow->setPosition(IntroStart());
    introHand->setPosition(IntroHandStart());

    lw::UserDefault* settings = lw::UserDefault::getInstance();
    if (settings->getIntegerForKey("first_login") != 0) {
        // The rating check hangs on the end of the wheel's slide, while the flag is cleared later,
        // when the hand has also gone back.
        wheelPlate->runAction(lw::Sequence::create(lw::MoveTo::create(kIntroSlide, IntroRest()),
                                                   lw::CallFunc::create([this] { InitMinMax(); })));
        wheelShadow->runAction(lw::MoveTo::create(kIntroSlide, IntroRest()));
        introHand->runAction(
            lw::Sequence::create(lw::MoveTo::create(kIntroSlide, IntroHandTarget()),
                                 lw::ScaleTo::create(kIntroHandRest, 1.f),
                                 lw::MoveTo::create(kIntroHandBack, IntroHandStart()),
                                 lw::CallFunc::create([this] { endHAND(); })));
        return;
    }
    // The first play ever: the wheel stands in place and the how-to-play pages open; the hand
    // stays off the screen. The intro flag stays set until the next level start clears it.
    wheelPlate->setPosition(IntroRest());
    wheelShadow->setPosition(IntroRest());
    // The flag is stored before the pages are created, so the next level start takes the sliding
    // branch whatever create returns.
    settings->setIntegerForKey("first_login", 1);
    if (TutorialLayer* tutorial = TutorialLayer::create())
        addChild(tutorial, TutorialLayer::kZ, TAG_TUTORIAL);
    settings->setIntegerForKey("first_login_help_layer", 1);
}

void GamePlay::endHAND() {
    introRunning_ = false;
    if (wheelPlate) wheelPlate->setPosition(IntroRest());
}

// The prompt needs the player's newest level and an exact distance: with beginlevel 5 and ratenum
// 10 it comes at level 15, not at 16. The stored flag then stops any repeat.
void GamePlay::InitMinMax() {
    lw::UserDefault* settings = lw::UserDefault::getInstance();
    if (settings->getBoolForKey("rateushinted")) return;
    UiManager* manager = UiManager::getInstance();
    const int rateNum = settings->getIntegerForKey("ratenum");
    const int beginLevel = settings->getIntegerForKey("beginlevel");
    const int playerLevel = manager->PlayerLevel();
    if (playerLevel != level_ || playerLevel - beginLevel != rateNum) return;
    settings->setBoolForKey("rateushinted", true);
    manager->ShowTip(this, TIP_RATE_US, 15, "", false);
}
