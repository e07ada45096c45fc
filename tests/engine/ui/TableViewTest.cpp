// TableView with a long list: only visible cells exist, scrolling reuses
// them, cell positions for both fill orders, offset ranges and clamping,
// drags with inertia and bounce-back, and cell taps versus drags.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "UiTestSupport.h"
#include "engine/ui/Overlay.h"
#include "engine/ui/TableView.h"

namespace engine {
namespace {

class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    explicit Rows(ssize_t n, float h = 180.f) : count(n), height(h) {}
    Size cellSizeForTable(TableView* table) override { return Size(table->getViewSize().width, height); }
    ssize_t numberOfCellsInTableView(TableView*) override { return count; }
    TableViewCell* tableCellAtIndex(TableView* table, ssize_t idx) override {
        TableViewCell* cell = table->dequeueCell();
        if (!cell) {
            cell = TableViewCell::create();
            ++created;
        } else {
            ++reused;
        }
        asked.push_back(idx);
        return cell;
    }
    void tableCellTouched(TableView*, TableViewCell* cell) override { touched.push_back(cell->getIdx()); }
    void tableCellHighlight(TableView*, TableViewCell* cell) override { ++highlights; }
    void tableCellUnhighlight(TableView*, TableViewCell* cell) override { ++unhighlights; }

    ssize_t count;
    float height;
    int created = 0, reused = 0, highlights = 0, unhighlights = 0;
    std::vector<ssize_t> asked, touched;
};

class TableViewTest : public test::UiTest {
protected:
    TableView* make(Rows& rows, const Size& view = Size(600, 1000)) {
        TableView* t = TableView::create(&rows, view);
        t->setDelegate(&rows);
        t->setVerticalFillOrder(TableView::VerticalFillOrder::TopDown);
        t->setPosition(84, 100);
        scene->addChild(t);
        return t;
    }
    static std::set<ssize_t> visibleIndices(TableView* t) {
        std::set<ssize_t> s;
        for (Node* n : t->getContainer()->getChildren()) s.insert(static_cast<TableViewCell*>(n)->getIdx());
        return s;
    }
};

TEST_F(TableViewTest, ALongListCreatesOnlyTheVisibleRows) {
    Rows rows(1538);
    TableView* t = make(rows);
    // 1000 / 180 = 5.6: six rows overlap the view at the top.
    EXPECT_EQ(visibleIndices(t), (std::set<ssize_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(t->getContainerSize(), Size(600, 1538 * 180.f));
    EXPECT_LE(rows.created, 12);

    // Scroll through the whole list a screen at a time.
    const Vec2 lo = t->minContainerOffset(), hi = t->maxContainerOffset();
    for (float y = lo.y; y <= hi.y; y += 900.f) {
        t->setContentOffset(Vec2(0, y));
        EXPECT_LE(t->getUsedCellCount(), 7u);
    }
    t->setContentOffset(hi);
    EXPECT_EQ(visibleIndices(t), (std::set<ssize_t>{1532, 1533, 1534, 1535, 1536, 1537}));
    EXPECT_LE(rows.created, 14);  // the same few cells went round
    EXPECT_GT(rows.reused, 1500);
}

TEST_F(TableViewTest, TopDownPutsRowZeroAtTheTopAndBottomUpAtTheBottom) {
    Rows rows(10);
    TableView* t = make(rows);
    EXPECT_EQ(t->offsetFromIndex(0), Vec2(0, 1620));
    EXPECT_EQ(t->offsetFromIndex(9), Vec2(0, 0));
    EXPECT_EQ(t->getContentOffset(), Vec2(0, -800));  // shows the top
    EXPECT_EQ(t->cellAtIndex(0)->getPosition(), Vec2(0, 1620));
    EXPECT_EQ(t->indexFromOffset(Vec2(10, 1700)), 0);
    EXPECT_EQ(t->indexFromOffset(Vec2(10, 5)), 9);
    EXPECT_EQ(t->indexFromOffset(Vec2(10, 1800)), 0);  // the top edge belongs to row 0
    EXPECT_EQ(t->indexFromOffset(Vec2(10, 1801)), -1);
    EXPECT_EQ(t->indexFromOffset(Vec2(10, -1)), -1);

    t->setVerticalFillOrder(TableView::VerticalFillOrder::BottomUp);
    EXPECT_EQ(t->offsetFromIndex(0), Vec2(0, 0));
    EXPECT_EQ(t->indexFromOffset(Vec2(10, 5)), 0);
}

struct CentreCase {
    int current;
    float expectedOffset;
};

TEST_F(TableViewTest, CentringTheCurrentRowIsClampedToTheRange) {
    // target = rowHeight x (c - rowCount + 0.5) + viewHeight / 2, clamped.
    Rows rows(10);
    TableView* t = make(rows);
    EXPECT_EQ(t->minContainerOffset(), Vec2(0, -800));
    EXPECT_EQ(t->maxContainerOffset(), Vec2(0, 0));
    for (const CentreCase& c : {CentreCase{9, 0.f}, CentreCase{5, -310.f}, CentreCase{0, -800.f}}) {
        SCOPED_TRACE(c.current);
        const float target = 180.f * (c.current - 10 + 0.5f) + 500.f;
        t->setContentOffset(t->clampOffset(Vec2(0, target)));
        EXPECT_FLOAT_EQ(t->getContentOffset().y, c.expectedOffset);
    }
    // Row 5 centred: its middle sits in the middle of the view.
    t->setContentOffset(Vec2(0, -310));
    TableViewCell* five = t->cellAtIndex(5);
    ASSERT_NE(five, nullptr);
    EXPECT_FLOAT_EQ(five->getPositionY() + 90.f + t->getContentOffset().y, 500.f);
}

TEST_F(TableViewTest, ShortListsSitAtTheTopWithASingleAllowedOffset) {
    Rows rows(3);
    TableView* t = make(rows);
    EXPECT_EQ(t->minContainerOffset(), t->maxContainerOffset());
    EXPECT_EQ(t->getContentOffset(), Vec2(0, 1000 - 540));
    EXPECT_EQ(t->clampOffset(Vec2(0, -5000)), Vec2(0, 460));
    EXPECT_EQ(visibleIndices(t).size(), 3u);
    // Row 0 at the top edge of the view.
    EXPECT_FLOAT_EQ(t->cellAtIndex(0)->getPositionY() + 180.f + t->getContentOffset().y, 1000.f);
}

TEST_F(TableViewTest, ReloadKeepsTheOffsetWhenTheLengthStaysAndRefillsEveryRow) {
    Rows rows(20);
    TableView* t = make(rows);
    t->setContentOffset(Vec2(0, -1000));
    const Vec2 before = t->getContentOffset();
    rows.asked.clear();
    t->reloadData();
    EXPECT_EQ(t->getContentOffset(), before);
    EXPECT_EQ(rows.asked.size(), t->getUsedCellCount());

    rows.count = 0;
    t->reloadData();
    EXPECT_EQ(t->getUsedCellCount(), 0u);
    EXPECT_EQ(t->getContainer()->getChildrenCount(), 0u);
}

TEST_F(TableViewTest, TapOnARowTouchesItAndADragDoesNot) {
    Rows rows(30);
    TableView* t = make(rows);  // view covers scene x 84..684, y 100..1100
    // Row 0 spans view y 820..1000, i.e. scene y 920..1100.
    ASSERT_TRUE(harness->touchBegan(300, 1000));
    EXPECT_EQ(rows.highlights, 1);
    harness->touchEnded(302, 998);
    EXPECT_EQ(rows.touched, std::vector<ssize_t>{0});
    EXPECT_EQ(rows.unhighlights, 1);

    harness->drag({{300, 500}, {300, 520}, {300, 560}, {300, 600}});
    EXPECT_EQ(rows.touched.size(), 1u);  // still only the tap
    EXPECT_EQ(rows.unhighlights, 2);
    EXPECT_FALSE(harness->touchBegan(50, 500));  // outside the view
    harness->touchEnded(50, 500);
    (void)t;
}

TEST_F(TableViewTest, AFlingKeepsMovingThenStopsInsideTheRange) {
    Rows rows(200);
    TableView* t = make(rows);
    const float start = t->getContentOffset().y;
    harness->touchBegan(300, 300);
    float y = 300;
    for (int i = 0; i < 5; ++i) {
        y += 40;
        harness->touchMoved(300, y);
        harness->step();
    }
    harness->touchEnded(300, y);
    const float released = t->getContentOffset().y;
    EXPECT_GT(released, start);
    harness->step();
    EXPECT_GT(t->getContentOffset().y, released);  // inertia
    harness->advance(3.f);
    EXPECT_FALSE(t->isScrolling());
    const float settled = t->getContentOffset().y;
    EXPECT_GT(settled, released + 100.f);
    EXPECT_EQ(t->clampOffset(t->getContentOffset()), t->getContentOffset());
    harness->advance(0.5f);
    EXPECT_EQ(t->getContentOffset().y, settled);
}

TEST_F(TableViewTest, DraggingPastTheTopBouncesBack) {
    Rows rows(20);
    TableView* t = make(rows);
    const Vec2 top = t->getContentOffset();
    ASSERT_EQ(top, t->minContainerOffset());
    harness->touchBegan(300, 800);
    harness->touchMoved(300, 790);
    harness->touchMoved(300, 600);  // pulls the content down, past the top
    EXPECT_LT(t->getContentOffset().y, top.y);
    EXPECT_GT(t->getContentOffset().y, top.y - 200.f);  // half speed past the end
    harness->advance(0.2f);
    harness->touchEnded(300, 600);
    harness->advance(1.f);
    EXPECT_NEAR(t->getContentOffset().y, top.y, 0.01f);

    t->setBounceable(false);
    harness->touchBegan(300, 800);
    harness->touchMoved(300, 790);
    harness->touchMoved(300, 600);
    EXPECT_EQ(t->getContentOffset(), top);
    harness->touchEnded(300, 600);
}

TEST_F(TableViewTest, AnimatedOffsetArrivesExactly) {
    Rows rows(50);
    TableView* t = make(rows);
    t->setContentOffset(Vec2(0, -2000), true);
    harness->step();
    EXPECT_TRUE(t->isScrolling());
    EXPECT_NE(t->getContentOffset().y, -2000.f);
    harness->advance(0.2f);
    EXPECT_EQ(t->getContentOffset(), Vec2(0, -2000));
    EXPECT_NE(t->cellAtIndex(visibleIndices(t).empty() ? -1 : *visibleIndices(t).begin()), nullptr);
}

TEST_F(TableViewTest, RemovingTheTableFromItsOwnDelegateIsSafe) {
    class Remover : public Rows {
    public:
        using Rows::Rows;
        void tableCellTouched(TableView* table, TableViewCell* cell) override {
            Rows::tableCellTouched(table, cell);
            table->removeFromParent();
        }
    } rows(5);
    TableView* t = make(rows);
    WeakRef<TableView> weak = t;
    ASSERT_TRUE(harness->tap(300, 1000));
    EXPECT_EQ(rows.touched.size(), 1u);
    harness->step();
    EXPECT_EQ(weak.get(), nullptr);
}

TEST_F(TableViewTest, ASourceAnsweringNullOrOneCellForEveryRowIsSurvived) {
    class Odd : public TableViewDataSource {
    public:
        Size cellSizeForTable(TableView*) override { return Size(100, 100); }
        ssize_t numberOfCellsInTableView(TableView*) override { return 50; }
        TableViewCell* tableCellAtIndex(TableView*, ssize_t idx) override {
            if (idx % 2) return nullptr;
            if (!shared) {
                shared = TableViewCell::create();
                shared->retain();
            }
            return shared;
        }
        ~Odd() override {
            if (shared) shared->release();
        }
        TableViewCell* shared = nullptr;
    } odd;
    TableView* t = TableView::create(&odd, Size(100, 450));
    scene->addChild(t);
    EXPECT_EQ(t->getUsedCellCount(), 1u);  // one cell cannot show two rows
    t->setContentOffset(Vec2(0, -2000));
    t->setContentOffset(Vec2(0, -4000));
    EXPECT_EQ(t->getUsedCellCount(), 1u);
    EXPECT_EQ(t->getContainer()->getChildrenCount(), 1u);
    t->removeFromParent();
    harness->step();
}

TEST_F(TableViewTest, HorizontalTablesLayCellsLeftToRightAndIgnoreVerticalDrags) {
    class Columns : public Rows {
    public:
        using Rows::Rows;
        Size cellSizeForTable(TableView*) override { return Size(100, 200); }
    } cols(30);
    TableView* t = TableView::create(&cols, Size(450, 200));
    t->setDirection(ScrollDirection::Horizontal);
    t->reloadData();
    t->setPosition(0, 200);
    scene->addChild(t);
    EXPECT_EQ(t->getContainerSize(), Size(3000, 200));
    EXPECT_EQ(t->getContentOffset(), Vec2(0, 0));
    EXPECT_EQ(visibleIndices(t), (std::set<ssize_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(t->offsetFromIndex(3), Vec2(300, 0));

    struct Watch : ScrollViewDelegate {
        int calls = 0;
        void scrollViewDidScroll(ScrollView*) override { ++calls; }
    } watch;
    t->ScrollView::setDelegate(&watch);
    harness->touchBegan(300, 300);
    harness->touchMoved(300, 250);
    harness->touchMoved(300, 150);
    EXPECT_EQ(t->getContentOffset(), Vec2(0, 0));  // vertical motion does not scroll
    harness->touchMoved(200, 150);
    harness->touchEnded(200, 150);
    EXPECT_FLOAT_EQ(t->getContentOffset().x, -100.f);
    EXPECT_GT(watch.calls, 0);
    t->ScrollView::setDelegate(nullptr);
    harness->advance(2.f);
}

// The mouse wheel: one notch is one row, on the list under the pointer only,
// stopping at the ends; a list under an open overlay stays.
TEST_F(TableViewTest, TheWheelScrollsTheListUnderThePointerOneRowPerNotch) {
    Rows leftRows(40, 100.f), rightRows(40, 100.f);
    TableView* left = make(leftRows, Size(300, 1000));
    TableView* right = make(rightRows, Size(300, 1000));
    right->setPosition(500, 100);
    const float top = left->minContainerOffset().y;
    ASSERT_FLOAT_EQ(left->getContentOffset().y, top);
    ASSERT_FLOAT_EQ(left->wheelStep(), 100.f);

    const Vec2 inLeft(150, 600), inRight(650, 600), between(440, 600);
    EXPECT_EQ(ScrollView::wheelTargetAt(scene, inLeft, Vec2(0, -1)), left);
    EXPECT_EQ(ScrollView::wheelTargetAt(scene, inRight, Vec2(0, -1)), right);
    EXPECT_EQ(ScrollView::wheelTargetAt(scene, between, Vec2(0, -1)), nullptr);

    // Rolled towards the player (down): the rows move up by one each notch.
    EXPECT_TRUE(ScrollView::scrollWheelAt(scene, inLeft, Vec2(0, -1)));
    EXPECT_FLOAT_EQ(left->getContentOffset().y, top + 100.f);
    EXPECT_TRUE(ScrollView::scrollWheelAt(scene, inLeft, Vec2(0, -2)));
    EXPECT_FLOAT_EQ(left->getContentOffset().y, top + 300.f);
    EXPECT_FLOAT_EQ(right->getContentOffset().y, right->minContainerOffset().y);
    EXPECT_FALSE(ScrollView::scrollWheelAt(scene, between, Vec2(0, -1)));
    // Back up by one.
    EXPECT_TRUE(ScrollView::scrollWheelAt(scene, inLeft, Vec2(0, 1)));
    EXPECT_FLOAT_EQ(left->getContentOffset().y, top + 200.f);
    // The rows follow: row 2 is now the first one laid out at the top.
    EXPECT_EQ(*visibleIndices(left).begin(), 2);
}

TEST_F(TableViewTest, WheelScrollingStopsAtBothEndsAndAddsUpTrackpadFractions) {
    Rows rows(40, 100.f);
    TableView* t = make(rows);
    const float top = t->minContainerOffset().y, bottom = t->maxContainerOffset().y;
    const Vec2 at(300, 600);
    struct Case { float notches; float expected; bool moved; };
    const Case cases[] = {
        {1.f, top, false},            // already at the top: nothing
        {-0.25f, top + 25.f, true},   // a trackpad's fractions add up
        {-0.25f, top + 50.f, true},
        {-0.5f, top + 100.f, true},
        {-1000.f, bottom, true},      // a huge roll stops at the bottom
        {-1.f, bottom, false},
        {1000.f, top, true},
        {std::nanf(""), top, false},  // a broken delta is ignored
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScrollView::scrollWheelAt(scene, at, Vec2(0, c.notches)), c.moved) << c.notches;
        EXPECT_FLOAT_EQ(t->getContentOffset().y, c.expected) << c.notches;
    }
    // A drag past the top bounces; the wheel during the bounce starts from
    // where the bounce ends, and never goes past the end itself.
    harness->touchBegan(300, 800);
    harness->touchMoved(300, 790);
    harness->touchMoved(300, 600);
    const float pulled = t->getContentOffset().y;
    ASSERT_LT(pulled, top);
    EXPECT_FALSE(ScrollView::scrollWheelAt(scene, at, Vec2(0, -1)));  // not while dragging
    EXPECT_FLOAT_EQ(t->getContentOffset().y, pulled);
    harness->advance(0.2f);
    harness->touchEnded(300, 600);
    harness->step();
    ASSERT_LT(t->getContentOffset().y, top);
    EXPECT_TRUE(ScrollView::scrollWheelAt(scene, at, Vec2(0, -1)));
    EXPECT_FLOAT_EQ(t->getContentOffset().y, top + 100.f);
    harness->advance(1.f);
    EXPECT_FLOAT_EQ(t->getContentOffset().y, top + 100.f);
}

TEST_F(TableViewTest, TheWheelSkipsListsBehindAnOverlayAndListsThatCannotMove) {
    Rows rows(40, 100.f), shortRows(3, 100.f), popupRows(40, 100.f);
    TableView* back = make(rows);
    const float top = back->minContainerOffset().y;
    const Vec2 at(300, 600);
    // A short list in front holds the point but has nowhere to go: the
    // long one behind it moves.
    TableView* shortList = make(shortRows, Size(600, 800));
    EXPECT_FALSE(shortList->canScrollByWheel(Vec2(0, -1)));
    EXPECT_EQ(ScrollView::wheelTargetAt(scene, at, Vec2(0, -1)), back);
    // A sideways wheel does not move a vertical list.
    EXPECT_EQ(ScrollView::wheelTargetAt(scene, at, Vec2(1, 0)), nullptr);
    // A popup over everything: the list behind stays, the popup's own list
    // moves.
    Node* popup = Node::create();
    scene->addChild(popup, 10);
    overlay::mark(popup, OverlayKind::Window);
    EXPECT_FALSE(ScrollView::scrollWheelAt(scene, at, Vec2(0, -1)));
    EXPECT_FLOAT_EQ(back->getContentOffset().y, top);
    TableView* own = TableView::create(&popupRows, Size(600, 1000));
    own->setVerticalFillOrder(TableView::VerticalFillOrder::TopDown);
    own->setPosition(84, 100);
    popup->addChild(own);
    EXPECT_EQ(ScrollView::wheelTargetAt(scene, at, Vec2(0, -1)), own);
    EXPECT_TRUE(ScrollView::scrollWheelAt(scene, at, Vec2(0, -1)));
    EXPECT_FLOAT_EQ(back->getContentOffset().y, top);
    // Hidden or not taking touches: passed over.
    popup->removeFromParent();
    back->setTouchEnabled(false);
    EXPECT_EQ(ScrollView::wheelTargetAt(scene, at, Vec2(0, -1)), nullptr);
    back->setTouchEnabled(true);
    back->setVisible(false);
    EXPECT_EQ(ScrollView::wheelTargetAt(scene, at, Vec2(0, -1)), nullptr);
}

TEST_F(TableViewTest, AVerticalWheelScrollsASidewaysList) {
    Rows rows(30, 100.f);
    TableView* t = TableView::create(&rows, Size(600, 200));
    t->setDirection(ScrollDirection::Horizontal);
    t->reloadData();
    t->setPosition(84, 100);
    scene->addChild(t);
    ASSERT_FLOAT_EQ(t->getContentOffset().x, 0.f);
    // The cells are as wide as the view: one notch, one cell.
    ASSERT_FLOAT_EQ(t->wheelStep(), 600.f);
    // Rolled towards the player or to the right: the cell to the right.
    EXPECT_TRUE(ScrollView::scrollWheelAt(scene, Vec2(300, 200), Vec2(0, -1)));
    EXPECT_FLOAT_EQ(t->getContentOffset().x, -600.f);
    EXPECT_TRUE(ScrollView::scrollWheelAt(scene, Vec2(300, 200), Vec2(1, 0)));
    EXPECT_FLOAT_EQ(t->getContentOffset().x, -1200.f);
    EXPECT_TRUE(ScrollView::scrollWheelAt(scene, Vec2(300, 200), Vec2(0, 2)));
    EXPECT_FLOAT_EQ(t->getContentOffset().x, 0.f);
}

}  // namespace
}  // namespace engine
