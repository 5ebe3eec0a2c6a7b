#include "ui/PreviewSection.h"

#include "model/Localization.h"
#include "ui/Fonts.h"
#include "ui/Icons.h"
#include "ui/SwitchButton.h"
#include "ui/TimelineSection.h"
#include "ui/ViewKit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace sorvane::ui {

namespace preview {

QString timeLabel(double playhead, const std::optional<Analysis>& analysis) {
    return QString::fromStdString(formatTime(playhead)) + QStringLiteral(" / ") +
           QString::fromStdString(formatTime(analysis ? analysis->duration : 0.0));
}

QString playSymbol(bool isPlaying) {
    return isPlaying ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
}

bool playEnabled(AppModel::Phase phase) {
    return phase != AppModel::Phase::encoding;
}

bool showsPicture(const std::optional<Analysis>& analysis) {
    return !analysis || analysis->hasVideo;
}

bool showsSection(AppModel::Phase phase, bool hasAnalysis) {
    return hasAnalysis || phase != AppModel::Phase::failed;
}

} // namespace preview

namespace {

constexpr int kIconFrame = 16;

QRegion roundedRegion(const QSize& size) {
    QPainterPath path;
    path.addRoundedRect(QRectF{QPointF{0, 0}, QSizeF{size}}, preview::kPictureRadius,
                        preview::kPictureRadius);
    return QRegion{path.toFillPolygon().toPolygon()};
}

// Keeps a widget clipped to rounded corners. The video widget shows its picture in a
// native child window, which neither a parent's painting nor its mask clips, so every
// direct child gets the same mask in its own coordinates. A mask has no antialiasing,
// so only the video widget gets one; the sound panel paints its own smooth corners.
class RoundedCorners : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded ||
            event->type() == QEvent::Show) {
            auto* widget = static_cast<QWidget*>(watched);
            const QRegion mask = roundedRegion(widget->size());
            widget->setMask(mask);
            for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                child->setMask(mask.translated(-child->pos()));
            }
        }
        return false;
    }
};

// The picture's frame: 320 px high unless the window gives it more.
class PictureStack : public QStackedWidget {
public:
    using QStackedWidget::QStackedWidget;
    [[nodiscard]] QSize sizeHint() const override {
        return {QStackedWidget::sizeHint().width(), preview::kPictureHeight};
    }
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, preview::kPictureHeight}; }
};

// What a recording without pictures shows in the picture's place.
class SoundPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter{this};
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath panel;
        panel.addRoundedRect(QRectF{rect()}, preview::kPictureRadius, preview::kPictureRadius);
        painter.fillPath(panel, QColor{28, 28, 32});
        const double side = 56;
        const QRectF icon{width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side};
        icons::paint(painter, icon, QStringLiteral("waveform"), QColor{255, 255, 255, 110});
    }
};

} // namespace

PreviewSection::PreviewSection(AppModel& model, QWidget* parent)
    : QWidget{parent}, m_model{&model}, m_picture{new PictureStack{this}}, m_video{new QVideoWidget{
                                                                               m_picture}},
      m_soundPanel{new SoundPanel{m_picture}}, m_timeline{new TimelineSection{model, this}},
      m_play{new QPushButton{this}}, m_time{makeSecondaryLabel({}, false, this)},
      m_skip{new SwitchButton{QString::fromStdString(l10n::text("preview.skipPauses")), this}} {
    auto* column = new QVBoxLayout{this};
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // The picture takes the room a larger window gives; 320 px is its least.
    m_picture->setMinimumHeight(preview::kPictureHeight);
    m_picture->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_picture->addWidget(m_video);
    m_picture->addWidget(m_soundPanel);
    m_video->installEventFilter(new RoundedCorners{this});
    // Black bars around a picture of another shape, like every player.
    QPalette dark = m_video->palette();
    dark.setColor(QPalette::Window, Qt::black);
    m_video->setPalette(dark);
    m_video->setAutoFillBackground(true);
    column->addWidget(m_picture, 1);
    // The timeline is as tall as its rows; a larger window widens it and grows the picture.
    m_timeline->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    column->addWidget(m_timeline);

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(12);
    // One icon frame for both symbols, so the button never changes its width.
    m_play->setIconSize(QSize{kIconFrame, kIconFrame});
    m_play->setIcon(icons::symbol(preview::playSymbol(false)));
    const QSize playSize = m_play->sizeHint().expandedTo(QSize{kIconFrame + 24, 30});
    m_play->setFixedSize(playSize);
    m_play->setAccessibleDescription(QString::fromStdString(l10n::text("preview.play.help")));
    m_video->setAccessibleName(QString::fromStdString(l10n::text("preview.picture")));
    m_soundPanel->setAccessibleName(QString::fromStdString(l10n::text("preview.picture")));
    controls->addWidget(m_play);

    m_time->setFont(fonts::tabularDigits(m_time->font()));
    m_time->setAccessibleDescription(QString::fromStdString(l10n::text("preview.position")));
    controls->addWidget(m_time);
    controls->addStretch(1);

    m_skip->setFont(fonts::caption(m_skip->font()));
    m_skip->setToolTip(QString::fromStdString(l10n::text("preview.skipPauses.help")));
    controls->addWidget(m_skip);
    column->addLayout(controls);

    connect(m_play, &QPushButton::clicked, this, [this] {
        if (m_model) {
            m_model->togglePlayback();
        }
    });
    connect(m_skip, &SwitchButton::clicked, this, [this](bool checked) {
        if (m_model) {
            m_model->setSkipPausesInPreview(checked);
        }
    });

    connect(&model, &AppModel::isPlayingChanged, this, &PreviewSection::updatePlayButton);
    connect(&model, &AppModel::phaseChanged, this, &PreviewSection::updatePlayButton);
    connect(&model, &AppModel::phaseChanged, this, &PreviewSection::updatePicture);
    connect(&model, &AppModel::playheadChanged, this, &PreviewSection::updateTime);
    connect(&model, &AppModel::analysisChanged, this, [this] {
        updateTime();
        updatePicture();
    });
    connect(&model, &AppModel::skipPausesInPreviewChanged, this, [this] {
        if (m_model) {
            m_skip->setChecked(m_model->skipPausesInPreview());
        }
    });

    m_skip->setChecked(model.skipPausesInPreview());
    updatePlayButton();
    updateTime();
    updatePicture();
    model.player().setVideoOutput(m_video);
}

PreviewSection::~PreviewSection() {
    if (m_model) {
        m_model->player().setVideoOutput(nullptr);
    }
}

void PreviewSection::updatePlayButton() {
    if (!m_model) {
        return;
    }
    m_play->setIcon(icons::symbol(preview::playSymbol(m_model->isPlaying())));
    // The icon is all a sighted user sees; a screen reader hears what a press does.
    m_play->setAccessibleName(QString::fromStdString(
        l10n::text(m_model->isPlaying() ? "preview.pause" : "preview.play")));
    m_play->setEnabled(preview::playEnabled(m_model->phase()));
}

void PreviewSection::updateTime() {
    if (!m_model) {
        return;
    }
    const QString text = preview::timeLabel(m_model->playhead(), m_model->analysis());
    if (text != m_time->text()) {
        m_time->setText(text);
    }
}

void PreviewSection::updatePicture() {
    if (!m_model) {
        return;
    }
    setVisible(preview::showsSection(m_model->phase(), m_model->analysis().has_value()));
    m_picture->setCurrentWidget(
        preview::showsPicture(m_model->analysis()) ? static_cast<QWidget*>(m_video) : m_soundPanel);
}

} // namespace sorvane::ui
