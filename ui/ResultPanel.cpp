/*
 * Shows one page of a stacked layout for each phase of the model, with progress, summary, buttons
 * or failure text. The pages are built once in the constructor, and their order there must match
 * the numeric values of AppModel::Phase, because showPhase uses the phase as the page index. Model
 * signals lead to showPhase, which switches the page and lets the matching show method refill it,
 * while progress signals go straight to the fill method. Clicks go the other way, to the model,
 * the file services or the panel choosers, and the display changes only when the model signals
 * back.
 */
#include "ui/ResultPanel.h"

#include "model/Localization.h"
#include "ui/Brand.h"
#include "ui/BrandButton.h"
#include "ui/Contrast.h"
#include "ui/FailureWords.h"
#include "ui/Fonts.h"
#include "ui/ResultLogic.h"
#include "ui/Text.h"
#include "ui/ViewKit.h"
#include "workflow/AppModel.h"

#include <QEasingCurve>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace sorvane::ui {

using Phase = AppModel::Phase;

namespace {

constexpr int kMinHeight = 44;
// Steps in a full bar: one step is a tenth of a percent, so the bar moves more finely than the
// whole percentages in the text.
constexpr int kBarScale = 1000;
constexpr int kCountMillis = 450;
constexpr int kSymbolSize = 15;

// The minimum height keeps a page with a single line of text from being lower than the others. The
// empty idle page is not made here and has no such minimum.
QWidget* pageWidget(QWidget* parent) {
    auto* page = new QWidget{parent};
    page->setMinimumHeight(kMinHeight);
    return page;
}

QProgressBar* progressBar(QWidget* parent) {
    auto* bar = new QProgressBar{parent};
    bar->setRange(0, kBarScale);
    bar->setTextVisible(false);
    bar->setFixedHeight(8);
    return bar;
}

// A symbol followed by a one-line text, both in `colour`.
QWidget* symbolRow(const QString& symbol, const QColor& colour, QWidget* text, QWidget* parent) {
    // The row takes over `text`, which may arrive without a parent, as colouredLabel returns it.
    // Hiding the row therefore hides symbol and text together, which showReady and showDone rely
    // on.
    auto* row = new QWidget{parent};
    auto* layout = new QHBoxLayout{row};
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new SymbolView{symbol, kSymbolSize, row};
    icon->setBrush(colour);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    text->setParent(row);
    layout->addWidget(text, 1);
    return row;
}

// The label has no parent yet, so the caller must give it one, directly or through symbolRow, or
// nothing will delete it.
QLabel* colouredLabel(const QString& text, const QColor& colour) {
    auto* label = new QLabel{text};
    setTextColor(label, colour);
    return label;
}

void setProgress(QProgressBar* bar, double fraction) {
    // Out-of-range fractions stop at the ends of the bar. 0.3756 becomes step 376, as the bar
    // rounds to the nearest step while the percentage text is cut down to 37.
    bar->setValue(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * kBarScale)));
}

} // namespace

// The removed share in large gradient digits. A new value is reached by counting from the
// one on screen, so the digits roll up (or down) instead of jumping. It is a label that
// paints its own digits: assistive technology reads its text, the value counted to.
class HeroPercent : public QLabel {
public:
    // Two values are kept: m_target is the percentage asked for and m_shown the one painted. The
    // label's text follows m_target at once, while the animation moves m_shown towards it.
    explicit HeroPercent(QWidget* parent) : QLabel{parent}, m_count{new QVariantAnimation{this}} {
        QFont f = font();
        f.setPixelSize(30);
        f.setWeight(QFont::DemiBold);
        setFont(fonts::tabularDigits(f));
        m_count->setDuration(kCountMillis);
        m_count->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_count, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            const int shown = static_cast<int>(std::lround(v.toDouble()));
            // The animation ticks far more often than the whole number changes, so a repaint is
            // asked for only when the digits differ.
            if (shown != m_shown) {
                m_shown = shown;
                update();
            }
        });
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAccessibleDescription(qtext(l10n::text("result.hero.help")));
        setText(heroText(m_target));
    }

    // Asking for the current target again returns early, so a refresh of the panel does not
    // restart a count that is under way.
    void setPercent(int percent) {
        if (percent == m_target) {
            return;
        }
        m_target = percent;
        setText(heroText(percent));
        m_count->stop();
        // Nobody would see a hidden label count, so it takes the new value at once and has it
        // ready when it is shown.
        if (!isVisible()) {
            m_shown = percent;
            update();
            return;
        }
        // Counting starts from the digits now painted, not from the old target. If a count from 0
        // to 40 is interrupted at 25 by a new value of 10, it goes from 25 down to 10.
        m_count->setStartValue(static_cast<double>(m_shown));
        m_count->setEndValue(static_cast<double>(percent));
        m_count->start();
    }

    [[nodiscard]] int target() const { return m_target; }

    QSize sizeHint() const override {
        // Wide enough for any percentage, so counting never moves the neighbours.
        const QFontMetrics metrics{font()};
        // The two extra pixels leave one on each side of the digits; paintEvent keeps the right
        // one free.
        return {metrics.horizontalAdvance(heroText(100)) + 2, metrics.height()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Replaces QLabel's own painting, so the text set for assistive technology is never drawn
    // itself and may differ from the digits on screen during a count.
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter{this};
        painter.setRenderHint(QPainter::Antialiasing);
        const QFontMetricsF metrics{font()};
        const QString text = heroText(m_shown);
        // Aligned to the right, so the percent text ends at the same place whether it has one, two
        // or three digits.
        const double x = width() - metrics.horizontalAdvance(text) - 1;
        // Centres the font's ascent and descent in the height. With a height of 36, an ascent of
        // 28 and a descent of 8 the baseline is at 28, which leaves 28 above it and 8 below.
        const double baseline = (height() + metrics.ascent() - metrics.descent()) / 2.0;
        QPainterPath path;
        // The digits become a path so that they can be filled with a gradient, which spans just
        // the digits' own bounds.
        path.addText(QPointF{x, baseline}, font(), text);
        painter.fillPath(path, Brand::gradient(path.boundingRect()));
    }

private:
    QVariantAnimation* m_count;
    int m_target{0};
    int m_shown{0};
};

ResultPanel::ResultPanel(AppModel& model, const WindowServices& services, QWidget* parent)
    : QWidget{parent}, m_model{model}, m_services{services}, m_pages{new QStackedLayout{this}} {
    // Page 0. The pages added below take the indexes 1 to 5, so a new phase needs its page at the
    // same position as its enum value.
    m_pages->addWidget(new QWidget{this}); // idle shows nothing
    m_pages->addWidget(makeAnalyzingPage());
    m_pages->addWidget(makeReadyPage());
    m_pages->addWidget(makeEncodingPage());
    m_pages->addWidget(makeDonePage());
    m_pages->addWidget(makeFailedPage());

    // Each of these can change which page shows or what it says, so they share one slot that works
    // out everything again from the model.
    for (auto signal :
         {&AppModel::phaseChanged, &AppModel::analysisChanged, &AppModel::outputURLChanged,
          &AppModel::errorMessageChanged, &AppModel::inputURLChanged}) {
        connect(&m_model, signal, this, &ResultPanel::showPhase);
    }
    // Progress arrives often and never changes the page, so these two refill their widgets without
    // the work showPhase does. They may run while their page is hidden.
    connect(&m_model, &AppModel::analysisProgressChanged, this, &ResultPanel::showAnalyzing);
    connect(&m_model, &AppModel::progressChanged, this, &ResultPanel::showEncoding);
    // The model may already be past idle when the panel is made. This has to come after all the
    // pages are built, since the show methods use their widgets.
    showPhase();
}

QWidget* ResultPanel::makeAnalyzingPage() {
    QWidget* page = pageWidget(this);
    auto* row = new QHBoxLayout{page};
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_analysisSpinner = new Spinner{16, page};
    m_analysisText = makeSecondaryLabel(qtext(l10n::text("result.analyzing")), false, page);
    m_analysisBar = progressBar(page);
    m_analysisBar->setAccessibleName(qtext(l10n::text("result.analyzing")));
    m_cancelAnalysis = new QPushButton{qtext(l10n::text("result.cancel")), page};
    connect(m_cancelAnalysis, &QPushButton::clicked, this, [this] { m_model.cancelAnalysis(); });
    // The free room goes to the bar once it shows, to this filler before.
    m_analysisFiller = new QWidget{page};
    m_analysisFiller->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_analysisSpinner);
    row->addWidget(m_analysisText);
    // Filler and bar have the same stretch and showAnalyzing shows exactly one of them, so the
    // cancel button stays at the right edge in both states.
    row->addWidget(m_analysisFiller, 1);
    row->addWidget(m_analysisBar, 1);
    row->addWidget(m_cancelAnalysis);
    return page;
}

QWidget* ResultPanel::makeReadyPage() {
    QWidget* page = pageWidget(this);
    auto* row = new QHBoxLayout{page};
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    const QColor secondary = textColour(TextTone::secondary, palette());
    // The two notices and m_found share the left end of the row. showReady shows at most one of
    // them, so the hidden ones take no room.
    m_noPauses = symbolRow(QStringLiteral("info.circle"), secondary,
                           colouredLabel(qtext(l10n::text("result.noPauses")), secondary), page);
    m_allKept = symbolRow(QStringLiteral("info.circle"), secondary,
                          colouredLabel(qtext(l10n::text("result.allKept")), secondary), page);

    m_found = new QWidget{page};
    auto* column = new QVBoxLayout{m_found};
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_foundText = new QLabel{m_found};
    m_foundText->setFont(fonts::headline(m_foundText->font()));
    m_lengthsText = makeSecondaryLabel({}, false, m_found);
    m_lengthsText->setFont(fonts::tabularDigits(m_lengthsText->font()));
    column->addWidget(m_foundText);
    column->addWidget(m_lengthsText);

    m_hero = new HeroPercent{page};
    m_save = new BrandButton{{}, page};
    // A click only opens the destination chooser; saving starts once a path comes back.
    connect(m_save, &QPushButton::clicked, this, &ResultPanel::saveAndTamble);
    m_exportCuts = new QPushButton{qtext(l10n::text("result.exportCuts")), page};
    m_exportCuts->setToolTip(qtext(l10n::text("result.exportCuts.help")));
    connect(m_exportCuts, &QPushButton::clicked, this, &ResultPanel::exportCutList);

    row->addWidget(m_noPauses);
    row->addWidget(m_allKept);
    row->addWidget(m_found);
    row->addStretch(1);
    row->addWidget(m_hero, 0, Qt::AlignVCenter);
    row->addWidget(m_exportCuts, 0, Qt::AlignVCenter);
    row->addWidget(m_save, 0, Qt::AlignVCenter);
    return page;
}

QWidget* ResultPanel::makeEncodingPage() {
    QWidget* page = pageWidget(this);
    auto* column = new QVBoxLayout{page};
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    m_savingText = new QLabel{page};
    m_savingPercent = makeSecondaryLabel({}, false, page);
    m_savingPercent->setFont(fonts::tabularDigits(m_savingPercent->font()));
    m_cancelSaving = new QPushButton{qtext(l10n::text("result.cancel")), page};
    connect(m_cancelSaving, &QPushButton::clicked, this, [this] { m_model.cancelEncoding(); });
    row->addWidget(m_savingText);
    row->addStretch(1);
    row->addWidget(m_savingPercent);
    row->addWidget(m_cancelSaving);
    column->addLayout(row);
    m_savingBar = progressBar(page);
    column->addWidget(m_savingBar);
    return page;
}

QWidget* ResultPanel::makeDonePage() {
    QWidget* page = pageWidget(this);
    auto* row = new QHBoxLayout{page};
    row->setContentsMargins(0, 0, 0, 0);
    // Made without a parent because symbolRow adopts it below. Eliding in the middle keeps both
    // the beginning and the end of a long text readable.
    m_doneText = new ElidedLabel{Qt::ElideMiddle};
    const QColor green = textColour(TextTone::green, palette());
    m_doneText->setColor(green);
    row->addWidget(symbolRow(QStringLiteral("checkmark.circle.fill"), green, m_doneText, page), 1);
    m_open = new QPushButton{qtext(l10n::text("result.open")), page};
    m_reveal = new QPushButton{qtext(l10n::text("result.revealFinder")), page};
    connect(m_open, &QPushButton::clicked, this, [this] {
        // The output is read at the time of the click, not when the page is built, when there may
        // be no file yet.
        if (m_model.outputURL()) {
            m_services.files->open(*m_model.outputURL());
        }
    });
    connect(m_reveal, &QPushButton::clicked, this, [this] {
        if (m_model.outputURL()) {
            m_services.files->reveal(*m_model.outputURL());
        }
    });
    row->addWidget(m_open);
    row->addWidget(m_reveal);
    return page;
}

QWidget* ResultPanel::makeFailedPage() {
    QWidget* page = pageWidget(this);
    auto* column = new QVBoxLayout{page};
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    column->addLayout(row);
    auto* icon = new SymbolView{QStringLiteral("exclamationmark.triangle.fill"), kSymbolSize, page};
    const QColor red = textColour(TextTone::red, palette());
    icon->setBrush(red);
    m_failedText = colouredLabel({}, red);
    m_failedText->setParent(page);
    m_failedText->setWordWrap(true);
    m_failedText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The wrapped message may take more height than its hint but not less, so a long one is not
    // squeezed.
    m_failedText->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    m_retry = new QPushButton{qtext(l10n::text("result.retry")), page};
    connect(m_retry, &QPushButton::clicked, this, [this] { m_model.analyze(); });
    m_back = new QPushButton{qtext(l10n::text("result.back")), page};
    connect(m_back, &QPushButton::clicked, this, [this] { m_model.dismissFailure(); });
    m_detailsButton = new QPushButton{qtext(l10n::text("result.details")), page};
    m_detailsButton->setCheckable(true);
    m_detailsButton->setFlat(true);
    m_detailsButton->setAccessibleDescription(qtext(l10n::text("result.details.help")));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(m_failedText, 1);
    row->addSpacing(8);
    row->addWidget(m_detailsButton, 0, Qt::AlignVCenter);
    row->addWidget(m_retry, 0, Qt::AlignVCenter);
    row->addWidget(m_back, 0, Qt::AlignVCenter);
    // The technical text, folded away until asked for.
    m_detailsText = colouredLabel({}, textColour(TextTone::secondary, palette()));
    m_detailsText->setParent(page);
    m_detailsText->setWordWrap(true);
    m_detailsText->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                           Qt::TextSelectableByKeyboard);
    m_detailsText->setFont(fonts::caption(m_detailsText->font()));
    m_detailsText->setAccessibleName(qtext(l10n::text("result.details")));
    m_detailsText->setVisible(false);
    column->addWidget(m_detailsText);
    // The button's checked state decides whether the details show, and its caption changes with
    // it. Anything that folds them should go through setChecked, as showFailed does, so that text
    // and caption stay together.
    connect(m_detailsButton, &QPushButton::toggled, this, [this](bool shown) {
        m_detailsText->setVisible(shown);
        m_detailsButton->setText(
            qtext(l10n::text(shown ? "result.details.hide" : "result.details")));
        // Folding the text in or out changes the height the panel wants, so the layout around it
        // has to measure again.
        updateGeometry();
    });
    return page;
}

void ResultPanel::showPhase() {
    const int index = static_cast<int>(m_model.phase());
    // A stacked layout is as tall as its tallest page; only the page shown counts here.
    for (int i = 0; i < m_pages->count(); ++i) {
        // A stacked layout leaves out the size hint of a page whose policy is Ignored, so this
        // must be set again on every page whenever the phase changes.
        m_pages->widget(i)->setSizePolicy(
            QSizePolicy::Preferred, i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    // The page is made current before it is filled, so that in showReady the percentage is already
    // on screen and counts instead of jumping.
    m_pages->setCurrentIndex(index);
    switch (m_model.phase()) {
    case Phase::idle:
        break;
    case Phase::analyzing:
        showAnalyzing();
        break;
    case Phase::ready:
        showReady();
        break;
    case Phase::encoding:
        showEncoding();
        break;
    case Phase::done:
        showDone();
        break;
    case Phase::failed:
        showFailed();
        break;
    }
    // The new page may want another height than the last one, so the surrounding layout is told to
    // ask again.
    updateGeometry();
}

void ResultPanel::showAnalyzing() {
    const bool indeterminate = analysisIndeterminate(m_model.analysisProgress());
    m_analysisSpinner->setVisible(indeterminate);
    m_analysisText->setVisible(indeterminate);
    m_analysisFiller->setVisible(indeterminate);
    m_analysisBar->setVisible(!indeterminate);
    // The bar is set even while hidden, so it has the right length when it replaces the spinner:
    // 0.01 still shows the spinner, 0.02 shows the bar at step 20 of 1000.
    setProgress(m_analysisBar, m_model.analysisProgress());
}

void ResultPanel::showReady() {
    const std::optional<Analysis>& analysis = m_model.analysis();
    const Summary summary = summaryKind(analysis);
    m_noPauses->setVisible(summary == Summary::noPauses);
    m_allKept->setVisible(summary == Summary::allKept);
    m_found->setVisible(summary == Summary::found);
    // Summary::found implies that there is an analysis, which makes the dereferences below valid.
    // With Summary::none all three summaries stay hidden.
    if (summary == Summary::found) {
        m_foundText->setText(foundText(*analysis));
        m_lengthsText->setText(lengthsText(*analysis));
    }
    const std::optional<int> hero = heroPercent(analysis);
    // Shown before the value is set, because setPercent animates only a visible label. Without a
    // percentage the label is hidden and keeps its old value, from which a later count starts.
    m_hero->setVisible(hero.has_value());
    if (hero) {
        m_hero->setPercent(*hero);
    }
    m_save->setText(saveButtonText(analysis));
    m_save->setEnabled(canSave(analysis));
    // Asked of the model separately from canSave, so exporting and saving can be enabled
    // independently.
    m_exportCuts->setEnabled(m_model.canExportCutList());
}

void ResultPanel::showEncoding() {
    m_savingText->setText(savingText(m_model.analysis()));
    // The bar draws no text of its own, so a screen reader gets the sentence above it, in the same
    // audio or video wording.
    m_savingBar->setAccessibleName(m_savingText->text());
    // Inside the class the member savingPercentText() hides the free function of that name, so the
    // ui:: is required. The same goes for doneText below.
    m_savingPercent->setText(ui::savingPercentText(m_model.progress()));
    setProgress(m_savingBar, m_model.progress());
}

void ResultPanel::showDone() {
    // The file and the analysis may be set or cleared by separate signals, so the page stays blank
    // until both are there; showPhase runs again on either change.
    const bool complete = m_model.outputURL() && m_model.analysis();
    // The label's parent is the row from symbolRow, so the check mark disappears together with the
    // text.
    for (QWidget* w : {static_cast<QWidget*>(m_doneText->parentWidget()),
                       static_cast<QWidget*>(m_open), static_cast<QWidget*>(m_reveal)}) {
        w->setVisible(complete);
    }
    if (complete) {
        m_doneText->setText(ui::doneText(*m_model.outputURL(), m_model.writtenSeconds()));
    }
}

void ResultPanel::showFailed() {
    const FailureWords words =
        failureWords(m_model.failure(), m_model.errorMessage(), m_model.analysis().has_value());
    m_failedText->setText(words.message);
    m_failedText->setAccessibleName(words.message);
    m_detailsText->setText(words.details);
    m_detailsButton->setVisible(!words.details.isEmpty());
    if (words.details.isEmpty()) {
        // Unchecking runs the toggled handler, which hides the text and restores the caption. When
        // the next failure does have details, the button keeps the state the user left it in.
        m_detailsButton->setChecked(false);
    }
    // The action has one value, so at most one of the two buttons shows: one analyzes again, the
    // other dismisses the failure.
    m_retry->setVisible(words.action == FailureAction::retry);
    m_back->setVisible(words.action == FailureAction::backToPauses);
}

// Proposes a name in the input's own folder, with the extension the analysis gives for the output,
// and hands the chosen path to the model. Without an input, an analysis or a chooser nothing
// happens.
void ResultPanel::saveAndTamble() {
    const std::optional<QString>& input = m_model.inputURL();
    const std::optional<Analysis>& analysis = m_model.analysis();
    if (!input || !analysis || !m_services.panels.chooseDestination) {
        return;
    }
    const QString extension = QString::fromStdString(analysis->outputExtension);
    const SaveRequest request{.directory = QFileInfo{*input}.absolutePath(),
                              .proposedName = AppModel::defaultOutputName(*input, extension),
                              .message = savePanelMessage(*analysis),
                              .extension = extension};
    const std::optional<QString> destination =
        m_services.panels.chooseDestination(window(), request);
    // No answer or an empty path starts nothing, and the panel stays on the ready page.
    if (destination && !destination->isEmpty()) {
        // The panel has already done this to what was typed; any other chooser is held to
        // the same rule.
        m_model.tamble(AppModel::destinationWithExtension(*destination, extension));
    }
}

void ResultPanel::exportCutList() {
    const std::optional<QString>& input = m_model.inputURL();
    const std::optional<Analysis>& analysis = m_model.analysis();
    // The model is asked again here, so the rule holds even if the button was not refreshed since
    // the last change.
    if (!input || !analysis || !m_model.canExportCutList() || !m_services.panels.chooseCutList) {
        return;
    }
    const QFileInfo info{*input};
    // The proposed name has no extension, as the format is still open: "talk.final.mp4" proposes
    // "talk.final". Video starts with fcp7xml and sound with audacity.
    const CutListRequest request{.directory = info.absolutePath(),
                                 .proposedName = info.completeBaseName(),
                                 .format = analysis->hasVideo ? CutListFormat::fcp7xml
                                                              : CutListFormat::audacity};
    if (const std::optional<CutListChoice> choice =
            m_services.panels.chooseCutList(window(), request)) {
        // Uses the format that came back with the choice, which may differ from the one proposed.
        m_model.exportCutList(choice->path, choice->format);
    }
}

QWidget* ResultPanel::currentPage() const {
    return m_pages->currentWidget();
}

// Takes the phase's numeric value; an index without a page gives a null pointer.
QWidget* ResultPanel::page(int phase) const {
    return m_pages->widget(phase);
}

// Gives the percentage being counted to, not the digits painted at the moment. isVisibleTo leaves
// the panel's own visibility out, so this works before the window is shown, and it is empty while
// another page is current.
QString ResultPanel::heroTarget() const {
    return m_hero->isVisibleTo(this) ? heroText(m_hero->target()) : QString{};
}

QString ResultPanel::summaryText() const {
    if (m_noPauses->isVisibleTo(this)) {
        // m_noPauses is the whole row, not its label, so the text is looked up again under the key
        // the row was built with. The same holds for m_allKept.
        return qtext(l10n::text("result.noPauses"));
    }
    if (m_allKept->isVisibleTo(this)) {
        return qtext(l10n::text("result.allKept"));
    }
    if (m_found->isVisibleTo(this)) {
        return m_foundText->text() + u'\n' + m_lengthsText->text();
    }
    return {};
}

// Neither this nor savingPercentText checks visibility, so after saving ends they still give the
// text last set.
QString ResultPanel::savingLabelText() const {
    return m_savingText->text();
}

QString ResultPanel::savingPercentText() const {
    return m_savingPercent->text();
}

QString ResultPanel::doneText() const {
    return m_doneText->isVisibleTo(this) ? m_doneText->text() : QString{};
}

QString ResultPanel::failedText() const {
    return m_failedText->text();
}

// Both parts are checked, so on any other page, where the two are hidden, the answer is false.
bool ResultPanel::analysisIndicatorIndeterminate() const {
    return m_analysisSpinner->isVisibleTo(this) && !m_analysisBar->isVisibleTo(this);
}

} // namespace sorvane::ui
