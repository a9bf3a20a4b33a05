/*
 * Builds the basic widgets and a pager whose pages sit side by side in an inner strip. The page
 * vector gives the order and the strip holds the same widgets as children, so insertions and
 * removals must update both. Changes to pages, size, current index or drag offset are followed by
 * layoutPages, which recomputes positions from that state. A touch claimed in onTouchBegan is
 * followed by its id: moves set the drag offset, and the release or a cancel clears it and settles
 * the strip on a page.
 */
#include "engine/render/PageView.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Menu.h"
#include "engine/render/Renderer.h"
#include "engine/render/TouchHandling.h"

namespace lw::ui {

// ---- Widget / Layout ----

Widget* Widget::create() {
    auto* w = new Widget();
    w->init();
    w->autorelease();
    return w;
}

bool Widget::init() {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

Layout* Layout::create() {
    auto* l = new Layout();
    l->init();
    l->autorelease();
    return l;
}

bool Layout::init() {
    setAnchorPoint(Vec2(0, 0));
    return true;
}

// ---- ImageView ----

ImageView* ImageView::create() {
    auto* v = new ImageView();
    v->init();
    v->autorelease();
    return v;
}

ImageView* ImageView::create(const std::string& file) {
    ImageView* v = create();
    v->loadTexture(file);
    return v;
}

void ImageView::loadTexture(const std::string& file) {
    // The old picture goes before the new one is looked up, so when no sprite is found the view is
    // left without a picture but keeps its previous size.
    if (sprite_) removeChild(sprite_, true);
    sprite_ = MenuItemImage::spriteFor(file);
    if (!sprite_) return;
    sprite_->setAnchorPoint(Vec2(0, 0));
    sprite_->setPosition(Vec2(0, 0));
    addChild(sprite_, -1);
    // Calling the base version bypasses the override here, so taking the picture's own size does
    // not run fit().
    Widget::setContentSize(sprite_->getContentSize());
}

void ImageView::setContentSize(const Size& s) {
    Widget::setContentSize(s);
    fit();
}

void ImageView::fit() {
    if (!sprite_) return;
    // The scale is worked out from the sprite's own size: a picture 100 wide in a view 250 wide
    // gets 2.5. An empty side gets scale 1 instead of a division by zero.
    const Size own = sprite_->getContentSize();
    const Size want = getContentSize();
    sprite_->setScaleX(own.width > 0 ? want.width / own.width : 1.f);
    sprite_->setScaleY(own.height > 0 ? want.height / own.height : 1.f);
}

// ---- PageView ----

PageView* PageView::create() {
    auto* p = new PageView();
    p->init();
    p->autorelease();
    return p;
}

bool PageView::init() {
    Layout::init();
    // The view holds its own reference, so the strip outlives a removal of all children.
    strip_ = Node::create();
    strip_->retain();
    addChild(strip_);
    touchEnabled_ = true;
    listener_ = makeOwnTouchListener(this, true);
    return true;
}

PageView::~PageView() {
    // Balances the retain that insertPage takes for each page; the strip's release below balances
    // the one in init.
    for (Widget* w : pages_) w->release();
    if (strip_) strip_->release();
    dropOwnTouchListener(listener_);
}

void PageView::onEnter() {
    Layout::onEnter();
    registerOwnTouchListener(listener_, this);
}

void PageView::visit(Renderer& renderer, const AffineTransform& parentWorld,
                     uint8_t parentOpacity) {
    // Returning before pushClip keeps the clip stack balanced for a hidden view.
    if (!isVisible()) return;
    renderer.pushClip(getContentSize(), getNodeToParentTransform().then(parentWorld));
    Layout::visit(renderer, parentWorld, parentOpacity);
    renderer.popClip();
}

void PageView::setTouchEnabled(bool on) {
    Layout::setTouchEnabled(on);
    // Needs the listener made in init, so this must not be called earlier.
    listener_->setEnabled(on);
}

void PageView::setContentSize(const Size& s) {
    Layout::setContentSize(s);
    layoutPages();
}

void PageView::addPage(Widget* page) {
    insertPage(page, static_cast<int>(pages_.size()));
}

void PageView::insertPage(Widget* page, int index) {
    if (!page || std::find(pages_.begin(), pages_.end(), page) != pages_.end()) return;
    // With three pages, index 9 appends and index -2 inserts at the front.
    index = std::clamp(index, 0, static_cast<int>(pages_.size()));
    page->retain();
    pages_.insert(pages_.begin() + index, page);
    strip_->addChild(page);
    layoutPages();
}

void PageView::removePage(Widget* page) {
    auto it = std::find(pages_.begin(), pages_.end(), page);
    if (it == pages_.end()) return;
    // The reference taken in insertPage keeps the page alive through this call, so it is released
    // only after leaving the vector.
    strip_->removeChild(page, true);
    pages_.erase(it);
    page->release();
    // Removing the last of three pages while it is current turns 2 into 1; removing the only page
    // gives 0, not -1.
    if (current_ >= static_cast<ssize_t>(pages_.size()))
        current_ = std::max<ssize_t>(0, static_cast<ssize_t>(pages_.size()) - 1);
    layoutPages();
}

void PageView::removePageAtIndex(ssize_t index) {
    if (Widget* w = getPage(index)) removePage(w);
}

void PageView::removeAllPages() {
    // Calling removePage here would erase from the vector while the loop walks it.
    for (Widget* w : pages_) {
        strip_->removeChild(w, true);
        w->release();
    }
    pages_.clear();
    current_ = 0;
    layoutPages();
}

Widget* PageView::getPage(ssize_t index) const {
    if (index < 0 || index >= static_cast<ssize_t>(pages_.size())) return nullptr;
    return pages_[static_cast<size_t>(index)];
}

void PageView::layoutPages() {
    const Size cs = getContentSize();
    for (size_t i = 0; i < pages_.size(); ++i) {
        Widget* w = pages_[i];
        // A page's box starts at its slot whatever its own anchor.
        Vec2 a = w->getAnchorPointInPoints();
        w->setPosition(Vec2(static_cast<float>(i) * cs.width + a.x, a.y));
    }
    // With width 320, current page 2 and a drag of 40, the strip sits at -600, so page 2, placed
    // at 640, shows at 40.
    strip_->setPosition(Vec2(-static_cast<float>(current_) * cs.width + dragX_, 0));
}

void PageView::setCurrentPageIndex(ssize_t index) {
    if (pages_.empty()) {
        current_ = 0;
    } else {
        current_ = std::clamp<ssize_t>(index, 0, static_cast<ssize_t>(pages_.size()) - 1);
    }
    dragX_ = 0;
    layoutPages();
}

void PageView::scrollToPage(ssize_t index) {
    setCurrentPageIndex(index);
}

bool PageView::onTouchBegan(Touch* touch, Event*) {
    // While one finger is tracked, a second is refused, so the drag state belongs to a single
    // touch.
    if (!touchEnabled_ || !isRunning() || !visibleChain(this) || trackedTouch_ != -1) return false;
    if (!hitsBox(this, touch->getLocation(), getContentSize())) return false;
    Vec2 p = convertToNodeSpace(touch->getLocation());
    trackedTouch_ = touch->getID();
    // Kept in the view's own space, so the drag is measured in the same units as the page width
    // even when a parent is scaled.
    touchStart_ = p;
    dragX_ = 0;
    dragged_ = false;
    return true;
}

void PageView::onTouchMoved(Touch* touch, Event*) {
    // A view squashed to nothing mid-drag has no local point for the finger: skip the move.
    if (touch->getID() != trackedTouch_ || !hasArea(this)) return;
    Vec2 p = convertToNodeSpace(touch->getLocation());
    float dx = p.x - touchStart_.x;
    if (!dragged_) {
        if (std::fabs(dx) < dragStartDistance()) return;
        dragged_ = true;
    }
    // Resist dragging past the first and last page.
    const float w = getContentSize().width;
    bool pastStart = current_ == 0 && dx > 0;
    bool pastEnd = current_ + 1 >= static_cast<ssize_t>(pages_.size()) && dx < 0;
    // With width 300, a pull of 90 past the first page moves the strip by 30, while between pages
    // a move of 400 stops at 300, one page away.
    dragX_ = (pastStart || pastEnd) ? dx / 3.f : std::clamp(dx, -w, w);
    layoutPages();
}

void PageView::onTouchEnded(Touch* touch, Event*) {
    if (touch->getID() != trackedTouch_) return;
    trackedTouch_ = -1;
    // Squashed to nothing, the view cannot say where the finger lifted: no swipe.
    float dx = hasArea(this) ? convertToNodeSpace(touch->getLocation()).x - touchStart_.x : 0.f;
    const float w = getContentSize().width;
    bool wasDrag = dragged_;
    dragged_ = false;
    dragX_ = 0;
    if (!wasDrag) {
        layoutPages();
        return;
    }
    ssize_t target = current_;
    // With width 300 the limit is 50: a dx of -60 goes to the next page, -40 springs back. A
    // target beyond either end is clamped by setCurrentPageIndex.
    if (dx < -w / 6.f) target = current_ + 1;
    if (dx > w / 6.f) target = current_ - 1;
    setCurrentPageIndex(target);
    if (callback_) {
        // The callback may drop the last outside reference to this view; the extra one keeps it
        // alive until the call returns.
        retain();
        // A copy is called, so the callback may replace callback_ without destroying the function
        // that is running.
        ccPageViewCallback cb = callback_;
        cb(this, EventType::TURNING);
        release();
    }
}

void PageView::onTouchCancelled(Touch* touch, Event*) {
    if (touch->getID() != trackedTouch_) return;
    trackedTouch_ = -1;
    dragged_ = false;
    dragX_ = 0;
    // Puts the strip back on the current page without reporting TURNING.
    layoutPages();
}

}  // namespace lw::ui
