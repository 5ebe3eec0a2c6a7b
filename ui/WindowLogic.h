#pragma once
// The main window's decisions as pure functions, so tests need no window: which screen
// shows, where files that enter the program go (drops, the open panel, files opened
// through the system), what the Return key does, which controls are enabled, and where
// the window is centred. Any thread; no state.

#include "model/Records.h"
#include "workflow/AppModel.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace sorvane::ui {

enum class Screen { batch, welcome, work };

// The batch view wins over everything; the work screen shows from the moment a file is
// loaded, in every phase; the welcome screen otherwise.
[[nodiscard]] Screen chooseScreen(bool batchHasItems, bool hasInputFile);

// What accepting a list of files does. `load` is the one supported file that goes
// straight to the single-file workflow; otherwise the whole list goes to the batch list,
// and when that leaves the list empty `loadIfBatchEmpty` (the first path that is not a
// folder) still opens in the single-file workflow, which then says why it cannot read it.
struct IntakePlan {
    std::optional<QString> load{};
    bool toBatch{false};
    std::optional<QString> loadIfBatchEmpty{};

    friend bool operator==(const IntakePlan&, const IntakePlan&) = default;
};

using IsDirectory = std::function<bool(const QString& path)>;

[[nodiscard]] IntakePlan planIntake(const QStringList& paths, const IsDirectory& isDirectory);

// A single file while the batch list is on screen would load out of sight: the window
// asks first whether to clear the list.
[[nodiscard]] bool asksBeforeLoading(const IntakePlan& plan, Screen shown);

// A path denotes a folder when it is written as one (a trailing slash) or is one on disk.
[[nodiscard]] bool denotesDirectory(const QString& path);

// Drops are refused while saving and while a batch runs.
[[nodiscard]] bool dropAllowed(AppModel::Phase phase, bool batchRunning);

// The local files among dropped URLs, in their order; other URLs are ignored.
[[nodiscard]] QStringList localFiles(const QList<QUrl>& urls);

// A file handed over by the system (the file manager, a second launch) is loaded when its
// extension is supported and the batch list is idle and empty; otherwise it is ignored.
[[nodiscard]] bool takesSystemFile(const QString& path, bool batchRunning, bool batchEmpty);

enum class ReturnAction { none, save, runBatch };

// Return saves in the ready phase while the save button is enabled, and starts a batch
// while the batch view shows its run button; otherwise it does nothing.
[[nodiscard]] ReturnAction returnKeyAction(Screen screen, AppModel::Phase phase, bool canSave,
                                           bool batchRunning);

// The settings panel and the header's open button are disabled while saving.
[[nodiscard]] bool settingsEnabled(AppModel::Phase phase);
[[nodiscard]] bool otherFileEnabled(AppModel::Phase phase);

// The header's symbol: once measured, "waveform" for a file without a picture and "film"
// for one with. Before that (the first analysis) the name is all there is: "waveform" for
// a kind of file that holds only sound (".mp3", ".m4a", ".wav" …), and no symbol (empty)
// for one that may or may not hold a picture (".mp4", ".mov" …).
[[nodiscard]] QString headerSymbol(const std::optional<Analysis>& analysis,
                                   const std::optional<QString>& input);

// Which menu commands can be used now.
struct MenuState {
    bool open{false};
    bool save{false};
    bool close{false};
    bool undo{false};
    bool redo{false};
    bool restoreAll{false};
    bool cutAll{false};
    bool zoom{false};

    friend bool operator==(const MenuState&, const MenuState&) = default;
};

struct MenuContext {
    Screen screen{Screen::welcome};
    AppModel::Phase phase{AppModel::Phase::idle};
    bool canSave{false};
    bool batchRunning{false};
    bool canUndo{false};
    bool canRedo{false};
    bool hasAnalysis{false};
    int pauses{0};
    int restored{0};
};

[[nodiscard]] MenuState menuState(const MenuContext& context);

// The window's size at start: the remembered one, but never below the minimum the content
// needs nor beyond the screen's free area; the minimum when nothing is remembered.
[[nodiscard]] QSize startSize(std::optional<QSize> remembered, QSize minimum, QSize available);

// The most recent files first, without repeats, at most `limit`.
[[nodiscard]] QStringList withRecent(QStringList recent, const QString& path, int limit = 10);

// The origin that centres a window of `size` on `available`, keeping its size.
[[nodiscard]] QPoint centredOrigin(const QRect& available, const QSize& size);

} // namespace sorvane::ui
