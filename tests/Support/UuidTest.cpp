/*
 * Checks that random identifiers carry the version and variant bits and do not repeat, and that
 * parsing and writing are inverse to each other. Parsing takes either letter case but only the
 * dashed 36-character form, and reports failure through an empty optional.
 */
#include "Support/Uuid.h"

#include <gtest/gtest.h>
#include <set>

namespace quorvelin {
namespace {

TEST(Uuid, RandomIdentifiersAreVersionFourAndDistinct) {
    std::set<Uuid> seen;
    for (int i = 0; i < 1000; ++i) {
        const Uuid uuid = Uuid::random();
        EXPECT_EQ(uuid.bytes()[6] >> 4, 4);
        // The variant is held in the top two bits, which must be binary 10; the mask drops the six
        // random bits below them.
        EXPECT_EQ(uuid.bytes()[8] & 0xC0, 0x80);
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(Uuid, ParsesEitherCaseAndWritesUpperCase) {
    const auto lower = Uuid::parse("0f8e2c1a-4b3d-4e5f-8a9b-0c1d2e3f4a5b");
    const auto upper = Uuid::parse("0F8E2C1A-4B3D-4E5F-8A9B-0C1D2E3F4A5B");
    ASSERT_TRUE(lower && upper);
    EXPECT_EQ(*lower, *upper);
    EXPECT_EQ(lower->text(), "0F8E2C1A-4B3D-4E5F-8A9B-0C1D2E3F4A5B");
    const Uuid fresh = Uuid::random();
    EXPECT_EQ(Uuid::parse(fresh.text()), fresh);
    // Equal identifiers need equal hashes, or unordered containers would miss them.
    EXPECT_EQ(std::hash<Uuid>{}(*lower), std::hash<Uuid>{}(*upper));
}

TEST(Uuid, RejectsOtherForms) {
    const char* invalid[] = {
        "",
        "0F8E2C1A4B3D4E5F8A9B0C1D2E3F4A5B",       // no dashes
        "{0F8E2C1A-4B3D-4E5F-8A9B-0C1D2E3F4A5B}", // braces
        "0F8E2C1A-4B3D-4E5F-8A9B-0C1D2E3F4A5",    // short
        "0F8E2C1A-4B3D-4E5F-8A9B-0C1D2E3F4A5BB",  // long
        "0F8E2C1A-4B3D-4E5F-8A9B0-C1D2E3F4A5B",   // dash misplaced
        "0F8E2C1G-4B3D-4E5F-8A9B-0C1D2E3F4A5B",   // not hex
        " 0F8E2C1A-4B3D-4E5F-8A9B-0C1D2E3F4A5",   // blank
    };
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Uuid::parse(text), std::nullopt);
    }
}

} // namespace
} // namespace quorvelin
