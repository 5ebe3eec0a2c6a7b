#pragma once
// The result panel, the last section of the work screen. It shows where the single-file
// workflow stands and the actions that make sense there: cancel an analysis; in the
// ready phase the summary, the removed share as a large gradient percentage that counts
// to its new value, and the save button; saving with its progress and cancel; the written
// file with open and reveal; a failure with retry. Every phase but idle keeps a minimum
// height of 44 so the window does not jump. It reads the model on every announced change
// and keeps no state beyond the percentage on screen. GUI thread only.

#include "ui/Panels.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedLayout;
class QVariantAnimation;

namespace sorvane {
class AppModel;
}

namespace sorvane::ui {

class BrandButton;
class ElidedLabel;
class HeroPercent;
class Spinner;

class ResultPanel : public QWidget {
    Q_OBJECT
public:
    ResultPanel(AppModel& model, const WindowServices& services, QWidget* parent = nullptr);

    // The save action: asks for a destination (proposed name in the input's folder) and
    // starts saving there. Nothing without a file and an analysis, or when cancelled.
    void saveAndTamble();
    // The cut list action: asks for a destination and format (the input's folder, its
    // name; a video proposes Final Cut Pro 7 XML, a sound Audacity labels) and writes it.
    void exportCutList();

    // What the panel shows, for tests and the state renderer.
    [[nodiscard]] QWidget* currentPage() const;
    [[nodiscard]] QWidget* page(int phase) const;
    [[nodiscard]] BrandButton* saveButton() const { return m_save; }
    [[nodiscard]] QPushButton* exportCutListButton() const { return m_exportCuts; }
    [[nodiscard]] QPushButton* analysisCancelButton() const { return m_cancelAnalysis; }
    [[nodiscard]] QPushButton* savingCancelButton() const { return m_cancelSaving; }
    [[nodiscard]] QPushButton* openButton() const { return m_open; }
    [[nodiscard]] QPushButton* revealButton() const { return m_reveal; }
    [[nodiscard]] QPushButton* retryButton() const { return m_retry; }
    [[nodiscard]] QPushButton* backButton() const { return m_back; }
    [[nodiscard]] QPushButton* detailsButton() const { return m_detailsButton; }
    [[nodiscard]] QLabel* detailsText() const { return m_detailsText; }
    // The percentage the hero shows once its counting has finished; empty when hidden.
    [[nodiscard]] QString heroTarget() const;
    [[nodiscard]] QString summaryText() const;
    [[nodiscard]] QString savingLabelText() const;
    [[nodiscard]] QString savingPercentText() const;
    [[nodiscard]] QString doneText() const;
    [[nodiscard]] QString failedText() const;
    [[nodiscard]] bool analysisIndicatorIndeterminate() const;

private:
    [[nodiscard]] QWidget* makeAnalyzingPage();
    [[nodiscard]] QWidget* makeReadyPage();
    [[nodiscard]] QWidget* makeEncodingPage();
    [[nodiscard]] QWidget* makeDonePage();
    [[nodiscard]] QWidget* makeFailedPage();
    void showPhase();
    void showAnalyzing();
    void showReady();
    void showEncoding();
    void showDone();
    void showFailed();

    AppModel& m_model;
    WindowServices m_services;
    QStackedLayout* m_pages;

    Spinner* m_analysisSpinner{nullptr};
    QLabel* m_analysisText{nullptr};
    QWidget* m_analysisFiller{nullptr};
    QProgressBar* m_analysisBar{nullptr};
    QPushButton* m_cancelAnalysis{nullptr};

    QWidget* m_noPauses{nullptr};
    QWidget* m_allKept{nullptr};
    QWidget* m_found{nullptr};
    QLabel* m_foundText{nullptr};
    QLabel* m_lengthsText{nullptr};
    HeroPercent* m_hero{nullptr};
    BrandButton* m_save{nullptr};
    QPushButton* m_exportCuts{nullptr};

    QLabel* m_savingText{nullptr};
    QLabel* m_savingPercent{nullptr};
    QProgressBar* m_savingBar{nullptr};
    QPushButton* m_cancelSaving{nullptr};

    ElidedLabel* m_doneText{nullptr};
    QPushButton* m_open{nullptr};
    QPushButton* m_reveal{nullptr};

    QLabel* m_failedText{nullptr};
    QPushButton* m_retry{nullptr};
    QPushButton* m_back{nullptr};
    QPushButton* m_detailsButton{nullptr};
    QLabel* m_detailsText{nullptr};
};

} // namespace sorvane::ui
