/*
 * Supplies small shared widgets and the colour and font helpers that go with them. The widgets
 * paint themselves from a few stored values; setters that find a real change store it and ask for
 * a repaint. Colours not set explicitly come from the palette, and setTextColor() writes into a
 * widget's own palette so that its disabled look follows along.
 */
#include "ui/ViewKit.h"

#include "ui/Brand.h"
#include "ui/Contrast.h"
#include "ui/Fonts.h"
#include "ui/Icons.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

namespace sorvane::ui {

QColor statusGreen() {
    return QColor::fromRgbF(0.20f, 0.70f, 0.33f);
}

QColor statusRed() {
    return QColor::fromRgbF(0.90f, 0.22f, 0.21f);
}

QColor statusOrange() {
    return QColor::fromRgbF(0.95f, 0.55f, 0.05f);
}

QBrush brandBrush() {
    QLinearGradient g = Brand::gradient(QRectF{0, 0, 1, 1});
    // Object mode stretches the unit square over whatever shape is painted, so one brush serves
    // shapes of any size.
    g.setCoordinateMode(QGradient::ObjectMode);
    return QBrush{g};
}

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QFrame{parent}, m_mode{mode} {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The size hint and the tooltip both depend on the text, so the layout is told as well as the
// painter. Setting the same text again costs no new layout.
void ElidedLabel::setText(const QString& text) {
    if (text == m_text) {
        return;
    }
    m_text = text;
    refreshToolTip();
    updateGeometry();
    update();
}

QColor ElidedLabel::color() const {
    return m_color.isValid() ? m_color : palette().color(QPalette::WindowText);
}

// An invalid colour is allowed and returns the label to the palette's text colour.
void ElidedLabel::setColor(const QColor& color) {
    if (color == m_color) {
        return;
    }
    m_color = color;
    update();
}

// Elided afresh from the current width on each call, so painting and the tooltip check agree
// without a stored copy.
QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(m_text, m_mode, contentsRect().width());
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(m_text) + 2, metrics.height()};
}

// Far smaller than the full text, which lets a layout squeeze the label until it elides instead of
// forcing the window wider.
QSize ElidedLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 4, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter{this};
    painter.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

// A new width can cut the text or make it fit again, so the tooltip is decided anew.
void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    refreshToolTip();
}

// The full text appears as a tooltip just while the label cuts it; an empty string removes the
// tooltip.
void ElidedLabel::refreshToolTip() {
    setToolTip(shownText() == m_text ? QString{} : m_text);
}

SymbolView::SymbolView(const QString& symbol, int size, QWidget* parent)
    : QWidget{parent}, m_symbol{symbol}, m_brush{palette().color(QPalette::WindowText)} {
    setFixedSize(size, size);
    // Lets clicks fall through to the widget underneath, so a symbol can sit on top of a button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolView::setSymbol(const QString& symbol) {
    if (symbol == m_symbol) {
        return;
    }
    m_symbol = symbol;
    update();
}

void SymbolView::setBrush(const QBrush& brush) {
    if (brush == m_brush) {
        return;
    }
    m_brush = brush;
    update();
}

void SymbolView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter{this};
    if (!isEnabled()) {
        painter.setOpacity(0.4);
    }
    icons::paint(painter, QRectF{rect()}, m_symbol, m_brush);
}

namespace {
constexpr int kSpokes = 8;
constexpr int kSpinnerTickMillis = 90;
} // namespace

// The timer is set up but not started here; showEvent() and hideEvent() run it, so a hidden
// spinner causes no wake-ups. One turn takes 8 × 90 = 720 ms.
Spinner::Spinner(int size, QWidget* parent) : QWidget{parent}, m_timer{new QTimer{this}} {
    setFixedSize(size, size);
    m_timer->setInterval(kSpinnerTickMillis);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter{this};
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF{rect()};
    const double radius = std::min(box.width(), box.height()) / 2.0;
    QColor colour = palette().color(QPalette::WindowText);
    QPen pen{colour, radius * 0.24, Qt::SolidLine, Qt::RoundCap};
    painter.translate(box.center());
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the current step is darkest; the ones behind it fade.
        const int age = (m_step - i + kSpokes) % kSpokes;
        colour.setAlphaF(static_cast<float>(1.0 - age * 0.11));
        pen.setColor(colour);
        painter.setPen(pen);
        const double angle = 2.0 * M_PI * i / kSpokes;
        // Spoke 0 points straight up, and since y grows downwards the following ones go clockwise.
        // At size 16 the radius is 8, so a spoke runs from 3.6 to 6.8, and its round cap of 0.96
        // still ends inside the box.
        const QPointF dir{std::sin(angle), -std::cos(angle)};
        painter.drawLine(dir * radius * 0.45, dir * radius * 0.85);
    }
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_timer->start();
}

void Spinner::hideEvent(QHideEvent* event) {
    m_timer->stop();
    QWidget::hideEvent(event);
}

RoundedBox::RoundedBox(double radius, QColor fill, QWidget* parent)
    : QWidget{parent}, m_radius{radius}, m_fill{fill} {}

void RoundedBox::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter{this};
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF{rect()}, m_radius, m_radius);
    painter.fillPath(shape, m_fill);
}

QFrame* makeDivider(QWidget* parent) {
    auto* line = new QFrame{parent};
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    // With no frame shape, the line is simply the widget's background, which is filled from the
    // Window colour set below.
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, Brand::secondary(p, 0.3));
    line->setPalette(p);
    return line;
}

// A font sized in pixels reports a point size of −1, so the pixel size is scaled instead and
// rounded to a whole number: 13 px at 0.85 becomes 11.
QFont scaledFont(QFont font, double factor) {
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * factor);
    } else {
        font.setPixelSize(static_cast<int>(std::lround(font.pixelSize() * factor)));
    }
    return font;
}

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette p = widget->palette();
    // This form sets the colour for all palette groups, so the faded disabled colour has to be
    // written after it.
    p.setColor(QPalette::WindowText, color);
    // Inside a disabled section the text fades like the toolkit's own labels do.
    QColor faded = color;
    faded.setAlphaF(color.alphaF() * 0.5f);
    p.setColor(QPalette::Disabled, QPalette::WindowText, faded);
    widget->setPalette(p);
}

QLabel* makeSecondaryLabel(const QString& text, bool caption, QWidget* parent) {
    auto* label = new QLabel{text, parent};
    if (caption) {
        label->setFont(fonts::caption(label->font()));
    }
    // The label starts out with its parent's palette, so the secondary tone is picked to suit the
    // colours around it.
    setTextColor(label, textColour(TextTone::secondary, label->palette()));
    return label;
}

} // namespace sorvane::ui
