/*
 * Draws a recording's waveform as a strip with clickable pauses and a playhead, and turns mouse,
 * wheel, touchpad and key input into callbacks, focus moves and view changes. Free functions hold
 * the geometry between time and pixels; painting and hit tests share them, so what is drawn is
 * what reacts. The widget keeps its own copy of the analysis and the restored pauses. A toggle
 * goes out through a callback and shows once setDisabled brings the new set back. The waveform is
 * cached as an image, which setters mark stale and paintEvent rebuilds.
 */
#include "ui/TimelineBar.h"

#include "model/Localization.h"
#include "ui/Brand.h"
#include "ui/Contrast.h"
#include "ui/FocusRing.h"
#include "ui/KeyLogic.h"
#include "ui/TimelineAccess.h"

#include <QAccessible>
#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace sorvane::ui {

namespace timeline {

// At 3 px per bar a 600 px strip gets 200 bars. The negated comparison also sends NaN to the
// single bar, so callers can divide by the result.
int barCount(double width) {
    const double n = std::trunc(width / kBarPitch);
    if (!(n >= 2.0)) {
        return 1;
    }
    // A strip is never wider than a screen; the cap only guards against nonsense sizes.
    return static_cast<int>(std::min(n, 1.0e6));
}

namespace {

// The integer part of a non-negative quotient, saturated to [0, limit].
long long windowIndex(double t, double window, long long limit) {
    // The limit is compared while the value is still a double, because converting a quotient too
    // large for long long would be undefined. NaN and negative quotients give 0.
    const double index = std::floor(t / window);
    if (!(index > 0.0)) {
        return 0;
    }
    return index >= static_cast<double>(limit) ? limit : static_cast<long long>(index);
}

// Walks a time-ordered, non-overlapping span list with a growing time.
class SpanCursor {
public:
    // Keeps a reference, so the list has to outlive the cursor.
    explicit SpanCursor(const std::vector<Segment>& spans) : m_spans{spans} {}
    [[nodiscard]] bool contains(double t) {
        // Passed spans are never looked at again, which makes a whole run over the bars linear but
        // requires that t does not decrease between calls. Both ends count as inside, as a span is
        // skipped only when it ends before t.
        while (m_next < m_spans.size() && m_spans[m_next].end < t) {
            ++m_next;
        }
        return m_next < m_spans.size() && m_spans[m_next].start <= t;
    }

private:
    const std::vector<Segment>& m_spans;
    std::size_t m_next{0};
};

} // namespace

namespace {

// The loudest level in [t0, t1) as a share of the loudest of all, shaped for the eye.
double barAmplitude(const Data& data, float norm, double t0, double t1) {
    const auto levelCount = static_cast<long long>(data.levels.size());
    // At least one level is read even if a bar is narrower than a level window. With windows of
    // 0.1 s, a bar from 1.02 to 1.05 s gives lo = 10 and an end index of 10, which lo + 1 raises
    // to 11.
    const long long lo = windowIndex(t0, data.levelWindow, levelCount - 1);
    const long long hi =
        std::min(std::max(lo + 1, windowIndex(t1, data.levelWindow, levelCount)), levelCount);
    float peak = 0.0f;
    for (long long k = lo; k < hi; ++k) {
        const float level = data.levels[static_cast<std::size_t>(k)];
        if (level > peak) {
            peak = level;
        }
    }
    const float ratio = peak / norm;
    // The exponent lifts quiet parts: a tenth of the loudest level draws at about a quarter of the
    // full height instead of a tenth.
    return std::pow(static_cast<double>(ratio), 0.6);
}

} // namespace

std::vector<WaveformBar> waveformBars(const Data& data, QSizeF size) {
    return waveformBars(data, size, zoom::fit(data.duration, size.width()));
}

std::vector<WaveformBar> waveformBars(const Data& data, QSizeF size, const zoom::View& view) {
    std::vector<WaveformBar> bars;
    // Written as negated comparisons so that NaN is turned away as well; the divisions below rely
    // on these values being positive.
    if (!(data.duration > 0.0) || data.levels.empty() || !(data.levelWindow > 0.0) ||
        !(view.secondsPerPixel > 0.0)) {
        return bars;
    }
    const double w = size.width();
    const bool zoomed = zoom::isZoomed(view, data.duration, w);
    // Fitted, n bars share the whole recording. Zoomed, bars sit on a grid fixed in time
    // (one per 3 px at this scale), so scrolling moves them instead of reshaping them.
    const int n = barCount(w);
    // Example for a zoomed 600 px strip at 0.01 s per pixel, starting at 1.0 s: a bar covers 0.03
    // s, the first is floor(33.3) = 33 and the last bound ceil(233.3) = 234. The origin is -100,
    // so bar 33 is drawn at x = -1, partly cut off by the left edge.
    const double secondsPerBar = zoomed ? kBarPitch * view.secondsPerPixel : data.duration / n;
    const long long first =
        zoomed ? static_cast<long long>(std::floor(view.start / secondsPerBar)) : 0;
    const long long last = zoomed ? static_cast<long long>(std::ceil(
                                        (view.start + w * view.secondsPerPixel) / secondsPerBar))
                                  : n;
    const double originX = zoomed ? -view.start / view.secondsPerPixel : 0.0;

    // The floor avoids a division by zero on silence and keeps near-silent noise from being scaled
    // up to full height.
    float norm = 0.0001f;
    for (float level : data.levels) {
        if (level > norm) {
            norm = level;
        }
    }
    std::vector<Segment> restored;
    restored.reserve(data.disabled.size());
    // The set yields its indices in ascending order, so the picked spans stay in time order as
    // SpanCursor needs. Indices past the list are skipped because pauses and restored set arrive
    // through separate setters and may disagree for a while.
    for (int index : data.disabled) {
        if (index >= 0 && static_cast<std::size_t>(index) < data.silences.size()) {
            restored.push_back(data.silences[static_cast<std::size_t>(index)]);
        }
    }
    SpanCursor restoredCursor{restored};
    SpanCursor keptCursor{data.keeps};

    const double h = size.height();
    const double maxHalf = h / 2.0 - 3.0;
    bars.reserve(static_cast<std::size_t>(std::max(0LL, last - first)));
    for (long long i = first; i < last; ++i) {
        const double t0 = secondsPerBar * static_cast<double>(i);
        const double t1 = t0 + secondsPerBar;
        // A zoomed view can reach past the end of the recording, where there are no levels to
        // draw.
        if (t0 >= data.duration) {
            break;
        }
        const double mid = (t0 + t1) / 2.0;
        double half = maxHalf * barAmplitude(data, norm, t0, t1);
        // Silent bars still get a visible stub. The negated test also catches NaN and the negative
        // height of a strip under 6 px.
        if (!(half > kMinHalfHeight)) {
            half = kMinHalfHeight;
        }
        BarClass kind = BarClass::cut;
        // The middle of the bar decides its class, and restored is asked first, so a bar that lies
        // in both lists counts as restored.
        if (restoredCursor.contains(mid)) {
            kind = BarClass::restored;
        } else if (keptCursor.contains(mid)) {
            kind = BarClass::kept;
        }
        const double x = originX + kBarPitch * static_cast<double>(i);
        bars.push_back({QRectF{x, h / 2.0 - half, kBarWidth, 2.0 * half}, kind});
    }
    return bars;
}

// Draws levels while they are still coming in, scaled to the loudest one so far, so bars already
// drawn can shrink when a louder level arrives. Bars without any measured level are left out and
// keep their place empty.
std::vector<QRectF> measuringBars(const std::vector<float>& levels, QSizeF size) {
    std::vector<QRectF> bars;
    if (levels.empty()) {
        return bars;
    }
    // Unmeasured levels are NaN, which no comparison lets through.
    float norm = 0.0001f;
    for (const float level : levels) {
        if (level > norm) {
            norm = level;
        }
    }
    const int n = barCount(size.width());
    const auto count = static_cast<double>(levels.size());
    const double h = size.height();
    const double maxHalf = h / 2.0 - 3.0;
    // As waveformBars: bar i reads the levels from floor(i * count / n) to the next bar's.
    const auto levelAt = [&](int bar) {
        // With 10 levels and 4 bars the bars start at levels 0, 2, 5 and 7, and the bound after
        // the last is 10, so each level falls to exactly one bar.
        return std::min(static_cast<std::size_t>(std::floor(bar * count / n)), levels.size());
    };
    for (int i = 0; i < n; ++i) {
        // With fewer levels than bars, neighbours share a level: for 3 levels and 6 bars, bars 0
        // and 1 both read level 0. The two bounds keep the range non-empty and inside the list.
        const std::size_t lo = std::min(levelAt(i), levels.size() - 1);
        const std::size_t hi = std::max(lo + 1, levelAt(i + 1));
        bool measured = false;
        float peak = 0.0f;
        for (std::size_t k = lo; k < hi; ++k) {
            // One measured level is enough for a bar; NaN neighbours are passed over so that they
            // do not reach the peak.
            if (!std::isnan(levels[k])) {
                measured = true;
                peak = std::max(peak, levels[k]);
            }
        }
        if (!measured) {
            continue;
        }
        double half = maxHalf * std::pow(static_cast<double>(peak / norm), 0.6);
        if (!(half > kMinHalfHeight)) {
            half = kMinHalfHeight;
        }
        bars.emplace_back(kBarPitch * i, h / 2.0 - half, kBarWidth, 2.0 * half);
    }
    return bars;
}

QRectF pauseButtonRect(const Segment& pause, double duration, QSizeF size) {
    return pauseButtonRect(pause, zoom::fit(duration, size.width()), size.height());
}

QRectF pauseButtonRect(const Segment& pause, const zoom::View& view, double height) {
    if (!(view.secondsPerPixel > 0.0)) {
        return {};
    }
    // A short pause is widened to the right only, its left edge stays at its start. At 0.01 s per
    // pixel a pause of 0.02 s would be 2 px wide and gets the minimum instead, which can cover the
    // start of the next pause. The result is not cut to the strip.
    const double width = std::max((pause.end - pause.start) / view.secondsPerPixel, kMinPauseWidth);
    return {zoom::xAt(view, pause.start), 0.0, width, height};
}

std::optional<int> pauseAt(const std::vector<Segment>& silences, double duration, QSizeF size,
                           QPointF point) {
    if (!(duration > 0.0)) {
        return std::nullopt;
    }
    return pauseAt(silences, zoom::fit(duration, size.width()), size.height(), point);
}

std::optional<int> pauseAt(const std::vector<Segment>& silences, const zoom::View& view,
                           double height, QPointF point) {
    if (!(view.secondsPerPixel > 0.0) || point.y() < 0.0 || point.y() > height) {
        return std::nullopt;
    }
    // Later buttons lie on top, so the search runs backwards from the last pause that
    // starts at or before the point; a button is never wider than its pause or 8 px, so
    // the search stops once pauses end too far to the left.
    const double t = zoom::timeAt(view, point.x());
    // Needs the pauses sorted by start. The iterator found is one past the last pause that starts
    // at or before the point.
    auto after = std::upper_bound(silences.begin(), silences.end(), t,
                                  [](double time, const Segment& p) { return time < p.start; });
    const double reach = kMinPauseWidth * view.secondsPerPixel;
    for (auto it = after; it != silences.begin();) {
        --it;
        // Example at 0.01 s per pixel, unscrolled, with two very short pauses at 1.00 and 1.05 s:
        // their faces span 100 to 108 and 105 to 113 px. A point at 106 lies on both, and the
        // backward search returns the later one.
        const QRectF face = pauseButtonRect(*it, view, height);
        if (point.x() >= face.left() && point.x() <= face.right()) {
            return static_cast<int>(it - silences.begin());
        }
        if (it->start + 2.0 * reach < t) {
            // Pauses do not overlap: every earlier one ends before this one starts and
            // starts further left still, so none of their buttons reaches the point.
            break;
        }
    }
    return std::nullopt;
}

double playheadOffset(double playhead, double duration, double width) {
    // The result is the left edge of the head. The upper bound keeps its full width on the strip
    // at the end of the recording, and the outer max wins when the strip is narrower than the
    // head.
    double x = duration > 0.0 ? playhead / duration * width : 0.0;
    if (!(x > 0.0)) {
        x = 0.0;
    }
    return std::max(0.0, std::min(width - kPlayheadWidth, x));
}

QRectF playheadRect(double playhead, double duration, QSizeF size) {
    return {playheadOffset(playhead, duration, size.width()), 0.0, kPlayheadWidth, size.height()};
}

// Fitted, there is a rectangle for any time; zoomed, the result is empty when the playhead is out
// of view, and callers then draw nothing.
std::optional<QRectF> playheadRect(double playhead, const zoom::View& view, double duration,
                                   QSizeF size) {
    if (!zoom::isZoomed(view, duration, size.width())) {
        return playheadRect(playhead, duration, size);
    }
    if (!zoom::shows(view, playhead, size.width())) {
        return std::nullopt;
    }
    const double x =
        std::max(0.0, std::min(size.width() - kPlayheadWidth, zoom::xAt(view, playhead)));
    return QRectF{x, 0.0, kPlayheadWidth, size.height()};
}

bool scrubStarts(QPointF pressedAt, QPointF now) {
    const QPointF moved = now - pressedAt;
    return std::hypot(moved.x(), moved.y()) >= kScrubDistance;
}

double scrubTime(double x, double width, double duration) {
    // On a 600 px strip with 40 s, x = 150 gives 10 s. A drag that leaves the strip is held at the
    // ends: x = -20 gives 0 and x = 900 gives 40.
    double fraction = width > 0.0 ? x / width : 0.0;
    if (!(fraction > 0.0)) {
        fraction = 0.0;
    }
    return duration * std::min(fraction, 1.0);
}

double scrubTime(double x, const zoom::View& view, double duration) {
    const double t = zoom::timeAt(view, x);
    // Held within the recording, as the pointer can leave the strip during a drag. NaN gives 0.
    return t > 0.0 ? std::min(t, duration) : 0.0;
}

} // namespace timeline

using namespace timeline;

TimelineBar::TimelineBar(QWidget* parent) : QWidget{parent} {
    // Without tracking, move events would come only while a button is held, and hovering could not
    // mark a pause.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    // Reached with Tab; the arrows then move between pauses.
    setFocusPolicy(Qt::StrongFocus);
    setProperty(kOwnFocusRing, true);
    installAccessibility();
    setAccessibleName(QString::fromStdString(l10n::text("timeline.name")));
    setAccessibleDescription(QString::fromStdString(l10n::text("timeline.help")));
}

void TimelineBar::requestToggle(int index) {
    // The index can come from an accessibility client, so it is checked here before the callback
    // sees it. The stored set is left alone until setDisabled is called.
    if (index >= 0 && static_cast<std::size_t>(index) < m_data.silences.size() && m_onToggle) {
        m_onToggle(index);
    }
}

void TimelineBar::announceFocus() {
    if (m_focused && hasFocus()) {
        QAccessibleEvent focus{this, QAccessible::Focus};
        // Pauses are not QObjects, so the event names the bar and the child index, which matches
        // the index used by the accessible list.
        focus.setChild(*m_focused);
        QAccessible::updateAccessibility(&focus);
    }
}

QSize TimelineBar::sizeHint() const {
    return {600, kHeight};
}

QSize TimelineBar::minimumSizeHint() const {
    return {static_cast<int>(kMinPauseWidth), kHeight};
}

QSizeF TimelineBar::stripSize() const {
    return QSizeF{size()};
}

// An empty m_zoom means fitted. A stored zoom is clamped again at each reading, so the result
// suits the present width and duration even if they changed after it was stored.
zoom::View TimelineBar::view() const {
    if (m_zoom) {
        return zoom::clamp(*m_zoom, m_data.duration, width());
    }
    return zoom::fit(m_data.duration, width());
}

bool TimelineBar::isZoomed() const {
    return m_zoom.has_value();
}

// The view setters, the wheel, pinches and keys all end here. A view that shows everything is
// stored as no zoom at all, so isZoomed() needs no comparison and the strip stays fitted when its
// width changes. An equal view emits nothing, so a listener may write the view back without
// causing a loop.
void TimelineBar::setView(const zoom::View& view) {
    const zoom::View clamped = zoom::clamp(view, m_data.duration, width());
    const std::optional<zoom::View> next =
        zoom::isZoomed(clamped, m_data.duration, width()) ? std::optional{clamped} : std::nullopt;
    if (next == m_zoom) {
        return;
    }
    m_zoom = next;
    invalidateWaveform();
    emit viewChanged();
}

void TimelineBar::zoomBy(double factor, double anchorX) {
    setView(zoom::zoomAround(view(), factor, anchorX, m_data.duration, width()));
}

void TimelineBar::zoomBy(double factor) {
    // From the keyboard or a menu the playhead stays put when it is in view, else the
    // middle of the strip does.
    const zoom::View current = view();
    const double anchor =
        zoom::shows(current, m_playhead, width()) ? zoom::xAt(current, m_playhead) : width() / 2.0;
    zoomBy(factor, anchor);
}

void TimelineBar::scrollPixels(double pixels) {
    setView(zoom::scrollBy(view(), pixels, m_data.duration, width()));
}

void TimelineBar::fitAll() {
    setView(zoom::fit(m_data.duration, width()));
}

namespace {
// Copies `value` into `field` only when they differ; says whether it did.
template <class T> bool assignChanged(T& field, const T& value) {
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}
} // namespace

void TimelineBar::setAnalysis(const Analysis& analysis) {
    // Every field is compared before it is copied: a toggled pause changes only the keeps,
    // and the levels of a long recording are not worth copying for nothing.
    const bool newRecording = m_data.duration != analysis.duration;
    // newRecording had to be worked out before this line, which makes the two durations equal.
    bool changed = assignChanged(m_data.duration, analysis.duration);
    // The |= always evaluates its right side; a short-circuiting || would leave the later fields
    // uncopied after the first change.
    changed |= assignChanged(m_data.levelWindow, analysis.levelWindow);
    changed |= assignChanged(m_data.keeps, analysis.keeps);
    const bool newPauses = assignChanged(m_data.silences, analysis.silences);
    changed |= newPauses;
    changed |= assignChanged(m_data.levels, analysis.levels);
    if (changed) {
        // The hovered index may point past a shorter list; it is dropped here and the next mouse
        // move finds the pause again.
        if (m_hovered && static_cast<std::size_t>(*m_hovered) >= m_data.silences.size()) {
            m_hovered.reset();
        }
        if (newPauses) {
            // The index would stand for a different pause in the new list, so the focus is given
            // up rather than carried over. Clients are then told to read the children again.
            setFocusedPause(std::nullopt);
            QAccessibleEvent reorder{this, QAccessible::ObjectReorder};
            QAccessible::updateAccessibility(&reorder);
        }
        if (newRecording && m_zoom) {
            // Another recording starts on the whole of it.
            m_zoom.reset();
            // Emitted after the new data is stored, so a listener that asks for view() already
            // gets the fit of the new recording.
            emit viewChanged();
        }
        invalidateWaveform();
    }
}

void TimelineBar::setDisabled(const std::set<int>& disabled) {
    if (m_data.disabled == disabled) {
        return;
    }
    std::vector<int> changed;
    // Gives the pauses that are in one set but not in both: from {1, 3} to {3, 5} the result is 1
    // and 5.
    std::set_symmetric_difference(m_data.disabled.begin(), m_data.disabled.end(), disabled.begin(),
                                  disabled.end(), std::back_inserter(changed));
    // Stored before the events go out, because a client that reacts reads the item's state and
    // name from the bar.
    m_data.disabled = disabled;
    invalidateWaveform();
    if (QAccessible::isActive()) {
        // A screen reader says "kept" or "cut" for the pause that changed.
        const int count = static_cast<int>(m_data.silences.size());
        for (const int index : changed) {
            if (index < 0 || index >= count) {
                continue;
            }
            // In this event the flag says which state changed, not its new value; the client asks
            // the item for that.
            QAccessible::State checked;
            checked.checked = true;
            QAccessibleStateChangeEvent state{this, checked};
            state.setChild(index);
            QAccessible::updateAccessibility(&state);
            // The name ends with the word for cut or kept, so it has changed along with the check
            // state.
            QAccessibleEvent name{this, QAccessible::NameChanged};
            name.setChild(index);
            QAccessible::updateAccessibility(&name);
        }
    }
}

QRect TimelineBar::playheadUpdateRect(double playhead) const {
    const std::optional<QRectF> head = playheadRect(playhead, view(), m_data.duration, stripSize());
    // One device pixel either side covers the antialiased edges.
    return head ? head->toAlignedRect().adjusted(-1, 0, 1, 0) : QRect{};
}

// Playback moves the head often, so only the old and the new place are repainted from the cached
// waveform. The old rectangle is taken before m_playhead changes, or the head would leave a trace
// behind.
void TimelineBar::setPlayhead(double seconds) {
    if (m_playhead == seconds) {
        return;
    }
    const double before = m_playhead;
    const QRect oldRect = playheadUpdateRect(m_playhead);
    m_playhead = seconds;
    if (m_zoom && m_followPlayhead) {
        const zoom::View paged = zoom::follow(view(), before, seconds, m_data.duration, width());
        // A turned page changes the whole strip, and setView already repaints it, so the two small
        // updates are not needed.
        if (!(paged == view())) {
            setView(paged);
            return;
        }
    }
    const QRect newRect = playheadUpdateRect(seconds);
    // The rectangles are rounded out to whole pixels, so a step that stays within the same ones
    // costs no repaint.
    if (oldRect != newRect) {
        update(oldRect);
        update(newRect);
    }
}

void TimelineBar::setFocusedPause(std::optional<int> index) {
    // An index outside the list is treated as no pause, which lets callers pass it without a
    // check.
    if (index && (*index < 0 || static_cast<std::size_t>(*index) >= m_data.silences.size())) {
        index.reset();
    }
    if (m_focused == index) {
        return;
    }
    // Called once with the old index and once with the new one, so that the old ring is erased and
    // the new one drawn.
    updatePause(m_focused);
    m_focused = index;
    if (m_focused) {
        // The focused pause is always on the strip.
        const Segment& pause = m_data.silences[static_cast<std::size_t>(*m_focused)];
        const zoom::View current = view();
        if (!zoom::shows(current, pause.start, width()) ||
            !zoom::shows(current, std::min(pause.end, m_data.duration), width())) {
            setView(zoom::reveal(current, pause.start, m_data.duration, width()));
        }
    }
    updatePause(m_focused);
    // Comes after the scroll, so a client that asks for the item's rectangle gets one on the
    // strip.
    announceFocus();
    emit focusedPauseChanged();
}

void TimelineBar::invalidateWaveform() {
    // The image is only marked here and built at the next paint, so several changes in a row cost
    // one rebuild.
    m_waveformValid = false;
    update();
}

void TimelineBar::rebuildWaveform() {
    const qreal ratio = devicePixelRatioF();
    // The image is sized in device pixels to stay sharp: a 600 px wide strip at a ratio of 1.5
    // gets 900. The ratio set on it below lets the painter go on in logical units.
    const QSize pixels = (QSizeF{size()} * ratio).toSize();
    if (m_waveform.size() != pixels) {
        m_waveform = QImage{pixels, QImage::Format_ARGB32_Premultiplied};
    }
    m_waveform.setDevicePixelRatio(ratio);
    m_waveform.fill(Qt::transparent);
    ++m_waveformBuilds;
    // Set before the early return, so an empty strip counts as built too.
    m_waveformValid = true;
    if (pixels.isEmpty()) {
        return;
    }

    QPainter painter{&m_waveform};
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF strip = stripSize();
    const QRectF bounds{QPointF{0, 0}, strip};
    QPainterPath background;
    background.addRoundedRect(bounds, kCornerRadius, kCornerRadius);
    painter.fillPath(background, Brand::secondary(palette(), 0.12));
    // The clip rounds off the bars at the strip's corners, which would otherwise stick out of the
    // background.
    painter.setClipPath(background);

    // Bars are drawn one by one: a single path of hundreds of rounded rectangles is far
    // slower to rasterise. Every kept bar shows its slice of one gradient across the strip.
    const std::vector<WaveformBar> bars = waveformBars(m_data, strip, view());
    painter.setPen(Qt::NoPen);
    // One pass per class, so the brush is set three times in all and not once per bar.
    const auto drawClass = [&](BarClass kind, const QBrush& brush) {
        painter.setBrush(brush);
        for (const WaveformBar& bar : bars) {
            if (bar.kind == kind) {
                painter.drawRoundedRect(bar.rect, 1.0, 1.0);
            }
        }
    };
    drawClass(BarClass::kept, QBrush{Brand::gradient(bounds)});
    drawClass(BarClass::restored, Brand::mint(0.9));
    drawClass(BarClass::cut, Brand::secondary(palette(), 0.4));
}

void TimelineBar::paintEvent(QPaintEvent* event) {
    const QSize pixels = (QSizeF{size()} * devicePixelRatioF()).toSize();
    // Size and ratio are compared as well, since moving the window to a screen with another scale
    // changes them without a call to invalidateWaveform.
    if (!m_waveformValid || m_waveform.size() != pixels ||
        m_waveform.devicePixelRatio() != devicePixelRatioF()) {
        rebuildWaveform();
    }
    QPainter painter{this};
    const QRect area = event->rect();
    const qreal ratio = m_waveform.devicePixelRatio();
    // The target is in logical units and the source in image pixels: at a ratio of 2, an area
    // starting at x = 10 is read from x = 20.
    painter.drawImage(
        QRectF{area}, m_waveform,
        QRectF{area.x() * ratio, area.y() * ratio, area.width() * ratio, area.height() * ratio});

    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF strip = stripSize();
    const zoom::View shown = view();
    const auto outlinePause = [&](int index, const QColor& colour, double line) {
        const QRectF face = pauseButtonRect(m_data.silences[static_cast<std::size_t>(index)], shown,
                                            strip.height());
        if (face.intersects(area)) {
            painter.setPen(QPen{colour, line});
            painter.setBrush(Qt::NoBrush);
            // Moved in by half the line, so the whole stroke lies inside the face and within what
            // updatePause repaints.
            const QRectF inner = face.adjusted(line / 2, line / 2, -line / 2, -line / 2);
            painter.drawRoundedRect(inner, 4.0 - line / 2, 4.0 - line / 2);
        }
    };
    if (m_hovered && static_cast<std::size_t>(*m_hovered) < m_data.silences.size()) {
        QColor outline{Qt::white};
        outline.setAlphaF(0.8f);
        outlinePause(*m_hovered, outline, 1.5);
    }
    if (m_focused && hasFocus() && static_cast<std::size_t>(*m_focused) < m_data.silences.size()) {
        // The keyboard's pause: a ring in the palette's focus colour, thick enough to see on
        // both the waveform and the background in either palette.
        outlinePause(*m_focused, focusRingColour(palette()), 2.5);
    } else if (hasFocus()) {
        painter.setPen(QPen{focusRingColour(palette()), 2.0});
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF{QPointF{0, 0}, strip}.adjusted(1, 1, -1, -1),
                                kCornerRadius - 1, kCornerRadius - 1);
    }

    // Drawn last, so that the head lies over the waveform and the pause outlines.
    const std::optional<QRectF> head = playheadRect(m_playhead, shown, m_data.duration, strip);
    if (head && head->intersects(area)) {
        constexpr double line = 0.5;
        const double radius = kPlayheadWidth / 2.0;
        QPainterPath capsule;
        capsule.addRoundedRect(*head, radius, radius);
        painter.fillPath(capsule, Brand::gradient(*head));
        QColor outline{Qt::white};
        outline.setAlphaF(0.85f);
        painter.setPen(QPen{outline, line});
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(head->adjusted(line / 2, line / 2, -line / 2, -line / 2),
                                radius - line / 2, radius - line / 2);
    }
}

void TimelineBar::resizeEvent(QResizeEvent* event) {
    m_waveformValid = false;
    QWidget::resizeEvent(event);
    if (m_zoom) {
        // A wider strip at the same scale shows more; past fit it is fitted again.
        setView(*m_zoom);
        emit viewChanged();
    }
}

void TimelineBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // The cached image has palette colours painted into it, so a plain repaint would show the
        // old ones.
        invalidateWaveform();
    }
    QWidget::changeEvent(event);
}

void TimelineBar::updatePause(std::optional<int> index) {
    if (index && static_cast<std::size_t>(*index) < m_data.silences.size()) {
        const QRectF face =
            pauseButtonRect(m_data.silences[static_cast<std::size_t>(*index)], view(), height());
        // The margin takes in the antialiased edges of the outline.
        update(face.toAlignedRect().adjusted(-2, 0, 2, 0));
    }
}

void TimelineBar::setHovered(std::optional<int> index) {
    if (m_hovered == index) {
        return;
    }
    updatePause(m_hovered);
    m_hovered = index;
    updatePause(m_hovered);
}

std::optional<int> TimelineBar::pauseUnder(QPointF point) const {
    return pauseAt(m_data.silences, view(), height(), point);
}

void TimelineBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF at = event->position();
    m_scrubbing = false;
    m_pressedPause = pauseUnder(at);
    // Exactly one of the two is set after a left press: a press on a pause may become a toggle,
    // one elsewhere may become a scrub. Moving off a pause therefore never seeks.
    if (m_pressedPause) {
        m_pressedAt.reset();
    } else {
        m_pressedAt = at;
    }
    event->accept();
}

void TimelineBar::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    setHovered(pauseUnder(at));
    if (m_pressedAt && (event->buttons() & Qt::LeftButton)) {
        // Once begun, a scrub goes on even if the pointer comes back close to where it was
        // pressed; the release ends it.
        if (!m_scrubbing && scrubStarts(*m_pressedAt, at)) {
            m_scrubbing = true;
        }
        if (m_scrubbing && m_onSeek) {
            m_onSeek(scrubTime(at.x(), view(), m_data.duration));
        }
    }
    event->accept();
}

void TimelineBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Copied and cleared before the callback runs, so the bar is already back at rest if the
    // callback changes it. A press beside the pauses without enough movement does nothing on
    // release.
    const std::optional<int> pressed = m_pressedPause;
    m_pressedPause.reset();
    m_pressedAt.reset();
    m_scrubbing = false;
    // A pause reacts like a button: released over the face it was pressed on.
    if (pressed && pauseUnder(event->position()) == pressed) {
        if (m_onToggle) {
            m_onToggle(*pressed);
        }
    }
    event->accept();
}

void TimelineBar::wheelEvent(QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        // One notch (120) zooms by about 1.25; smooth wheels send smaller steps.
        zoomBy(std::pow(1.25, angle.y() / 120.0), event->position().x());
        event->accept();
        return;
    }
    if (!m_zoom) {
        // Fitted there is nothing to scroll; the window's scroll area may want the wheel.
        event->ignore();
        return;
    }
    const QPoint pixels = event->pixelDelta();
    // Pixel steps are used when the device sends them, otherwise a notch of 120 counts as
    // kWheelStep pixels, so an angle of -240 gives 2 * kWheelStep. Horizontal movement goes before
    // vertical, which lets a plain vertical wheel scroll the strip too.
    const double delta = !pixels.isNull()
                             ? -(pixels.x() != 0 ? pixels.x() : pixels.y())
                             : -(angle.x() != 0 ? angle.x() : angle.y()) / 120.0 * kWheelStep;
    scrollPixels(delta);
    event->accept();
}

void TimelineBar::leaveEvent(QEvent* event) {
    setHovered(std::nullopt);
    QWidget::leaveEvent(event);
}

void TimelineBar::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // On the first visit a pause is picked from the playhead's position, and setFocusedPause
    // announces it. On later visits the remembered pause is unchanged, so it has to be announced
    // here.
    if (!m_focused) {
        setFocusedPause(keys::neighbourPause(m_data.silences, std::nullopt, m_playhead, +1));
    } else {
        announceFocus();
    }
    update();
}

void TimelineBar::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // Only the ring goes away; m_focused is kept, so coming back with Tab lands on the same pause.
    update();
}

namespace {

keys::Key keyOf(const QKeyEvent& event) {
    // The keypad flag is dropped so that its keys count like the others. Shift is let through, as
    // many layouts need it for plus; with Ctrl, Alt or Meta the key is not the timeline's.
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    if (mods & ~Qt::ShiftModifier) {
        return keys::Key::other;
    }
    switch (event.key()) {
    case Qt::Key_Space:
        return keys::Key::space;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return keys::Key::enter;
    case Qt::Key_Left:
        return keys::Key::left;
    case Qt::Key_Right:
        return keys::Key::right;
    case Qt::Key_N:
        return keys::Key::next;
    case Qt::Key_P:
        return keys::Key::previous;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return keys::Key::zoomIn;
    case Qt::Key_Minus:
        return keys::Key::zoomOut;
    case Qt::Key_0:
        return keys::Key::fit;
    default:
        return keys::Key::other;
    }
}

} // namespace

// With perform false this only says whether the timeline would use the key. event() asks that way
// ahead of the shortcuts and keyPressEvent then acts, so both follow the same routing.
bool TimelineBar::handleKey(const QKeyEvent& event, bool perform) {
    const keys::Action action =
        keys::route(keyOf(event), keys::Focus::timeline, m_focused.has_value());
    // Play and pause counts as not handled here, which leaves the key to the window's own
    // shortcut.
    if (action == keys::Action::passOn || action == keys::Action::none ||
        action == keys::Action::playPause) {
        return false;
    }
    if (!perform) {
        return true;
    }
    switch (action) {
    case keys::Action::previousPause:
    case keys::Action::nextPause: {
        const int direction = action == keys::Action::nextPause ? +1 : -1;
        // At the last pause in a direction there is no neighbour and the focus stays, yet the key
        // still counts as used.
        if (const std::optional<int> next =
                keys::neighbourPause(m_data.silences, m_focused, m_playhead, direction)) {
            setFocusedPause(next);
        }
        break;
    }
    case keys::Action::togglePause:
        if (m_focused) {
            requestToggle(*m_focused);
        }
        break;
    case keys::Action::zoomIn:
        // The two factors are inverses, so one step in and one step out cancel unless the view
        // hits a limit.
        zoomBy(2.0);
        break;
    case keys::Action::zoomOut:
        zoomBy(0.5);
        break;
    case keys::Action::fit:
        fitAll();
        break;
    default:
        break;
    }
    return true;
}

void TimelineBar::keyPressEvent(QKeyEvent* event) {
    if (handleKey(*event, true)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TimelineBar::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // The window's Return and Space shortcuts wait while the timeline uses the key.
        if (handleKey(*static_cast<QKeyEvent*>(event), false)) {
            // An accepted override makes Qt deliver the key as an ordinary press to this widget
            // instead of triggering the shortcut.
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::NativeGesture) {
        // Touchpad pinches arrive as native zoom gestures (X11 XInput 2.4, Wayland). A
        // grabbed QPinchGesture is not used: its gesture manager holds back mouse events.
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
        case Qt::ZoomNativeGesture:
            // The value is the change of scale since the last step; a step of -1 or less
            // would turn the strip inside out and is ignored by zoomBy.
            zoomBy(1.0 + gesture->value(), gesture->position().x());
            [[fallthrough]];
        case Qt::BeginNativeGesture:
        case Qt::EndNativeGesture:
            // Taken here, so that the scroll area around does not act on the pinch too.
            gesture->accept();
            return true;
        default:
            break;
        }
    }
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::optional<int> pause = pauseUnder(QPointF{help->pos()});
        if (pause) {
            const QRect face =
                pauseButtonRect(m_data.silences[static_cast<std::size_t>(*pause)], view(), height())
                    .toAlignedRect();
            // The face limits the tip: it goes away when the pointer leaves this pause, and the
            // next pause can show its own.
            QToolTip::showText(help->globalPos(),
                               QString::fromStdString(l10n::text("timeline.pauseButton.help")),
                               this, face);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

} // namespace sorvane::ui
