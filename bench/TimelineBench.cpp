// Timeline speed on a long recording: a 3-hour analysis with 5,000 pauses in a real
// AppModel (fake services). Measures toggling one pause through the model (toggleSilence,
// the keeps rebuilt, the timeline's waveform redrawn and repainted) and checks that a
// playhead update repaints only the strips of the old and new capsule positions; then the
// same repaint at zoom scales from fit down to the finest while scrolling.
// Prints the figures; exits 1 when a target is missed. Runs offscreen.

#include "model/Detection.h"
#include "support/AppModelTestAccess.h"
#include "support/FakeServices.h"
#include "support/PaintRecorder.h"
#include "ui/TimelineBar.h"
#include "ui/TimelineSection.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using namespace sorvane;
using Clock = std::chrono::steady_clock;

constexpr double kDuration = 3 * 3600.0;
constexpr int kPauses = 5000;
constexpr double kTargetMillis = 16.0;

Analysis longRecording() {
    Analysis analysis;
    analysis.duration = kDuration;
    analysis.levelWindow = 0.05;
    analysis.hasVideo = true;
    std::mt19937 random{7};
    std::uniform_real_distribution<float> speech{0.02f, 0.6f};
    std::uniform_real_distribution<double> pauseLength{0.6, 1.6};
    analysis.levels.resize(static_cast<std::size_t>(kDuration / analysis.levelWindow));
    for (float& level : analysis.levels) {
        level = speech(random);
    }
    const double spacing = kDuration / (kPauses + 1);
    for (int i = 1; i <= kPauses; ++i) {
        const double start = spacing * i;
        const double end = start + pauseLength(random);
        analysis.silences.push_back({start, end});
        for (auto k = static_cast<std::size_t>(start / 0.05); k < end / 0.05; ++k) {
            analysis.levels[k] = 0.001f;
        }
    }
    analysis.keeps = keepSegments(analysis.silences, kDuration, kStandardPreset.padding, kMinKeep);
    return analysis;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[index];
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app{argc, argv};

    Services services = test::fakeServices();
    AppModel model{services};
    AppModelTestAccess::setLoaded(model, QStringLiteral("/tmp/three-hours.mp4"), longRecording(),
                                  AppModel::Phase::ready);

    ui::TimelineSection section{model};
    section.resize(600, 80);
    section.show();
    if (!QTest::qWaitForWindowExposed(&section)) {
        std::fprintf(stderr, "the timeline window was not exposed\n");
        return 1;
    }
    ui::TimelineBar* bar = section.bar();
    QApplication::processEvents();

    // Toggle: the model's toggleSilence through the timeline's synchronous repaint.
    constexpr int kToggles = 400;
    std::vector<double> toggleMillis;
    const int buildsBefore = bar->waveformBuilds();
    for (int i = 0; i < kToggles; ++i) {
        const int pause = (i * 2473) % kPauses;
        const auto start = Clock::now();
        model.toggleSilence(pause);
        bar->repaint();
        toggleMillis.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    const int rebuilds = bar->waveformBuilds() - buildsBefore;
    const double toggleMedian = percentile(toggleMillis, 0.5);
    const double toggleP95 = percentile(toggleMillis, 0.95);
    const double toggleMax = percentile(toggleMillis, 1.0);
    std::printf("toggle one pause of %d in %.0f s (%zu levels) and repaint the timeline:\n",
                kPauses, kDuration, model.analysis()->levels.size());
    std::printf("  %d toggles: median %.3f ms, p95 %.3f ms, max %.3f ms (target <= %.0f ms)\n",
                kToggles, toggleMedian, toggleP95, toggleMax, kTargetMillis);
    std::printf("  waveform image rebuilt %d times (once per toggle)\n", rebuilds);

    // Playhead: every update repaints the old and the new capsule strips, nothing else.
    test::PaintRecorder recorder;
    bar->installEventFilter(&recorder);
    const int buildsBeforePlayhead = bar->waveformBuilds();
    constexpr int kMoves = 300;
    std::vector<double> moveMillis;
    int widestPaint = 0;
    int largestArea = 0;
    int paints = 0;
    for (int i = 1; i <= kMoves; ++i) {
        recorder.regions.clear();
        const auto start = Clock::now();
        AppModelTestAccess::setPlayhead(model, kDuration * i / kMoves);
        QApplication::processEvents();
        moveMillis.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        for (const QRegion& region : recorder.regions) {
            ++paints;
            int area = 0;
            for (const QRect& rect : region) {
                area += rect.width() * rect.height();
                widestPaint = std::max(widestPaint, rect.width());
            }
            largestArea = std::max(largestArea, area);
        }
    }
    bar->removeEventFilter(&recorder);
    const bool waveformKept = bar->waveformBuilds() == buildsBeforePlayhead;
    // Two strips of the capsule's 3 px plus a pixel of antialiasing on either side.
    const int stripArea = 2 * 5 * ui::timeline::kHeight;
    std::printf("playhead updates across the bar (%d moves, %d paints):\n", kMoves, paints);
    std::printf("  widest repainted rectangle %d px, largest repainted area %d px^2 "
                "(two strips: %d px^2; whole bar: %d px^2)\n",
                widestPaint, largestArea, stripArea, bar->width() * bar->height());
    std::printf("  median %.3f ms, max %.3f ms per update; waveform image %s\n",
                percentile(moveMillis, 0.5), percentile(moveMillis, 1.0),
                waveformKept ? "reused" : "REBUILT");

    // Zoomed: at each scale from fit to the finest, scroll across the recording and toggle
    // a pause in view, each followed by a synchronous repaint of the whole bar.
    std::printf("zoomed repaints (scroll one step and toggle, whole bar repainted):\n");
    double zoomedWorst = 0.0;
    for (const double scale :
         {kDuration / 600.0 / 4.0, 1.0, 0.1, ui::zoom::kFinestSecondsPerPixel}) {
        std::vector<double> millis;
        bar->setView({.start = 0.0, .secondsPerPixel = scale});
        for (int i = 0; i < 100; ++i) {
            const auto start = Clock::now();
            bar->setView({.start = kDuration * i / 100.0, .secondsPerPixel = scale});
            bar->repaint();
            const auto& pauses = model.analysis()->silences;
            const auto inView =
                std::lower_bound(pauses.begin(), pauses.end(), bar->view().start,
                                 [](const Segment& p, double t) { return p.start < t; });
            if (inView != pauses.end()) {
                model.toggleSilence(static_cast<int>(inView - pauses.begin()));
                bar->repaint();
            }
            millis.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        // Judged at the 95th percentile: on a shared machine the single worst of a hundred
        // is the scheduler's, not the timeline's.
        const double p95 = percentile(millis, 0.95);
        zoomedWorst = std::max(zoomedWorst, p95);
        std::printf("  %.3f s/px: median %.3f ms, p95 %.3f ms, max %.3f ms\n", scale,
                    percentile(millis, 0.5), p95, percentile(millis, 1.0));
    }
    bar->fitAll();

    bool ok = true;
    if (zoomedWorst > kTargetMillis) {
        std::printf("FAIL: zoomed repaints took %.3f ms (p95)\n", zoomedWorst);
        ok = false;
    }
    if (toggleMax > kTargetMillis) {
        std::printf("FAIL: a toggle took %.3f ms\n", toggleMax);
        ok = false;
    }
    if (largestArea > stripArea || !waveformKept || paints == 0) {
        std::printf("FAIL: a playhead update repainted more than its strips\n");
        ok = false;
    }
    std::printf("%s\n", ok ? "timeline targets met" : "timeline targets missed");
    return ok ? 0 : 1;
}
