#pragma once
// The cut list: what an analysis keeps of a recording, written for another program to
// finish the edit: a JSON document, a CMX 3600 EDL, Final Cut Pro 7 XML (xmeml), FCPXML
// 1.9, an MLT XML project (Kdenlive, Shotcut, melt) or an Audacity label track of the
// removed stretches. The window and the command line both write through here.
//
// Frames: every editor format places keeps on whole frames of the video's rate (25 fps
// for a recording without pictures). A keep's source-in is its start rounded to the
// nearest frame; its length is chosen so that every keep's place on the shortened timeline
// is the place Sorvane's own copy gives it, rounded to the nearest frame. So the whole
// cut list never runs more than half a frame longer or shorter than the shortened copy,
// however many keeps there are, and each source-out lies within a frame and a half of the
// keep's end. A keep that would then run past the recording's last frame starts that much
// earlier instead.
//
// Pure: no files, no Qt; any thread.

#include "model/CutListFormat.h"
#include "model/Records.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace sorvane {

struct CutList {
    std::string source; // the recording's path, as the file system spells it
    double duration{0.0};
    TambleSettings settings;
    std::vector<Segment> pauses;
    std::vector<bool> pauseCut; // per pause: some of it is removed
    std::vector<Segment> keeps;
    bool hasVideo{false};
    VideoFormat video; // the video's, or 25 fps without size for sound only
    AudioFormat audio;
};

// The cut list of `analysis` as it stands (its keeps, with whatever pauses are restored).
[[nodiscard]] CutList makeCutList(std::string source, const Analysis& analysis,
                                  const TambleSettings& settings);

// One keep on frames: source frames [sourceIn, sourceOut), placed at recordIn.
struct FrameSpan {
    std::int64_t sourceIn{0};
    std::int64_t sourceOut{0};
    std::int64_t recordIn{0};

    [[nodiscard]] std::int64_t length() const { return sourceOut - sourceIn; }
    friend bool operator==(const FrameSpan&, const FrameSpan&) = default;
};

// The keeps on frames of `video`'s rate, as described above: one span per keep, empty for
// a keep too short to fill a frame (writers leave those out). No span reaches past the
// recording's last frame.
[[nodiscard]] std::vector<FrameSpan> frameSpans(const std::vector<Segment>& keeps, double duration,
                                                const VideoFormat& video);

// The stretches the keeps leave out, in time order.
[[nodiscard]] std::vector<Segment> removedSpans(const std::vector<Segment>& keeps, double duration);

// "HH:MM:SS:FF" at the rate's whole-number timebase; drop-frame ("HH:MM:SS;FF") for
// 29.97 and 59.94 fps.
[[nodiscard]] std::string timecode(std::int64_t frame, const VideoFormat& video);
[[nodiscard]] bool isDropFrame(const VideoFormat& video);

// The whole document in `format`.
[[nodiscard]] std::string writeCutList(const CutList& cuts, CutListFormat format);

} // namespace sorvane
