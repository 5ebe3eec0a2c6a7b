#pragma once
// The timeline's zoom and scroll as pure functions of a small view value: which stretch of
// the recording the strip shows and at how many seconds per pixel. "Fit" shows the whole
// recording across the strip; zooming keeps the moment under the pointer in place; the
// view never leaves the recording; playback that runs out of the view pages it along.
// Any thread; no state.

#include "model/Records.h"

#include <vector>

namespace sorvane::ui::zoom {

// The finest zoom: a hundredth of a second per pixel, so pauses whose starts lie 0.08 s
// apart still get targets of 8 px each.
inline constexpr double kFinestSecondsPerPixel = 0.01;
// Where a page turn puts the playhead, as a share of the strip's width from the left.
inline constexpr double kFollowLead = 0.1;

struct View {
    // The time at the strip's left edge.
    double start{0.0};
    // Seconds one pixel stands for.
    double secondsPerPixel{0.0};

    friend bool operator==(const View&, const View&) = default;
};

// The whole recording across `width` pixels.
[[nodiscard]] View fit(double duration, double width);

// Whether `view` shows less than the whole recording.
[[nodiscard]] bool isZoomed(const View& view, double duration, double width);

// `view` brought inside the recording: the scale between the finest and fit, the start
// between 0 and the last start that still fills the strip.
[[nodiscard]] View clamp(const View& view, double duration, double width);

// Zooms in by `factor` (> 1) or out (< 1), keeping the time under `anchorX` in place.
[[nodiscard]] View zoomAround(const View& view, double factor, double anchorX, double duration,
                              double width);

// Moves the view by `pixels` (positive: later in the recording).
[[nodiscard]] View scrollBy(const View& view, double pixels, double duration, double width);

// Shows `seconds` near the strip's left edge (a page turn), keeping the scale.
[[nodiscard]] View reveal(const View& view, double seconds, double duration, double width);

// The view after the playhead moved from `before` to `after`: when it left the view from
// inside (playback or a step ran off the edge), the view pages along to keep it in sight;
// a view the user scrolled away from the playhead stays where it is.
[[nodiscard]] View follow(const View& view, double before, double after, double duration,
                          double width);

// Whether `seconds` lies on the strip.
[[nodiscard]] bool shows(const View& view, double seconds, double width);

[[nodiscard]] double xAt(const View& view, double seconds);
[[nodiscard]] double timeAt(const View& view, double x);

// The scroll bar's range in pixels at this scale (0 when the whole recording fits), and
// the view's position in it.
[[nodiscard]] int scrollRange(const View& view, double duration, double width);
[[nodiscard]] int scrollPosition(const View& view);
[[nodiscard]] View atScrollPosition(const View& view, int position, double duration, double width);

// The width of pause `index`'s own click target at this view: from its start to where
// the next pause's button begins, at least as wide as its button when it is the last.
// Buttons are at least `minWidth` wide and a later one lies on top of an earlier one.
[[nodiscard]] double targetWidth(const std::vector<Segment>& silences, std::size_t index,
                                 const View& view, double minWidth);

} // namespace sorvane::ui::zoom
