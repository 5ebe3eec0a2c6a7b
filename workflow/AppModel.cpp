/*
 * Takes one recording through loading, analysis, pause edits, preview and saving, and announces
 * its state through signals. The phase is the gate between steps: analyzing leads to ready or
 * failed, and tamble leads through encoding to done, failed or back to ready. Slow work runs as
 * tasks on m_queue with copies of what it needs and returns its outcome through jobs::postBack. A
 * generation counter discards posts from outdated analyses. A finished analysis leaves its engine
 * in m_engine, which saving requires, while pause edits only recompute the kept segments.
 */
#include "workflow/AppModel.h"

#include "engine/LevelCache.h"
#include "engine/TambleEngine.h"
#include "engine/TambleError.h"
#include "jobs/EngineJob.h"
#include "jobs/PostBack.h"
#include "jobs/Savings.h"
#include "model/CutList.h"
#include "model/Detection.h"
#include "model/Localization.h"
#include "model/MediaSuffixes.h"
#include "platform/files/Paths.h"
#include "platform/files/SameFile.h"
#include "platform/files/TextFile.h"
#include "platform/queue/WorkQueue.h"
#include "prefs/Prefs.h"
#include "workflow/Preview.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>

namespace sorvane {

namespace {} // namespace

// The player is made from m_services inside the initialiser list, so m_services has to be declared
// before m_player in the class; members are initialised in declaration order.
AppModel::AppModel(Services services, std::optional<QString> launchFile, QObject* parent)
    : QObject{parent}, m_services{std::move(services)}, m_player{m_services.makePlayer()},
      m_levelCache{std::make_shared<LevelCache>()}, m_queue{std::make_unique<WorkQueue>("tamble")} {
    // Stored preferences arrive before any pipeline listens, so they start nothing.
    if (m_services.store) {
        // assignSensitivity is used here instead of setSensitivity, which would go on to replace
        // threshold, pause and padding with the preset's values or open the advanced section.
        const Prefs::Preferences stored = Prefs::read(*m_services.store);
        assignSensitivity(stored.sensitivity);
        setSettings(stored.settings);
        setSkipPausesInPreview(stored.skipPausesInPreview);
    }
    attachPipelines();
    attachPlayer();
    if (launchFile) {
        // The queued call runs once the event loop does, so whoever creates the model can connect
        // to its signals before loading starts.
        QMetaObject::invokeMethod(
            this, [this, path = std::move(*launchFile)] { load(path); }, Qt::QueuedConnection);
    }
}

AppModel::~AppModel() {
    // The observer is removed while the player still exists, so no further tick is registered for
    // a model being torn down.
    if (m_timeObserver) {
        m_player->removeTimeObserver(*m_timeObserver);
    }
    // Whatever runs on the queue ends early, also an operation that is only starting (its
    // job keeps the stop); then the worker is joined and the tasks not started are dropped.
    if (m_analyzingJob) {
        m_analyzingJob->stop();
    }
    if (m_saveJob) {
        m_saveJob->stop();
    }
    if (m_engine) {
        m_engine->cancel();
    }
    // The stops above have to come first, or this join would wait for a running analysis or save
    // to finish its full work. Resetting by hand also ends the worker while the model's other
    // members are still alive.
    m_queue.reset();
}

void AppModel::attachPipelines() {
    // Re-analysis: drop the value current now (nothing is remembered yet), drop a value
    // equal to the one let through before it, and analyse 500 ms after the last one.
    m_reanalyzeTimer.setSingleShot(true);
    m_reanalyzeTimer.setTimerType(Qt::PreciseTimer);
    m_reanalyzeTimer.setInterval(kReanalyzeDelayMs);
    connect(&m_reanalyzeTimer, &QTimer::timeout, this, &AppModel::analyze);
    // The comparison is with the last value let through, not with the last one analysed. Going
    // from A to B and back to A within the delay therefore passes twice, and the single analysis
    // that follows uses A.
    connect(this, &AppModel::settingsChanged, this, [this] {
        if (m_lastPassedSettings == m_settings) {
            return;
        }
        m_lastPassedSettings = m_settings;
        // Starting a running timer restarts its interval: changes at 0, 200 and 400 ms lead to one
        // analysis at about 900 ms.
        m_reanalyzeTimer.start();
    });

    // Preferences: any change of settings, preset or preview option, saved 300 ms after
    // the last one.
    m_preferenceSaveTimer.setSingleShot(true);
    m_preferenceSaveTimer.setTimerType(Qt::PreciseTimer);
    m_preferenceSaveTimer.setInterval(kPreferenceSaveDelayMs);
    // The members are read when the timer fires, so one write carries the latest state of all
    // three preferences however many changes led to it.
    connect(&m_preferenceSaveTimer, &QTimer::timeout, this, [this] {
        if (m_services.store) {
            Prefs::write(*m_services.store, {.sensitivity = m_sensitivity,
                                             .settings = m_settings,
                                             .skipPausesInPreview = m_skipPausesInPreview});
        }
    });
    // The preset and the preview option restart this timer but not the analysis timer, as neither
    // changes what is measured by itself.
    const auto restartSave = [this] { m_preferenceSaveTimer.start(); };
    connect(this, &AppModel::settingsChanged, this, restartSave);
    connect(this, &AppModel::sensitivityChanged, this, restartSave);
    connect(this, &AppModel::skipPausesInPreviewChanged, this, restartSave);

    // Levels arrive in batches many times a second; the views redraw them at this pace.
    m_levelsTimer.setSingleShot(true);
    m_levelsTimer.setInterval(kLevelsAnnounceMs);
    connect(&m_levelsTimer, &QTimer::timeout, this, &AppModel::measuredLevelsChanged);
}

void AppModel::attachPlayer() {
    // isPlaying follows the player's status, its current value first, each delivered
    // through the event loop.
    connect(
        m_player.get(), &Player::timeControlStatusChanged, this,
        [this](Player::TimeControlStatus status) {
            setIsPlaying(status == Player::TimeControlStatus::playing);
        },
        Qt::QueuedConnection);
    // The current status is captured now and posted after the connection is in place, so a model
    // that starts with an already playing player still learns of it.
    QMetaObject::invokeMethod(
        this,
        [this, status = m_player->timeControlStatus()] {
            setIsPlaying(status == Player::TimeControlStatus::playing);
        },
        Qt::QueuedConnection);
    // The callback holds a QPointer and not a bare this, so a tick that comes after the model is
    // gone does nothing. The returned token is kept for the destructor.
    m_timeObserver = m_player->addPeriodicTimeObserver(
        preview::kTickInterval, [model = QPointer<AppModel>{this}](double seconds) {
            if (model) {
                model->tick(seconds);
            }
        });
}

// --- announced assignments --------------------------------------------------------

void AppModel::setSettings(const TambleSettings& settings) {
    // Member, new value and signal are handed over together in these setters. State should be
    // changed through them, since a member written directly would tell no listener.
    announce(m_settings, settings, &AppModel::settingsChanged);
}

// Stores the choice alone; setSensitivity is the variant that also applies the preset's values.
void AppModel::assignSensitivity(Sensitivity sensitivity) {
    announce(m_sensitivity, sensitivity, &AppModel::sensitivityChanged);
}

void AppModel::setSkipPausesInPreview(bool skip) {
    announce(m_skipPausesInPreview, skip, &AppModel::skipPausesInPreviewChanged);
}

void AppModel::setShowAdvanced(bool show) {
    announce(m_showAdvanced, show, &AppModel::showAdvancedChanged);
}

void AppModel::setPhase(Phase phase) {
    announce(m_phase, phase, &AppModel::phaseChanged);
}

void AppModel::setInputURL(std::optional<QString> path) {
    announce(m_inputURL, std::move(path), &AppModel::inputURLChanged);
}

void AppModel::setAnalysis(std::optional<Analysis> analysis) {
    announce(m_analysis, std::move(analysis), &AppModel::analysisChanged);
}

void AppModel::setProgress(double progress) {
    announce(m_progress, progress, &AppModel::progressChanged);
}

void AppModel::setAnalysisProgress(double progress) {
    announce(m_analysisProgress, progress, &AppModel::analysisProgressChanged);
}

void AppModel::receiveLevels(std::size_t first, const std::vector<float>& levels,
                             std::size_t expected) {
    // The buffer grows to the larger of the expected count and the end of this batch, and it never
    // shrinks here. With first 100, 50 levels and 1000 expected it gets 1000 entries: 100 to 149
    // are filled, and the rest hold NaN, which marks them as not yet measured.
    const std::size_t end = std::max(first + levels.size(), expected);
    if (m_measuredLevels.size() < end) {
        m_measuredLevels.resize(end, std::numeric_limits<float>::quiet_NaN());
    }
    std::copy(levels.begin(), levels.end(),
              m_measuredLevels.begin() + static_cast<std::ptrdiff_t>(first));
    // A running timer is left alone. Restarting it for each batch would put the announcement off
    // for as long as batches arrive faster than the interval.
    if (!m_levelsTimer.isActive()) {
        m_levelsTimer.start();
    }
}

void AppModel::clearMeasuredLevels() {
    // Stopping the timer keeps an announcement for discarded levels from firing later; the signal
    // below covers the change at once.
    m_levelsTimer.stop();
    if (!m_measuredLevels.empty()) {
        m_measuredLevels = {};
        emit measuredLevelsChanged();
    }
}

void AppModel::setOutputURL(std::optional<QString> path) {
    announce(m_outputURL, std::move(path), &AppModel::outputURLChanged);
}

void AppModel::setErrorMessage(std::optional<QString> message) {
    // The failure details live only as long as a message does. Code that reports a failure sets
    // m_failure first and the message second, so a listener of errorMessageChanged finds matching
    // details.
    if (!message) {
        m_failure.reset();
    }
    announce(m_errorMessage, std::move(message), &AppModel::errorMessageChanged);
}

void AppModel::setDisabledSilences(std::set<int> disabled) {
    announce(m_disabledSilences, std::move(disabled), &AppModel::disabledSilencesChanged);
}

void AppModel::setPlayhead(double seconds) {
    announce(m_playhead, seconds, &AppModel::playheadChanged);
}

void AppModel::setIsPlaying(bool playing) {
    announce(m_isPlaying, playing, &AppModel::isPlayingChanged);
}

void AppModel::setEngineCalls(EngineCalls calls) {
    m_calls = std::move(calls);
}

// --- loading and analysing --------------------------------------------------------

void AppModel::load(const QString& path) {
    jobs::assertModelThread(*this);
    // A running save keeps its file: load, analyze and clear all return in this phase, so the
    // input cannot change under it.
    if (m_phase == Phase::encoding) {
        return;
    }
    setInputURL(path);
    setAnalysis(std::nullopt);
    // The pauses restored in the previous file mean nothing for this one.
    setDisabledSilences({});
    forgetHistory();
    setOutputURL(std::nullopt);
    setErrorMessage(std::nullopt);
    setPlayhead(0.0);
    clearMeasuredLevels();
    if (m_services.recent) {
        m_services.recent->noteNewRecentDocument(path);
    }
    // The player is given the file only once the analysis has opened it as a regular
    // file: a FIFO or a device named like a recording would block its open() on this
    // thread for good.
    setPlayerItem(QString{});
    analyze();
}

void AppModel::setPlayerItem(const QString& path) {
    // A repeated analysis of the same file passes the same path; skipping it leaves the player's
    // item, and with it the position, untouched.
    if (path != m_playerItem) {
        m_playerItem = path;
        m_player->replaceCurrentItem(path);
    }
}

void AppModel::analyze() {
    jobs::assertModelThread(*this);
    if (!m_inputURL || m_phase == Phase::encoding) {
        return;
    }
    // The earlier job is told to stop so that the new one does not wait behind it for long.
    if (m_analyzingJob) {
        m_analyzingJob->stop();
    }
    // m_analysis is deliberately left in place here. It is what cancelAnalysis and dismissFailure
    // return to when a repeated analysis is given up or fails.
    setPhase(Phase::analyzing);
    setAnalysisProgress(0.0);
    setErrorMessage(std::nullopt);
    setOutputURL(std::nullopt);
    // Stopping a job ends its work, but posts it has already sent are still on their way; the new
    // number is what invalidates those. If analysis 4 has posted progress and analysis 5 starts
    // before it is applied, the post finds 5 and is dropped.
    const std::int64_t generation = ++m_analyzeGeneration;
    // Each analysis gets its own engine and shares the level cache. The engine of the last success
    // stays in m_engine until this one succeeds, so an earlier result can still be saved after a
    // failure.
    auto job = std::make_shared<EngineJob>(std::make_shared<TambleEngine>(m_levelCache));
    m_analyzingJob = job;

    // The task takes copies of the path, the settings and the calls, so changes made while it
    // waits or runs do not reach it.
    m_queue->post([model = QPointer<AppModel>{this}, job, generation, calls = m_calls,
                   input = files::toFsPath(*m_inputURL), settings = m_settings] {
        // Everything posted back is dropped once a newer analysis started or this one was
        // abandoned.
        const auto postCurrent = [&model, generation](auto apply) {
            // The generation is compared when the post is applied to the model, not when it is
            // sent, because a newer analysis may begin in between.
            jobs::postBack(model, [generation, apply = std::move(apply)](AppModel& m) mutable {
                if (m.m_analyzeGeneration == generation) {
                    apply(m);
                }
            });
        };
        try {
            // A superseded analysis still waiting in the queue is not started at all.
            job->throwIfStopped();
            Analysis result =
                calls.analyze(*job->engine(), input, settings, job->watch([&](double fraction) {
                    postCurrent([fraction](AppModel& m) { m.setAnalysisProgress(fraction); });
                }),
                              [&](const TambleEngine::MeasuredLevels& arrived) {
                                  // The levels are copied into a vector because the post is
                                  // applied after this callback has returned, when the engine's
                                  // buffer may no longer hold them.
                                  postCurrent([first = arrived.first,
                                               levels = std::vector<float>(arrived.levels.begin(),
                                                                           arrived.levels.end()),
                                               expected = arrived.expected](AppModel& m) {
                                      m.receiveLevels(first, levels, expected);
                                  });
                              });
            // Engine, player file and analysis are in place before the phase turns ready, so a
            // listener of phaseChanged can rely on them. Overrides and history are emptied because
            // they hold indices into the previous list of silences, which need not match the new
            // one.
            postCurrent([engine = job->engine(), result = std::move(result)](AppModel& m) mutable {
                m.m_engine = engine;
                m.m_analyzingJob.reset();
                if (m.m_inputURL) {
                    m.setPlayerItem(*m.m_inputURL);
                }
                m.setAnalysis(std::move(result));
                m.setDisabledSilences({});
                m.forgetHistory();
                m.setPhase(Phase::ready);
                m.clearMeasuredLevels();
            });
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            // Whoever stopped the job has already dealt with the phase: a newer analyze set it to
            // analyzing, and cancelAnalysis or clear set it after abandoning.
            if (isCancel(error)) {
                return; // abandoned on purpose: nothing changes
            }
            postCurrent([message = QString::fromStdString(userDescription(error)),
                         facts = failureFacts(error)](AppModel& m) {
                m.m_analyzingJob.reset();
                m.m_failure = Failure{.facts = facts, .whileSaving = false};
                m.setErrorMessage(message);
                m.setPhase(Phase::failed);
                m.clearMeasuredLevels();
            });
        }
    });
}

void AppModel::dismissFailure() {
    jobs::assertModelThread(*this);
    // Only a failure with an earlier analysis behind it can be dismissed. Where the first analysis
    // of a file failed there is nothing to be ready with, and the phase stays failed.
    if (m_phase == Phase::failed && m_analysis) {
        setErrorMessage(std::nullopt);
        setPhase(Phase::ready);
    }
}

void AppModel::cancelAnalysis() {
    jobs::assertModelThread(*this);
    // The result panel offers this only while analysing; during a save it would let a
    // second save start next to the running one.
    if (m_phase == Phase::encoding) {
        return;
    }
    abandonAnalysis();
    // With an earlier result the file stays open and goes back to ready, not done, since analyze
    // has already dropped the output path. Without one the file is closed.
    if (m_analysis) {
        setPhase(Phase::ready);
    } else {
        clear();
    }
}

void AppModel::abandonAnalysis() {
    if (m_analyzingJob) {
        m_analyzingJob->stop();
        m_analyzingJob.reset();
    }
    // Raising the number without starting anything makes the abandoned analysis outdated,
    // including a result that is posted but not yet applied.
    ++m_analyzeGeneration;
    clearMeasuredLevels();
}

void AppModel::clear() {
    jobs::assertModelThread(*this);
    if (m_phase == Phase::encoding) {
        return;
    }
    // Abandoning comes first, so a late result cannot fill the model again. A re-analysis timer
    // that is still running finds no input, and analyze returns.
    abandonAnalysis();
    m_player->pause();
    setPlayerItem(QString{});
    setPhase(Phase::idle);
    setInputURL(std::nullopt);
    setAnalysis(std::nullopt);
    setOutputURL(std::nullopt);
    setErrorMessage(std::nullopt);
    setDisabledSilences({});
    forgetHistory();
    setPlayhead(0.0);
}

void AppModel::setSensitivity(Sensitivity sensitivity) {
    assignSensitivity(sensitivity);
    // A sensitivity without preset values leaves the settings as they are and opens the advanced
    // section, where they can be set individually.
    const std::optional<PresetValues> values = presetValues(sensitivity);
    if (!values) {
        setShowAdvanced(true);
        return;
    }
    // Three announced writes; the pipelines make one analysis and one save of them.
    TambleSettings settings = m_settings;
    settings.thresholdDB = values->thresholdDB;
    setSettings(settings);
    settings.minPause = values->minPause;
    setSettings(settings);
    settings.padding = values->padding;
    setSettings(settings);
}

// --- preview ---------------------------------------------------------------------

void AppModel::tick(double seconds) {
    // A player may report a time that is not a number; it must not reach the playhead or the
    // decision below.
    if (!std::isfinite(seconds)) {
        return;
    }
    setPlayhead(seconds);
    // The decision gets a null pointer while there is no analysis. A seek moves the playhead a
    // second time, from the reported position to the target.
    const preview::TickDecision decision = preview::decideTick(
        seconds, m_skipPausesInPreview, m_isPlaying, m_analysis ? &*m_analysis : nullptr);
    switch (decision.action) {
    case preview::TickDecision::Action::stay:
        break;
    case preview::TickDecision::Action::seek:
        seek(decision.target);
        break;
    case preview::TickDecision::Action::pause:
        m_player->pause();
        break;
    }
}

void AppModel::togglePlayback() {
    jobs::assertModelThread(*this);
    // m_isPlaying is not changed here. It follows the player's own status through the event loop,
    // so it can lag a little behind a call to play or pause.
    if (m_isPlaying) {
        m_player->pause();
        return;
    }
    // When restartPoint names a position the seek comes before play, so playback begins there and
    // not at the old playhead.
    if (const std::optional<double> start =
            preview::restartPoint(m_playhead, m_analysis ? &*m_analysis : nullptr)) {
        seek(*start);
    }
    m_player->play();
}

void AppModel::seek(double seconds) {
    // The playhead moves at once instead of waiting for the next tick. The tolerance before the
    // target is zero and only the one after it is not, since landing early could fall back into
    // the pause just skipped.
    setPlayhead(seconds);
    m_player->seek(preview::mediaTime(seconds), 0.0,
                   preview::mediaTime(preview::kSeekToleranceAfter));
}

// --- pause overrides ---------------------------------------------------------------

bool AppModel::canEditPauses() const {
    // restoreAllSilences dereferences m_analysis relying on this check, so the test for an
    // analysis has to stay part of it.
    return m_analysis && (m_phase == Phase::ready || m_phase == Phase::done);
}

void AppModel::toggleSilence(int index) {
    if (!m_analysis || index < 0 ||
        static_cast<std::size_t>(index) >= m_analysis->silences.size()) {
        return;
    }
    if (!canEditPauses()) {
        return;
    }
    // The set holds the indices of pauses that are restored, that is, not cut. Starting from {1,
    // 3}, toggling 3 gives {1} and toggling 2 gives {1, 2, 3}; erase returns 0 when the index was
    // absent, which leads to the insert.
    std::set<int> disabled = m_disabledSilences;
    if (!disabled.erase(index)) {
        disabled.insert(index);
    }
    applyOverrides(std::move(disabled));
}

void AppModel::resetSilenceOverrides() {
    if (m_disabledSilences.empty()) {
        return;
    }
    applyOverrides({});
}

void AppModel::restoreAllSilences() {
    if (!canEditPauses()) {
        return;
    }
    std::set<int> all;
    for (std::size_t i = 0; i < m_analysis->silences.size(); ++i) {
        all.insert(static_cast<int>(i));
    }
    // If all pauses are already restored nothing is applied, so the history gets no step that
    // changes nothing.
    if (all != m_disabledSilences) {
        applyOverrides(std::move(all));
    }
}

// The step is recorded while the old set is still in place and before the new one is moved away.
// rebuildKeeps reads m_disabledSilences and so follows the assignment. Undo and redo repeat the
// last three steps themselves, because going through here would record them as new edits.
void AppModel::applyOverrides(std::set<int> disabled) {
    m_history.record(m_disabledSilences, disabled);
    setDisabledSilences(std::move(disabled));
    rebuildKeeps();
    emit historyChanged();
}

void AppModel::undo() {
    if (!canEditPauses()) {
        return;
    }
    // The current set is passed in so that the history can offer it again for redo; an empty
    // result means there is no step to take.
    if (std::optional<std::set<int>> previous = m_history.undo(m_disabledSilences)) {
        setDisabledSilences(std::move(*previous));
        rebuildKeeps();
        emit historyChanged();
    }
}

void AppModel::redo() {
    if (!canEditPauses()) {
        return;
    }
    if (std::optional<std::set<int>> next = m_history.redo(m_disabledSilences)) {
        setDisabledSilences(std::move(*next));
        rebuildKeeps();
        emit historyChanged();
    }
}

bool AppModel::canUndo() const {
    // The phase counts as well as the history, so the command is off during a save even if there
    // are steps to undo.
    return canEditPauses() && m_history.canUndo();
}

bool AppModel::canRedo() const {
    return canEditPauses() && m_history.canRedo();
}

void AppModel::forgetHistory() {
    m_history.clear();
    emit historyChanged();
}

void AppModel::rebuildKeeps() {
    if (!m_analysis) {
        return;
    }
    // Only the pauses still to be cut go into the plan: with silences 0, 1 and 2 and index 1
    // restored, cut holds 0 and 2. The list of silences itself is left whole, so the indices in
    // the overrides and the history stay valid.
    std::vector<Segment> cut;
    for (std::size_t i = 0; i < m_analysis->silences.size(); ++i) {
        if (!m_disabledSilences.contains(static_cast<int>(i))) {
            cut.push_back(m_analysis->silences[i]);
        }
    }
    Analysis rebuilt = *m_analysis;
    rebuilt.keeps = planKeeps(cut, rebuilt.duration, keepRules(m_settings));
    setAnalysis(std::move(rebuilt));
    // A file saved earlier no longer matches the new plan, so its path is dropped, and leaving
    // done makes another save possible.
    setOutputURL(std::nullopt);
    if (m_phase == Phase::done) {
        setPhase(Phase::ready);
    }
}

// --- saving ----------------------------------------------------------------------

void AppModel::tamble(const QString& destination) {
    jobs::assertModelThread(*this);
    // Only ready is accepted. After a finished save the phase is done, and tamble does nothing
    // until an edit or a new analysis brings ready back.
    if (!m_inputURL || !m_analysis || !m_engine || m_phase != Phase::ready) {
        return;
    }
    // The writer replaces what is at the destination, so the input itself, however the
    // path is spelled (links, "..", a hard link), is refused before anything is touched.
    if (files::sameFile(files::toFsPath(destination), files::toFsPath(*m_inputURL))) {
        m_failure = Failure{.whileSaving = true, .overwrite = true};
        setErrorMessage(QString::fromStdString(l10n::text("error.overwrite")));
        setPhase(Phase::failed);
        return;
    }
    m_player->pause();
    setPhase(Phase::encoding);
    setProgress(0.0);
    setErrorMessage(std::nullopt);
    // The save reuses the engine of the finished analysis but gets a job of its own, which
    // cancelEncoding can stop before the engine has begun.
    auto job = std::make_shared<EngineJob>(m_engine);
    m_saveJob = job;

    m_queue->post([model = QPointer<AppModel>{this}, job, calls = m_calls, services = m_services,
                   input = files::toFsPath(*m_inputURL), destination, analysis = *m_analysis,
                   settings = m_settings] {
        double written = 0.0;
        try {
            // Cancelled while an earlier task still held the queue: nothing is written.
            job->throwIfStopped();
            written = calls.encode(
                *job->engine(), input, files::toFsPath(destination), analysis, settings,
                job->watch([&model](double fraction) {
                    // No generation check is needed here: while the phase is encoding neither an
                    // analysis nor a second save can start.
                    jobs::postBack(model, [fraction](AppModel& m) { m.setProgress(fraction); });
                }));
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            if (isCancel(error)) {
                // A cancelled save is no failure: the analysis and the overrides are still there,
                // and the same file can be saved again straight away.
                jobs::postBack(model, [](AppModel& m) {
                    m.m_saveJob.reset();
                    m.setPhase(Phase::ready);
                });
            } else {
                jobs::postBack(model, [message = QString::fromStdString(userDescription(error)),
                                       facts = failureFacts(error)](AppModel& m) {
                    m.m_saveJob.reset();
                    m.m_failure = Failure{.facts = facts, .whileSaving = true};
                    m.setErrorMessage(message);
                    m.setPhase(Phase::failed);
                });
            }
            // Leaving here after a cancelled or failed save keeps it out of the savings total and
            // the notice.
            return;
        }
        // What the file really leaves out, which a fast copy may make less than proposed.
        const double saved = std::max(analysis.duration - written, 0.0);
        // The written length and the output path are set before the phase becomes done, so a
        // listener of phaseChanged can show both.
        jobs::postBack(model, [destination, written](AppModel& m) {
            m.m_saveJob.reset();
            m.m_writtenSeconds = written;
            m.setOutputURL(destination);
            m.setPhase(Phase::done);
        });
        // Queued after the model's own outcome; the total and the notice do not depend on
        // the window still being there.
        jobs::recordSaving(
            services, saved,
            jobs::Notice{.title = QString::fromStdString(l10n::text("notify.video.title")),
                         .body = QString::fromStdString(l10n::format(
                             "notify.video.body", QFileInfo{destination}.fileName().toStdString(),
                             formatTime(saved)))});
    });
}

void AppModel::cancelEncoding() {
    // Neither call changes the phase. It stays encoding until the task ends with the cancellation
    // and posts ready, so no other work can start in the meantime.
    if (m_engine) {
        m_engine->cancel();
    }
    // The export may not have started yet (an abandoned analysis can still hold the
    // queue); its job keeps the stop until it does.
    if (m_saveJob) {
        m_saveJob->stop();
    }
}

bool AppModel::canExportCutList() const {
    return m_inputURL && m_analysis && (m_phase == Phase::ready || m_phase == Phase::done);
}

void AppModel::exportCutList(const QString& destination, CutListFormat format) {
    jobs::assertModelThread(*this);
    if (!canExportCutList() || destination.isEmpty()) {
        return;
    }
    // The comparison guards the recording from being replaced by the text file, however its path
    // is spelled.
    const std::filesystem::path input = files::toFsPath(*m_inputURL);
    const std::filesystem::path target = files::toFsPath(destination);
    if (files::sameFile(target, input)) {
        setErrorMessage(QString::fromStdString(l10n::text("error.overwrite")));
        setPhase(Phase::failed);
        return;
    }
    // The cut list is computed in the capture, before the task is queued, so edits made while it
    // waits do not alter what is written. Success leaves the phase alone and is told through
    // cutListExported.
    m_queue->post([model = QPointer<AppModel>{this}, destination, target, format,
                   cuts = makeCutList(input.string(), *m_analysis, m_settings)] {
        try {
            files::writeTextFile(target, writeCutList(cuts, format));
        } catch (const std::exception& e) {
            jobs::postBack(model, [message = QString::fromStdString(
                                       l10n::format("error.cutList", e.what()))](AppModel& m) {
                m.setErrorMessage(message);
                m.setPhase(Phase::failed);
            });
            return;
        }
        jobs::postBack(model, [destination](AppModel& m) { emit m.cutListExported(destination); });
    });
}

QString AppModel::defaultOutputName(const QString& source, const QString& ext) {
    // The sorvane:: prefix selects the free function; without it the name would find this member,
    // which takes QString.
    return QString::fromStdString(
        sorvane::defaultOutputName(source.toStdString(), ext.toStdString()));
}

// For the extension "mp4", "/a/talk.v2" becomes "/a/talk.v2.mp4", "/a/talk." becomes "/a/talk.mp4"
// and "/a/talk.MP4" stays as chosen. A suffix that isRecordingSuffix accepts is replaced, not
// extended. An empty path or extension returns the path unchanged.
QString AppModel::destinationWithExtension(const QString& chosen, const QString& ext) {
    if (ext.isEmpty() || chosen.isEmpty()) {
        return chosen;
    }
    // Both positions are needed so that a dot in a folder name is not taken for a suffix: in
    // "/a.b/talk" the dot is at 2 and the slash at 4. Without a slash the value is -1, and the dot
    // then has to be past position 0.
    const qsizetype slash = chosen.lastIndexOf(u'/');
    const qsizetype dot = chosen.lastIndexOf(u'.');
    // A dot that starts the name (".talk") or ends it is no extension.
    const bool hasSuffix = dot > slash + 1 && dot + 1 < chosen.size();
    const QString suffix = hasSuffix ? chosen.mid(dot + 1) : QString{};
    if (hasSuffix && suffix.compare(ext, Qt::CaseInsensitive) == 0) {
        return chosen;
    }
    // The suffix of a sound or video file names a container of its own: it gives way.
    if (hasSuffix && isRecordingSuffix(suffix.toStdString())) {
        return chosen.left(dot + 1) + ext;
    }
    if (chosen.endsWith(u'.')) {
        return chosen + ext;
    }
    return chosen + u'.' + ext;
}

} // namespace sorvane
