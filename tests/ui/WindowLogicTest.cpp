// The main window's rules without a window: the routing of files that enter the program,
// which screen shows, what the Return key does and what saving disables.
#include "ui/WindowLogic.h"

#include "model/MediaSuffixes.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace sorvane::ui {
namespace {

using Phase = AppModel::Phase;

// A plan has three outcomes: load a single supported file, hand the paths to the batch, or do that
// and name a file to open should the batch find nothing. That fallback is the first path that is
// not a folder, even if its suffix is unsupported.
TEST(Intake, RoutesOneSupportedFileToTheWorkflowAndEverythingElseToTheBatch) {
    // Paths ending in "/" stand for folders here, whatever their name.
    const IsDirectory isDir = [](const QString& p) { return p.endsWith(u'/'); };
    // The default values let a case leave out the fields it does not need. Plans are compared
    // whole, so a field left out is checked to be unset.
    struct Case {
        const char* name;
        QStringList paths{};
        IntakePlan plan{};
    };
    const Case cases[] = {
        {.name = "one supported file", .paths = {"/r/talk.mp4"}, .plan = {.load = "/r/talk.mp4"}},
        {.name = "extension compared in lower case",
         .paths = {"/r/TALK.MP4"},
         .plan = {.load = "/r/TALK.MP4"}},
        {.name = "a folder named like a medium",
         .paths = {"/r/clips.mov/"},
         .plan = {.toBatch = true}},
        {.name = "one unsupported file still opens if the batch stays empty",
         .paths = {"/r/notes.txt"},
         .plan = {.toBatch = true, .loadIfBatchEmpty = "/r/notes.txt"}},
        {.name = "a name without a dot",
         .paths = {"/r/README"},
         .plan = {.toBatch = true, .loadIfBatchEmpty = "/r/README"}},
        {.name = "several files",
         .paths = {"/r/a.mp4", "/r/b.wav"},
         .plan = {.toBatch = true, .loadIfBatchEmpty = "/r/a.mp4"}},
        {.name = "the fallback skips folders",
         .paths = {"/r/dir/", "/r/x.mkv", "/r/y.txt"},
         .plan = {.toBatch = true, .loadIfBatchEmpty = "/r/x.mkv"}},
        {.name = "only folders", .paths = {"/r/one/", "/r/two/"}, .plan = {.toBatch = true}},
        {.name = "nothing", .paths = {}, .plan = {.toBatch = true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(planIntake(c.paths, isDir), c.plan) << c.name;
    }
}

TEST(Intake, AFolderOnDiskOrWrittenAsOneDenotesADirectory) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A real folder with a media name shows that the disk decides and not the suffix. A trailing
    // slash is enough even where nothing exists, while a missing path without one counts as no
    // folder.
    ASSERT_TRUE(QDir{dir.path()}.mkdir("talk.mp4"));
    EXPECT_TRUE(denotesDirectory(dir.filePath("talk.mp4")));
    EXPECT_TRUE(denotesDirectory("/nowhere/written/as/folder/"));
    EXPECT_FALSE(denotesDirectory(dir.filePath("missing.mp4")));
}

TEST(Intake, DropsAreRefusedWhileSavingOrWhileABatchRuns) {
    // Goes through the phases with and without a running batch: only encoding refuses a drop by
    // itself, and a running batch refuses it in each phase.
    for (const Phase phase : {Phase::idle, Phase::analyzing, Phase::ready, Phase::encoding,
                              Phase::done, Phase::failed}) {
        EXPECT_EQ(dropAllowed(phase, false), phase != Phase::encoding);
        EXPECT_FALSE(dropAllowed(phase, true));
    }
}

TEST(Intake, OnlyLocalFileURLsCountAsDroppedFiles) {
    // Mixes web and mail addresses with local files. The local ones have to come out as plain
    // paths in their given order, the space in "a b.mp4" included.
    const QList<QUrl> urls{QUrl{"https://example.com/a.mp4"}, QUrl::fromLocalFile("/r/a b.mp4"),
                           QUrl{"file:///r/c.wav"}, QUrl{"mailto:x@example.com"}};
    EXPECT_EQ(localFiles(urls), (QStringList{"/r/a b.mp4", "/r/c.wav"}));
    EXPECT_TRUE(localFiles({QUrl{"https://example.com/a.mp4"}}).isEmpty());
}

TEST(Intake, FilesFromTheSystemLoadOnlyIntoAnIdleEmptyBatch) {
    struct Case {
        const char* path;
        bool running;
        bool empty;
        bool takes;
    };
    // Each refusal changes one condition: the batch is not empty, the batch runs, the suffix is
    // not taken here, or the name has no suffix. The first case shows that upper case does not
    // matter.
    for (const Case c :
         {Case{"/r/CLIP.MP4", false, true, true}, Case{"/r/talk.m4a", false, false, false},
          Case{"/r/talk.m4a", true, true, false}, Case{"/r/film.mkv", false, true, false},
          Case{"/r/folder", false, true, false}}) {
        EXPECT_EQ(takesSystemFile(c.path, c.running, c.empty), c.takes) << c.path;
    }
}

// The first argument stands for a batch in use and the second for a loaded file. The batch hides
// the file without dropping it, so the work screen can come back later.
TEST(Screens, TheBatchWinsThenAFileShowsTheWorkScreen) {
    EXPECT_EQ(chooseScreen(true, true), Screen::batch);
    EXPECT_EQ(chooseScreen(true, false), Screen::batch);
    EXPECT_EQ(chooseScreen(false, true), Screen::work);
    EXPECT_EQ(chooseScreen(false, false), Screen::welcome);
}

TEST(ReturnKey, SavesWhenReadyAndSaveableRunsAnIdleBatchOtherwiseNothing) {
    struct Case {
        Screen screen;
        Phase phase;
        bool canSave;
        bool running;
        ReturnAction action;
    };
    // The screen decides first. On the work screen only the ready phase with something to save
    // counts, so a finished or running save does not start another. On the batch screen a saveable
    // file behind the list is ignored and Return runs the batch, unless it is running already.
    const Case cases[] = {
        {Screen::work, Phase::ready, true, false, ReturnAction::save},
        {Screen::work, Phase::ready, false, false, ReturnAction::none},
        {Screen::work, Phase::done, true, false, ReturnAction::none},
        {Screen::work, Phase::encoding, true, false, ReturnAction::none},
        {Screen::work, Phase::analyzing, true, false, ReturnAction::none},
        {Screen::batch, Phase::ready, true, false, ReturnAction::runBatch},
        {Screen::batch, Phase::idle, false, true, ReturnAction::none},
        {Screen::welcome, Phase::idle, false, false, ReturnAction::none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(returnKeyAction(c.screen, c.phase, c.canSave, c.running), c.action)
            << static_cast<int>(c.screen) << " " << static_cast<int>(c.phase);
    }
}

TEST(Enabling, SavingLocksTheSettingsAndTheOpenButtonOnly) {
    // Encoding is the one phase that locks both. Done and failed leave them enabled, so another
    // try or another file stays possible after a save.
    for (const Phase phase : {Phase::idle, Phase::analyzing, Phase::ready, Phase::encoding,
                              Phase::done, Phase::failed}) {
        EXPECT_EQ(settingsEnabled(phase), phase != Phase::encoding);
        EXPECT_EQ(otherFileEnabled(phase), phase != Phase::encoding);
    }
}

// A finished analysis decides by hasVideo alone and overrides the file name. Without one the
// suffix is the only evidence, and it yields a symbol only where it rules out a picture.
TEST(Header, TheSymbolShowsTheKindOfRecordingOnlyOnceItIsKnown) {
    Analysis audio;
    audio.hasVideo = false;
    Analysis video;
    video.hasVideo = true;
    struct Case {
        std::optional<Analysis> analysis;
        std::optional<QString> input;
        const char* expected;
    };
    const Case cases[] = {
        // Measured: what the file holds, whatever its name says.
        {audio, QStringLiteral("/a/talk.mp4"), "waveform"},
        {video, QStringLiteral("/a/talk.mp4"), "film"},
        {video, QStringLiteral("/a/odd.m4a"), "film"},
        // During the first analysis: only a sound-only kind of file shows a symbol; a
        // container that may hold a picture shows none rather than a film it may lack.
        {std::nullopt, QStringLiteral("/a/talk.M4A"), "waveform"},
        {std::nullopt, QStringLiteral("/a/talk.wav"), "waveform"},
        {std::nullopt, QStringLiteral("/a/talk.mp3"), "waveform"},
        {std::nullopt, QStringLiteral("/a/talk.mp2"), "waveform"},
        {std::nullopt, QStringLiteral("/a/talk.W64"), "waveform"},
        {std::nullopt, QStringLiteral("/a/talk.ogg"), ""}, // Vorbis, or Theora with it
        {std::nullopt, QStringLiteral("/a/talk.mp4"), ""},
        {std::nullopt, QStringLiteral("/a/talk.mov"), ""},
        {std::nullopt, QStringLiteral("/a/mp3"), ""},
        {std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        // An empty string means no symbol. Qt treats null and empty strings as equal in
        // comparisons, so either form passes.
        EXPECT_EQ(headerSymbol(c.analysis, c.input), QString::fromLatin1(c.expected))
            << c.input.value_or(QString{}).toStdString();
    }
    // Every kind of recording the names are judged by: a symbol for exactly those of sound.
    for (const MediaSuffix& m : mediaSuffixes()) {
        const QString input = QStringLiteral("/a/talk.") + QString::fromLatin1(m.suffix);
        EXPECT_EQ(headerSymbol(std::nullopt, input),
                  m.soundOnly ? QStringLiteral("waveform") : QString{})
            << m.suffix;
    }
}

TEST(Centring, TheWindowKeepsItsSizeAndSitsInTheMiddleOfTheVisibleArea) {
    // The offset is half the free room, counted from the area's own corner: x = (1920 - 640) / 2 =
    // 640 and y = 30 + (1050 - 700) / 2 = 205. Leaving out the 30 would place the window too high.
    EXPECT_EQ(centredOrigin(QRect{0, 30, 1920, 1050}, QSize{640, 700}), QPoint(640, 205));
    // On a second screen the corner is not at zero: x = 1920 + (1280 - 640) / 2 = 2240, and y =
    // (1024 - 900) / 2 = 62.
    EXPECT_EQ(centredOrigin(QRect{1920, 0, 1280, 1024}, QSize{640, 900}), QPoint(2240, 62));
}

} // namespace
} // namespace sorvane::ui

namespace sorvane::ui {
namespace {

TEST(WindowMenus, CommandsAreOfferedWhereTheyMakeSense) {
    using Phase = AppModel::Phase;
    struct Case {
        const char* name;
        MenuContext context;
        MenuState expected;
    };
    // A command left out of an expected state has to be off. With one pause of three restored,
    // both restoreAll and cutAll have work to do; with all three restored only cutAll has. While
    // saving, zoom alone remains, since it changes nothing but the view, and a running batch
    // leaves no command on.
    const Case cases[] = {
        {"welcome", {.screen = Screen::welcome}, {.open = true}},
        {"analysing",
         {.screen = Screen::work, .phase = Phase::analyzing},
         {.open = true, .close = true}},
        {"ready, one restored of three, undo possible",
         {.screen = Screen::work,
          .phase = Phase::ready,
          .canSave = true,
          .canUndo = true,
          .hasAnalysis = true,
          .pauses = 3,
          .restored = 1},
         {.open = true,
          .save = true,
          .close = true,
          .undo = true,
          .restoreAll = true,
          .cutAll = true,
          .zoom = true}},
        {"ready, all restored: nothing to save",
         {.screen = Screen::work,
          .phase = Phase::ready,
          .canRedo = true,
          .hasAnalysis = true,
          .pauses = 3,
          .restored = 3},
         {.open = true, .close = true, .redo = true, .cutAll = true, .zoom = true}},
        {"saving",
         {.screen = Screen::work,
          .phase = Phase::encoding,
          .canSave = true,
          .canUndo = true,
          .hasAnalysis = true,
          .pauses = 3},
         {.zoom = true}},
        {"batch running", {.screen = Screen::batch, .batchRunning = true}, {}},
        {"batch idle", {.screen = Screen::batch}, {.open = true, .close = true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(menuState(c.context), c.expected) << c.name;
    }
}

TEST(WindowMenus, StartSizeAndRecentFiles) {
    const QSize minimum{640, 700};
    EXPECT_EQ(startSize(std::nullopt, minimum, {1920, 1050}), minimum);
    EXPECT_EQ(startSize(QSize{1200, 900}, minimum, {1920, 1050}), QSize(1200, 900));
    // Never below what the content needs, never beyond the screen.
    EXPECT_EQ(startSize(QSize{300, 300}, minimum, {1920, 1050}), minimum);
    // Each dimension is cut on its own, so 3000 × 2000 becomes exactly the size of the screen.
    EXPECT_EQ(startSize(QSize{3000, 2000}, minimum, {1920, 1050}), QSize(1920, 1050));
    // The minimum height of 700 does not fit on a screen 570 high, and the screen wins. The screen
    // limit therefore has to be applied after the minimum.
    EXPECT_EQ(startSize(QSize{900, 900}, minimum, {800, 570}), QSize(800, 570));

    QStringList recent;
    // Twelve files go in and ten stay, the newest first, so files 0 and 1 have dropped out.
    for (int i = 0; i < 12; ++i) {
        recent = withRecent(recent, QStringLiteral("/r/%1.m4a").arg(i));
    }
    ASSERT_EQ(recent.size(), 10);
    EXPECT_EQ(recent.front(), QStringLiteral("/r/11.m4a"));
    // File 5 is still in the list, so adding it again has to move it to the front without leaving
    // a second entry behind.
    recent = withRecent(recent, QStringLiteral("/r/5.m4a"));
    EXPECT_EQ(recent.front(), QStringLiteral("/r/5.m4a"));
    EXPECT_EQ(recent.count(QStringLiteral("/r/5.m4a")), 1);
}

} // namespace
} // namespace sorvane::ui
