#pragma once
// One JSON type everywhere. Key order matters on the wire (settings file, result
// records, event payloads), so objects keep insertion order.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "revlane/base/expected.hpp"

namespace revlane {
using Json = nlohmann::ordered_json;

// Parses text, reporting the parser's message instead of throwing.
expected<Json, std::string> parse_json(std::string_view text);

// Like parse_json, but a key that appears twice in one object is an error.
expected<Json, std::string> parse_json_strict(std::string_view text);

// Compact text, never throwing: invalid UTF-8 in strings is replaced.
std::string to_compact(const Json& value);

// How a value reads in a decoding error: "integer `5`", "string \"x\"", "map".
std::string describe_json(const Json& value);
}  // namespace revlane
