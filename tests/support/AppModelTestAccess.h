/*
 * Static setters pass a member pointer and the matching signal to one private template, which
 * stores the value and then emits. The signal goes out even when the new value equals the old one,
 * and directly connected slots run before the setter returns. Where two fields belong together,
 * the one without a signal here is written first, so that slots see both. Nothing checks that the
 * fields agree with each other; the caller has to choose a combination that makes sense.
 */
#pragma once
// Puts an AppModel into any state directly, without files, engines or timers: each
// setter assigns one observable property and emits its signal, as the model itself does.
// For offscreen view tests and the state renderer only. GUI thread.

#include "workflow/AppModel.h"

#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace sorvane {

struct AppModelTestAccess {
    static void setPhase(AppModel& m, AppModel::Phase phase) {
        assign(m, &AppModel::m_phase, phase, &AppModel::phaseChanged);
    }
    static void setInputURL(AppModel& m, std::optional<QString> path) {
        assign(m, &AppModel::m_inputURL, std::move(path), &AppModel::inputURLChanged);
    }
    static void setAnalysis(AppModel& m, std::optional<Analysis> analysis) {
        assign(m, &AppModel::m_analysis, std::move(analysis), &AppModel::analysisChanged);
    }
    static void setProgress(AppModel& m, double progress) {
        assign(m, &AppModel::m_progress, progress, &AppModel::progressChanged);
    }
    static void setAnalysisProgress(AppModel& m, double progress) {
        assign(m, &AppModel::m_analysisProgress, progress, &AppModel::analysisProgressChanged);
    }
    static void setMeasuredLevels(AppModel& m, std::vector<float> levels) {
        assign(m, &AppModel::m_measuredLevels, std::move(levels), &AppModel::measuredLevelsChanged);
    }
    static void setOutputURL(AppModel& m, std::optional<QString> path,
                             double writtenSeconds = 0.0) {
        // Set before the signal so that a slot on outputURLChanged already reads the new length.
        // Leaving the argument out resets it to 0.
        m.m_writtenSeconds = writtenSeconds;
        assign(m, &AppModel::m_outputURL, std::move(path), &AppModel::outputURLChanged);
    }
    static void setFailure(AppModel& m, std::optional<AppModel::Failure> failure,
                           std::optional<QString> message) {
        // Stored ahead of the message, whose signal is the only one sent for the pair.
        m.m_failure = std::move(failure);
        assign(m, &AppModel::m_errorMessage, std::move(message), &AppModel::errorMessageChanged);
    }
    // Leaves m_failure as it was; setFailure changes both together.
    static void setErrorMessage(AppModel& m, std::optional<QString> message) {
        assign(m, &AppModel::m_errorMessage, std::move(message), &AppModel::errorMessageChanged);
    }
    static void setDisabledSilences(AppModel& m, std::set<int> disabled) {
        assign(m, &AppModel::m_disabledSilences, std::move(disabled),
               &AppModel::disabledSilencesChanged);
    }
    static void setPlayhead(AppModel& m, double seconds) {
        assign(m, &AppModel::m_playhead, seconds, &AppModel::playheadChanged);
    }
    static void setPlaying(AppModel& m, bool playing) {
        assign(m, &AppModel::m_isPlaying, playing, &AppModel::isPlayingChanged);
    }

    // A loaded file in `phase` with `analysis`, as after load() and a finished analysis.
    static void setLoaded(AppModel& m, const QString& path, std::optional<Analysis> analysis,
                          AppModel::Phase phase) {
        // The phase comes last, so that slots on phaseChanged find the path and the analysis
        // already in place. Slots on the two earlier signals still see the old phase.
        setInputURL(m, path);
        setAnalysis(m, std::move(analysis));
        setPhase(m, phase);
    }

private:
    // The field's type and the value's type are deduced separately, so a plain double or path can
    // go into an optional field. Moved arguments are moved on into the field, others are copied.
    // The signal must be one without parameters.
    template <class T, class V>
    static void assign(AppModel& m, T AppModel::*field, V&& value, void (AppModel::*changed)()) {
        m.*field = std::forward<V>(value);
        // Qt defines emit as an empty macro, so this is simply a call through the member pointer;
        // the outer parentheses are needed for that call.
        emit(m.*changed)();
    }
};

} // namespace sorvane
