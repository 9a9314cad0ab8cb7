/*
 * Reads the inputs that a GitHub workflow declares under `on.workflow_call` or
 * `on.workflow_dispatch`. extract_workflow_inputs calls read_workflow, which loads exactly one
 * YAML document and finds the triggers; read_trigger then walks the inputs and read_input checks
 * each entry. These go through lookup and resolved, so aliases are followed only where a node is
 * needed. Errors travel upward as text that names the path of the bad value and, for scalars, its
 * line and column.
 */
#include "revlane/github/workflow_file.hpp"

#include <libfyaml.h>

#include <array>
#include <memory>

namespace revlane::github {
namespace {

// The reader's error texts, gathered by its diagnostic object.
struct Diagnostics {
    std::string text;

    // Static, so that it fits the library's plain function pointer; the object comes back through
    // `user`. Each call appends, since a message may arrive in several pieces.
    static void collect(struct fy_diag*, void* user, const char* buffer, size_t length) {
        auto* self = static_cast<Diagnostics*>(user);
        self->text.append(buffer, length);
    }

    // The first message on one line, as "{message} at line L column C". The reader
    // writes "<source>:L:C: error: {message}", its source being a memory address.
    std::string first_message() const {
        std::string line = text.substr(0, text.find('\n'));
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        std::string_view rest = line;
        if (rest.starts_with('<')) {
            // Drops the source name with its `>:`, so that "<x>:3:5: error: bad" becomes "3:5:
            // error: bad".
            auto end = rest.find(">:");
            if (end != std::string_view::npos) rest.remove_prefix(end + 2);
        }
        const auto first_colon = rest.find(':');
        const auto second_colon = first_colon == std::string_view::npos ? first_colon : rest.find(':', first_colon + 1);
        const auto marker = rest.find(": error: ");
        // The error marker must begin at the second colon, which is what shows that two position
        // fields stand before it. Text in another form is returned as it is, not cut in the wrong
        // place.
        if (second_colon == std::string_view::npos || marker != second_colon) return std::string(rest);
        const auto line_number = rest.substr(0, first_colon);
        const auto column = rest.substr(first_colon + 1, second_colon - first_colon - 1);
        return std::string(rest.substr(marker + 9)) + " at line " + std::string(line_number) + " column " +
               std::string(column);
    }
};

using Error = std::string;

// Where a scalar stands in the text; other nodes carry no position here.
std::string position(fy_node* node) {
    // The empty result and the leading blank in the other case let callers append this without a
    // test.
    if (!node || !fy_node_is_scalar(node)) return {};
    fy_token* token = fy_node_get_scalar_token(node);
    const fy_mark* mark = token ? fy_token_start_mark(token) : nullptr;
    if (!mark) return {};
    // The marks count from zero, while editors count from one.
    return " at line " + std::to_string(mark->line + 1) + " column " + std::to_string(mark->column + 1);
}

// Follows an alias to the node it names. Aliases are resolved one at a time, only
// for the few nodes read here, so a document of nested aliases never expands.
expected<fy_node*, Error> resolved(fy_node* node) {
    // A null node passes through as a success, so callers must still test the node after testing
    // for an error.
    if (!node || !fy_node_is_alias(node)) return node;
    fy_node* target = fy_node_resolve_alias(node);
    if (!target) return unexpected("unresolvable alias" + position(node));
    return target;
}

// Tells `null` or `true` written bare from the same word in quotes, which is ordinary text.
bool is_plain(fy_node* node) { return fy_node_get_style(node) == FYNS_PLAIN; }

std::string scalar_text(fy_node* node) {
    size_t length = 0;
    // The text is not sure to end in a zero, so the length must be used.
    const char* text = fy_node_get_scalar(node, &length);
    return text ? std::string(text, length) : std::string();
}

// YAML 1.2 core schema: an empty plain scalar, "~" and "null" in three spellings.
bool is_null(fy_node* node) {
    // An absent key and a key without a value count alike, which lets the readers below treat both
    // as not given.
    if (!node) return true;
    if (!fy_node_is_scalar(node) || !is_plain(node)) return false;
    const std::string text = scalar_text(node);
    return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

// Null is tested first, since a bare `null` is also a scalar and would otherwise be described as a
// string. Numbers and booleans are named as strings because only their text is known.
std::string describe(fy_node* node) {
    if (is_null(node)) return "null";
    if (fy_node_is_mapping(node)) return "map";
    if (fy_node_is_sequence(node)) return "sequence";
    return "string \"" + scalar_text(node) + "\"";
}

Error invalid_type(const std::string& path, fy_node* node, std::string_view expected_what) {
    return path + ": invalid type: " + describe(node) + ", expected " + std::string(expected_what) + position(node);
}

// The values of the listed keys of a mapping; a listed key that appears twice is an
// error. Keys are compared as the literal text written, so an unquoted `on` is the
// key "on" and never a boolean.
template <std::size_t N>
expected<std::array<fy_node*, N>, Error> lookup(fy_node* mapping, const std::string& path,
                                                const std::array<std::string_view, N>& keys) {
    // Results stand in the order of `keys`, and a null pointer marks a key that was not found.
    std::array<fy_node*, N> values{};
    // Kept apart from the values because a key may be present with a null value; a second one must
    // still be found to be a duplicate.
    std::array<bool, N> seen{};
    void* iterator = nullptr;
    while (fy_node_pair* pair = fy_node_mapping_iterate(mapping, &iterator)) {
        auto key = resolved(fy_node_pair_key(pair));
        if (!key) return unexpected(key.error());
        // A key that is a list or a map cannot equal a listed name, so it is passed over.
        if (!*key || !fy_node_is_scalar(*key)) continue;
        const std::string text = scalar_text(*key);
        for (std::size_t i = 0; i < N; ++i) {
            if (text != keys[i]) continue;
            if (seen[i]) return unexpected(path + ": duplicate key `" + text + "`" + position(*key));
            seen[i] = true;
            auto value = resolved(fy_node_pair_value(pair));
            if (!value) return unexpected(value.error());
            values[i] = *value;
        }
    }
    return values;
}

// A bare null gives no value, while a quoted empty string gives an empty text.
expected<std::optional<std::string>, Error> optional_text(fy_node* node, const std::string& path) {
    if (is_null(node)) return std::optional<std::string>();
    // Any scalar reads as its text: `default: false` and `default: 3` are common.
    if (!fy_node_is_scalar(node)) return unexpected(invalid_type(path, node, "a string"));
    return std::optional<std::string>(scalar_text(node));
}

// Accepts only the three spellings of each boolean, unquoted. `yes` and `"true"` are errors.
expected<std::optional<bool>, Error> optional_bool(fy_node* node, const std::string& path) {
    if (is_null(node)) return std::optional<bool>();
    if (fy_node_is_scalar(node) && is_plain(node)) {
        const std::string text = scalar_text(node);
        if (text == "true" || text == "True" || text == "TRUE") return std::optional<bool>(true);
        if (text == "false" || text == "False" || text == "FALSE") return std::optional<bool>(false);
    }
    return unexpected(invalid_type(path, node, "a boolean"));
}

// The entry may be empty: `version:` alone declares an input with a name and nothing else. `path`
// serves only the error texts.
expected<WorkflowInput, Error> read_input(std::string name, fy_node* node, const std::string& path) {
    WorkflowInput input{std::move(name), {}, {}, {}, {}};
    if (is_null(node)) return input;
    if (!fy_node_is_mapping(node)) return unexpected(invalid_type(path, node, "a map"));
    auto values = lookup<5>(node, path, {"name", "description", "default", "required", "type"});
    if (!values) return unexpected(values.error());
    // The names are bound by position and must stay in the order of the keys passed to lookup.
    const auto& [written_name, description, default_value, required, type] = *values;
    // A `name` written inside the entry is not used: the key names the input.
    if (written_name && !is_null(written_name) && !fy_node_is_scalar(written_name))
        return unexpected(invalid_type(path + ".name", written_name, "a string"));
    auto d = optional_text(description, path + ".description");
    if (!d) return unexpected(d.error());
    auto v = optional_text(default_value, path + ".default");
    if (!v) return unexpected(v.error());
    auto r = optional_bool(required, path + ".required");
    if (!r) return unexpected(r.error());
    auto t = optional_text(type, path + ".type");
    if (!t) return unexpected(t.error());
    input.description = std::move(*d);
    input.default_value = std::move(*v);
    input.required = *r;
    input.type = std::move(*t);
    return input;
}

// Returns the inputs in the order written. A missing or empty `inputs` gives an empty list, which
// is a success. The trigger itself must be a map here, so the caller sorts out null triggers
// first.
expected<std::vector<WorkflowInput>, Error> read_trigger(fy_node* trigger, const std::string& path) {
    if (!fy_node_is_mapping(trigger)) return unexpected(invalid_type(path, trigger, "a map"));
    auto values = lookup<1>(trigger, path, {"inputs"});
    if (!values) return unexpected(values.error());
    fy_node* inputs = (*values)[0];
    std::vector<WorkflowInput> out;
    if (is_null(inputs)) return out;
    if (!fy_node_is_mapping(inputs)) return unexpected(invalid_type(path + ".inputs", inputs, "a map"));
    void* iterator = nullptr;
    while (fy_node_pair* pair = fy_node_mapping_iterate(inputs, &iterator)) {
        auto key = resolved(fy_node_pair_key(pair));
        if (!key) return unexpected(key.error());
        if (!*key || !fy_node_is_scalar(*key))
            return unexpected(invalid_type(path + ".inputs", *key, "an input name"));
        auto value = resolved(fy_node_pair_value(pair));
        if (!value) return unexpected(value.error());
        // The name is the key's text, so an input written as `1` and another written as `"1"` are
        // duplicates.
        const std::string name = scalar_text(*key);
        for (const auto& earlier : out)
            if (earlier.name == name) return unexpected(path + ".inputs: duplicate key `" + name + "`" + position(*key));
        auto input = read_input(name, *value, path + ".inputs." + name);
        if (!input) return unexpected(input.error());
        out.push_back(std::move(*input));
    }
    return out;
}

struct ParserDeleter {
    void operator()(fy_parser* parser) const { fy_parser_destroy(parser); }
};
struct DiagDeleter {
    void operator()(fy_diag* diag) const { fy_diag_destroy(diag); }
};

expected<std::vector<WorkflowInput>, Error> read_workflow(std::string_view text) {
    // Declared first and therefore destroyed last, because the diagnostic object made below keeps
    // its address and may write to it.
    Diagnostics diagnostics;
    fy_diag_cfg diag_cfg;
    fy_diag_cfg_default(&diag_cfg);
    diag_cfg.fp = nullptr;
    diag_cfg.output_fn = &Diagnostics::collect;
    diag_cfg.user = &diagnostics;
    // Leaves warnings and notices out, so that the first message collected is an error.
    diag_cfg.level = FYET_ERROR;
    // These switches shape the line that first_message takes apart; the position in particular
    // must stay on. Change the two together.
    diag_cfg.colorize = false;
    diag_cfg.show_source = false;
    diag_cfg.show_type = false;
    diag_cfg.show_module = false;
    diag_cfg.show_position = true;
    std::unique_ptr<fy_diag, DiagDeleter> diag(fy_diag_create(&diag_cfg));
    if (!diag) return unexpected(std::string("cannot create the YAML reader"));

    fy_parse_cfg cfg{};
    cfg.flags = static_cast<fy_parse_cfg_flags>(FYPCF_DEFAULT_PARSE);
    cfg.diag = diag.get();
    // Created after the diagnostic object and so destroyed before it.
    std::unique_ptr<fy_parser, ParserDeleter> parser(fy_parser_create(&cfg));
    if (!parser) return unexpected(std::string("cannot create the YAML reader"));
    if (fy_parser_set_string(parser.get(), text.data(), text.size()) != 0)
        return unexpected(std::string("cannot read the text"));

    // Prefers the parser's own message, which carries a position, and uses the fallback only when
    // nothing was collected.
    auto reader_error = [&](std::string fallback) -> Error {
        auto message = diagnostics.first_message();
        return message.empty() ? std::move(fallback) : message;
    };

    // A document has to be given back through the parser that loaded it, so each document pointer
    // must go before the parser does.
    auto destroy = [&](fy_document* document) { fy_parse_document_destroy(parser.get(), document); };
    std::unique_ptr<fy_document, decltype(destroy)> document(fy_parse_load_document(parser.get()), destroy);
    // No document and no message means the text held nothing to load, as with an empty file.
    if (!document || fy_parser_get_stream_error(parser.get()))
        return unexpected(reader_error(document ? "invalid YAML" : "the file holds no YAML document"));
    {
        // Loading once more is the way to learn that the stream ends here. It also brings out
        // syntax errors that stand after the first document.
        std::unique_ptr<fy_document, decltype(destroy)> second(fy_parse_load_document(parser.get()), destroy);
        if (second) return unexpected(std::string("the file holds more than one YAML document"));
        // A null second document can mean the end or a failure, and only the stream error tells
        // them apart.
        if (fy_parser_get_stream_error(parser.get())) return unexpected(reader_error("invalid YAML"));
    }

    auto root = resolved(fy_document_root(document.get()));
    if (!root) return unexpected(root.error());
    if (!*root || !fy_node_is_mapping(*root)) return unexpected(invalid_type("workflow", *root, "a map"));
    auto top = lookup<1>(*root, "workflow", {"on"});
    if (!top) return unexpected(top.error());
    fy_node* on = (*top)[0];
    if (!on) return unexpected(std::string("missing field `on`"));
    if (!fy_node_is_mapping(on)) return unexpected(invalid_type("on", on, "a map"));

    auto triggers = lookup<2>(on, "on", {"workflow_call", "workflow_dispatch"});
    if (!triggers) return unexpected(triggers.error());
    // Follows the key order given to lookup, so the first pointer is `workflow_call`.
    auto [call, dispatch] = *triggers;
    // A trigger written with no value (`workflow_dispatch:`) declares nothing.
    if (is_null(call)) call = nullptr;
    if (is_null(dispatch)) dispatch = nullptr;
    // Both are read so that a malformed one is reported even when the other is used.
    std::optional<std::vector<WorkflowInput>> call_inputs, dispatch_inputs;
    if (call) {
        auto inputs = read_trigger(call, "on.workflow_call");
        if (!inputs) return unexpected(inputs.error());
        call_inputs = std::move(*inputs);
    }
    if (dispatch) {
        auto inputs = read_trigger(dispatch, "on.workflow_dispatch");
        if (!inputs) return unexpected(inputs.error());
        dispatch_inputs = std::move(*inputs);
    }
    // `workflow_call` wins when both are present, even with an empty list: the test is whether the
    // trigger was read, not whether it has inputs.
    if (call_inputs) return std::move(*call_inputs);
    if (dispatch_inputs) return std::move(*dispatch_inputs);
    // Reached when neither trigger is present with a value.
    return unexpected(std::string("not a workflow file"));
}

}  // namespace

// Writes the same five keys for each input, with null for what the file did not give. A default is
// text even where the file had a number or boolean, so `default: 3` becomes "3".
Json WorkflowInput::to_json() const {
    auto text_or_null = [](const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); };
    Json out = Json::object();
    out["name"] = name;
    out["description"] = text_or_null(description);
    out["default"] = text_or_null(default_value);
    out["required"] = required ? Json(*required) : Json(nullptr);
    out["type"] = text_or_null(type);
    return out;
}

// Puts the error text from read_workflow into a GithubError of its own kind, so the caller can
// tell a bad file from a failed transfer. A file without inputs gives an empty list, not an error.
GithubResult<std::vector<WorkflowInput>> extract_workflow_inputs(std::string_view text) {
    auto inputs = read_workflow(text);
    if (!inputs) return unexpected(GithubError::invalid_workflow_file(std::move(inputs.error())));
    return std::move(*inputs);
}

}  // namespace revlane::github
