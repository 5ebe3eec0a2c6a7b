// Every cut list format is read back with a real parser (Qt's JSON and XML readers, a
// line grammar for the EDL) and its keeps compared to the analysis, frame by frame.

// GCC 12 at -O1 with the sanitizers reports a false "may be used uninitialized" inside
// std::regex's own std::function members (a library header, reached through every include
// below), so the warning is off for this file.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "model/CutList.h"
#include "model/Detection.h"
#include "model/TextEscape.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>

namespace sorvane {
namespace {

// A name that every format must carry through: markup characters, quotes, a space and
// letters beyond ASCII.
const std::string kSource = "/media/A & B <cut>/Ünterhaltung \"1\" it's.mp4";

// One input for the format tests. `video` is copied into the analysis only when `hasVideo` is set,
// so a recording without a picture runs on whatever rate the analysis holds by default.
struct Recording {
    const char* name;
    bool hasVideo;
    VideoFormat video;
};

// The order matters: the path test takes entry 0 and the Audacity test takes entry 3, the one
// without a picture. The two rates over 1001 check fractional frame rates, and of these 30000/1001
// is also the drop-frame one.
const Recording kRecordings[] = {
    {"25 fps", true, {.rateNum = 25, .rateDen = 1, .width = 320, .height = 240}},
    {"29.97 fps drop frame",
     true,
     {.rateNum = 30000, .rateDen = 1001, .width = 640, .height = 360}},
    {"23.976 fps", true, {.rateNum = 24000, .rateDen = 1001, .width = 1920, .height = 1080}},
    {"sound only", false, {}},
};

// Builds the same cut list for every format test. With 0.15 s of padding the keeps come out as 0
// to 3.15, 5.85 to 17.05, 21.85 to 1800.45, 1803.6 to 3700.15 and 3725.22 to 3725.37. The last one
// is only 0.15 s long and ends with the recording, which is the case where a rounded frame span
// may need to start early.
CutList cutListFor(const Recording& r) {
    Analysis analysis;
    // Over an hour, so that drop-frame timecode has minutes to skip numbers in.
    analysis.duration = 3725.37;
    analysis.silences = {
        {3.0, 6.0}, {12.05, 16.4}, {16.9, 22.0}, {1800.3, 1803.75}, {3700.0, 3725.37}};
    // Works on a copy, because `analysis.silences` must still list all five pauses while the keeps
    // are planned from four. That difference is what lets the JSON test find the second pause
    // marked as kept.
    std::vector<Segment> cut = analysis.silences;
    cut.erase(cut.begin() + 1); // the user restored one
    analysis.keeps = planKeeps(cut, analysis.duration, {.padding = 0.15});
    analysis.hasVideo = r.hasVideo;
    if (r.hasVideo) {
        analysis.video = r.video;
    }
    analysis.audio = {.sampleRate = 44100, .channels = 2};
    return makeCutList(kSource, analysis, TambleSettings{});
}

// The cast comes before the division on purpose: both parts of the rate are integers, and 30000 /
// 1001 would otherwise give 29 instead of 29.97.
double fps(const CutList& c) {
    return static_cast<double>(c.video.rateNum) / c.video.rateDen;
}

// The editor's view of the keeps, in frames, against the analysis: each source-in at the
// keep's start, each record-in where the shortened copy has that keep, both to the nearest
// frame; a continuous record track; each source-out within a frame and a half of the
// keep's end; and the whole within half a frame of the copy's length.
void expectFramesMatch(const CutList& c, const std::vector<FrameSpan>& spans) {
    // The rate comes from the cut list and not from the recording, so that a recording with sound
    // only is checked at the rate its cut list was written with.
    const double rate = fps(c);
    std::vector<Segment> keeps;
    for (const Segment& k : c.keeps) {
        // A keep shorter than one frame is expected to have no span at all. It is left out here so
        // that the spans and the remaining keeps pair up by index.
        if (k.length() * rate >= 1.0) {
            keeps.push_back(k);
        }
    }
    // The loop below indexes both lists with one counter, so a mismatch has to end this function.
    // The assertion returns from here only; the calling test goes on.
    ASSERT_EQ(spans.size(), keeps.size());
    double keptBefore = 0.0;
    std::int64_t record = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        SCOPED_TRACE(i);
        // Only a keep that ends with the recording may start a frame early, to fit.
        EXPECT_LE(std::abs(spans[i].sourceIn - keeps[i].start * rate),
                  keeps[i].end == c.duration ? 1.5 : 0.5);
        // Compared with the running sum of exact seconds, not with the previous span, so rounding
        // errors may not add up over the keeps.
        EXPECT_LE(std::abs(spans[i].recordIn - keptBefore * rate), 0.5);
        // The limit follows from the other checks: the start may be off by half a frame, and the
        // length by one more, as it is the difference of two record positions that are each
        // rounded by up to half a frame.
        EXPECT_LE(std::abs(spans[i].sourceOut - keeps[i].end * rate), 1.5);
        // Each span has to begin exactly where the lengths before it end, which rules out both
        // gaps and overlaps on the record track.
        EXPECT_EQ(spans[i].recordIn, record);
        EXPECT_GT(spans[i].length(), 0);
        record += spans[i].length();
        keptBefore += keeps[i].length();
    }
    EXPECT_LE(std::abs(record - keptSeconds(c.keeps) * rate), 0.5);
}

std::string written(const CutList& c, CutListFormat format) {
    return writeCutList(c, format);
}

QByteArray bytes(const std::string& s) {
    return QByteArray::fromStdString(s);
}

// Strips `prefix` and undoes the percent encoding on raw bytes, so that a letter stored as several
// UTF-8 bytes comes back whole. The prefix must stop before the path's leading slash, since the
// result is compared with the full path. A missing prefix is reported, but decoding still goes on.
std::string decodedFileUrl(const QString& url, const char* prefix) {
    const QByteArray raw = url.toUtf8();
    EXPECT_TRUE(raw.startsWith(prefix)) << raw.constData();
    return QByteArray::fromPercentEncoding(raw.mid(static_cast<qsizetype>(std::strlen(prefix))))
        .toStdString();
}

TEST(CutListJson, CarriesTheAnalysis) {
    for (const Recording& r : kRecordings) {
        SCOPED_TRACE(r.name);
        const CutList c = cutListFor(r);
        QJsonParseError error{};
        const QJsonDocument doc =
            QJsonDocument::fromJson(bytes(written(c, CutListFormat::json)), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        const QJsonObject root = doc.object();
        EXPECT_EQ(root["version"].toInt(), 1);
        EXPECT_EQ(root["source"].toString().toStdString(), kSource);
        // These comparisons of doubles are exact, here and for the keeps below, so the writer has
        // to print enough digits for the reader to get the identical value back.
        EXPECT_EQ(root["duration"].toDouble(), c.duration);
        // This value comes from the default `TambleSettings` handed to `makeCutList`, not from the
        // padding given to `planKeeps`. The two are equal, but they are set in different places.
        EXPECT_EQ(root["settings"]["padding"].toDouble(), 0.15);
        EXPECT_EQ(root["settings"]["pauseHandling"].toString(), "remove");
        const QJsonArray pauses = root["pauses"].toArray();
        ASSERT_EQ(pauses.size(), 5);
        EXPECT_EQ(pauses[0]["state"].toString(), "cut");
        EXPECT_EQ(pauses[1]["state"].toString(), "kept") << "the restored pause";
        EXPECT_EQ(pauses[1]["start"].toDouble(), 12.05);
        const QJsonArray keeps = root["keeps"].toArray();
        ASSERT_EQ(static_cast<std::size_t>(keeps.size()), c.keeps.size());
        std::vector<FrameSpan> spans;
        std::int64_t record = 0;
        for (qsizetype i = 0; i < keeps.size(); ++i) {
            EXPECT_EQ(keeps[i]["start"].toDouble(), c.keeps[static_cast<std::size_t>(i)].start);
            EXPECT_EQ(keeps[i]["end"].toDouble(), c.keeps[static_cast<std::size_t>(i)].end);
            // Frame numbers must be absent without a picture, not merely zero. The two reads below
            // then yield 0, and the spans built from them are never compared.
            EXPECT_EQ(keeps[i].toObject().contains("startFrame"), r.hasVideo);
            const auto in = static_cast<std::int64_t>(keeps[i]["startFrame"].toDouble());
            const auto out = static_cast<std::int64_t>(keeps[i]["endFrame"].toDouble());
            spans.push_back({.sourceIn = in, .sourceOut = out, .recordIn = record});
            // The JSON test reads no record position, so it is summed from the lengths here. The
            // check for a continuous track then holds by itself, while the comparison with the
            // kept seconds still tests the frame numbers.
            record += out - in;
        }
        if (r.hasVideo) {
            EXPECT_EQ(root["frameRate"]["num"].toInt(), r.video.rateNum);
            EXPECT_EQ(root["frameRate"]["den"].toInt(), r.video.rateDen);
            expectFramesMatch(c, spans);
        } else {
            // A key that is missing reads as undefined, for which `isNull` is false. The key
            // therefore has to be present with an explicit null.
            EXPECT_TRUE(root["frameRate"].isNull());
        }
    }
}

TEST(CutListJson, StaysValidForAnyPathBytes) {
    CutList c = cutListFor(kRecordings[0]);
    // The bytes ff and fe can't occur in UTF-8, and Qt's reader refuses strings that are not valid
    // UTF-8. Each of the two must come back as one replacement character, while the newline, tab,
    // control character, quote and backslash must survive through escaping.
    c.source = std::string{"/tmp/bad\xff\xfe name\n\t\x01\"\\.wav"};
    QJsonParseError error{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(bytes(written(c, CutListFormat::json)), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(doc.object()["source"].toString(),
              QString::fromUtf8("/tmp/bad\uFFFD\uFFFD name\n\t\x01\"\\.wav"));
}

// "HH:MM:SS:FF" (or ";FF" for drop frame) back to a frame count, by the inverse rule:
// drop-frame numbering skips `dropped` numbers at every minute that is not a tenth one.
std::int64_t framesOf(const std::string& tc, const VideoFormat& v) {
    // Timecode counts in whole frames per second, so the rate is rounded to the nearest integer:
    // 29.97 becomes 30 and 23.976 becomes 24.
    const std::int64_t base = std::llround(static_cast<double>(v.rateNum) / v.rateDen);
    const int h = std::stoi(tc.substr(0, 2));
    const int m = std::stoi(tc.substr(3, 2));
    const int s = std::stoi(tc.substr(6, 2));
    const int f = std::stoi(tc.substr(9, 2));
    std::int64_t frames = ((h * 60LL + m) * 60 + s) * base + f;
    // The separator before the frames tells the numbering apart. For 01:00:00;00 the plain count
    // is 3600 × 30 = 108000; 60 minutes less the 6 tenth ones skip 2 numbers each, which takes off
    // 108 and leaves 107892.
    if (tc[8] == ';') {
        const std::int64_t dropped = base == 60 ? 4 : 2;
        const std::int64_t minutes = h * 60LL + m;
        frames -= dropped * (minutes - minutes / 10);
    }
    return frames;
}

TEST(CutListEdl, FollowsTheCmx3600LineGrammar) {
    const std::regex title{R"(TITLE: .+)"};
    const std::regex fcm{R"(FCM: (NON-DROP FRAME|DROP FRAME))"};
    // The groups are the event number, the reel name of at most eight characters, the channels,
    // and then four timecodes: source in, source out, record in and record out. The loop below
    // picks them by these numbers.
    const std::regex event{
        R"((\d{3,})  (\S{1,8}) +(V|A|AA|AA/V|B) +C +)"
        R"((\d\d:\d\d:\d\d[:;]\d\d) (\d\d:\d\d:\d\d[:;]\d\d) (\d\d:\d\d:\d\d[:;]\d\d) (\d\d:\d\d:\d\d[:;]\d\d))"};
    const std::regex comment{R"(\* .*)"};
    for (const Recording& r : kRecordings) {
        SCOPED_TRACE(r.name);
        const CutList c = cutListFor(r);
        std::istringstream in{written(c, CutListFormat::edl)};
        std::string line;
        std::vector<FrameSpan> spans;
        int lineNo = 0;
        int expectedEvent = 1;
        while (std::getline(in, line)) {
            ++lineNo;
            std::smatch m;
            // The first two lines are fixed by position. After them, a line is either an event or
            // has to be blank or a comment, so a malformed event is not skipped but reported by
            // the last branch.
            if (lineNo == 1) {
                EXPECT_TRUE(std::regex_match(line, title)) << line;
            } else if (lineNo == 2) {
                ASSERT_TRUE(std::regex_match(line, m, fcm)) << line;
                EXPECT_EQ(m[1] == "DROP FRAME", isDropFrame(c.video));
            } else if (std::regex_match(line, m, event)) {
                // Events have to be numbered from 1 without gaps. The counter moves on even when a
                // comparison fails.
                EXPECT_EQ(std::stoi(m[1]), expectedEvent++);
                EXPECT_EQ(m[3], r.hasVideo ? "AA/V" : "AA");
                for (int g = 4; g <= 7; ++g) {
                    EXPECT_EQ(m[g].str()[8] == ';', isDropFrame(c.video)) << line;
                }
                const FrameSpan span{.sourceIn = framesOf(m[4], c.video),
                                     .sourceOut = framesOf(m[5], c.video),
                                     .recordIn = framesOf(m[6], c.video)};
                // A span has no field for the record out, so it is checked here: the stretch on
                // the record side must be as long as the one taken from the source.
                EXPECT_EQ(framesOf(m[7], c.video) - span.recordIn, span.length()) << line;
                spans.push_back(span);
            } else {
                EXPECT_TRUE(line.empty() || std::regex_match(line, comment)) << line;
            }
        }
        expectFramesMatch(c, spans);
    }
}

TEST(CutListTimecode, DropFrameSkipsTheRightNumbers) {
    // At 30 numbers a second, frame 1799 is the last of the first minute. Frame 1800 then skips
    // ;00 and ;01. Ten minutes hold 18000 numbers less 9 × 2 skipped ones, so 17982 lands on an
    // even 00:10:00;00, and six times that on the full hour.
    const VideoFormat ntsc{.rateNum = 30000, .rateDen = 1001};
    EXPECT_EQ(timecode(1799, ntsc), "00:00:59;29");
    EXPECT_EQ(timecode(1800, ntsc), "00:01:00;02");
    EXPECT_EQ(timecode(17982, ntsc), "00:10:00;00");
    EXPECT_EQ(timecode(107892, ntsc), "01:00:00;00");
    EXPECT_EQ(timecode(601 * 25 + 7, VideoFormat{.rateNum = 25, .rateDen = 1}), "00:10:01:07");
}

// Reads the numbers inside each <clipitem> of the first track of `kind` (video or audio).
std::vector<FrameSpan> xmemlTrack(const std::string& xml, const QString& kind,
                                  std::string* pathurl) {
    // Walks the XML with `open` as the stack of elements around the current position. `inKind`
    // limits the reading to the sequence's own `kind` element, and `inClip` to one clip, whose
    // numbers are gathered in the map and turned into a span when the clip closes. A number
    // missing from a clip reads as 0.
    QXmlStreamReader reader{bytes(xml)};
    std::vector<FrameSpan> spans;
    bool inKind = false;
    bool inClip = false;
    std::map<QString, std::int64_t> numbers;
    QStringList open;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QString name = reader.name().toString();
            // The parent and grandparent are checked because an element of the same name may also
            // stand elsewhere, such as in the description of a media file. At this point `name` is
            // not yet on the stack, so its parent is the last entry.
            if (name == kind && open.size() >= 2 && open.last() == "media" &&
                open[open.size() - 2] == "sequence") {
                inKind = true;
            }
            if (inKind && name == "clipitem") {
                inClip = true;
                numbers.clear();
            }
            open.append(name);
            // Now `name` has been pushed, so the parent is the last entry but one. Only direct
            // children of the clip count; an `in` or `out` nested deeper must not overwrite the
            // clip's own.
            if (inClip && open.size() >= 2 && open[open.size() - 2] == "clipitem" &&
                (name == "start" || name == "end" || name == "in" || name == "out")) {
                numbers[name] = reader.readElementText().toLongLong();
                // `readElementText` has already consumed the end tag, so the branch for end
                // elements never sees it. Without this removal the stack would keep a stale entry
                // and each later parent check would be wrong.
                open.removeLast();
            } else if (name == "pathurl" && pathurl) {
                *pathurl = reader.readElementText().toStdString();
                open.removeLast();
            }
        } else if (reader.isEndElement()) {
            const QString name = reader.name().toString();
            if (name == "clipitem" && inClip) {
                inClip = false;
                // The stretch on the timeline and the stretch of the source must be equally long,
                // as the cuts don't change the speed.
                EXPECT_EQ(numbers["end"] - numbers["start"], numbers["out"] - numbers["in"]);
                spans.push_back({.sourceIn = numbers["in"],
                                 .sourceOut = numbers["out"],
                                 .recordIn = numbers["start"]});
            }
            // Has to come before the check below, which expects the parent of the closing element
            // at the end of the stack.
            open.removeLast();
            if (name == kind && !open.isEmpty() && open.last() == "media" && open.size() >= 2 &&
                open[open.size() - 2] == "sequence") {
                inKind = false;
            }
        }
    }
    // The reader also reports its end after an error, so broken XML would otherwise pass for a
    // short document.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return spans;
}

TEST(CutListXmeml, ReadsBackAsFinalCutPro7Xml) {
    for (const Recording& r : kRecordings) {
        SCOPED_TRACE(r.name);
        const CutList c = cutListFor(r);
        const std::string xml = written(c, CutListFormat::fcp7xml);
        std::string url;
        const std::vector<FrameSpan> audio = xmemlTrack(xml, "audio", &url);
        expectFramesMatch(c, audio);
        EXPECT_EQ(decodedFileUrl(QString::fromStdString(url), "file://localhost"), kSource);
        if (r.hasVideo) {
            // The picture clips must match the sound clips frame for frame, so checking the sound
            // against the analysis covers both tracks.
            EXPECT_EQ(xmemlTrack(xml, "video", nullptr), audio) << "picture and sound together";
        } else {
            EXPECT_TRUE(xmemlTrack(xml, "video", nullptr).empty());
        }
        EXPECT_NE(xml.find(r.video.rateDen == 1001 ? "<ntsc>TRUE</ntsc>" : "<ntsc>FALSE</ntsc>"),
                  std::string::npos);
    }
}

// "N/Ds" or "Ns" as a fraction of a second.
struct Rational {
    std::int64_t num{0};
    std::int64_t den{1};
};
// Drops the trailing s and splits at the slash: "1001/30000s" gives 1001 over 30000, and "5s",
// having no slash, gives 5 over 1.
Rational rationalOf(const QString& text) {
    EXPECT_TRUE(text.endsWith('s')) << text.toStdString();
    const QStringList parts = text.chopped(1).split('/');
    return {parts[0].toLongLong(), parts.size() > 1 ? parts[1].toLongLong() : 1};
}
std::int64_t framesOfTime(const QString& text, const VideoFormat& v) {
    const Rational t = rationalOf(text);
    // t × rate must come out whole: FCPXML times sit on frame boundaries.
    const std::int64_t num = t.num * v.rateNum;
    // Stays in integers so that the test for a whole frame is exact. At 30000/1001, a time of
    // 1001/30000s gives 30030000 / 30030000, which is frame 1 with no remainder.
    const std::int64_t den = t.den * v.rateDen;
    EXPECT_EQ(num % den, 0) << text.toStdString();
    return num / den;
}

TEST(CutListFcpxml, ReadsBackAsFcpxml19) {
    for (const Recording& r : kRecordings) {
        SCOPED_TRACE(r.name);
        const CutList c = cutListFor(r);
        QXmlStreamReader reader{bytes(written(c, CutListFormat::fcpxml))};
        std::vector<FrameSpan> spans;
        QString frameDuration;
        QString src;
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement) {
                continue;
            }
            const auto a = reader.attributes();
            if (reader.name() == u"fcpxml") {
                EXPECT_EQ(a.value("version"), u"1.9");
            } else if (reader.name() == u"format") {
                frameDuration = a.value("frameDuration").toString();
            } else if (reader.name() == u"media-rep") {
                src = a.value("src").toString();
            } else if (reader.name() == u"asset") {
                EXPECT_EQ(a.value("hasVideo"), r.hasVideo ? u"1" : u"0");
            } else if (reader.name() == u"asset-clip") {
                EXPECT_EQ(a.value("ref"), u"r2");
                spans.push_back({.sourceIn = framesOfTime(a.value("start").toString(), c.video),
                                 .sourceOut = 0,
                                 .recordIn = framesOfTime(a.value("offset").toString(), c.video)});
                // The element stores a duration and no end, so the source out is filled in
                // afterwards from the source in that was just read.
                spans.back().sourceOut =
                    spans.back().sourceIn + framesOfTime(a.value("duration").toString(), c.video);
            }
        }
        ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
        // The declared length of a frame, times the rate, must be exactly one frame. This ties the
        // format element to the same rate that the clip times are read with.
        EXPECT_EQ(framesOfTime(frameDuration, c.video), 1);
        EXPECT_EQ(decodedFileUrl(src, "file://"), kSource);
        expectFramesMatch(c, spans);
    }
}

TEST(CutListMlt, ReadsBackAsAnMltProject) {
    for (const Recording& r : kRecordings) {
        SCOPED_TRACE(r.name);
        const CutList c = cutListFor(r);
        QXmlStreamReader reader{bytes(written(c, CutListFormat::mlt))};
        std::vector<FrameSpan> spans;
        std::int64_t record = 0;
        QString resource;
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement) {
                continue;
            }
            const auto a = reader.attributes();
            if (reader.name() == u"profile") {
                EXPECT_EQ(a.value("frame_rate_num").toInt(), c.video.rateNum);
                EXPECT_EQ(a.value("frame_rate_den").toInt(), c.video.rateDen);
            } else if (reader.name() == u"property" && a.value("name") == u"resource") {
                resource = reader.readElementText();
            } else if (reader.name() == u"entry") {
                EXPECT_EQ(a.value("producer"), u"source");
                // MLT's out is the last frame shown.
                const std::int64_t in = a.value("in").toLongLong();
                // An entry with in 10 and out 19 shows ten frames, and adding 1 gives the
                // exclusive end that `FrameSpan` uses for its length.
                const std::int64_t out = a.value("out").toLongLong() + 1;
                spans.push_back({.sourceIn = in, .sourceOut = out, .recordIn = record});
                record += out - in;
            } else if (reader.name() == u"tractor") {
                // `record` is the sum of the entries read so far, so this check relies on the
                // tractor coming after all of them in the document.
                EXPECT_EQ(a.value("out").toLongLong() + 1, record) << "the tractor spans the cuts";
            }
        }
        ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
        EXPECT_EQ(resource.toStdString(), kSource);
        expectFramesMatch(c, spans);
    }
}

TEST(CutListAudacity, LabelsTheRemovedStretches) {
    const CutList c = cutListFor(kRecordings[3]);
    std::istringstream in{written(c, CutListFormat::audacity)};
    // Each label is a start and an end with exactly six decimals and a text, separated by tabs.
    // That precision is why the comparisons below allow 1e-6.
    const std::regex label{R"((\d+\.\d{6})\t(\d+\.\d{6})\t(.+))"};
    std::vector<Segment> labels;
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, label)) << line;
        labels.push_back({std::stod(m[1]), std::stod(m[2])});
    }
    // Together with the keeps the labels tile the recording without a gap.
    ASSERT_EQ(labels.size(), 4u);
    double cursor = 0.0;
    std::size_t k = 0;
    std::size_t l = 0;
    // Walks the recording from 0: if a keep starts at the cursor, jump to its end, otherwise the
    // next label has to start there. The first steps are the keep up to 3.15, the label from 3.15
    // to 5.85 and the keep from there to 17.05.
    while (k < c.keeps.size() || l < labels.size()) {
        if (k < c.keeps.size() && std::abs(c.keeps[k].start - cursor) < 1e-6) {
            cursor = c.keeps[k++].end;
        } else {
            // Ends the test when neither a keep nor a label is left to continue from the cursor.
            // Without it, a keep that fails to line up would lead to reading past the last label.
            ASSERT_LT(l, labels.size());
            EXPECT_NEAR(labels[l].start, cursor, 1e-6);
            cursor = labels[l++].end;
        }
    }
    EXPECT_NEAR(cursor, c.duration, 1e-6);
}

TEST(CutListFormats, NamesAndExtensions) {
    // Goes over the whole list of formats, so a format added there has to be found again by both
    // its name and its extension.
    for (const CutListFormat f : allCutListFormats) {
        EXPECT_EQ(cutListFormatNamed(formatName(f)), f);
        EXPECT_EQ(cutListFormatForPath("/x/cuts." + std::string{formatExtension(f)}), f);
    }
    // The extension counts in either case, but a dot in a directory name does not make one, and
    // neither does a file name that consists of nothing but the dot and the extension.
    EXPECT_EQ(cutListFormatForPath("/x/CUTS.EDL"), CutListFormat::edl);
    EXPECT_FALSE(cutListFormatForPath("/x.json/cuts"));
    EXPECT_FALSE(cutListFormatForPath("/x/.json"));
}

} // namespace
} // namespace sorvane
