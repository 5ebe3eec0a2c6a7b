// The pause list: row texts, the listen position, toggling through the model's answer,
// clicks on the rows, and the scroll area's height limit.
#include "ui/PauseListView.h"

#include "model/Localization.h"

#include <QListView>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace sorvane::ui {
namespace {

// The start is rounded to the nearest second, not cut off: 3599.6 becomes 3600 and reads
// "1:00:00", while 0.4 goes down to "0:00". The length is end minus start with one decimal, so
// 13.26 - 12.0 = 1.26 reads "1.3".
TEST(PauseListLogic, LabelShowsStartAndLengthWithOneDecimal) {
    struct Case {
        Segment pause;
        const char* start;
        const char* length;
    };
    const Case cases[] = {
        {.pause = {12.0, 13.26}, .start = "0:12", .length = "1.3"},
        {.pause = {0.4, 1.0}, .start = "0:00", .length = "0.6"},
        {.pause = {3599.6, 3601.0}, .start = "1:00:00", .length = "1.4"},
    };
    for (const Case& c : cases) {
        // The unit text comes from the same localization table as the label's, so the test pins
        // the rounding and the separator but not the wording of the unit.
        const QString expected = QString::fromUtf8(c.start) + QStringLiteral(" · ") +
                                 QString::fromStdString(l10n::format("unit.seconds", c.length));
        EXPECT_EQ(pauseList::label(c.pause), expected) << c.start;
    }
}

// The listen time is the start minus one second, held at zero: 12.5 gives 11.5, 1.0 gives exactly
// 0, and 0.4 would give -0.6 and becomes 0.
TEST(PauseListLogic, ListenStartsOneSecondEarlierButNotBeforeZero) {
    struct Case {
        double start;
        double listen;
    };
    for (const Case c : {Case{.start = 0.4, .listen = 0}, Case{.start = 1.0, .listen = 0},
                         Case{.start = 12.5, .listen = 11.5}}) {
        EXPECT_DOUBLE_EQ(pauseList::listenTime({c.start, c.start + 1}), c.listen) << c.start;
    }
}

// A list wired to a stand-in for the model: toggles go into `disabled` unless refused.
class PauseListWidget : public ::testing::Test {
protected:
    // The callbacks play the model's part. A toggle is counted before the refusal check, so a test
    // can tell a refused click from one that never arrived.
    void SetUp() override {
        list.setSilences({{0.4, 1.2}, {12.0, 13.26}, {20, 22}});
        list.setDisabled(disabled);
        list.setOnToggle([this](int i) {
            ++toggles;
            if (refuse) {
                return;
            }
            // erase returns how many entries it removed. Zero means the pause was not disabled
            // yet, so it is inserted; together the two calls flip the pause's membership.
            if (!disabled.erase(i)) {
                disabled.insert(i);
            }
            // The answer goes back to the list as a whole set, and the ticks are expected to
            // follow this set rather than the click itself.
            list.setDisabled(disabled);
        });
        list.setOnSeek([this](double t) { seeks.push_back(t); });
    }

    PauseListView list;
    // Row indices of the pauses that are not cut. A ticked row is one missing from this set, so
    // the empty set at the start means that all rows are ticked.
    std::set<int> disabled;
    bool refuse{false};
    int toggles{0};
    std::vector<double> seeks;
};

// Row 1 is toggled twice and ends where it began, so the set is empty again when the refused click
// on row 2 follows.
TEST_F(PauseListWidget, TickedRowsAreTheCutPausesAndFollowTheModel) {
    ASSERT_EQ(list.rowCount(), 3);
    EXPECT_TRUE(list.isRowChecked(0));
    list.clickCheckBox(1);
    EXPECT_EQ(disabled, std::set<int>{1});
    EXPECT_FALSE(list.isRowChecked(1));
    list.clickCheckBox(1);
    EXPECT_TRUE(list.isRowChecked(1));

    refuse = true;
    list.clickCheckBox(2);
    // Two accepted clicks on row 1 and the refused one on row 2 make three. The refusal returns
    // before setDisabled, so row 2 has to show its old tick without any new message from the
    // model.
    EXPECT_EQ(toggles, 3);
    EXPECT_TRUE(list.isRowChecked(2)) << "a refused toggle shows the model's state";

    // A change made elsewhere (the timeline, a reset) shows in the open list.
    list.setDisabled({0, 2});
    EXPECT_FALSE(list.isRowChecked(0));
    EXPECT_TRUE(list.isRowChecked(1));
    EXPECT_FALSE(list.isRowChecked(2));
}

TEST_F(PauseListWidget, ClicksOnARowToggleAndTheListenButtonSeeks) {
    // The popup must be on screen before rows are measured, because visualRect depends on the
    // laid-out view.
    list.popUp(QRect{200, 200, 40, 20});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QListView* view = list.listView();
    const QRect row = view->visualRect(view->model()->index(1, 0));
    // The click positions below are derived from this rectangle; with an empty one they would hit
    // arbitrary places and the later failures would be hard to read.
    ASSERT_FALSE(row.isEmpty());

    // Thirty pixels in from the left lies on the row but outside the listen button, so this click
    // may only toggle.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      QPoint{row.left() + 30, row.center().y()});
    EXPECT_EQ(disabled, std::set<int>{1});
    EXPECT_TRUE(seeks.empty());

    // Eight pixels in from the right edge lands on the listen button. Row 1 starts at 12.0, so the
    // seek goes to 11.0.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      QPoint{row.right() - 8, row.center().y()});
    EXPECT_EQ(seeks, std::vector<double>{11.0});
    EXPECT_EQ(disabled, std::set<int>{1}) << "listening toggles nothing";

    // Row 0 starts at 0.4, less than a second into the file, so its listen button must seek to 0
    // and not to a negative time.
    const QRect first = view->visualRect(view->model()->index(0, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      QPoint{first.right() - 8, first.center().y()});
    EXPECT_EQ(seeks.back(), 0.0);
    list.close();
}

TEST_F(PauseListWidget, TheKeyboardMovesTicksAndListens) {
    list.popUp(QRect{200, 200, 40, 20});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QListView* view = list.listView();
    // Focus arrives through the event loop after the window appears, so the test waits up to two
    // seconds for it; keys sent earlier could miss the view.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }, 2000));
    EXPECT_EQ(view->currentIndex().row(), 0) << "the keyboard starts on the first row";
    // Down moves from row 0 to row 1, Space flips that row's tick and Return listens to it, which
    // seeks to 12.0 - 1 = 11.0.
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(disabled, std::set<int>{1});
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(seeks, std::vector<double>{11.0});
    list.close();
}

// The counter is connected after SetUp has filled the list, so the first filling does not count.
// Setting equal pauses must not reset the model, since a reset drops the view's current row and
// selection.
TEST_F(PauseListWidget, NewPausesRebuildTheRowsAndTheSameOnesKeepThem) {
    int resets = 0;
    QObject::connect(list.listView()->model(), &QAbstractItemModel::modelReset,
                     [&resets] { ++resets; });
    list.setSilences({{0.4, 1.2}, {12.0, 13.26}, {20, 22}});
    EXPECT_EQ(resets, 0);
    list.setSilences({{5, 6}});
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.rowText(0), pauseList::label({5, 6}));
}

TEST(PauseListPlacement, ThePopupStaysInsideTheWindowAndTheScreen) {
    // The expected rectangles are written in terms of the gap, so changing its size does not break
    // the table.
    constexpr int g = pauseList::kGap;
    const QRect screen{0, 0, 1920, 1050};
    const QRect window{600, 100, 640, 880};
    const QSize wanted{250, 400};
    struct Case {
        const char* name;
        QSize wanted;
        QRect anchor;
        QRect window;
        QRect screen;
        QRect expected;
    };
    // In the first case the anchor covers x 800 to 859, whose integer centre is 829; minus half
    // the width, 125, that gives 704. The window ends at y 980, so an anchor whose bottom is at
    // 920 leaves under 60 pixels below and the popup opens upwards. The 5000-pixel list gets the
    // space from 420 to 980 less a gap at both ends.
    const Case cases[] = {
        {.name = "room below: centred under the anchor, every row",
         .wanted = wanted,
         .anchor = {800, 400, 60, 20},
         .window = window,
         .screen = screen,
         .expected = {704, 420 + g, 250, 400}},
        {.name = "anchor at the window's right edge: pulled in, not hanging over",
         .wanted = wanted,
         .anchor = {1130, 400, 100, 20},
         .window = window,
         .screen = screen,
         .expected = {1240 - g - 250, 420 + g, 250, 400}},
        {.name = "anchor at the window's left edge",
         .wanted = wanted,
         .anchor = {600, 400, 40, 20},
         .window = window,
         .screen = screen,
         .expected = {600 + g, 420 + g, 250, 400}},
        {.name = "no room below, room above: opens upwards",
         .wanted = wanted,
         .anchor = {800, 900, 60, 20},
         .window = window,
         .screen = screen,
         .expected = {704, 900 - g - 400, 250, 400}},
        {.name = "a long list: as tall as the larger side allows, and scrolls",
         .wanted = {250, 5000},
         .anchor = {800, 400, 60, 20},
         .window = window,
         .screen = screen,
         .expected = {704, 420 + g, 250, 980 - g - (420 + g)}},
        {.name = "the window runs off the screen: the screen bounds it",
         .wanted = wanted,
         .anchor = {1800, 400, 60, 20},
         .window = {1500, 100, 640, 880},
         .screen = screen,
         .expected = {1920 - g - 250, 420 + g, 250, 400}},
        {.name = "a window too short for three rows: the screen lends its height",
         .wanted = wanted,
         .anchor = {800, 130, 60, 20},
         .window = {600, 100, 640, 60},
         .screen = screen,
         .expected = {704, 150 + g, 250, 400}},
        {.name = "no window known: the screen alone",
         .wanted = wanted,
         .anchor = {1900, 1000, 20, 20},
         .window = {},
         .screen = screen,
         .expected = {1920 - g - 250, 1000 - g - 400, 250, 400}},
    };
    for (const Case& c : cases) {
        const QRect got = pauseList::placement(c.wanted, 120, c.anchor, c.window, c.screen);
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_TRUE(c.screen.contains(got)) << c.name;
        // The window check is left out for the empty window and the one 60 pixels high, where the
        // popup is meant to reach beyond the window. The others are cut to the screen first,
        // because one window runs to x 2140 on a screen 1920 wide.
        if (!c.window.isEmpty() && c.window.height() > 200) {
            EXPECT_TRUE((c.window & c.screen).contains(got)) << c.name;
        }
    }
}

TEST(PauseListScrolling, LongListsFillTheRoomTheWindowHasAndScroll) {
    PauseListView list;
    std::vector<Segment> many;
    // Each pause lasts one second and starts two seconds after the one before, so they never touch
    // or overlap.
    for (int i = 0; i < 5000; ++i) {
        many.push_back({i * 2.0, i * 2.0 + 1.0});
    }
    list.setSilences(many);
    const QRect window{0, 0, 640, 560};
    list.popUp(QRect{300, 40, 40, 20}, window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    EXPECT_EQ(list.width(), pauseList::kWidth);
    const int rowHeight = list.listView()->sizeHintForRow(0);
    // The height is compared in rows as the view measures them, so the check holds whatever font
    // the machine uses.
    EXPECT_GT(list.listView()->height(), 9 * rowHeight) << "more than nine rows when there is room";
    EXPECT_TRUE(window.contains(list.frameGeometry())) << "inside the window";
    // A maximum above zero means that the rows need more height than the view has, so the list
    // really scrolls.
    EXPECT_GT(list.listView()->verticalScrollBar()->maximum(), 0);

    const int tall = list.listView()->height();
    // The list is still open here: a shorter set of pauses must shrink it in place, without
    // another popUp.
    list.setSilences({{1, 2}});
    EXPECT_LT(list.listView()->height(), tall);
    list.close();
}

} // namespace
} // namespace sorvane::ui
