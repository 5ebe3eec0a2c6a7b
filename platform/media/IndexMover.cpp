#include "platform/media/IndexMover.h"

#include "platform/media/Check.h"
#include "platform/media/OutputFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

namespace sorvane::media {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::int64_t kMaxIndexSize = std::int64_t{1} << 30;
constexpr std::int64_t kMoveBlock = std::int64_t{1} << 20;
constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

std::uint64_t readBe(const std::uint8_t* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value = (value << 8) | p[i];
    }
    return value;
}

void setBe(std::uint8_t* p, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        p[i] = static_cast<std::uint8_t>(value & 0xff);
        value >>= 8;
    }
}

void appendBe(Bytes& out, std::uint64_t value, int bytes) {
    out.resize(out.size() + static_cast<std::size_t>(bytes));
    setBe(out.data() + out.size() - static_cast<std::size_t>(bytes), value, bytes);
}

// The header of a free box of `size` bytes (header included).
void appendFreeBox(Bytes& out, std::uint64_t size) {
    appendBe(out, size, 4);
    out.insert(out.end(), {'f', 'r', 'e', 'e'});
}

[[noreturn]] void malformed() {
    throw MediaError{"The written file's index is malformed."};
}

struct Box {
    std::string_view type;
    std::uint64_t size{0}; // header included
    int header{8};
};

// The box whose header starts at `p`, `readable` bytes of it at hand, within `room` bytes
// that it must not overrun (a size of 0 takes them all); nothing for a box that does not fit.
std::optional<Box> boxAt(const std::uint8_t* p, std::uint64_t readable, std::uint64_t room) {
    if (readable < 8 || room < 8) {
        return std::nullopt;
    }
    Box box{.type = {reinterpret_cast<const char*>(p + 4), 4}, .size = readBe(p, 4)};
    if (box.size == 1) {
        if (readable < 16) {
            return std::nullopt;
        }
        box.size = readBe(p + 8, 8);
        box.header = 16;
    } else if (box.size == 0) {
        box.size = room;
    }
    if (box.size < static_cast<std::uint64_t>(box.header) || box.size > room) {
        return std::nullopt;
    }
    return box;
}

// The box starting at `p`, which must end by `end`.
std::optional<Box> boxAt(const std::uint8_t* p, const std::uint8_t* end) {
    const auto room = static_cast<std::uint64_t>(end - p);
    return boxAt(p, room, room);
}

// The boxes on the way from the movie to its tracks' offset tables.
bool leadsToOffsets(std::string_view type) {
    return type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "stbl";
}

// A chunk offset table ("stco", 32-bit, or "co64") with its offsets moved on by `delta`,
// 64-bit if any moved offset needs it.
void appendShiftedTable(const std::uint8_t* p, const Box& box, std::int64_t delta, Bytes& out) {
    const std::uint8_t* body = p + box.header;
    const std::uint64_t bodySize = box.size - static_cast<std::uint64_t>(box.header);
    const int width = box.type == "co64" ? 8 : 4;
    if (bodySize < 8) {
        malformed();
    }
    const std::uint64_t count = readBe(body + 4, 4);
    if ((bodySize - 8) / static_cast<std::uint64_t>(width) < count) {
        malformed();
    }
    const std::uint8_t* entries = body + 8;
    bool wide = width == 8;
    for (std::uint64_t i = 0; i < count && !wide; ++i) {
        wide = readBe(entries + i * 4, 4) + static_cast<std::uint64_t>(delta) > kMax32;
    }
    const std::uint64_t size = 16 + count * (wide ? 8 : 4);
    if (size > kMax32) {
        malformed();
    }
    appendBe(out, size, 4);
    out.insert(out.end(), wide ? "co64" : "stco", (wide ? "co64" : "stco") + 4);
    out.insert(out.end(), body, body + 8); // version, flags and the count
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t offset = readBe(entries + i * static_cast<std::uint64_t>(width), width);
        appendBe(out, offset + static_cast<std::uint64_t>(delta), wide ? 8 : 4);
    }
}

void appendShifted(const std::uint8_t* p, const Box& box, std::int64_t delta, Bytes& out) {
    if (box.type == "stco" || box.type == "co64") {
        appendShiftedTable(p, box, delta, out);
        return;
    }
    if (!leadsToOffsets(box.type)) {
        out.insert(out.end(), p, p + box.size);
        return;
    }
    const std::size_t start = out.size();
    out.insert(out.end(), p, p + box.header);
    const std::uint8_t* end = p + box.size;
    for (const std::uint8_t* child = p + box.header; child < end;) {
        const std::optional<Box> inner = boxAt(child, end);
        if (!inner) {
            malformed();
        }
        appendShifted(child, *inner, delta, out);
        child += inner->size;
    }
    const std::uint64_t size = out.size() - start;
    if (box.header == 16) {
        setBe(out.data() + start + 8, size, 8);
    } else if (size <= kMax32) {
        setBe(out.data() + start, size, 4);
    } else {
        malformed();
    }
}

void readExactly(const OutputFile& file, std::int64_t offset, std::uint8_t* data,
                 std::int64_t size) {
    while (size > 0) {
        const int n =
            check(file.readAt(offset, data, static_cast<int>(std::min(size, kMoveBlock))));
        offset += n;
        data += n;
        size -= n;
    }
}

Bytes readBytes(const OutputFile& file, std::int64_t offset, std::int64_t size) {
    Bytes bytes(static_cast<std::size_t>(size));
    readExactly(file, offset, bytes.data(), size);
    return bytes;
}

void writeBytes(OutputFile& file, std::int64_t offset, const Bytes& bytes) {
    // writeAt() writes everything it is given or fails.
    check(file.writeAt(offset, bytes.data(), static_cast<int>(bytes.size())));
}

// Moves the bytes in [from, to) up by `delta`, the last block first, as memmove() would.
void moveUp(OutputFile& file, std::int64_t from, std::int64_t to, std::int64_t delta) {
    Bytes block(
        static_cast<std::size_t>(std::min(kMoveBlock, std::max<std::int64_t>(to - from, 0))));
    for (std::int64_t end = to; end > from;) {
        const std::int64_t n = std::min(kMoveBlock, end - from);
        readExactly(file, end - n, block.data(), n);
        check(file.writeAt(end - n + delta, block.data(), static_cast<int>(n)));
        end -= n;
    }
}

struct TopBox {
    std::array<char, 4> type{};
    std::int64_t offset{0};
    std::int64_t size{0};

    [[nodiscard]] bool is(std::string_view name) const {
        return std::string_view{type.data(), 4} == name;
    }
};

// The file's top-level boxes, or nothing if they do not tile the file.
std::optional<std::vector<TopBox>> topLevelBoxes(const OutputFile& file, std::int64_t fileSize) {
    std::vector<TopBox> boxes;
    for (std::int64_t at = 0; at < fileSize;) {
        std::array<std::uint8_t, 16> header{};
        const std::int64_t readable = std::min<std::int64_t>(16, fileSize - at);
        readExactly(file, at, header.data(), readable);
        const std::optional<Box> box = boxAt(header.data(), static_cast<std::uint64_t>(readable),
                                             static_cast<std::uint64_t>(fileSize - at));
        if (!box) {
            return std::nullopt;
        }
        TopBox top{.offset = at, .size = static_cast<std::int64_t>(box->size)};
        std::memcpy(top.type.data(), header.data() + 4, 4);
        boxes.push_back(top);
        at += top.size;
    }
    return boxes;
}

// The index with its offsets moved on by `shiftFor(its own size once moved)`, and that
// shift: a larger shift can widen an offset table, which grows the index, which can ask for
// a larger shift in turn.
template <typename ShiftFor>
std::pair<Bytes, std::int64_t> settledIndex(const Bytes& index, ShiftFor shiftFor) {
    std::int64_t shift = shiftFor(static_cast<std::int64_t>(index.size()));
    Bytes moved = shiftChunkOffsets(index, shift);
    for (std::int64_t again = 0;
         (again = shiftFor(static_cast<std::int64_t>(moved.size()))) != shift;) {
        shift = again;
        moved = shiftChunkOffsets(index, shift);
    }
    return {std::move(moved), shift};
}

std::int64_t roundUp(std::int64_t value, std::int64_t step) {
    return (value + step - 1) / step * step;
}

} // namespace

std::vector<std::uint8_t> shiftChunkOffsets(std::span<const std::uint8_t> moov,
                                            std::int64_t delta) {
    const std::optional<Box> box = boxAt(moov.data(), moov.data() + moov.size());
    if (!box || box->size != moov.size()) {
        malformed();
    }
    Bytes out;
    out.reserve(moov.size());
    appendShifted(moov.data(), *box, delta, out);
    return out;
}

bool moveIndexToFront(OutputFile& file, std::int64_t room, std::int64_t insertRoomFrom) {
    const std::int64_t fileSize = file.size();
    if (fileSize < 0) {
        fail(static_cast<int>(fileSize));
    }
    // The room left after the file type is a free box from the start, so that the file is
    // whole whatever happens next.
    if (room > 0) {
        std::array<std::uint8_t, 4> fileTypeSize{};
        readExactly(file, 0, fileTypeSize.data(), 4);
        const auto fileType = static_cast<std::int64_t>(readBe(fileTypeSize.data(), 4));
        if (room > kMaxIndexSize || fileType + room > fileSize) {
            malformed();
        }
        Bytes header;
        appendFreeBox(header, static_cast<std::uint64_t>(room));
        writeBytes(file, fileType, header);
    }
    const std::optional<std::vector<TopBox>> boxes = topLevelBoxes(file, fileSize);
    if (!boxes || boxes->size() < 3 || !boxes->front().is("ftyp") || !boxes->back().is("moov") ||
        (room > 0 && (!(*boxes)[1].is("free") || (*boxes)[1].size != room))) {
        return false;
    }
    const auto movies =
        std::count_if(boxes->begin(), boxes->end(), [](const TopBox& b) { return b.is("moov"); });
    const bool hasData =
        std::any_of(boxes->begin(), boxes->end(), [](const TopBox& b) { return b.is("mdat"); });
    const TopBox& fileType = boxes->front();
    const TopBox& movie = boxes->back();
    if (movies != 1 || !hasData || movie.size > kMaxIndexSize || fileType.size > kMaxIndexSize) {
        return false;
    }
    const Bytes index = readBytes(file, movie.offset, movie.size);
    // The index's offsets count from a file without the room; its data starts here.
    const std::int64_t dataStart = fileType.size + room;

    // The index goes into the room where it fits there, with a free box after it or
    // exactly, and nothing moves. Otherwise the data must move up by what is missing (and by
    // 8 bytes more where the gap left would not hold a free box).
    const auto [moved, shift] = settledIndex(index, [room](std::int64_t size) {
        if (size + 8 <= room || size == room) {
            return room;
        }
        return size >= room ? size : room + 8;
    });

    // Inserting a range writes all the file's data to the disk first: worth it only for a
    // file that must reach the disk before it is committed anyway.
    if (shift > room && file.replacing() && movie.offset - dataStart >= insertRoomFrom) {
        // Room of whole blocks in front of everything: the file type, the index, and a free
        // box that pads them out and swallows the old file type box and room behind them.
        const std::int64_t block = file.blockSize();
        const auto [inFront, inFrontShift] = settledIndex(index, [&](std::int64_t size) {
            return room + roundUp(fileType.size + size + 8 - room, block);
        });
        const std::int64_t inserted = inFrontShift - room;
        if (file.insertRange(0, inserted)) {
            Bytes front = readBytes(file, inserted, fileType.size);
            front.insert(front.end(), inFront.begin(), inFront.end());
            const std::int64_t area = inserted + fileType.size + room;
            appendFreeBox(
                front, static_cast<std::uint64_t>(area - static_cast<std::int64_t>(front.size())));
            front.resize(std::max(front.size(), static_cast<std::size_t>(inserted)), 0);
            writeBytes(file, 0, front);
            file.truncate(movie.offset + inserted);
            return true;
        }
    }

    if (shift > room) {
        moveUp(file, dataStart, movie.offset, shift - room);
    }
    Bytes front = moved;
    if (const auto gap = shift - static_cast<std::int64_t>(moved.size()); gap > 0) {
        appendFreeBox(front, static_cast<std::uint64_t>(gap));
    }
    writeBytes(file, fileType.size, front);
    file.truncate(movie.offset + shift - room);
    return true;
}

} // namespace sorvane::media
