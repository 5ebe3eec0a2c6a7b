#pragma once
// The work screen, shown from the moment a file is loaded: the file header (a film or
// waveform symbol, the file name shortened in the middle, the duration once known, and
// the button that opens another file, disabled while saving), then the preview section,
// the settings panel and the result panel with dividers between them. It composes the
// sections and reads nothing but the header's fields from the model. GUI thread only.

#include "ui/Panels.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace sorvane {
class AppModel;
}

namespace sorvane::ui {

class ElidedLabel;
class PreviewSection;
class ResultPanel;
class SettingsPanel;
class SymbolView;

class FileHeader : public QWidget {
    Q_OBJECT
public:
    explicit FileHeader(AppModel& model, QWidget* parent = nullptr);

    [[nodiscard]] SymbolView* symbol() const { return m_symbol; }
    [[nodiscard]] ElidedLabel* name() const { return m_name; }
    [[nodiscard]] QLabel* duration() const { return m_duration; }
    [[nodiscard]] QPushButton* otherFileButton() const { return m_otherFile; }

signals:
    void pickRequested();

private:
    void showFile();

    AppModel& m_model;
    SymbolView* m_symbol;
    ElidedLabel* m_name;
    QLabel* m_duration;
    QPushButton* m_otherFile;
};

class WorkScreen : public QWidget {
    Q_OBJECT
public:
    WorkScreen(AppModel& model, const WindowServices& services, QWidget* parent = nullptr);

    [[nodiscard]] FileHeader* header() const { return m_header; }
    [[nodiscard]] PreviewSection* preview() const { return m_preview; }
    [[nodiscard]] SettingsPanel* settings() const { return m_settings; }
    [[nodiscard]] ResultPanel* result() const { return m_result; }

signals:
    void pickRequested();

private:
    FileHeader* m_header;
    PreviewSection* m_preview;
    SettingsPanel* m_settings;
    ResultPanel* m_result;
};

} // namespace sorvane::ui
