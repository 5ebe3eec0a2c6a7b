// The window offscreen over real models with fake services and a scripted engine: how
// chosen and dropped files are routed, which screen shows, what the Return key does and
// what each phase enables.
#include "model/Localization.h"
#include "support/AppModelTestAccess.h"
#include "support/FakeServices.h"
#include "support/FakeWindowServices.h"
#include "support/ScriptedEngine.h"
#include "ui/AppScene.h"
#include "ui/BatchView.h"
#include "ui/BrandButton.h"
#include "ui/ContentView.h"
#include "ui/MainWindow.h"
#include "ui/PreviewSection.h"
#include "ui/ResultPanel.h"
#include "ui/SegmentedPicker.h"
#include "ui/SettingsPanel.h"
#include "ui/TimelineBar.h"
#include "ui/TimelineSection.h"
#include "ui/WelcomeScreen.h"
#include "ui/WorkScreen.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoWidget>

#include <gtest/gtest.h>

#include <memory>

namespace sorvane::ui {
namespace {

using Phase = AppModel::Phase;
using Access = AppModelTestAccess;

// Builds the whole scene for each test. A test acts through the widgets or the models and then
// reads the models, the visible screen and the calls recorded by the fakes.
class Window : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        scene = std::make_unique<AppScene>(services, fakes.services());
        // Both models get the scripted engine before any file is loaded, so no analysis or save in
        // these tests reaches a real one.
        scene->model().setEngineCalls(engine->calls());
        scene->batch().setEngineCalls(engine->calls());
        scene->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene->window()));
    }

    // An empty file (or, with a trailing slash, a folder) inside the test's folder.
    QString make(const QString& name) {
        const QString path = m_dir.filePath(name);
        if (name.endsWith(u'/')) {
            QDir{}.mkpath(path);
        } else {
            // A name may hold subfolders, as "lecture/one.mp4" does, and opening a file for
            // writing does not create its folder.
            QDir{}.mkpath(QFileInfo{path}.absolutePath());
            QFile file{path};
            // Opening for writing is enough to create the file. It can stay empty because the
            // scripted engine supplies the analysis.
            file.open(QIODevice::WriteOnly);
        }
        return path;
    }

    // These four go through the scene on each call, so none of them may be used after a test has
    // reset it.
    ContentView& content() { return *scene->window().content(); }
    AppModel& model() { return scene->model(); }
    BatchModel& batch() { return scene->batch(); }
    ResultPanel& result() { return *content().work()->result(); }

    // The analysis finishes through the event loop, so the phase is waited for. A failed assertion
    // here leaves only this helper, and the calling test goes on.
    void loadReady(const QString& name) {
        model().load(make(name));
        ASSERT_TRUE(QTest::qWaitFor([&] { return model().phase() == Phase::ready; }, 5000));
    }

    // The key goes to the window itself and not to the focused child, so the window's own rule for
    // Return is what gets tested.
    void pressReturn() { QTest::keyClick(&scene->window(), Qt::Key_Return); }

    // Members are destroyed in reverse order, so the scene goes before the engine, the fakes and
    // the services it was built with. Moving the scene above them would let it outlive what it
    // uses.
    Services services = test::fakeServices();
    test::FakeWindowServices fakes;
    std::shared_ptr<test::ScriptedEngine> engine = std::make_shared<test::ScriptedEngine>();
    std::unique_ptr<AppScene> scene;
    QTemporaryDir m_dir;
};

TEST_F(Window, ChosenFilesGoToTheWorkflowOrToTheBatchList) {
    // The folder holds two media files and a text file. Choosing it has to list two items, which
    // shows that the batch filters what it finds in a folder.
    make("lecture/one.mp4");
    make("lecture/two.mov");
    make("lecture/notes.txt");
    make("empty/");
    struct Case {
        const char* name;
        QStringList chosen{};
        Screen screen;
        QString loaded{}; // the file the workflow holds, if any
        std::size_t batchItems{0};
    };
    const Case cases[] = {
        {.name = "one supported file",
         .chosen = {"talk.M4A"},
         .screen = Screen::work,
         .loaded = "talk.M4A"},
        {.name = "several files",
         .chosen = {"a.mp4", "b.wav"},
         .screen = Screen::batch,
         .batchItems = 2},
        {.name = "a folder", .chosen = {"lecture/"}, .screen = Screen::batch, .batchItems = 2},
        {.name = "one unsupported file",
         .chosen = {"notes.txt"},
         .screen = Screen::work,
         .loaded = "notes.txt"},
        {.name = "a folder without media", .chosen = {"empty/"}, .screen = Screen::welcome},
        {.name = "cancelled", .chosen = {}, .screen = Screen::welcome},
    };
    for (const Case& c : cases) {
        // Both models are emptied before each case, since a file or list left from the last one
        // would change the screen and the counts.
        model().clear();
        batch().clear();
        QStringList paths;
        for (const QString& name : c.chosen) {
            paths.append(name.endsWith(u'/') ? m_dir.filePath(name) : make(name));
        }
        // The panel's answer has to be queued before pickFile, which asks for it during the call.
        // An empty list stands for a cancelled panel.
        fakes.panels->openAnswers.push_back(paths);
        content().pickFile();
        EXPECT_EQ(content().screen(), c.screen) << c.name;
        // A lone unsupported file passes through the batch first, which stays empty, and is then
        // opened in the workflow. That is why notes.txt ends on the work screen with no batch
        // items.
        EXPECT_EQ(model().inputURL().value_or(QString{}),
                  c.loaded.isEmpty() ? QString{} : m_dir.filePath(c.loaded))
            << c.name;
        EXPECT_EQ(batch().items().size(), c.batchItems) << c.name;
    }
}

TEST_F(Window, DropsAreRefusedWhileSavingWhileABatchRunsAndWithoutLocalFiles) {
    const QString file = make("talk.mp4");
    struct Case {
        const char* name;
        Phase phase;
        bool batchRunning;
        QList<QUrl> urls{};
        bool accepted;
    };
    const Case cases[] = {
        {"a local file", Phase::idle, false, {QUrl::fromLocalFile(file)}, true},
        {"while saving", Phase::encoding, false, {QUrl::fromLocalFile(file)}, false},
        {"while a batch runs", Phase::idle, true, {QUrl::fromLocalFile(file)}, false},
        {"no file URL", Phase::idle, false, {QUrl{"https://example.com/talk.mp4"}}, false},
    };
    for (const Case& c : cases) {
        // The phase and the running flag are set directly, so no save or batch has to be under
        // way. Both are put back after the case, along with the input file, or the next case would
        // start from a used state.
        Access::setPhase(model(), c.phase);
        batch().setRunning(c.batchRunning);
        QMimeData data;
        data.setUrls(c.urls);
        EXPECT_EQ(content().handleDrop(data), c.accepted) << c.name;
        // A refused drop must leave no trace: returning false while still loading the file would
        // fail here.
        EXPECT_EQ(model().inputURL().has_value(), c.accepted) << c.name;
        batch().setRunning(false);
        Access::setPhase(model(), Phase::idle);
        Access::setInputURL(model(), std::nullopt);
    }
}

TEST_F(Window, AHoveringDragOfFilesLightsUpTheDropArea) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(make("talk.mp4"))});
    // The drag events are built by hand and sent straight to the content view. The enter event
    // only points to the mime data, so the data has to live as long as the event.
    QDragEnterEvent enter{QPoint{50, 50}, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier};
    QApplication::sendEvent(&content(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(content().welcome()->dropArea()->isDropTargeted());
    QDragLeaveEvent leave;
    // Leaving has to undo the highlight, because no drop follows a drag that moves away.
    QApplication::sendEvent(&content(), &leave);
    EXPECT_FALSE(content().welcome()->dropArea()->isDropTargeted());

    // A click anywhere in the drop area opens the open panel.
    QTest::mouseClick(content().welcome()->dropArea(), Qt::LeftButton, {}, QPoint{12, 12});
    EXPECT_EQ(fakes.panels->openCalls, 1);
}

TEST_F(Window, TheBatchWinsOverTheWorkScreenAndClearingReturnsToWelcome) {
    loadReady("talk.m4a");
    EXPECT_EQ(content().screen(), Screen::work);
    // The loaded file stays in the workflow while the batch covers it. Clearing the list later
    // therefore uncovers the work screen, and only clearing the model as well leads back to the
    // welcome screen.
    batch().setItems({make("a.mp4"), make("b.mp4")});
    EXPECT_EQ(content().screen(), Screen::batch);
    EXPECT_TRUE(content().batchView()->isVisible());
    EXPECT_FALSE(content().work()->isVisible());
    QTest::mouseClick(content().batchView()->clearButton(), Qt::LeftButton);
    EXPECT_EQ(content().screen(), Screen::work);
    model().clear();
    EXPECT_EQ(content().screen(), Screen::welcome);
    EXPECT_TRUE(content().welcome()->isVisible());
}

// Runs the same call twice with different answers. The first time none is queued and the list is
// kept; the second time clearAndOpen is queued, so the list is emptied and the file loads.
TEST_F(Window, AFileOpenedOverTheBatchListAsksBeforeClearingIt) {
    batch().setItems({make("a.mp4"), make("b.mp4")});
    ASSERT_EQ(content().screen(), Screen::batch);
    // Kept: nothing loads behind the list.
    content().accept({make("talk.m4a")});
    // The question carries the path of the waiting file, and comparing the whole list shows that
    // it was asked exactly once.
    EXPECT_EQ(fakes.panels->clearBatchQuestions, std::vector<QString>{m_dir.filePath("talk.m4a")});
    EXPECT_FALSE(model().inputURL());
    EXPECT_EQ(batch().items().size(), 2u);
    // Cleared: the file opens and shows.
    fakes.panels->clearBatchAnswers.push_back(BatchChoice::clearAndOpen);
    content().accept({make("talk.m4a")});
    EXPECT_TRUE(batch().items().empty());
    EXPECT_EQ(model().inputURL(), m_dir.filePath("talk.m4a"));
    EXPECT_EQ(content().screen(), Screen::work);
}

TEST_F(Window, ReturnSavesWhenReadyWithSomethingToRemove) {
    loadReady("talk.m4a");
    // The destination is queued first, because the save panel is asked while the key press is
    // being handled.
    fakes.panels->saveAnswers.push_back(m_dir.filePath("out.m4a"));
    pressReturn();
    ASSERT_EQ(fakes.panels->saveRequests.size(), 1u);
    // The request is compared as a whole: the panel starts in the source's folder, and the
    // suggested name, message and extension suit a sound file.
    EXPECT_EQ(fakes.panels->saveRequests[0],
              (SaveRequest{.directory = m_dir.path(),
                           .proposedName = AppModel::defaultOutputName("talk.m4a", "m4a"),
                           .message = QString::fromStdString(l10n::text("panel.save.audio")),
                           .extension = "m4a"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().phase() == Phase::done; }, 5000));
    EXPECT_EQ(model().outputURL(), m_dir.filePath("out.m4a"));

    // Done, analysing and nothing-to-remove: Return asks for no destination.
    pressReturn();
    Analysis allKept = *model().analysis();
    // One kept range over the full duration means that nothing is cut, so there is nothing to save
    // even though the phase is ready.
    allKept.keeps = {{0.0, allKept.duration}};
    Access::setAnalysis(model(), allKept);
    Access::setPhase(model(), Phase::ready);
    EXPECT_FALSE(result().saveButton()->isEnabled());
    pressReturn();
    Access::setPhase(model(), Phase::analyzing);
    pressReturn();
    // The three later presses, in the done, ready and analyzing phases, add no request to the
    // first one.
    EXPECT_EQ(fakes.panels->saveRequests.size(), 1u);
}

TEST_F(Window, ReturnStartsAnIdleBatchButNotOneThatRuns) {
    const QString a = make("a.mp4");
    // Holding the first file's analysis keeps the batch running for as long as the checks need.
    // Without it the batch could finish before they are made.
    engine->script(a.toStdString(), {.analysis = test::ScriptedEngine::Step::hold});
    batch().setItems({a, make("b.mp4")});
    ASSERT_TRUE(content().batchView()->showsRunButton());
    BatchView& view = *content().batchView();
    // The position is measured within the batch view, so a move of the window itself would not
    // count as a shift of the list.
    const auto listTop = [&] { return view.list()->mapTo(&view, QPoint{}).y(); };
    const int idleTop = listTop();
    pressReturn();
    EXPECT_TRUE(batch().isRunning());
    // Layout changes are applied from the event loop, so a shift of the list would show only after
    // a short wait.
    QTest::qWait(20);
    EXPECT_EQ(listTop(), idleTop) << "hiding the clear button moves nothing";
    EXPECT_FALSE(content().batchView()->showsRunButton());
    EXPECT_FALSE(content().batchView()->clearButton()->isVisible());
    EXPECT_FALSE(content().batchView()->presetPicker()->isEnabled());
    EXPECT_TRUE(content().batchView()->stopButton()->isVisible());
    QTest::mouseClick(content().batchView()->stopButton(), Qt::LeftButton);
    // Stopping takes effect through the event loop, so the idle state is waited for before the
    // buttons are checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !batch().isRunning(); }, 5000));
    EXPECT_TRUE(content().batchView()->showsRunButton());
    EXPECT_TRUE(content().batchView()->clearButton()->isVisible());
    EXPECT_TRUE(content().batchView()->presetPicker()->isEnabled());
}

TEST_F(Window, SavingDisablesTheSettingsAndTheOpenButtonButNotCancel) {
    loadReady("talk.m4a");
    WorkScreen& work = *content().work();
    // The phases are forced in turn with a file loaded. Going on to done and failed after encoding
    // shows that the controls are enabled again and not just disabled once.
    for (const Phase phase : {Phase::ready, Phase::encoding, Phase::done, Phase::failed}) {
        Access::setPhase(model(), phase);
        const bool saving = phase == Phase::encoding;
        EXPECT_EQ(work.settings()->isEnabled(), !saving) << static_cast<int>(phase);
        EXPECT_EQ(work.header()->otherFileButton()->isEnabled(), !saving);
    }
    Access::setPhase(model(), Phase::encoding);
    // Cancel has to stay usable while everything around it is locked, or a running save could not
    // be stopped from the window.
    EXPECT_TRUE(result().savingCancelButton()->isEnabled());
    // A disabled preset picker takes no clicks.
    QTest::mouseClick(work.settings()->presetPicker()->segment(0), Qt::LeftButton);
    EXPECT_EQ(model().sensitivity(), Sensitivity::standard);
}

TEST_F(Window, CancellingTheFirstAnalysisReturnsToTheWelcomeScreen) {
    const QString file = make("talk.m4a");
    // The held analysis keeps the model in its first analysis, the state in which Cancel has no
    // earlier result to return to.
    engine->script(file.toStdString(), {.analysis = test::ScriptedEngine::Step::hold});
    model().load(file);
    // The work screen shows as soon as loading starts and does not wait for the analysis.
    EXPECT_EQ(content().screen(), Screen::work);
    QTest::mouseClick(result().analysisCancelButton(), Qt::LeftButton);
    EXPECT_EQ(content().screen(), Screen::welcome);
}

TEST_F(Window, TheOtherFileButtonOpensThePanelAndItsChoiceReplacesTheFile) {
    loadReady("first.m4a");
    fakes.panels->openAnswers.push_back({make("second.wav")});
    QTest::mouseClick(content().work()->header()->otherFileButton(), Qt::LeftButton);
    // The new path is there right after the click, because only the analysis runs later. No wait
    // is needed here.
    EXPECT_EQ(model().inputURL(), m_dir.filePath("second.wav"));
}

TEST_F(Window, AWindowThatGrowsStaysOnTheScreen) {
    MainWindow& window = scene->window();
    const QRect area = window.screen()->availableGeometry();
    // Puts the window's lower edge at the bottom of the usable area, so that any growth downwards
    // would leave the screen unless the window moves up.
    window.move(area.left(), area.bottom() - window.frameGeometry().height());
    loadReady("talk.m4a");
    QTest::qWait(50); // the window takes its new height from the event loop
    EXPECT_GT(window.height(), content().welcome()->height()) << "the work screen is taller";
    EXPECT_LE(window.frameGeometry().bottom(), area.bottom());
    // Moving up must not go too far either, or the title bar would leave the usable area at the
    // top.
    EXPECT_GE(window.frameGeometry().top(), area.top());
}

TEST_F(Window, MenuShortcutsOpenSaveUndoAndClose) {
    MainWindow& window = scene->window();
    window.activateWindow();
    // Qt delivers shortcuts only to the active window, so the key presses below would do nothing
    // before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    fakes.panels->openAnswers.push_back({make("talk.m4a")});
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().phase() == Phase::ready; }, 5000));
    ASSERT_FALSE(model().analysis()->silences.empty());

    // The set of disabled silences holds the pauses that stay in the recording. Toggling pause 0
    // adds it, undo empties the set and redo brings exactly that index back.
    model().toggleSilence(0);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(model().disabledSilences().empty());
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(model().disabledSilences(), std::set<int>{0});
    // Restoring all puts each pause into the set, after which the command has nothing left to do
    // and turns itself off. Cutting all empties the set again.
    window.action(QStringLiteral("restoreAll"))->trigger();
    EXPECT_EQ(model().disabledSilences().size(), model().analysis()->silences.size());
    EXPECT_FALSE(window.action(QStringLiteral("restoreAll"))->isEnabled());
    window.action(QStringLiteral("cutAll"))->trigger();
    EXPECT_TRUE(model().disabledSilences().empty());

    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(fakes.panels->saveRequests.size(), 1u);
    // The file is offered again under Open Recent.
    EXPECT_EQ(window.recentFiles(), QStringList{m_dir.filePath("talk.m4a")});

    // With a file open, Ctrl+W closes the file and not the window: the welcome screen returns and
    // saving is no longer offered.
    QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(content().screen(), Screen::welcome);
    EXPECT_FALSE(window.action(QStringLiteral("save"))->isEnabled());
}

TEST_F(Window, EachMenuOpensWithItsOwnLetterAndTheCommandsKeepTheirShortcuts) {
    MainWindow& window = scene->window();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSet<QChar> letters;
    for (QAction* title : window.menuBar()->actions()) {
        QMenu* menu = title->menu();
        // An entry of the menu bar without a menu has no popup to open, so it is passed over.
        if (menu == nullptr) {
            continue;
        }
        const QKeySequence mnemonic = QKeySequence::mnemonic(title->text());
        SCOPED_TRACE(title->text().toStdString());
        ASSERT_FALSE(mnemonic.isEmpty());
        // The letter is the character after the ampersand. The check for a mnemonic above comes
        // first because, without an ampersand, indexOf returns -1 and this would silently read the
        // first character.
        const QChar letter = title->text().at(title->text().indexOf(u'&') + 1).toUpper();
        // With one letter on two menus, Alt and that letter could not open either of them for
        // certain.
        EXPECT_FALSE(letters.contains(letter)) << "taken by another menu";
        letters.insert(letter);
        // Alt and the letter open the menu.
        QTest::keyClick(&window, static_cast<Qt::Key>(letter.unicode()), Qt::AltModifier);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return QApplication::activePopupWidget() == menu; }, 2000));
        // An open menu takes the keyboard, so it is closed before the next menu's letter is sent
        // to the window.
        menu->close();
    }
    EXPECT_EQ(letters, (QSet<QChar>{u'F', u'E', u'V', u'H'}));
    const struct {
        const char* action;
        const char* keys;
    } shortcuts[] = {
        {"open", "Ctrl+O"}, {"save", "Ctrl+S"},       {"close", "Ctrl+W"},  {"quit", "Ctrl+Q"},
        {"undo", "Ctrl+Z"}, {"redo", "Ctrl+Shift+Z"}, {"zoomIn", "Ctrl++"}, {"zoomOut", "Ctrl+-"},
        {"fit", "Ctrl+0"},  {"shortcuts", "Ctrl+/"},
    };
    for (const auto& c : shortcuts) {
        // Stops the test if a command is missing, since the next line uses the pointer.
        ASSERT_NE(window.action(QString::fromLatin1(c.action)), nullptr) << c.action;
        EXPECT_EQ(window.action(QString::fromLatin1(c.action))->shortcut(),
                  QKeySequence{QString::fromLatin1(c.keys)})
            << c.action;
    }
}

TEST_F(Window, SpacePlaysAndTheArrowsStepUnlessTheFocusedControlTakesThem) {
    loadReady("talk.m4a");
    MainWindow& window = scene->window();
    auto& player = test::fakePlayer(model().player());
    // Loading may already have called the player, so the record is emptied and the counts below
    // cover the key presses alone.
    player.clearCalls();
    if (QWidget* focus = QApplication::focusWidget()) {
        // A focused control would take Space for itself, so the focus is removed before the
        // window's own handling is tested.
        focus->clearFocus();
    }
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_EQ(player.callsOf(test::FakePlayer::Call::play).size(), 1u);
    // The second Space pauses only if the model knows that it is playing, and that state arrives
    // later. Pressing at once could play again instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().isPlaying(); }, 2000));
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_EQ(player.callsOf(test::FakePlayer::Call::pause).size(), 1u);
    // Steps of 5 s, kept inside the 10 s recording.
    Access::setPlayhead(model(), 2.0);
    QTest::keyClick(&window, Qt::Key_Right);
    // From 2 s one step leads to 7 s. The next would reach 12 s and is held at the end, 10 s, and
    // the step back from there leads to 5 s.
    EXPECT_DOUBLE_EQ(model().playhead(), 7.0);
    QTest::keyClick(&window, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(model().playhead(), 10.0);
    QTest::keyClick(&window, Qt::Key_Left);
    EXPECT_DOUBLE_EQ(model().playhead(), 5.0);

    // A focused button presses on Space instead of playing.
    QPushButton* other = content().work()->header()->otherFileButton();
    other->setFocus();
    player.clearCalls();
    // The key goes to the button itself, as it would with real focus. The button opens the panel
    // once and the player receives nothing.
    QTest::keyClick(other, Qt::Key_Space);
    EXPECT_TRUE(player.callsOf(test::FakePlayer::Call::play).empty());
    EXPECT_EQ(fakes.panels->openCalls, 1);
}

TEST_F(Window, TheWindowGrowsFromItsDefaultAndRemembersItsSize) {
    loadReady("talk.m4a");
    MainWindow& window = scene->window();
    QTest::qWait(50);
    const QSize fitted = window.size();
    EXPECT_EQ(window.minimumSize(), fitted) << "the default size is the least";
    // Measures the widget around the video, to show later that the added height goes to the
    // picture and not to empty space.
    const int picture = content().work()->preview()->videoWidget()->parentWidget()->height();
    window.resize(fitted + QSize{120, 60}); // within the 800 × 800 offscreen screen
    // The size is stored after a short delay; on a loaded machine that can take a while.
    MemoryStore& store = test::fakeStore(services);
    // The lambda first checks that a width is stored at all, because the key can be missing until
    // the delay is over. The height is read only after this wait.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto width = store.value(MainWindow::kWidthKey);
            return width && width->toInt() == window.width();
        },
        5000));
    EXPECT_GT(content().work()->preview()->videoWidget()->parentWidget()->height(), picture);
    EXPECT_GT(content().work()->preview()->timeline()->bar()->width(), 600);
    EXPECT_EQ(store.value(MainWindow::kWidthKey)->toInt(), window.width());
    EXPECT_EQ(store.value(MainWindow::kHeightKey)->toInt(), window.height());

    // The next launch starts at that size.
    const QSize remembered = window.size();
    // The first scene is destroyed before the second is built on the same services, so the size
    // can only have come through the store. From here on the fixture's accessors are unusable, and
    // the test works with the new scene directly.
    scene.reset();
    AppScene again{services, fakes.services()};
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again.window()));
    EXPECT_EQ(again.window().size(), remembered);
}

TEST_F(Window, AShortFailedStateLeavesNoHole) {
    loadReady("talk.mp4");
    MainWindow& window = scene->window();
    WorkScreen& work = *content().work();
    const auto failBeforeMeasuring = [&](const char* name) {
        // A failed phase without an analysis stands for a file that broke before it was measured.
        // The wait afterwards gives the layout and the window time to take their new sizes.
        Access::setLoaded(model(), make(name), std::nullopt, Phase::failed);
        Access::setErrorMessage(model(), QStringLiteral("Invalid data found"));
        QTest::qWait(50);
    };
    // From the result panel's top to the settings' bottom: a divider and the spacing.
    const auto gapAboveResult = [&] {
        return work.result()->mapTo(&work, QPoint{0, 0}).y() -
               (work.settings()->mapTo(&work, QPoint{0, 0}).y() + work.settings()->height());
    };
    // The room left under the result panel, found by mapping the panel and the content view to the
    // window and comparing its lower edge with the content's height.
    const auto emptyBelowResult = [&] {
        return content().height() -
               (work.result()->mapTo(content().window(), QPoint{0, 0}).y() -
                content().mapTo(content().window(), QPoint{0, 0}).y() + work.result()->height());
    };
    QTest::qWait(50);
    const QSize readySize = window.size();
    const int readyGap = gapAboveResult();

    // A file that fails before anything is measured shows no preview: the window that
    // grew for the preview shrinks back to what is left.
    failBeforeMeasuring("broken.mp4");
    // The preview takes up more than 200 px, so a window that merely shrank a little would still
    // have a hole.
    EXPECT_LT(window.height(), readySize.height() - 200);
    // The minimum has to shrink with the window. If it stayed at the ready size, the window could
    // not get this small.
    EXPECT_EQ(window.minimumSize(), window.size());
    EXPECT_EQ(gapAboveResult(), readyGap);
    EXPECT_LT(emptyBelowResult(), 60);

    // The user made the window tall: it keeps that size, and the room goes below the last
    // section instead of between them.
    loadReady("again.mp4");
    QTest::qWait(50);
    // 40 px more than the ready state needs makes this a size of the user's own, which a later
    // failure must not take back.
    const QSize tall = readySize + QSize{0, 40};
    window.resize(tall);
    QTest::qWait(50);
    failBeforeMeasuring("broken-too.mp4");
    EXPECT_EQ(window.size(), tall);
    EXPECT_EQ(gapAboveResult(), readyGap);
}

TEST_F(Window, TheSavingsLineShowsFromOneSecondSaved) {
    MemoryStore& store = test::fakeStore(services);
    store.setValue("totalSecondsSaved", 0.5);
    content().welcome()->refreshSavings();
    EXPECT_EQ(content().welcome()->savingsText(), QString{});
    // 0.999 would round to 1, so this shows that the threshold is applied to the stored value
    // before rounding.
    store.setValue("totalSecondsSaved", 0.999);
    content().welcome()->refreshSavings();
    EXPECT_EQ(content().welcome()->savingsText(), QString{});
    store.setValue("totalSecondsSaved", 1.0);
    // The savings are read from the store on refresh, so each new value is followed by a call
    // before the text is checked.
    content().welcome()->refreshSavings();
    EXPECT_EQ(content().welcome()->savingsText(),
              QString::fromStdString(
                  l10n::format("welcome.saved", l10n::format("saved.seconds", std::string{"1"}))));
    // 754 s are 12.57 minutes, and the expected 13 shows that minutes are rounded and not cut off.
    store.setValue("totalSecondsSaved", 754.0);
    content().welcome()->refreshSavings();
    EXPECT_EQ(content().welcome()->savingsText(),
              QString::fromStdString(
                  l10n::format("welcome.saved", l10n::format("saved.minutes", std::string{"13"}))));
}

} // namespace
} // namespace sorvane::ui
