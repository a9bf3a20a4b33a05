/*
 * Moves a container node under a fixed view by drag, glide or timed animation, and keeps a table's
 * cells matched to the part in view. The container's position is the only record of the offset.
 * Changes made through setContentOffset(), glideStep() and animationStep() end in the virtual
 * didScroll(), which tells the delegate and, in a table, recycles cells that left and requests
 * those that came in. A touch runs from onTouchBegan() through moves to an end or a cancel, and
 * one finger is tracked at a time. A table shows nothing until reloadData() has measured its rows.
 */
#include "engine/render/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Renderer.h"
#include "engine/render/TouchHandling.h"

namespace lw {

namespace {
constexpr const char* kGlideKey = "lw.ScrollView.glide";
constexpr const char* kAnimKey = "lw.ScrollView.animate";
// Applied once per glide step whatever the frame time, so a glide's length depends on the number
// of steps and not on seconds.
constexpr float kGlideSlowdown = 0.95f;
constexpr float kGlideStop = 1.0f;
constexpr float kDefaultAnimSeconds = 0.15f;
}  // namespace

// ---- ScrollView ----

ScrollView* ScrollView::create(const Size& viewSize, Node* container) {
    auto* s = new ScrollView();
    if (!s->initWithViewSize(viewSize, container)) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

bool ScrollView::initWithViewSize(const Size& viewSize, Node* container) {
    if (!Layer::init()) return false;
    setAnchorPoint(Vec2(0, 0));
    if (!container) container = Layer::create();
    setContainer(container);
    setViewSize(viewSize);
    // The listener is only made here; onEnter() registers it.
    listener_ = makeOwnTouchListener(this, false);
    return true;
}

ScrollView::~ScrollView() {
    dropOwnTouchListener(listener_);
    if (container_) container_->release();
}

void ScrollView::onEnter() {
    Layer::onEnter();
    registerOwnTouchListener(listener_, this);
}

void ScrollView::visit(Renderer& renderer, const AffineTransform& parentWorld,
                       uint8_t parentOpacity) {
    if (!clipping_ || !isVisible()) {
        Layer::visit(renderer, parentWorld, parentOpacity);
        return;
    }
    // Layer::visit() applies the node's own transform itself, so the clip has to combine it with
    // the parent's here to cover the same box. The matching popClip() restores the clip for
    // whatever is drawn next.
    renderer.pushClip(viewSize_, getNodeToParentTransform().then(parentWorld));
    Layer::visit(renderer, parentWorld, parentOpacity);
    renderer.popClip();
}

void ScrollView::setViewSize(const Size& s) {
    viewSize_ = s;
    // Names the base explicitly, because this class's setContentSize() would resize the container
    // instead of the view.
    Layer::setContentSize(s);
}

// Null and the present container are ignored. A replaced container is removed with cleanup and
// loses the view's reference, and the new one starts at offset zero.
void ScrollView::setContainer(Node* container) {
    if (!container || container == container_) return;
    // The view holds its own reference, so the container outlives a removal of all children.
    container->retain();
    if (container_) {
        Layer::removeChild(container_, true);
        container_->release();
    }
    container_ = container;
    container_->setAnchorPoint(Vec2(0, 0));
    container_->setPosition(Vec2(0, 0));
    addChild(container_);
}

void ScrollView::setContentSize(const Size& s) {
    if (container_)
        container_->setContentSize(s);
    else
        Layer::setContentSize(s);
}

const Size& ScrollView::getContentSize() const {
    return container_ ? container_->getContentSize() : Layer::getContentSize();
}

void ScrollView::setClippingToBounds(bool on) {
    clipping_ = on;
}

void ScrollView::setTouchEnabled(bool on) {
    Layer::setTouchEnabled(on);
    touchEnabledFlag_ = on;
    if (listener_) listener_->setEnabled(on);
    // Forgetting the finger makes the rest of its moves and its end fail the ID check, so a drag
    // under way stops at once without a glide.
    if (!on) {
        trackedTouch_ = -1;
        dragging_ = false;
    }
}

Vec2 ScrollView::minContainerOffset() const {
    if (!container_) return Vec2::ZERO;
    // A view 100 high over a container 300 high at scale 1 gives -200. Content smaller than the
    // view gives a positive minimum, which then lies above the maximum of zero.
    const Size& cs = container_->getContentSize();
    return Vec2(viewSize_.width - cs.width * container_->getScaleX(),
                viewSize_.height - cs.height * container_->getScaleY());
}

Vec2 ScrollView::maxContainerOffset() const {
    return Vec2::ZERO;
}

Vec2 ScrollView::clamp(const Vec2& offset) const {
    Vec2 lo = minContainerOffset(), hi = maxContainerOffset();
    // The minimum is applied last and so wins when the content is smaller than the view: with 60
    // in 100 the range is 40 to 0 and the result is 40, which puts the content at the top.
    return Vec2(std::max(lo.x, std::min(hi.x, offset.x)), std::max(lo.y, std::min(hi.y, offset.y)));
}

Vec2 ScrollView::getContentOffset() const {
    return container_ ? container_->getPosition() : Vec2::ZERO;
}

void ScrollView::setContentOffset(const Vec2& offset, bool animated) {
    if (animated) {
        setContentOffsetInDuration(offset, kDefaultAnimSeconds);
        return;
    }
    // Without this, the next animation step would overwrite the offset set here.
    if (animating_) {
        unschedule(kAnimKey);
        animating_ = false;
    }
    Vec2 o = bounceable_ ? offset : clamp(offset);
    if (container_) container_->setPosition(o);
    didScroll();
}

void ScrollView::setContentOffsetInDuration(const Vec2& offset, float seconds) {
    Vec2 target = bounceable_ ? offset : clamp(offset);
    // Jumping straight to the target also keeps animationStep() from dividing by a zero duration.
    if (seconds <= 0) {
        setContentOffset(target, false);
        return;
    }
    animFrom_ = getContentOffset();
    animTo_ = target;
    animTime_ = 0;
    animDuration_ = seconds;
    animating_ = true;
    schedule([this](float dt) { animationStep(dt); }, kAnimKey);
}

void ScrollView::animationStep(float dt) {
    animTime_ += dt;
    float t = std::min(1.f, animTime_ / animDuration_);
    // Fast at first, then slowing: half of the time covers 0.75 of the way.
    float e = 1.f - (1.f - t) * (1.f - t);  // ease out
    if (container_) container_->setPosition(animFrom_ + (animTo_ - animFrom_) * e);
    if (t >= 1.f) {
        // Cleared before didScroll(), so a delegate told of the last step already sees
        // isAnimating() as false.
        animating_ = false;
        unschedule(kAnimKey);
    }
    didScroll();
}

void ScrollView::didScroll() {
    if (delegate_) delegate_->scrollViewDidScroll(this);
}

void ScrollView::SetTipCallBack(std::function<void(bool)> callback, bool enabled) {
    tipCallback_ = std::move(callback);
    tipEnabled_ = enabled;
}

float ScrollView::dragThreshold() const {
    return dragStartDistance();
}

// Each flag mirrors whether its scheduled step is running, so it has to change together with the
// schedule.
void ScrollView::stopGlideAndAnimation() {
    if (gliding_) unschedule(kGlideKey);
    gliding_ = false;
    if (animating_) unschedule(kAnimKey);
    animating_ = false;
}

bool ScrollView::onTouchBegan(Touch* touch, Event*) {
    // A second finger is refused while one is tracked.
    if (!touchEnabledFlag_ || !isRunning() || !visibleChain(this) || trackedTouch_ != -1)
        return false;
    if (!hitsBox(this, touch->getLocation(), viewSize_)) return false;
    Vec2 p = convertToNodeSpace(touch->getLocation());
    trackedTouch_ = touch->getID();
    touchPoint_ = p;
    dragging_ = true;
    // Reset only here, so that after the finger lifts it still tells a tap from a drag.
    touchMoved_ = false;
    scrollDistance_ = Vec2::ZERO;
    // Touching a moving view halts it where it is.
    stopGlideAndAnimation();
    return true;
}

void ScrollView::onTouchMoved(Touch* touch, Event*) {
    // A view squashed to nothing mid-drag has no local point for the finger: skip the move.
    if (touch->getID() != trackedTouch_ || !hasArea(this)) return;
    Vec2 p = convertToNodeSpace(touch->getLocation());
    Vec2 step = p - touchPoint_;
    // Movement across the scroll direction is dropped before the threshold test, so a sideways
    // finger can't start a vertical drag.
    if (direction_ == Direction::VERTICAL) step.x = 0;
    if (direction_ == Direction::HORIZONTAL) step.y = 0;
    if (direction_ == Direction::NONE) step = Vec2::ZERO;
    if (!touchMoved_) {
        float dis = direction_ == Direction::VERTICAL     ? std::fabs(step.y)
                    : direction_ == Direction::HORIZONTAL ? std::fabs(step.x)
                                                          : step.length();
        // Returns before touchPoint_ advances, so small moves add up: with a threshold of 8, two
        // moves of 5 the same way start the drag on the second.
        if (dis < dragThreshold()) return;
        step = Vec2::ZERO;  // the first accepted move only starts the drag
    }
    touchPoint_ = p;
    touchMoved_ = true;
    if (!dragging_) return;
    Vec2 next = getContentOffset() + step;
    Vec2 lo = minContainerOffset(), hi = maxContainerOffset();
    bool vertical = direction_ != Direction::HORIZONTAL;
    bool horizontal = direction_ != Direction::VERTICAL;
    // The main axis is y unless the view is purely horizontal; x is checked in addition when both
    // axes scroll.
    float along = vertical ? next.y : next.x;
    float lower = vertical ? lo.y : lo.x;
    float upper = vertical ? hi.y : hi.x;
    bool pastFar = along < lower || (vertical && horizontal && next.x < lo.x);
    bool pastNear = along > upper || (vertical && horizontal && next.x > hi.x);
    // A step past an end is refused whole, not shortened, even with bounce on: at -195 with a
    // minimum of -200, a step of -10 leaves the offset at -195. scrollDistance_ keeps the last
    // applied step, so lifting the finger now can still start a glide.
    if (pastFar || pastNear) {
        if (tipEnabled_ && tipCallback_) {
            // The copy keeps the callable alive if the callback replaces tipCallback_, and the
            // extra reference keeps the view alive if the callback drops it. Nothing may touch
            // members after release().
            std::function<void(bool)> cb = tipCallback_;
            retain();
            cb(pastFar);
            release();
        }
        return;
    }
    scrollDistance_ = step;
    setContentOffset(next, false);
}

void ScrollView::onTouchEnded(Touch* touch, Event*) {
    if (touch->getID() != trackedTouch_) return;
    trackedTouch_ = -1;
    bool wasDragging = dragging_;
    dragging_ = false;
    if (!wasDragging || !touchMoved_) return;
    // The last applied step serves as the glide's speed. A slower release goes straight to the
    // check for an offset outside the range.
    if (scrollDistance_.length() > kGlideStop) {
        gliding_ = true;
        schedule([this](float dt) { glideStep(dt); }, kGlideKey);
    } else if (bounceable_) {
        Vec2 c = clamp(getContentOffset());
        if (c != getContentOffset()) setContentOffset(c, true);
    }
}

// Unlike a normal end, a cancel neither glides nor brings the offset back into range.
void ScrollView::onTouchCancelled(Touch* touch, Event*) {
    if (touch->getID() != trackedTouch_) return;
    trackedTouch_ = -1;
    dragging_ = false;
}

// Ignores the frame time and clamps whether or not bounce is on. A step of 10 shrinks to 9.5,
// 9.025 and so on, and ends after 45 steps, about 180 points on, unless an end comes first.
void ScrollView::glideStep(float) {
    Vec2 next = getContentOffset() + scrollDistance_;
    Vec2 clamped = clamp(next);
    bool hitEnd = clamped != next;
    if (container_) container_->setPosition(clamped);
    scrollDistance_ = scrollDistance_ * kGlideSlowdown;
    if (hitEnd || scrollDistance_.length() <= kGlideStop) {
        gliding_ = false;
        unschedule(kGlideKey);
    }
    didScroll();
}

// ---- TableViewCell ----

TableViewCell* TableViewCell::create() {
    auto* c = new TableViewCell();
    c->autorelease();
    return c;
}

// ---- TableView ----

TableView* TableView::create(TableViewDataSource* dataSource, const Size& viewSize) {
    auto* t = new TableView();
    if (!t->initWithViewSize(viewSize, nullptr)) {
        delete t;
        return nullptr;
    }
    t->setDirection(Direction::VERTICAL);
    t->dataSource_ = dataSource;
    t->autorelease();
    return t;
}

TableView::~TableView() {
    // Each free cell carries the reference taken in recycle().
    for (TableViewCell* c : free_) c->release();
    free_.clear();
}

void TableView::setVerticalFillOrder(VerticalFillOrder order) {
    if (order == fillOrder_) return;
    fillOrder_ = order;
    // Placed cells stand where the old order put them. With none placed, the next reload picks up
    // the new order.
    if (!used_.empty()) reloadData();
}

// The delegate is called before reset(), while the cell still knows its row. The reference is
// taken before removeChild(), since the container's may be the last one. Callers take the cell out
// of used_ themselves.
void TableView::recycle(TableViewCell* cell) {
    if (tableDelegate_) tableDelegate_->tableCellWillRecycle(this, cell);
    cell->retain();
    free_.push_back(cell);
    cell->reset();
    if (cell->getParent() == container_) container_->removeChild(cell, false);
}

// Hands out the cell that has been free longest. The caller must place or retain it before the
// pending release; placeCell() does so by adding it to the container.
TableViewCell* TableView::dequeueCell() {
    if (free_.empty()) return nullptr;
    TableViewCell* c = free_.front();
    free_.pop_front();
    c->autorelease();  // hands our hold over to the end of the frame
    return c;
}

TableViewCell* TableView::cellAtIndex(ssize_t idx) const {
    for (TableViewCell* c : used_)
        if (c->getIdx() == idx) return c;
    return nullptr;
}

void TableView::updateContentSize() {
    // Rows of 40, 60 and 50 give 0, 40, 100, 150: row i spans entries i to i + 1 and the last
    // entry is the total.
    positions_.assign(1, 0.f);
    ssize_t count = dataSource_ ? dataSource_->numberOfCellsInTableView(this) : 0;
    bool vertical = direction_ != Direction::HORIZONTAL;
    for (ssize_t i = 0; i < count; ++i) {
        Size s = dataSource_->tableCellSizeForIndex(this, i);
        positions_.push_back(positions_.back() + (vertical ? s.height : s.width));
    }
    float total = positions_.back();
    if (vertical)
        container_->setContentSize(Size(viewSize_.width, total));
    else
        container_->setContentSize(Size(total, viewSize_.height));
    // Bounce is off for the moment so that the starting offset is clamped. Setting it runs
    // didScroll(), which requests cells, so positions_ and the container's size must be ready by
    // now.
    bool wasBounce = bounceable_;
    bounceable_ = false;
    if (vertical)
        ScrollView::setContentOffset(Vec2(0, minContainerOffset().y), false);
    else
        ScrollView::setContentOffset(Vec2(0, 0), false);
    bounceable_ = wasBounce;
}

void TableView::reloadData() {
    std::vector<TableViewCell*> old = used_;
    // Emptied before recycling, so the scroll update that follows finds no row in place and asks
    // the data source for each one in view.
    used_.clear();
    for (TableViewCell* c : old) recycle(c);
    updateContentSize();
    didScroll();
}

Vec2 TableView::offsetFromIndex(ssize_t idx) const {
    if (idx < 0 || static_cast<size_t>(idx) + 1 >= positions_.size()) return Vec2::ZERO;
    if (direction_ == Direction::HORIZONTAL) return Vec2(positions_[idx], 0);
    if (fillOrder_ == VerticalFillOrder::BOTTOM_UP) return Vec2(0, positions_[idx]);
    // Top-down rows are measured from the container's upper edge: with rows of 40, 60 and 50, row
    // 0 sits at 150 - 40 = 110 and row 2 at 0.
    return Vec2(0, container_->getContentSize().height - positions_[idx + 1]);
}

ssize_t TableView::indexFromOffset(float along) const {
    // The row whose span [positions_[i], positions_[i+1]) holds `along`, clamped.
    ssize_t count = static_cast<ssize_t>(positions_.size()) - 1;
    if (count <= 0) return -1;
    // Finds the first boundary beyond the value, and the row is the one before it. With boundaries
    // 0, 40, 100, 150, a value of 40 gives row 1, as a shared edge belongs to the later row.
    auto it = std::upper_bound(positions_.begin(), positions_.end(), along);
    ssize_t i = static_cast<ssize_t>(it - positions_.begin()) - 1;
    return std::clamp<ssize_t>(i, 0, count - 1);
}

void TableView::placeCell(TableViewCell* cell, ssize_t idx) {
    cell->setIdx(idx);
    cell->setAnchorPoint(Vec2(0, 0));
    cell->setPosition(offsetFromIndex(idx));
    // The data source may hand back a cell that still hangs under another node, so it is moved
    // without cleanup.
    if (cell->getParent() != container_) {
        if (cell->getParent()) cell->getParent()->removeChild(cell, false);
        container_->addChild(cell);
    }
    if (std::find(used_.begin(), used_.end(), cell) == used_.end()) used_.push_back(cell);
}

void TableView::didScroll() {
    ScrollView::didScroll();
    // Callbacks made while cells are being exchanged may scroll again; the flag keeps such a
    // nested call from changing used_ halfway through.
    if (inUpdate_ || !dataSource_ || !container_) return;
    ssize_t count = static_cast<ssize_t>(positions_.size()) - 1;
    if (count <= 0) {
        for (TableViewCell* c : std::vector<TableViewCell*>(used_)) recycle(c);
        used_.clear();
        return;
    }
    inUpdate_ = true;
    bool vertical = direction_ != Direction::HORIZONTAL;
    Vec2 off = getContentOffset();
    float viewLen = vertical ? viewSize_.height : viewSize_.width;
    float scale = vertical ? container_->getScaleY() : container_->getScaleX();
    // Avoids dividing by zero; written this way, the test also catches NaN.
    if (!(scale > 0)) scale = 1;
    // The shown span in the container's own units, measured along the fill direction.
    float start = (vertical ? -off.y : -off.x) / scale;
    float len = viewLen / scale;
    // Turns the span round to count from the top: a container of 150 in a view of 100 at offset
    // -50 gives 150 - (50 + 100) = 0, the start of row 0.
    if (vertical && fillOrder_ == VerticalFillOrder::TOP_DOWN)
        start = container_->getContentSize().height - (start + len);
    // Keeps a row that merely touches the view's edge out of the range: with rows of 50 and a view
    // of 100 at the start, the end is 99.99 and the last row is 1, not 2.
    const float eps = 0.01f;
    ssize_t first = indexFromOffset(start + eps);
    ssize_t last = indexFromOffset(start + len - eps);
    // indexFromOffset() clamps to a real row, so a span wholly outside the content needs this
    // empty range, which recycles every cell and requests none.
    if (start + len <= 0 || start >= positions_.back()) {
        first = 1;
        last = 0;  // nothing in view
    }
    // Cells that left are freed before new rows are requested, so the data source can dequeue them
    // in the same pass.
    std::vector<TableViewCell*> keep;
    for (TableViewCell* c : used_) {
        if (c->getIdx() < first || c->getIdx() > last)
            recycle(c);
        else
            keep.push_back(c);
    }
    used_ = keep;
    for (ssize_t i = first; i <= last; ++i) {
        if (cellAtIndex(i)) continue;
        TableViewCell* cell = dataSource_->tableCellAtIndex(this, i);
        // A null cell leaves its row blank, and the row is asked for again at the next update.
        if (cell) placeCell(cell, i);
    }
    inUpdate_ = false;
}

void TableView::updateCellAtIndex(ssize_t idx) {
    if (!dataSource_ || idx < 0 || static_cast<size_t>(idx) + 1 >= positions_.size()) return;
    if (TableViewCell* c = cellAtIndex(idx)) {
        // Leaves used_ first, so that cellAtIndex() no longer finds the old cell and the data
        // source can dequeue it for the same row.
        used_.erase(std::find(used_.begin(), used_.end(), c));
        recycle(c);
    }
    inUpdate_ = true;
    TableViewCell* cell = dataSource_->tableCellAtIndex(this, idx);
    if (cell) placeCell(cell, idx);
    inUpdate_ = false;
}

void TableView::onTouchEnded(Touch* touch, Event* event) {
    // Both values are read before the base call, which clears trackedTouch_.
    bool mine = touch->getID() == trackedTouch_;
    bool moved = touchMoved_;
    ScrollView::onTouchEnded(touch, event);
    // Only a touch that never passed the drag threshold counts as a tap on a cell.
    if (!mine || moved || !tableDelegate_) return;
    Vec2 p = container_->convertToNodeSpace(touch->getLocation());
    for (TableViewCell* c : used_) {
        Rect r(c->getPosition(), c->getContentSize());
        Size cellSize =
            dataSource_ ? dataSource_->tableCellSizeForIndex(this, c->getIdx()) : Size();
        // The tap area is the size the data source reports for the row, whatever content size the
        // cell itself has.
        r.size = cellSize;
        if (r.containsPoint(p)) {
            tableDelegate_->tableCellTouched(this, c);
            // Leaving the loop here matters beyond speed: the callback may reload the table and
            // change used_ under the iteration.
            break;
        }
    }
}

}  // namespace lw
