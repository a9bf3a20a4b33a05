// Judging a swiped word, filling the boxes of a found word and saving it.
#include <algorithm>

#include "AssetNames.h"
#include "GamePlay.h"
#include "SoundManager.h"
#include "UiManager.h"
#include "WordList.h"
#include "csvreader/CsvReader.h"
#include "engine/core/ActionEase.h"
#include "engine/core/Actions.h"
#include "engine/render/Sprite.h"
#include "engine/services/Random.h"
#include "engine/services/UserDefault.h"
#include "net/SyncTimer.h"

namespace {

// Decides what a swiped word is, fills the boxes of a found word and records the progress.
// CheckWord sends a board word to GameWordRightCallBack, which opens the boxes, saves the word,
// moves the hint cursor and ends in checkVictory. PlayVicAni and NextAni pop the boxes one after
// another through action callbacks. IsPlayEffect_ is set while that chain runs and, with
// showNext_, decides whether the chain's end opens the level-complete popup.
constexpr float kBoxPop = 0.16f;
constexpr int kSparkleZ = 100;
constexpr int kSparkles = 12;
// Entry e of both arrays is the offset of star e from the box, before scaling by half the box
// scale.
constexpr float kSparkleDx[kSparkles] = {75, 45, 30, 0, -20, -30, -65, -25, -15, 0, 30, 60};
constexpr float kSparkleDy[kSparkles] = {0, 40, 70, 55, 35, 45, 0, -30, -60, -60, -35, -30};
constexpr int kToastFoundBonusAgain = 14;

}  // namespace

// Gives all the words of the level, found or not. Table rows count from 0, so level_ 1 reads row
// 0.
std::vector<std::string> GamePlay::LevelTableWords() const {
    HCSVFile* table =
        CsvReader::getInstance()->getCSVFileByName(isActive_ ? kEventTable : kLevelTable);
    CsvRow row = table->getRowData(level_ - 1);
    return UiManager::split(row["Word"].asString(), "|");
}

// Returns true when the word has been dealt with, so that the caller shows the wrong state only on
// false. The order of the tests matters: boardWords loses a word once it is found, so a word that
// is in the level table but no longer in boardWords was found before. With "CAT|DOG" in the table
// and CAT already found, CAT fails the first test and is shown as already found by the second.
bool GamePlay::CheckWord() {
    // An empty swipe is never a word, even when a malformed row holds an empty
    // board word.
    if (currentWord.empty()) return false;

    // This local iterator hides the member named board within the method.
    auto board = std::find(boardWords.begin(), boardWords.end(), currentWord);
    if (board != boardWords.end()) {
        GameWordRightCallBack(*board);
        return true;
    }
    if (contains(LevelTableWords(), currentWord)) {
        ShowJudgement(PREVIEW_ALREADY);
        StartJudgeReset();
        return true;
    }
    auto bonus = std::find(bonusWords.begin(), bonusWords.end(), currentWord);
    if (bonus != bonusWords.end()) {
        GameHidenWordRightCallBack(static_cast<size_t>(bonus - bonusWords.begin()));
        return true;
    }
    if (contains(foundBonusWords, currentWord)) {
        ShowJudgement(PREVIEW_ALREADY);
        UiManager::getInstance()->ShowScrollTipById(kToastFoundBonusAgain);
        StartJudgeReset();
        return true;
    }
    return false;
}

// Looks up every letter picture before touching a box, so a false return leaves the boxes and the
// output vector unchanged. It needs one box per character of the word.
bool GamePlay::RevealBoxes(const std::string& word, std::vector<lw::Sprite*>& boxes) {
    auto it = wordBoxes.find(word);
    if (it == wordBoxes.end()) return false;
    if (it->second.size() != word.size()) return false;
    std::vector<lw::Sprite*> pictures;
    pictures.reserve(word.size());
    for (char letter : word) {
        auto pic = letterPictures.find(std::string(1, letter));
        if (pic == letterPictures.end() || !pic->second) return false;
        pictures.push_back(pic->second);
    }
    for (size_t j = 0; j < word.size(); ++j)
        it->second[j]->setSpriteFrame(pictures[j]->getSpriteFrame());
    boxes = it->second;
    return true;
}

// Takes the word by value because CheckWord passes an element of boardWords, which is erased below
// while the word is still in use.
void GamePlay::GameWordRightCallBack(std::string word) {
    SoundManager::playSound("Audio/foundLetterSound.mp3", false);
    ShowJudgement(PREVIEW_RIGHT);
    // Only noted here; NextAni plays the praise when the last box has popped.
    if (contains(praiseWords, word)) praisePending = true;
    StartJudgeReset();

    if (auto found = wordBoxes.find(word); found != wordBoxes.end()) {
        InitSpcialWordPos(found->second, word);
        std::vector<lw::Sprite*> boxes;
        if (!RevealBoxes(word, boxes)) return;  // the word stays unfound
        // Started before checkVictory, so IsPlayEffect_ is already set and a popup due at once
        // waits for the boxes.
        PlayVicAni(boxes, true);
        if (IsProgressSaved()) SaveRightWord(word);
    } else {
        // A word without boxes has no letters to pay; the coins of an earlier word are not
        // paid again.
        specialCoinPoints.clear();
        specialCoinsUnpaid_ = false;
    }
    HintWordFound(word);
    auto it = std::find(boardWords.begin(), boardWords.end(), word);
    if (it != boardWords.end()) boardWords.erase(it);
    checkVictory();
}

// Fills the boxes of a word with no sound, judgement, sparkles, coins or saving, and leaves the
// hint cursor alone. If the boxes cannot be filled, the word stays in both lists.
void GamePlay::LoadingRightWord(std::string word) {
    if (wordBoxes.count(word)) {
        std::vector<lw::Sprite*> boxes;
        if (!RevealBoxes(word, boxes)) return;
        PlayVicAni(boxes, false);
    }
    std::erase(wordsLeft, word);
    std::erase(boardWords, word);
}

void GamePlay::SaveRightWord(std::string word) {
    // The save calls take an iterator, so the word is wrapped in a vector that lives until this
    // method returns.
    std::vector<std::string> holder{word};
    if (isActive_)
        UiManager::getInstance()->PushActiveSaveGamePlayRightWord(holder.begin());
    else
        UiManager::getInstance()->PushSaveGamePlayRightWord(holder.begin());
}

// A player level of 0 counts as 1. At player level 5, words found in a replay of level 3 are not
// saved; event words are.
bool GamePlay::IsProgressSaved() const {
    return isActive_ || level_ == std::max(UiManager::getInstance()->PlayerLevel(), 1);
}

void GamePlay::HintWordFound(const std::string& word) {
    for (size_t i = 0; i < wordsLeft.size();) {
        if (wordsLeft[i] == word) {
            wordsLeft.erase(wordsLeft.begin() + static_cast<std::ptrdiff_t>(i));
            // Keeps the cursor on the same word: with hintIndex 2, removing word 0 makes it 1.
            // Removing the word under the cursor leaves the index, which then points at the
            // following word.
            if (static_cast<int>(i) < hintIndex) --hintIndex;
        } else {
            ++i;
        }
    }
    // The cursor ran past the end, so it wraps to the first word and goes one letter further. With
    // three words left and hintIndex 2, finding the third gives index 0 and hintLetter plus one.
    if (hintIndex == static_cast<int>(wordsLeft.size())) {
        hintIndex = 0;
        ++hintLetter;
    }
    SaveHintCursor();
}

void GamePlay::SaveHintCursor() {
    lw::UserDefault* settings = lw::UserDefault::getInstance();
    if (isActive_) {
        settings->setIntegerForKey("activehintindex", hintIndex);
        // Events have their own keys, and a replayed level writes none, so neither disturbs the
        // cursor of the level in progress.
        settings->setIntegerForKey("activehintnum", hintLetter);
    } else if (IsProgressSaved()) {
        settings->setIntegerForKey("hintindex", hintIndex);
        settings->setIntegerForKey("hintnum", hintLetter);
    }
}

void GamePlay::PlayVicAni(std::vector<lw::Sprite*> boxes, bool sparkles) {
    for (lw::Sprite* box : boxes) box->setScale(0.f);
    if (boxes.empty() || !boxes[0]) return;
    IsPlayEffect_ = true;
    // update() drops the effect flag 2 s after this time. At 0.16 s a box, a five-letter word
    // takes about 0.8 s.
    wordEffectStart = QRTV::syncTimer.seconds();
    lw::Sprite* first = boxes[0];
    first->runAction(lw::Sequence::create(
        lw::EaseBackOut::create(lw::ScaleTo::create(kBoxPop, boxScale)),
        lw::CallFunc::create([this, boxes, sparkles] { NextAni(boxes, 1, sparkles); })));
    if (sparkles) {
        // Picked once per word, so all its boxes throw the same kind of star.
        sparkPicture = lw::random(0, 5);
        playWordParticleAnim(first, boxScale, sparkPicture);
    }
}

// Each call pops one box and its callback asks for the next. For three letters PlayVicAni pops box
// 0, then the calls come with index 1, 2 and 3, the last of which finishes the chain.
void GamePlay::NextAni(std::vector<lw::Sprite*> boxes, size_t index, bool sparkles) {
    if (index >= boxes.size()) {
        if (praisePending) playParticleWordAnim();
        if (!boxes.empty() && boxes.back()) boxes.back()->setOpacity(255);
        // If coins are still flying, showNext_ stays set and the landing of the last coin opens
        // the popup instead.
        if (showNext_ && !IsPlaySpecilEffect_) {
            showNext_ = false;
            OpenStageClear(isActive_);
        }
        IsPlayEffect_ = false;
        return;
    }
    if (boxes[index - 1]) boxes[index - 1]->setOpacity(255);
    lw::Sprite* box = boxes[index];
    if (!box) return;  // the time-out clears the effect flag
    box->runAction(
        lw::Sequence::create(lw::EaseBackOut::create(lw::ScaleTo::create(kBoxPop, boxScale)),
                             lw::CallFunc::create([this, boxes, index, sparkles] {
                                 NextAni(boxes, index + 1, sparkles);
                             })));
    if (sparkles) playWordParticleAnim(box, boxScale, sparkPicture);
}

void GamePlay::playWordParticleAnim(lw::Sprite* box, float scale, int picture) {
    if (!box || !board) return;
    const float h = scale / 2.f;
    const std::string frame =
        "GamePlay/xing" + std::to_string(std::clamp(picture, 0, 5) + 1) + ".png";
    const lw::Vec2 at = box->getPosition();
    for (int e = 0; e < kSparkles; ++e) {
        const float j = static_cast<float>(lw::random(-10, 10));
        lw::Sprite* star = MakeFrameSprite(frame);
        star->setScale(lw::random(0.35f * h, 0.55f * h));
        star->setOpacity(0);
        star->setPosition(at);
        board->addChild(star, kSparkleZ);
        // The same random j shifts both axes, and y once more unscaled. For star 0 with h 0.5 and
        // j 4, x moves by 39.5 and y by 6.
        const lw::Vec2 target(at.x + (kSparkleDx[e] + j) * h, at.y + (kSparkleDy[e] + j) * h + j);
        star->runAction(lw::Spawn::create(
            lw::EaseSineOut::create(lw::MoveTo::create(0.85f, target)),
            lw::Sequence::create(
                lw::DelayTime::create(0.15f),
                lw::Spawn::create(lw::FadeIn::create(0.2f),
                                  lw::ScaleTo::create(0.2f, lw::random(h, 1.1f * h))),
                lw::ScaleTo::create(0.3f, lw::random(0.6f * h, 0.7f * h)),
                lw::Spawn::create(lw::FadeOut::create(0.2f), lw::RotateBy::create(0.2f, 180.f)),
                lw::CallFuncN::create([](lw::Node* n) { n->removeFromParent(); }))));
    }
}

void GamePlay::playParticleWordAnim() {
    praisePending = false;
    SoundManager::playSound("Audio/particleWordSound.mp3", false);
    // Indexes 0 to 4 are drawn, so praisePictures must hold five entries; an empty one is skipped.
    lw::Sprite* picture = praisePictures[static_cast<size_t>(lw::random(0, 4))];
    if (!picture) return;
    // The picture is not removed: it ends at scale 0 and faded out, ready for the next praise. The
    // closing part lasts 0.8 s, as the delayed fade outlives the 0.5 s shrink.
    picture->runAction(lw::Sequence::create(
        lw::Spawn::create(lw::EaseBackOut::create(lw::ScaleTo::create(0.7f, 1.1f)),
                          lw::FadeIn::create(0.7f)),
        lw::DelayTime::create(0.5f),
        lw::Spawn::create(
            lw::EaseBackIn::create(lw::ScaleTo::create(0.5f, 0.f)),
            lw::Sequence::create(lw::DelayTime::create(0.3f), lw::FadeOut::create(0.5f)))));
}
