#pragma once
// Opening a written file with its default application and showing it in the file
// manager. The real adapter asks the freedesktop file manager over D-Bus
// (org.freedesktop.FileManager1.ShowItems) to show the file selected, and opens the
// containing folder when no file manager answers; tests use a fake. GUI thread.

#include <QString>

#include <memory>

namespace sorvane {

class FileManager {
public:
    virtual ~FileManager() = default;
    // Opens the file at `path` with the desktop's default application for it.
    virtual void open(const QString& path) = 0;
    // Shows the file manager with the file at `path` selected.
    virtual void reveal(const QString& path) = 0;
};

[[nodiscard]] std::shared_ptr<FileManager> makeDesktopFileManager();

} // namespace sorvane
