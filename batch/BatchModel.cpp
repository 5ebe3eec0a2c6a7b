#include "batch/BatchModel.h"

#include "batch/BatchRun.h"
#include "jobs/EngineJob.h"
#include "jobs/PostBack.h"
#include "jobs/Savings.h"
#include "model/Localization.h"
#include "platform/files/Paths.h"
#include "platform/files/SameFile.h"
#include "platform/queue/WorkQueue.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>

namespace sorvane {

BatchModel::BatchModel(QObject* parent) : BatchModel{Services{}, parent} {}

BatchModel::BatchModel(Services services, QObject* parent)
    : QObject{parent}, m_services{std::move(services)}, m_engine{std::make_shared<TambleEngine>()},
      m_cancelRequested{std::make_shared<std::atomic<bool>>(false)},
      m_queue{std::make_unique<WorkQueue>("batch")} {}

BatchModel::~BatchModel() {
    jobs::assertModelThread(*this);
    // The run in flight stops at its engine's next look at the flag, also when the
    // item's next step is only starting; then join the queue.
    m_cancelRequested->store(true);
    m_engine->cancel();
    if (m_runJob) {
        m_runJob->stop();
    }
    m_queue.reset();
}

void BatchModel::setItemList(std::vector<BatchItem> items) {
    jobs::assertModelThread(*this);
    m_items = std::move(items);
    emit itemsChanged();
}

void BatchModel::setRunning(bool running) {
    jobs::assertModelThread(*this);
    m_isRunning = running;
    emit isRunningChanged();
}

void BatchModel::setPauseHandling(PauseHandling handling) {
    m_pauseHandling = handling;
    emit pauseHandlingChanged();
}

void BatchModel::setSensitivity(Sensitivity sensitivity) {
    jobs::assertModelThread(*this);
    m_sensitivity = sensitivity;
    emit sensitivityChanged();
}

void BatchModel::setItems(const QStringList& paths) {
    jobs::assertModelThread(*this);
    if (m_isRunning) {
        return;
    }
    // Through the file system's own names, not Qt's decoding of them: a name that is not
    // valid UTF-8 must still be found and carried through (see files::fromFsPath).
    namespace fs = std::filesystem;
    QStringList collected;
    for (const QString& path : paths) {
        const fs::path at = files::toFsPath(path);
        std::error_code error;
        const fs::file_status status = fs::status(at, error);
        if (error || !fs::exists(status)) {
            continue;
        }
        if (fs::is_directory(status)) {
            // Direct entries only, hidden ones included, in the order the system lists them.
            for (fs::directory_iterator entries{at, error}, end; !error && entries != end;
                 entries.increment(error)) {
                const QString entry = files::fromFsPath(entries->path());
                if (isSupportedMedia(entry)) {
                    collected.append(entry);
                }
            }
        } else if (isSupportedMedia(path)) {
            collected.append(path);
        }
    }
    QStringList unique;
    QSet<QString> seen;
    for (const QString& path : collected) {
        if (seen.contains(path)) {
            continue;
        }
        seen.insert(path);
        unique.append(path);
    }
    // Outputs of an earlier run over the same files are listed but never shortened again.
    const std::vector<bool> earlier = batch::earlierOutputs(unique);
    std::vector<BatchItem> items;
    for (qsizetype i = 0; i < unique.size(); ++i) {
        BatchItemStatus status = BatchStatus::Waiting{};
        if (earlier[static_cast<std::size_t>(i)]) {
            status = BatchStatus::Skipped{
                QString::fromStdString(l10n::text("batch.skip.alreadyShortened"))};
        }
        items.push_back(BatchItem{QUuid::createUuid(), unique[i], status});
    }
    setItemList(std::move(items));
}

void BatchModel::clear() {
    jobs::assertModelThread(*this);
    if (m_isRunning) {
        return;
    }
    setItemList({});
}

void BatchModel::setEngineCalls(EngineCalls calls) {
    jobs::assertModelThread(*this);
    if (!m_isRunning) {
        m_calls = std::move(calls);
    }
}

void BatchModel::run() {
    jobs::assertModelThread(*this);
    if (m_isRunning || m_items.empty()) {
        return;
    }
    setRunning(true);
    m_cancelRequested->store(false);
    TambleSettings settings = batch::runSettings(m_sensitivity);
    settings.pauseHandling = m_pauseHandling;
    // The list cannot change while running, so a copy taken now is the list of the run.
    QStringList urls;
    for (const BatchItem& item : m_items) {
        urls.append(item.url);
    }
    const std::vector<bool> earlier = batch::earlierOutputs(urls);
    auto job = std::make_shared<EngineJob>(m_engine);
    m_runJob = job;
    m_queue->post([model = QPointer<BatchModel>{this}, urls, earlier, settings, job,
                   calls = m_calls, services = m_services, stop = m_cancelRequested] {
        // Earlier outputs are not taken: the new output of their input replaces them.
        QSet<QString> taken;
        for (qsizetype index = 0; index < urls.size(); ++index) {
            if (!earlier[static_cast<std::size_t>(index)]) {
                taken.insert(batch::pathKey(urls[index]));
            }
        }
        for (qsizetype index = 0; index < urls.size(); ++index) {
            if (stop->load()) {
                break;
            }
            if (earlier[static_cast<std::size_t>(index)]) {
                continue;
            }
            process(model, static_cast<std::size_t>(index), urls[index], settings, *job, calls,
                    services, taken);
        }
        jobs::postBack(model, [](BatchModel& m) { m.finishRun(); });
    });
}

void BatchModel::process(const QPointer<BatchModel>& model, std::size_t index, const QString& url,
                         const TambleSettings& settings, const EngineJob& job,
                         const EngineCalls& calls, const Services& services, QSet<QString>& taken) {
    update(model, index, BatchStatus::Analyzing{});
    const std::filesystem::path input = files::toFsPath(url);
    TambleEngine& engine = *job.engine();
    Analysis analysis;
    try {
        job.throwIfStopped();
        // No progress and no levels are shown while measuring; the callback only carries
        // the job's stop.
        analysis = calls.analyze(engine, input, settings, job.watch({}), {});
    } catch (...) {
        update(model, index, batch::statusForAnalysisError(std::current_exception()));
        return;
    }
    double saved = removedSeconds(analysis.duration, analysis.keeps);
    if (saved <= batch::kNothingToRemove) {
        update(model, index,
               BatchStatus::Skipped{QString::fromStdString(l10n::text("batch.skip.noPauses"))});
        return;
    }
    // Two inputs that differ only in their extension (talk.mp4, talk.mov) would get the
    // same output name, and an output name may be another input of the run: neither may
    // be written over.
    const QString output = batch::uniqueOutputPath(
        batch::outputPathFor(url, QString::fromStdString(analysis.outputExtension)), taken);
    taken.insert(batch::pathKey(output));
    // The writer replaces what is at the output path: it must never be the input.
    if (files::sameFile(files::toFsPath(output), input)) {
        update(model, index,
               BatchStatus::Failed{
                   batch::shortened(QString::fromStdString(l10n::text("error.overwrite")))});
        return;
    }
    double written = 0.0;
    try {
        job.throwIfStopped();
        written = calls.encode(engine, input, files::toFsPath(output), analysis, settings,
                               job.watch([model, index](double fraction) {
                                   update(model, index, BatchStatus::Encoding{fraction});
                               }));
    } catch (...) {
        update(model, index, batch::statusForWriteError(std::current_exception()));
        return;
    }
    // What the file really leaves out: a fast copy keeps whole key frame intervals.
    saved = std::max(analysis.duration - written, 0.0);
    // The total grows even when the window has gone by the time this runs; the run's one
    // notice comes when it ends.
    jobs::recordSaving(services, saved);
    const double fraction = analysis.duration > 0.0 ? saved / analysis.duration : 0.0;
    update(model, index, BatchStatus::Done{fraction, output});
}

void BatchModel::update(const QPointer<BatchModel>& model, std::size_t index,
                        BatchItemStatus status) {
    jobs::postBack(model, [index, status = std::move(status)](BatchModel& m) {
        if (index >= m.m_items.size()) {
            return;
        }
        m.m_items[index].status = status;
        emit m.itemsChanged();
    });
}

void BatchModel::finishRun() {
    jobs::assertModelThread(*this);
    setRunning(false);
    const auto done = std::count_if(m_items.begin(), m_items.end(), [](const BatchItem& item) {
        return std::holds_alternative<BatchStatus::Done>(item.status);
    });
    if (done > 0 && !m_cancelRequested->load()) {
        jobs::announceCompletion(m_services,
                                 {.title = QString::fromStdString(l10n::text("notify.batch.title")),
                                  .body = QString::fromStdString(
                                      l10n::format("notify.batch.body", static_cast<int>(done)))});
    }
}

void BatchModel::cancel() {
    jobs::assertModelThread(*this);
    m_cancelRequested->store(true);
    m_engine->cancel();
}

QString BatchModel::summary() const {
    int done = 0;
    int skipped = 0;
    for (const BatchItem& item : m_items) {
        if (std::holds_alternative<BatchStatus::Done>(item.status)) {
            ++done;
        } else if (std::holds_alternative<BatchStatus::Skipped>(item.status) ||
                   std::holds_alternative<BatchStatus::Failed>(item.status)) {
            ++skipped;
        }
    }
    QStringList parts{QString::fromStdString(
        l10n::format("batch.summary.files", static_cast<int>(m_items.size())))};
    if (done > 0) {
        parts.append(QString::fromStdString(l10n::format("batch.summary.done", done)));
    }
    if (skipped > 0) {
        parts.append(QString::fromStdString(l10n::format("batch.summary.skipped", skipped)));
    }
    return parts.join(QStringLiteral(" \u00b7 "));
}

} // namespace sorvane
