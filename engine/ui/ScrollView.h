// ScrollView: a window (the view, its own content size) onto a larger
// container node that the player drags. The content offset is the
// container's position in the view; the allowed range per axis is
//   x: [min(0, viewW - contentW), 0]                 (content left-aligned when narrower)
//   y: [viewH - contentH, max(0, viewH - contentH)]  (content top-aligned when shorter)
// (content size = container size x container scale), so the minimum y offset
// shows the top of the content and the maximum its bottom.
//
// Dragging moves the container along the allowed direction; past an end it
// follows at half speed when bounceable (default) and stops at the end when
// not. Releasing keeps the finger's recent velocity and slows it down
// (exponential decay) with the view's update; a container left past an end
// eases back in 0.2 s. setContentOffset(offset, true) eases there in 0.15 s.
// Offsets set by code are not clamped (callers clamp with the min/max).
// Children of the container are clipped to the view by the renderer's
// scissor (off with setClippingToBounds(false)).
// The touch listener claims touches that begin inside the visible view; it
// does not swallow unless told to.
// setContentSize() sets the container's size (the view keeps its size);
// setViewSize() changes the view.
// The mouse wheel (scrollWheelAt, from the backends) moves the front-most
// scroll view under the pointer that can move along the wheel's axis, one
// wheelStep() per notch, clamped to the ends; a list behind an open popup
// or tutorial shade (engine/ui/Overlay) never moves.
// Depends on Node, EventDispatcher, UiRenderer, Overlay.
#pragma once

#include <vector>

#include "engine/core/Node.h"

namespace engine {

class Event;
class EventListenerTouchOneByOne;
class ScrollView;
class Touch;

enum class ScrollDirection { None, Horizontal, Vertical, Both };

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView* view) {}
};

class ScrollView : public Node {
public:
    static constexpr float kMoveThreshold = 7.f;         // design units before a touch counts as a drag
    static constexpr float kBounceDuration = 0.2f;       // seconds
    static constexpr float kAnimatedScrollDuration = 0.15f;

    static ScrollView* create();
    static ScrollView* create(const Size& viewSize, Node* container = nullptr);
    bool init() override;
    bool initWithViewSize(const Size& viewSize, Node* container);

    const Size& getViewSize() const { return getContentSize(); }
    void setViewSize(const Size& size);
    Node* getContainer() const { return container_; }
    // Replaces the container (a fresh Node when null); offset goes to 0.
    void setContainer(Node* container);
    // The container's size (see the header comment).
    void setContentSize(const Size& size) override;
    Size getContainerSize() const;

    ScrollDirection getDirection() const { return direction_; }
    void setDirection(ScrollDirection d) { direction_ = d; }
    bool isBounceable() const { return bounceable_; }
    void setBounceable(bool b) { bounceable_ = b; }
    bool isClippingToBounds() const { return clipping_; }
    void setClippingToBounds(bool clip) { clipping_ = clip; }

    Vec2 getContentOffset() const;
    void setContentOffset(const Vec2& offset, bool animated = false);
    void setContentOffsetInDuration(const Vec2& offset, float seconds);
    Vec2 minContainerOffset() const;
    Vec2 maxContainerOffset() const;
    // Offset moved into the allowed range.
    Vec2 clampOffset(const Vec2& offset) const;

    bool isDragging() const { return dragging_; }
    bool isTouchMoved() const { return touchMoved_; }
    // Decelerating, bouncing back or animating.
    bool isScrolling() const { return mode_ != Motion::None; }
    void stopScrolling();

    ScrollViewDelegate* getDelegate() const { return delegate_; }
    // Not retained: the delegate must outlive the view or be reset to null.
    void setDelegate(ScrollViewDelegate* d) { delegate_ = d; }

    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return touchEnabled_; }
    void setSwallowTouches(bool swallow);

    // The view in scene coordinates.
    Rect getViewRect() const;
    bool isPointInsideView(const Vec2& worldPoint) const;
    // Inside this view and inside every enclosing scroll view's view.
    static bool isPointVisibleThroughScrollViews(const Node* node, const Vec2& worldPoint);

    // The mouse wheel. `notches`: x to the right, y away from the player
    // (up), in wheel notches; smooth-scrolling trackpads send fractions.
    // Each notch moves the content by wheelStep() along the axes the view
    // scrolls (a view that scrolls only sideways takes the vertical wheel
    // as well), stopping at the ends; it stops a fling and never moves
    // during a drag. True when the offset changed.
    bool scrollByWheel(const Vec2& notches);
    // Design units per notch: a tenth of the view's length, at least 40.
    virtual float wheelStep() const;
    // Whether the wheel can move this view along an axis of `notches`.
    bool canScrollByWheel(const Vec2& notches) const;
    // The view the wheel acts on at `worldPoint`: searched inside the
    // front-most overlay of `root` when one is open, else under `root`; the
    // front-most visible scroll view in draw order that takes touches,
    // holds the point (also through enclosing scroll views) and can move
    // along the wheel's axis. Null when there is none.
    static ScrollView* wheelTargetAt(Node* root, const Vec2& worldPoint, const Vec2& notches);
    // scrollByWheel on that view; false when there is none.
    static bool scrollWheelAt(Node* root, const Vec2& worldPoint, const Vec2& notches);

    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);

    void onEnter() override;
    void update(float dt) override;
    void visit(Renderer* renderer, const AffineTransform& parentToWorld, unsigned flags) override;

protected:
    ScrollView() = default;
    ~ScrollView() override;
    template <class T, class... A> friend T* createAndInit(A&&...);

    // After every change of the offset (the table view lays out its cells).
    virtual void onScroll();
    void moveContainer(const Vec2& offset);
    void startBounceBackIfNeeded();
    void startAnimation(const Vec2& target, float seconds);
    void endTouch(bool keepVelocity);
    // The wheel's notches as a container move, 0 on axes it does not scroll.
    Vec2 wheelMove(const Vec2& notches) const;

    enum class Motion { None, Decelerate, Animate };

    Node* container_ = nullptr;  // child
    ScrollDirection direction_ = ScrollDirection::Both;
    bool bounceable_ = true;
    bool clipping_ = true;
    ScrollViewDelegate* delegate_ = nullptr;
    EventListenerTouchOneByOne* listener_ = nullptr;
    bool touchEnabled_ = true;
    bool swallow_ = false;

    const Touch* touch_ = nullptr;  // the one being followed
    bool dragging_ = false;
    bool touchMoved_ = false;
    Vec2 touchStart_;
    double clock_ = 0.0;
    struct Sample { double time; Vec2 delta; };
    std::vector<Sample> samples_;

    Motion mode_ = Motion::None;
    Vec2 velocity_;
    Vec2 animFrom_, animTo_;
    float animTime_ = 0.f, animDuration_ = 0.f;
};

}  // namespace engine
