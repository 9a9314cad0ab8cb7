/*
 * Runs small JSON texts through both parsers, the typed decoders and the compact writer, and pins
 * results as well as error texts. The strict parser is checked for repeated keys, and both parsers
 * for the nesting limit, on documents built by one helper. The decode tests start from values
 * parsed or built in place and look at bounds, missing members and wrong types.
 */
#include <gtest/gtest.h>

#include "revlane/base/decode.hpp"
#include "revlane/base/json.hpp"

namespace revlane {
namespace {

struct StrictCase {
    const char* text;
    // A text set here is only searched for inside the error, so the wording around it may change.
    const char* error;  // nullptr: parses
};

TEST(ParseJsonStrict, RejectsRepeatedKeysAtAnyDepthOnly) {
    const StrictCase cases[] = {
        {R"({"a":1,"b":2})", nullptr},
        {R"({"a":1,"a":2})", "duplicate field `a`"},
        {R"({"outer":{"x":1,"x":1}})", "duplicate field `x`"},
        // The same key in sibling objects is no repeat.
        {R"([{"a":1},{"a":2}])", nullptr},
        {R"({"a":{"k":1},"b":{"k":2}})", nullptr},
        {R"({"a":{"k":1},"a2":1,"a":3})", "duplicate field `a`"},
        {R"({"a":1,)", "parse error"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_json_strict(c.text);
        if (!c.error) {
            EXPECT_TRUE(parsed) << c.text << ": " << (parsed ? "" : parsed.error());
        } else {
            // Ends the test on an unexpected success, since the next line reads an error that
            // would not exist.
            ASSERT_FALSE(parsed) << c.text;
            EXPECT_NE(parsed.error().find(c.error), std::string::npos) << c.text << ": " << parsed.error();
        }
    }
}

constexpr std::size_t kMaxJsonDepth = 256;

// Even levels open an object and odd ones an array, so both kinds count: depth 3 gives
// {"k":[{"k":1}]}.
std::string nested(std::size_t depth, std::string_view leaf = "1") {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += i % 2 ? "[" : "{\"k\":";
    text += leaf;
    // Closes from the innermost level outwards; the check comes before the decrement, so the body
    // sees depth - 1 down to 0.
    for (std::size_t i = depth; i-- > 0;) text += i % 2 ? "]" : "}";
    return text;
}

// A document nested a hundred thousand levels deep once crashed whoever copied or wrote
// the parsed value (the recursion overflowed the stack); both parsers now refuse it.
TEST(ParseJson, RefusesDocumentsNestedBeyondTheLimitAndNothingElse) {
    // 256 levels pass and 257 fail. The last row puts eight brackets in a string under 255 real
    // levels: counting them would give 263 and refuse it.
    const struct {
        std::string text;
        bool parses;
    } cases[] = {
        {nested(kMaxJsonDepth), true},
        {nested(kMaxJsonDepth + 1), false},
        {nested(100000), false},
        // Brackets inside strings are text, escaped quotes included.
        {"[\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"]", true},
        {nested(kMaxJsonDepth - 1, "\"[[[[\\\"{{{{\""), true},
    };
    for (const auto& c : cases) {
        for (auto parse : {&parse_json, &parse_json_strict}) {
            auto parsed = parse(c.text);
            // The text is cut for the message, as the one with 100000 levels is 400001 characters
            // long.
            ASSERT_EQ(parsed.has_value(), c.parses) << c.text.substr(0, 80);
            if (parsed) {
                // What once crashed: a copy and the compact text of the whole value.
                const Json copy = *parsed;
                EXPECT_EQ(Json::parse(to_compact(copy)), *parsed);
            } else {
                EXPECT_EQ(parsed.error(), "JSON nested deeper than 256 levels");
            }
        }
    }
}

TEST(Decode, UnsignedThirtyTwoBitBounds) {
    struct Case {
        const char* json;
        bool ok;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"0", true, 0},
        {"4294967295", true, 4294967295u},
        {"4294967296", false, 0},
        {"-1", false, 0},
        {"1.5", false, 0},
        {"\"20\"", false, 0},
        {"null", false, 0},
    };
    for (const auto& c : cases) {
        auto decoded = decode<std::uint32_t>(Json::parse(c.json));
        ASSERT_EQ(decoded.has_value(), c.ok) << c.json;
        if (c.ok) {
            EXPECT_EQ(*decoded, c.value);
        }
    }
}

TEST(Decode, MemberErrorsNameWhatWasFound) {
    const Json object = {{"token", 5}};
    EXPECT_EQ(decode_member<std::string>(object, "token").error(), "invalid type: integer `5`, expected a string");
    EXPECT_EQ(decode_member<std::string>(object, "filter").error(), "missing field `filter`");
    // Absence is a success for an optional: value() opens the decode result, has_value() looks at
    // the optional inside.
    EXPECT_FALSE(decode_member<std::optional<std::string>>(object, "filter").value().has_value());
    EXPECT_EQ(decode_member<std::string>(Json(nullptr), "token").error(), "invalid type: null, expected a map");
}

TEST(ToCompact, NeverThrowsOnInvalidUtf8) {
    Json value = std::string("ab\xff");
    // The byte 0xff cannot occur in UTF-8; U+FFFD, three bytes long, takes its place.
    EXPECT_EQ(to_compact(value), "\"ab\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace revlane

namespace revlane {
namespace {
TEST(Decode, SignedAndUnsignedIntegersDecodeAlike) {
    EXPECT_EQ(decode<std::uint32_t>(Json(5)).value(), 5u);
    EXPECT_EQ(decode<std::uint32_t>(Json(5u)).value(), 5u);
    // A plain cast would wrap -5 to 4294967291 instead of refusing it.
    EXPECT_FALSE(decode<std::uint32_t>(Json(-5)));
}
}  // namespace
}  // namespace revlane
