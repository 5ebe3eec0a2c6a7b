#pragma once
// Puts an AppModel into any state directly, without files, engines or timers: each
// setter assigns one observable property and emits its signal, as the model itself does.
// For offscreen view tests and the state renderer only. GUI thread.

#include "workflow/AppModel.h"

#include <optional>
#include <set>
#include <utility>

namespace sorvane {

struct AppModelTestAccess {
    static void setPhase(AppModel& m, AppModel::Phase phase) {
        m.m_phase = phase;
        emit m.phaseChanged();
    }
    static void setInputURL(AppModel& m, std::optional<QString> path) {
        m.m_inputURL = std::move(path);
        emit m.inputURLChanged();
    }
    static void setAnalysis(AppModel& m, std::optional<Analysis> analysis) {
        m.m_analysis = std::move(analysis);
        emit m.analysisChanged();
    }
    static void setProgress(AppModel& m, double progress) {
        m.m_progress = progress;
        emit m.progressChanged();
    }
    static void setAnalysisProgress(AppModel& m, double progress) {
        m.m_analysisProgress = progress;
        emit m.analysisProgressChanged();
    }
    static void setOutputURL(AppModel& m, std::optional<QString> path) {
        m.m_outputURL = std::move(path);
        emit m.outputURLChanged();
    }
    static void setErrorMessage(AppModel& m, std::optional<QString> message) {
        m.m_errorMessage = std::move(message);
        emit m.errorMessageChanged();
    }
    static void setDisabledSilences(AppModel& m, std::set<int> disabled) {
        m.m_disabledSilences = std::move(disabled);
        emit m.disabledSilencesChanged();
    }
    static void setPlayhead(AppModel& m, double seconds) {
        m.m_playhead = seconds;
        emit m.playheadChanged();
    }
    static void setPlaying(AppModel& m, bool playing) {
        m.m_isPlaying = playing;
        emit m.isPlayingChanged();
    }

    // A loaded file in `phase` with `analysis`, as after load() and a finished analysis.
    static void setLoaded(AppModel& m, const QString& path, std::optional<Analysis> analysis,
                          AppModel::Phase phase) {
        setInputURL(m, path);
        setAnalysis(m, std::move(analysis));
        setPhase(m, phase);
    }
};

} // namespace sorvane
