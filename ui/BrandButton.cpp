/*
 * Paints the whole button itself from one animated number, the scale. Press and release start an
 * animation towards a target scale, each animation step stores the value and asks for a repaint,
 * and painting applies it to gradient, focus ring and label together. Size and painting share one
 * label font, so the measured text is the drawn text.
 */
#include "ui/BrandButton.h"

#include "ui/Brand.h"
#include "ui/Contrast.h"
#include "ui/FocusRing.h"

#include <QEasingCurve>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace sorvane::ui {

namespace {
constexpr int kHorizontalInset = 14;
constexpr int kVerticalInset = 7;
constexpr double kCornerRadius = 7.0;
constexpr int kPressMillis = 250;

// The brand gradient darkened as far as white labels need to read at 4.5:1 on it.
QLinearGradient buttonGradient(const QRectF& bounds) {
    // Setting a colour at 0 and 1 replaces the stops already there, so the geometry stays and only
    // the colours change.
    QLinearGradient g = Brand::gradient(bounds);
    g.setColorAt(0.0, contrast::readable(Brand::start(), Qt::white));
    g.setColorAt(1.0, contrast::readable(Brand::end(), Qt::white));
    return g;
}
} // namespace

BrandButton::BrandButton(const QString& text, QWidget* parent)
    : QPushButton{text, parent}, m_animation{new QVariantAnimation{this}} {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setProperty(kOwnFocusRing, true);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A slight overshoot stands in for a spring with damping 0.7.
    QEasingCurve curve{QEasingCurve::OutBack};
    // The curve runs about 5 % past its end before settling: a press from 1 to 0.97 dips to
    // roughly 0.968 on the way.
    curve.setOvershoot(1.2);
    m_animation->setEasingCurve(curve);
    m_animation->setDuration(kPressMillis);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_scale = value.toDouble();
        update();
    });
    connect(this, &QPushButton::pressed, this, [this] { animateTo(targetScale(true)); });
    connect(this, &QPushButton::released, this, [this] { animateTo(targetScale(false)); });
}

QFont BrandButton::labelFont() const {
    QFont f = font();
    f.setWeight(QFont::Medium);
    return f;
}

QSize BrandButton::sizeHint() const {
    const QFontMetrics metrics{labelFont()};
    // The mnemonic flag keeps the ampersand out of the width, as in painting: "&Save" measures as
    // "Save".
    const QSize text = metrics.size(Qt::TextShowMnemonic, this->text());
    return {text.width() + 2 * kHorizontalInset, text.height() + 2 * kVerticalInset};
}

QSize BrandButton::minimumSizeHint() const {
    return sizeHint();
}

void BrandButton::animateTo(double scale) {
    // Starts from the scale drawn now, not from 1 or 0.97, so a quick release halfway through a
    // press turns round without a jump.
    m_animation->stop();
    m_animation->setStartValue(m_scale);
    m_animation->setEndValue(scale);
    m_animation->start();
}

void BrandButton::changeEvent(QEvent* event) {
    // A button disabled while held down must not stay shrunk.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && m_scale != 1.0) {
        animateTo(1.0);
    }
    QPushButton::changeEvent(event);
}

void BrandButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter{this};
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF{rect()};
    const QPointF centre = bounds.center();
    // Moving the origin to the centre and back makes the scale shrink evenly from all sides. On a
    // button 100 wide at 0.97, the left edge lands at 50 - 48.5 = 1.5.
    painter.translate(centre);
    painter.scale(m_scale, m_scale);
    painter.translate(-centre);

    QPainterPath shape;
    shape.addRoundedRect(bounds, kCornerRadius, kCornerRadius);
    // The save and restore pair confines the lowered opacity to the gradient; without it the label
    // would fade too.
    painter.save();
    painter.setOpacity(backgroundOpacity(isEnabled()));
    painter.fillPath(shape, buttonGradient(bounds));
    painter.restore();

    if (hasFocus() && isEnabled()) {
        // A solid white ring inside a dark outline: it shows on the button's own colours
        // and on a light or a dark window alike.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen{focusRingColour(palette()), 2.0});
        // Insets and radii shrink together so the corners stay concentric. The 2-wide outline
        // covers 0 to 2 from the edge, and the 1.5-wide white ring covers 2.25 to 3.75, so the two
        // do not overlap.
        painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), kCornerRadius - 1,
                                kCornerRadius - 1);
        painter.setPen(QPen{Qt::white, 1.5});
        painter.drawRoundedRect(bounds.adjusted(3, 3, -3, -3), kCornerRadius - 3,
                                kCornerRadius - 3);
    }

    painter.setPen(Qt::white);
    painter.setFont(labelFont());
    painter.drawText(bounds, Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

} // namespace sorvane::ui
