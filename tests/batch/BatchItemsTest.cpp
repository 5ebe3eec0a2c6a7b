/*
 * Pins the batch list without running a batch: which names count as media, how given files and
 * folders become items, and when the list may change. The folder tests create empty files, which
 * is enough because names alone decide. The remaining tests cover the change signals and the
 * comparison of status values, which other batch tests rely on.
 */
#include "batch/BatchModel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace sorvane {
namespace {

// Only the extension of the last path part counts, in either case, so "/x.mp4/clip" is refused. An
// export's temporary file is recognised by a leading dot together with ".sorvane-" and six
// characters; with four characters or without the dot, the name is ordinary media.
TEST(SupportedMedia, ExtensionsByNameOnly) {
    const struct {
        const char* path;
        bool supported;
    } cases[] = {
        {"/x/a.mp4", true},
        {"/x/B.MOV", true},
        {"/x/pod.mp3", true},
        {"/x/voice.m4a", true},
        {"/x/rec.WAV", true},
        {"/x/c.txt", false},
        {"/x/d.mkv", false},
        {"/x/CLIP.M4V", true},
        {"/x/clip", false},
        {"/x/.mp4", true},
        {"/x/a.aiff", true},
        {"/x/a.caf", true},
        {"/x/a.qt", true},
        {"/x.mp4/clip", false},
        {"/x/a.mp4.txt", false},
        {"", false},
        // Temporary files of an export, as a killed run leaves them.
        {"/x/.talk.sorvane-Ab12Cd.m4a", false},
        {"/x/.a b.sorvane-000000.mp4", false},
        {"/x/.talk.sorvane-Ab12.m4a", true},
        {"/x/talk.sorvane-Ab12Cd.m4a", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSupportedMedia(QString::fromUtf8(c.path)), c.supported) << c.path;
    }
}

class BatchFolder : public ::testing::Test {
protected:
    // Creates an empty file along with its missing parent folders, so tests can name nested paths
    // directly. A failure to open it is reported, but the path is returned all the same.
    QString make(const QString& relative) {
        const QString path = QDir{m_dir.path()}.filePath(relative);
        QDir{}.mkpath(QFileInfo{path}.path());
        QFile file{path};
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }
    QString folder(const QString& relative) {
        const QString path = QDir{m_dir.path()}.filePath(relative);
        QDir{}.mkpath(path);
        return path;
    }
    // Reduces the items to their paths in list order, so that a test can compare order as well as
    // content.
    QStringList paths(const BatchModel& model) {
        QStringList out;
        for (const auto& item : model.items()) {
            out << item.url;
        }
        return out;
    }
    QTemporaryDir m_dir;
};

TEST_F(BatchFolder, FolderBecomesItsSupportedDirectEntries) {
    const QString dir = folder("rec");
    make("rec/one.mp4");
    make("rec/two.mov");
    make("rec/notes.txt");
    make("rec/.hidden.m4a");
    make("rec/sub/deep.mp4");
    // A folder given directly is expanded, but one found inside it is an entry like the others and
    // is listed if its name fits.
    folder("rec/looks.wav"); // judged by name alone
    BatchModel model;
    model.setItems({dir});
    QStringList got = paths(model);
    // Sorted because the order in which a folder's entries are listed is not part of what is
    // tested here.
    got.sort();
    QStringList expected{dir + "/.hidden.m4a", dir + "/looks.wav", dir + "/one.mp4",
                         dir + "/two.mov"};
    EXPECT_EQ(got, expected);
    for (const auto& item : model.items()) {
        EXPECT_EQ(item.status, BatchItemStatus{BatchStatus::Waiting{}});
        EXPECT_FALSE(item.id.isNull());
    }
}

TEST_F(BatchFolder, DuplicatesFirstOccurrenceWins) {
    const QString dir = folder("rec");
    const QString one = make("rec/one.mp4");
    const QString other = make("other.wav");
    BatchModel model;
    // Expected step by step: other.wav is added, the folder yields one.mp4, and then both repeats
    // are dropped. The position of the first occurrence is kept.
    model.setItems({other, dir, one, other});
    EXPECT_EQ(paths(model), (QStringList{other, one}));
}

TEST_F(BatchFolder, NoDescentMissingAndUnsupportedAreDropped) {
    const QString outer = folder("outer");
    make("outer/inner/a.mp4");
    const QString text = make("notes.txt");
    BatchModel model;
    // Starts with one item, so that the empty result further down shows a replacement and not a
    // list that was never filled.
    model.setItems({make("keep.mp3")});
    ASSERT_EQ(model.items().size(), 1u);
    // Attached after the first setItems, so it counts only the second call.
    QSignalSpy spy{&model, &BatchModel::itemsChanged};
    // Three inputs that yield nothing: a folder holding only a subfolder, an unsupported file and
    // a path that does not exist.
    model.setItems({outer, text, m_dir.path() + "/missing.mp4"});
    EXPECT_TRUE(model.items().empty());
    EXPECT_EQ(spy.count(), 1); // the old list is gone, and that is announced
}

TEST_F(BatchFolder, ListStaysWhileRunningAndClearRespectsIt) {
    BatchModel model;
    model.setItems({make("a.mp4")});
    model.setRunning(true);
    // While a run is on, both setItems and clear leave the list as it is, so the one item stays.
    // Clearing works again once running is false.
    model.setItems({make("b.mp4"), make("c.mp4")});
    EXPECT_EQ(model.items().size(), 1u);
    model.clear();
    EXPECT_EQ(model.items().size(), 1u);
    model.setRunning(false);
    model.clear();
    EXPECT_TRUE(model.items().empty());
}

TEST(BatchModelProperties, EveryAssignmentIsAnnounced) {
    BatchModel model;
    QSignalSpy running{&model, &BatchModel::isRunningChanged};
    QSignalSpy sensitivity{&model, &BatchModel::sensitivityChanged};
    EXPECT_EQ(model.sensitivity(), Sensitivity::standard);
    EXPECT_FALSE(model.isRunning());
    // Both values are already set to what is assigned, yet each assignment still emits its signal
    // once. Listeners must therefore not take a signal as proof of a change.
    model.setRunning(false);
    model.setSensitivity(Sensitivity::standard);
    EXPECT_EQ(running.count(), 1);
    EXPECT_EQ(sensitivity.count(), 1);
}

TEST(BatchStatusValues, CompareByCaseAndValue) {
    EXPECT_EQ(BatchItemStatus{BatchStatus::Encoding{0.5}},
              BatchItemStatus{BatchStatus::Encoding{0.5}});
    EXPECT_NE(BatchItemStatus{BatchStatus::Encoding{0.5}},
              BatchItemStatus{BatchStatus::Encoding{0.6}});
    // The same text in a different case is still a different status.
    EXPECT_NE(BatchItemStatus{BatchStatus::Skipped{"x"}},
              BatchItemStatus{BatchStatus::Failed{"x"}});
}

} // namespace
} // namespace sorvane
