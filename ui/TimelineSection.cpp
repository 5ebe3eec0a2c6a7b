/*
 * Puts the timeline, its legend and its zoom controls together and keeps them in step with
 * AppModel. Clicks, toggles and resets go out as calls on the model; the model's signals come back
 * through analysisChanged() and disabledChanged(), which feed the bar and then call applyLayout().
 * That picks the visible strip page and legend parts and ends in viewChanged(), which shows or
 * hides the overview, scroll bar and fit link. Zoom and scroll live in the bar's view: the
 * overview and the scroll bar both write it through setView() and read it back when viewChanged
 * fires.
 */
#include "ui/TimelineSection.h"

#include "model/Localization.h"
#include "ui/Brand.h"
#include "ui/Contrast.h"
#include "ui/Fonts.h"
#include "ui/PauseListView.h"
#include "ui/TimelineBar.h"
#include "ui/ViewKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sorvane::ui {

namespace timelineSection {

// Boils the model's state down to what is visible, without touching a widget, so applyLayout()
// just has to carry it out. The restored legend depends on the disabled set alone, whether or not
// there is an analysis.
Layout layout(const std::optional<Analysis>& analysis, const std::set<int>& disabled) {
    Layout result;
    result.showsBar = analysis.has_value();
    result.showsRestored = !disabled.empty();
    // An analysis without pauses leaves the count absent rather than 0, and applyLayout() then
    // hides the link and closes an open pause list.
    if (analysis && !analysis->silences.empty()) {
        result.pauseCount = static_cast<int>(analysis->silences.size());
    }
    return result;
}

} // namespace timelineSection

namespace {

constexpr int kDot = 8;

// A filled 8 × 8 circle: the brand gradient for kept time, a plain colour otherwise.
class LegendDot : public QWidget {
public:
    LegendDot(std::optional<QColor> colour, QWidget* parent) : QWidget{parent}, m_colour{colour} {
        setFixedSize(kDot, kDot);
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter{this};
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF circle{0, 0, kDot, kDot};
        if (m_colour) {
            painter.setBrush(*m_colour);
        } else {
            // The gradient is built for the dot's own rectangle, so its whole colour range fits
            // into these 8 pixels.
            painter.setBrush(Brand::gradient(circle));
        }
        painter.drawEllipse(circle);
    }

private:
    std::optional<QColor> m_colour;
};

// A dot 5 points before its caption-sized, secondary-coloured text.
QWidget* legendItem(std::optional<QColor> colour, const QString& text, QWidget* parent) {
    auto* item = new QWidget{parent};
    auto* row = new QHBoxLayout{item};
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(new LegendDot{colour, item}, 0, Qt::AlignVCenter);
    row->addWidget(makeSecondaryLabel(text, true, item), 0, Qt::AlignVCenter);
    return item;
}

// A borderless button drawn as a link in the tint colour, in the caption font.
QPushButton* linkButton(QWidget* parent) {
    auto* button = new QPushButton{parent};
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(fonts::caption(button->font()));
    // A style sheet takes a fixed colour, so the link tone is worked out here from the parent's
    // palette and written in by name when the button is made.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }"
                                         "QPushButton:hover { text-decoration: underline; }")
                              .arg(textColour(TextTone::link, parent->palette()).name()));
    return button;
}

} // namespace

// The strip's stand-in while a file's first analysis runs: the bar's background with the
// levels measured so far drawn as a greyed waveform (the colour of cut time, so that
// nothing looks decided yet) and a faint baseline where none is measured yet. Until the
// first level is measured, a small busy indicator sits in its centre.
class MeasuringStrip : public QWidget {
public:
    MeasuringStrip(const AppModel& model, QWidget* parent)
        : QWidget{parent}, m_model{model}, m_spinner{new Spinner{16, this}} {
        setFixedHeight(timeline::kHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* centre = new QHBoxLayout{this};
        centre->setContentsMargins(0, 0, 0, 0);
        centre->addWidget(m_spinner, 0, Qt::AlignCenter);
        // Levels may already have been measured when the strip is built, so the spinner's first
        // state is taken from the model instead of waiting for a signal.
        levelsChanged();
    }

    // The model's measured levels changed.
    void levelsChanged() {
        // The first level measured is nearly always the first or one of a chunk near it.
        const std::vector<float>& levels = m_model.measuredLevels();
        // NaN marks a level that is not measured yet. The spinner shows while no entry is a
        // number, which includes an empty list: {NaN, NaN} keeps it, {NaN, 0.2} hides it. Hiding
        // it also stops its timer.
        m_spinner->setVisible(
            std::none_of(levels.begin(), levels.end(), [](float v) { return !std::isnan(v); }));
        update();
    }
    [[nodiscard]] QWidget* spinner() const { return m_spinner; }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter{this};
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds{rect()};
        QPainterPath background;
        background.addRoundedRect(bounds, timeline::kCornerRadius, timeline::kCornerRadius);
        painter.fillPath(background, Brand::secondary(palette(), 0.12));
        const std::vector<float>& levels = m_model.measuredLevels();
        // With no level slots at all, just the rounded background is drawn, without baseline or
        // bars.
        if (levels.empty()) {
            return;
        }
        // The baseline and the bars are plain shapes that reach into the corners; clipping to the
        // background path keeps them inside its rounding.
        painter.setClipPath(background);
        painter.fillRect(QRectF{0, bounds.height() / 2.0 - 0.5, bounds.width(), 1.0},
                         Brand::secondary(palette(), 0.3));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Brand::secondary(palette(), 0.4));
        for (const QRectF& bar : timeline::measuringBars(levels, bounds.size())) {
            painter.drawRoundedRect(bar, 1.0, 1.0);
        }
    }

private:
    const AppModel& m_model;
    Spinner* m_spinner;
};

// The whole recording in a thin strip above a zoomed timeline, with the stretch the
// timeline shows framed. Pressing or dragging on it moves that stretch there.
class OverviewStrip : public QWidget {
public:
    static constexpr int kHeight = 16;

    // Keeps a reference to the bar and reads its data and view at each paint and click, so the bar
    // has to outlive any use of the strip.
    OverviewStrip(TimelineBar& bar, QWidget* parent) : QWidget{parent}, m_bar{bar} {
        setFixedHeight(kHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QString::fromStdString(l10n::text("timeline.overview.name")));
    }

    // The waveform changed (another analysis, a toggled pause).
    void invalidate() {
        m_valid = false;
        update();
    }

protected:
    // Paints in two layers. The waveform is costly and changes rarely, so it is kept in m_image;
    // the frame follows each scroll step and is drawn fresh on top. A plain update() therefore
    // moves the frame cheaply, while invalidate() also rebuilds the waveform.
    void paintEvent(QPaintEvent* /*event*/) override {
        const qreal ratio = devicePixelRatioF();
        // The cache is sized in device pixels so that it stays sharp on scaled displays: a 300 ×
        // 16 strip at ratio 2 gets a 600 × 32 image. Comparing sizes also catches a move to a
        // screen with another ratio, which need not resize the widget.
        const QSize pixels = (QSizeF{size()} * ratio).toSize();
        if (!m_valid || m_image.size() != pixels) {
            m_image = QImage{pixels, QImage::Format_ARGB32_Premultiplied};
            // Lets the cache painter below work in the widget's logical coordinates, and makes
            // drawImage() put the image down at widget size. It has to be set before the painter
            // is opened on the image.
            m_image.setDevicePixelRatio(ratio);
            m_image.fill(Qt::transparent);
            QPainter cache{&m_image};
            cache.setRenderHint(QPainter::Antialiasing);
            const QRectF bounds{QPointF{0, 0}, QSizeF{size()}};
            QPainterPath background;
            background.addRoundedRect(bounds, 4, 4);
            cache.fillPath(background, Brand::secondary(palette(), 0.12));
            cache.setPen(Qt::NoPen);
            for (const timeline::WaveformBar& bar :
                 timeline::waveformBars(m_bar.data(), QSizeF{size()})) {
                // The gradient spans the whole strip rather than one bar, so kept bars take their
                // colour from their place in the recording.
                cache.setBrush(
                    bar.kind == timeline::BarClass::cut ? QBrush{Brand::secondary(palette(), 0.4)}
                    : bar.kind == timeline::BarClass::restored ? QBrush{Brand::mint(0.9)}
                                                               : QBrush{Brand::gradient(bounds)});
                cache.drawRect(bar.rect);
            }
            m_valid = true;
        }
        QPainter painter{this};
        painter.drawImage(QPointF{0, 0}, m_image);
        // The frame of the stretch shown, in strip pixels of the whole recording.
        const double duration = m_bar.data().duration;
        if (duration > 0.0) {
            const zoom::View shown = m_bar.view();
            // For a 600 s recording on an 800 px strip, with a view from 150 s at 0.25 s per pixel
            // and a bar 800 px wide, 200 s are shown: x0 is 150 / 600 × 800 = 200 and x1 is 350 /
            // 600 × 800, about 467.
            const double x0 = shown.start / duration * width();
            const double x1 =
                (shown.start + shown.secondsPerPixel * m_bar.width()) / duration * width();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen{palette().color(QPalette::Active, QPalette::WindowText), 1.5});
            painter.setBrush(Qt::NoBrush);
            // At least 3 pixels wide, so the frame can still be seen at a deep zoom into a long
            // recording. The 0.75 inset is half the 1.5 pen, which keeps the upper and lower
            // strokes inside the widget.
            painter.drawRoundedRect(QRectF{x0, 0.75, std::max(x1 - x0, 3.0), height() - 1.5}, 3, 3);
        }
    }

    // A press of any button moves the view, while a drag needs the left button held.
    void mousePressEvent(QMouseEvent* event) override { centreAt(event->position().x()); }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (event->buttons() & Qt::LeftButton) {
            centreAt(event->position().x());
        }
    }
    void resizeEvent(QResizeEvent* event) override {
        m_valid = false;
        QWidget::resizeEvent(event);
    }

private:
    // Moves the bar's view so that the time under x lands in its middle and keeps the scale. In
    // the 600 s example, a press at x = 400 of 800 gives t = 300 s, and 300 − 0.25 × 800 / 2 makes
    // the new start 200 s.
    void centreAt(double x) {
        const double duration = m_bar.data().duration;
        // Written as a negation so that a NaN duration is turned away along with zero; both values
        // are divided by or scaled with below.
        if (!(duration > 0.0) || width() <= 0) {
            return;
        }
        zoom::View moved = m_bar.view();
        // A drag goes on reporting positions outside the widget; clamping pins those to the first
        // or last moment of the recording.
        const double t = std::clamp(x / width(), 0.0, 1.0) * duration;
        moved.start = t - moved.secondsPerPixel * m_bar.width() / 2.0;
        m_bar.setView(moved);
    }

    TimelineBar& m_bar;
    QImage m_image;
    bool m_valid{false};
};

// The initialisers lean on the order in which the header declares the members: m_strip is the
// parent of the bar and the placeholder, and m_restored is the parent of the reset link, so each
// has to be declared before its children. The body builds the remaining widgets, then connects,
// then pulls the model's current state.
TimelineSection::TimelineSection(AppModel& model, QWidget* parent)
    : QWidget{parent}, m_model{model}, m_strip{new QStackedWidget{this}},
      m_bar{new TimelineBar{m_strip}}, m_placeholder{new MeasuringStrip{model, m_strip}},
      m_restored{new QWidget{this}}, m_reset{linkButton(m_restored)}, m_pauseCount{
                                                                          linkButton(this)} {
    auto* column = new QVBoxLayout{this};
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    m_strip->addWidget(m_placeholder);
    m_strip->addWidget(m_bar);
    m_strip->setFixedHeight(timeline::kHeight);
    // Takes a reference to the bar, so it is created here in the body, after the bar.
    m_overview = new OverviewStrip{*m_bar, this};
    column->addWidget(m_overview);
    column->addWidget(m_strip);
    m_scroll = new QScrollBar{Qt::Horizontal, this};
    m_scroll->setAccessibleName(QString::fromStdString(l10n::text("timeline.scroll.name")));
    column->addWidget(m_scroll);

    auto* legend = new QHBoxLayout;
    legend->setContentsMargins(0, 0, 0, 0);
    legend->setSpacing(14);
    legend->addWidget(
        legendItem(std::nullopt, QString::fromStdString(l10n::text("timeline.legend.keep")), this));
    legend->addWidget(legendItem(Brand::secondary(palette(), 0.45),
                                 QString::fromStdString(l10n::text("timeline.legend.cut")), this));

    // The restored dot, its text and the reset link share m_restored as parent, so applyLayout()
    // shows or hides them with one call.
    auto* restoredRow = new QHBoxLayout{m_restored};
    restoredRow->setContentsMargins(0, 0, 0, 0);
    restoredRow->setSpacing(5);
    restoredRow->addWidget(legendItem(
        Brand::mint(), QString::fromStdString(l10n::text("timeline.legend.restored")), m_restored));
    m_reset->setText(QString::fromStdString(l10n::text("timeline.reset")));
    restoredRow->addWidget(m_reset);
    legend->addWidget(m_restored);

    legend->addStretch(1);
    m_fit = linkButton(this);
    m_fit->setText(QString::fromStdString(l10n::text("timeline.fit")));
    m_fit->setToolTip(QString::fromStdString(l10n::text("timeline.fit.help")));
    legend->addWidget(m_fit);
    legend->addWidget(m_pauseCount);
    column->addLayout(legend);

    // Neither callback changes the bar itself. The model is told, and its playhead and
    // disabled-pause signals, connected below, bring the result back, so the pause list and the
    // bar follow the same path.
    m_bar->setOnSeek([this](double seconds) { m_model.seek(seconds); });
    m_bar->setOnToggle([this](int index) { m_model.toggleSilence(index); });
    connect(m_reset, &QPushButton::clicked, this, [this] { m_model.resetSilenceOverrides(); });
    connect(m_pauseCount, &QPushButton::clicked, this, &TimelineSection::showPauseList);

    connect(&m_model, &AppModel::analysisChanged, this, &TimelineSection::analysisChanged);
    connect(&m_model, &AppModel::measuredLevelsChanged, m_placeholder,
            &MeasuringStrip::levelsChanged);
    connect(&m_model, &AppModel::disabledSilencesChanged, this, &TimelineSection::disabledChanged);
    connect(&m_model, &AppModel::playheadChanged, this,
            [this] { m_bar->setPlayhead(m_model.playhead()); });
    connect(&m_model, &AppModel::isPlayingChanged, this,
            [this] { m_bar->setFollowPlayhead(m_model.isPlaying()); });
    connect(m_fit, &QPushButton::clicked, m_bar, &TimelineBar::fitAll);
    connect(m_bar, &TimelineBar::viewChanged, this, &TimelineSection::viewChanged);
    // A scroll position is a pixel offset at the current scale, so it is turned back into a view
    // with the bar's present scale, duration and width. The reverse direction, in viewChanged(),
    // blocks the scroll bar's signals so that the two do not feed each other.
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int position) {
        m_bar->setView(zoom::atScrollPosition(m_bar->view(), position, m_bar->data().duration,
                                              m_bar->width()));
    });

    // Signals report just later changes, so the state the model already has is copied over here.
    // analysisChanged() comes last because it runs applyLayout(), which reads the widgets made
    // above.
    m_bar->setPlayhead(m_model.playhead());
    m_bar->setDisabled(m_model.disabledSilences());
    analysisChanged();
}

// Carries out the computed layout after the bar has received its new data; both callers update the
// bar first.
void TimelineSection::applyLayout() {
    const timelineSection::Layout shown =
        timelineSection::layout(m_model.analysis(), m_model.disabledSilences());
    // A new analysis or a toggled pause changes the colours or shapes of the waveform, so the
    // cached overview image is dropped.
    m_overview->invalidate();
    // The page has to be switched before viewChanged() runs, since that asks which page is
    // current. The cast gives both branches of the conditional a common type.
    m_strip->setCurrentWidget(shown.showsBar ? static_cast<QWidget*>(m_bar) : m_placeholder);
    m_restored->setVisible(shown.showsRestored);
    m_pauseCount->setVisible(shown.pauseCount.has_value());
    viewChanged();
    if (shown.pauseCount) {
        m_pauseCount->setText(
            QString::fromStdString(l10n::format("timeline.pausesCount", *shown.pauseCount)));
    } else if (m_pauseList) {
        m_pauseList->close();
    }
}

// Brings the zoom controls in line with the bar's view. It runs on the bar's signal and at the end
// of applyLayout(), since a page switch can change the answer without any change of view.
void TimelineSection::viewChanged() {
    const zoom::View shown = m_bar->view();
    // The bar keeps its last view while the placeholder is showing, so being zoomed is not enough:
    // the bar must also be the page on display.
    const bool zoomed = m_bar->isZoomed() && m_strip->currentWidget() == m_bar;
    m_overview->setVisible(zoomed);
    m_scroll->setVisible(zoomed);
    m_fit->setVisible(zoomed);
    m_overview->update();
    if (zoomed) {
        // Setting the range can shift the value, and setting the value would report it. Either
        // would call setView() with a start rounded to whole pixels and run this method again.
        const QSignalBlocker quiet{m_scroll};
        // Range before value, because a scroll bar limits its value to the range it has at that
        // moment. With 600 s at 0.25 s per pixel on an 800 px bar the range is 2400 − 800 = 1600,
        // and a start of 150 s sits at 600.
        m_scroll->setRange(0, zoom::scrollRange(shown, m_bar->data().duration, m_bar->width()));
        m_scroll->setPageStep(std::max(1, m_bar->width()));
        m_scroll->setSingleStep(static_cast<int>(timeline::kWheelStep));
        m_scroll->setValue(zoom::scrollPosition(shown));
    }
}

// Without an analysis the bar is left with its old data and is merely swapped for the placeholder
// by applyLayout().
void TimelineSection::analysisChanged() {
    if (const std::optional<Analysis>& analysis = m_model.analysis()) {
        m_bar->setAnalysis(*analysis);
        if (m_pauseList) {
            m_pauseList->setSilences(analysis->silences);
        }
    }
    applyLayout();
}

void TimelineSection::disabledChanged() {
    m_bar->setDisabled(m_model.disabledSilences());
    if (m_pauseList) {
        m_pauseList->setDisabled(m_model.disabledSilences());
    }
    applyLayout();
}

// Can be called while the link is hidden, hence the check for pauses first. The list is made at
// the first opening and reused; m_pauseList is a QPointer, so if the list is ever destroyed it
// turns null and the next call makes another.
void TimelineSection::showPauseList() {
    const std::optional<Analysis>& analysis = m_model.analysis();
    if (!analysis || analysis->silences.empty()) {
        return;
    }
    if (!m_pauseList) {
        // A popup window of its own, owned by the section.
        m_pauseList = new PauseListView{this};
        m_pauseList->setOnToggle([this](int index) { m_model.toggleSilence(index); });
        m_pauseList->setOnSeek([this](double seconds) { m_model.seek(seconds); });
    }
    // Filled at each opening, because a list made just now has seen no earlier model signal.
    m_pauseList->setSilences(analysis->silences);
    m_pauseList->setDisabled(m_model.disabledSilences());
    // Both rectangles are in screen coordinates, since the popup is a window of its own and does
    // not share the section's origin.
    const QRect anchor{m_pauseCount->mapToGlobal(QPoint{0, 0}), m_pauseCount->size()};
    const QWidget* frame = window();
    m_pauseList->popUp(anchor, QRect{frame->mapToGlobal(QPoint{0, 0}), frame->size()});
}

// Defined here rather than in the header because turning the pointer into a QWidget needs the
// complete MeasuringStrip type.
QWidget* TimelineSection::placeholder() const {
    return m_placeholder;
}

QWidget* TimelineSection::busyIndicator() const {
    return m_placeholder->spinner();
}

QWidget* TimelineSection::overview() const {
    return m_overview;
}

PauseListView* TimelineSection::pauseList() const {
    return m_pauseList;
}

bool TimelineSection::isPauseListShown() const {
    return m_pauseList && m_pauseList->isVisible();
}

} // namespace sorvane::ui
