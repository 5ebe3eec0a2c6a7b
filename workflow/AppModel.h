#pragma once
// AppModel holds the whole state of the single-file window: the file, its analysis, the
// settings, the pauses the user keeps, the preview player and the progress of saving.
// It lives on the GUI thread. Every observable property emits its *Changed signal on
// every assignment, also of an equal value (but the levels measured so far, announced
// at a steady pace); views and the model's own pipelines listen to these. Analysis and
// saving run on the model's serial work queue ("tamble") on copies; results come back
// as queued calls guarded by a QPointer and a generation number. Host services arrive
// through Services.

#include "engine/TambleError.h"
#include "jobs/EngineCalls.h"
#include "model/CutListFormat.h"
#include "model/OverrideHistory.h"
#include "model/Records.h"
#include "platform/Services.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace sorvane {

class EngineJob;
class LevelCache;
class TambleEngine;
class WorkQueue;

class AppModel : public QObject {
    Q_OBJECT
public:
    enum class Phase { idle, analyzing, ready, encoding, done, failed };

    // Loads the stored preferences, attaches the pipelines and the player observers, and
    // posts loading of `launchFile` (the file the program was started with), if any.
    explicit AppModel(Services services, std::optional<QString> launchFile = std::nullopt,
                      QObject* parent = nullptr);
    ~AppModel() override;

    // Observable state. Local paths stand for file URLs.
    [[nodiscard]] Phase phase() const { return m_phase; }
    [[nodiscard]] const std::optional<QString>& inputURL() const { return m_inputURL; }
    [[nodiscard]] const std::optional<Analysis>& analysis() const { return m_analysis; }
    [[nodiscard]] double progress() const { return m_progress; }
    [[nodiscard]] double analysisProgress() const { return m_analysisProgress; }
    // While a recording is measured, its loudness envelope so far: as many levels as the
    // recording is expected to give (more if it gives more), NaN where none is measured
    // yet; empty once the analysis ends, fails or is cancelled, and for a new file. A
    // newer analysis of the same file (other settings) keeps what is there, as it
    // measures the same levels. Unlike the other properties it is announced at most every
    // kLevelsAnnounceMs while levels arrive (and at once when emptied).
    [[nodiscard]] const std::vector<float>& measuredLevels() const { return m_measuredLevels; }
    [[nodiscard]] const std::optional<QString>& outputURL() const { return m_outputURL; }
    // How long the file at outputURL lasts, as the engine wrote it (a fast copy may keep
    // more than the analysis proposed); set before outputURL is announced.
    [[nodiscard]] double writtenSeconds() const { return m_writtenSeconds; }
    [[nodiscard]] const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    // What kind of failure errorMessage reports (set with it, announced by its signal).
    struct Failure {
        FailureFacts facts{};
        bool whileSaving{false};
        // The chosen destination was the input itself.
        bool overwrite{false};
    };
    [[nodiscard]] const std::optional<Failure>& failure() const { return m_failure; }
    [[nodiscard]] const TambleSettings& settings() const { return m_settings; }
    [[nodiscard]] Sensitivity sensitivity() const { return m_sensitivity; }
    [[nodiscard]] bool showAdvanced() const { return m_showAdvanced; }
    [[nodiscard]] const std::set<int>& disabledSilences() const { return m_disabledSilences; }
    [[nodiscard]] bool skipPausesInPreview() const { return m_skipPausesInPreview; }
    [[nodiscard]] double playhead() const { return m_playhead; }
    [[nodiscard]] bool isPlaying() const { return m_isPlaying; }
    [[nodiscard]] Player& player() const { return *m_player; }
    [[nodiscard]] const Services& services() const { return m_services; }

    // Direct writes the views make (sliders, save mode, preview switch); each announced.
    void setSettings(const TambleSettings& settings);
    // Plain assignment of the preset (the sliders set custom this way).
    void assignSensitivity(Sensitivity sensitivity);
    void setSkipPausesInPreview(bool skip);
    void setShowAdvanced(bool show);

    // Operations, GUI thread only; none reports failure to its caller.
    void load(const QString& path);
    void analyze();
    void cancelAnalysis();
    // Leaves a failed save for the pauses as they were (nothing when no analysis is kept).
    void dismissFailure();
    void clear();
    // The preset picker: custom opens the advanced settings, others write their values.
    void setSensitivity(Sensitivity sensitivity);
    void togglePlayback();
    // Moves the preview to `seconds` (playhead first, then the player); never plays.
    void seek(double seconds);
    void toggleSilence(int index);
    void resetSilenceOverrides();
    // Restores every pause (nothing is cut); undone like any other edit.
    void restoreAllSilences();
    // Undo and redo of the edits to the restored pauses since the analysis arrived.
    void undo();
    void redo();
    [[nodiscard]] bool canUndo() const;
    [[nodiscard]] bool canRedo() const;
    void tamble(const QString& destination);
    void cancelEncoding();
    // Writes the cut list of the analysis as it stands (restored pauses included) to
    // `destination` in `format`, on the work queue, and announces cutListExported; a
    // failure shows like a failed save. Only when ready or done.
    void exportCutList(const QString& destination, CutListFormat format);
    [[nodiscard]] bool canExportCutList() const;

    // "<base> (shortened).<ext>" through the "file.suffix" format.
    [[nodiscard]] static QString defaultOutputName(const QString& source, const QString& ext);
    // The path to save to when the user chose `chosen` for a file of extension `ext`
    // (without the dot): a name ending in `ext` (any case) stays as it is; one ending in
    // another recording's extension gets `ext` instead, so that MPEG-4 data is never
    // stored as "talk.mov" or "talk.mp3"; any other name ("talk", "Dr. Lin") gets `ext`
    // added. The save panel applies it before it asks about replacing a file.
    [[nodiscard]] static QString destinationWithExtension(const QString& chosen,
                                                          const QString& ext);

    // Replaces the engine operations that analysis and saving run (tests script them).
    void setEngineCalls(EngineCalls calls);

    // The waiting periods of the two pipelines.
    static constexpr int kReanalyzeDelayMs = 500;
    static constexpr int kPreferenceSaveDelayMs = 300;
    static constexpr int kLevelsAnnounceMs = 80;

signals:
    void phaseChanged();
    void inputURLChanged();
    void analysisChanged();
    void progressChanged();
    void analysisProgressChanged();
    void measuredLevelsChanged();
    void outputURLChanged();
    void errorMessageChanged();
    void settingsChanged();
    void sensitivityChanged();
    void showAdvancedChanged();
    void disabledSilencesChanged();
    void skipPausesInPreviewChanged();
    void playheadChanged();
    void isPlayingChanged();
    // A cut list was written there.
    void cutListExported(const QString& destination);
    // What can be undone or redone changed.
    void historyChanged();

private:
    // Tests and the offscreen state renderer put the model into a given state directly.
    friend struct AppModelTestAccess;

    // Implementation details are the workflow's own; see AppModel.cpp.
    Services m_services;
    std::unique_ptr<Player> m_player;
    QString m_playerItem; // what the player was last given

    Phase m_phase{Phase::idle};
    std::optional<QString> m_inputURL;
    std::optional<Analysis> m_analysis;
    double m_progress{0.0};
    double m_analysisProgress{0.0};
    std::vector<float> m_measuredLevels;
    std::optional<QString> m_outputURL;
    double m_writtenSeconds{0.0};
    std::optional<QString> m_errorMessage;
    std::optional<Failure> m_failure;
    TambleSettings m_settings;
    Sensitivity m_sensitivity{Sensitivity::standard};
    bool m_showAdvanced{false};
    std::set<int> m_disabledSilences;
    OverrideHistory m_history;
    bool m_skipPausesInPreview{true};
    double m_playhead{0.0};
    bool m_isPlaying{false};

    // Stores the value, then announces it, whether or not it changed.
    template <class T, class U> void announce(T& field, U&& value, void (AppModel::*changed)()) {
        field = std::forward<U>(value);
        emit(this->*changed)();
    }

    // Announced assignments of the properties the views do not write.
    void setPhase(Phase phase);
    void setInputURL(std::optional<QString> path);
    void setAnalysis(std::optional<Analysis> analysis);
    void setProgress(double progress);
    void setAnalysisProgress(double progress);
    // Levels of the analysis in flight: stored at once, announced by m_levelsTimer.
    void receiveLevels(std::size_t first, const std::vector<float>& levels, std::size_t expected);
    void clearMeasuredLevels();
    void setOutputURL(std::optional<QString> path);
    void setErrorMessage(std::optional<QString> message);
    void setDisabledSilences(std::set<int> disabled);
    void setPlayhead(double seconds);
    void setIsPlaying(bool playing);

    void attachPipelines();
    void attachPlayer();
    // Stops the analysis in flight, if any, and drops whatever it still posts.
    void abandonAnalysis();
    // Hands the preview player `path` (empty: nothing) unless it has it already.
    void setPlayerItem(const QString& path);
    // The periodic position report of the preview player.
    void tick(double seconds);
    // Recomputes the keeps from the pauses still cut.
    void rebuildKeeps();
    // Pauses can be restored and cut while an analysis is shown and nothing is written.
    [[nodiscard]] bool canEditPauses() const;
    // One edit of the restored pauses: recorded for undo, then applied.
    void applyOverrides(std::set<int> disabled);
    void forgetHistory();

    EngineCalls m_calls{EngineCalls::real()};
    // The levels of the file loaded last: a settings change only detects the pauses anew.
    std::shared_ptr<LevelCache> m_levelCache;
    // The engine of the last successful analysis (saving runs on it), the engine of the
    // analysis in flight and the save in flight, each with the stop request of its job.
    std::shared_ptr<TambleEngine> m_engine;
    std::shared_ptr<EngineJob> m_analyzingJob;
    std::shared_ptr<EngineJob> m_saveJob;
    // Raised whenever an analysis starts or is abandoned; results carry their own.
    std::int64_t m_analyzeGeneration{0};
    // Re-analysis: the settings last let through, none before the first change.
    std::optional<TambleSettings> m_lastPassedSettings;
    QTimer m_reanalyzeTimer;
    QTimer m_preferenceSaveTimer;
    QTimer m_levelsTimer;
    std::optional<int> m_timeObserver;
    // Last, so that it is stopped and joined before anything its tasks might touch.
    std::unique_ptr<WorkQueue> m_queue;
};

} // namespace sorvane
