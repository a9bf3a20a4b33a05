// Swipe input over the wheel letters and the word preview bubble.
#include <algorithm>

#include "GamePlay.h"
#include "SoundManager.h"
#include "engine/core/ActionEase.h"
#include "engine/core/Actions.h"
#include "engine/core/Event.h"
#include "engine/render/Label.h"
#include "engine/render/Scale9Sprite.h"

namespace {

// Turns a finger's path over the wheel letters into currentWord, shown in a preview bubble and as
// a drawn line. onTouchesBegan picks the first letter, onTouchesMoved adds further ones through
// AppendLetter, and onTouchesEnded lets CheckWord judge the result and shows it as wrong if
// nothing claimed it. The selected flags in wheelLabels, linePoints and lastLetter carry the swipe
// from event to event. judgePending is held from StartJudgeReset until ChangeNomal puts the bubble
// and line colour back to normal.
constexpr float kSelectedScale = 1.1f;
constexpr float kReenterDistance = 50.f;
constexpr const char* kLinkSound = "Audio/linkLetterSound.mp3";

}  // namespace

lw::Color3B GamePlay::LineColorOf(PreViewState state) {
    switch (state) {
        case PREVIEW_NORMAL:
            return {255, 249, 159};
        case PREVIEW_WRONG:
            return {228, 21, 21};
        case PREVIEW_RIGHT:
            return {81, 243, 17};
        case PREVIEW_ALREADY:
            return {255, 198, 0};
        case PREVIEW_HIDDEN:
            return {17, 177, 243};
    }
    // Reached only by a value that no case names; it gets the normal colour.
    return {255, 249, 159};
}

// Label positions are in wheelPlate's space, but linePoints and touch locations are in world
// space, so a centre is converted before it is stored or compared.
lw::Vec2 GamePlay::LetterCentre(lw::Node* label) const {
    return wheelPlate->convertToWorldSpace(label->getPosition());
}

void GamePlay::AppendLetter(size_t index) {
    auto& entry = wheelLabels[index];
    SoundManager::playSound(kLinkSound, false);
    // The flag lets a letter join the word once per swipe; the ended and cancelled handlers clear
    // it.
    entry.second = true;
    currentWord += entry.first->getString();
    PreViewWord(currentBubble);
}

void GamePlay::onTouchesBegan(const std::vector<lw::Touch*>& touches, lw::Event* /*event*/) {
    if (!wheelPlate) return;
    for (lw::Touch* touch : touches) {
        lastLetter = nullptr;
        const lw::Vec2 local = wheelPlate->convertToNodeSpace(touch->getLocation());
        for (size_t i = 0; i < wheelLabels.size(); ++i) {
            lw::LabelAtlas* label = wheelLabels[i].first;
            if (!label->getBoundingBox().containsPoint(local)) continue;
            firstLetter = static_cast<int>(i);
            linePoints.clear();
            linePoints.push_back(LetterCentre(label));
            label->setScale(kSelectedScale);
            if (!wheelLabels[i].second) AppendLetter(i);
            swipeActive = true;
            break;
        }
    }
}

void GamePlay::onTouchesMoved(const std::vector<lw::Touch*>& touches, lw::Event* /*event*/) {
    if (!swipeActive || !wheelPlate) return;
    for (lw::Touch* touch : touches) {
        const lw::Vec2 world = touch->getLocation();
        const lw::Vec2 local = wheelPlate->convertToNodeSpace(world);
        if (firstLetter < 0 || static_cast<size_t>(firstLetter) >= wheelLabels.size()) return;
        for (size_t i = 0; i < wheelLabels.size(); ++i) {
            // The first letter is never hit again: a finger back over it just pulls the free end
            // of the line, and the letter cannot be appended twice.
            if (static_cast<int>(i) == firstLetter) continue;
            lw::LabelAtlas* label = wheelLabels[i].first;
            if (!label->getBoundingBox().containsPoint(local)) continue;
            label->setScale(kSelectedScale);
            const lw::Vec2 centre = LetterCentre(label);
            if (wheelLabels[i].second) {
                const bool onLast = !linePoints.empty() && linePoints.back() == centre;
                // On the letter joined last, the line stays put until the finger is more than 50
                // units from where it entered. On an earlier letter it follows the finger at once.
                if (!onLast || world.distance(entryPoint) > kReenterDistance)
                    DrawLine(world, label);
            } else {
                DrawLine(centre, lastLetter);
                lastLetter = label;
                // Needs the previous letter's centre, so it runs before this centre is pushed onto
                // linePoints.
                if (!linePoints.empty())
                    cornerBack = getLineAndCirlceCrossPt(centre, linePoints.back(), 50.f);
                AppendLetter(i);
                linePoints.push_back(centre);
                entryPoint = world;
            }
            // One letter is handled per event; further touches in the same batch are not looked
            // at.
            return;
        }
        DrawLine(world, lastLetter);
    }
}

void GamePlay::onTouchesEnded(const std::vector<lw::Touch*>& /*touches*/, lw::Event* /*event*/) {
    for (auto& [label, selected] : wheelLabels) {
        if (selected) playLetterTouchAnim(label);
        label->setScale(1.f);
        selected = false;
    }
    swipeActive = false;
    const bool handled = CheckWord();
    // An empty swipe also comes back unhandled but shows nothing, and a judgement still pending is
    // not replaced by the wrong state.
    if (!handled && !currentWord.empty() && !judgePending) {
        ChangePreView(PREVIEW_WRONG);
        SetDrawLineColor(PREVIEW_WRONG);
        ChangeDrawLineColor();
        StartJudgeReset();
    }
    // Cleared last, because CheckWord and the preview bubble both read the word.
    currentWord.clear();
}

// Drops the swipe without judging it: no word check, no letter animation, no wrong state.
void GamePlay::onTouchesCancelled(const std::vector<lw::Touch*>& /*touches*/,
                                  lw::Event* /*event*/) {
    for (auto& [label, selected] : wheelLabels) {
        label->setScale(1.f);
        selected = false;
    }
    swipeActive = false;
    currentWord.clear();
}

void GamePlay::StartJudgeReset() {
    // resetAction is a single shared action, so it is not started again until ChangeNomal has
    // cleared judgePending.
    if (judgePending) return;
    judgePending = true;
    if (resetAction) runAction(resetAction);
}

void GamePlay::ShowJudgement(PreViewState state) {
    ChangePreView(state);
    SetDrawLineColor(state);
    ChangeDrawLineColor();
}

void GamePlay::ChangePreView(PreViewState state) {
    for (lw::Scale9Sprite* bubble : previewBubbles) {
        // One previewLabel serves all the bubbles, so it is detached from whichever holds it
        // before being added to the current one below.
        if (bubble) bubble->removeAllChildrenWithCleanup(false);
    }
    const int s = static_cast<int>(state);
    if (s >= 0 && s < static_cast<int>(previewBubbles.size())) {
        for (int i = 0; i < static_cast<int>(previewBubbles.size()); ++i) {
            if (previewBubbles[static_cast<size_t>(i)])
                previewBubbles[static_cast<size_t>(i)]->setVisible(i == s);
        }
        currentBubble = previewBubbles[static_cast<size_t>(s)];
        PreViewWord(currentBubble);
    }
    if (currentBubble && previewLabel) currentBubble->addChild(previewLabel);
}

void GamePlay::CheckPreWordSize(lw::Scale9Sprite* bubble) {
    if (!bubble) return;
    const size_t n = currentWord.size();
    // A single letter gets 105, wider than one 61 step; five letters give 305. The height is kept.
    const float width = n == 1 ? 105.f : 61.f * static_cast<float>(n);
    bubble->setContentSize(lw::Size(width, bubble->getContentSize().height));
}

void GamePlay::PreViewWord(lw::Scale9Sprite* bubble) {
    if (!bubble) return;
    CheckPreWordSize(bubble);
    bubble->setVisible(!currentWord.empty());
    if (previewLabel) {
        previewLabel->setString(currentWord);
        const lw::Size size = bubble->getContentSize();
        previewLabel->setPosition(static_cast<float>(TruncToInt(size.width / 2.f)),
                                  static_cast<float>(TruncToInt(size.height / 2.f)));
    }
}

void GamePlay::SetDrawLineColor(PreViewState state) {
    const int s = static_cast<int>(state);
    // A state outside the range leaves the current line colour as it is.
    if (s < PREVIEW_NORMAL || s > PREVIEW_HIDDEN) return;
    lineColour = LineColorOf(state);
}

void GamePlay::ChangeNomal() {
    SetDrawLineColor(PREVIEW_NORMAL);
    ChangePreView(PREVIEW_NORMAL);
    // Must follow ChangePreView, which shows the bubble again if currentWord already holds
    // letters.
    if (currentBubble) currentBubble->setVisible(false);
    judgePending = false;
    clearDraw();
}

void GamePlay::playLetterTouchAnim(lw::Node* label) {
    if (!label) return;
    label->runAction(lw::Sequence::create(lw::EaseSineOut::create(lw::ScaleTo::create(0.1f, 0.95f)),
                                          lw::EaseSineOut::create(lw::ScaleTo::create(0.1f, 1.f))));
}
