#include "ui/TimelineBar.h"

#include "model/Localization.h"
#include "ui/Brand.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace sorvane::ui {

namespace timeline {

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
    const double index = std::floor(t / window);
    if (!(index > 0.0)) {
        return 0;
    }
    return index >= static_cast<double>(limit) ? limit : static_cast<long long>(index);
}

// Walks a time-ordered, non-overlapping span list with a growing time.
class SpanCursor {
public:
    explicit SpanCursor(const std::vector<Segment>& spans) : m_spans{spans} {}
    [[nodiscard]] bool contains(double t) {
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

std::vector<WaveformBar> waveformBars(const Data& data, QSizeF size) {
    std::vector<WaveformBar> bars;
    if (!(data.duration > 0.0) || data.levels.empty() || !(data.levelWindow > 0.0)) {
        return bars;
    }
    const int n = barCount(size.width());
    float norm = 0.0001f;
    for (float level : data.levels) {
        if (level > norm) {
            norm = level;
        }
    }
    std::vector<Segment> restored;
    restored.reserve(data.disabled.size());
    for (int index : data.disabled) {
        if (index >= 0 && static_cast<std::size_t>(index) < data.silences.size()) {
            restored.push_back(data.silences[static_cast<std::size_t>(index)]);
        }
    }
    SpanCursor restoredCursor{restored};
    SpanCursor keptCursor{data.keeps};

    const double h = size.height();
    const double maxHalf = h / 2.0 - 3.0;
    const double secondsPerBar = data.duration / n;
    const auto levelCount = static_cast<long long>(data.levels.size());
    bars.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t0 = secondsPerBar * i;
        const double t1 = t0 + secondsPerBar;
        const double mid = (t0 + t1) / 2.0;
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
        const double amplitude = std::pow(static_cast<double>(ratio), 0.6);
        double half = maxHalf * amplitude;
        if (!(half > kMinHalfHeight)) {
            half = kMinHalfHeight;
        }
        BarClass kind = BarClass::cut;
        if (restoredCursor.contains(mid)) {
            kind = BarClass::restored;
        } else if (keptCursor.contains(mid)) {
            kind = BarClass::kept;
        }
        bars.push_back({QRectF{kBarPitch * i, h / 2.0 - half, kBarWidth, 2.0 * half}, kind});
    }
    return bars;
}

QRectF pauseButtonRect(const Segment& pause, double duration, QSizeF size) {
    if (!(duration > 0.0)) {
        return {};
    }
    const double w = size.width();
    const double width = std::max((pause.end - pause.start) / duration * w, kMinPauseWidth);
    const double centre = pause.start / duration * w + width / 2.0;
    return {centre - width / 2.0, 0.0, width, size.height()};
}

std::optional<int> pauseAt(const std::vector<Segment>& silences, double duration, QSizeF size,
                           QPointF point) {
    if (!(duration > 0.0) || point.y() < 0.0 || point.y() > size.height()) {
        return std::nullopt;
    }
    // Later buttons lie on top, so the search runs from the last pause backwards.
    for (std::size_t i = silences.size(); i-- > 0;) {
        const QRectF face = pauseButtonRect(silences[i], duration, size);
        if (point.x() >= face.left() && point.x() <= face.right()) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

double playheadOffset(double playhead, double duration, double width) {
    double x = duration > 0.0 ? playhead / duration * width : 0.0;
    if (!(x > 0.0)) {
        x = 0.0;
    }
    return std::max(0.0, std::min(width - kPlayheadWidth, x));
}

QRectF playheadRect(double playhead, double duration, QSizeF size) {
    return {playheadOffset(playhead, duration, size.width()), 0.0, kPlayheadWidth, size.height()};
}

bool scrubStarts(QPointF pressedAt, QPointF now) {
    const QPointF moved = now - pressedAt;
    return std::hypot(moved.x(), moved.y()) >= kScrubDistance;
}

double scrubTime(double x, double width, double duration) {
    double fraction = width > 0.0 ? x / width : 0.0;
    if (!(fraction > 0.0)) {
        fraction = 0.0;
    }
    return duration * std::min(fraction, 1.0);
}

} // namespace timeline

using namespace timeline;

TimelineBar::TimelineBar(QWidget* parent) : QWidget{parent} {
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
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
    bool changed = assignChanged(m_data.duration, analysis.duration);
    changed |= assignChanged(m_data.levelWindow, analysis.levelWindow);
    changed |= assignChanged(m_data.keeps, analysis.keeps);
    changed |= assignChanged(m_data.silences, analysis.silences);
    changed |= assignChanged(m_data.levels, analysis.levels);
    if (changed) {
        if (m_hovered && static_cast<std::size_t>(*m_hovered) >= m_data.silences.size()) {
            m_hovered.reset();
        }
        invalidateWaveform();
    }
}

void TimelineBar::setDisabled(const std::set<int>& disabled) {
    if (assignChanged(m_data.disabled, disabled)) {
        invalidateWaveform();
    }
}

QRect TimelineBar::playheadUpdateRect(double playhead) const {
    // One device pixel either side covers the antialiased edges.
    return playheadRect(playhead, m_data.duration, stripSize())
        .toAlignedRect()
        .adjusted(-1, 0, 1, 0);
}

void TimelineBar::setPlayhead(double seconds) {
    if (m_playhead == seconds) {
        return;
    }
    const double before = playheadOffset(m_playhead, m_data.duration, width());
    const double after = playheadOffset(seconds, m_data.duration, width());
    const QRect oldRect = playheadUpdateRect(m_playhead);
    m_playhead = seconds;
    if (before != after) {
        update(oldRect);
        update(playheadUpdateRect(seconds));
    }
}

void TimelineBar::invalidateWaveform() {
    m_waveformValid = false;
    update();
}

void TimelineBar::rebuildWaveform() {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF{size()} * ratio).toSize();
    if (m_waveform.size() != pixels) {
        m_waveform = QImage{pixels, QImage::Format_ARGB32_Premultiplied};
    }
    m_waveform.setDevicePixelRatio(ratio);
    m_waveform.fill(Qt::transparent);
    ++m_waveformBuilds;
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

    // Bars are drawn one by one: a single path of hundreds of rounded rectangles is far
    // slower to rasterise. Every kept bar shows its slice of one gradient across the strip.
    const std::vector<WaveformBar> bars = waveformBars(m_data, strip);
    painter.setPen(Qt::NoPen);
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
    if (!m_waveformValid || m_waveform.size() != pixels ||
        m_waveform.devicePixelRatio() != devicePixelRatioF()) {
        rebuildWaveform();
    }
    QPainter painter{this};
    const QRect area = event->rect();
    const qreal ratio = m_waveform.devicePixelRatio();
    painter.drawImage(
        QRectF{area}, m_waveform,
        QRectF{area.x() * ratio, area.y() * ratio, area.width() * ratio, area.height() * ratio});

    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF strip = stripSize();
    if (m_hovered && static_cast<std::size_t>(*m_hovered) < m_data.silences.size()) {
        const QRectF face = pauseButtonRect(m_data.silences[static_cast<std::size_t>(*m_hovered)],
                                            m_data.duration, strip);
        if (face.intersects(area)) {
            constexpr double line = 1.5;
            QColor outline{Qt::white};
            outline.setAlphaF(0.8f);
            painter.setPen(QPen{outline, line});
            painter.setBrush(Qt::NoBrush);
            const QRectF inner = face.adjusted(line / 2, line / 2, -line / 2, -line / 2);
            painter.drawRoundedRect(inner, 4.0 - line / 2, 4.0 - line / 2);
        }
    }

    const QRectF head = playheadRect(m_playhead, m_data.duration, strip);
    if (head.intersects(area)) {
        constexpr double line = 0.5;
        const double radius = kPlayheadWidth / 2.0;
        QPainterPath capsule;
        capsule.addRoundedRect(head, radius, radius);
        painter.fillPath(capsule, Brand::gradient(head));
        QColor outline{Qt::white};
        outline.setAlphaF(0.85f);
        painter.setPen(QPen{outline, line});
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(head.adjusted(line / 2, line / 2, -line / 2, -line / 2),
                                radius - line / 2, radius - line / 2);
    }
}

void TimelineBar::resizeEvent(QResizeEvent* event) {
    m_waveformValid = false;
    QWidget::resizeEvent(event);
}

void TimelineBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        invalidateWaveform();
    }
    QWidget::changeEvent(event);
}

void TimelineBar::updatePause(std::optional<int> index) {
    if (index && static_cast<std::size_t>(*index) < m_data.silences.size()) {
        const QRectF face = pauseButtonRect(m_data.silences[static_cast<std::size_t>(*index)],
                                            m_data.duration, stripSize());
        update(face.toAlignedRect().adjusted(-1, 0, 1, 0));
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

void TimelineBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF at = event->position();
    m_scrubbing = false;
    m_pressedPause = pauseAt(m_data.silences, m_data.duration, stripSize(), at);
    if (m_pressedPause) {
        m_pressedAt.reset();
    } else {
        m_pressedAt = at;
    }
    event->accept();
}

void TimelineBar::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    setHovered(pauseAt(m_data.silences, m_data.duration, stripSize(), at));
    if (m_pressedAt && (event->buttons() & Qt::LeftButton)) {
        if (!m_scrubbing && scrubStarts(*m_pressedAt, at)) {
            m_scrubbing = true;
        }
        if (m_scrubbing && m_onSeek) {
            m_onSeek(scrubTime(at.x(), width(), m_data.duration));
        }
    }
    event->accept();
}

void TimelineBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const std::optional<int> pressed = m_pressedPause;
    m_pressedPause.reset();
    m_pressedAt.reset();
    m_scrubbing = false;
    // A pause reacts like a button: released over the face it was pressed on.
    if (pressed &&
        pauseAt(m_data.silences, m_data.duration, stripSize(), event->position()) == pressed) {
        if (m_onToggle) {
            m_onToggle(*pressed);
        }
    }
    event->accept();
}

void TimelineBar::leaveEvent(QEvent* event) {
    setHovered(std::nullopt);
    QWidget::leaveEvent(event);
}

bool TimelineBar::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::optional<int> pause =
            pauseAt(m_data.silences, m_data.duration, stripSize(), QPointF{help->pos()});
        if (pause) {
            const QRect face = pauseButtonRect(m_data.silences[static_cast<std::size_t>(*pause)],
                                               m_data.duration, stripSize())
                                   .toAlignedRect();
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
