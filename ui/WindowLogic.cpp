/*
 * Turns state handed in by the window into decisions about screens, incoming files, commands and
 * geometry. Dropped URLs can go through localFiles to planIntake, whose folder test has the
 * signature of denotesDirectory, and asksBeforeLoading then weighs the plan against the screen
 * shown. The Screen value that chooseScreen yields also drives returnKeyAction and menuState.
 * Nothing is kept between calls; denotesDirectory is the one function here that itself asks the
 * disk.
 */
#include "ui/WindowLogic.h"

#include "batch/BatchItem.h"
#include "model/MediaSuffixes.h"

#include <QFileInfo>

namespace sorvane::ui {

Screen chooseScreen(bool batchHasItems, bool hasInputFile) {
    if (batchHasItems) {
        return Screen::batch;
    }
    return hasInputFile ? Screen::work : Screen::welcome;
}

// A supported file on its own gives load and nothing else. An unsupported file alone goes to the
// batch with itself as the fallback; a folder followed by two files goes to the batch with the
// first of those files as the fallback. An empty list gives toBatch without a fallback.
IntakePlan planIntake(const QStringList& paths, const IsDirectory& isDirectory) {
    IntakePlan plan;
    if (paths.size() == 1 && !isDirectory(paths.front()) && isSupportedMedia(paths.front())) {
        plan.load = paths.front();
        return plan;
    }
    plan.toBatch = true;
    for (const QString& path : paths) {
        if (!isDirectory(path)) {
            plan.loadIfBatchEmpty = path;
            break;
        }
    }
    return plan;
}

bool asksBeforeLoading(const IntakePlan& plan, Screen shown) {
    return plan.load.has_value() && shown == Screen::batch;
}

// The slash is tested first, so a path written as a folder counts as one even if nothing exists
// there.
bool denotesDirectory(const QString& path) {
    return path.endsWith(u'/') || QFileInfo{path}.isDir();
}

bool dropAllowed(AppModel::Phase phase, bool batchRunning) {
    return phase != AppModel::Phase::encoding && !batchRunning;
}

QStringList localFiles(const QList<QUrl>& urls) {
    QStringList files;
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) {
            const QString path = url.toLocalFile();
            if (!path.isEmpty()) {
                files.append(path);
            }
        }
    }
    return files;
}

bool takesSystemFile(const QString& path, bool batchRunning, bool batchEmpty) {
    return isSupportedMedia(path) && !batchRunning && batchEmpty;
}

ReturnAction returnKeyAction(Screen screen, AppModel::Phase phase, bool canSave,
                             bool batchRunning) {
    switch (screen) {
    case Screen::batch:
        return batchRunning ? ReturnAction::none : ReturnAction::runBatch;
    case Screen::work:
        return phase == AppModel::Phase::ready && canSave ? ReturnAction::save : ReturnAction::none;
    case Screen::welcome:
        break;
    }
    return ReturnAction::none;
}

bool settingsEnabled(AppModel::Phase phase) {
    return phase != AppModel::Phase::encoding;
}

bool otherFileEnabled(AppModel::Phase phase) {
    return phase != AppModel::Phase::encoding;
}

// The measurement outranks the name: a file with a sound-only suffix still gets "film" if the
// analysis found video.
QString headerSymbol(const std::optional<Analysis>& analysis, const std::optional<QString>& input) {
    if (analysis) {
        return analysis->hasVideo ? QStringLiteral("film") : QStringLiteral("waveform");
    }
    // Before it is measured, only a kind of file that holds sound only is known to lack a
    // picture.
    if (input && isSoundOnlySuffix(pathExtension(*input).toStdString())) {
        return QStringLiteral("waveform");
    }
    return {};
}

MenuState menuState(const MenuContext& c) {
    using Phase = AppModel::Phase;
    // Editing needs the same phases as AppModel::canEditPauses, while save needs ready alone, as
    // AppModel::tamble does. With 5 pauses and 2 restored, both restoreAll and cutAll are on; with
    // all 5 restored only cutAll is.
    const bool work = c.screen == Screen::work;
    const bool editing = work && (c.phase == Phase::ready || c.phase == Phase::done);
    return {
        .open = c.phase != Phase::encoding && !c.batchRunning,
        .save = work && c.phase == Phase::ready && c.canSave,
        .close = c.screen == Screen::batch ? !c.batchRunning : work && c.phase != Phase::encoding,
        .undo = editing && c.canUndo,
        .redo = editing && c.canRedo,
        .restoreAll = editing && c.restored < c.pauses,
        .cutAll = editing && c.restored > 0,
        .zoom = work && c.hasAnalysis,
    };
}

// The screen limit is applied last and so wins over the minimum: 800x600 remembered, a minimum of
// 900x700 and 1280x680 available give 900x680.
QSize startSize(std::optional<QSize> remembered, QSize minimum, QSize available) {
    QSize size = remembered && remembered->isValid() ? *remembered : minimum;
    size = size.expandedTo(minimum);
    // A content taller than the screen scrolls; the window never leaves the screen.
    if (available.isValid() && !available.isEmpty()) {
        size = size.boundedTo(available);
    }
    return size;
}

// Removing the path first moves a known file to the front instead of listing it twice. The limit
// must be zero or more.
QStringList withRecent(QStringList recent, const QString& path, int limit) {
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > limit) {
        recent.removeLast();
    }
    return recent;
}

// Halves are kept as doubles and dropped only at the end: a width of 1440 at x 0 and a window of
// 901 give 269.5, hence 269. A window larger than the area gets an origin before the area's own.
QPoint centredOrigin(const QRect& available, const QSize& size) {
    const double midX = available.x() + available.width() / 2.0;
    const double midY = available.y() + available.height() / 2.0;
    return {static_cast<int>(midX - size.width() / 2.0),
            static_cast<int>(midY - size.height() / 2.0)};
}

} // namespace sorvane::ui
