/*
 * Holds the decisions of a batch run that need no model state: its settings, where outputs go, and
 * which status an error becomes. BatchModel asks earlierOutputs() which listed files to pass over,
 * then names each output with outputPathFor() and uniqueOutputPath(). Path comparisons go through
 * pathKey(), so sets handed in must hold its keys, not raw paths.
 */
#include "batch/BatchRun.h"

#include "engine/TambleError.h"
#include "model/Localization.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTextBoundaryFinder>

namespace sorvane::batch {

namespace {

BatchItemStatus failedWith(const std::exception_ptr& error) {
    return BatchStatus::Failed{shortened(QString::fromStdString(userDescription(error)))};
}
} // namespace

TambleSettings runSettings(Sensitivity sensitivity) {
    return presetSettings(sensitivity, true);
}

QString outputFileName(const QString& source, const QString& extension) {
    return QString::fromStdString(defaultOutputName(source.toStdString(), extension.toStdString()));
}

QString outputPathFor(const QString& input, const QString& extension) {
    return QFileInfo{input}.dir().filePath(outputFileName(input, extension));
}

// Works in two passes, so an output is recognised even when listed ahead of its input. The result
// has one entry per input in the same order, as callers index it by position.
std::vector<bool> earlierOutputs(const QStringList& inputs) {
    // The output's name without its extension, keyed by folder.
    QSet<QString> outputStems;
    for (const QString& input : inputs) {
        const QFileInfo info{input};
        // The extension "x" is a placeholder that completeBaseName() strips again; the real one is
        // known only after analysis, so matching ignores extensions.
        const QString stem =
            QFileInfo{outputFileName(info.fileName(), QStringLiteral("x"))}.completeBaseName();
        outputStems.insert(pathKey(info.dir().filePath(stem)));
    }
    std::vector<bool> result;
    result.reserve(static_cast<std::size_t>(inputs.size()));
    for (const QString& input : inputs) {
        const QFileInfo info{input};
        QString stem = info.completeBaseName();
        bool earlier = outputStems.contains(pathKey(info.dir().filePath(stem)));
        // "<output stem> 2": a second output an earlier run kept apart from the first.
        const qsizetype space = stem.lastIndexOf(u' ');
        // For "<output stem> 2" the last space splits off "2", and the rest is looked up.
        // Requiring space > 0 rules out names with no space or only a leading one.
        if (!earlier && space > 0) {
            bool number = false;
            stem.mid(space + 1).toInt(&number);
            earlier =
                number && outputStems.contains(pathKey(info.dir().filePath(stem.left(space))));
        }
        result.push_back(earlier);
    }
    return result;
}

// Purely textual: "/a/./b.mp4" and "/a/b.mp4" share a key, but symbolic links are not resolved. It
// also works for outputs not yet written.
QString pathKey(const QString& path) {
    return QDir::cleanPath(QFileInfo{path}.absoluteFilePath());
}

QString uniqueOutputPath(const QString& wanted, const QSet<QString>& taken) {
    if (!taken.contains(pathKey(wanted))) {
        return wanted;
    }
    const QFileInfo info{wanted};
    const QString suffix = info.suffix();
    QString stem = info.fileName();
    if (!suffix.isEmpty()) {
        // Drops the suffix and its dot: "talk.v1.mp4" loses 4 characters and becomes "talk.v1".
        stem.chop(suffix.size() + 1);
    }
    // Ends because the set is finite: with "a.mp4" and "a 2.mp4" taken, the result is "a 3.mp4".
    // Files on disk are not consulted.
    for (int n = 2;; ++n) {
        QString name = stem + QLatin1Char(' ') + QString::number(n);
        if (!suffix.isEmpty()) {
            name += QLatin1Char('.') + suffix;
        }
        QString candidate = QDir::cleanPath(info.dir().filePath(name));
        if (!taken.contains(pathKey(candidate))) {
            return candidate;
        }
    }
}

QString shortened(const QString& description) {
    constexpr int limit = 80;
    // Counting grapheme clusters keeps the cut from splitting an accented letter or emoji made of
    // several code units.
    QTextBoundaryFinder finder{QTextBoundaryFinder::Grapheme, description};
    int clusters = 0;
    qsizetype cut = 0;
    while (finder.toNextBoundary() >= 0) {
        ++clusters;
        if (clusters == limit) {
            // Only remembered here: 80 clusters come back whole, and the 81st triggers the cut.
            cut = finder.position();
        } else if (clusters > limit) {
            return description.left(cut) + QChar{0x2026};
        }
    }
    return description;
}

BatchItemStatus statusForAnalysisError(const std::exception_ptr& error) {
    // An error without a kind is treated as unreadable and so reaches failedWith() through the
    // default case.
    switch (errorKind(error).value_or(TambleError::Kind::unreadable)) {
    case TambleError::Kind::noAudioTrack:
        return BatchStatus::Skipped{QString::fromStdString(l10n::text("batch.skip.noAudio"))};
    case TambleError::Kind::allSilent:
        return BatchStatus::Skipped{QString::fromStdString(l10n::text("batch.skip.allSilent"))};
    case TambleError::Kind::cancelled:
        return BatchStatus::Failed{QString::fromStdString(l10n::text("batch.fail.cancelled"))};
    default:
        return failedWith(error);
    }
}

BatchItemStatus statusForWriteError(const std::exception_ptr& error) {
    if (isCancel(error)) {
        return BatchStatus::Failed{QString::fromStdString(l10n::text("batch.fail.cancelled"))};
    }
    return failedWith(error);
}

} // namespace sorvane::batch
