#pragma once
// Widgets: a panel container, a picture widget and a horizontally paged view.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/EventListener.h"
#include "engine/core/Node.h"
#include "engine/render/Sprite.h"

namespace lw::ui {

/// Base of the widgets: a node (anchor (0.5, 0.5)) with a touch switch.
class Widget : public Node {
public:
    static Widget* create();
    bool init() override;
    virtual void setTouchEnabled(bool on) { touchEnabled_ = on; }
    bool isTouchEnabled() const { return touchEnabled_; }

protected:
    Widget() = default;
    bool touchEnabled_ = false;
};

/// A container panel; anchor (0, 0).
class Layout : public Widget {
public:
    static Layout* create();
    bool init() override;

protected:
    Layout() = default;
};

/// A picture from a file (or a sprite frame of that name). Setting the content size
/// stretches the picture to it; until then the size is the picture's.
class ImageView : public Widget {
public:
    static ImageView* create();
    static ImageView* create(const std::string& file);
    void loadTexture(const std::string& file);
    void setContentSize(const Size& s) override;
    Sprite* getRenderer() const { return sprite_; }

protected:
    ImageView() = default;

private:
    void fit();
    Sprite* sprite_ = nullptr;
};

/// Pages side by side, one shown at a time, turned by a horizontal swipe.
///
/// Pages are placed at (i * width, 0) inside an inner strip that moves with the finger;
/// drawing is clipped to the view's box. A touch that begins inside the view (hit-tested
/// through the view's whole world transform) is claimed and swallowed. On release, a swipe
/// of more than a sixth of the width turns one page towards it, clamped to the first and
/// last page; every release after a drag (a move past 7/160 inch) reports TURNING (0) to
/// the listener with the page then current. Going to a
/// page from code is immediate and reports nothing.
class PageView : public Layout {
public:
    enum class EventType { TURNING = 0 };
    using ccPageViewCallback = std::function<void(Ref*, EventType)>;

    static PageView* create();
    ~PageView() override;
    bool init() override;

    void setContentSize(const Size& s) override;
    void addPage(Widget* page);
    void insertPage(Widget* page, int index);
    void removePage(Widget* page);
    void removePageAtIndex(ssize_t index);
    void removeAllPages();
    const std::vector<Widget*>& getPages() const { return pages_; }
    Widget* getPage(ssize_t index) const;

    void setCurrentPageIndex(ssize_t index);
    void scrollToPage(ssize_t index);
    ssize_t getCurrentPageIndex() const { return current_; }
    void addEventListener(const ccPageViewCallback& callback) { callback_ = callback; }

    void setTouchEnabled(bool on) override;
    void onEnter() override;
    /// Draws the pages limited to the view's box.
    void visit(Renderer& renderer, const AffineTransform& parentWorld,
               uint8_t parentOpacity) override;
    EventListenerTouchOneByOne* getTouchListener() const { return listener_; }

    bool onTouchBegan(Touch* touch, Event* event);
    void onTouchMoved(Touch* touch, Event* event);
    void onTouchEnded(Touch* touch, Event* event);
    void onTouchCancelled(Touch* touch, Event* event);

protected:
    PageView() = default;

private:
    void layoutPages();

    std::vector<Widget*> pages_;
    Node* strip_ = nullptr;
    ssize_t current_ = 0;
    ccPageViewCallback callback_;
    EventListenerTouchOneByOne* listener_ = nullptr;
    int trackedTouch_ = -1;
    Vec2 touchStart_;
    float dragX_ = 0;
    bool dragged_ = false;
};

}  // namespace lw::ui
