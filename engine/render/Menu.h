#pragma once
// Buttons: menu items and the menu that dispatches touches to them.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/EventListener.h"
#include "engine/core/Layer.h"
#include "engine/core/Node.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"

namespace lw {

using ccMenuCallback = std::function<void(Ref*)>;

/// A touchable node of a Menu. The callback gets the item when a press is released on it.
/// Default anchor (0.5, 0.5). Hit tests use the item's whole world transform, so scaled,
/// rotated and moving parents count; the item's opacity does not (a transparent item still
/// reacts), its visibility does.
class MenuItem : public Node {
public:
    static MenuItem* create(const ccMenuCallback& callback = nullptr);
    bool init() override;

    virtual void activate();
    virtual void selected();
    virtual void unselected();
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    bool isSelected() const { return selected_; }
    void setCallback(const ccMenuCallback& callback) { callback_ = callback; }

    /// The item's box in its parent's space.
    Rect rect() const { return getBoundingBox(); }
    /// True when the world point falls inside the item's content box.
    bool hitTest(const Vec2& worldPoint) const;

protected:
    MenuItem() = default;
    ccMenuCallback callback_;
    bool enabled_ = true;
    bool selected_ = false;
};

/// An item that shows one of three nodes: normal, selected (while pressed) and disabled
/// (normal when none). Its content size is the normal image's. Opacity and colour set on the
/// item apply to its images.
class MenuItemSprite : public MenuItem {
public:
    static MenuItemSprite* create(Node* normal, Node* selected, const ccMenuCallback& cb);
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled,
                                  const ccMenuCallback& cb);

    void setNormalImage(Node* image);
    void setSelectedImage(Node* image);
    void setDisabledImage(Node* image);
    Node* getNormalImage() const { return normal_; }
    Node* getSelectedImage() const { return selectedImage_; }
    Node* getDisabledImage() const { return disabled_; }

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;
    void setOpacity(uint8_t opacity) override;
    void setColor(const Color3B& color) override;

protected:
    MenuItemSprite() = default;
    void replaceImage(Node*& slot, Node* image);
    void updateImagesVisibility();
    Node* normal_ = nullptr;
    Node* selectedImage_ = nullptr;
    Node* disabled_ = nullptr;
};

/// A MenuItemSprite from pictures. Each name is looked up as a sprite frame first, then as
/// a picture file; an empty name means none.
class MenuItemImage : public MenuItemSprite {
public:
    static MenuItemImage* create();
    static MenuItemImage* create(const std::string& normal, const std::string& selected,
                                 const ccMenuCallback& cb);
    static MenuItemImage* create(const std::string& normal, const std::string& selected,
                                 const std::string& disabled, const ccMenuCallback& cb);

    void setNormalSpriteFrame(SpriteFrame* frame);
    void setSelectedSpriteFrame(SpriteFrame* frame);
    void setDisabledSpriteFrame(SpriteFrame* frame);

    /// The sprite for a frame name or a file name (null for "").
    static Sprite* spriteFor(const std::string& name);

protected:
    MenuItemImage() = default;
};

/// A text button: a label as the item's content. Disabled, it shows in grey.
class MenuItemLabel : public MenuItem {
public:
    static MenuItemLabel* create(Node* label, const ccMenuCallback& cb = nullptr);
    void setLabel(Node* label);
    Node* getLabel() const { return label_; }
    void setString(const std::string& text);
    void setEnabled(bool enabled) override;

protected:
    MenuItemLabel() = default;
    Node* label_ = nullptr;
    Color3B colorBackup_ = Color3B::WHITE;
};

/// Holds items and gives them touches: a one-by-one listener with the menu's scene-graph
/// priority that claims (and swallows) a touch beginning on an enabled, visible item. Where
/// items overlap, the one drawn on top wins. The pressed item shows its selected image while
/// the finger stays on it; moving onto another item selects that one instead; releasing on
/// an item activates it. The menu sits at (0, 0) with anchor (0, 0) and the window's size.
class Menu : public Layer {
public:
    static Menu* create();
    template <typename... Items>
    static Menu* create(MenuItem* first, Items... rest) {
        std::vector<MenuItem*> items{first};
        (collect(items, rest), ...);
        return createWithArray(items);
    }
    static Menu* createWithArray(const std::vector<MenuItem*>& items);
    static Menu* createWithItem(MenuItem* item) { return createWithArray({item}); }
    ~Menu() override;
    bool init() override;

    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    void onEnter() override;
    void removeChild(Node* child, bool cleanup = true) override;

    /// The topmost enabled, visible item under a world point (null when none).
    MenuItem* itemForTouch(const Vec2& worldPoint) const;
    EventListenerTouchOneByOne* getTouchListener() const { return listener_; }

    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

protected:
    Menu() = default;

private:
    static void collect(std::vector<MenuItem*>& items, MenuItem* item) {
        if (item) items.push_back(item);
    }
    static void collect(std::vector<MenuItem*>&, std::nullptr_t) {}

    EventListenerTouchOneByOne* listener_ = nullptr;
    MenuItem* selectedItem_ = nullptr;
    int trackedTouch_ = -1;
    bool enabled_ = true;
};

}  // namespace lw
