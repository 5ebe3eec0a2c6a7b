#pragma once
// The desktop application's scene: the two long-lived models, built over the host
// services, and the one window showing both. It routes files handed over by the system
// (a later launch, the file manager): a supported file is loaded while the batch list is
// idle and empty, anything else is ignored. Each time the window's content is shown it
// asks for notice permission, hands the launch batch folder to the batch list and, when
// a launch file was given, centres the window on the first screen. The launch paths come
// from the entry point; the model is handed the launch file to load. It also shows the
// About panel with the running savings total. GUI thread only.

#include "batch/BatchModel.h"
#include "platform/Services.h"
#include "platform/desktop/SingleInstance.h"
#include "ui/AboutDialog.h"
#include "ui/Panels.h"
#include "workflow/AppModel.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace sorvane::ui {

class MainWindow;

// The file and the batch folder the program was started with, local paths.
struct LaunchPaths {
    std::optional<QString> file{};
    std::optional<QString> batch{};
};

class AppScene : public QObject {
    Q_OBJECT
public:
    AppScene(Services services, WindowServices windowServices, LaunchPaths launch = {},
             QObject* parent = nullptr);
    ~AppScene() override;

    [[nodiscard]] AppModel& model() { return m_model; }
    [[nodiscard]] BatchModel& batch() { return m_batch; }
    [[nodiscard]] MainWindow& window() { return *m_window; }

    void show();
    // A file the system hands to the application.
    void openFromSystem(const QString& path);
    // What a later launch handed over: its files, then its batch path.
    void takeHandover(const Handover& handover);
    void showAbout();
    // The About panel while it is open; null otherwise.
    [[nodiscard]] AboutDialog* about() const { return m_about; }

private:
    void contentShown();
    void centreWindow();
    void windowFitted();

    Services m_services;
    LaunchPaths m_launch;
    AppModel m_model;
    BatchModel m_batch;
    std::unique_ptr<MainWindow> m_window;
    QPointer<AboutDialog> m_about;
    // Set until the window has been fitted with the launch file loaded.
    bool m_centreWhenLoaded{false};
};

} // namespace sorvane::ui
