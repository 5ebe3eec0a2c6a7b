#pragma once
// The preview section of the work screen: the player's picture (320 px high, full width,
// rounded corners; a dark panel with a waveform for recordings without video), the
// timeline section under it, and the controls row: play/pause, the position text and the
// switch that makes the preview skip the cut pauses.
// It holds no state: it reads AppModel (player, isPlaying, playhead, analysis, phase,
// skipPausesInPreview), redraws on their signals, and calls togglePlayback() and
// setSkipPausesInPreview(). It attaches its video widget to the model's player and
// detaches it again when destroyed. GUI thread only.

#include "model/Records.h"
#include "workflow/AppModel.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVideoWidget;

namespace sorvane::ui {

class SwitchButton;
class TimelineSection;

namespace preview {

inline constexpr int kPictureHeight = 320;
inline constexpr int kPictureRadius = 10;

// "1:05 / 1:02:05": the playhead, then the duration (0 while no analysis is present).
[[nodiscard]] QString timeLabel(double playhead, const std::optional<Analysis>& analysis);

// The play button's symbol: "pause.fill" while playing, "play.fill" otherwise.
[[nodiscard]] QString playSymbol(bool isPlaying);

// Play and pause are refused while the shortened file is being written.
[[nodiscard]] bool playEnabled(AppModel::Phase phase);

// Whether the picture is shown rather than the sound-only panel: always, unless the
// analysis says the file has no video.
[[nodiscard]] bool showsPicture(const std::optional<Analysis>& analysis);

// The section is left out when a file failed before anything of it was measured: there
// is no picture, no waveform and nothing to play, and a busy indicator would lie.
[[nodiscard]] bool showsSection(AppModel::Phase phase, bool hasAnalysis);

} // namespace preview

class PreviewSection : public QWidget {
    Q_OBJECT
public:
    explicit PreviewSection(AppModel& model, QWidget* parent = nullptr);
    ~PreviewSection() override;

    [[nodiscard]] QVideoWidget* videoWidget() const { return m_video; }
    [[nodiscard]] QWidget* soundPanel() const { return m_soundPanel; }
    [[nodiscard]] TimelineSection* timeline() const { return m_timeline; }
    [[nodiscard]] QPushButton* playButton() const { return m_play; }
    [[nodiscard]] QLabel* timeText() const { return m_time; }
    [[nodiscard]] SwitchButton* skipSwitch() const { return m_skip; }

private:
    void updatePlayButton();
    void updateTime();
    void updatePicture();

    QPointer<AppModel> m_model;
    QStackedWidget* m_picture;
    QVideoWidget* m_video;
    QWidget* m_soundPanel;
    TimelineSection* m_timeline;
    QPushButton* m_play;
    QLabel* m_time;
    SwitchButton* m_skip;
};

} // namespace sorvane::ui
