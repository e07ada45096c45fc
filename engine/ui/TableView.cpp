// TableView: cell positions, the visible range, reuse and cell touches.
#include "engine/ui/TableView.h"

#include <algorithm>

#include "engine/core/Touch.h"

namespace engine {

namespace {
constexpr size_t kMaxFreeCells = 64;  // reuse queue bound for sources that never dequeue
}

TableViewCell* TableViewCell::create() { return createAndInit<TableViewCell>(); }

TableView* TableView::create(TableViewDataSource* source, const Size& viewSize) {
    TableView* t = new (std::nothrow) TableView();
    if (t && t->initWithViewSize(viewSize, nullptr)) {
        t->dataSource_ = source;
        t->reloadData();
        t->autorelease();
        return t;
    }
    delete t;
    return nullptr;
}

bool TableView::initWithViewSize(const Size& viewSize, Node* container) {
    if (!ScrollView::initWithViewSize(viewSize, container)) return false;
    direction_ = ScrollDirection::Vertical;
    return true;
}

TableView::~TableView() {
    for (TableViewCell* c : free_) c->release();
    free_.clear();
    if (touchedCell_) touchedCell_->release();
}

void TableView::setDelegate(TableViewDelegate* d) {
    tableDelegate_ = d;
    ScrollView::setDelegate(d);
}

void TableView::setVerticalFillOrder(VerticalFillOrder order) {
    if (order == fillOrder_) return;
    fillOrder_ = order;
    forceStart_ = true;  // the same length in the other order still starts at cell 0
    reloadData();
}

float TableView::axisLength() const { return positions_.empty() ? 0.f : positions_.back(); }

float TableView::wheelStep() const {
    if (count_ <= 0 || axisLength() <= 0.f) return ScrollView::wheelStep();
    return axisLength() / static_cast<float>(count_);
}

void TableView::recycle(TableViewCell* cell) {
    if (tableDelegate_) tableDelegate_->tableCellWillRecycle(this, cell);
    cell->retain();
    cell->removeFromParentAndCleanup(true);
    cell->reset();
    if (free_.size() < kMaxFreeCells) free_.push_back(cell);
    else cell->release();
}

void TableView::reloadData() {
    std::vector<TableViewCell*> used = std::move(used_);
    used_.clear();
    for (TableViewCell* c : used) recycle(c);

    count_ = dataSource_ ? std::max<ssize_t>(0, dataSource_->numberOfCellsInTableView(this)) : 0;
    sizes_.assign(size_t(count_), Size::ZERO);
    positions_.assign(size_t(count_) + 1, 0.f);
    for (ssize_t i = 0; i < count_; ++i) {
        const Size s = dataSource_->tableCellSizeForIndex(this, i);
        sizes_[size_t(i)] = s;
        positions_[size_t(i) + 1] = positions_[size_t(i)] + std::max(0.f, vertical() ? s.height : s.width);
    }
    updateContentSize();
}

void TableView::updateContentSize() {
    const Size view = getViewSize();
    const float length = axisLength();
    const Size size = vertical() ? Size(view.width, length) : Size(length, view.height);
    const bool changed = size != getContainerSize() || forceStart_;
    forceStart_ = false;
    ScrollView::setContentSize(size);
    stopScrolling();
    Vec2 offset = getContentOffset();
    if (changed) {
        // A new length starts at cell 0.
        if (!vertical()) offset = Vec2(maxContainerOffset().x, 0.f);
        else offset = Vec2(0.f, fillOrder_ == VerticalFillOrder::TopDown ? minContainerOffset().y
                                                                          : maxContainerOffset().y);
    }
    moveContainer(clampOffset(offset));  // lays out the cells
}

Vec2 TableView::offsetFromIndex(ssize_t idx) const {
    if (idx < 0 || idx >= count_) return Vec2::ZERO;
    if (!vertical()) return Vec2(positions_[size_t(idx)], 0.f);
    if (fillOrder_ == VerticalFillOrder::TopDown) return Vec2(0.f, axisLength() - positions_[size_t(idx) + 1]);
    return Vec2(0.f, positions_[size_t(idx)]);
}

ssize_t TableView::indexFromOffset(const Vec2& p) const {
    if (count_ == 0) return -1;
    float s = vertical() ? p.y : p.x;
    if (vertical() && fillOrder_ == VerticalFillOrder::TopDown) s = axisLength() - s;
    if (s < 0.f || s >= axisLength()) return -1;
    const auto it = std::upper_bound(positions_.begin(), positions_.end(), s);
    const ssize_t idx = ssize_t(it - positions_.begin()) - 1;
    return (idx >= 0 && idx < count_) ? idx : -1;
}

void TableView::visibleRange(ssize_t& first, ssize_t& last) const {
    first = 0;
    last = -1;
    if (count_ == 0 || !container_) return;
    const Vec2 off = getContentOffset();
    const Size view = getViewSize();
    float lo, hi;  // the view along the axis, in container units
    if (vertical()) {
        const float sy = container_->getScaleY() != 0.f ? container_->getScaleY() : 1.f;
        const float y0 = -off.y / sy, y1 = (-off.y + view.height) / sy;
        if (fillOrder_ == VerticalFillOrder::TopDown) {
            lo = axisLength() - y1;
            hi = axisLength() - y0;
        } else {
            lo = y0;
            hi = y1;
        }
    } else {
        const float sx = container_->getScaleX() != 0.f ? container_->getScaleX() : 1.f;
        lo = -off.x / sx;
        hi = (-off.x + view.width) / sx;
    }
    if (hi <= 0.f || lo >= axisLength()) return;
    first = std::max<ssize_t>(0, ssize_t(std::upper_bound(positions_.begin(), positions_.end(), lo) -
                                         positions_.begin()) - 1);
    last = std::min<ssize_t>(count_ - 1, ssize_t(std::lower_bound(positions_.begin(), positions_.end(), hi) -
                                                positions_.begin()) - 1);
}

void TableView::layoutCells() {
    if (layingOut_ || !dataSource_) return;
    layingOut_ = true;
    retain();  // the data source may drop the table from its parent
    ssize_t first, last;
    visibleRange(first, last);

    std::vector<TableViewCell*> keep;
    std::vector<TableViewCell*> gone;
    for (TableViewCell* c : used_) (c->getIdx() < first || c->getIdx() > last ? gone : keep).push_back(c);
    used_ = keep;
    for (TableViewCell* c : gone) recycle(c);

    for (ssize_t idx = first; idx <= last; ++idx) {
        if (cellAtIndex(idx)) continue;
        TableViewCell* cell = dataSource_->tableCellAtIndex(this, idx);
        // A source that answers null, or a cell already showing another row, fills nothing.
        if (!cell || std::find(used_.begin(), used_.end(), cell) != used_.end()) continue;
        cell->retain();
        // A source that hands back a queued cell without dequeueCell.
        auto inFree = std::find(free_.begin(), free_.end(), cell);
        if (inFree != free_.end()) {
            free_.erase(inFree);
            cell->release();
        }
        cell->setIdx(idx);
        cell->setAnchorPoint(Vec2::ZERO);
        cell->setPosition(offsetFromIndex(idx));
        if (cell->getParent() != container_) {
            if (cell->getParent()) cell->removeFromParentAndCleanup(false);
            container_->addChild(cell);
        }
        cell->release();
        used_.insert(std::upper_bound(used_.begin(), used_.end(), cell,
                                      [](const TableViewCell* a, const TableViewCell* b) {
                                          return a->getIdx() < b->getIdx();
                                      }),
                     cell);
    }
    layingOut_ = false;
    release();
}

void TableView::onScroll() {
    layoutCells();
    ScrollView::onScroll();
}

TableViewCell* TableView::cellAtIndex(ssize_t idx) const {
    auto it = std::lower_bound(used_.begin(), used_.end(), idx,
                               [](const TableViewCell* c, ssize_t i) { return c->getIdx() < i; });
    return (it != used_.end() && (*it)->getIdx() == idx) ? *it : nullptr;
}

void TableView::updateCellAtIndex(ssize_t idx) {
    TableViewCell* cell = cellAtIndex(idx);
    if (!cell) return;
    used_.erase(std::find(used_.begin(), used_.end(), cell));
    recycle(cell);
    layoutCells();
}

TableViewCell* TableView::dequeueCell() {
    if (free_.empty()) return nullptr;
    TableViewCell* cell = free_.back();
    free_.pop_back();
    cell->autorelease();  // the queue's reference goes to the pool
    return cell;
}

// --- touches -------------------------------------------------------------------

void TableView::releaseTouchedCell(bool unhighlight) {
    TableViewCell* cell = touchedCell_;
    if (!cell) return;
    touchedCell_ = nullptr;
    if (unhighlight && tableDelegate_) tableDelegate_->tableCellUnhighlight(this, cell);
    cell->release();
}

bool TableView::onTouchBegan(Touch* touch, Event* event) {
    if (!ScrollView::onTouchBegan(touch, event)) return false;
    releaseTouchedCell(true);
    const ssize_t idx = indexFromOffset(container_->convertToNodeSpace(touch->getLocation()));
    if (TableViewCell* cell = cellAtIndex(idx)) {
        cell->retain();
        touchedCell_ = cell;
        if (tableDelegate_) tableDelegate_->tableCellHighlight(this, cell);
    }
    return true;
}

void TableView::onTouchMoved(Touch* touch, Event* event) {
    ScrollView::onTouchMoved(touch, event);
    if (touchedCell_ && isTouchMoved()) releaseTouchedCell(true);
}

void TableView::onTouchEnded(Touch* touch, Event* event) {
    if (touch != touch_) return;
    const bool moved = isTouchMoved();
    ScrollView::onTouchEnded(touch, event);
    TableViewCell* cell = touchedCell_;
    if (!cell) return;
    touchedCell_ = nullptr;
    retain();
    TableViewDelegate* d = tableDelegate_;
    if (d) d->tableCellUnhighlight(this, cell);
    // Still on screen and still under the finger: a tap on that cell.
    const bool sameCell = cell->getParent() == container_ &&
                          indexFromOffset(container_->convertToNodeSpace(touch->getLocation())) == cell->getIdx();
    if (d && !moved && sameCell) d->tableCellTouched(this, cell);
    cell->release();
    release();
}

void TableView::onTouchCancelled(Touch* touch, Event* event) {
    if (touch != touch_) return;
    ScrollView::onTouchCancelled(touch, event);
    releaseTouchedCell(true);
}

}  // namespace engine
