// UiManager: the touch handling of the level select's level buttons.
//
// Every page is one table cell of the window's size, stacked bottom-up (cell 0 lowest); a
// button is a child of the page picture, which is a child of the cell, and its tag is its slot
// on the page minus one. The table's offset y is 0 when page 0 fills the screen and negative
// further up. At most two pages are visible: k = ceil(-y / H) and k - 1, and a touch is moved
// into a page's own coordinates by that page's correction.

#include <cmath>

#include "UiManager.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/render/ScrollView.h"

namespace {

constexpr int kButtonsPerPage = 15;
constexpr float kMoveThresholdSquared = 500.f;

lw::TableViewCell* cellOf(lw::Node* button) {
    lw::Node* page = button ? button->getParent() : nullptr;
    return page ? dynamic_cast<lw::TableViewCell*>(page->getParent()) : nullptr;
}

}  // namespace

int UiManager::getClickLevel(lw::Node* button) const {
    lw::TableViewCell* cell = cellOf(button);
    const int page = cell ? static_cast<int>(cell->getIdx()) : 0;
    return page * kButtonsPerPage + button->getTag() + 1;
}

bool UiManager::pageCorrection(lw::Node* button, float& correction) const {
    if (!levelTableView_) return false;
    const float h = lw::Director::getInstance()->getWinSize().height;
    const float y = levelTableView_->getContentOffset().y;
    const int q = static_cast<int>(y / h);  // truncated towards zero
    const float r = y - static_cast<float>(q) * h;
    int k;
    if (q < 0) {
        k = r == 0.f ? -q : 1 - q;
    } else {
        k = r == 0.f ? q : 1;
    }
    lw::TableViewCell* cell = cellOf(button);
    const int page = cell ? static_cast<int>(cell->getIdx()) : -1;
    if (page == k) {
        correction = r < 0.f ? r + h : 0.f;
        return true;
    }
    if (page == k - 1) {
        correction = r < 0.f ? r : 0.f;
        return true;
    }
    return false;
}

void UiManager::getdiffvalue(lw::Node* button) {
    float c = 0.f;
    if (pageCorrection(button, c)) touchYCorrection_ = c;
}

void UiManager::AddTouchListener(lw::Node* button, LevelButtonCallback callback) {
    if (!button) return;
    pressedButton_ = nullptr;
    isButtonPressed_ = false;
    isButtonMoved_ = false;

    auto* listener = lw::EventListenerTouchAllAtOnce::create();
    listener->onTouchesBegan = [this, button](const std::vector<lw::Touch*>& touches, lw::Event*) {
        for (lw::Touch* touch : touches) {
            int open = PlayerLevel();
            if (open == 0) open = 1;
            if (getClickLevel(button) > open) return;  // locked: the rest of the event too
            if (!levelTableView_) continue;
            float c = 0.f;
            if (!pageCorrection(button, c)) return;
            touchYCorrection_ = c;
            const lw::Vec2 at(touch->getLocation().x, touch->getLocation().y - c);
            if (button->getBoundingBox().containsPoint(at)) {
                button->setScale(0.8f);
                isButtonPressed_ = true;
                isButtonMoved_ = false;
                pressedButton_ = button;
                touchStartPos_ = at;
                if (pressedLevel_ == -1) pressedLevel_ = getClickLevel(button);
            }
        }
    };
    listener->onTouchesMoved = [this, button](const std::vector<lw::Touch*>& touches, lw::Event*) {
        if (!pressedButton_) return;
        for (lw::Touch* touch : touches) {
            if (!isButtonPressed_) continue;
            getdiffvalue(button);
            const lw::Vec2 at(touch->getLocation().x, touch->getLocation().y - touchYCorrection_);
            const bool inside = button->getBoundingBox().containsPoint(at);
            if (button != pressedButton_) continue;
            if (inside) {
                const float dx = at.x - touchStartPos_.x;
                const float dy = at.y - touchStartPos_.y;
                isButtonMoved_ = dx * dx + dy * dy >= kMoveThresholdSquared;
            } else {
                isButtonMoved_ = true;
            }
        }
    };
    listener->onTouchesEnded = [this, button, callback](const std::vector<lw::Touch*>&,
                                                        lw::Event*) {
        if (!pressedButton_) return;
        button->setScale(1.0f);
        if (button != pressedButton_) return;
        const bool fire = isButtonPressed_ && !isButtonMoved_;
        lw::Node* pressed = pressedButton_;
        const int level = pressedLevel_;
        isButtonPressed_ = false;
        isButtonMoved_ = false;
        pressedLevel_ = -1;
        if (fire && callback) callback(pressed, level);
    };
    // A press the system takes away (a call, the app going to the background) ends without a
    // level: the button comes back to its size and the next press starts afresh.
    listener->onTouchesCancelled = [this, button](const std::vector<lw::Touch*>&, lw::Event*) {
        if (!pressedButton_ || button != pressedButton_) return;
        button->setScale(1.0f);
        isButtonPressed_ = false;
        isButtonMoved_ = false;
        pressedLevel_ = -1;
    };
    lw::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(
        listener, button);
}
