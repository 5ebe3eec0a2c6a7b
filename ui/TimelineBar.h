#pragma once
// The timeline strip: the recording's loudness as a bar waveform coloured by what saving
// does with each moment (kept, cut, or a pause the user restored), one invisible button
// over every pause, and the preview playhead. Clicking a pause asks to toggle it; dragging
// on the strip (after 10 px of movement) asks to seek. The bar holds only its inputs and
// the hovered pause; it never changes the model itself but calls onSeek and onToggle.
//
// The waveform and background are painted once into an image at the device pixel ratio
// and rebuilt only when the levels, the spans or the size change; hover and playhead are
// drawn over it, and moving the playhead repaints only the strips of its old and new
// positions. The geometry lives in the pure functions below, so tests need no window.
// Assistive technology sees the strip as a list of its pauses (ui/TimelineAccess.h); the
// bar announces the keyboard's pause and every pause whose state changes.
// GUI thread only.

#include "model/Records.h"
#include "ui/TimelineZoom.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace sorvane::ui {

namespace timeline {

inline constexpr int kHeight = 44;
inline constexpr double kBarWidth = 2.0;
inline constexpr double kBarPitch = 3.0;
inline constexpr double kMinHalfHeight = 1.5;
inline constexpr double kPlayheadWidth = 3.0;
inline constexpr double kMinPauseWidth = 8.0;
inline constexpr double kScrubDistance = 10.0;
inline constexpr double kCornerRadius = 6.0;
// Pixels one wheel notch scrolls a zoomed strip.
inline constexpr double kWheelStep = 60.0;

// What saving does with the moment under a waveform bar.
enum class BarClass { kept, restored, cut };

struct WaveformBar {
    QRectF rect;
    BarClass kind{BarClass::cut};
};

// The inputs the waveform and the pause buttons are drawn from.
struct Data {
    double duration{0.0};
    std::vector<Segment> keeps{};
    std::vector<Segment> silences{};
    // Indices into silences of the restored pauses.
    std::set<int> disabled{};
    std::vector<float> levels{};
    double levelWindow{0.05};
};

// Number of waveform bars on a strip `width` wide: one per 3 px, at least 1.
[[nodiscard]] int barCount(double width);

// The waveform's bars, left to right; empty when there is no duration or no level. With
// a view, the bars of the stretch it shows (a bar cut by an edge included).
[[nodiscard]] std::vector<WaveformBar> waveformBars(const Data& data, QSizeF size);
[[nodiscard]] std::vector<WaveformBar> waveformBars(const Data& data, QSizeF size,
                                                    const zoom::View& view);

// The bars of an envelope still being measured, fitted to a strip of `size` as the
// waveform's are: `levels` stands for the whole recording, NaN where none is measured
// yet. A bar's height compares the loudest level measured under it with the loudest
// measured so far; a bar with nothing measured under it is left out.
[[nodiscard]] std::vector<QRectF> measuringBars(const std::vector<float>& levels, QSizeF size);

// The clickable face of a pause: at least 8 px wide, starting at the pause's start.
[[nodiscard]] QRectF pauseButtonRect(const Segment& pause, double duration, QSizeF size);
[[nodiscard]] QRectF pauseButtonRect(const Segment& pause, const zoom::View& view, double height);

// The pause whose button lies under `point`; the later one where widened buttons overlap.
[[nodiscard]] std::optional<int> pauseAt(const std::vector<Segment>& silences, double duration,
                                         QSizeF size, QPointF point);
[[nodiscard]] std::optional<int> pauseAt(const std::vector<Segment>& silences,
                                         const zoom::View& view, double height, QPointF point);

// The playhead capsule's left edge, kept fully inside the strip.
[[nodiscard]] double playheadOffset(double playhead, double duration, double width);
[[nodiscard]] QRectF playheadRect(double playhead, double duration, QSizeF size);
// Zoomed, the capsule is absent while the playhead lies outside the view.
[[nodiscard]] std::optional<QRectF> playheadRect(double playhead, const zoom::View& view,
                                                 double duration, QSizeF size);

// A drag on the background becomes a scrub once it has moved this far from the press.
[[nodiscard]] bool scrubStarts(QPointF pressedAt, QPointF now);

// The time a scrub at horizontal position `x` asks for, clamped to 0 … duration.
[[nodiscard]] double scrubTime(double x, double width, double duration);
[[nodiscard]] double scrubTime(double x, const zoom::View& view, double duration);

} // namespace timeline

class TimelineBar : public QWidget {
    Q_OBJECT
public:
    explicit TimelineBar(QWidget* parent = nullptr);

    // The analysis's timeline fields; an unchanged value keeps the cached waveform.
    void setAnalysis(const Analysis& analysis);
    void setDisabled(const std::set<int>& disabled);
    void setPlayhead(double seconds);
    // Whether a zoomed strip pages along when the playhead runs out of it (playback).
    void setFollowPlayhead(bool follow) { m_followPlayhead = follow; }

    void setOnSeek(std::function<void(double)> onSeek) { m_onSeek = std::move(onSeek); }
    void setOnToggle(std::function<void(int)> onToggle) { m_onToggle = std::move(onToggle); }
    // Asks to toggle pause `index`, as a click on it does (assistive technology's action).
    void requestToggle(int index);

    // Zoom and scroll. The view is "fit" (the whole recording) until zoomed; it is kept
    // inside the recording and returns to fit for another recording.
    [[nodiscard]] zoom::View view() const;
    [[nodiscard]] bool isZoomed() const;
    void setView(const zoom::View& view);
    // Zooms by `factor` keeping the time under `anchorX` in place.
    void zoomBy(double factor, double anchorX);
    // Zooms around the playhead when it is in view, else around the middle.
    void zoomBy(double factor);
    void scrollPixels(double pixels);
    void fitAll();

    // The pause the keyboard is on; shown with a focus ring while the bar has focus.
    [[nodiscard]] std::optional<int> focusedPause() const { return m_focused; }
    void setFocusedPause(std::optional<int> index);

    [[nodiscard]] const timeline::Data& data() const { return m_data; }
    [[nodiscard]] double playhead() const { return m_playhead; }
    [[nodiscard]] std::optional<int> hoveredSilence() const { return m_hovered; }
    // How often the cached waveform image has been rebuilt (the benchmark watches it).
    [[nodiscard]] int waveformBuilds() const { return m_waveformBuilds; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    void viewChanged();
    void focusedPauseChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void invalidateWaveform();
    void rebuildWaveform();
    void setHovered(std::optional<int> index);
    void updatePause(std::optional<int> index);
    // Tells assistive technology that the keyboard is on pause `index`.
    void announceFocus();
    // Whether the bar uses `event`'s key; with `perform`, also does what it asks.
    bool handleKey(const QKeyEvent& event, bool perform);
    [[nodiscard]] std::optional<int> pauseUnder(QPointF point) const;
    [[nodiscard]] QRect playheadUpdateRect(double playhead) const;
    [[nodiscard]] QSizeF stripSize() const;

    timeline::Data m_data;
    double m_playhead{0.0};
    std::optional<int> m_hovered;
    std::optional<int> m_focused;
    // Absent while the whole recording is shown.
    std::optional<zoom::View> m_zoom;
    bool m_followPlayhead{false};

    std::function<void(double)> m_onSeek;
    std::function<void(int)> m_onToggle;

    // Pointer state of one press: on a pause (a click) or on the background (a scrub).
    std::optional<int> m_pressedPause;
    std::optional<QPointF> m_pressedAt;
    bool m_scrubbing{false};

    QImage m_waveform;
    bool m_waveformValid{false};
    int m_waveformBuilds{0};
};

} // namespace sorvane::ui
