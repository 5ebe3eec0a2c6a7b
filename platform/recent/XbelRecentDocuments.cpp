/*
 * Adds a file to the desktop's recently used list, or refreshes the entry it already has, by
 * rewriting the XML as a whole. noteNewRecentDocument() fixes the path on the caller's thread and
 * leaves the rest to a one-thread queue, so the updates of one object run one after another. Each
 * task reads the list, passes it through noteInXbel(), which touches no files, and saves the
 * result. When the list cannot be read or understood, the task ends and leaves it as it was. The
 * write helpers nest like the XML: bookmark, info, metadata, then MIME type and applications.
 */
#include "platform/recent/XbelRecentDocuments.h"

#include "platform/queue/WorkQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace sorvane {

namespace {

const QString kBookmarkNs =
    QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
const QString kMimeNs = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
// Marks the metadata block that noteInXbel() may edit; a block with another owner is copied as it
// stands.
const QString kOwner = QStringLiteral("http://freedesktop.org");
const QString kAppName = QStringLiteral("Sorvane");
// Written again each time a file is noted, so a Sorvane entry that holds a different command takes
// on this one.
const QString kAppExec = QStringLiteral("sorvane --open %f");

QString stamp(const QDateTime& now) {
    return now.toUTC().toString(Qt::ISODateWithMs);
}

// Two hrefs name the same document when they decode to the same local file, whatever
// escaping the program that wrote the entry chose.
bool sameDocument(QStringView href, const QString& uri) {
    // Decoded paths are compared, so a%2Db and a-b match. A bookmark without an href gives an
    // empty URL, which is not a local file and matches no file URI.
    const QUrl a{href.toString()};
    const QUrl b{uri};
    if (a.isLocalFile() && b.isLocalFile()) {
        return a.toLocalFile() == b.toLocalFile();
    }
    return a == b;
}

// Both callers add a first use and pass 1. A repeated use does not come through here: noteInXbel()
// rewrites the existing element to keep its other attributes.
void writeApplication(QXmlStreamWriter& w, const RecentEntry& entry, int count) {
    w.writeEmptyElement(kBookmarkNs, QStringLiteral("application"));
    w.writeAttribute(QStringLiteral("name"), kAppName);
    w.writeAttribute(QStringLiteral("exec"), kAppExec);
    w.writeAttribute(QStringLiteral("modified"), stamp(entry.now));
    w.writeAttribute(QStringLiteral("count"), QString::number(count));
}

void writeApplications(QXmlStreamWriter& w, const RecentEntry& entry) {
    w.writeStartElement(kBookmarkNs, QStringLiteral("applications"));
    writeApplication(w, entry, 1);
    w.writeEndElement();
}

void writeMimeType(QXmlStreamWriter& w, const RecentEntry& entry) {
    w.writeEmptyElement(kMimeNs, QStringLiteral("mime-type"));
    w.writeAttribute(QStringLiteral("type"), entry.mimeType);
}

void writeMetadata(QXmlStreamWriter& w, const RecentEntry& entry) {
    w.writeStartElement(QStringLiteral("metadata"));
    w.writeAttribute(QStringLiteral("owner"), kOwner);
    writeMimeType(w, entry);
    writeApplications(w, entry);
    w.writeEndElement();
}

void writeInfo(QXmlStreamWriter& w, const RecentEntry& entry) {
    w.writeStartElement(QStringLiteral("info"));
    writeMetadata(w, entry);
    w.writeEndElement();
}

void writeBookmark(QXmlStreamWriter& w, const RecentEntry& entry) {
    w.writeStartElement(QStringLiteral("bookmark"));
    w.writeAttribute(QStringLiteral("href"), entry.uri);
    w.writeAttribute(QStringLiteral("added"), stamp(entry.now));
    w.writeAttribute(QStringLiteral("modified"), stamp(entry.now));
    w.writeAttribute(QStringLiteral("visited"), stamp(entry.now));
    writeInfo(w, entry);
    w.writeEndElement();
}

QByteArray freshDocument(const RecentEntry& entry) {
    QByteArray out;
    QXmlStreamWriter w{&out};
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("xbel"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    // Both namespaces are declared on the root before any bookmark is written, so the elements
    // below use these prefixes instead of ones the writer makes up.
    w.writeNamespace(kBookmarkNs, QStringLiteral("bookmark"));
    w.writeNamespace(kMimeNs, QStringLiteral("mime"));
    writeBookmark(w, entry);
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Copies a start element, replacing or adding the attributes in `changes`.
void writeStartWith(QXmlStreamWriter& w, const QXmlStreamReader& r,
                    const QList<QPair<QString, QString>>& changes) {
    w.writeStartElement(r.namespaceUri().toString(), r.name().toString());
    // The reader reports namespace declarations apart from the attributes, so they need a copy of
    // their own; without it prefixes declared on this element would be lost.
    for (const auto& decl : r.namespaceDeclarations()) {
        w.writeNamespace(decl.namespaceUri().toString(), decl.prefix().toString());
    }
    QXmlStreamAttributes attributes = r.attributes();
    for (const auto& [name, value] : changes) {
        bool replaced = false;
        for (QXmlStreamAttribute& attribute : attributes) {
            // Only attributes without a namespace are replaced; one with the same local name under
            // another program's prefix stays.
            if (attribute.namespaceUri().isEmpty() && attribute.name() == name) {
                attribute = QXmlStreamAttribute{name, value};
                replaced = true;
            }
        }
        if (!replaced) {
            attributes.append(name, value);
        }
    }
    w.writeAttributes(attributes);
}

// Where the copy stands inside the bookmark of the noted document.
struct OwnEntry {
    // Depths count the root as 1, so a usual entry has bookmark 2, info 3, metadata 4,
    // applications 5 and application 6.
    int depth{0}; // depth of its <bookmark>; 0 outside it
    int metadataDepth{0};
    // Set when Sorvane's element is updated or added; it keeps the closing tags further out from
    // adding a second one.
    bool applicationWritten{false};
    bool mimeSeen{false};
};

} // namespace

// Copies the list token by token and changes only what concerns the noted document, so elements it
// does not know survive. Auto-formatting stays off while copying, since the white space of the
// input is copied too. Returns nothing if the input is malformed or has another root, so a
// half-made copy never reaches the caller.
std::optional<QByteArray> noteInXbel(const QByteArray& existing, const RecentEntry& entry) {
    if (existing.trimmed().isEmpty()) {
        return freshDocument(entry);
    }
    QXmlStreamReader r{existing};
    QByteArray out;
    QXmlStreamWriter w{&out};
    int depth = 0;
    bool sawRoot = false;
    bool found = false;
    OwnEntry own;
    QString indent; // the white space just copied, if the last token was only that
    const QString now = stamp(entry.now);

    while (!r.atEnd()) {
        const QXmlStreamReader::TokenType token = r.readNext();
        if (r.hasError()) {
            return std::nullopt;
        }
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 1) {
                if (r.name() != u"xbel" || !r.namespaceUri().isEmpty()) {
                    return std::nullopt;
                }
                sawRoot = true;
                w.writeCurrentToken(r);
            } else if (depth == 2 && !found && r.name() == u"bookmark" &&
                       sameDocument(r.attributes().value(QLatin1String{"href"}), entry.uri)) {
                // Only the first match directly under the root is refreshed; later duplicates are
                // copied unchanged. The href keeps the spelling it had, and an existing "added"
                // time is kept.
                found = true;
                own = OwnEntry{.depth = depth};
                QList<QPair<QString, QString>> changes{{QStringLiteral("modified"), now},
                                                       {QStringLiteral("visited"), now}};
                if (!r.attributes().hasAttribute(QStringLiteral("added"))) {
                    changes.append({QStringLiteral("added"), now});
                }
                writeStartWith(w, r, changes);
            } else if (own.depth > 0 && r.name() == u"metadata" &&
                       r.attributes().value(QLatin1String{"owner"}) == kOwner &&
                       own.metadataDepth == 0) {
                own.metadataDepth = depth;
                w.writeCurrentToken(r);
            } else if (own.metadataDepth > 0 && r.namespaceUri() == kMimeNs &&
                       r.name() == u"mime-type") {
                own.mimeSeen = true;
                w.writeCurrentToken(r);
            } else if (own.metadataDepth > 0 && r.namespaceUri() == kBookmarkNs &&
                       r.name() == u"application" &&
                       r.attributes().value(QLatin1String{"name"}) == kAppName &&
                       !own.applicationWritten) {
                own.applicationWritten = true;
                // A count of 4 becomes 5. A missing or unreadable count parses as 0 and becomes 1,
                // and a negative one is raised to 1.
                const int count = r.attributes().value(QLatin1String{"count"}).toInt() + 1;
                writeStartWith(w, r,
                               {{QStringLiteral("exec"), kAppExec},
                                {QStringLiteral("modified"), now},
                                {QStringLiteral("count"), QString::number(std::max(count, 1))}});
            } else {
                w.writeCurrentToken(r);
            }
            indent.clear();
            continue;
        }
        if (token == QXmlStreamReader::EndElement) {
            // Closing tags arrive from the inside out, so the tests below find the innermost
            // container the entry has and create just the levels missing within it.
            if (own.depth > 0 && !own.applicationWritten) {
                // Sorvane is not listed yet: add it at the first place that can hold it.
                if (own.metadataDepth > 0 && r.namespaceUri() == kBookmarkNs &&
                    r.name() == u"applications") {
                    // One step deeper than the closing tag, which keeps its own indent.
                    w.writeCharacters(QStringLiteral("  "));
                    // With the closing tag on a new line after 8 spaces, those 8 are already
                    // copied and the 2 above make 10 for the new element; writing the indent again
                    // puts the closing tag back at 8.
                    writeApplication(w, entry, 1);
                    w.writeCharacters(indent);
                    own.applicationWritten = true;
                } else if (depth == own.metadataDepth) {
                    // The metadata has no applications element, so a whole one is added, with a
                    // MIME type only if none was copied.
                    if (!own.mimeSeen) {
                        writeMimeType(w, entry);
                    }
                    writeApplications(w, entry);
                    own.applicationWritten = true;
                } else if (depth == own.depth + 1 && r.name() == u"info" &&
                           own.metadataDepth == 0) {
                    writeMetadata(w, entry);
                    own.applicationWritten = true;
                } else if (depth == own.depth) {
                    // Reached when the bookmark has no info element at all, for example when it
                    // holds just a title.
                    writeInfo(w, entry);
                    own.applicationWritten = true;
                }
            }
            // The depth is at least 1 at a closing tag, so the 0 that stands for "outside" cannot
            // match here or below.
            if (depth == own.metadataDepth) {
                own.metadataDepth = 0;
            }
            if (depth == own.depth) {
                own = OwnEntry{};
            }
            if (depth == 1 && !found) {
                // Laid out like the entries around it: indented by auto-formatting, which
                // only affects what is written while it is on.
                w.writeCharacters(QStringLiteral("  "));
                w.setAutoFormatting(true);
                w.setAutoFormattingIndent(2);
                writeBookmark(w, entry);
                // Off again before the root's closing tag, which is copied with the line break
                // written next.
                w.setAutoFormatting(false);
                w.writeCharacters(QStringLiteral("\n"));
            }
            w.writeCurrentToken(r);
            // Lowered last, because the tests above need the depth of the element being closed.
            --depth;
            indent.clear();
            continue;
        }
        w.writeCurrentToken(r);
        // Kept only until the next token, so at a closing tag it holds exactly the white space in
        // front of that tag, or nothing.
        indent = token == QXmlStreamReader::Characters && r.isWhitespace() ? r.text().toString()
                                                                           : QString{};
        if (token == QXmlStreamReader::StartDocument) {
            w.writeCharacters(QStringLiteral("\n"));
        }
    }
    if (r.hasError() || !sawRoot) {
        return std::nullopt;
    }
    return out;
}

XbelRecentDocuments::XbelRecentDocuments() : XbelRecentDocuments{defaultLocation()} {}

XbelRecentDocuments::XbelRecentDocuments(const QString& xbelPath)
    : m_xbelPath{xbelPath}, m_queue{std::make_unique<WorkQueue>("recent")} {}

// The queue's own destructor drops tasks that have not started, so they must be drained before the
// members go. This blocks until the last one has run.
XbelRecentDocuments::~XbelRecentDocuments() {
    // A file noted just before quitting still reaches the list.
    m_queue->drain();
}

QString XbelRecentDocuments::defaultLocation() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // The variable counts only as an absolute path; unset, empty or relative, it gives way to
    // .local/share in the home directory.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.local/share");
    }
    return base + QStringLiteral("/recently-used.xbel");
}

void XbelRecentDocuments::noteNewRecentDocument(const QString& path) {
    // Resolved before posting, since a relative path depends on the working directory, which may
    // have changed by the time the task runs.
    const QString absolute = QFileInfo{path}.absoluteFilePath();
    // The task captures copies and not the object. Finding the MIME type may mean reading the
    // file, which also happens on the worker.
    m_queue->post([xbel = m_xbelPath, absolute] {
        const RecentEntry entry{
            .uri = QString::fromUtf8(QUrl::fromLocalFile(absolute).toEncoded()),
            .mimeType = QMimeDatabase{}.mimeTypeForFile(absolute).name(),
            .now = QDateTime::currentDateTimeUtc(),
        };
        QByteArray existing;
        const QFileInfo info{xbel};
        // A dangling symbolic link does not exist but is still a link; it then fails the isFile()
        // test and is left alone. Only when there is nothing at the path does the list start
        // empty.
        if (info.exists() || info.isSymLink()) {
            if (!info.isFile() || info.size() > kLargestList) {
                return;
            }
            QFile file{xbel};
            if (!file.open(QIODevice::ReadOnly)) {
                return; // unreadable: better no entry than a list that loses the others
            }
            // Asking for one byte more than the limit tells a list of exactly that size, which is
            // accepted, from a longer one, which would be cut off.
            existing = file.read(kLargestList + 1);
            if (existing.size() > kLargestList) {
                return; // grew while it was looked at
            }
        }
        const std::optional<QByteArray> updated = noteInXbel(existing, entry);
        if (!updated) {
            return;
        }
        // The directory may be missing on a new account. If it cannot be made, opening the file
        // below fails and the task ends.
        QDir{}.mkpath(QFileInfo{xbel}.absolutePath());
        QSaveFile save{xbel};
        if (!save.open(QIODevice::WriteOnly)) {
            return;
        }
        // The bytes go to a temporary file that commit() renames over the list. After a failed
        // write commit() discards it, so the old list stays whole.
        save.write(*updated);
        save.commit();
    });
}

// Returns once the posted tasks have run, whether they saved the list or gave up; it does not tell
// which.
void XbelRecentDocuments::waitUntilWritten() {
    m_queue->drain();
}

} // namespace sorvane
