#include "ui/SegmentedPicker.h"

#include "ui/Brand.h"
#include "ui/Contrast.h"
#include "ui/FocusRing.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace sorvane::ui {

namespace {

constexpr int kInset = 2;
constexpr double kOuterRadius = 7.0;
constexpr double kSegmentRadius = 5.5;

// The chosen segment stands out above the track: white on a light palette; on a dark one
// the base colour would sink below the track, so a lifted button colour is used.
QColor raisedFace(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    return window.lightnessF() < 0.5 ? palette.color(QPalette::Button).lighter(150)
                                     : palette.color(QPalette::Base);
}

// One segment: its label, with a raised rounded face while it is the chosen one. It is a
// plain exclusive button so that assistive technology reads it as a radio button, and the
// arrow keys move the choice along the row as they do between radio buttons.
class Segment final : public QAbstractButton {
public:
    Segment(const QString& text, QWidget* parent) : QAbstractButton{parent} {
        setText(text);
        setCheckable(true);
        setAutoExclusive(true);
        setFocusPolicy(Qt::TabFocus);
        setProperty(kOwnFocusRing, true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAttribute(Qt::WA_Hover);
    }

    QSize sizeHint() const override {
        const QFontMetrics metrics = fontMetrics();
        return {metrics.horizontalAdvance(text()) + 20, metrics.height() + 9};
    }

protected:
    void focusInEvent(QFocusEvent* event) override {
        // Tabbing into the row lands on the chosen segment, as it does in radio buttons.
        const bool tabbed =
            event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        if (tabbed && !isChecked() && group()) {
            if (QAbstractButton* chosen = group()->checkedButton();
                chosen && chosen->isVisible() && chosen->isEnabled()) {
                chosen->setFocus(event->reason());
                return;
            }
        }
        QAbstractButton::focusInEvent(event);
    }

    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter{this};
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF face = QRectF{rect()}.adjusted(0.5, 0.5, -0.5, -0.5);
        if (isChecked()) {
            QPainterPath shape;
            shape.addRoundedRect(face, kSegmentRadius, kSegmentRadius);
            painter.fillPath(shape.translated(0, 0.6), QColor{0, 0, 0, 28});
            painter.fillPath(shape, raisedFace(palette()));
        } else if (underMouse() && isEnabled()) {
            QPainterPath shape;
            shape.addRoundedRect(face, kSegmentRadius, kSegmentRadius);
            painter.fillPath(shape, Brand::secondary(palette(), 0.10));
        }
        if (hasFocus()) {
            painter.setPen(QPen{focusRingColour(palette()), 2.0});
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(face.adjusted(1, 1, -1, -1), kSegmentRadius - 1,
                                    kSegmentRadius - 1);
        }
        const QColor ink =
            isEnabled() ? palette().color(QPalette::WindowText) : Brand::secondary(palette(), 0.6);
        painter.setPen(ink);
        QFont f = font();
        if (isChecked()) {
            f.setWeight(QFont::Medium);
        }
        painter.setFont(f);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

SegmentedPicker::SegmentedPicker(const QStringList& labels, QWidget* parent)
    : QWidget{parent}, m_group{new QButtonGroup{this}} {
    m_group->setExclusive(true);
    auto* row = new QHBoxLayout{this};
    row->setContentsMargins(kInset, kInset, kInset, kInset);
    row->setSpacing(kInset);
    for (int i = 0; i < labels.size(); ++i) {
        auto* segment = new Segment{labels.at(i), this};
        m_group->addButton(segment, i);
        row->addWidget(segment);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedPicker::chosen);
}

int SegmentedPicker::count() const {
    return static_cast<int>(m_group->buttons().size());
}

void SegmentedPicker::setSelected(int index) {
    if (QAbstractButton* button = m_group->button(index); button && !button->isChecked()) {
        button->setChecked(true);
    }
}

int SegmentedPicker::selected() const {
    return m_group->checkedId();
}

QAbstractButton* SegmentedPicker::segment(int index) const {
    return m_group->button(index);
}

void SegmentedPicker::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter{this};
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF{rect()}, kOuterRadius, kOuterRadius);
    painter.fillPath(shape, Brand::secondary(palette(), isEnabled() ? 0.16 : 0.09));
}

} // namespace sorvane::ui
