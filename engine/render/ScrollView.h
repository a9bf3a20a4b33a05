#pragma once
// Scrolling areas: ScrollView and the cell-recycling TableView built on it.
#include <sys/types.h>

#include <deque>
#include <functional>
#include <vector>

#include "engine/core/EventListener.h"
#include "engine/core/Layer.h"

namespace lw {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView*) {}
    virtual void scrollViewDidZoom(ScrollView*) {}
};

/// A view of `viewSize` onto a larger container that a one-finger drag moves.
///
/// Offsets: the content offset is the container's position; it runs from the minimum
/// (viewSize - container size, scaled) to the maximum (0, 0). Without bounce every offset is
/// clamped to that range. Drawing is clipped to the view's box.
///
/// Dragging: the listener is one-by-one with the view's scene-graph priority and never
/// swallows, so all-at-once listeners of the cells still see every touch. A move under
/// 7/160 inch (at the director's DPI, converted to world points through the view's scale)
/// from where the touch began is ignored until the drag starts; the first accepted move
/// moves nothing. Every later move takes the finger's step along the scroll direction:
/// a new offset past the minimum is not applied and the edge callback (setTipCallBack) gets
/// true; past the maximum it is not applied and the callback gets false; otherwise it is
/// applied and remembered. The finger's reference point advances either way. After the
/// finger lifts, the view glides with the remembered step, slowing by 5% a frame, until the
/// step is under one point or an end is reached. isTouchMoved() stays true from the first
/// accepted move until the next touch begins.
class ScrollView : public Layer {
public:
    enum class Direction { NONE = -1, HORIZONTAL = 0, VERTICAL = 1, BOTH = 2 };

    static ScrollView* create(const Size& viewSize, Node* container = nullptr);
    ~ScrollView() override;
    bool initWithViewSize(const Size& viewSize, Node* container = nullptr);

    void setViewSize(const Size& s);
    const Size& getViewSize() const { return viewSize_; }
    Node* getContainer() const { return container_; }
    void setContainer(Node* container);
    /// Sets the container's content size.
    void setContentSize(const Size& s) override;
    const Size& getContentSize() const;

    void setDirection(Direction d) { direction_ = d; }
    Direction getDirection() const { return direction_; }
    void setBounceable(bool b) { bounceable_ = b; }
    bool isBounceable() const { return bounceable_; }
    void setClippingToBounds(bool on);
    bool isClippingToBounds() const { return clipping_; }
    void setTouchEnabled(bool on) override;
    void setDelegate(ScrollViewDelegate* d) { delegate_ = d; }
    ScrollViewDelegate* getDelegate() const { return delegate_; }

    void setContentOffset(const Vec2& offset, bool animated = false);
    /// Animated over `seconds` (eased out).
    void setContentOffsetInDuration(const Vec2& offset, float seconds);
    Vec2 getContentOffset() const;
    Vec2 minContainerOffset() const;
    Vec2 maxContainerOffset() const;

    bool isDragging() const { return dragging_; }
    bool isTouchMoved() const { return touchMoved_; }
    bool isGliding() const { return gliding_; }
    bool isAnimating() const { return animating_; }

    /// The game's drag change: the callback gets true at the far end (an offset below the
    /// minimum) and false at the near end (above the maximum) for each refused step.
    void SetTipCallBack(std::function<void(bool)> callback, bool enabled);

    /// The drag threshold in world points.
    float dragThreshold() const;

    void onEnter() override;
    /// Draws the container limited to the view's box while clipping is on.
    void visit(Renderer& renderer, const AffineTransform& parentWorld,
               uint8_t parentOpacity) override;
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    EventListenerTouchOneByOne* getTouchListener() const { return listener_; }

protected:
    ScrollView() = default;
    /// Called whenever the offset changes.
    virtual void didScroll();
    Vec2 clamp(const Vec2& offset) const;
    void stopGlideAndAnimation();
    void glideStep(float dt);
    void animationStep(float dt);

    Size viewSize_;
    Node* container_ = nullptr;
    Direction direction_ = Direction::BOTH;
    bool bounceable_ = true;
    bool clipping_ = true;
    ScrollViewDelegate* delegate_ = nullptr;
    EventListenerTouchOneByOne* listener_ = nullptr;
    bool touchEnabledFlag_ = true;

    int trackedTouch_ = -1;
    Vec2 touchPoint_;
    bool dragging_ = false;
    bool touchMoved_ = false;
    Vec2 scrollDistance_;
    bool gliding_ = false;
    bool animating_ = false;
    Vec2 animFrom_, animTo_;
    float animTime_ = 0, animDuration_ = 0;

    std::function<void(bool)> tipCallback_;
    bool tipEnabled_ = false;
};

class TableView;

/// A cell of a TableView; its index says which row it shows (-1 while free).
class TableViewCell : public Node {
public:
    static TableViewCell* create();
    ssize_t getIdx() const { return idx_; }
    void setIdx(ssize_t idx) { idx_ = idx; }
    void reset() { idx_ = -1; }

protected:
    TableViewCell() = default;

private:
    ssize_t idx_ = -1;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual Size tableCellSizeForIndex(TableView* table, ssize_t) {
        return cellSizeForTable(table);
    }
    virtual Size cellSizeForTable(TableView*) { return Size::ZERO; }
    virtual TableViewCell* tableCellAtIndex(TableView* table, ssize_t idx) = 0;
    virtual ssize_t numberOfCellsInTableView(TableView* table) = 0;
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual void tableCellTouched(TableView*, TableViewCell*) {}
    virtual void tableCellHighlight(TableView*, TableViewCell*) {}
    virtual void tableCellUnhighlight(TableView*, TableViewCell*) {}
    virtual void tableCellWillRecycle(TableView*, TableViewCell*) {}
};

/// A ScrollView whose container holds only the cells in view, asked of a data source and
/// recycled through dequeueCell(). Vertical tables fill bottom-up by default (cell 0 lowest,
/// offset y = 0 shows it; -k * h shows cell k when cells are h high) or top-down.
///
/// reloadData() frees every cell, sizes the container for the current count and puts the
/// offset at the top end (for bottom-up: -(count * h - viewHeight)), which asks for the
/// cells then in view. Cells leave the container without cleanup, so their listeners and
/// actions survive recycling.
class TableView : public ScrollView {
public:
    enum class VerticalFillOrder { TOP_DOWN, BOTTOM_UP };

    static TableView* create(TableViewDataSource* dataSource, const Size& viewSize);
    ~TableView() override;

    void setDataSource(TableViewDataSource* source) { dataSource_ = source; }
    TableViewDataSource* getDataSource() const { return dataSource_; }
    void setDelegate(TableViewDelegate* d) {
        tableDelegate_ = d;
        ScrollView::setDelegate(d);
    }
    TableViewDelegate* getTableDelegate() const { return tableDelegate_; }
    void setVerticalFillOrder(VerticalFillOrder order);
    VerticalFillOrder getVerticalFillOrder() const { return fillOrder_; }

    void reloadData();
    /// A free cell to reuse, or null.
    TableViewCell* dequeueCell();
    /// The cell in use for a row, or null.
    TableViewCell* cellAtIndex(ssize_t idx) const;
    /// Asks the data source again for one row in view.
    void updateCellAtIndex(ssize_t idx);
    /// Brings the cells in use in line with the current offset.
    void refreshVisibleCells() { didScroll(); }
    void scrollViewDidScroll(ScrollView*) { didScroll(); }
    const std::vector<TableViewCell*>& cellsInUse() const { return used_; }
    size_t freeCellCount() const { return free_.size(); }

    /// The container position of a row's cell (its bottom-left corner).
    Vec2 offsetFromIndex(ssize_t idx) const;

    void onTouchEnded(Touch* touch, Event* event) override;

protected:
    TableView() = default;
    void didScroll() override;

private:
    void updateContentSize();
    ssize_t indexFromOffset(float along) const;
    void recycle(TableViewCell* cell);
    void placeCell(TableViewCell* cell, ssize_t idx);

    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* tableDelegate_ = nullptr;
    VerticalFillOrder fillOrder_ = VerticalFillOrder::BOTTOM_UP;
    std::vector<float> positions_;  // cumulative sizes along the axis, count + 1 entries
    std::vector<TableViewCell*> used_;
    std::deque<TableViewCell*> free_;
    bool inUpdate_ = false;
};

}  // namespace lw
