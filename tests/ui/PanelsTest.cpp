// The result panel, the settings panel, the batch rows and the application scene
// offscreen over real models with fake services.
#include "model/Localization.h"
#include "support/AppModelTestAccess.h"
#include "support/FakeServices.h"
#include "support/FakeWindowServices.h"
#include "support/ScriptedEngine.h"
#include "ui/AboutDialog.h"
#include "ui/AppScene.h"
#include "ui/BatchRow.h"
#include "ui/BatchView.h"
#include "ui/Brand.h"
#include "ui/BrandButton.h"
#include "ui/ContentView.h"
#include "ui/Contrast.h"
#include "ui/MainWindow.h"
#include "ui/ResultPanel.h"
#include "ui/SegmentedPicker.h"
#include "ui/SettingsPanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace sorvane::ui {
namespace {

using Phase = AppModel::Phase;
using Access = AppModelTestAccess;

// The anonymous namespace gives this helper internal linkage, so the same name in another test
// source does not clash when both are linked into one program.
QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// The silences are fixed at 40-50 and 73-100, 37 s together, and only the keeps vary. Keeps of
// 0-40 and 50-73 therefore remove both pauses of a 100 s recording, and a single keep of 0-100
// restores both. The output extension follows the kind of file.
Analysis analysisOf(double duration, std::vector<Segment> keeps, bool hasVideo) {
    Analysis a;
    a.duration = duration;
    a.silences = {{40, 50}, {73, 100}};
    a.keeps = std::move(keeps);
    a.hasVideo = hasVideo;
    a.outputExtension = hasVideo ? "mp4" : "m4a";
    return a;
}

// Puts both panels on one real model whose surroundings are fakes. The order of the members
// matters: the model is built from the services, the panels from the model, and destruction runs
// the other way, so the panels are gone before the model they were built on.
class PanelWidgets : public ::testing::Test {
protected:
    // Members are initialized in the order of their declaration, so the engine already exists when
    // the body runs. The scripted calls must be in place before a test makes the model work.
    PanelWidgets() : model{services}, result{model, fakes.services()}, settings{model} {
        model.setEngineCalls(engine->calls());
    }

    // Puts the model straight into a phase with a finished analysis, without running one. The
    // input is always /r/talk.mov, which is where the folder "/r" and the name "talk" expected
    // below come from.
    void show(const Analysis& analysis, Phase phase) {
        Access::setLoaded(model, "/r/talk.mov", analysis, phase);
    }

    Services services = test::fakeServices();
    test::FakeWindowServices fakes;
    std::shared_ptr<test::ScriptedEngine> engine = std::make_shared<test::ScriptedEngine>();
    AppModel model;
    ResultPanel result;
    SettingsPanel settings;
};

// One panel goes through all rows. The second row starts from the encoding phase the first one
// left behind, so it also checks that texts and the button are refreshed and nothing from the
// video case remains.
TEST_F(PanelWidgets, TheResultPanelSaysWhatEachPhaseMeansForAudioAndVideo) {
    struct Case {
        const char* name;
        bool hasVideo;
        std::vector<Segment> keeps;
        QString hero;
        QString saveText;
        bool saveEnabled;
        QString summary;
    };
    const Case cases[] = {
        {"video, 37 of 100 s removed",
         true,
         {{0, 40}, {50, 73}},
         "−37%",
         text(l10n::text("result.save.video")),
         true,
         text(l10n::format("result.found", 2)) + "\n1:40 → 1:03"},
        {"audio, every pause restored",
         false,
         {{0, 100}},
         "",
         text(l10n::text("result.save.audio")),
         false,
         text(l10n::text("result.allKept"))},
    };
    for (const Case& c : cases) {
        show(analysisOf(100, c.keeps, c.hasVideo), Phase::ready);
        // Pages are looked up by the integer value of the phase, so the order of the pages and the
        // order of the enumerators must stay in step.
        EXPECT_EQ(result.currentPage(), result.page(static_cast<int>(Phase::ready))) << c.name;
        EXPECT_EQ(result.heroTarget(), c.hero) << c.name;
        EXPECT_EQ(result.saveButton()->text(), c.saveText) << c.name;
        EXPECT_EQ(result.saveButton()->isEnabled(), c.saveEnabled) << c.name;
        EXPECT_EQ(result.summaryText(), c.summary) << c.name;

        // Progress is set before the phase changes, so the saving page has to show the current
        // value when it appears and cannot wait for the next update. 0.999 is cut to 99.
        Access::setProgress(model, 0.999);
        Access::setPhase(model, Phase::encoding);
        EXPECT_EQ(result.savingPercentText(), "99 %") << c.name;
        EXPECT_EQ(result.savingLabelText(), c.hasVideo ? text(l10n::text("result.saving.video"))
                                                       : text(l10n::text("result.saving.audio")))
            << c.name;
    }
}

// The limit is the one analysisIndeterminate draws, checked here through the model: the indicator
// has to follow each progress change while the analysing page is up.
TEST_F(PanelWidgets, AnalysisProgressShowsABarOnlyAboveOnePercent) {
    show(analysisOf(100, {{0, 40}}, false), Phase::analyzing);
    Access::setAnalysisProgress(model, 0.01);
    EXPECT_TRUE(result.analysisIndicatorIndeterminate());
    Access::setAnalysisProgress(model, 0.02);
    EXPECT_FALSE(result.analysisIndicatorIndeterminate());
}

TEST_F(PanelWidgets, DoneOpensAndRevealsTheWrittenFileAndFailedShowsTheMessage) {
    show(analysisOf(100, {{0, 40}, {50, 73}}, true), Phase::done);
    // The phase can be done before an output path is set, and the row must cope with that.
    EXPECT_EQ(result.doneText(), QString{}) << "no output yet: the row is empty";
    // The length of the file as written, which a fast copy may make longer than the keeps.
    Access::setOutputURL(model, "/r/talk (shortened).mp4", 66.2);
    // 66.2 s is shown as 1:06. The keeps add up to 63 s and would give 1:03, so the two sources
    // cannot be confused.
    EXPECT_EQ(result.doneText(),
              text(l10n::format("result.done", std::string{"talk (shortened).mp4"},
                                std::string{"1:06"})));
    QTest::mouseClick(result.openButton(), Qt::LeftButton);
    QTest::mouseClick(result.revealButton(), Qt::LeftButton);
    // Comparing whole lists proves that each button called its own service, and did so once.
    EXPECT_EQ(fakes.files->opened, std::vector<QString>{"/r/talk (shortened).mp4"});
    EXPECT_EQ(fakes.files->revealed, std::vector<QString>{"/r/talk (shortened).mp4"});

    // The message is cleared before the phase changes, so the page first falls back to the general
    // sentence. The text set afterwards arrives while the page is already showing and has to
    // replace it.
    Access::setErrorMessage(model, std::nullopt);
    Access::setPhase(model, Phase::failed);
    EXPECT_EQ(result.failedText(), text(l10n::text("result.failed")));
    Access::setErrorMessage(model, QString{"Disk full"});
    EXPECT_EQ(result.failedText(), "Disk full");

    // A failed save in plain words, FFmpeg's text behind Details, and a way back to the
    // pauses instead of a retry that would fail the same way.
    Access::setFailure(
        model,
        AppModel::Failure{.facts = {.kind = TambleError::Kind::exportFailed}, .whileSaving = true},
        QString{"The shortened file could not be written: No space left."});
    EXPECT_EQ(result.failedText(), text(l10n::text("failure.save")));
    // The result panel itself is not shown in this test, so isVisible() would be false for all its
    // children. isVisibleTo() asks whether a widget would appear if the panel did.
    EXPECT_FALSE(result.retryButton()->isVisibleTo(&result));
    ASSERT_TRUE(result.backButton()->isVisibleTo(&result));
    // The technical text starts folded away and opens with the click on Details.
    EXPECT_FALSE(result.detailsText()->isVisibleTo(&result));
    QTest::mouseClick(result.detailsButton(), Qt::LeftButton);
    EXPECT_TRUE(result.detailsText()->isVisibleTo(&result));
    EXPECT_EQ(result.detailsText()->text(),
              "The shortened file could not be written: No space left.");
    // Going back needs no new analysis: the one loaded at the start is still there, so the model
    // returns straight to ready.
    QTest::mouseClick(result.backButton(), Qt::LeftButton);
    EXPECT_EQ(model.phase(), Phase::ready);
}

TEST_F(PanelWidgets, ACancelledSavePanelStartsNothing) {
    show(analysisOf(100, {{0, 40}, {50, 73}}, true), Phase::ready);
    // No answer was queued in the fake panels, which counts as the user cancelling.
    result.saveAndTamble();
    // The size is asserted because the lines below index the first request, which must exist.
    ASSERT_EQ(fakes.panels->saveRequests.size(), 1u);
    EXPECT_EQ(fakes.panels->saveRequests[0].message, text(l10n::text("panel.save.video")));
    EXPECT_EQ(fakes.panels->saveRequests[0].directory, "/r");
    EXPECT_EQ(model.phase(), Phase::ready);
}

// The change goes from the slider through the model to the preset picker and the value label. All
// of them are checked, so a broken link in either direction shows up.
TEST_F(PanelWidgets, ASliderWritesItsOneFieldOnTheGridAndSwitchesToCustom) {
    settings.show();
    TambleSettings before = model.settings();
    // Set explicitly so that the comparison below also covers a field that has no slider.
    before.frameAccurate = false;
    model.setSettings(before);
    QSlider* threshold = settings.slider(SliderField::thresholdDB);
    threshold->setValue(kThresholdGrid.positionOf(-42)); // what a drag to -42 produces
    TambleSettings expected = before;
    expected.thresholdDB = -42;
    EXPECT_EQ(model.settings(), expected);
    EXPECT_EQ(model.sensitivity(), Sensitivity::custom);
    // Custom is the last of the four segments, index 3.
    EXPECT_EQ(settings.presetPicker()->selected(), 3);
    EXPECT_EQ(settings.valueLabel(SliderField::thresholdDB)->text(), thresholdText(-42));

    // Keyboard steps stay on the grid too.
    QSlider* padding = settings.slider(SliderField::padding);
    padding->setFocus();
    QTest::keyClick(padding, Qt::Key_Right);
    // Padding starts at 0.15, position 3 on its grid. One key press moves to position 4, which
    // must be exactly 0.2.
    EXPECT_EQ(model.settings().padding, 0.2);
}

// Pause handling and the length to shorten to lie outside the presets, so changing them leaves the
// sensitivity at standard. The shortest sound to keep belongs to the custom settings and switches
// it.
TEST_F(PanelWidgets, PauseHandlingShortensWithoutTouchingThePreset) {
    settings.show();
    EXPECT_FALSE(settings.shortenRow()->isVisible()) << "removing is the default";
    QTest::mouseClick(settings.pausePicker()->segment(1), Qt::LeftButton);
    EXPECT_EQ(model.settings().pauseHandling, PauseHandling::shorten);
    EXPECT_TRUE(settings.shortenRow()->isVisible());
    settings.slider(SliderField::shortenTo)->setValue(kShortenGrid.positionOf(1.25));
    // The slider can only hand over grid values, so 1.25 must be one of them for this exact
    // comparison to hold.
    EXPECT_EQ(model.settings().shortenTo, 1.25);
    EXPECT_EQ(model.sensitivity(), Sensitivity::standard) << "no preset sets the length";
    EXPECT_EQ(settings.valueLabel(SliderField::shortenTo)->text(), paddingText(1.25));

    // Dropping short sounds is a custom setting, off at 0.
    EXPECT_EQ(settings.valueLabel(SliderField::dropSounds)->text(),
              text(l10n::text("advanced.dropSounds.off")));
    settings.slider(SliderField::dropSounds)->setValue(kDropSoundsGrid.positionOf(0.2));
    EXPECT_EQ(model.settings().dropSoundsShorterThan, 0.2);
    EXPECT_EQ(model.sensitivity(), Sensitivity::custom);

    // Going back to removing hides the row but must not reset its value, or the user's length
    // would be lost with each switch.
    QTest::mouseClick(settings.pausePicker()->segment(0), Qt::LeftButton);
    EXPECT_EQ(model.settings().pauseHandling, PauseHandling::remove);
    EXPECT_FALSE(settings.shortenRow()->isVisible());
    EXPECT_EQ(model.settings().shortenTo, 1.25) << "the length is kept for next time";
}

// The first call is cancelled and the second is answered, so the same panel must still be able to
// export after a cancelled attempt.
TEST_F(PanelWidgets, ExportCutListAsksForAPlaceAndWritesThere) {
    show(analysisOf(100, {{0, 40}, {50, 73}}, true), Phase::ready);
    EXPECT_TRUE(result.exportCutListButton()->isEnabled());
    result.exportCutList(); // cancelled
    ASSERT_EQ(fakes.panels->cutListRequests.size(), 1u);
    EXPECT_EQ(fakes.panels->cutListRequests[0].directory, "/r");
    // The proposed name has no extension, because the format can still change in the panel.
    EXPECT_EQ(fakes.panels->cutListRequests[0].proposedName, "talk");
    EXPECT_EQ(fakes.panels->cutListRequests[0].format, CutListFormat::fcp7xml);

    // The export writes a real file, unlike the panels that only record requests, so it needs a
    // folder that exists. The directory removes itself at the end of the test.
    const QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("talk.edl"));
    // The queued answer is used up by the next request. The chosen format differs from the
    // proposed fcp7xml, so ignoring the answer would write the wrong kind of file.
    fakes.panels->cutListAnswers.push_back({.path = target, .format = CutListFormat::edl});
    QSignalSpy exported{&model, &AppModel::cutListExported};
    QTest::mouseClick(result.exportCutListButton(), Qt::LeftButton);
    // wait() reports only signals that arrive while it runs, so the test relies on the export
    // finishing after the click has returned. The file may be read only once the signal has come.
    ASSERT_TRUE(exported.wait(5000));
    QFile file{target};
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("TITLE: talk (shortened)\nFCM: NON-DROP FRAME\n"));
}

// An extension the name already has wins over the selected filter, so "a.fcpxml" stays fcpxml
// under the JSON filter. A bare name takes the filter's format and gets its extension: "/r/a" with
// MLT becomes "/r/a.mlt".
TEST(FilePanels, ACutListTakesItsFormatFromItsNameOrItsFilter) {
    EXPECT_EQ(cutListChoice(QStringLiteral("/r/a.fcpxml"), CutListFormat::json).format,
              CutListFormat::fcpxml);
    const CutListChoice bare = cutListChoice(QStringLiteral("/r/a"), CutListFormat::mlt);
    EXPECT_EQ(bare.format, CutListFormat::mlt);
    EXPECT_EQ(bare.path, QStringLiteral("/r/a.mlt"));
    // Runs over the full list of formats, so a new one is covered as soon as it is listed.
    // fromUtf8() gets a bare pointer here and reads up to a zero byte, so the extension must be
    // zero-terminated.
    for (const CutListFormat f : allCutListFormats) {
        EXPECT_TRUE(cutListFilter(f).contains(QStringLiteral("*.") +
                                              QString::fromUtf8(formatExtension(f).data())))
            << cutListFilter(f).toStdString();
    }
}

// Visibility of the advanced box depends on history as well as on the preset: it stays hidden
// until custom is chosen once, then remains for the other presets too.
TEST_F(PanelWidgets, CustomOpensTheAdvancedBoxForGoodAndSaveModeChangesOnlyItsField) {
    settings.show();
    EXPECT_EQ(settings.presetPicker()->count(), 4);
    EXPECT_FALSE(settings.advancedBox()->isVisible());
    QTest::mouseClick(settings.presetPicker()->segment(2), Qt::LeftButton);
    EXPECT_FALSE(settings.advancedBox()->isVisible()) << "another preset keeps it hidden";
    EXPECT_EQ(model.settings().thresholdDB, -30.0);

    // Choosing custom keeps the values of the preset before it, so the user starts adjusting from
    // there and the result does not jump.
    const TambleSettings before = model.settings();
    QTest::mouseClick(settings.presetPicker()->segment(3), Qt::LeftButton);
    EXPECT_TRUE(settings.advancedBox()->isVisible());
    EXPECT_EQ(model.settings(), before);
    QTest::mouseClick(settings.presetPicker()->segment(1), Qt::LeftButton);
    EXPECT_TRUE(settings.advancedBox()->isVisible()) << "once shown it stays";
    EXPECT_EQ(settings.hintLabel()->text(), text(hint(Sensitivity::standard)));

    QTest::mouseClick(settings.saveModePicker()->segment(1), Qt::LeftButton);
    // Turning the one changed field back on the copy must give the standard preset again. That
    // proves the picker wrote frameAccurate and nothing else.
    TambleSettings fast = model.settings();
    EXPECT_FALSE(fast.frameAccurate);
    fast.frameAccurate = true;
    EXPECT_EQ(fast, (TambleSettings{-35.0, 0.6, 0.15, true}));
    // The save mode is no part of a preset, so changing it does not switch to custom.
    EXPECT_EQ(model.sensitivity(), Sensitivity::standard);
}

// The row is created waiting and then given the finished item, so the same widget must replace its
// text and bring up the reveal button without being rebuilt.
TEST(BatchRows, ChangeInPlaceElideLongNamesAndRevealTheirOutput) {
    auto files = std::make_shared<test::RecordingFileManager>();
    // Twenty times "lecture-" plus the ending makes a name of 167 characters, far wider than the
    // 600 pixels given to the row below.
    BatchItem item{QUuid::createUuid(), "/r/" + QString{"lecture-"}.repeated(20) + "end.mp4",
                   BatchStatus::Waiting{}};
    BatchRow row{item, files};
    row.resize(600, row.sizeHint().height());
    row.show();
    EXPECT_FALSE(row.revealButton()->isVisible());
    item.status = BatchStatus::Done{0.309, "/r/out.mp4"};
    row.setItem(item);
    EXPECT_EQ(row.trailingText(), "−30 %");
    ASSERT_TRUE(row.revealButton()->isVisible());
    QTest::mouseClick(row.revealButton(), Qt::LeftButton);
    EXPECT_EQ(files->revealed, std::vector<QString>{"/r/out.mp4"});
    // If the name were not shortened, it would push the button past the right edge, where it could
    // not be clicked.
    EXPECT_LE(row.revealButton()->geometry().right(), row.width()) << "the name leaves room";
}

// Answers the modal file dialog that opens next: `act` gets it once it shows. A dialog
// that stays open after that is cancelled, so a refused answer fails instead of hanging.
void whenDialogOpens(std::function<void(QFileDialog&)> act) {
    // The caller goes on to a chooser that blocks in a dialog's own event loop, and the zero timer
    // fires inside that loop. It must therefore be set before the chooser is called. The action is
    // moved into the timer because this function returns first.
    QTimer::singleShot(0, [act = std::move(act)] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Inside the lambda a failed assertion leaves only the lambda, which is enough to keep the
        // null pointer from being used.
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
        // The dialog is the timer's context object, so a dialog destroyed within the second takes
        // the pending call with it.
        QTimer::singleShot(1000, dialog, &QFileDialog::reject);
    });
}

// Uses the real desktop panels instead of the fakes, so the behaviour of the file dialog itself is
// part of what is tested.
TEST(FilePanels, TheOpenPanelTakesFilesAndFoldersTogether) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir{dir.path()}.mkdir("Lectures"));
    QFile{dir.filePath("talk.mp4")}.open(QIODevice::WriteOnly);
    const ui::Panels panels = desktopWindowServices().panels;

    whenDialogOpens([&](QFileDialog& dialog) {
        dialog.setDirectory(dir.path());
        // Several names are typed the way the dialog's name field takes them, each in quotes and
        // separated by a space. One is a file and the other a folder, which a plain file picker
        // would open instead of returning.
        dialog.selectFile("\"talk.mp4\" \"Lectures\"");
        QMetaObject::invokeMethod(&dialog, "accept"); // what the Open button calls
    });
    EXPECT_EQ(panels.chooseRecordings(nullptr),
              (QStringList{dir.filePath("talk.mp4"), dir.filePath("Lectures")}));

    whenDialogOpens([](QFileDialog& dialog) { dialog.reject(); });
    // Cancelling gives no value at all, which callers can tell apart from an empty list.
    EXPECT_EQ(panels.chooseRecordings(nullptr), std::nullopt);
}

TEST(FilePanels, TheSavePanelProposesTheNameInTheInputsFolderAndAddsTheExtension) {
    QTemporaryDir dir;
    const ui::Panels panels = desktopWindowServices().panels;
    QString proposed;
    // Capturing by reference works because chooseDestination() returns only after the dialog has
    // closed, so the local string outlives the callback.
    whenDialogOpens([&](QFileDialog& dialog) {
        // The proposal is read before a new name is typed over it. value(0) gives an empty string
        // when nothing is selected, so a missing proposal fails the checks below instead of
        // crashing.
        proposed = QDir{dialog.directory()}.filePath(dialog.selectedFiles().value(0));
        dialog.selectFile("episode short");
        QMetaObject::invokeMethod(&dialog, "accept"); // what the Open button calls
    });
    const auto chosen =
        panels.chooseDestination(nullptr, {.directory = dir.path(),
                                           .proposedName = "episode (shortened).m4a",
                                           .message = "Save",
                                           .extension = "m4a"});
    EXPECT_EQ(QFileInfo{proposed}.fileName(), "episode (shortened).m4a");
    EXPECT_EQ(QFileInfo{proposed}.absolutePath(), dir.path());
    // "episode short" was typed without an extension, so the ".m4a" of the request has to be
    // added.
    EXPECT_EQ(chosen, dir.filePath("episode short.m4a"));
}

// Builds whole application scenes on the fixture's fakes. Tests hold the scene in a local
// variable, so it is destroyed before the services it was made from.
class Scene : public ::testing::Test {
protected:
    std::unique_ptr<AppScene> makeScene(LaunchPaths launch = {}) {
        auto scene = std::make_unique<AppScene>(services, fakes.services(), std::move(launch));
        // The window's model and the batch list each make their own engine calls, so both must be
        // redirected before the scene is used.
        scene->model().setEngineCalls(engine->calls());
        scene->batch().setEngineCalls(engine->calls());
        return scene;
    }

    // Creates an empty file, with its parent folders, and returns its full path. The content does
    // not matter because the engine is scripted; the file only has to exist where folders are
    // searched.
    QString make(const QString& name) {
        const QString path = m_dir.filePath(name);
        QDir{}.mkpath(QFileInfo{path}.absolutePath());
        QFile file{path};
        file.open(QIODevice::WriteOnly);
        return path;
    }

    Services services = test::fakeServices();
    test::FakeWindowServices fakes;
    std::shared_ptr<test::ScriptedEngine> engine = std::make_shared<test::ScriptedEngine>();
    QTemporaryDir m_dir;
};

// The steps build on each other: the clip loaded first must still be the input after the batch
// list has items and a second file is handed over.
TEST_F(Scene, FilesFromTheSystemLoadOnlyWhileTheBatchListIsIdleAndEmpty) {
    auto scene = makeScene();
    scene->openFromSystem("/r/notes.txt");
    // An unsupported extension is ignored and leaves no input behind.
    EXPECT_FALSE(scene->model().inputURL());
    scene->openFromSystem("/r/CLIP.MP4");
    // Extensions are matched without regard to case, and the path keeps its spelling.
    EXPECT_EQ(scene->model().inputURL(), "/r/CLIP.MP4");

    scene->batch().setItems({make("a.mp4")});
    scene->takeHandover({.openPaths = {"/r/other.mp4"}, .batchPath = std::nullopt});
    EXPECT_EQ(scene->model().inputURL(), "/r/CLIP.MP4") << "the batch list holds items";
    scene->takeHandover({.batchPath = m_dir.path()});
    // The folder holds only a.mp4, which is already listed, so the handover must not add it a
    // second time.
    EXPECT_EQ(scene->batch().items().size(), 1u);
}

// Both launch values are given together: the folder fills the batch list and the file still
// becomes the input, so the rule that a filled list refuses files from the system does not apply
// to a launch.
TEST_F(Scene, LaunchValuesFillTheBatchLoadTheFileAndCentreTheWindow) {
    make("folder/one.mp4");
    make("folder/two.wav");
    const QString file = make("talk.m4a");
    auto scene = makeScene({.file = file, .batch = m_dir.filePath("folder")});
    scene->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene->window()));
    EXPECT_EQ(scene->batch().items().size(), 2u);
    // The input is not expected right after show(), so the test lets events run until it arrives,
    // for at most 3 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene->model().inputURL().has_value(); }, 3000));
    EXPECT_EQ(scene->model().inputURL(), file);
    // Filling the list and loading the file lead to one request for permission between them, not
    // one each.
    EXPECT_EQ(test::fakeNotifier(services).permissionRequests, 1);
    // Centred at the height the loaded content gives the window, not at the one it had
    // when first shown.
    MainWindow& window = scene->window();
    const QRect available = QGuiApplication::screens().front()->availableGeometry();
    QTest::qWait(50); // the window takes its new height from the event loop
    // pos() is the corner of the window including its frame, so the size used for centring has to
    // include the frame as well.
    EXPECT_EQ(window.pos(), centredOrigin(available, window.frameGeometry().size()));
}

TEST_F(Scene, TheAboutPanelShowsTheSavingsInSmallSecondaryType) {
    // The total is kept in seconds: 5400 s are 1.5 hours, shown as "2" because the hours have no
    // decimals.
    test::fakeStore(services).setValue("totalSecondsSaved", 5400.0);
    auto scene = makeScene();
    scene->showAbout();
    ASSERT_NE(scene->about(), nullptr);
    QLabel* credits = scene->about()->creditsLabel();
    EXPECT_EQ(
        credits->text(),
        text(l10n::format("about.credits",
                          text(l10n::format("saved.hours", std::string{"2"})).toStdString())));
    EXPECT_EQ(credits->font().pixelSize(), 11);
    // The colour is derived from the current palette, so the expected value follows whatever theme
    // the test runs under.
    EXPECT_EQ(credits->palette().color(QPalette::WindowText),
              textColour(TextTone::secondary, QGuiApplication::palette()));
}

TEST_F(Scene, TheAboutPanelReadsTheSavingsEachTimeItIsShown) {
    // The credits are one localized sentence set inside another: the amount with its unit first,
    // then the line around it. The key names the unit, so a wrong choice between seconds, minutes
    // and hours fails.
    const auto creditsFor = [](const char* key, const char* n) {
        return text(
            l10n::format("about.credits", text(l10n::format(key, std::string{n})).toStdString()));
    };
    // This is the store the scene reads too, so a value set here stands for a save that happened
    // while the application was running.
    MemoryStore& store = test::fakeStore(services);
    store.setValue("totalSecondsSaved", 30.0);
    auto scene = makeScene();
    scene->showAbout();
    ASSERT_NE(scene->about(), nullptr);
    EXPECT_EQ(scene->about()->creditsLabel()->text(), creditsFor("saved.seconds", "30"));

    // Shown again while it is open, after a save added to the total.
    store.setValue("totalSecondsSaved", 150.0);
    AboutDialog* open = scene->about();
    scene->showAbout();
    // The second call must refresh the open panel and not stack another one on top of it.
    EXPECT_EQ(scene->about(), open) << "one panel";
    // 150 s are 2.5 minutes and give "2", since an exact half goes to the even digit as in the
    // slider texts.
    EXPECT_EQ(scene->about()->creditsLabel()->text(), creditsFor("saved.minutes", "2"));

    // Closed and shown again.
    scene->about()->close();
    // The panel may go away only once events have run, so the test waits for the null pointer. The
    // earlier pointer must not be used after this.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene->about() == nullptr; }, 3000));
    store.setValue("totalSecondsSaved", 7200.0);
    scene->showAbout();
    ASSERT_NE(scene->about(), nullptr);
    // A newly created panel reads the store again: 7200 s are exactly 2 hours.
    EXPECT_EQ(scene->about()->creditsLabel()->text(), creditsFor("saved.hours", "2"));
}

} // namespace
} // namespace sorvane::ui
