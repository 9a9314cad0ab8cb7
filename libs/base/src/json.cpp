#include "revlane/base/json.hpp"

#include <set>
#include <vector>

namespace revlane {
namespace {

// Documents nested deeper than this are refused by both parsers: copying or writing a
// value recurses once per level, so an answer nested a hundred thousand levels deep
// would overflow the stack. Nothing Revlane reads comes near it.
constexpr std::size_t kMaxJsonDepth = 256;

// The nesting of arrays and objects, outside strings; stops counting past the limit.
bool nested_too_deep(std::string_view text) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

std::string too_deep_text() { return "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"; }

}  // namespace

expected<Json, std::string> parse_json(std::string_view text) {
    if (nested_too_deep(text)) return unexpected(too_deep_text());
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        return unexpected(std::string(e.what()));
    }
}

namespace {
struct DuplicateKey {
    std::string key;
};
}  // namespace

expected<Json, std::string> parse_json_strict(std::string_view text) {
    // The parser keeps the last of two equal keys silently; the callback sees every key
    // as it is read, so a stack of the keys seen per open object finds repeats.
    std::vector<std::set<std::string>> open_objects;
    auto on_event = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
                open_objects.emplace_back();
                break;
            case Json::parse_event_t::object_end:
                if (!open_objects.empty()) open_objects.pop_back();
                break;
            case Json::parse_event_t::key: {
                auto key = parsed.get<std::string>();
                if (!open_objects.back().insert(key).second) throw DuplicateKey{key};
                break;
            }
            default:
                break;
        }
        return true;
    };
    if (nested_too_deep(text)) return unexpected(too_deep_text());
    try {
        return Json::parse(text.begin(), text.end(), on_event);
    } catch (const DuplicateKey& duplicate) {
        return unexpected("duplicate field `" + duplicate.key + "`");
    } catch (const Json::exception& e) {
        return unexpected(std::string(e.what()));
    }
}

std::string to_compact(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string describe_json(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "boolean `" + value.dump() + "`";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
        case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
        case Json::value_t::string: return "string " + to_compact(value);
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "value";
    }
}

}  // namespace revlane
