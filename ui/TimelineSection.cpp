#include "ui/TimelineSection.h"

#include "model/Localization.h"
#include "ui/Brand.h"
#include "ui/Fonts.h"
#include "ui/PauseListView.h"
#include "ui/TimelineBar.h"
#include "ui/ViewKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace sorvane::ui {

namespace timelineSection {

Layout layout(const std::optional<Analysis>& analysis, const std::set<int>& disabled) {
    Layout result;
    result.showsBar = analysis.has_value();
    result.showsRestored = !disabled.empty();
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

// The strip's stand-in while the first analysis runs: the bar's background with a small
// busy indicator in its centre.
QWidget* makePlaceholder(QWidget* parent) {
    auto* box =
        new RoundedBox{timeline::kCornerRadius, Brand::secondary(parent->palette(), 0.12), parent};
    box->setFixedHeight(timeline::kHeight);
    auto* centre = new QHBoxLayout{box};
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(new Spinner{16, box}, 0, Qt::AlignCenter);
    return box;
}

// A borderless button drawn as a link in the tint colour, in the caption font.
QPushButton* linkButton(QWidget* parent) {
    auto* button = new QPushButton{parent};
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(fonts::caption(button->font()));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }"
                                         "QPushButton:hover { text-decoration: underline; }")
                              .arg(Brand::tint().name()));
    return button;
}

} // namespace

TimelineSection::TimelineSection(AppModel& model, QWidget* parent)
    : QWidget{parent}, m_model{model}, m_strip{new QStackedWidget{this}},
      m_bar{new TimelineBar{m_strip}}, m_placeholder{makePlaceholder(m_strip)},
      m_restored{new QWidget{this}}, m_reset{linkButton(m_restored)}, m_pauseCount{
                                                                          linkButton(this)} {
    auto* column = new QVBoxLayout{this};
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    m_strip->addWidget(m_placeholder);
    m_strip->addWidget(m_bar);
    m_strip->setFixedHeight(timeline::kHeight);
    column->addWidget(m_strip);

    auto* legend = new QHBoxLayout;
    legend->setContentsMargins(0, 0, 0, 0);
    legend->setSpacing(14);
    legend->addWidget(
        legendItem(std::nullopt, QString::fromStdString(l10n::text("timeline.legend.keep")), this));
    legend->addWidget(legendItem(Brand::secondary(palette(), 0.45),
                                 QString::fromStdString(l10n::text("timeline.legend.cut")), this));

    auto* restoredRow = new QHBoxLayout{m_restored};
    restoredRow->setContentsMargins(0, 0, 0, 0);
    restoredRow->setSpacing(5);
    restoredRow->addWidget(legendItem(
        Brand::mint(), QString::fromStdString(l10n::text("timeline.legend.restored")), m_restored));
    m_reset->setText(QString::fromStdString(l10n::text("timeline.reset")));
    restoredRow->addWidget(m_reset);
    legend->addWidget(m_restored);

    legend->addStretch(1);
    legend->addWidget(m_pauseCount);
    column->addLayout(legend);

    m_bar->setOnSeek([this](double seconds) { m_model.seek(seconds); });
    m_bar->setOnToggle([this](int index) { m_model.toggleSilence(index); });
    connect(m_reset, &QPushButton::clicked, this, [this] { m_model.resetSilenceOverrides(); });
    connect(m_pauseCount, &QPushButton::clicked, this, &TimelineSection::showPauseList);

    connect(&m_model, &AppModel::analysisChanged, this, &TimelineSection::analysisChanged);
    connect(&m_model, &AppModel::disabledSilencesChanged, this, &TimelineSection::disabledChanged);
    connect(&m_model, &AppModel::playheadChanged, this,
            [this] { m_bar->setPlayhead(m_model.playhead()); });

    m_bar->setPlayhead(m_model.playhead());
    m_bar->setDisabled(m_model.disabledSilences());
    analysisChanged();
}

void TimelineSection::applyLayout() {
    const timelineSection::Layout shown =
        timelineSection::layout(m_model.analysis(), m_model.disabledSilences());
    m_strip->setCurrentWidget(shown.showsBar ? static_cast<QWidget*>(m_bar) : m_placeholder);
    m_restored->setVisible(shown.showsRestored);
    m_pauseCount->setVisible(shown.pauseCount.has_value());
    if (shown.pauseCount) {
        m_pauseCount->setText(
            QString::fromStdString(l10n::format("timeline.pausesCount", *shown.pauseCount)));
    } else if (m_pauseList) {
        m_pauseList->close();
    }
}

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
    m_pauseList->setSilences(analysis->silences);
    m_pauseList->setDisabled(m_model.disabledSilences());
    const QRect anchor{m_pauseCount->mapToGlobal(QPoint{0, 0}), m_pauseCount->size()};
    m_pauseList->popUp(anchor);
}

PauseListView* TimelineSection::pauseList() const {
    return m_pauseList;
}

bool TimelineSection::isPauseListShown() const {
    return m_pauseList && m_pauseList->isVisible();
}

} // namespace sorvane::ui
