#pragma once
// The desktop's shared list of recently used files, the freedesktop recently-used.xbel
// under XDG_DATA_HOME (~/.local/share by default); the file location is injectable.
// Noting a file adds or refreshes its <bookmark> entry: href is the file URI; added,
// modified and visited are set; the MIME type comes from QMimeDatabase; Sorvane is listed
// as an application with "sorvane --open %f". Every other entry, and everything in
// the file Sorvane does not understand, is written back as it was read. A file that does
// not parse as XBEL, that is not a regular file (a pipe would block the reader, and with
// it quitting) or that is larger than kLargestList is left alone rather than replaced.
// The file is read and written on a worker of its own, never on the GUI thread, and
// replaced atomically (QSaveFile). Call from the GUI thread.

#include "platform/recent/RecentDocuments.h"

#include <QByteArray>
#include <QDateTime>

#include <memory>
#include <optional>

namespace sorvane {

class WorkQueue;

struct RecentEntry {
    QString uri;      // file:// URI of the document
    QString mimeType; // e.g. "audio/mpeg"
    QDateTime now;    // UTC
};

// The new contents of an XBEL file holding `existing` (empty: no file yet) once `entry`
// has been noted in it, or nothing when `existing` is not a well-formed XBEL document.
[[nodiscard]] std::optional<QByteArray> noteInXbel(const QByteArray& existing,
                                                   const RecentEntry& entry);

class XbelRecentDocuments final : public RecentDocuments {
public:
    // The user's list at its usual place.
    XbelRecentDocuments();
    explicit XbelRecentDocuments(const QString& xbelPath);
    ~XbelRecentDocuments() override;
    XbelRecentDocuments(const XbelRecentDocuments&) = delete;
    XbelRecentDocuments& operator=(const XbelRecentDocuments&) = delete;

    void noteNewRecentDocument(const QString& path) override;

    // Lists are read whole and written anew for every note; one this large is left alone.
    static constexpr qint64 kLargestList = qint64{16} << 20;

    [[nodiscard]] const QString& xbelPath() const { return m_xbelPath; }
    // Blocks until the files noted so far are written.
    void waitUntilWritten();

    // recently-used.xbel under XDG_DATA_HOME, or ~/.local/share when that is unset.
    [[nodiscard]] static QString defaultLocation();

private:
    QString m_xbelPath;
    std::unique_ptr<WorkQueue> m_queue;
};

} // namespace sorvane
