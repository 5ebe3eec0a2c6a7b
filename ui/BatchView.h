#pragma once
// The batch window, shown in place of the single-file screens while the batch list holds
// files: the header with the clear button (hidden while a run goes on), the summary, the
// scrolling list of rows, the three-preset picker (locked while running) and the run
// button that turns into a stop button during a run. It draws the shared BatchModel on
// every announced change and calls its operations; rows of an unchanged list change in
// place. GUI thread only.

#include "batch/BatchItem.h"

#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace sorvane {
class BatchModel;
class FileManager;
} // namespace sorvane

namespace sorvane::ui {

class BatchRow;
class BrandButton;
class SegmentedPicker;

class BatchView : public QWidget {
    Q_OBJECT
public:
    BatchView(BatchModel& batch, std::shared_ptr<FileManager> files, QWidget* parent = nullptr);

    [[nodiscard]] QPushButton* clearButton() const { return m_clear; }
    [[nodiscard]] QLabel* summaryLabel() const { return m_summary; }
    [[nodiscard]] SegmentedPicker* presetPicker() const { return m_presets; }
    [[nodiscard]] SegmentedPicker* pausePicker() const { return m_pauses; }
    [[nodiscard]] BrandButton* runButton() const { return m_run; }
    [[nodiscard]] QPushButton* stopButton() const { return m_stop; }
    [[nodiscard]] QScrollArea* list() const { return m_scroll; }
    [[nodiscard]] const std::vector<BatchRow*>& rows() const { return m_rows; }
    // Whether the run button is the one on screen (what Return starts).
    [[nodiscard]] bool showsRunButton() const;

private:
    void showItems();
    void showRunning();
    void showSensitivity();

    BatchModel& m_batch;
    std::shared_ptr<FileManager> m_files;
    QPushButton* m_clear;
    QLabel* m_summary;
    QScrollArea* m_scroll;
    QWidget* m_listContent;
    QVBoxLayout* m_listLayout;
    std::vector<BatchRow*> m_rows;
    SegmentedPicker* m_presets;
    SegmentedPicker* m_pauses{nullptr};
    BrandButton* m_run;
    QPushButton* m_stop;
};

} // namespace sorvane::ui
