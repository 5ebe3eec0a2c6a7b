// Moving a written file's index to the front: the chunk offsets the index holds (widened
// where they outgrow 32 bits), and whole files, moved, with room inserted and with room
// left for the index by the muxer, against the packets of the file as written; and the
// room a copied video's export leaves, against the index it then holds.

#include "platform/media/IndexMover.h"
#include "platform/media/Exporter.h"
#include "platform/media/IndexRoom.h"
#include "platform/media/MediaError.h"
#include "platform/media/MediaInput.h"
#include "platform/media/OutputFile.h"
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

namespace sorvane::media {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::FixtureDir;

// --- boxes built and read by hand -------------------------------------------------------

void putBe(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

std::uint64_t getBe(const Bytes& in, std::size_t at, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value = (value << 8) | in.at(at + static_cast<std::size_t>(i));
    }
    return value;
}

Bytes box(const char* type, const std::vector<Bytes>& children) {
    Bytes body;
    for (const Bytes& child : children) {
        body.insert(body.end(), child.begin(), child.end());
    }
    Bytes out;
    putBe(out, body.size() + 8, 4);
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes raw(std::initializer_list<std::uint8_t> bytes) {
    return Bytes(bytes);
}

Bytes offsetTable(const char* type, const std::vector<std::uint64_t>& offsets) {
    const int width = std::strcmp(type, "co64") == 0 ? 8 : 4;
    Bytes body{0, 0, 0, 0};
    putBe(body, offsets.size(), 4);
    for (const std::uint64_t offset : offsets) {
        putBe(body, offset, width);
    }
    return box(type, {body});
}

Bytes track(const Bytes& table) {
    return box("trak",
               {box("tkhd", {raw({1, 2, 3, 4})}),
                box("mdia", {box("minf", {box("stbl", {box("stsz", {raw({9, 9})}), table})})})});
}

struct Found {
    std::string type;
    std::vector<std::uint64_t> offsets;
};

// Walks the box tree in [at, end), checking that every box tiles its parent, and collects
// the offset tables on the path to them.
void walk(const Bytes& in, std::size_t at, std::size_t end, std::vector<Found>& tables) {
    while (at < end) {
        ASSERT_LE(at + 8, end);
        const auto size = static_cast<std::size_t>(getBe(in, at, 4));
        const std::string type(reinterpret_cast<const char*>(&in[at + 4]), 4);
        ASSERT_GE(size, 8u);
        ASSERT_LE(at + size, end) << type;
        if (type == "stco" || type == "co64") {
            const int width = type == "co64" ? 8 : 4;
            Found found{.type = type, .offsets = {}};
            const auto count = getBe(in, at + 12, 4);
            ASSERT_EQ(size, 16 + count * static_cast<std::size_t>(width));
            for (std::size_t i = 0; i < count; ++i) {
                found.offsets.push_back(
                    getBe(in, at + 16 + i * static_cast<std::size_t>(width), width));
            }
            tables.push_back(found);
        } else if (type == "moov" || type == "trak" || type == "mdia" || type == "minf" ||
                   type == "stbl") {
            walk(in, at + 8, at + size, tables);
        }
        at += size;
    }
}

TEST(IndexMover, ChunkOffsetsMoveOnAndWidenWhereTheyMust) {
    constexpr std::uint64_t kHigh = 0xFFFFF000;
    // Not an offset table: a box of that name outside the track's sample table.
    const Bytes lookalike = box("udta", {offsetTable("stco", {7})});
    const Bytes movie =
        box("moov", {box("mvhd", {raw({0, 1})}), track(offsetTable("stco", {40, 1000, kHigh})),
                     track(offsetTable("co64", {48, std::uint64_t{1} << 33})), lookalike});
    const struct {
        std::int64_t delta;
        const char* firstType;
    } cases[] = {
        {0x100, "stco"}, {0xFFF, "stco"}, {0x1000, "co64"}, {std::int64_t{1} << 32, "co64"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delta);
        const Bytes moved = shiftChunkOffsets(movie, c.delta);
        std::vector<Found> tables;
        walk(moved, 0, moved.size(), tables);
        ASSERT_EQ(tables.size(), 2u);
        const auto d = static_cast<std::uint64_t>(c.delta);
        EXPECT_EQ(tables[0].type, c.firstType);
        EXPECT_EQ(tables[0].offsets, (std::vector<std::uint64_t>{40 + d, 1000 + d, kHigh + d}));
        EXPECT_EQ(tables[1].type, "co64");
        EXPECT_EQ(tables[1].offsets,
                  (std::vector<std::uint64_t>{48 + d, (std::uint64_t{1} << 33) + d}));
        // Everything else as it was: the movie header first, the look-alike untouched last.
        EXPECT_TRUE(std::equal(movie.begin() + 8, movie.begin() + 18, moved.begin() + 8));
        EXPECT_TRUE(std::equal(lookalike.begin(), lookalike.end(),
                               moved.end() - static_cast<std::ptrdiff_t>(lookalike.size())));
        if (std::string{c.firstType} == "stco") {
            EXPECT_EQ(moved.size(), movie.size());
        } else {
            EXPECT_EQ(moved.size(), movie.size() + 3 * 4);
        }
    }
}

TEST(IndexMover, MalformedIndexesAreRefused) {
    Bytes overrun = box("moov", {track(offsetTable("stco", {40}))});
    overrun[8 + 3] += 4; // the track claims more than the movie holds
    Bytes shortTable = box("moov", {track(offsetTable("stco", {40, 50}))});
    shortTable[shortTable.size() - 8 - 1] = 9; // the table claims nine offsets
    for (const Bytes& movie : {overrun, shortTable, Bytes{0, 0, 0, 1}}) {
        EXPECT_THROW((void)shiftChunkOffsets(movie, 64), MediaError);
    }
}

// --- whole files -----------------------------------------------------------------------

// The top-level boxes of `bytes`, by type, in order, with their sizes.
std::vector<std::pair<std::string, std::uint64_t>> topLevelSizes(const std::string& bytes) {
    std::vector<std::pair<std::string, std::uint64_t>> boxes;
    for (std::size_t at = 0; at + 8 <= bytes.size();) {
        const Bytes header(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at + 8));
        std::uint64_t size = getBe(header, 0, 4);
        if (size == 1 && at + 16 <= bytes.size()) {
            const Bytes large(bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                              bytes.begin() + static_cast<std::ptrdiff_t>(at + 16));
            size = getBe(large, 0, 8);
        }
        boxes.emplace_back(bytes.substr(at + 4, 4), size);
        if (size < 8) {
            break;
        }
        at += size;
    }
    return boxes;
}

std::vector<std::string> topLevel(const std::string& bytes) {
    std::vector<std::string> types;
    for (const auto& box : topLevelSizes(bytes)) {
        types.push_back(box.first);
    }
    return types;
}

// Every packet of every stream, its timestamps and a digest of its data.
std::string packets(const fs::path& file) {
    const test::ToolResult r =
        test::runTool({"ffmpeg", "-v", "error", "-i", "file:" + file.string(), "-map", "0", "-c",
                       "copy", "-f", "framemd5", "-"});
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
}

// `source` written into an OutputFile for `destination` as the muxer would have written it.
void writeInto(OutputFile& out, const fs::path& source) {
    const std::string bytes = test::fileContents(source);
    ASSERT_EQ(out.writeAt(0, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                          static_cast<int>(bytes.size())),
              static_cast<int>(bytes.size()));
}

TEST(IndexMover, MovedFilesKeepEveryPacket) {
    FixtureDir dir;
    const test::Sound talk{.pieces = {test::tone(1.5), test::silence(0.5), test::tone(1.0)}};
    const fs::path video =
        test::makeVideo(dir, "video.mp4", {.seconds = 3.0, .audioTracks = {talk, talk}});
    const fs::path movie =
        test::makeVideo(dir, "movie.mov", {.seconds = 2.0, .audioTracks = {talk}});
    const fs::path sound = test::makeSound(dir, "sound.m4a", talk, {"-c:a", "aac"});
    const struct {
        fs::path source;
        bool replacing;
    } cases[] = {{video, false}, {video, true}, {movie, true}, {sound, false}, {sound, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.filename().string() + (c.replacing ? " replacing" : " new"));
        const std::string written = test::fileContents(c.source);
        ASSERT_EQ(topLevel(written).back(), "moov");
        const fs::path destination = dir.file("out" + c.source.extension().string());
        fs::remove(destination);
        if (c.replacing) {
            std::ofstream{destination} << "the file being replaced";
        }
        {
            OutputFile out{destination};
            writeInto(out, c.source);
            // Room is inserted from any size, where the file system can.
            EXPECT_TRUE(moveIndexToFront(out, 0, 0));
            out.commit();
        }
        const std::string bytes = test::fileContents(destination);
        const std::vector<std::string> boxes = topLevel(bytes);
        ASSERT_GE(boxes.size(), 3u);
        EXPECT_EQ(boxes[0], "ftyp");
        EXPECT_EQ(boxes[1], "moov");
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "moov"), 1);
        const std::size_t fileType = static_cast<unsigned char>(written[3]);
        EXPECT_EQ(bytes.substr(0, fileType), written.substr(0, fileType)); // the same file type
        if (!c.replacing) {
            EXPECT_EQ(bytes.size(), written.size()); // moved, no room added
        } else if (bytes.size() == written.size()) {
            std::printf("(no range inserted: the file system cannot)\n");
        } else {
            EXPECT_EQ(boxes[2], "free");
        }
        EXPECT_EQ(packets(destination), packets(c.source));
    }
}

TEST(IndexMover, OtherLayoutsAreLeftAsTheyAre) {
    FixtureDir dir;
    const fs::path front = test::makeSound(dir, "front.m4a", {.pieces = {test::tone(1.0)}},
                                           {"-c:a", "aac", "-movflags", "+faststart"});
    const fs::path noise = test::makeRandomBytes(dir, "noise.m4a", 5000);
    const fs::path wav = test::makeSound(dir, "sound.wav", {.pieces = {test::tone(0.5)}});
    for (const fs::path& source : {front, noise, wav}) {
        SCOPED_TRACE(source.filename().string());
        const fs::path destination = dir.file("out.m4a");
        fs::remove(destination);
        {
            OutputFile out{destination};
            writeInto(out, source);
            EXPECT_FALSE(moveIndexToFront(out, 0, 0));
            out.commit();
        }
        EXPECT_EQ(test::fileContents(destination), test::fileContents(source));
    }
}

TEST(IndexMover, RoomLeftAfterTheFileTypeTakesTheIndex) {
    FixtureDir dir;
    const test::Sound talk{.pieces = {test::tone(1.5), test::silence(0.5), test::tone(1.0)}};
    const fs::path video =
        test::makeVideo(dir, "video.mp4", {.seconds = 3.0, .audioTracks = {talk}});
    const std::string written = test::fileContents(video);
    const auto boxes = topLevelSizes(written);
    ASSERT_EQ(boxes.back().first, "moov");
    const auto fileType = static_cast<std::int64_t>(boxes.front().second);
    const auto index = static_cast<std::int64_t>(boxes.back().second);
    const auto data = static_cast<std::int64_t>(written.size()) - fileType - index;
    const struct {
        std::int64_t room;
        bool replacing;
        const char* after;  // the box after the index
        std::int64_t moved; // how far the data moves up from where the muxer put it
    } cases[] = {
        {index + 5000, false, "free", 0}, // fits, with a free box after it
        {index, false, "free", 0},        // fits exactly: the muxer's own free box follows
        {index + 4, false, "free", 8},    // no room for a free box: 12 bytes of one
        {index - 4, false, "free", 4},    // short by a little
        {100, false, "free", index - 100},
        {100, true, "free", -1}, // short, replacing: blocks inserted, if the file system can
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.room) + (c.replacing ? " replacing" : ""));
        const fs::path destination = dir.file("out.mp4");
        fs::remove(destination);
        if (c.replacing) {
            std::ofstream{destination} << "the file being replaced";
        }
        {
            // As the muxer leaves it: the file type, the room, the rest.
            OutputFile out{destination};
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(written.data());
            ASSERT_EQ(out.writeAt(0, bytes, static_cast<int>(fileType)), fileType);
            ASSERT_EQ(out.writeAt(fileType + c.room, bytes + fileType,
                                  static_cast<int>(written.size()) - static_cast<int>(fileType)),
                      static_cast<int>(written.size() - static_cast<std::size_t>(fileType)));
            EXPECT_TRUE(moveIndexToFront(out, c.room, 0));
            out.commit();
        }
        const std::string bytes = test::fileContents(destination);
        const auto after = topLevelSizes(bytes);
        ASSERT_GE(after.size(), 4u);
        EXPECT_EQ(after[0].first, "ftyp");
        EXPECT_EQ(after[1].first, "moov");
        EXPECT_EQ(after[2].first, c.after);
        EXPECT_EQ(after.back().first, "mdat");
        const auto dataAt = static_cast<std::int64_t>(bytes.size()) - data;
        if (c.moved >= 0) {
            EXPECT_EQ(dataAt, fileType + c.room + c.moved);
        } else if (dataAt == fileType + index) {
            std::printf("(no range inserted: the file system cannot)\n");
        }
        EXPECT_EQ(
            bytes.substr(static_cast<std::size_t>(dataAt)),
            written.substr(static_cast<std::size_t>(fileType), static_cast<std::size_t>(data)));
        EXPECT_EQ(packets(destination), packets(video));
    }
}

// Evenly spaced packets count as the same packets with their stamps given; interleaved
// with a picture track, every packet of both is a chunk of its own, with an offset each.
TEST(IndexRoom, EvenTracksCountAsTheirStampsWouldAndInterleavingAddsChunks) {
    TrackLayout even{
        .evenPackets = 4000, .evenStep = 1024, .timeBase = {1, 48000}, .bytes = 4000 * 300};
    TrackLayout stamped = even;
    stamped.evenPackets = 0;
    for (std::int64_t k = 0; k < 4000; ++k) {
        stamped.dts.push_back(k * 1024);
    }
    TrackLayout picture{.timeBase = {1, 25}, .bytes = 2000 * 20000, .keyFrames = 40};
    for (std::int64_t k = 0; k < 2000; ++k) {
        picture.dts.push_back(k);
    }
    EXPECT_EQ(indexRoomFor(std::vector{even}, 0), indexRoomFor(std::vector{stamped}, 0));
    EXPECT_EQ(indexRoomFor(std::vector{picture, even}, 0),
              indexRoomFor(std::vector{picture, stamped}, 0));
    // Alone, the sound lies in a few chunks of a megabyte; beside the picture (a frame of
    // 40 ms between every two packets of 21.3 ms) it is in 2000 chunks or so.
    const std::int64_t fixed = indexRoomFor(std::vector<TrackLayout>{}, 0);
    const std::int64_t apart =
        indexRoomFor(std::vector{picture}, 0) + indexRoomFor(std::vector{even}, 0) - fixed;
    const std::int64_t together = indexRoomFor(std::vector{picture, even}, 0);
    EXPECT_GE(together - apart, 2000 * 4);
}

// A copied video is given room for its index (the threshold lowered to any size): the
// index fits it, with little to spare, and the packets are those of the same copy
// without the room.
TEST(IndexMover, CopiedVideoIndexFitsTheRoomLeftForIt) {
    FixtureDir dir;
    const test::Sound talk{.pieces = {test::tone(4.0), test::silence(1.0), test::tone(5.0)}};
    const fs::path plain =
        test::makeVideo(dir, "plain.mp4", {.seconds = 10.0, .audioTracks = {talk, talk}});
    // B-frames: display offsets that change from picture to picture.
    const fs::path reordered =
        test::makeVideo(dir, "reordered.mp4",
                        {.seconds = 10.0,
                         .videoArgs = {"-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-g",
                                       "30", "-pix_fmt", "yuv420p"},
                         .audioTracks = {talk},
                         .frameRate = 30});
    const Composition keeps =
        Composition::fromKeeps({{0.3, 2.1}, {2.9, 3.4}, {3.5, 6.0}, {7.25, 9.8}});
    for (const fs::path& source : {plain, reordered}) {
        SCOPED_TRACE(source.filename().string());
        std::string outputs[2];
        std::string copied[2];
        for (int roomy = 0; roomy < 2; ++roomy) {
            const fs::path out = dir.file(std::string{"copy"} + (roomy ? "-room" : "") + ".mp4");
            ExportRequest request{.input = MediaInput::open(source, MediaInput::Use::exporting),
                                  .output = out,
                                  .fileType = OutputFileType::mpeg4,
                                  .preset = ExportPreset::passthrough,
                                  .composition = keeps};
            request.reserveIndexRoomFrom = roomy ? 0 : std::numeric_limits<std::int64_t>::max();
            std::atomic<bool> cancelled{false};
            std::atomic<double> progress{0.0};
            (void)runExport(request, {.cancelled = cancelled, .progress = progress});
            outputs[roomy] = test::fileContents(out);
            copied[roomy] = packets(out);
        }
        EXPECT_EQ(copied[1], copied[0]);
        const auto without = topLevelSizes(outputs[0]);
        const auto with = topLevelSizes(outputs[1]);
        ASSERT_GE(with.size(), 5u);
        EXPECT_EQ(with[1].first, "moov");
        EXPECT_EQ(with[1].second, without[1].second); // the same index
        // The room was enough (a free box of its rest before the muxer's own) and not much
        // more: an eighth and 32 KB of slack, and what the estimate leaves over.
        EXPECT_EQ(with[2].first, "free");
        EXPECT_EQ(with[3].first, "free");
        EXPECT_EQ(with[3].second, 8u);
        EXPECT_LE(with[2].second, with[1].second / 2 + 48 * 1024);
    }
}

} // namespace
} // namespace sorvane::media
