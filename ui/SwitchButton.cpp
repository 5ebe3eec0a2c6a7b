/*
 * Paints a checkable button as a sliding switch and animates its knob. One number, the knob
 * position from 0 to 1, drives both the knob's place and the track's colour. A click goes through
 * nextCheckState, which starts a slide from the drawn position, while a state set from code goes
 * through checkStateSet, which jumps unless a slide to that same state is already running.
 */
#include "ui/SwitchButton.h"

#include "ui/Brand.h"
#include "ui/Contrast.h"
#include "ui/FocusRing.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace sorvane::ui {

namespace {
// The knob follows from these: 15 - 2 * 1.5 = 12 px across, with 26 - 3 - 12 = 11 px to travel.
constexpr double kTrackWidth = 26.0;
constexpr double kTrackHeight = 15.0;
constexpr double kKnobInset = 1.5;
constexpr int kTextGap = 6;
} // namespace

SwitchButton::SwitchButton(const QString& text, QWidget* parent)
    : QAbstractButton{parent}, m_slide{new QVariantAnimation{this}} {
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setProperty(kOwnFocusRing, true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_slide->setDuration(150);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_position = value.toDouble();
        update();
    });
}

// With a 40 px text the hint is 40 + 6 + 26 + 2 = 74 px wide. The track then starts at 74 - 27 =
// 47, which leaves the text a box of 42 px in paintEvent.
QSize SwitchButton::sizeHint() const {
    const QFontMetrics metrics{font()};
    const int textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text()) + kTextGap;
    return {textWidth + static_cast<int>(kTrackWidth) + 2,
            std::max(metrics.height(), static_cast<int>(kTrackHeight) + 2)};
}

QRectF SwitchButton::trackRect() const {
    return {width() - kTrackWidth - 1, (height() - kTrackHeight) / 2.0, kTrackWidth, kTrackHeight};
}

bool SwitchButton::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

void SwitchButton::checkStateSet() {
    // Set from code (the model's value): jump, do not slide. The model echoes every click
    // back through here with the state the knob is already sliding to; that echo must not
    // cut the slide short.
    const double target = isChecked() ? 1.0 : 0.0;
    // Comparing doubles exactly works here, since slideTo sets the end value to exactly 0.0 or
    // 1.0.
    if (m_slide->state() == QAbstractAnimation::Running &&
        m_slide->endValue().toDouble() == target) {
        return;
    }
    // Stopped first, or the next animation step would overwrite the position set here.
    m_slide->stop();
    m_position = target;
    update();
}

void SwitchButton::nextCheckState() {
    // A click slides the knob from where it is drawn now.
    const double from = m_position;
    // This flips the state and lets toggled() handlers run, and checkStateSet may move m_position
    // to the target on the way. The position is therefore saved before and put back after.
    QAbstractButton::nextCheckState();
    m_position = from;
    slideTo(isChecked());
}

// Starting at m_position lets a second click turn the knob round in mid-slide without a jump.
void SwitchButton::slideTo(bool on) {
    m_slide->stop();
    m_slide->setStartValue(m_position);
    m_slide->setEndValue(on ? 1.0 : 0.0);
    m_slide->start();
}

void SwitchButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter{this};
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(0.4);
    }
    const QRectF track = trackRect();
    if (!text().isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRectF{0, 0, track.left() - kTextGap + 1, double(height())},
                         Qt::AlignVCenter | Qt::AlignLeft, text());
    }

    QColor off = Brand::secondary(palette(), 0.35);
    QColor on = Brand::tint();
    QColor fill;
    // Linear blend of all four channels. OutCubic does not overshoot, so the position stays within
    // 0 and 1 and the channels within the range setRgbF accepts.
    fill.setRgbF(off.redF() + (on.redF() - off.redF()) * m_position,
                 off.greenF() + (on.greenF() - off.greenF()) * m_position,
                 off.blueF() + (on.blueF() - off.blueF()) * m_position,
                 off.alphaF() + (on.alphaF() - off.alphaF()) * m_position);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, kTrackHeight / 2, kTrackHeight / 2);
    painter.fillPath(trackPath, fill);
    if (hasFocus()) {
        painter.setPen(QPen{focusRingColour(palette()), 2.0});
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), kTrackHeight / 2 + 1.5,
                                kTrackHeight / 2 + 1.5);
    }

    const double knob = kTrackHeight - 2 * kKnobInset;
    const double travel = kTrackWidth - 2 * kKnobInset - knob;
    // At 0 the knob starts 1.5 px inside the track; at 1 it starts at 12.5 and ends at 24.5, again
    // 1.5 px from the edge.
    const QRectF knobRect{track.left() + kKnobInset + travel * m_position, track.top() + kKnobInset,
                          knob, knob};
    painter.setPen(QPen{QColor{0, 0, 0, 40}, 0.5});
    painter.setBrush(Qt::white);
    painter.drawEllipse(knobRect);
}

} // namespace sorvane::ui
