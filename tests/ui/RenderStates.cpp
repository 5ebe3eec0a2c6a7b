// Renders every state of the window to PNG files, offscreen and without a user: the
// models run on fake services and are put into each state directly. A look at the images
// shows spacing, alignment, colours and texts as a user would see them.
//
//   sorvane_render_states <output folder> [--dark]
//
// With --dark the application runs with a dark palette, as under a dark desktop theme.
#include "batch/BatchModel.h"
#include "model/Detection.h"
#include "platform/player/QtPlayer.h"
#include "support/AppModelTestAccess.h"
#include "support/FakeServices.h"
#include "support/FakeWindowServices.h"
#include "support/MediaFixtures.h"
#include "support/Palettes.h"
#include "ui/AppScene.h"
#include "ui/ContentView.h"
#include "ui/MainWindow.h"
#include "ui/PauseListView.h"
#include "ui/PreviewSection.h"
#include "ui/ResultPanel.h"
#include "ui/SegmentedPicker.h"
#include "ui/SettingsPanel.h"
#include "ui/TimelineBar.h"
#include "ui/TimelineSection.h"
#include "ui/WelcomeScreen.h"
#include "ui/WorkScreen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QUuid>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>

using namespace sorvane;
using Access = AppModelTestAccess;
using Phase = AppModel::Phase;

namespace {

// Seconds of sound and seconds per level value: 95 / 0.05 gives 1900 levels.
constexpr double kDuration = 95.0;
constexpr double kWindow = 0.05;

// Speech-like loudness: syllables of varying strength with breaths, broken by pauses.
Analysis syntheticAnalysis(bool hasVideo) {
    // The shortest pause here lasts 0.9 s, above the 0.6 passed to detectSilences below. Later
    // steps address pauses by index: number 3, from 30.5 to 33.0, is the one restored, focused and
    // zoomed to, so adding or removing an earlier pause would move those pictures to another
    // place.
    const std::vector<Segment> pauses{{6.2, 7.5},   {15.0, 16.9}, {22.3, 23.2}, {30.5, 33.0},
                                      {41.0, 41.9}, {48.2, 50.6}, {57.0, 57.9}, {66.4, 68.8},
                                      {74.1, 75.1}, {83.5, 86.2}, {91.8, 95.0}};
    // A fixed seed repeats the same levels on each run, so pictures from two runs can be compared.
    std::mt19937 random{7};
    std::uniform_real_distribution<float> jitter{0.0f, 1.0f};
    Analysis a;
    a.duration = kDuration;
    a.levelWindow = kWindow;
    a.hasVideo = hasVideo;
    a.outputFileType = hasVideo ? OutputFileType::mpeg4 : OutputFileType::appleM4A;
    a.outputExtension = hasVideo ? "mp4" : "m4a";
    const int count = static_cast<int>(kDuration / kWindow);
    for (int i = 0; i < count; ++i) {
        const double t = i * kWindow;
        bool quiet = false;
        for (const Segment& p : pauses) {
            // The start belongs to the pause and the end does not, so a window beginning exactly
            // at p.end is already speech.
            quiet = quiet || (t >= p.start && t < p.end);
        }
        if (quiet) {
            // Quiet windows stay at or below 0.002, about -54 dB as an amplitude, far under the
            // -35 dB limit used for detection.
            a.levels.push_back(0.002f * jitter(random));
            continue;
        }
        // The absolute value turns each sine period into two bumps, so 2.7 periods give 5.4
        // syllables a second. The exponent narrows the bumps and leaves clearer dips between them.
        const double syllable = std::pow(std::abs(std::sin(2 * M_PI * t * 2.7)), 1.4);
        // The phrase factor moves between 0.10 and 1.0 and never turns negative. Even between
        // syllables a level is therefore at least 0.03 * 0.7 = 0.021, about -33.6 dB, which stays
        // above the limit and creates no extra pauses.
        const double phrase = 0.55 + 0.45 * std::sin(2 * M_PI * t * 0.23 + 1.0);
        a.levels.push_back(static_cast<float>(0.03 + 0.3 * syllable * phrase) *
                           (0.7f + 0.3f * jitter(random)));
    }
    // The pauses are detected from the levels instead of copied from the list above, so the marked
    // pauses match the drawn waveform.
    a.silences = detectSilences(a.levels, kWindow, -35.0, 0.6, kDuration);
    // keepsWithout passes the same 0.15 and 0.05. If the two places differ, restoring a pause
    // would also shift the edges of the other cuts.
    a.keeps = keepSegments(a.silences, kDuration, 0.15, 0.05);
    return a;
}

// The numbers in restored are indices into a.silences. Those pauses are left out of the cuts, so
// their time stays in the kept segments; the analysis itself is not changed.
std::vector<Segment> keepsWithout(const Analysis& a, const std::set<int>& restored) {
    std::vector<Segment> cut;
    for (int i = 0; i < static_cast<int>(a.silences.size()); ++i) {
        if (!restored.contains(i)) {
            cut.push_back(a.silences[static_cast<std::size_t>(i)]);
        }
    }
    return keepSegments(cut, a.duration, 0.15, 0.05);
}

// Runs a nested event loop for the given time, so that layouts, repaints and animations go on. A
// plain sleep would block them, and the pictures would show an unfinished state.
void settle(int millis = 120) {
    QEventLoop loop;
    QTimer::singleShot(millis, &loop, &QEventLoop::quit);
    loop.exec();
}

// Turns widgets into numbered PNG files. A file that cannot be written is remembered and the run
// goes on, so one failure does not cost the remaining pictures.
class Renderer {
public:
    explicit Renderer(QString folder) : m_folder{std::move(folder)} { QDir{}.mkpath(m_folder); }

    // The main window with all of its content, also where the small offscreen screen
    // makes it scroll, and a popup drawn where it sits over the window.
    void save(ui::MainWindow& window, const QString& name, QWidget* overlay = nullptr) {
        settle();
        write(compose(window, overlay), name);
    }

    // The same with `picture` drawn over `surface`: a video widget shows its pictures in a
    // native surface that a widget grab does not see, so the picture the player delivered
    // to it is drawn where it shows.
    void save(ui::MainWindow& window, const QString& name, QWidget* surface,
              const QImage& picture) {
        settle();
        QPixmap shot = compose(window, nullptr);
        QPainter painter{&shot};
        // The surface's position is relative to the content, while the picture has the menu bar
        // above it, hence the shift by the menu's height. Without an overlay the composed picture
        // starts at 0,0, so no further offset is needed.
        const QPoint at = surface->mapTo(window.content(), QPoint{}) +
                          QPoint{0, window.menuWidget() ? window.menuWidget()->height() : 0};
        const QRect frame{at, surface->size()};
        painter.fillRect(frame, Qt::black);
        // The picture keeps its proportions and the black fill shows as bars around it: a 640x360
        // picture in a 600x400 frame becomes 600x337, with bars above and below.
        const QSize fitted = picture.size().scaled(frame.size(), Qt::KeepAspectRatio);
        painter.drawImage(
            QRect{frame.center() - QPoint{fitted.width() / 2, fitted.height() / 2}, fitted},
            picture);
        // The painter has to finish with the pixmap before write saves it.
        painter.end();
        write(shot, name);
    }

    // For widgets that are windows of their own or stand alone: the widget is grabbed by itself,
    // without the main window around it.
    void save(QWidget& widget, const QString& name) {
        settle();
        write(widget.grab(), name);
    }

    [[nodiscard]] bool failed() const { return m_failed; }

private:
    // Menu bar and content are grabbed separately and stacked, since a grab of the window would
    // show only the part of the content that is scrolled into view.
    QPixmap compose(ui::MainWindow& window, QWidget* overlay) {
        QWidget* menu = window.menuWidget();
        // Without a menu bar this is a null pixmap of height 0, so all the offsets below stay
        // correct without a special case.
        const QPixmap menuShot = menu ? menu->grab() : QPixmap{};
        const QPixmap content = window.content()->grab();
        QRect canvas{0, 0, content.width(), menuShot.height() + content.height()};
        QPoint overlayAt;
        if (overlay && overlay->isVisible()) {
            // A popup is a window of its own, so the two are related through global coordinates;
            // the menu's height then turns the content position into one on the canvas.
            overlayAt = overlay->mapToGlobal(QPoint{}) - window.content()->mapToGlobal(QPoint{}) +
                        QPoint{0, menuShot.height()};
            // The canvas grows to hold a popup that reaches past the window. It may grow to the
            // left or upwards too, which gives it a negative corner.
            canvas = canvas.united(QRect{overlayAt, overlay->size()});
        }
        QPixmap shot{canvas.size()};
        // The darker shade marks what lies outside the window, so the window's edge stays visible
        // where a popup hangs over it.
        shot.fill(window.palette().color(QPalette::Window).darker(115));
        QPainter painter{&shot};
        // Moves the canvas corner to the pixmap's origin. With a popup starting at x = -20
        // everything is drawn 20 pixels further right; otherwise its left part would be cut off.
        painter.translate(-canvas.topLeft());
        painter.fillRect(QRect{0, 0, content.width(), menuShot.height() + content.height()},
                         window.palette().color(QPalette::Window));
        painter.drawPixmap(0, 0, menuShot);
        painter.drawPixmap(0, menuShot.height(), content);
        if (overlay && overlay->isVisible()) {
            painter.drawPixmap(overlayAt, overlay->grab());
        }
        painter.end();
        return shot;
    }

    void write(const QPixmap& shot, const QString& name) {
        const QString path = m_folder + u'/' + name + QStringLiteral(".png");
        if (shot.save(path)) {
            std::printf("%s\n", qPrintable(path));
        } else {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            // The flag is never reset; main reads it at the end for the exit code.
            m_failed = true;
        }
    }

    QString m_folder;
    bool m_failed{false};
};

// Names and statuses are paired by position, so there must be a status for each name. Every call
// creates new ids, so a second list with the same names holds different items.
std::vector<BatchItem> batchItems(const QStringList& names,
                                  const std::vector<BatchItemStatus>& statuses) {
    std::vector<BatchItem> items;
    for (int i = 0; i < names.size(); ++i) {
        items.push_back({QUuid::createUuid(), QStringLiteral("/home/ana/Lectures/") + names[i],
                         statuses[static_cast<std::size_t>(i)]});
    }
    return items;
}

// Waits for `done` up to `millis`; says whether it came.
bool waitFor(const std::function<bool()>& done, int millis) {
    // Time is counted in steps of 50 ms, and what `done` itself takes is not included. Waiting
    // through settle keeps the event loop running, so the awaited work can progress and report
    // back.
    for (int waited = 0; waited < millis; waited += 50) {
        if (done()) {
            return true;
        }
        settle(50);
    }
    // One last look, for a condition that came true during the final step.
    return done();
}

// A real video opened in a window with the real engine and player, and never played: the
// picture frame shows the video's first picture. Needs ffmpeg to make the video and
// GStreamer to decode it; says why it rendered nothing otherwise.
void renderPosterFrame(Renderer& renderer) {
    // Declared before the scene, so the directory object is destroyed only after the window and
    // player that use the clip.
    test::FixtureDir dir;
    std::filesystem::path clip;
    // Making the clip throws when it cannot be done. That is reported and the picture left out,
    // but the renderer's failed flag stays untouched, so a machine without the tools still ends
    // with success. The pieces add up to the clip's length: 2.0 + 1.5 + 2.5 = 6.0 seconds.
    try {
        clip = test::makeVideo(
            dir, "lesson-4.mp4",
            test::Video{.seconds = 6.0,
                        .audioTracks = {test::Sound{
                            .pieces = {test::tone(2.0), test::silence(1.5), test::tone(2.5)}}},
                        .width = 640,
                        .height = 360});
    } catch (const std::exception& error) {
        std::fprintf(stderr, "poster frame not rendered: %s\n", error.what());
        return;
    }
    Services services = test::fakeServices();
    // Only the player is exchanged for the real one, and this has to happen before the scene is
    // built from the services.
    services.makePlayer = [] { return std::unique_ptr<Player>{std::make_unique<QtPlayer>()}; };
    const test::FakeWindowServices window;
    ui::AppScene scene{services, window.services()};
    scene.show();
    AppModel& model = scene.model();
    model.load(QString::fromStdString(clip.string()));
    if (!waitFor([&] { return model.phase() == Phase::ready; }, 20000)) {
        std::fprintf(stderr, "poster frame not rendered: the analysis did not finish\n");
        return;
    }
    QVideoWidget* video = scene.window().content()->work()->preview()->videoWidget();
    // The model being ready does not mean that a picture was decoded; frames arrive separately, so
    // the video sink is polled for up to ten seconds.
    if (!waitFor([&] { return video->videoSink()->videoFrame().isValid(); }, 10000)) {
        std::fprintf(stderr, "poster frame not rendered: no picture arrived\n");
        return;
    }
    renderer.save(scene.window(), QStringLiteral("24-poster-frame"), video,
                  video->videoSink()->videoFrame().toImage());
}

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication is constructed, because the platform plugin is chosen there.
    // It also replaces a value set in the environment, so no window opens on a real desktop.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app{argc, argv};
    QApplication::setApplicationName(QStringLiteral("Sorvane"));
    QApplication::setApplicationVersion(QStringLiteral(SORVANE_VERSION));
    const QStringList args = QApplication::arguments().mid(1);
    if (args.contains(QStringLiteral("--dark"))) {
        // Set before the first widget is created, so the whole window is built with the dark
        // colours.
        QApplication::setPalette(test::darkPalette());
    }
    QString folder = QStringLiteral("renders");
    // The last argument without leading dashes names the folder; with none, the pictures go to
    // "renders" under the working directory.
    for (const QString& arg : args) {
        if (!arg.startsWith(QStringLiteral("--"))) {
            folder = arg;
        }
    }
    Renderer renderer{folder};

    const Services services = test::fakeServices();
    // Stored before the scene is built, so the application starts with 754 seconds saved, which is
    // 12 minutes and 34 seconds.
    test::fakeStore(services).setValue(QStringLiteral("totalSecondsSaved"), 754.0);
    const test::FakeWindowServices window;
    ui::AppScene scene{services, window.services()};
    scene.show();
    ui::MainWindow& main = scene.window();
    AppModel& model = scene.model();
    BatchModel& batch = scene.batch();

    renderer.save(main, QStringLiteral("01-welcome"));
    // Puts the drop area into its highlighted state without a real drag, and the call after the
    // picture takes it back.
    main.content()->welcome()->dropArea()->setDropTargeted(true);
    renderer.save(main, QStringLiteral("02-welcome-drop"));
    main.content()->welcome()->dropArea()->setDropTargeted(false);

    const QString audio = QStringLiteral("/home/ana/Podcasts/episode-42-interview-with-dr-lin.m4a");
    Access::setLoaded(model, audio, std::nullopt, Phase::analyzing);
    renderer.save(main, QStringLiteral("03-analysing"));
    Access::setAnalysisProgress(model, 0.46);
    renderer.save(main, QStringLiteral("04-analysing-progress"));
    // Measured in chunks of 20 s that finish out of order: the first three and the fifth.
    Analysis analysis = syntheticAnalysis(false);
    {
        // NaN marks the windows that are not measured yet. Zero would not do, since it is a valid
        // level and means silence.
        std::vector<float> measured(analysis.levels.size(),
                                    std::numeric_limits<float>::quiet_NaN());
        // 400 levels of 0.05 s each are the 20 s of a chunk.
        constexpr std::size_t chunk = 400;
        for (const std::size_t k : {0U, 1U, 2U, 4U}) {
            // The last chunk is shorter: for k = 4 the end would be 2000, but there are only 1900
            // levels, so it is limited to the vector's size.
            const std::size_t end = std::min((k + 1) * chunk, measured.size());
            std::copy(analysis.levels.begin() + static_cast<std::ptrdiff_t>(k * chunk),
                      analysis.levels.begin() + static_cast<std::ptrdiff_t>(end),
                      measured.begin() + static_cast<std::ptrdiff_t>(k * chunk));
        }
        Access::setMeasuredLevels(model, std::move(measured));
        renderer.save(main, QStringLiteral("04b-analysing-waveform"));
        // Clears the partial levels, so that the following states draw the finished analysis.
        Access::setMeasuredLevels(model, {});
    }

    // Pause 3 is kept in the result. The kept segments and the disabled set are given to the model
    // separately here, so both must be made from this same set or the picture would contradict
    // itself.
    const std::set<int> restored{3};
    analysis.keeps = keepsWithout(analysis, restored);
    Access::setAnalysis(model, analysis);
    Access::setDisabledSilences(model, restored);
    Access::setPlayhead(model, 27.4);
    // The phase changes last, when the analysis, the restored pause and the playhead are already
    // in place.
    Access::setPhase(model, Phase::ready);
    settle(700); // the percentage counts to its value
    renderer.save(main, QStringLiteral("05-ready-one-restored"));

    ui::TimelineSection* timeline = main.content()->work()->preview()->timeline();
    timeline->showPauseList();
    renderer.save(main, QStringLiteral("06-pause-list"), timeline->pauseList());
    // The list is closed again so that it does not stay open over the next states; the pointer is
    // checked because there may be no list.
    if (timeline->pauseList()) {
        timeline->pauseList()->close();
    }

    model.setSensitivity(Sensitivity::custom);
    renderer.save(main, QStringLiteral("07-ready-custom"));
    // The keyboard's focus ring on a plain button, a slider and a preset.
    ui::WorkScreen* work = main.content()->work();
    // Widgets and file names are paired, so each control gets a picture of its own while it holds
    // the keyboard focus.
    const std::pair<QWidget*, const char*> focused[] = {
        {work->preview()->playButton(), "07b-focus-play"},
        {work->settings()->slider(ui::SliderField::thresholdDB), "07c-focus-slider"},
        {work->settings()->presetPicker()->segment(3), "07d-focus-preset"},
    };
    for (const auto& [control, name] : focused) {
        // The Tab reason tells the control that the focus came from the keyboard, which is the
        // situation these pictures are meant to show.
        control->setFocus(Qt::TabFocusReason);
        renderer.save(main, QString::fromLatin1(name));
    }
    work->preview()->playButton()->clearFocus();

    Access::setProgress(model, 0.42);
    Access::setPhase(model, Phase::encoding);
    renderer.save(main, QStringLiteral("08-saving"));

    // The length of the result is computed from the kept segments of the analysis already in the
    // model, so the figures on the done screen agree with the timeline.
    Access::setOutputURL(model,
                         QStringLiteral("/home/ana/Podcasts/episode-42-interview-with-dr-lin "
                                        "(shortened).m4a"),
                         keptSeconds(model.analysis()->keeps));
    Access::setPhase(model, Phase::done);
    renderer.save(main, QStringLiteral("09-done"));

    Access::setErrorMessage(model, QStringLiteral("The file cannot be read: Invalid data found "
                                                  "when processing input."));
    Access::setPhase(model, Phase::failed);
    renderer.save(main, QStringLiteral("10-failed"));
    // A message long enough to need several lines, to show how the panel wraps and grows.
    Access::setErrorMessage(
        model, QStringLiteral("The file cannot be written: No space left on device. The folder "
                              "/home/ana/Podcasts/Archive/2026/Interviews with guests/Season 3 "
                              "holds no room for the shortened copy; free some space or choose "
                              "another folder."));
    renderer.save(main, QStringLiteral("10b-failed-long"));

    // A failed save in plain words with the technical text unfolded.
    Access::setFailure(
        model,
        AppModel::Failure{
            .facts = {.kind = TambleError::Kind::exportFailed, .detail = "No space left on device"},
            .whileSaving = true},
        QStringLiteral("The shortened file could not be written: No space left on device."));
    ui::ResultPanel* result = main.content()->work()->result();
    result->detailsButton()->setChecked(true);
    renderer.save(main, QStringLiteral("10c-failed-details"));
    // Folded again, so that the damaged file's picture starts from the closed state.
    result->detailsButton()->setChecked(false);
    // A damaged file that failed before anything was measured: no picture, no spinner.
    Access::setLoaded(model, QStringLiteral("/home/ana/Downloads/broken-upload.mp4"), std::nullopt,
                      Phase::failed);
    Access::setFailure(model,
                       AppModel::Failure{.facts = {.kind = TambleError::Kind::unreadable,
                                                   .detail = "Invalid argument"}},
                       QStringLiteral("The file cannot be read: Invalid argument."));
    renderer.save(main, QStringLiteral("10d-failed-damaged"));

    const QString video = QStringLiteral("/home/ana/Screencasts/lesson-3.mov");
    Analysis film = syntheticAnalysis(true);
    Access::setLoaded(model, video, film, Phase::ready);
    // The pause restored for the sound file must not carry over: the film's kept segments were
    // computed with every pause cut.
    Access::setDisabledSilences(model, {});
    Access::setPlayhead(model, 0.0);
    settle(700);
    renderer.save(main, QStringLiteral("11-ready-video"));

    // The timeline zoomed in around the playhead, with the overview and the scroll bar,
    // and the keyboard on a pause.
    ui::TimelineBar* bar = main.content()->work()->preview()->timeline()->bar();
    // 31.0 lies inside pause 3. It is about a third of the way through the 95 seconds, close to
    // the point at 0.3 of the bar's width around which the next call zooms, so the playhead stays
    // in view.
    Access::setPlayhead(model, 31.0);
    bar->zoomBy(6.0, bar->width() * 0.3);
    renderer.save(main, QStringLiteral("20-zoomed-timeline"));
    bar->setFocus(Qt::TabFocusReason);
    bar->setFocusedPause(3);
    renderer.save(main, QStringLiteral("21-focused-pause"));
    bar->clearFocus();
    // Focus and zoom are undone so that the later pictures show the whole timeline again.
    bar->fitAll();

    // The File menu as it opens over the window.
    QMenu* file = main.fileMenu();
    // popup returns at once, whereas exec would wait for a choice that nobody makes here. The menu
    // is placed just below the menu bar.
    file->popup(main.mapToGlobal(QPoint{8, main.menuWidget() ? main.menuWidget()->height() : 0}));
    renderer.save(main, QStringLiteral("22-file-menu"), file);
    file->close();
    QWidget* sheet = main.showShortcuts();
    renderer.save(*sheet, QStringLiteral("23-shortcuts"));
    sheet->close();

    const QStringList names{QStringLiteral("week-01-introduction.mp4"),
                            QStringLiteral("week-02-sampling-and-estimation.mov"),
                            QStringLiteral("week-03-regression.m4a"),
                            QStringLiteral("week-04-a-very-long-recording-name-from-the-"
                                           "lecture-capture-system-2026-03-14.mp4"),
                            QStringLiteral("week-05-review.wav"),
                            QStringLiteral("week-06-guest.mp3")};
    // The running batch shows one finished, one half-done and four waiting files; the list of
    // statuses must keep the same length as the names.
    batch.setItemList(batchItems(
        names,
        {BatchStatus::Done{0.309, QStringLiteral("/home/ana/Lectures/week-01 (shortened).mp4")},
         BatchStatus::Encoding{0.4256}, BatchStatus::Waiting{}, BatchStatus::Waiting{},
         BatchStatus::Waiting{}, BatchStatus::Waiting{}}));
    batch.setRunning(true);
    renderer.save(main, QStringLiteral("12-batch-running"));

    // The finished batch mixes the possible outcomes, with a long failure text to show how a row
    // copes with it.
    batch.setItemList(batchItems(
        names,
        {BatchStatus::Done{0.309, QStringLiteral("/home/ana/Lectures/week-01 (shortened).mp4")},
         BatchStatus::Done{0.224, QStringLiteral("/home/ana/Lectures/week-02 (shortened).mp4")},
         BatchStatus::Skipped{QStringLiteral("No pauses to remove")},
         BatchStatus::Failed{QStringLiteral("The file cannot be read: moov atom not found, the "
                                            "recording was probably cut off while it was "
                                            "being w…")},
         BatchStatus::Done{0.187, QStringLiteral("/home/ana/Lectures/week-05 (shortened).m4a")},
         BatchStatus::Skipped{QStringLiteral("No sound track")}}));
    batch.setRunning(false);
    renderer.save(main, QStringLiteral("13-batch-finished"));

    scene.showAbout();
    settle();
    // The about window is reached through a pointer that may be null, so the picture is skipped if
    // it is not there.
    if (scene.about()) {
        renderer.save(*scene.about(), QStringLiteral("14-about"));
    }
    // The pause handling choice and the dropped sounds' limit, on a model of their own: it
    // has no file, so its settings changes start no analysis.
    AppModel choices{services};
    // Declared after the model it shows, so the panel is destroyed first.
    ui::SettingsPanel settingsPanel{choices};
    settingsPanel.setFixedWidth(620);
    choices.setSensitivity(Sensitivity::custom);
    // The settings are copied, changed and set back as a whole. The copy is used again for the
    // last window picture, so both show the same rules.
    TambleSettings shortening = choices.settings();
    shortening.pauseHandling = PauseHandling::shorten;
    shortening.shortenTo = 0.8;
    shortening.dropSoundsShorterThan = 0.2;
    choices.setSettings(shortening);
    settingsPanel.adjustSize();
    settingsPanel.show();
    renderer.save(settingsPanel, QStringLiteral("15-settings-shorten"));
    settingsPanel.hide();

    // The window shortening its pauses: the timeline shows the part of each pause that
    // stays. Last of all, since the settings change re-analyses half a second later.
    batch.setItemList({});
    Analysis shortened = syntheticAnalysis(false);
    // The kept segments are planned here with the same settings that the model gets below, so the
    // timeline is right at once and needs no analysis of the file, which does not exist.
    shortened.keeps = planKeeps(shortened.silences, shortened.duration, keepRules(shortening));
    Access::setLoaded(model, audio, shortened, Phase::ready);
    Access::setDisabledSilences(model, {});
    model.setSettings(shortening);
    // The 300 ms here and the 120 ms in save add up to 420 ms, which stays under the half second
    // after which the analysis would start again and replace this state.
    settle(300);
    renderer.save(main, QStringLiteral("16-ready-shortened"));

    // Runs on a scene and services of its own, so the real player never touches the window used
    // above.
    renderPosterFrame(renderer);
    // Only a picture that could not be written makes the exit code 1; a poster frame that was left
    // out does not.
    return renderer.failed() ? 1 : 0;
}
