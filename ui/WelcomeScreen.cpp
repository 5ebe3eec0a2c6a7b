/*
 * Builds the start view from two parts: a drop area that paints its own dashed border, and below
 * it a row that reports the time saved. A click on the area and a click on its button both end in
 * DropArea::pickRequested, which WelcomeScreen relays through its own signal of the same name, so
 * an owner connects once. The drop highlight is a flag set from outside and affects painting
 * alone. The savings row is hidden or filled from the preference store, first during construction
 * and again on each show event.
 */
#include "ui/WelcomeScreen.h"

#include "model/Localization.h"
#include "prefs/Stats.h"
#include "ui/Brand.h"
#include "ui/BrandButton.h"
#include "ui/Contrast.h"
#include "ui/Fonts.h"
#include "ui/Text.h"
#include "ui/ViewKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace sorvane::ui {

namespace {

constexpr int kMinDropHeight = 300;
constexpr double kCornerRadius = 14.0;
constexpr double kBorderWidth = 2.0;

QLabel* centredLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel{text, parent};
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

// A total of 0.9 gives no line, exactly 1.0 gives one. The empty optional, rather than an empty
// string, is what refreshSavings uses to decide whether the row shows.
std::optional<QString> savingsLine(const PreferenceStore& store) {
    if (Stats::total(store) < 1.0) {
        return std::nullopt;
    }
    return qtext(l10n::format("welcome.saved", Stats::savedDescription(store)));
}

DropArea::DropArea(QWidget* parent) : QWidget{parent} {
    setMinimumHeight(kMinDropHeight);
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout{this};
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    // This stretch and the equal one after the button share the spare height, which keeps the
    // content vertically centred.
    column->addStretch(1);

    auto* symbol = new SymbolView{QStringLiteral("scissors.badge.ellipsis"), 48, this};
    symbol->setBrush(brandBrush());
    column->addWidget(symbol, 0, Qt::AlignHCenter);

    auto* title = centredLabel(qtext(l10n::text("welcome.title")), this);
    title->setFont(scaledFont(fonts::headline(title->font()), 1.5));
    column->addWidget(title);

    auto* subtitle = centredLabel(qtext(l10n::text("welcome.subtitle")), this);
    setTextColor(subtitle, textColour(TextTone::secondary, palette()));
    column->addWidget(subtitle);

    auto* hint = centredLabel(qtext(l10n::text("welcome.batchHint")), this);
    hint->setFont(fonts::caption(hint->font()));
    setTextColor(hint, textColour(TextTone::tertiary, palette()));
    column->addWidget(hint);

    m_pick = new BrandButton{qtext(l10n::text("welcome.pick")), this};
    connect(m_pick, &QPushButton::clicked, this, &DropArea::pickRequested);
    column->addWidget(m_pick, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

// The early return avoids a repaint for each repeated call with the same value during a drag.
void DropArea::setDropTargeted(bool targeted) {
    if (targeted == m_targeted) {
        return;
    }
    m_targeted = targeted;
    update();
}

void DropArea::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter{this};
    painter.setRenderHint(QPainter::Antialiasing);
    // The border lies inside the shape's edge.
    const QRectF shape = QRectF{rect()}.adjusted(kBorderWidth / 2, kBorderWidth / 2,
                                                 -kBorderWidth / 2, -kBorderWidth / 2);
    // The stroke is centred on the path. With a border of 2 the path is inset by 1 and its radius
    // drops from 14 to 13, so the outer edge of the stroke touches the widget's edge with a radius
    // of 14.
    QPainterPath path;
    path.addRoundedRect(shape, kCornerRadius - kBorderWidth / 2, kCornerRadius - kBorderWidth / 2);
    if (m_targeted) {
        QColor fill = Brand::tint();
        fill.setAlphaF(0.08f);
        painter.fillPath(path, fill);
    }
    QPen pen{m_targeted ? Brand::tint() : Brand::secondary(palette(), 0.35), kBorderWidth};
    // Flat caps add no length. Square caps would extend each dash by half the pen width at both
    // ends, turning 8 on and 8 off into 10 on and 6 off.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10.0);
    // Qt's dash pattern counts in pen widths: 8 points on, 8 off.
    pen.setDashPattern({8.0 / kBorderWidth, 8.0 / kBorderWidth});
    painter.setPen(pen);
    painter.drawPath(path);
}

// Only a left press arms the click; pressing another button while the left one is held disarms it
// again.
void DropArea::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

// Qt sends the release to the widget that got the press even when the pointer has left it, hence
// the test against rect(). The flag is cleared before the signal goes out, so a slot that opens a
// panel finds no press pending.
void DropArea::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click) {
        emit pickRequested();
    }
}

WelcomeScreen::WelcomeScreen(const PreferenceStore& store, QWidget* parent)
    : QWidget{parent}, m_store{store} {
    auto* column = new QVBoxLayout{this};
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_dropArea = new DropArea{this};
    connect(m_dropArea, &DropArea::pickRequested, this, &WelcomeScreen::pickRequested);
    column->addWidget(m_dropArea, 1);

    m_savings = new QWidget{this};
    auto* line = new QHBoxLayout{m_savings};
    line->setContentsMargins(0, 10, 0, 0);
    line->setSpacing(5);
    auto* clock = new SymbolView{QStringLiteral("clock.badge.checkmark"), 14, m_savings};
    clock->setBrush(Brand::secondary(palette()));
    m_savingsText = makeSecondaryLabel({}, true, m_savings);
    line->addStretch(1);
    line->addWidget(clock);
    line->addWidget(m_savingsText);
    line->addStretch(1);
    column->addWidget(m_savings);
    // This has to come after the row and its label exist, since it writes to both.
    refreshSavings();
}

void WelcomeScreen::refreshSavings() {
    const std::optional<QString> text = savingsLine(m_store);
    m_savingsText->setText(text.value_or(QString{}));
    m_savings->setVisible(text.has_value());
}

// isVisibleTo(this) ignores whether the screen itself is shown, so the answer is right even before
// the window appears, when isVisible() would be false.
QString WelcomeScreen::savingsText() const {
    return m_savings->isVisibleTo(this) ? m_savingsText->text() : QString{};
}

void WelcomeScreen::showEvent(QShowEvent* event) {
    refreshSavings();
    QWidget::showEvent(event);
}

} // namespace sorvane::ui
