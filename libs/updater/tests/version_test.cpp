/*
 * Checks how version strings are parsed and ordered through the public `Version` interface:
 * precedence across all pairs of a sorted list, text that must not affect it, and input that must
 * be refused.
 */
#include "revlane/updater/version.hpp"

#include <gtest/gtest.h>

namespace revlane::updater {
namespace {

Version v(const char* text) {
    auto parsed = Version::parse(text);
    EXPECT_TRUE(parsed) << text << ": " << (parsed ? "" : parsed.error());
    // EXPECT does not stop the test, so a text that fails to parse is reported above and the
    // comparison goes on with a default `Version`.
    return parsed.value_or(Version{});
}

TEST(VersionTest, PrecedenceFollowsSemanticVersioning) {
    // Must stay sorted, since the index is the expected rank. Numbers compare as numbers: beta.2
    // comes before beta.11, which text order would reverse.
    const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                               "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",      "1.0.0",
                               "1.0.1",       "1.1.0",         "1.10.0",           "2.0.0"};
    for (std::size_t i = 0; i < std::size(ascending); ++i)
        for (std::size_t j = 0; j < std::size(ascending); ++j)
            EXPECT_EQ(v(ascending[i]) <=> v(ascending[j]), i <=> j) << ascending[i] << " vs " << ascending[j];
}

TEST(VersionTest, BuildMetadataAndLeadingVDoNotChangePrecedence) {
    EXPECT_EQ(v("1.2.3+build.7") <=> v("1.2.3"), std::strong_ordering::equal);
    EXPECT_EQ(v("v1.2.3") <=> v("1.2.3"), std::strong_ordering::equal);
    EXPECT_EQ(v("v1.2.3-rc.1").text(), "1.2.3-rc.1");
    EXPECT_GT(v("0.0.2"), v("0.0.1"));
    EXPECT_LT(v("0.0.1-beta"), v("0.0.1"));
}

TEST(VersionTest, RejectsWhatIsNotAVersion) {
    for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.x",
                             "1.2.3+", "-1.2.3", "1.2.3 ", "99999999999999999999.0.0"})
        EXPECT_FALSE(Version::parse(text)) << "'" << text << "'";
}

}  // namespace
}  // namespace revlane::updater
