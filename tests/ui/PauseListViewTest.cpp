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
        const QString expected = QString::fromUtf8(c.start) + QStringLiteral(" · ") +
                                 QString::fromStdString(l10n::format("unit.seconds", c.length));
        EXPECT_EQ(pauseList::label(c.pause), expected) << c.start;
    }
}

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
    void SetUp() override {
        list.setSilences({{0.4, 1.2}, {12.0, 13.26}, {20, 22}});
        list.setDisabled(disabled);
        list.setOnToggle([this](int i) {
            ++toggles;
            if (refuse) {
                return;
            }
            if (!disabled.erase(i)) {
                disabled.insert(i);
            }
            list.setDisabled(disabled);
        });
        list.setOnSeek([this](double t) { seeks.push_back(t); });
    }

    PauseListView list;
    std::set<int> disabled;
    bool refuse{false};
    int toggles{0};
    std::vector<double> seeks;
};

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
    EXPECT_EQ(toggles, 3);
    EXPECT_TRUE(list.isRowChecked(2)) << "a refused toggle shows the model's state";

    // A change made elsewhere (the timeline, a reset) shows in the open list.
    list.setDisabled({0, 2});
    EXPECT_FALSE(list.isRowChecked(0));
    EXPECT_TRUE(list.isRowChecked(1));
    EXPECT_FALSE(list.isRowChecked(2));
}

TEST_F(PauseListWidget, ClicksOnARowToggleAndTheListenButtonSeeks) {
    list.popUp(QRect{200, 200, 40, 20});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QListView* view = list.listView();
    const QRect row = view->visualRect(view->model()->index(1, 0));
    ASSERT_FALSE(row.isEmpty());

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      QPoint{row.left() + 30, row.center().y()});
    EXPECT_EQ(disabled, std::set<int>{1});
    EXPECT_TRUE(seeks.empty());

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      QPoint{row.right() - 8, row.center().y()});
    EXPECT_EQ(seeks, std::vector<double>{11.0});
    EXPECT_EQ(disabled, std::set<int>{1}) << "listening toggles nothing";

    const QRect first = view->visualRect(view->model()->index(0, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      QPoint{first.right() - 8, first.center().y()});
    EXPECT_EQ(seeks.back(), 0.0);
    list.close();
}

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

TEST(PauseListScrolling, LongListsScrollInsideAtMost260Points) {
    PauseListView list;
    std::vector<Segment> many;
    for (int i = 0; i < 5000; ++i) {
        many.push_back({i * 2.0, i * 2.0 + 1.0});
    }
    list.setSilences(many);
    list.popUp(QRect{100, 100, 40, 20});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    EXPECT_EQ(list.listView()->height(), pauseList::kMaxListHeight);
    EXPECT_EQ(list.width(), pauseList::kWidth);
    EXPECT_GT(list.listView()->verticalScrollBar()->maximum(), 0);

    list.setSilences({{1, 2}});
    EXPECT_LT(list.listView()->height(), pauseList::kMaxListHeight);
    list.close();
}

} // namespace
} // namespace sorvane::ui
