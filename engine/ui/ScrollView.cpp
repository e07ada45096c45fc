// ScrollView: offsets, dragging, inertia, bounce-back and the scissor.
#include "engine/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/Touch.h"
#include "engine/ui/Overlay.h"
#include "engine/ui/UiRenderer.h"

namespace engine {

namespace {
constexpr float kDecay = 4.f;            // 1/s: velocity falls to e^-4 after one second
constexpr float kDecayOutside = 20.f;    // 1/s: braking past an end
constexpr float kStopSpeed = 20.f;       // design units per second
constexpr double kVelocityWindow = 0.1;  // seconds of moves that give the release velocity

bool visibleWithParents(const Node* n) {
    for (; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}

// Front to back in draw order: later children first, a node's children
// before the node.
ScrollView* wheelTargetUnder(Node* node, const Vec2& p, const Vec2& notches) {
    if (!node->isVisible()) return nullptr;
    const auto& children = node->getChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (ScrollView* found = wheelTargetUnder(*it, p, notches)) return found;
    auto* view = dynamic_cast<ScrollView*>(node);
    if (view && view->isTouchEnabled() && view->isPointInsideView(p) &&
        ScrollView::isPointVisibleThroughScrollViews(view->getParent(), p) && view->canScrollByWheel(notches))
        return view;
    return nullptr;
}
}  // namespace

ScrollView* ScrollView::create() { return createAndInit<ScrollView>(); }

ScrollView* ScrollView::create(const Size& viewSize, Node* container) {
    ScrollView* s = new (std::nothrow) ScrollView();
    if (s && s->initWithViewSize(viewSize, container)) {
        s->autorelease();
        return s;
    }
    delete s;
    return nullptr;
}

bool ScrollView::init() { return initWithViewSize(Size(200.f, 200.f), nullptr); }

bool ScrollView::initWithViewSize(const Size& viewSize, Node* container) {
    if (!Node::init()) return false;
    Node::setContentSize(viewSize);
    setContainer(container);
    return container_ != nullptr;
}

ScrollView::~ScrollView() = default;

void ScrollView::setViewSize(const Size& size) { Node::setContentSize(size); }

void ScrollView::setContainer(Node* container) {
    if (!container) container = Node::create();
    if (!container || container == container_) return;
    if (container_) removeChild(container_, true);
    container_ = container;
    container_->setIgnoreAnchorPointForPosition(false);
    container_->setAnchorPoint(Vec2::ZERO);
    container_->setPosition(Vec2::ZERO);
    addChild(container_);
}

void ScrollView::setContentSize(const Size& size) {
    if (container_) container_->setContentSize(size);
}

Size ScrollView::getContainerSize() const { return container_ ? container_->getContentSize() : Size::ZERO; }

Vec2 ScrollView::getContentOffset() const { return container_ ? container_->getPosition() : Vec2::ZERO; }

Vec2 ScrollView::minContainerOffset() const {
    const Size view = getViewSize();
    const Size c = getContainerSize();
    const float cw = c.width * container_->getScaleX(), ch = c.height * container_->getScaleY();
    return Vec2(std::min(0.f, view.width - cw), view.height - ch);
}

Vec2 ScrollView::maxContainerOffset() const {
    const Size view = getViewSize();
    const Size c = getContainerSize();
    const float ch = c.height * container_->getScaleY();
    return Vec2(0.f, std::max(0.f, view.height - ch));
}

Vec2 ScrollView::clampOffset(const Vec2& o) const {
    const Vec2 lo = minContainerOffset(), hi = maxContainerOffset();
    return Vec2(std::clamp(o.x, lo.x, hi.x), std::clamp(o.y, lo.y, hi.y));
}

void ScrollView::setContentOffset(const Vec2& offset, bool animated) {
    if (animated) {
        startAnimation(offset, kAnimatedScrollDuration);
        return;
    }
    mode_ = Motion::None;
    moveContainer(offset);
}

void ScrollView::setContentOffsetInDuration(const Vec2& offset, float seconds) {
    if (seconds <= 0.f) setContentOffset(offset, false);
    else startAnimation(offset, seconds);
}

void ScrollView::stopScrolling() {
    mode_ = Motion::None;
    velocity_ = Vec2::ZERO;
}

void ScrollView::moveContainer(const Vec2& offset) {
    if (!container_) return;
    container_->setPosition(offset);
    // The view may be removed by what the scroll triggers.
    retain();
    onScroll();
    release();
}

void ScrollView::onScroll() {
    if (delegate_) delegate_->scrollViewDidScroll(this);
}

void ScrollView::startAnimation(const Vec2& target, float seconds) {
    animFrom_ = getContentOffset();
    animTo_ = target;
    animTime_ = 0.f;
    animDuration_ = seconds;
    velocity_ = Vec2::ZERO;
    mode_ = Motion::Animate;
}

void ScrollView::startBounceBackIfNeeded() {
    const Vec2 now = getContentOffset();
    const Vec2 target = clampOffset(now);
    if (now.fuzzyEquals(target, 0.01f)) {
        mode_ = Motion::None;
        if (now != target) moveContainer(target);
        return;
    }
    startAnimation(target, kBounceDuration);
}

// --- the mouse wheel ------------------------------------------------------------

float ScrollView::wheelStep() const {
    const Size view = getViewSize();
    const float length = direction_ == ScrollDirection::Horizontal ? view.width : view.height;
    return std::max(40.f, length / 10.f);
}

Vec2 ScrollView::wheelMove(const Vec2& notches) const {
    const float step = wheelStep();
    // Rolling up shows what is above: the container moves down (towards
    // the minimum offset, which shows the top); to the right, it moves left.
    switch (direction_) {
    case ScrollDirection::Vertical: return Vec2(0.f, -notches.y * step);
    case ScrollDirection::Horizontal: return Vec2((notches.y - notches.x) * step, 0.f);
    case ScrollDirection::Both: return Vec2(-notches.x * step, -notches.y * step);
    case ScrollDirection::None: break;
    }
    return Vec2::ZERO;
}

bool ScrollView::canScrollByWheel(const Vec2& notches) const {
    if (!container_) return false;
    const Vec2 move = wheelMove(notches);
    const Vec2 lo = minContainerOffset(), hi = maxContainerOffset();
    return (move.x != 0.f && hi.x - lo.x > 0.5f) || (move.y != 0.f && hi.y - lo.y > 0.5f);
}

bool ScrollView::scrollByWheel(const Vec2& notches) {
    if (!container_ || dragging_ || !std::isfinite(notches.x) || !std::isfinite(notches.y)) return false;
    const Vec2 move = wheelMove(notches);
    if (move == Vec2::ZERO) return false;
    // From where the content would settle (a bounce or an animation under
    // way ends there), then clamped: the wheel never pulls past an end.
    const Vec2 from = mode_ == Motion::Animate ? clampOffset(animTo_) : clampOffset(getContentOffset());
    const Vec2 to = clampOffset(from + move);
    stopScrolling();
    if (to.fuzzyEquals(getContentOffset(), 0.01f)) return false;
    moveContainer(to);
    return true;
}

ScrollView* ScrollView::wheelTargetAt(Node* root, const Vec2& worldPoint, const Vec2& notches) {
    if (!root) return nullptr;
    Node* top = overlay::frontMost(root);
    return wheelTargetUnder(top ? top : root, worldPoint, notches);
}

bool ScrollView::scrollWheelAt(Node* root, const Vec2& worldPoint, const Vec2& notches) {
    ScrollView* view = wheelTargetAt(root, worldPoint, notches);
    return view && view->scrollByWheel(notches);
}

// --- touches -------------------------------------------------------------------

void ScrollView::setTouchEnabled(bool enabled) {
    touchEnabled_ = enabled;
    if (!enabled && touch_) endTouch(false);
}

void ScrollView::setSwallowTouches(bool swallow) {
    swallow_ = swallow;
    if (listener_) listener_->setSwallowTouches(swallow);
}

Rect ScrollView::getViewRect() const {
    return getNodeToWorldTransform().applyToRect(Rect(Vec2::ZERO, getViewSize()));
}

bool ScrollView::isPointInsideView(const Vec2& worldPoint) const {
    return Rect(Vec2::ZERO, getViewSize()).containsPoint(convertToNodeSpace(worldPoint));
}

bool ScrollView::isPointVisibleThroughScrollViews(const Node* node, const Vec2& worldPoint) {
    for (const Node* n = node; n; n = n->getParent()) {
        const auto* sv = dynamic_cast<const ScrollView*>(n);
        if (sv && sv->isClippingToBounds() && !sv->isPointInsideView(worldPoint)) return false;
    }
    return true;
}

void ScrollView::onEnter() {
    Node::onEnter();
    if (!listener_) {
        listener_ = EventListenerTouchOneByOne::create();
        listener_->setSwallowTouches(swallow_);
        listener_->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
        listener_->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
        listener_->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
        listener_->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
        getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener_, this);
    }
    scheduleUpdate();
}

bool ScrollView::onTouchBegan(Touch* touch, Event*) {
    if (!touchEnabled_ || touch_ || !visibleWithParents(this)) return false;
    const Vec2 p = touch->getLocation();
    if (!isPointInsideView(p) || !isPointVisibleThroughScrollViews(getParent(), p)) return false;
    touch_ = touch;
    dragging_ = true;
    touchMoved_ = false;
    touchStart_ = p;
    samples_.clear();
    // A finger on a moving list stops it where it is.
    if (mode_ == Motion::Decelerate) stopScrolling();
    return true;
}

void ScrollView::onTouchMoved(Touch* touch, Event*) {
    if (touch != touch_ || direction_ == ScrollDirection::None) return;
    if (!touchMoved_) {
        if (touch->getLocation().distance(touchStart_) < kMoveThreshold) return;
        touchMoved_ = true;
        mode_ = Motion::None;  // a drag takes over from a bounce or an animation
    }
    Vec2 delta = convertToNodeSpace(touch->getLocation()) - convertToNodeSpace(touch->getPreviousLocation());
    if (direction_ == ScrollDirection::Horizontal) delta.y = 0.f;
    if (direction_ == ScrollDirection::Vertical) delta.x = 0.f;
    samples_.push_back({clock_, delta});
    while (samples_.size() > 1 && samples_.front().time < clock_ - kVelocityWindow) samples_.erase(samples_.begin());

    const Vec2 old = getContentOffset();
    Vec2 next = old + delta;
    const Vec2 clamped = clampOffset(next);
    if (bounceable_) {
        // Past an end the content follows the finger at half speed.
        if (clamped.x != next.x) next.x = old.x + delta.x * 0.5f;
        if (clamped.y != next.y) next.y = old.y + delta.y * 0.5f;
    } else {
        next = clamped;
    }
    moveContainer(next);
}

void ScrollView::onTouchEnded(Touch* touch, Event*) {
    if (touch != touch_) return;
    endTouch(true);
}

void ScrollView::onTouchCancelled(Touch* touch, Event*) {
    if (touch != touch_) return;
    endTouch(false);
}

void ScrollView::endTouch(bool keepVelocity) {
    touch_ = nullptr;
    dragging_ = false;
    velocity_ = Vec2::ZERO;
    if (keepVelocity && touchMoved_ && !samples_.empty()) {
        Vec2 sum;
        for (const Sample& s : samples_) sum += s.delta;
        // Moves of one frame share a time stamp, so the span counts one frame more.
        const double span = (clock_ - samples_.front().time) + 1.0 / 60.0;
        velocity_ = sum / float(span);
    }
    samples_.clear();
    if (velocity_.length() > kStopSpeed) mode_ = Motion::Decelerate;
    else startBounceBackIfNeeded();
}

void ScrollView::update(float dt) {
    clock_ += dt;
    if (dragging_ || dt <= 0.f) return;
    if (mode_ == Motion::Animate) {
        animTime_ += dt;
        const float t = animDuration_ > 0.f ? std::min(1.f, animTime_ / animDuration_) : 1.f;
        const float e = 1.f - (1.f - t) * (1.f - t);  // ease out
        const bool done = t >= 1.f;
        if (done) mode_ = Motion::None;
        moveContainer(done ? animTo_ : animFrom_ + (animTo_ - animFrom_) * e);
        return;
    }
    if (mode_ != Motion::Decelerate) return;
    Vec2 next = getContentOffset() + velocity_ * dt;
    const Vec2 clamped = clampOffset(next);
    const bool outside = clamped != next;
    if (outside && !bounceable_) {
        if (clamped.x != next.x) velocity_.x = 0.f;
        if (clamped.y != next.y) velocity_.y = 0.f;
        next = clamped;
    }
    velocity_ = velocity_ * std::exp(-(outside ? kDecayOutside : kDecay) * dt);
    moveContainer(next);
    if (velocity_.length() < kStopSpeed) {
        velocity_ = Vec2::ZERO;
        mode_ = Motion::None;
        startBounceBackIfNeeded();
    }
}

void ScrollView::visit(Renderer* renderer, const AffineTransform& parentToWorld, unsigned flags) {
    UiRenderer* r = asUiRenderer(renderer);
    if (!isVisible()) return;
    if (!r || !clipping_) {
        Node::visit(renderer, parentToWorld, flags);
        return;
    }
    const AffineTransform world = parentToWorld * getNodeToParentTransform();
    r->pushScissor(world.applyToRect(Rect(Vec2::ZERO, getViewSize())));
    Node::visit(renderer, parentToWorld, flags);
    r->popScissor();
}

}  // namespace engine
