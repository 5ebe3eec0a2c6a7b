/*
 * Builds a fixed list of named checks and prints a verdict for each. selfChecks() pairs names with
 * callables, runChecks() calls them in list order and turns the failure count into a process
 * status, and runSelfTest() joins the two. The checks compare results for small literal inputs
 * with values worked out by hand; only the folder check creates files.
 */
#include "app/SelfTest.h"

#include "batch/BatchModel.h"
#include "engine/TambleEngine.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace sorvane {

namespace {

bool near(double a, double b) {
    // Exact comparison would fail on rounding: 3 * 0.1 is 0.30000000000000004 as a double, not
    // 0.3.
    return std::fabs(a - b) < 1e-9;
}

double removed(const std::vector<Segment>& keeps, double duration) {
    return duration - keptSeconds(keeps);
}

bool folderExpandsToTwoMedia() {
    // The random UUID keeps runs that share the temporary folder out of each other's files.
    const QString folder = QDir{QDir::tempPath()}.filePath(
        QStringLiteral("sorvane-selftest-") +
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    QDir{}.mkpath(folder);
    // Empty files are enough, since setItems() looks at existence and name, not content; notes.txt
    // must be left out.
    for (const char* name : {"one.mp4", "two.mov", "notes.txt"}) {
        QFile file{QDir{folder}.filePath(QString::fromLatin1(name))};
        (void)file.open(QIODevice::WriteOnly);
    }
    BatchModel batch;
    batch.setItems({folder});
    const bool passed = batch.items().size() == 2;
    QDir{folder}.removeRecursively();
    return passed;
}

} // namespace

std::vector<SelfCheck> selfChecks() {
    // Static, so the captureless lambda below can use it and it still exists when the check runs
    // after this function has returned.
    static const std::vector<float> run{0.5f,   0.5f,   0.5f, 0.001f, 0.001f,
                                        0.001f, 0.001f, 0.5f, 0.5f,   0.5f};
    return {
        {"silence run detected",
         [] {
             // The quiet levels have indexes 3 to 6; at 0.1 each they span 3 * 0.1 = 0.3 to 7 *
             // 0.1 = 0.7.
             const auto s = TambleEngine::detectSilences(run, 0.1, -35, 0.2, 1.0);
             return s.size() == 1 && near(s[0].start, 0.3) && near(s[0].end, 0.7);
         }},
        {"short pause ignored",
         [] {
             const std::vector<float> shortRun{0.5f, 0.5f, 0.001f, 0.5f, 0.5f};
             return TambleEngine::detectSilences(shortRun, 0.1, -35, 0.2, 0.5).empty();
         }},
        {"trailing silence to end",
         [] {
             const std::vector<float> trailing{0.5f, 0.5f, 0.001f, 0.001f, 0.001f};
             // No loud level follows the quiet ones, so the silence has to be closed at the total
             // length, 5 * 0.1 = 0.5.
             const auto s = TambleEngine::detectSilences(trailing, 0.1, -35, 0.2, 0.5);
             return s.size() == 1 && near(s[0].end, 0.5);
         }},
        {"keeps complement pause",
         [] {
             const auto k = TambleEngine::keepSegments({{3, 6}}, 10, 0, kMinKeep);
             return k.size() == 2 && near(k[0].end, 3) && near(k[1].start, 6);
         }},
        {"padding shrinks cut",
         [] {
             // A padding of 0.25 on both sides narrows the cut from 3..6 to 3.25..5.75.
             const auto k = TambleEngine::keepSegments({{3, 6}}, 10, 0.25, kMinKeep);
             return k.size() >= 2 && near(k[0].end, 3.25) && near(k[1].start, 5.75);
         }},
        {"no pauses keeps all",
         [] {
             // The padding must not push the single segment past the duration: its end stays 10,
             // not 10.15.
             const auto k = TambleEngine::keepSegments({}, 10, 0.15, kMinKeep);
             return k.size() == 1 && near(k[0].end, 10);
         }},
        {"keeping a pause restores its span",
         [] {
             // Both pauses remove 3 + 4 = 7 of 20; leaving the first out of the list removes only
             // 4.
             const auto both = TambleEngine::keepSegments({{3, 6}, {12, 16}}, 20, 0, kMinKeep);
             const auto one = TambleEngine::keepSegments({{12, 16}}, 20, 0, kMinKeep);
             return near(removed(both, 20), 7) && near(removed(one, 20), 4);
         }},
        {"batch format filter",
         [] {
             const struct {
                 const char* path;
                 bool supported;
             } cases[] = {{"/x/a.mp4", true},     {"/x/B.MOV", true},   {"/x/pod.mp3", true},
                          {"/x/voice.m4a", true}, {"/x/rec.WAV", true}, {"/x/c.txt", false},
                          {"/x/d.mkv", false}};
             return std::all_of(std::begin(cases), std::end(cases), [](const auto& c) {
                 return isSupportedMedia(QString::fromLatin1(c.path)) == c.supported;
             });
         }},
        {"batch folder expands to videos", folderExpandsToTwoMedia},
    };
}

int runChecks(const std::vector<SelfCheck>& checks, std::ostream& out) {
    int failures = 0;
    for (const SelfCheck& check : checks) {
        const bool passed = check.passes();
        out << (passed ? "  ok   " : "  FAIL ") << check.name << '\n';
        if (!passed) {
            ++failures;
        }
    }
    if (failures == 0) {
        out << "All self-tests passed.\n";
    } else {
        out << failures << " self-test(s) FAILED.\n";
    }
    // The report is pushed out before the status is returned to the caller.
    out.flush();
    return failures == 0 ? 0 : 1;
}

int runSelfTest(std::ostream& out) {
    return runChecks(selfChecks(), out);
}

} // namespace sorvane
