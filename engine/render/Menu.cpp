/*
 * Turns touches into menu item callbacks. Menu follows one touch at a time through its own
 * listener, highlights the item under it, and activates the highlighted item when the touch ends.
 * MenuItem holds the enabled and selected flags and the callback; its sprite and label variants
 * are nodes that show those flags by swapping child images or changing the label's colour. The
 * listener is made in init(), registered in onEnter() and dropped in the destructor.
 */
#include "engine/render/Menu.h"

#include <algorithm>

#include "engine/render/SpriteFrameCache.h"
#include "engine/render/TextureCache.h"
#include "engine/render/TouchHandling.h"

namespace lw {

// ---- MenuItem ----

MenuItem* MenuItem::create(const ccMenuCallback& callback) {
    auto* m = new MenuItem();
    m->init();
    m->callback_ = callback;
    m->autorelease();
    return m;
}

bool MenuItem::init() {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

void MenuItem::activate() {
    if (!enabled_ || !callback_) return;
    // The callback may remove the item (or its whole popup): keep both alive meanwhile.
    retain();
    // The copy keeps the function object alive while it runs, even if callback_ is replaced
    // meanwhile.
    ccMenuCallback cb = callback_;
    cb(this);
    release();
}

void MenuItem::selected() {
    selected_ = true;
}
void MenuItem::unselected() {
    selected_ = false;
}
void MenuItem::setEnabled(bool enabled) {
    enabled_ = enabled;
}

// Tests the content box only. Visibility and the enabled flag are left to Menu::itemForTouch().
bool MenuItem::hitTest(const Vec2& worldPoint) const {
    return hitsBox(this, worldPoint, getContentSize());
}

// ---- MenuItemSprite ----

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, const ccMenuCallback& cb) {
    return create(normal, selected, nullptr, cb);
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled,
                                       const ccMenuCallback& cb) {
    auto* m = new MenuItemSprite();
    m->init();
    m->callback_ = cb;
    m->setNormalImage(normal);
    m->setSelectedImage(selected);
    m->setDisabledImage(disabled);
    m->autorelease();
    return m;
}

// Works on any of the three image slots through the reference. The old image leaves the child list
// and the slot is overwritten at once, so no pointer to a removed node remains. A null image just
// empties the slot. The slot takes no retain() of its own.
void MenuItemSprite::replaceImage(Node*& slot, Node* image) {
    if (image == slot) return;
    if (slot) removeChild(slot, true);
    slot = image;
    if (image) {
        // With its lower left corner at the origin, the image lines up with the item's content
        // box.
        image->setAnchorPoint(Vec2(0, 0));
        image->setPosition(Vec2(0, 0));
        addChild(image);
    }
}

void MenuItemSprite::setNormalImage(Node* image) {
    replaceImage(normal_, image);
    // Only the normal image sets the touch area; a larger selected image does not widen it, and a
    // null normal image leaves the former size.
    if (normal_) setContentSize(normal_->getContentSize());
    updateImagesVisibility();
}

void MenuItemSprite::setSelectedImage(Node* image) {
    replaceImage(selectedImage_, image);
    updateImagesVisibility();
}

void MenuItemSprite::setDisabledImage(Node* image) {
    replaceImage(disabled_, image);
    updateImagesVisibility();
}

// Picks one image and hides the others. Disabled wins over selected, and a state without its own
// image falls back to the normal one: a selected item with no selected image keeps showing
// normal_.
void MenuItemSprite::updateImagesVisibility() {
    Node* shown = normal_;
    if (!enabled_ && disabled_)
        shown = disabled_;
    else if (enabled_ && selected_ && selectedImage_)
        shown = selectedImage_;
    for (Node* n : {normal_, selectedImage_, disabled_})
        if (n) n->setVisible(n == shown);
}

void MenuItemSprite::selected() {
    // The base call sets the flag that updateImagesVisibility() reads, so it goes first; the same
    // order holds in the two methods below.
    MenuItem::selected();
    updateImagesVisibility();
}

void MenuItemSprite::unselected() {
    MenuItem::unselected();
    updateImagesVisibility();
}

void MenuItemSprite::setEnabled(bool enabled) {
    MenuItem::setEnabled(enabled);
    updateImagesVisibility();
}

void MenuItemSprite::setOpacity(uint8_t opacity) {
    MenuItem::setOpacity(opacity);
    // Hidden images get the value too, so a later change of state shows the same fade.
    for (Node* n : {normal_, selectedImage_, disabled_})
        if (n) n->setOpacity(opacity);
}

void MenuItemSprite::setColor(const Color3B& color) {
    MenuItem::setColor(color);
    for (Node* n : {normal_, selectedImage_, disabled_})
        if (n) n->setColor(color);
}

// ---- MenuItemImage ----

Sprite* MenuItemImage::spriteFor(const std::string& name) {
    // An empty name yields null, which leaves that image slot empty.
    if (name.empty()) return nullptr;
    SpriteFrameCache* frames = SpriteFrameCache::getInstance();
    // A cached sprite frame takes precedence over an image file of the same name.
    if (frames->hasSpriteFrame(name))
        return Sprite::createWithSpriteFrame(frames->getSpriteFrameByName(name));
    return Sprite::create(name);
}

MenuItemImage* MenuItemImage::create() {
    auto* m = new MenuItemImage();
    m->init();
    m->autorelease();
    return m;
}

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     const ccMenuCallback& cb) {
    return create(normal, selected, "", cb);
}

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     const std::string& disabled, const ccMenuCallback& cb) {
    MenuItemImage* m = create();
    m->callback_ = cb;
    m->setNormalImage(spriteFor(normal));
    m->setSelectedImage(spriteFor(selected));
    m->setDisabledImage(spriteFor(disabled));
    return m;
}

void MenuItemImage::setNormalSpriteFrame(SpriteFrame* frame) {
    // A null frame is ignored and keeps the current image, unlike passing null to
    // setNormalImage().
    if (frame) setNormalImage(Sprite::createWithSpriteFrame(frame));
}
void MenuItemImage::setSelectedSpriteFrame(SpriteFrame* frame) {
    if (frame) setSelectedImage(Sprite::createWithSpriteFrame(frame));
}
void MenuItemImage::setDisabledSpriteFrame(SpriteFrame* frame) {
    if (frame) setDisabledImage(Sprite::createWithSpriteFrame(frame));
}

// ---- MenuItemLabel ----

MenuItemLabel* MenuItemLabel::create(Node* label, const ccMenuCallback& cb) {
    auto* m = new MenuItemLabel();
    m->init();
    m->callback_ = cb;
    m->setLabel(label);
    m->autorelease();
    return m;
}

// Replaces the child and takes over its size as the touch area. A null label removes the old one
// but keeps the last size.
void MenuItemLabel::setLabel(Node* label) {
    if (label == label_) return;
    if (label_) removeChild(label_, true);
    label_ = label;
    if (label_) {
        label_->setAnchorPoint(Vec2(0, 0));
        label_->setPosition(Vec2(0, 0));
        addChild(label_);
        setContentSize(label_->getContentSize());
    }
}

void MenuItemLabel::setString(const std::string& text) {
    // Works for Label only; with another node type, such as LabelAtlas, the call does nothing. The
    // new text changes the label's size, so the item's box has to be copied again.
    if (auto* l = dynamic_cast<Label*>(label_)) {
        l->setString(text);
        setContentSize(l->getContentSize());
    }
}

void MenuItemLabel::setEnabled(bool enabled) {
    // Runs before the base call, while enabled_ still holds the old state. Acting only on a real
    // change protects the backup: a second disable would otherwise save the grey 126 as the colour
    // to restore.
    if (enabled_ != enabled && label_) {
        if (!enabled) {
            colorBackup_ = label_->getColor();
            label_->setColor(Color3B(126, 126, 126));
        } else {
            label_->setColor(colorBackup_);
        }
    }
    MenuItem::setEnabled(enabled);
}

// ---- Menu ----

Menu* Menu::create() {
    return createWithArray({});
}

Menu* Menu::createWithArray(const std::vector<MenuItem*>& items) {
    auto* m = new Menu();
    if (!m->init()) {
        delete m;
        return nullptr;
    }
    // Null entries are skipped.
    for (MenuItem* it : items)
        if (it) m->addChild(it);
    m->autorelease();
    return m;
}

Menu::~Menu() {
    dropOwnTouchListener(listener_);
}

bool Menu::init() {
    if (!Layer::init()) return false;
    setAnchorPoint(Vec2(0, 0));
    setPosition(Vec2(0, 0));
    listener_ = makeOwnTouchListener(this, true);
    return true;
}

void Menu::onEnter() {
    Layer::onEnter();
    registerOwnTouchListener(listener_, this);
}

void Menu::removeChild(Node* child, bool cleanup) {
    // Forgets the item before it can be freed, so the touch handlers never reach it afterwards.
    // trackedTouch_ is kept: the same finger can still slide onto another item.
    if (child == selectedItem_) selectedItem_ = nullptr;
    Layer::removeChild(child, cleanup);
}

MenuItem* Menu::itemForTouch(const Vec2& worldPoint) const {
    // Walks the draw order backwards, so where items overlap the one drawn last is tried first.
    // Hidden and disabled items are passed over and do not shield those behind them.
    const std::vector<Node*>& kids = drawOrder();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (!item || !item->isVisible() || !item->isEnabled()) continue;
        if (item->hitTest(worldPoint)) return item;
    }
    return nullptr;
}

bool Menu::onTouchBegan(Touch* touch, Event*) {
    // -1 means no touch is being followed. While one finger is tracked a second is refused, and a
    // menu that is off stage or hidden through a parent takes none.
    if (!enabled_ || trackedTouch_ != -1 || !isRunning() || !visibleChain(this)) return false;
    MenuItem* item = itemForTouch(touch->getLocation());
    // Nothing has been stored yet, so a touch that misses leaves the menu ready for the next one.
    if (!item) return false;
    selectedItem_ = item;
    trackedTouch_ = touch->getID();
    item->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch, Event*) {
    if (touch->getID() != trackedTouch_) return;
    MenuItem* item = itemForTouch(touch->getLocation());
    // Staying on the same item needs no update. Sliding off sets selectedItem_ to null but keeps
    // the touch, so sliding back highlights the item again.
    if (item == selectedItem_) return;
    if (selectedItem_) selectedItem_->unselected();
    selectedItem_ = item;
    if (selectedItem_) selectedItem_->selected();
}

void Menu::onTouchEnded(Touch* touch, Event*) {
    if (touch->getID() != trackedTouch_) return;
    // Both tracking fields are cleared before the callback can run, so it finds the menu idle and
    // may remove items or the menu itself.
    trackedTouch_ = -1;
    // The item comes from the last begin or move; the end position is not tested again.
    MenuItem* item = selectedItem_;
    selectedItem_ = nullptr;
    if (!item) return;
    // The references keep menu and item alive until the last lines here, even if the callback
    // removes both.
    retain();
    item->retain();
    item->unselected();
    // Checked again because the item may have been moved elsewhere, hidden or disabled since it
    // was highlighted. unselected() comes first, so a look set by the callback is not overwritten.
    if (item->getParent() == this && item->isVisible() && item->isEnabled()) item->activate();
    item->release();
    release();
}

// Ends tracking like onTouchEnded(), but only removes the highlight and never activates.
void Menu::onTouchCancelled(Touch* touch, Event*) {
    if (touch->getID() != trackedTouch_) return;
    trackedTouch_ = -1;
    if (selectedItem_) selectedItem_->unselected();
    selectedItem_ = nullptr;
}

}  // namespace lw
