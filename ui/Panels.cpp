/*
 * Runs the modal file panels and the batch question, and turns each answer into a plain value:
 * paths, one path, a path with a format, or a choice. desktopWindowServices puts these functions
 * into the Panels slots, which is how the views reach them. A panel builds its dialog on the stack
 * and blocks in exec(), and the file choosers answer nullopt when the user cancels or nothing is
 * selected. The filter and naming rules are separate functions without a dialog, so they can be
 * called on their own.
 */
#include "ui/Panels.h"

#include "model/Localization.h"
#include "ui/Text.h"
#include "workflow/AppModel.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QSet>

#include <algorithm>

namespace sorvane::ui {

namespace {

// QFileDialog chooses either files or folders. This one takes whatever is selected when
// the user confirms, files and folders alike, while a double click still opens a folder
// to look inside it.
class RecordingDialog final : public QFileDialog {
public:
    explicit RecordingDialog(QWidget* parent) : QFileDialog{parent} {
        // A native dialog would not run the accept() below, and folders could then not be chosen
        // together with files.
        setOption(QFileDialog::DontUseNativeDialog);
        setAcceptMode(QFileDialog::AcceptOpen);
        setFileMode(QFileDialog::ExistingFiles);
        setNameFilters(recordingFilters());
        setWindowTitle(qtext(l10n::text("panel.open.message")));
    }

    [[nodiscard]] const QStringList& chosen() const { return m_chosen; }

    // An empty selection leaves the dialog open. A path that does not exist goes to QFileDialog,
    // and only a selection that exists in full is stored and closes the dialog.
    void accept() override {
        const QStringList selection = selectedFiles();
        if (selection.isEmpty()) {
            return;
        }
        const bool allExist = std::all_of(selection.begin(), selection.end(),
                                          [](const QString& p) { return QFileInfo::exists(p); });
        if (!allExist) {
            // The dialog's own handling explains a mistyped name.
            QFileDialog::accept();
            return;
        }
        // Stored before the dialog closes, so that chosen() is filled when exec() returns.
        m_chosen = selection;
        // Past QFileDialog's own accept(), which would treat the selection again.
        QDialog::accept(); // NOLINT(bugprone-parent-virtual-call)
    }

private:
    QStringList m_chosen;
};

std::optional<QStringList> chooseRecordings(QWidget* parent) {
    RecordingDialog dialog{parent};
    // chosen() is still empty if QFileDialog's own accept() closed the dialog; that counts as
    // cancelled too.
    if (dialog.exec() != QDialog::Accepted || dialog.chosen().isEmpty()) {
        return std::nullopt;
    }
    return dialog.chosen();
}

// The save panel puts the output's extension on the typed name before it checks for a
// file to replace, so that the question it asks is about the file that will be written.
class DestinationDialog final : public QFileDialog {
public:
    DestinationDialog(QWidget* parent, const SaveRequest& request)
        : QFileDialog{parent, request.message, request.directory}, m_extension{request.extension} {
        // The dialog's own accept() must run for the check: not a native one.
        setOption(QFileDialog::DontUseNativeDialog);
    }

    void accept() override {
        const QStringList selection = selectedFiles();
        // A folder keeps its name, so that QFileDialog opens it instead of treating it as a file
        // to write.
        if (!selection.isEmpty() && !QFileInfo{selection.constFirst()}.isDir()) {
            const QString path =
                AppModel::destinationWithExtension(selection.constFirst(), m_extension);
            if (path != selection.constFirst()) {
                // This rewrites the name field, which QFileDialog::accept() reads again below for
                // its question about replacing a file.
                selectFile(path);
            }
        }
        QFileDialog::accept();
    }

private:
    QString m_extension;
};

std::optional<QString> chooseDestination(QWidget* parent, const SaveRequest& request) {
    DestinationDialog dialog{parent, request};
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = destinationFilters(request.extension);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
    }
    // selectedFiles() adds this suffix to a name without a dot: with "mp4", "talk" comes back as
    // "talk.mp4". Names that already have a dot are left to DestinationDialog::accept().
    dialog.setDefaultSuffix(request.extension);
    dialog.selectFile(request.proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

QString extensionOf(CutListFormat format) {
    const std::string_view extension = formatExtension(format);
    // A string_view need not end in a null character, so its length is passed along.
    return QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size()));
}

std::optional<CutListChoice> chooseCutList(QWidget* parent, const CutListRequest& request) {
    QFileDialog dialog{parent, qtext(l10n::text("panel.cuts.message")), request.directory};
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Filled in the order of allCutListFormats, because the position of the chosen filter is
    // turned back into a format after the dialog closes.
    QStringList filters;
    for (const CutListFormat format : allCutListFormats) {
        filters.append(cutListFilter(format));
    }
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(cutListFilter(request.format));
    dialog.selectFile(request.proposedName + u'.' + extensionOf(request.format));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    // indexOf gives -1 when the dialog reports a filter that is not in the list; the requested
    // format then stands in.
    const qsizetype filter = filters.indexOf(dialog.selectedNameFilter());
    const CutListFormat filtered =
        filter >= 0 ? allCutListFormats.at(static_cast<std::size_t>(filter)) : request.format;
    return cutListChoice(dialog.selectedFiles().constFirst(), filtered);
}

} // namespace

QString cutListFilter(CutListFormat format) {
    // There is no default case, so a compiler can warn when a new format has no text. The empty
    // string after the switch is for a value outside the enum.
    switch (format) {
    case CutListFormat::json:
        return qtext(l10n::text("panel.cuts.json"));
    case CutListFormat::edl:
        return qtext(l10n::text("panel.cuts.edl"));
    case CutListFormat::fcp7xml:
        return qtext(l10n::text("panel.cuts.fcp7xml"));
    case CutListFormat::fcpxml:
        return qtext(l10n::text("panel.cuts.fcpxml"));
    case CutListFormat::mlt:
        return qtext(l10n::text("panel.cuts.mlt"));
    case CutListFormat::audacity:
        return qtext(l10n::text("panel.cuts.audacity"));
    }
    return {};
}

// An extension that names a format wins over the chosen filter. Any other ending stays part of the
// name: if "v2" names no format, "talk.v2" becomes "talk.v2." plus the filter's extension.
CutListChoice cutListChoice(const QString& path, CutListFormat filtered) {
    if (const std::optional<CutListFormat> named = cutListFormatForPath(path.toStdString())) {
        return {.path = path, .format = *named};
    }
    return {.path = path + u'.' + extensionOf(filtered), .format = filtered};
}

BatchChoice askClearBatch(QWidget* parent, const QString& file) {
    QMessageBox box{parent};
    box.setIcon(QMessageBox::Question);
    box.setText(QString::fromStdString(l10n::text("intake.clearBatch.title")));
    box.setInformativeText(QString::fromStdString(
        l10n::format("intake.clearBatch.message", QFileInfo{file}.fileName().toStdString())));
    QPushButton* clear = box.addButton(
        QString::fromStdString(l10n::text("intake.clearBatch.clear")), QMessageBox::AcceptRole);
    box.addButton(QString::fromStdString(l10n::text("intake.clearBatch.keep")),
                  QMessageBox::RejectRole);
    // Return therefore clears the list and opens the file.
    box.setDefaultButton(clear);
    box.exec();
    // Compared by button, not by exec()'s result: Escape or closing the box is not a click on
    // clear, so the list is kept.
    return box.clickedButton() == clear ? BatchChoice::clearAndOpen : BatchChoice::keepList;
}

WindowServices desktopWindowServices() {
    return {.panels = {.chooseRecordings = chooseRecordings,
                       .chooseDestination = chooseDestination,
                       .chooseCutList = chooseCutList,
                       .askClearBatch = askClearBatch},
            .files = makeDesktopFileManager()};
}

QStringList recordingFilters() {
    // Different types can share a pattern, and a pattern without letters is the same in both
    // cases; the set lets each through once. "*.mp3" gives "*.mp3" and "*.MP3".
    QSet<QString> seen;
    QStringList patterns;
    const QMimeDatabase db;
    for (const QMimeType& type : db.allMimeTypes()) {
        if (!type.name().startsWith(u"audio/") && !type.name().startsWith(u"video/")) {
            continue;
        }
        for (const QString& glob : type.globPatterns()) {
            // The file system is case-sensitive, recordings are often named in capitals.
            for (const QString& pattern : {glob.toLower(), glob.toUpper()}) {
                if (!seen.contains(pattern)) {
                    seen.insert(pattern);
                    patterns.append(pattern);
                }
            }
        }
    }
    // Sorting makes the text independent of the order in which the database returns its types.
    patterns.sort();
    return {qtext(l10n::format("panel.open.filter.media", patterns.join(u' ').toStdString())),
            qtext(l10n::format("panel.open.filter.all", std::string{"*"}))};
}

QStringList destinationFilters(const QString& extension) {
    if (extension.isEmpty()) {
        return {};
    }
    // MatchExtension looks at the name alone, so the made-up file "x" need not exist.
    const QMimeType type = QMimeDatabase{}.mimeTypeForFile(QStringLiteral("x.") + extension,
                                                           QMimeDatabase::MatchExtension);
    // For an unknown extension the database answers with its default type, which would describe
    // nothing useful. The empty list makes chooseDestination set no filter.
    if (!type.isValid() || type.isDefault()) {
        return {};
    }
    // The two-argument arg() fills both places at once, so a percent sign in the type's
    // description is not taken for a place marker.
    return {QStringLiteral("%1 (*.%2)").arg(type.comment(), extension)};
}

} // namespace sorvane::ui
