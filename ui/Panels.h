#pragma once
// The window's modal file panels and the desktop services the views call, handed to the
// views so tests can answer a panel without showing one and record what would have been
// opened or revealed. The real open panel is a non-native QFileDialog in which several
// files and folders can be chosen together; the real save panel proposes a name and a
// folder and adds the output's extension. GUI thread only.

#include "model/CutListFormat.h"
#include "platform/desktop/FileManager.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace sorvane::ui {

// What the save panel is opened with.
struct SaveRequest {
    QString directory;    // the input's folder
    QString proposedName; // defaultOutputName of the input
    QString message;      // "panel.save.video" or "panel.save.audio"
    QString extension;    // the output's extension, without the dot

    friend bool operator==(const SaveRequest&, const SaveRequest&) = default;
};

// What the cut list panel proposes: the input's folder, a name and the format chosen first.
struct CutListRequest {
    QString directory;
    QString proposedName; // without extension
    CutListFormat format{CutListFormat::json};
};

struct CutListChoice {
    QString path;
    CutListFormat format{CutListFormat::json};
};

// What the window asks before a single file replaces the batch list on screen.
enum class BatchChoice { clearAndOpen, keepList };

struct Panels {
    // The chosen files and folders in the panel's order; nothing when cancelled.
    std::function<std::optional<QStringList>(QWidget* parent)> chooseRecordings;
    // The chosen destination; nothing when cancelled.
    std::function<std::optional<QString>(QWidget* parent, const SaveRequest& request)>
        chooseDestination;
    // Where the cut list goes and in which format (the name's extension, else the chosen
    // filter's, which is then added to the name); nothing when cancelled.
    std::function<std::optional<CutListChoice>(QWidget* parent, const CutListRequest& request)>
        chooseCutList;
    // Whether to clear the batch list shown to open one file; a closed question keeps it.
    std::function<BatchChoice(QWidget* parent, const QString& file)> askClearBatch;
};

struct WindowServices {
    Panels panels;
    std::shared_ptr<FileManager> files;
};

// The desktop's panels and file manager.
[[nodiscard]] WindowServices desktopWindowServices();

// The open panel's name filters: every audio and video type the system knows (in either
// case), then all files.
[[nodiscard]] QStringList recordingFilters();

// The save panel's filter for `extension`: the system's type for it, or none (any name)
// when the system has no type for the extension.
[[nodiscard]] QStringList destinationFilters(const QString& extension);

// The cut list panel's filter for `format` ("panel.cuts.<name>").
[[nodiscard]] QString cutListFilter(CutListFormat format);
// The format and the name a cut list is written under: the name's own extension when it
// names a format, otherwise `filtered` with its extension added.
[[nodiscard]] CutListChoice cutListChoice(const QString& path, CutListFormat filtered);

} // namespace sorvane::ui
