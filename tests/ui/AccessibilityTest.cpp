// What assistive technology finds in the window, asked offscreen through Qt's accessibility
// interfaces as a screen reader asks: a name on every control in every state, the
// timeline as a list of its pauses with their times and states, the pickers' segments as
// radio buttons the arrow keys move along, and a visible focus ring on the controls that
// do not draw their own.
#include "model/Localization.h"
#include "support/AppModelTestAccess.h"
#include "support/FakeServices.h"
#include "support/FakeWindowServices.h"
#include "support/ScriptedEngine.h"
#include "ui/AppScene.h"
#include "ui/ContentView.h"
#include "ui/FocusRing.h"
#include "ui/MainWindow.h"
#include "ui/PreviewSection.h"
#include "ui/SegmentedPicker.h"
#include "ui/SettingsPanel.h"
#include "ui/TimelineAccess.h"
#include "ui/TimelineBar.h"
#include "ui/TimelineSection.h"
#include "ui/WorkScreen.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoWidget>

#include <gtest/gtest.h>

#include <memory>

namespace sorvane::ui {
namespace {

using Phase = AppModel::Phase;
using Access = AppModelTestAccess;

TEST(TimelineAccessText, TimesAndPausesReadInWords) {
    struct Case {
        double seconds;
        const char* expected;
    };
    // The cases pin rounding to tenths and its carry: 62.44 drops to 1:02.4, while 59.96 rounds up
    // to 60.0 and must show as 1:00.0, not 0:60.0. Hours appear only once they are reached, and
    // negative or NaN times read as zero.
    const Case times[] = {
        {0.0, "0:00.0"},       {62.44, "1:02.4"}, {59.96, "1:00.0"},
        {3725.0, "1:02:05.0"}, {-3.0, "0:00.0"},  {std::nan(""), "0:00.0"},
    };
    for (const Case& c : times) {
        EXPECT_EQ(timeline::preciseTime(c.seconds), QString::fromLatin1(c.expected)) << c.seconds;
    }
    // The index is zero-based and the spoken number one-based, so index 2 reads as "Pause 3". The
    // last argument selects "cut" when true and "kept" when false.
    EXPECT_EQ(timeline::pauseAccessibleName(2, 41, Segment{62.4, 64.0}, true),
              QStringLiteral("Pause 3 of 41, 1:02.4 to 1:04.0, cut"));
    // The end time 1.25 lies exactly between two tenths and must round up to 1.3.
    EXPECT_EQ(timeline::pauseAccessibleName(0, 1, Segment{0.5, 1.25}, false),
              QStringLiteral("Pause 1 of 1, 0:00.5 to 0:01.3, kept"));
}

// Builds a whole scene on fake services and a scripted engine for each test, and gives short paths
// to the widgets and model the tests ask about.
class Accessibility : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        scene = std::make_unique<AppScene>(services, fakes.services());
        // Both the single-file model and the batch get the scripted engine before anything is
        // loaded, so no load in these tests runs with other engine calls.
        scene->model().setEngineCalls(engine->calls());
        scene->batch().setEngineCalls(engine->calls());
        scene->show();
        // The tests rely on isVisible() and on keyboard focus, which need a window that is really
        // exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene->window()));
    }

    // Creates an empty file and returns its path; the file closes when the QFile goes out of
    // scope. Asking for the same name again truncates the file and gives the same path.
    QString make(const QString& name) {
        const QString path = m_dir.filePath(name);
        QFile file{path};
        file.open(QIODevice::WriteOnly);
        return path;
    }

    MainWindow& window() { return scene->window(); }
    WorkScreen& work() { return *window().content()->work(); }
    AppModel& model() { return scene->model(); }
    TimelineBar& bar() { return *work().preview()->timeline()->bar(); }

    void loadReady() {
        model().load(make(QStringLiteral("talk.mp4")));
        // Loading finishes through the event loop, so the wait keeps it running for up to five
        // seconds. A failed assertion here leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model().phase() == Phase::ready; }, 5000));
    }

    // Every control on screen a user can act on or read a value from, by its role, that
    // has no accessible name.
    QStringList unnamedControls() {
        static const QList<QAccessible::Role> kInteractive{
            QAccessible::PushButton,     QAccessible::CheckBox,    QAccessible::RadioButton,
            QAccessible::Slider,         QAccessible::ProgressBar, QAccessible::ScrollBar,
            QAccessible::ComboBox,       QAccessible::List,        QAccessible::ButtonMenu,
            QAccessible::ButtonDropDown, QAccessible::SpinBox,     QAccessible::EditableText};
        QStringList unnamed;
        // The search covers the whole widget tree, including screens not on show in the current
        // state, so hidden widgets have to be passed over.
        for (QWidget* w : window().findChildren<QWidget*>()) {
            if (!w->isVisible()) {
                continue;
            }
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
            if (!face) {
                continue;
            }
            // Either sign is enough: a role from the list, or a focus policy that includes Tab.
            // The second catches custom widgets with an unlisted role; the bit test matches
            // Qt::StrongFocus as well as Qt::TabFocus, but not Qt::ClickFocus.
            const bool interactive =
                kInteractive.contains(face->role()) || (w->focusPolicy() & Qt::TabFocus) != 0;
            // A name made of blanks alone counts as missing.
            if (interactive && face->text(QAccessible::Name).trimmed().isEmpty()) {
                unnamed.append(QString::fromLatin1(w->metaObject()->className()) + u' ' +
                               w->objectName());
            }
        }
        return unnamed;
    }

    // Members are destroyed in reverse order, so the scene goes before the engine, the window
    // fakes and the services it was built with.
    Services services = test::fakeServices();
    test::FakeWindowServices fakes;
    std::shared_ptr<test::ScriptedEngine> engine = std::make_shared<test::ScriptedEngine>();
    std::unique_ptr<AppScene> scene;
    QTemporaryDir m_dir;
};

// Takes one window through the states in sequence and collects the unnamed controls after each, so
// a failure in one state does not hide those in later ones.
TEST_F(Accessibility, EveryControlHasANameInEveryState) {
    struct Case {
        const char* name;
        std::function<void()> enter;
    };
    const QString input = make(QStringLiteral("talk.mp4"));
    const Analysis analysis = test::ScriptedEngine::cannedAnalysis(TambleSettings{});
    // The steps run in this order on the same model, and each starts from what the one before
    // left. The lambdas capture by reference, so the input path and the analysis must outlive the
    // loop.
    const Case cases[] = {
        {"welcome", [] {}},
        {"analysing",
         [&] {
             // There is no analysis yet in this state, hence the empty optional; the later states
             // that need a result pass the canned one.
             Access::setLoaded(model(), input, std::nullopt, Phase::analyzing);
             Access::setAnalysisProgress(model(), 0.4);
         }},
        {"ready, custom settings shown",
         [&] {
             Access::setLoaded(model(), input, analysis, Phase::ready);
             model().setSensitivity(Sensitivity::custom);
         }},
        {"saving",
         [&] {
             Access::setLoaded(model(), input, analysis, Phase::encoding);
             Access::setProgress(model(), 0.3);
         }},
        {"done",
         [&] {
             Access::setLoaded(model(), input, analysis, Phase::done);
             Access::setOutputURL(model(), make(QStringLiteral("talk (shortened).mp4")), 8.0);
         }},
        {"failed",
         [&] {
             Access::setLoaded(model(), input, std::nullopt, Phase::failed);
             Access::setErrorMessage(model(), QStringLiteral("Invalid data found"));
         }},
        {"batch",
         [&] {
             // The model still holds the failed file from the step before, so it is cleared before
             // the batch gets its items.
             model().clear();
             scene->batch().setItems(
                 {make(QStringLiteral("a.mp4")), make(QStringLiteral("b.mp4"))});
         }},
    };
    for (const Case& c : cases) {
        c.enter();
        // Lets queued events, such as layout and deferred updates, run before the widgets are
        // inspected.
        QApplication::processEvents();
        // Comparing the joined list with an empty string makes a failure print the class and
        // object name of each offending widget.
        EXPECT_EQ(unnamedControls().join(QStringLiteral(", ")).toStdString(), "") << c.name;
    }
}

TEST_F(Accessibility, ThePlayButtonAndThePercentageSayWhatTheyShow) {
    loadReady();
    QAccessibleInterface* play =
        QAccessible::queryAccessibleInterface(work().preview()->playButton());
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->text(QAccessible::Name), QStringLiteral("Play"));
    // The same interface object is asked again after the state changes, so the name must follow
    // the model and not be fixed when the interface is created.
    Access::setPlaying(model(), true);
    EXPECT_EQ(play->text(QAccessible::Name), QStringLiteral("Pause"));
    Access::setPlaying(model(), false);

    // The large percentage is read as its text, with what it means.
    bool found = false;
    // The percentage is recognised by its role and its help text as description. The flag makes
    // the test fail if no such widget is visible, where the loop alone would pass without checking
    // anything.
    for (QWidget* w : work().findChildren<QWidget*>()) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        if (w->isVisible() && face && face->role() == QAccessible::StaticText &&
            face->text(QAccessible::Description) ==
                QString::fromStdString(l10n::text("result.hero.help"))) {
            found = true;
            EXPECT_TRUE(face->text(QAccessible::Name).endsWith(u'%'))
                << face->text(QAccessible::Name).toStdString();
        }
    }
    EXPECT_TRUE(found);
}

// Follows one list interface through reading, toggling, keyboard focus and a change of analysis.
// The steps build on each other: the toggles must cancel out before the later parts begin.
TEST_F(Accessibility, TheTimelineIsAListOfItsPauses) {
    loadReady();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&bar());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_FALSE(list->text(QAccessible::Name).isEmpty());
    const std::vector<Segment>& pauses = model().analysis()->silences;
    // This has to hold before the loop, which uses one index for both the pauses and the list's
    // children.
    ASSERT_EQ(list->childCount(), static_cast<int>(pauses.size()));
    const int count = static_cast<int>(pauses.size());
    for (int i = 0; i < count; ++i) {
        QAccessibleInterface* item = list->child(i);
        ASSERT_NE(item, nullptr) << i;
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        // Right after loading no pause has been restored, so each one must read as cut and be
        // checked.
        EXPECT_EQ(
            item->text(QAccessible::Name),
            timeline::pauseAccessibleName(i, count, pauses[static_cast<std::size_t>(i)], true));
        EXPECT_TRUE(item->state().checked) << i;
        EXPECT_EQ(item->parent(), list);
        EXPECT_EQ(list->indexOfChild(item), i);
        // The item stands where its pause is drawn.
        EXPECT_TRUE(list->rect().contains(item->rect().center())) << i;
        // Screen coordinates go in and the very same interface must come back, so hit testing and
        // child(i) have to share one object for each pause.
        EXPECT_EQ(list->childAt(item->rect().center().x(), item->rect().center().y()), item);
    }

    // Restoring a pause reads as kept; through the item's own action as well.
    model().toggleSilence(1);
    EXPECT_TRUE(list->child(1)->text(QAccessible::Name).endsWith(QStringLiteral(", kept")));
    EXPECT_FALSE(list->child(1)->state().checked);
    QAccessibleActionInterface* action = list->child(1)->actionInterface();
    ASSERT_NE(action, nullptr);
    // The accessible action has to reach the same state as toggleSilence(): it undoes the call
    // above, which leaves the model's set of disabled pauses empty again.
    action->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(list->child(1)->text(QAccessible::Name).endsWith(QStringLiteral(", cut")));
    EXPECT_TRUE(model().disabledSilences().empty());

    // The keyboard's pause is the focused child.
    bar().setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar().hasFocus(); }, 2000));
    // The bar keeps the Qt focus throughout. The key moves its inner focus to a pause, which
    // focusChild() must report as the matching child.
    QTest::keyClick(&bar(), Qt::Key_N);
    const std::optional<int> focused = bar().focusedPause();
    ASSERT_TRUE(focused.has_value());
    ASSERT_NE(list->focusChild(), nullptr);
    EXPECT_EQ(list->indexOfChild(list->focusChild()), *focused);
    EXPECT_TRUE(list->focusChild()->state().focused);

    // Another analysis with fewer pauses: the list follows, stale items read as invalid.
    QAccessibleInterface* last = list->child(count - 1);
    // A copy is edited and handed back through setAnalysis(), so the change arrives as a new
    // analysis would.
    Analysis fewer = *model().analysis();
    fewer.silences.resize(1);
    Access::setAnalysis(model(), fewer);
    EXPECT_EQ(list->childCount(), 1);
    EXPECT_FALSE(last->isValid());
    EXPECT_EQ(list->indexOfChild(last), -1);
}

TEST_F(Accessibility, PresetsAreRadioButtonsTheArrowsMoveAlong) {
    loadReady();
    SegmentedPicker* presets = work().settings()->presetPicker();
    const int count = presets->count();
    for (int i = 0; i < count; ++i) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(presets->segment(i));
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), QAccessible::RadioButton) << i;
        // Just the selected segment may be checked; comparing each index with selected() also
        // catches a second checked one.
        EXPECT_EQ(face->state().checked, i == presets->selected()) << i;
        EXPECT_FALSE(face->text(QAccessible::Description).isEmpty()) << i;
    }
    // The click fixes a known starting choice, so the arrow press below has exactly one expected
    // result.
    presets->segment(0)->click();
    ASSERT_EQ(model().sensitivity(), allSensitivities.at(0));
    presets->segment(0)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return presets->segment(0)->hasFocus(); }, 2000));
    // The arrow must move choice and focus together: the model changes at once, with no extra key
    // to confirm.
    QTest::keyClick(presets->segment(0), Qt::Key_Right);
    EXPECT_EQ(model().sensitivity(), allSensitivities.at(1));
    EXPECT_TRUE(presets->segment(1)->hasFocus());
    // Tab into the row lands on the chosen segment, not the first.
    presets->segment(2)->click();
    // Focus first leaves the row, so that focusing segment 0 counts as entering it anew. The row
    // must then pass the focus on to segment 2, the chosen one.
    work().preview()->playButton()->setFocus(Qt::TabFocusReason);
    presets->segment(0)->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(presets->segment(2)->hasFocus());
    // At the end of the row the arrow neither wraps nor steps the preview.
    const double playhead = model().playhead();
    presets->segment(count - 1)->click();
    presets->segment(count - 1)->setFocus(Qt::TabFocusReason);
    // The key has nowhere to go here, yet the row must still consume it. Were it passed on, the
    // preview could take it as a step, which the unchanged playhead rules out.
    QTest::keyClick(presets->segment(count - 1), Qt::Key_Right);
    EXPECT_EQ(presets->selected(), count - 1);
    EXPECT_EQ(model().playhead(), playhead);
}

// One ring object serves the whole window, so the test moves focus from control to control and
// checks where the ring goes, when it stays away and how it survives the loss of its target.
TEST_F(Accessibility, StandardControlsGetTheWindowsFocusRing) {
    loadReady();
    auto* ring = window().findChild<FocusRing*>();
    ASSERT_NE(ring, nullptr);
    QWidget* play = work().preview()->playButton();
    play->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return play->hasFocus(); }, 2000));
    EXPECT_EQ(ring->target(), play);
    ASSERT_NE(ring->ring(), nullptr);
    EXPECT_TRUE(ring->ring()->isVisible());
    EXPECT_EQ(ring->ring()->parentWidget(), play);
    // The ring is a child of the button, so its geometry is in the button's coordinates and equals
    // the button's own rect.
    EXPECT_EQ(ring->ring()->geometry(), play->rect());
    // The window's scroll area is no Tab stop, and the preview's picture never gets a ring
    // laid over it (that would hide the video surface).
    EXPECT_EQ(window().centralWidget()->focusPolicy(), Qt::NoFocus);
    QWidget* picture = work().preview()->videoWidget()->parentWidget();
    // With a strong focus policy the picture is focusable like an ordinary control, so the missing
    // ring cannot be put down to its policy. The policy is put back afterwards.
    picture->setFocusPolicy(Qt::StrongFocus);
    picture->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picture->hasFocus(); }, 2000));
    EXPECT_EQ(ring->target(), nullptr);
    picture->setFocusPolicy(Qt::NoFocus);
    // The timeline draws its own ring around the focused pause.
    bar().setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar().hasFocus(); }, 2000));
    EXPECT_EQ(ring->target(), nullptr);
    EXPECT_FALSE(ring->ring()->isVisible());
    // A focused control that goes takes its ring along; the next one gets a new ring.
    auto* gone = new QPushButton{QStringLiteral("Gone"), &work()};
    gone->show();
    gone->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone->hasFocus(); }, 2000));
    EXPECT_EQ(ring->target(), gone);
    // The ring is a child of its target, so deleting the button destroys the ring widget too.
    // FocusRing must notice this and make another for the next control, without touching the old
    // pointer.
    delete gone;
    play->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return play->hasFocus(); }, 2000));
    ASSERT_NE(ring->ring(), nullptr);
    EXPECT_EQ(ring->ring()->parentWidget(), play);
    EXPECT_TRUE(ring->ring()->isVisible());
}

} // namespace
} // namespace sorvane::ui
