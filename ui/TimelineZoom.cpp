/*
 * Computes the timeline's view, a start time and a scale, from plain numbers and returns a new
 * view each time. Functions that move or rescale a view pass it through clamp() before and after
 * the change, so callers may hand in a stale or default one. xAt() and timeAt() convert between
 * pixels and seconds, and the scroll functions express the start in whole pixels at the current
 * scale.
 */
#include "ui/TimelineZoom.h"

#include <algorithm>
#include <cmath>

namespace sorvane::ui::zoom {

namespace {

// The comparisons already reject NaN; isfinite() is there for infinity, which would pass them.
bool usable(double duration, double width) {
    return duration > 0.0 && width > 0.0 && std::isfinite(duration) && std::isfinite(width);
}

} // namespace

// 600 s across 800 px gives 0.75 s per pixel. Unusable input gives the zero view, whose scale of 0
// the conversions below check for.
View fit(double duration, double width) {
    if (!usable(duration, width)) {
        return {};
    }
    return {.start = 0.0, .secondsPerPixel = duration / width};
}

bool isZoomed(const View& view, double duration, double width) {
    if (!usable(duration, width)) {
        return false;
    }
    // Within a part in a million of fit counts as fit: repeated zooming in and out by
    // the same factor does not land exactly on it.
    return view.secondsPerPixel * width < duration * (1.0 - 1e-6);
}

View clamp(const View& view, double duration, double width) {
    if (!usable(duration, width)) {
        return {};
    }
    const double fitScale = duration / width;
    // A short recording can fit at a finer scale than the limit: 4 s on 800 px is 0.005 s per
    // pixel. Fit then becomes the lower bound too, and the scale has no room to move.
    const double finest = std::min(kFinestSecondsPerPixel, fitScale);
    double scale = view.secondsPerPixel;
    // The negated test also catches NaN, and a default view with scale 0 ends up at the finest
    // scale, not at fit.
    if (!(scale >= finest)) {
        scale = finest;
    }
    scale = std::min(scale, fitScale);
    // For 600 s at 0.25 s per pixel on 800 px the last start is 600 − 200 = 400 s. At fit it is 0.
    const double lastStart = std::max(0.0, duration - scale * width);
    double start = view.start;
    if (!(start > 0.0)) {
        start = 0.0;
    }
    return {.start = std::min(start, lastStart), .secondsPerPixel = scale};
}

View zoomAround(const View& view, double factor, double anchorX, double duration, double width) {
    if (!usable(duration, width) || !(factor > 0.0) || !std::isfinite(factor)) {
        return clamp(view, duration, width);
    }
    const View current = clamp(view, duration, width);
    const double anchor = timeAt(current, anchorX);
    View zoomed{.start = 0.0, .secondsPerPixel = current.secondsPerPixel / factor};
    // The scale is limited before the start is worked out from it; otherwise the anchor would slip
    // once a limit is hit. Doubling the zoom at x = 200 from fit (0.75) anchors 150 s and starts
    // at 150 − 200 × 0.375 = 75 s. Near the recording's ends the last clamp wins over the anchor.
    zoomed = clamp(zoomed, duration, width);
    zoomed.start = anchor - anchorX * zoomed.secondsPerPixel;
    return clamp(zoomed, duration, width);
}

View scrollBy(const View& view, double pixels, double duration, double width) {
    View moved = clamp(view, duration, width);
    if (std::isfinite(pixels)) {
        moved.start += pixels * moved.secondsPerPixel;
    }
    return clamp(moved, duration, width);
}

View reveal(const View& view, double seconds, double duration, double width) {
    View moved = clamp(view, duration, width);
    // At 0.25 s per pixel on 800 px the lead is 80 px or 20 s, so revealing 300 s starts the view
    // at 280 s.
    moved.start = seconds - kFollowLead * width * moved.secondsPerPixel;
    return clamp(moved, duration, width);
}

bool shows(const View& view, double seconds, double width) {
    return seconds >= view.start && seconds <= view.start + view.secondsPerPixel * width;
}

View follow(const View& view, double before, double after, double duration, double width) {
    const View current = clamp(view, duration, width);
    // Pages just when the playhead went from visible to out of sight. If it was already out of
    // sight, the user has scrolled away and the view stays.
    if (!isZoomed(current, duration, width) || shows(current, after, width) ||
        !shows(current, before, width)) {
        return current;
    }
    return reveal(current, after, duration, width);
}

double xAt(const View& view, double seconds) {
    return view.secondsPerPixel > 0.0 ? (seconds - view.start) / view.secondsPerPixel : 0.0;
}

double timeAt(const View& view, double x) {
    return view.start + x * view.secondsPerPixel;
}

int scrollRange(const View& view, double duration, double width) {
    if (!usable(duration, width) || !(view.secondsPerPixel > 0.0)) {
        return 0;
    }
    const double total = duration / view.secondsPerPixel - width;
    // Half a pixel or less of overflow counts as none, and the cap keeps the value within int.
    return total > 0.5 ? static_cast<int>(std::min(std::lround(total), 2'000'000'000L)) : 0;
}

int scrollPosition(const View& view) {
    if (!(view.secondsPerPixel > 0.0)) {
        return 0;
    }
    return static_cast<int>(
        std::min(std::lround(view.start / view.secondsPerPixel), 2'000'000'000L));
}

View atScrollPosition(const View& view, int position, double duration, double width) {
    View moved = clamp(view, duration, width);
    // Undoes scrollPosition() to within half a pixel; the clamp after it absorbs a range that was
    // rounded up.
    moved.start = position * moved.secondsPerPixel;
    return clamp(moved, duration, width);
}

// Relies on the pauses being sorted by start. At 0.01 s per pixel with minWidth 20, a pause from
// 10.00 to 10.05 s is drawn 20 px wide, but a next one at 10.08 s covers it from 8 px on, so 8 is
// returned. An index past the end gives 0.
double targetWidth(const std::vector<Segment>& silences, std::size_t index, const View& view,
                   double minWidth) {
    if (index >= silences.size() || !(view.secondsPerPixel > 0.0)) {
        return 0.0;
    }
    const Segment& pause = silences[index];
    const double left = xAt(view, pause.start);
    const double right = std::max(xAt(view, pause.end), left + minWidth);
    // The next button lies on top of this one from its own start on; later ones start
    // later still.
    double own = right;
    if (index + 1 < silences.size()) {
        own = std::min(right, std::max(left, xAt(view, silences[index + 1].start)));
    }
    return own - left;
}

} // namespace sorvane::ui::zoom
