// The registry of tucked windows: registration (once per element), removal,
// the change notification, and the sorted copies for the information window.

#include "collapsed/CollapsedFixture.h"
#include "kit/NotificationCenter.h"

namespace collapsedtest {
namespace {

using tuckaway::AxWindowDataController;
using Column = AxWindowDataController::ColumnOrder;

// Counts the registry's change notifications. It records each sender and the size of the list at
// the moment the notification was posted.
class AxWindowDataControllerTest : public CollapsedFixture {
protected:
    void observe() {
        // The size is read inside the handler, so it shows whether the list had already changed
        // when the notification went out.
        observer_ = kit::NotificationCenter::defaultCenter().addObserver(
            AxWindowDataController::didChangeNotification, nullptr, [this](const kit::Notification& n) {
                senders.push_back(n.object);
                listSizes.push_back(registry().windowDataArray().size());
            });
    }
    // Removes the observer before the fixture tears down, so the handler, which captures this,
    // runs no more.
    void TearDown() override {
        kit::NotificationCenter::defaultCenter().removeObserver(observer_);
        CollapsedFixture::TearDown();
    }
    static AxWindowDataController& registry() { return AxWindowDataController::shared(); }

    std::vector<const void*> senders;
    std::vector<std::size_t> listSizes;  // the list's size as each notification saw it

private:
    kit::NotificationCenter::ObserverId observer_ = 0;
};

// One element gives one record and one notification, posted by the registry after the record was
// added.
TEST_F(AxWindowDataControllerTest, AnElementIsRegisteredOnceWhateverTheWindowIdOrAction) {
    auto n = addTextWindow("Notes", {100, 50, 600, 400});
    start();
    observe();
    auto cw = establish(n, 0);
    ASSERT_TRUE(cw);
    ASSERT_EQ(registry().windowDataArray().size(), 1u);
    auto& record = registry().windowDataArray().back();
    EXPECT_EQ(record, cw->axData());
    EXPECT_EQ(record->collapsedWindowNumber(), std::int64_t(cw->windowNumber()));
    EXPECT_EQ(senders, (std::vector<const void*>{&registry()}));
    EXPECT_EQ(listSizes, (std::vector<std::size_t>{1}));

    // The same element is offered again, first with its window id and then with id 0 and action 2.
    // Both attempts are refused, with no notification and no second collapsed window.
    EXPECT_FALSE(registry().establishWindow(windowElement(kTextEdit, n), n, 0));
    EXPECT_FALSE(registry().establishWindow(windowElement(kTextEdit, n), 0, 2));
    EXPECT_TRUE(logged("AXData exists. Element is already minimized"));
    EXPECT_EQ(registry().windowDataArray().size(), 1u);
    EXPECT_EQ(senders.size(), 1u);
    EXPECT_EQ(app().windows().size(), 1u);  // no second collapsed window was made
}

// Records are told apart by element, not by window id: two windows both given id 0 are both kept.
TEST_F(AxWindowDataControllerTest, TwoElementsWithTheSameWindowIdAreBothRegistered) {
    auto a = addTextWindow("A", {100, 50, 600, 400});
    auto b = addTextWindow("B", {200, 80, 600, 400});
    start();
    auto first = registry().establishWindow(windowElement(kTextEdit, a), 0, 0);
    auto second = registry().establishWindow(windowElement(kTextEdit, b), 0, 0);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(registry().windowDataArray().size(), 2u);
}

TEST_F(AxWindowDataControllerTest, ARecordThatCannotBeMadeRegistersNothing) {
    auto n = addTextWindow("Notes", {100, 50, 600, 400});
    // Starting with no application records means the window's record cannot be built.
    start({});  // no application record for TextEdit
    observe();
    EXPECT_FALSE(establish(n, 0));
    EXPECT_TRUE(logged("AxWindowData creation failed."));
    EXPECT_TRUE(registry().windowDataArray().empty());
    EXPECT_TRUE(senders.empty());
    EXPECT_TRUE(app().windows().empty());
}

// An unknown element changes nothing and posts nothing. Removing b keeps a and c in their order
// and posts once.
TEST_F(AxWindowDataControllerTest, RemovalTakesOutExactlyThatRecordAndPostsOnlyWhenItFoundOne) {
    auto a = addTextWindow("A", {100, 50, 600, 400});
    auto b = addTextWindow("B", {200, 80, 600, 400});
    auto c = addTextWindow("C", {300, 90, 600, 400});
    auto stray = addTextWindow("Stray", {400, 90, 600, 400});
    start();
    auto ca = establish(a, 0);
    auto cb = establish(b, 0);
    auto cc = establish(c, 0);
    observe();

    registry().removeAXWindowDataArrayItem(windowElement(kTextEdit, stray));
    EXPECT_EQ(registry().windowDataArray().size(), 3u);
    EXPECT_TRUE(senders.empty());

    registry().removeAXWindowDataArrayItem(windowElement(kTextEdit, b));
    ASSERT_EQ(registry().windowDataArray().size(), 2u);
    EXPECT_EQ(registry().windowDataArray()[0], ca->axData());
    EXPECT_EQ(registry().windowDataArray()[1], cc->axData());
    EXPECT_EQ(senders.size(), 1u);
    EXPECT_TRUE(logged("Removing item for: B"));

    // A removed element can be registered again, at the end.
    cb->close();
    auto again = establish(b, 1);
    ASSERT_TRUE(again);
    EXPECT_EQ(registry().windowDataArray().back(), again->axData());
}

// Three windows in three applications, chosen to tie: two titles are equal without regard to case,
// two windows sit at x 100, and two are 600 wide.
class SortingTest : public AxWindowDataControllerTest {
protected:
    void SetUp() override {
        AxWindowDataControllerTest::SetUp();
        addApp(201, "Zeta", "com.example.zeta");
        addApp(202, "alpha", "com.example.alpha");
        windows = {addTextWindow("beta", {100, 50, 600, 400}),         // TextEdit, x 100
                   addTextWindow("Alpha", {100, 90, 500, 400}, 201),   // Zeta, x 100, another y
                   addTextWindow("ALPHA", {50, 70, 600, 400}, 202)};  // alpha, x 50
    }
    // Registers in the order TextEdit, Zeta, alpha, so r[i] belongs to windows[i].
    std::vector<std::shared_ptr<tuckaway::AxWindowData>> registerAll() {
        std::vector<std::shared_ptr<tuckaway::AxWindowData>> out;
        pid_t pids[] = {kTextEdit, 201, 202};
        for (int i = 0; i < 3; ++i) out.push_back(establish(windows[i], 0, pids[i])->axData());
        return out;
    }
    std::vector<platform::WindowNumber> windows;
};

TEST_F(SortingTest, SortsStablyByTheColumnWithTiesInRegistrationOrderBothWays) {
    start({kTextEdit, 201, 202});
    EXPECT_TRUE(registry().sortedWindowDataArray(Column::axTitle, true).empty());
    auto r = registerAll();
    using List = AxWindowDataController::WindowDataList;
    struct Case {
        Column column;
        bool ascending;
        List expected;
    };
    // Equal keys keep registration order in both directions. For titles, ascending gives r1 and r2
    // before beta, and descending puts beta first but still keeps r1 before r2. By owner, TextEdit
    // and Zeta come before alpha because T and Z sort before a.
    const std::vector<Case> cases = {
        {Column::unsorted, true, {r[0], r[1], r[2]}},
        {Column::unsorted, false, {r[0], r[1], r[2]}},
        // "Alpha" and "ALPHA" are equal without regard to case.
        {Column::axTitle, true, {r[1], r[2], r[0]}},
        {Column::axTitle, false, {r[0], r[1], r[2]}},
        // Upper-case letters come before lower-case ones.
        {Column::axOwner, true, {r[0], r[1], r[2]}},
        {Column::axOwner, false, {r[2], r[1], r[0]}},
        // Only x counts: the two windows at x 100 tie.
        {Column::axFrameRectOrigin, true, {r[2], r[0], r[1]}},
        {Column::axFrameRectOrigin, false, {r[0], r[1], r[2]}},
        // Only the width counts: 600, 500, 600.
        {Column::axFrameRectSize, true, {r[1], r[0], r[2]}},
        {Column::axFrameRectSize, false, {r[0], r[2], r[1]}},
        {Column::axPID, false, {r[2], r[1], r[0]}},
    };
    // rawValue puts the column's name into any failure message.
    for (auto& c : cases)
        EXPECT_EQ(registry().sortedWindowDataArray(c.column, c.ascending), c.expected)
            << AxWindowDataController::rawValue(c.column) << (c.ascending ? " ascending" : " descending");
    // The registry's own order is untouched.
    EXPECT_EQ(registry().windowDataArray(), (List{r[0], r[1], r[2]}));
}

// Each of the fifteen columns survives a round trip through its name. Lookup is case-sensitive,
// and an empty or unknown name gives no column.
TEST(ColumnOrderTest, ExactlyTheFifteenNamesGiveAColumn) {
    for (int i = 0; i < 15; ++i) {
        auto column = Column(i);
        auto name = AxWindowDataController::rawValue(column);
        EXPECT_EQ(AxWindowDataController::columnOrder(name), column) << name;
    }
    EXPECT_EQ(AxWindowDataController::rawValue(Column::tkAction), "tkAction");
    EXPECT_FALSE(AxWindowDataController::columnOrder("axtitle"));
    EXPECT_FALSE(AxWindowDataController::columnOrder(""));
    EXPECT_FALSE(AxWindowDataController::columnOrder("appTitle"));
}

}  // namespace
}  // namespace collapsedtest
