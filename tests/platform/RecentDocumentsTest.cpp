// The recently-used.xbel list: a new list, other programs' entries kept as they were, a
// repeated note refreshing Sorvane's entry, and malformed files left alone.
#include "platform/recent/XbelRecentDocuments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane {
namespace {

// Fixed times in UTC, so the stamps written to the list can be compared as exact strings. kLater
// is an hour on, at 11:00.
const QDateTime kFirst =
    QDateTime::fromString(QStringLiteral("2026-03-01T10:00:00.000Z"), Qt::ISODateWithMs);
const QDateTime kLater = kFirst.addSecs(3600);

// The address is percent-encoded, while kOtherPrograms spells the same file with a raw space. That
// difference is what the test of an existing entry turns on.
RecentEntry entryAt(const QDateTime& now) {
    return {.uri = QStringLiteral("file:///rec/my%20talk.m4a"),
            .mimeType = QStringLiteral("audio/mp4"),
            .now = now};
}

// A readable dump of every token of the bookmarks whose href is not `skipHref`, for
// comparing what other programs wrote before and after a change.
QStringList tokensExcept(const QByteArray& xml, const QString& skipHref) {
    QXmlStreamReader r{xml};
    QStringList tokens;
    // Depth of the bookmark being left out, or 0 while none is.
    int skipDepth = 0;
    int depth = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            // Depth 1 is the root element, so depth 2 holds the bookmarks themselves.
            if (depth == 2 && r.attributes().value(QLatin1String{"href"}) == skipHref) {
                skipDepth = depth;
            }
        }
        // Tokens directly under the root, such as the white space between bookmarks, are left out,
        // because adding an entry may change them.
        if (skipDepth == 0 && depth >= 2) {
            // Uses the namespace address and local name of an element, so its identity does not
            // hang on the prefix. Attributes are added with their written names and in their
            // written order.
            QStringList token{r.tokenString(), r.namespaceUri().toString(), r.name().toString(),
                              r.text().toString()};
            for (const QXmlStreamAttribute& a : r.attributes()) {
                token << a.qualifiedName().toString() << a.value().toString();
            }
            tokens.append(token.join(u'|'));
        }
        if (r.isEndElement()) {
            // Cleared only after the token was considered above, so the end tag of the skipped
            // bookmark is left out too.
            if (depth == skipDepth) {
                skipDepth = 0;
            }
            --depth;
        }
    }
    // The loop also ends at a parse error, which would otherwise pass for a shorter list.
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return tokens;
}

// What find() gathers about one address, as the strings stand in the file. A count of 0 means that
// no bookmark had it.
struct Bookmark {
    int count{0}; // bookmarks with the href
    QString added;
    QString modified;
    QString mime;
    QStringList applications; // "name exec count"
};

// Compares the address exactly as written, without decoding it, so callers must pass the spelling
// used in the file. If several bookmarks match, count tells, the times and type come from the
// last, and the applications of all are listed.
Bookmark find(const QByteArray& xml, const QString& href) {
    QXmlStreamReader r{xml};
    Bookmark found;
    bool inside = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == u"bookmark") {
            // Set anew at each bookmark, so the elements that follow are credited to the right
            // one. Nested elements are matched by local name, without their prefix.
            inside = r.attributes().value(QLatin1String{"href"}) == href;
            if (inside) {
                ++found.count;
                found.added = r.attributes().value(QLatin1String{"added"}).toString();
                found.modified = r.attributes().value(QLatin1String{"modified"}).toString();
            }
        } else if (inside && r.isStartElement() && r.name() == u"mime-type") {
            found.mime = r.attributes().value(QLatin1String{"type"}).toString();
        } else if (inside && r.isStartElement() && r.name() == u"application") {
            const QXmlStreamAttributes a = r.attributes();
            found.applications.append(QStringList{a.value(QLatin1String{"name"}).toString(),
                                                  a.value(QLatin1String{"exec"}).toString(),
                                                  a.value(QLatin1String{"count"}).toString()}
                                          .join(u' '));
        }
    }
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return found;
}

// Two bookmarks by other programs. The first has a comment before it and carries groups, private
// metadata, an entity and a CDATA section, which a careless rewrite could lose. The second is the
// file Sorvane notes, spelled with a raw space.
const QByteArray kOtherPrograms = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info"
>
  <!-- written by someone else -->
  <bookmark href="file:///home/u/notes.txt" added="2025-01-01T00:00:00.000001Z" modified="2025-01-02T00:00:00Z" visited="2025-01-02T00:00:00Z">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="text/plain"/>
        <bookmark:groups><bookmark:group>gedit</bookmark:group></bookmark:groups>
        <bookmark:applications>
          <bookmark:application name="gedit" exec="&apos;gedit %u&apos;" modified="2025-01-02T00:00:00Z" count="3"/>
        </bookmark:applications>
      </metadata>
      <metadata owner="http://example.org/private">odd &amp; kept <![CDATA[<raw>]]></metadata>
    </info>
  </bookmark>
  <bookmark href="file:///rec/my talk.m4a" added="2025-05-05T05:05:05Z" modified="2025-05-05T05:05:05Z" visited="2025-05-05T05:05:05Z">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="audio/mp4"/>
        <bookmark:applications>
          <bookmark:application name="vlc" exec="&apos;vlc %u&apos;" modified="2025-05-05T05:05:05Z" count="1"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
</xbel>
)";

TEST(RecentDocuments, ANewListHoldsOneEntryForSorvane) {
    // Empty contents count as a list yet to be started, not as a malformed one.
    const std::optional<QByteArray> xml = noteInXbel({}, entryAt(kFirst));
    ASSERT_TRUE(xml);
    const Bookmark b = find(*xml, QStringLiteral("file:///rec/my%20talk.m4a"));
    EXPECT_EQ(b.count, 1);
    EXPECT_EQ(b.added, QStringLiteral("2026-03-01T10:00:00.000Z"));
    EXPECT_EQ(b.mime, QStringLiteral("audio/mp4"));
    // Name, command and use count joined by spaces, so the final 1 is the count.
    EXPECT_EQ(b.applications, QStringList{QStringLiteral("Sorvane sorvane --open %f 1")});
}

TEST(RecentDocuments, OtherEntriesAreKeptAndAnEntryOfTheSameFileGainsSorvane) {
    const std::optional<QByteArray> xml = noteInXbel(kOtherPrograms, entryAt(kFirst));
    ASSERT_TRUE(xml);
    // The same file spelled with a raw space by another program is the same document.
    const Bookmark b = find(*xml, QStringLiteral("file:///rec/my talk.m4a"));
    // The existing spelling of the address is kept, so the entry is still found under the raw
    // space, and there is just one.
    EXPECT_EQ(b.count, 1);
    // The time of adding stays with the program that added the entry; only the modified time moves
    // to the new note.
    EXPECT_EQ(b.added, QStringLiteral("2025-05-05T05:05:05Z"));
    EXPECT_EQ(b.modified, QStringLiteral("2026-03-01T10:00:00.000Z"));
    EXPECT_EQ(b.applications, (QStringList{QStringLiteral("vlc 'vlc %u' 1"),
                                           QStringLiteral("Sorvane sorvane --open %f 1")}));
    // Every other bookmark must come through token for token. The note's own target is left out on
    // both sides, since it is meant to change.
    EXPECT_EQ(tokensExcept(*xml, QStringLiteral("file:///rec/my talk.m4a")),
              tokensExcept(kOtherPrograms, QStringLiteral("file:///rec/my talk.m4a")));
    // This comment sits directly under the root, outside what tokensExcept collects, so it needs a
    // check of its own.
    EXPECT_TRUE(xml->contains("<!-- written by someone else -->"));
}

// The second note raises the count from 1 to 2 and moves the modified time from 10:00 to 11:00,
// while the added time stays at the first.
TEST(RecentDocuments, NotingAgainRefreshesTheEntryWithoutDuplicating) {
    const QByteArray once = *noteInXbel({}, entryAt(kFirst));
    const std::optional<QByteArray> twice = noteInXbel(once, entryAt(kLater));
    ASSERT_TRUE(twice);
    const Bookmark b = find(*twice, QStringLiteral("file:///rec/my%20talk.m4a"));
    EXPECT_EQ(b.count, 1);
    EXPECT_EQ(b.added, QStringLiteral("2026-03-01T10:00:00.000Z"));
    EXPECT_EQ(b.modified, QStringLiteral("2026-03-01T11:00:00.000Z"));
    EXPECT_EQ(b.applications, QStringList{QStringLiteral("Sorvane sorvane --open %f 2")});
}

// An empty result tells the caller to write nothing. Well-formed XML is not enough: the root must
// be xbel, and a prefix without a declaration is an error under XML namespaces.
TEST(RecentDocuments, AFileThatIsNotXbelIsLeftAlone) {
    struct Case {
        const char* name;
        QByteArray contents;
    };
    const Case cases[] = {
        {"truncated", kOtherPrograms.left(kOtherPrograms.size() / 2)},
        {"not XML", "recent files: a, b, c"},
        {"another root", "<?xml version=\"1.0\"?><html><body/></html>"},
        {"undeclared prefix", "<xbel version=\"1.0\"><bookmark:x/></xbel>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(noteInXbel(c.contents, entryAt(kFirst)));
    }
}

TEST(RecentDocuments, TheAdapterWritesBesideOthersAndNeverOverAMalformedList) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile media{dir.filePath(QStringLiteral("talk.wav"))};
    ASSERT_TRUE(media.open(QIODevice::WriteOnly));
    media.close();
    // The folder "share" does not exist yet, so the adapter has to create it before it can write.
    const QString xbel = dir.filePath(QStringLiteral("share/recently-used.xbel"));
    {
        XbelRecentDocuments recent{xbel};
        recent.noteNewRecentDocument(media.fileName());
        // The note is written in the background, so the file may be read only after this wait.
        recent.waitUntilWritten();
    }
    QFile written{xbel};
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The adapter stores the address fully percent-encoded, and find() compares spellings, so the
    // expected address is encoded the same way.
    const Bookmark b =
        find(written.readAll(), QUrl::fromLocalFile(media.fileName()).toString(QUrl::FullyEncoded));
    EXPECT_EQ(b.count, 1);
    EXPECT_EQ(b.mime, QStringLiteral("audio/x-wav"));
    written.close();

    // Cut off inside a tag, so it cannot be parsed. The bytes must still be the same after the
    // next note.
    const QByteArray broken = "<xbel version=\"1.0\"><bookmark href=";
    ASSERT_TRUE(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
    written.write(broken);
    written.close();
    {
        // No explicit wait this time: the end of the block has to be enough for the note to be
        // finished before the file is read.
        XbelRecentDocuments recent{xbel};
        recent.noteNewRecentDocument(media.fileName());
    } // the destructor lets the pending note finish
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), broken);
}

TEST(RecentDocuments, ListsThatAreNoPlainFileOrTooLargeAreLeftAlone) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString media = dir.filePath(QStringLiteral("talk.wav"));
    // Looks at the entry itself without following links, so a dangling link replaced by a regular
    // file shows up as a change of type.
    const auto fileType = [](const QString& path) {
        return std::filesystem::symlink_status(path.toStdString()).type();
    };
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
    };
    const Case cases[] = {
        // Reading a pipe would wait for a writer, and quitting would wait with it.
        {"a named pipe",
         [](const QString& p) { ASSERT_EQ(mkfifo(QFile::encodeName(p), 0600), 0); }},
        {"a folder", [](const QString& p) { ASSERT_TRUE(QDir{}.mkpath(p)); }},
        {"a link to nothing",
         [&](const QString& p) { ASSERT_TRUE(QFile::link(dir.filePath("gone.xbel"), p)); }},
        {"a valid list past the size limit",
         [](const QString& p) {
             QFile file{p};
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("<?xml version=\"1.0\"?>\n<xbel version=\"1.0\"><!-- ");
             // The filling alone is as long as the limit, so with the tags around it the file is
             // over. It is still valid XML, which leaves size as the one reason to refuse it.
             file.write(QByteArray(XbelRecentDocuments::kLargestList, 'x'));
             file.write(" --></xbel>\n");
         }},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh path for each case, list1.xbel to list4.xbel, so none meets what an earlier one
        // made.
        const QString xbel = dir.filePath(QStringLiteral("list%1.xbel").arg(++index));
        c.make(xbel);
        const auto typeBefore = fileType(xbel);
        const auto sizeBefore = QFileInfo{xbel}.size();
        // Should the pipe be opened after all, a writer lets the reader go on.
        std::atomic<bool> finished{false};
        // Runs beside the adapter for as long as a note may be pending. If a reader is stuck on
        // the pipe, opening and closing the writing end gives it an end of file, so a failure
        // shows as a failed check and not as a hang.
        std::thread unblock{[&] {
            while (!finished) {
                // O_NONBLOCK makes the open fail at once while nobody reads the pipe, so the
                // thread can try again every 20 ms. Without O_CREAT, it does not create the
                // missing target of the dangling link either.
                const int fd = ::open(QFile::encodeName(xbel), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds{20});
            }
        }};
        {
            // The inner block ends before finished is set, so the helper thread is still there
            // while the adapter is destroyed.
            XbelRecentDocuments recent{xbel};
            recent.noteNewRecentDocument(media);
            recent.waitUntilWritten();
        }
        finished = true;
        // Must come before the thread object and the variables it uses go out of scope; destroying
        // a thread that is still joinable ends the program.
        unblock.join();
        // Type and size together show that the list was neither replaced nor written to.
        EXPECT_EQ(fileType(xbel), typeBefore);
        EXPECT_EQ(QFileInfo{xbel}.size(), sizeBefore);
    }
}

TEST(RecentDocuments, TheUsersListLivesUnderTheDataFolder) {
    qputenv("XDG_DATA_HOME", "/data/home");
    EXPECT_EQ(XbelRecentDocuments::defaultLocation(),
              QStringLiteral("/data/home/recently-used.xbel"));
    // The XDG base directory rules accept only absolute paths, so a relative one falls back to
    // .local/share in the home folder. The second call must see the changed variable, so the
    // location cannot be remembered from the first.
    qputenv("XDG_DATA_HOME", "relative/is/ignored");
    // Only the end is compared, because the home folder differs between machines.
    EXPECT_TRUE(XbelRecentDocuments::defaultLocation().endsWith(
        QStringLiteral("/.local/share/recently-used.xbel")));
}

} // namespace
} // namespace sorvane
