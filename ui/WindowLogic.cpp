#include "ui/WindowLogic.h"

#include "batch/BatchItem.h"

#include <QFileInfo>

namespace sorvane::ui {

Screen chooseScreen(bool batchHasItems, bool hasInputFile) {
    if (batchHasItems) {
        return Screen::batch;
    }
    return hasInputFile ? Screen::work : Screen::welcome;
}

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

QString headerSymbol(const std::optional<Analysis>& analysis) {
    return analysis && !analysis->hasVideo ? QStringLiteral("waveform") : QStringLiteral("film");
}

QPoint centredOrigin(const QRect& available, const QSize& size) {
    const double midX = available.x() + available.width() / 2.0;
    const double midY = available.y() + available.height() / 2.0;
    return {static_cast<int>(midX - size.width() / 2.0),
            static_cast<int>(midY - size.height() / 2.0)};
}

} // namespace sorvane::ui
