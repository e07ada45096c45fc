// TableView: a scroll view of equal-width rows (vertical) or equal-height
// columns (horizontal) whose cells the data source makes on demand. Only the
// cells that overlap the view exist in the container; cells that scroll out
// are removed and kept in a reuse queue, and dequeueCell() hands them back
// to the data source, so a list of any length costs only the visible rows.
//
// Vertical fill order TopDown puts cell 0 at the top of the content
// (BottomUp, the default, at the bottom). reloadData() asks the data source again for the
// count, the sizes and every visible cell (all used cells go to the queue
// first). When the content length changes (or the fill order does), the
// offset goes back to the start (cell 0 in view); otherwise it stays,
// clamped into the range.
// A touch that begins and ends on one cell without dragging (see
// ScrollView::kMoveThreshold) calls tableCellTouched; tableCellHighlight /
// tableCellUnhighlight bracket the press.
// The data source and delegate are not retained (they are normally the
// popup or scene that owns the table).
// Depends on ScrollView.
#pragma once

#include <sys/types.h>

#include <vector>

#include "engine/ui/ScrollView.h"

namespace engine {

class TableView;

class TableViewCell : public Node {
public:
    static TableViewCell* create();
    bool init() override { return true; }
    ssize_t getIdx() const { return idx_; }
    void setIdx(ssize_t idx) { idx_ = idx; }
    // Called when the cell goes into the reuse queue.
    virtual void reset() { idx_ = -1; }

protected:
    TableViewCell() = default;
    template <class T, class... A> friend T* createAndInit(A&&...);
    ssize_t idx_ = -1;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    // Size of every cell, unless tableCellSizeForIndex is overridden.
    virtual Size cellSizeForTable(TableView* table) { return Size::ZERO; }
    virtual Size tableCellSizeForIndex(TableView* table, ssize_t idx) { return cellSizeForTable(table); }
    // A filled cell: a dequeued one or a new one (autoreleased).
    virtual TableViewCell* tableCellAtIndex(TableView* table, ssize_t idx) = 0;
    virtual ssize_t numberOfCellsInTableView(TableView* table) = 0;
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual void tableCellTouched(TableView* table, TableViewCell* cell) {}
    virtual void tableCellHighlight(TableView* table, TableViewCell* cell) {}
    virtual void tableCellUnhighlight(TableView* table, TableViewCell* cell) {}
    virtual void tableCellWillRecycle(TableView* table, TableViewCell* cell) {}
};

class TableView : public ScrollView {
public:
    enum class VerticalFillOrder { TopDown, BottomUp };

    static TableView* create(TableViewDataSource* source, const Size& viewSize);
    bool initWithViewSize(const Size& viewSize, Node* container = nullptr);

    TableViewDataSource* getDataSource() const { return dataSource_; }
    void setDataSource(TableViewDataSource* s) { dataSource_ = s; }
    TableViewDelegate* getTableDelegate() const { return tableDelegate_; }
    // Also the scroll delegate.
    void setDelegate(TableViewDelegate* d);

    VerticalFillOrder getVerticalFillOrder() const { return fillOrder_; }
    // Reloads when it changes.
    void setVerticalFillOrder(VerticalFillOrder order);

    void reloadData();
    // A cell that exists now (visible), or null.
    TableViewCell* cellAtIndex(ssize_t idx) const;
    // Asks the data source again for this cell if it is visible.
    void updateCellAtIndex(ssize_t idx);
    // A cell from the reuse queue (autoreleased), or null.
    TableViewCell* dequeueCell();

    // Position of cell idx in the container (its lower-left corner).
    Vec2 offsetFromIndex(ssize_t idx) const;
    // The cell under a container-space point, or -1.
    ssize_t indexFromOffset(const Vec2& containerPoint) const;
    size_t getUsedCellCount() const { return used_.size(); }
    size_t getFreeCellCount() const { return free_.size(); }
    ssize_t getCellCount() const { return count_; }

    // One wheel notch moves one row (the rows' average length).
    float wheelStep() const override;

    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

protected:
    TableView() = default;
    ~TableView() override;
    template <class T, class... A> friend T* createAndInit(A&&...);

    void onScroll() override;
    void updateContentSize();
    void layoutCells();
    void recycle(TableViewCell* cell);
    // [first, last] visible, or first > last when none.
    void visibleRange(ssize_t& first, ssize_t& last) const;
    float axisLength() const;
    bool vertical() const { return direction_ != ScrollDirection::Horizontal; }
    void releaseTouchedCell(bool unhighlight);

    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* tableDelegate_ = nullptr;
    VerticalFillOrder fillOrder_ = VerticalFillOrder::BottomUp;
    ssize_t count_ = 0;
    std::vector<float> positions_;       // count_ + 1 running sums along the axis
    std::vector<Size> sizes_;
    std::vector<TableViewCell*> used_;   // sorted by idx; children of the container
    std::vector<TableViewCell*> free_;   // retained, not in the tree
    TableViewCell* touchedCell_ = nullptr;  // retained while pressed
    bool layingOut_ = false;
    bool forceStart_ = false;
};

}  // namespace engine
