// Which of a recording's tags a shortened copy keeps.

#include "platform/media/Metadata.h"

#include <gtest/gtest.h>

namespace sorvane::media {
namespace {

// Both spellings of "encoder" are listed because containers differ in case, and the empty key must
// be refused as well.
TEST(Metadata, KeepsWhatTheRecordingSaysAndDropsWhatOnlyItsFileSaid) {
    const struct {
        const char* key;
        bool kept;
    } cases[] = {
        {"title", true},
        {"artist", true},
        {"date", true},
        {"comment", true},
        {"creation_time", true},
        {"language", true},
        {"handler_name", true},
        {"DURATION", false}, // Matroska's per-track length: the copy is shorter
        {"encoder", false},  // the muxer writes its own
        {"ENCODER", false},
        {"major_brand", false},
        {"compatible_brands", false},
        {"BPS", false},
        {"_STATISTICS_TAGS", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keepsTag(c.key), c.kept) << c.key;
    }
}

TEST(Metadata, CopiesStreamTagsAndDisposition) {
    // Zeroed streams on the stack are enough here, as only metadata and disposition are used. No
    // format context owns the dictionaries, so the test frees both itself.
    AVStream in{};
    AVStream out{};
    av_dict_set(&in.metadata, "language", "deu", 0);
    av_dict_set(&in.metadata, "DURATION", "00:01:00.000", 0);
    in.disposition = AV_DISPOSITION_DEFAULT | AV_DISPOSITION_COMMENT;
    copyStreamInfo(in, out);
    // Fatal, because the next line reads through the returned pointer.
    ASSERT_NE(av_dict_get(out.metadata, "language", nullptr, 0), nullptr);
    EXPECT_STREQ(av_dict_get(out.metadata, "language", nullptr, 0)->value, "deu");
    // av_dict_get ignores case unless told otherwise, so the lower-case key would also find a
    // copied "DURATION".
    EXPECT_EQ(av_dict_get(out.metadata, "duration", nullptr, 0), nullptr);
    EXPECT_EQ(out.disposition, AV_DISPOSITION_DEFAULT | AV_DISPOSITION_COMMENT);
    av_dict_free(&in.metadata);
    av_dict_free(&out.metadata);
}

} // namespace
} // namespace sorvane::media
