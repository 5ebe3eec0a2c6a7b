/*
 * Turns an analysis into the text of an edit for another program. makeCutList() gathers the keeps,
 * pauses and formats into a CutList, and writeCutList() passes it to one writer per format. The
 * editor formats get their positions from frameSpans() and leave out empty spans, the JSON lists
 * each keep in seconds and adds frames when there is video, and the label track uses
 * removedSpans() in seconds. The code relies on keeps in time order and on a frame rate whose two
 * numbers are above zero.
 */
#include "model/CutList.h"

#include "model/TextEscape.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace sorvane {

namespace {

using text::fixed;
using text::jsonNumber;
using text::jsonString;
using text::xmlText;

// Anything that could break a line-based format onto a new line becomes a space.
std::string oneLine(std::string_view bytes) {
    std::string line = text::validUtf8(bytes);
    for (char& c : line) {
        // The cast matters where char is signed: the bytes of a multi-byte UTF-8 character would
        // then be negative, fall below 0x20 and be blanked.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            c = ' ';
        }
    }
    return line;
}

std::string fileName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string stem(const std::string& path) {
    std::string name = fileName(path);
    const std::size_t dot = name.find_last_of('.');
    // A dot in first place is part of the name, so ".talk" stays whole, while "talk.part.mp4"
    // loses its last ending only and becomes "talk.part".
    if (dot != std::string::npos && dot > 0) {
        name.resize(dot);
    }
    return name;
}

std::string sequenceName(const CutList& cuts) {
    return stem(cuts.source) + " (shortened)";
}

// Divides by rateDen, which therefore must not be 0. makeCutList() takes over a video format only
// when both rate numbers are positive and otherwise leaves VideoFormat's default in place.
double framesPerSecond(const VideoFormat& video) {
    return static_cast<double>(video.rateNum) / static_cast<double>(video.rateDen);
}

std::int64_t timebase(const VideoFormat& video) {
    // 30000/1001 is about 29.97 and gives 30. The floor of 1 matters because timecode() divides by
    // this value.
    return std::max<std::int64_t>(std::llround(framesPerSecond(video)), 1);
}

std::int64_t sourceFrames(const CutList& cuts) {
    // At least one frame even for an empty recording, so that the MLT writer's last frame, length
    // - 1, does not drop below 0.
    return std::max<std::int64_t>(std::llround(cuts.duration * framesPerSecond(cuts.video)), 1);
}

// Equals the end of the last span on the shortened timeline, since frameSpans() places each span
// where the one before it ends.
std::int64_t totalFrames(const std::vector<FrameSpan>& spans) {
    std::int64_t total = 0;
    for (const FrameSpan& s : spans) {
        total += s.length();
    }
    return total;
}

std::string str(std::int64_t n) {
    return std::to_string(n);
}

// --- JSON ------------------------------------------------------------------------

std::string writeJson(const CutList& cuts) {
    // frameSpans() returns one span per keep, empty ones included, so frames[i] below belongs to
    // keeps[i]. Dropping empty spans there would break this pairing.
    const std::vector<FrameSpan> frames = frameSpans(cuts.keeps, cuts.duration, cuts.video);
    const TambleSettings& s = cuts.settings;
    std::string out = "{\n";
    out += "  \"format\": \"sorvane-cut-list\",\n  \"version\": 1,\n";
    out += "  \"source\": " + jsonString(cuts.source) + ",\n";
    out += "  \"duration\": " + jsonNumber(cuts.duration) + ",\n";
    out += std::string{"  \"hasVideo\": "} + (cuts.hasVideo ? "true" : "false") + ",\n";
    if (cuts.hasVideo) {
        out += "  \"frameRate\": {\"num\": " + std::to_string(cuts.video.rateNum) +
               ", \"den\": " + std::to_string(cuts.video.rateDen) + "},\n";
    } else {
        out += "  \"frameRate\": null,\n";
    }
    out += "  \"settings\": {\"thresholdDB\": " + jsonNumber(s.thresholdDB) +
           ", \"minPause\": " + jsonNumber(s.minPause) + ", \"padding\": " + jsonNumber(s.padding) +
           ", \"frameAccurate\": " + (s.frameAccurate ? "true" : "false") +
           ", \"pauseHandling\": " +
           (s.pauseHandling == PauseHandling::shorten ? "\"shorten\"" : "\"remove\"") +
           ", \"shortenTo\": " + jsonNumber(s.shortenTo) +
           ", \"dropSoundsShorterThan\": " + jsonNumber(s.dropSoundsShorterThan) + "},\n";
    out += "  \"pauses\": [";
    for (std::size_t i = 0; i < cuts.pauses.size(); ++i) {
        // A list whose pauseCut is shorter than its pauses is still written: a pause without an
        // entry counts as kept.
        const bool cut = i < cuts.pauseCut.size() && cuts.pauseCut[i];
        out += std::string{i == 0 ? "\n" : ",\n"} +
               "    {\"start\": " + jsonNumber(cuts.pauses[i].start) +
               ", \"end\": " + jsonNumber(cuts.pauses[i].end) + ", \"state\": \"" +
               (cut ? "cut" : "kept") + "\"}";
    }
    // With no pauses the bracket closes on the same line as it opened and gives "[]"; otherwise it
    // goes on a line of its own. The keeps below do the same.
    out += cuts.pauses.empty() ? "],\n" : "\n  ],\n";
    out += "  \"keeps\": [";
    for (std::size_t i = 0; i < cuts.keeps.size(); ++i) {
        out += std::string{i == 0 ? "\n" : ",\n"} +
               "    {\"start\": " + jsonNumber(cuts.keeps[i].start) +
               ", \"end\": " + jsonNumber(cuts.keeps[i].end);
        // A keep too short to fill a frame is listed here too, with startFrame equal to endFrame.
        if (cuts.hasVideo) {
            out += ", \"startFrame\": " + str(frames[i].sourceIn) +
                   ", \"endFrame\": " + str(frames[i].sourceOut);
        }
        out += "}";
    }
    out += cuts.keeps.empty() ? "],\n" : "\n  ],\n";
    out += "  \"keptSeconds\": " + jsonNumber(keptSeconds(cuts.keeps)) + ",\n";
    out += "  \"removedSeconds\": " + jsonNumber(removedSeconds(cuts.duration, cuts.keeps)) + "\n";
    out += "}\n";
    return out;
}

// --- CMX 3600 EDL --------------------------------------------------------------------

std::string writeEdl(const CutList& cuts) {
    const std::vector<FrameSpan> frames = frameSpans(cuts.keeps, cuts.duration, cuts.video);
    std::string out = "TITLE: " + oneLine(sequenceName(cuts)) + "\n";
    out += isDropFrame(cuts.video) ? "FCM: DROP FRAME\n\n" : "FCM: NON-DROP FRAME\n\n";
    const char* channels = cuts.hasVideo ? "AA/V" : "AA";
    const std::string clip = oneLine(fileName(cuts.source));
    int event = 0;
    for (const FrameSpan& span : frames) {
        // Skipping an empty span leaves no hole on the timeline, because its length adds nothing
        // to the next recordIn. The event number is raised after this test and so runs on without
        // gaps.
        if (span.length() <= 0) {
            continue;
        }
        char line[160];
        // The four times are source in, source out, record in and record out, each out being the
        // frame after the last one used. The strings from timecode() live until the call returns,
        // which keeps their c_str() pointers valid.
        std::snprintf(line, sizeof line, "%03d  %-8s %-5s %-8s %s %s %s %s\n", ++event, "AX",
                      channels, "C", timecode(span.sourceIn, cuts.video).c_str(),
                      timecode(span.sourceOut, cuts.video).c_str(),
                      timecode(span.recordIn, cuts.video).c_str(),
                      timecode(span.recordIn + span.length(), cuts.video).c_str());
        out += line;
        out += "* FROM CLIP NAME: " + clip + "\n";
        out += "* SOURCE FILE: " + oneLine(cuts.source) + "\n\n";
    }
    return out;
}

// --- Final Cut Pro 7 XML ---------------------------------------------------------------

std::string xmemlRate(const VideoFormat& video) {
    // The timebase is the rounded rate and the ntsc flag says that the true rate is slightly
    // lower: 30000/1001 gives 30 with TRUE, 25/1 gives 25 with FALSE.
    return "<rate><timebase>" + str(timebase(video)) + "</timebase><ntsc>" +
           (video.rateDen == 1001 ? "TRUE" : "FALSE") + "</ntsc></rate>";
}

std::string xmemlFile(const CutList& cuts, bool full) {
    // The file is described in full once; later clips refer to that description by its id.
    if (!full) {
        return "<file id=\"file-1\"/>";
    }
    const std::string rate = xmemlRate(cuts.video);
    std::string out = "<file id=\"file-1\"><name>" + xmlText(fileName(cuts.source)) +
                      "</name><pathurl>" + xmlText(text::fileUrl(cuts.source, "localhost")) +
                      "</pathurl>" + rate + "<duration>" + str(sourceFrames(cuts)) +
                      "</duration><media>";
    if (cuts.hasVideo) {
        out += "<video><samplecharacteristics>" + rate + "<width>" + str(cuts.video.width) +
               "</width><height>" + str(cuts.video.height) +
               "</height></samplecharacteristics></video>";
    }
    // An analysis without a usable sample rate or channel count is written as 48000 Hz and two
    // channels.
    const int sampleRate = cuts.audio.sampleRate > 0 ? cuts.audio.sampleRate : 48000;
    const int channels = cuts.audio.channels > 0 ? cuts.audio.channels : 2;
    out += "<audio><samplecharacteristics><depth>16</depth><samplerate>" + str(sampleRate) +
           "</samplerate></samplecharacteristics><channelcount>" + str(channels) +
           "</channelcount></audio></media></file>";
    return out;
}

std::string writeXmeml(const CutList& cuts) {
    const std::vector<FrameSpan> frames = frameSpans(cuts.keeps, cuts.duration, cuts.video);
    const std::string rate = xmemlRate(cuts.video);
    const std::string name = xmlText(fileName(cuts.source));
    bool fileWritten = false;
    // Builds one track of clips. It is called for the pictures and again for the sound with the
    // same spans, so both tracks carry the same cuts. The kind is part of each clip id, which
    // keeps "clipitem-video-1" and "clipitem-audio-1" apart.
    const auto track = [&](const char* kind) {
        std::string out = "        <track>\n";
        int n = 0;
        for (const FrameSpan& span : frames) {
            if (span.length() <= 0) {
                continue;
            }
            ++n;
            out += std::string{"          <clipitem id=\"clipitem-"} + kind + "-" + str(n) +
                   "\"><name>" + name + "</name><duration>" + str(sourceFrames(cuts)) +
                   "</duration>" + rate + "<start>" + str(span.recordIn) + "</start><end>" +
                   str(span.recordIn + span.length()) + "</end><in>" + str(span.sourceIn) +
                   "</in><out>" + str(span.sourceOut) + "</out>" + xmemlFile(cuts, !fileWritten);
            // Shared by both calls of track(), so the full file description stands in the first
            // clip of the document and nowhere else. The tracks must be built in the order they
            // are written, or a reference would come before the description.
            fileWritten = true;
            // Compared as a string_view because == on two char pointers would compare addresses,
            // not text.
            if (std::string_view{kind} == "audio") {
                out += "<sourcetrack><mediatype>audio</mediatype><trackindex>1</trackindex>"
                       "</sourcetrack>";
            }
            out += "</clipitem>\n";
        }
        return out + "        </track>\n";
    };
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n"
                      "<xmeml version=\"4\">\n  <sequence id=\"sequence-1\">\n";
    out += "    <name>" + xmlText(sequenceName(cuts)) + "</name>\n";
    out += "    <duration>" + str(totalFrames(frames)) + "</duration>\n";
    out += "    " + rate + "\n";
    out += "    <timecode>" + rate + "<string>" + timecode(0, cuts.video) +
           "</string><frame>0</frame><displayformat>" + (isDropFrame(cuts.video) ? "DF" : "NDF") +
           "</displayformat></timecode>\n";
    out += "    <media>\n";
    if (cuts.hasVideo) {
        out += "      <video>\n        <format><samplecharacteristics>" + rate + "<width>" +
               str(cuts.video.width) + "</width><height>" + str(cuts.video.height) +
               "</height></samplecharacteristics></format>\n";
        out += track("video");
        out += "      </video>\n";
    }
    out += "      <audio>\n";
    out += track("audio");
    out += "      </audio>\n    </media>\n  </sequence>\n</xmeml>\n";
    return out;
}

// --- FCPXML 1.9 ------------------------------------------------------------------------

// Frames as a rational time: frames × frame duration, "0s" for none.
std::string rationalTime(std::int64_t frames, const VideoFormat& video) {
    if (frames == 0) {
        return "0s";
    }
    // The product is formed in 64 bits, as frames is already that wide. One frame at 30000/1001 is
    // 1001/30000 s, and 30 frames are 30030/30000, reduced by 30 to "1001/1000s".
    const std::int64_t num = frames * video.rateDen;
    const std::int64_t den = video.rateNum;
    const std::int64_t g = std::gcd(num, den);
    // A whole number of seconds is written without a denominator: 50 frames at 25 fps are 50/25,
    // which becomes "2s".
    return den / g == 1 ? str(num / g) + "s" : str(num / g) + "/" + str(den / g) + "s";
}

std::string writeFcpxml(const CutList& cuts) {
    const std::vector<FrameSpan> frames = frameSpans(cuts.keeps, cuts.duration, cuts.video);
    const VideoFormat& v = cuts.video;
    // Sound alone, or a video without a known size, still needs a format for the sequence and gets
    // 1920 by 1080.
    const int width = cuts.hasVideo && v.width > 0 ? v.width : 1920;
    const int height = cuts.hasVideo && v.height > 0 ? v.height : 1080;
    const int sampleRate = cuts.audio.sampleRate > 0 ? cuts.audio.sampleRate : 48000;
    const int channels = cuts.audio.channels > 0 ? cuts.audio.channels : 2;
    const char* tcFormat = isDropFrame(v) ? "DF" : "NDF";
    const std::string name = xmlText(stem(cuts.source));
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n"
                      "<fcpxml version=\"1.9\">\n  <resources>\n";
    out += "    <format id=\"r1\" frameDuration=\"" + rationalTime(1, v) + "\" width=\"" +
           str(width) + "\" height=\"" + str(height) + "\"/>\n";
    out += "    <asset id=\"r2\" name=\"" + name + "\" start=\"0s\" duration=\"" +
           rationalTime(sourceFrames(cuts), v) + "\" hasVideo=\"" + (cuts.hasVideo ? "1" : "0") +
           "\" format=\"r1\" hasAudio=\"1\" audioSources=\"1\" audioChannels=\"" + str(channels) +
           "\" audioRate=\"" + str(sampleRate) + "\">\n";
    out += "      <media-rep kind=\"original-media\" src=\"" + xmlText(text::fileUrl(cuts.source)) +
           "\"/>\n    </asset>\n  </resources>\n";
    out += "  <library>\n    <event name=\"Sorvane\">\n      <project name=\"" +
           xmlText(sequenceName(cuts)) + "\">\n";
    // The sequence knows two sample rates here, "44.1k" for 44100 and "48k" for anything else; the
    // asset above carries the exact number. More than one channel counts as stereo.
    out += "        <sequence format=\"r1\" duration=\"" + rationalTime(totalFrames(frames), v) +
           "\" tcStart=\"0s\" tcFormat=\"" + tcFormat + "\" audioLayout=\"" +
           (channels == 1 ? "mono" : "stereo") + "\" audioRate=\"" +
           (sampleRate == 44100 ? "44.1k" : "48k") + "\">\n          <spine>\n";
    for (const FrameSpan& span : frames) {
        if (span.length() <= 0) {
            continue;
        }
        // offset is the clip's place on the shortened timeline and start its place in the
        // recording. Both are multiples of the frame duration, so consecutive clips meet exactly.
        out += "            <asset-clip ref=\"r2\" name=\"" + name + "\" offset=\"" +
               rationalTime(span.recordIn, v) + "\" start=\"" + rationalTime(span.sourceIn, v) +
               "\" duration=\"" + rationalTime(span.length(), v) + "\" format=\"r1\" tcFormat=\"" +
               tcFormat + "\"/>\n";
    }
    out += "          </spine>\n        </sequence>\n      </project>\n    </event>\n"
           "  </library>\n</fcpxml>\n";
    return out;
}

// --- MLT XML ---------------------------------------------------------------------------

std::string writeMlt(const CutList& cuts) {
    const std::vector<FrameSpan> frames = frameSpans(cuts.keeps, cuts.duration, cuts.video);
    const VideoFormat& v = cuts.video;
    const int width = cuts.hasVideo && v.width > 0 ? v.width : 1280;
    const int height = cuts.hasVideo && v.height > 0 ? v.height : 720;
    // A missing or zero pixel aspect is raised to 1, which together with the positive size keeps
    // the divisor g below from being 0.
    const int aspectNum = cuts.hasVideo ? std::max(v.aspectNum, 1) : 1;
    const int aspectDen = cuts.hasVideo ? std::max(v.aspectDen, 1) : 1;
    // Display aspect is the frame size times the pixel aspect, widened before multiplying. For 720
    // by 576 with 16:15 pixels that is 11520 to 8640, which the divisor 2880 reduces to 4:3.
    std::int64_t displayNum = std::int64_t{width} * aspectNum;
    std::int64_t displayDen = std::int64_t{height} * aspectDen;
    const std::int64_t g = std::gcd(displayNum, displayDen);
    displayNum /= g;
    displayDen /= g;
    const std::int64_t total = totalFrames(frames);
    const std::int64_t length = sourceFrames(cuts);

    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<mlt LC_NUMERIC=\"C\" version=\"7.0.0\" title=\"" +
                      xmlText(sequenceName(cuts)) + "\">\n";
    out += "  <profile description=\"Sorvane\" width=\"" + str(width) + "\" height=\"" +
           str(height) + "\" progressive=\"1\" sample_aspect_num=\"" + str(aspectNum) +
           "\" sample_aspect_den=\"" + str(aspectDen) + "\" display_aspect_num=\"" +
           str(displayNum) + "\" display_aspect_den=\"" + str(displayDen) + "\" frame_rate_num=\"" +
           str(v.rateNum) + "\" frame_rate_den=\"" + str(v.rateDen) + "\" colorspace=\"" +
           (height >= 720 ? "709" : "601") + "\"/>\n";
    out += "  <producer id=\"source\" in=\"0\" out=\"" + str(length - 1) + "\">\n";
    out += "    <property name=\"length\">" + str(length) + "</property>\n";
    // This is the plain path, escaped for XML, whereas the other two XML writers give a file URL.
    out += "    <property name=\"resource\">" + xmlText(cuts.source) + "</property>\n";
    out += "    <property name=\"mlt_service\">avformat</property>\n  </producer>\n";
    out += "  <playlist id=\"cuts\">\n";
    for (const FrameSpan& span : frames) {
        if (span.length() <= 0) {
            continue;
        }
        // MLT's out points are the last frame shown, not the one after it.
        out += "    <entry producer=\"source\" in=\"" + str(span.sourceIn) + "\" out=\"" +
               str(span.sourceOut - 1) + "\"/>\n";
    }
    out += "  </playlist>\n";
    // The last frame is total - 1; with no frames at all it is held at 0.
    out += "  <tractor id=\"shortened\" in=\"0\" out=\"" +
           str(std::max<std::int64_t>(total - 1, 0)) +
           "\">\n    <track producer=\"cuts\"/>\n  </tractor>\n</mlt>\n";
    return out;
}

// --- Audacity labels -------------------------------------------------------------------

std::string writeLabels(const CutList& cuts) {
    std::string out;
    int n = 0;
    // Labels keep the cuts' times in seconds, not rounded to frames. When nothing is removed the
    // document is empty.
    for (const Segment& cut : removedSpans(cuts.keeps, cuts.duration)) {
        out +=
            fixed(cut.start, 6) + "\t" + fixed(cut.end, 6) + "\tcut " + std::to_string(++n) + "\n";
    }
    return out;
}

} // namespace

CutList makeCutList(std::string source, const Analysis& analysis, const TambleSettings& settings) {
    CutList cuts;
    cuts.source = std::move(source);
    cuts.duration = analysis.duration;
    cuts.settings = settings;
    cuts.pauses = analysis.silences;
    cuts.keeps = analysis.keeps;
    // Both the flag and the format must be there, as the lines below read the optional's value.
    cuts.hasVideo = analysis.hasVideo && analysis.video.has_value();
    // With an unusable rate the whole format stays at its default, size included, though hasVideo
    // remains true. The writers then fall back to their own frame size where they have one.
    if (cuts.hasVideo && analysis.video->rateNum > 0 && analysis.video->rateDen > 0) {
        cuts.video = *analysis.video;
    }
    cuts.audio = analysis.audio;
    // A pause counts as cut when any removed stretch reaches into it.
    const std::vector<Segment> removed = removedSpans(cuts.keeps, cuts.duration);
    // One pass over both lists, which works because both run in time order. r stays on a stretch
    // that reaches into a pause, since the same stretch may reach into the next pause too. Merely
    // touching does not count: a stretch that ends where the pause starts is passed over, and one
    // that starts where the pause ends gives false.
    std::size_t r = 0;
    for (const Segment& pause : cuts.pauses) {
        while (r < removed.size() && removed[r].end <= pause.start) {
            ++r;
        }
        cuts.pauseCut.push_back(r < removed.size() && removed[r].start < pause.end);
    }
    return cuts;
}

std::vector<FrameSpan> frameSpans(const std::vector<Segment>& keeps, double duration,
                                  const VideoFormat& video) {
    const double fps = framesPerSecond(video);
    // Never below 0, so that the clamps below get a valid range.
    const std::int64_t last = std::max<std::int64_t>(std::llround(duration * fps), 0);
    std::vector<FrameSpan> spans;
    spans.reserve(keeps.size());
    double kept = 0.0;
    std::int64_t recordIn = 0;
    for (const Segment& keep : keeps) {
        kept += keep.length();
        // Rounds the running total of kept seconds, not each keep, so rounding errors do not add
        // up. Three keeps of 0.5 s at 25 fps end at 12.5, 25 and 37.5 frames, rounded to 13, 25
        // and 38, which gives lengths of 13, 12 and 13. Rounding each alone would give 39 frames.
        // The time of a keep too short for a frame stays in the total and counts towards later
        // ones.
        const std::int64_t recordOut = std::llround(kept * fps);
        const std::int64_t length = std::clamp<std::int64_t>(recordOut - recordIn, 0, last);
        // A keep that would run past the last frame starts that much earlier instead, so
        // that its length, and with it the place of every later keep, stays.
        const std::int64_t sourceIn =
            std::clamp<std::int64_t>(std::llround(keep.start * fps), 0, last - length);
        // For a single keep from 9.5 to 10 s of a 10 s recording at 25 fps, the length is 13 and
        // the start rounds to 238. As 238 + 13 passes the 250 frames there are, the start moves to
        // 237 and the span is [237, 250).
        const std::int64_t sourceOut = sourceIn + length;
        spans.push_back({.sourceIn = sourceIn, .sourceOut = sourceOut, .recordIn = recordIn});
        recordIn += sourceOut - sourceIn;
    }
    return spans;
}

// Keeps of 1 to 3 s and 5 to 8 s in a 10 s recording leave 0 to 1, 3 to 5 and 8 to 10. Without
// keeps the whole duration is one stretch.
std::vector<Segment> removedSpans(const std::vector<Segment>& keeps, double duration) {
    std::vector<Segment> removed;
    double cursor = 0.0;
    for (const Segment& keep : keeps) {
        if (keep.start > cursor) {
            removed.push_back({cursor, keep.start});
        }
        // The furthest end so far, so a keep lying inside an earlier one cannot move the cursor
        // back and report kept sound as removed.
        cursor = std::max(cursor, keep.end);
    }
    if (duration > cursor) {
        removed.push_back({cursor, duration});
    }
    return removed;
}

// Matches the exact fractions 30000/1001 and 60000/1001. Other 1001 rates such as 24000/1001 count
// as non-drop.
bool isDropFrame(const VideoFormat& video) {
    return video.rateDen == 1001 && (video.rateNum == 30000 || video.rateNum == 60000);
}

std::string timecode(std::int64_t frame, const VideoFormat& video) {
    const std::int64_t base = timebase(video);
    const bool drop = isDropFrame(video);
    frame = std::max<std::int64_t>(frame, 0);
    if (drop) {
        // Two frame numbers (four at 59.94) are skipped each minute except every tenth.
        const std::int64_t dropped = base / 15;
        // At 29.97 fps ten minutes hold 18000 - 18 = 17982 frames, and each minute that skips
        // numbers holds 1798. Only labels are skipped, never pictures.
        const std::int64_t perTenMinutes = base * 600 - dropped * 9;
        const std::int64_t perMinute = base * 60 - dropped;
        const std::int64_t tens = frame / perTenMinutes;
        const std::int64_t rest = frame % perTenMinutes;
        frame += dropped * 9 * tens;
        // The first minute of each ten is longer by the skipped numbers, which is why they are
        // taken off before dividing. Frame 1799 gets no addition and reads 00:00:59;29; frame 1800
        // gets 2, becomes 1802 and reads 00:01:00;02. Frame 17982 has a rest of 0, gets 18 from
        // the line above and reads 00:10:00;00.
        if (rest > dropped) {
            frame += dropped * ((rest - dropped) / perMinute);
        }
    }
    const std::int64_t ff = frame % base;
    const std::int64_t totalSeconds = frame / base;
    char text[48];
    // Hours do not wrap at 24; they count on.
    std::snprintf(
        text, sizeof text, "%02lld:%02lld:%02lld%c%02lld",
        static_cast<long long>(totalSeconds / 3600), static_cast<long long>(totalSeconds / 60 % 60),
        static_cast<long long>(totalSeconds % 60), drop ? ';' : ':', static_cast<long long>(ff));
    return text;
}

std::string writeCutList(const CutList& cuts, CutListFormat format) {
    switch (format) {
    case CutListFormat::json:
        return writeJson(cuts);
    case CutListFormat::edl:
        return writeEdl(cuts);
    case CutListFormat::fcp7xml:
        return writeXmeml(cuts);
    case CutListFormat::fcpxml:
        return writeFcpxml(cuts);
    case CutListFormat::mlt:
        return writeMlt(cuts);
    case CutListFormat::audacity:
        return writeLabels(cuts);
    }
    // Reached only by a value that is none of the listed formats, which gives an empty document.
    return {};
}

} // namespace sorvane
