/*
 * Holds the pure parts of the REST calls for workflows and files: it decodes incoming requests,
 * builds the paths and the dispatch body, and reduces the answers. No request is sent here. The
 * decoders stop at the first bad member and return its error text. Paths are encoded segment by
 * segment after dot segments are refused, and file bodies become UTF-8 through decode_text, which
 * replaces bytes it cannot read instead of failing on them.
 */
#include "revlane/github/rest.hpp"

#include "revlane/http/http_client.hpp"

#include <iconv.h>

#include <cerrno>
#include <memory>

namespace revlane::github {
namespace {

bool is_dot_segment(std::string_view segment) { return segment == "." || segment == ".."; }

// Only ASCII letters change, whatever the locale, which is enough for parameter and charset names.
std::string lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// The charset parameter of a Content-Type value, without quotes, or nothing.
std::optional<std::string> charset_of(std::string_view content_type) {
    std::size_t pos = 0;
    // Each `;` starts a parameter, and the search resumes just after it when that parameter is not
    // a usable charset. `text/plain; a=b; Charset="latin1"` gives latin1.
    while ((pos = content_type.find(';', pos)) != std::string_view::npos) {
        ++pos;
        auto rest = content_type.substr(pos);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        if (lower(rest.substr(0, 8)) != "charset=") continue;
        rest.remove_prefix(8);
        auto end = rest.find(';');
        auto value = rest.substr(0, end);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (!value.empty()) return std::string(value);
    }
    return std::nullopt;
}

// Shared by utf8_lossy and decode_text, so unreadable bytes look the same whichever way the text
// was decoded.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// UTF-8 with every invalid sequence replaced.
std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // The leading bits give the sequence length: 0xC3 >> 5 is 6, so 2 bytes; 0xE2 >> 4 is 0xE,
        // so 3. A continuation byte such as 0x82 matches none and gets 0, which is invalid.
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool valid = length > 0 && i + length <= bytes.size();
        // Runs only while valid, so the bounds check above also protects these reads when a
        // sequence is cut off at the end.
        for (std::size_t k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(bytes[i + k]) >> 6) == 0x2;
        if (valid && length > 1) {
            // Overlong forms, surrogates and values above U+10FFFF are not text.
            const auto c1 = static_cast<unsigned char>(bytes[i + 1]);
            // 0xC1 0xBF would be U+007F, which fits in one byte; 0xC2 is the lowest lead that
            // needs two.
            if (length == 2 && c < 0xC2) valid = false;
            if (length == 3 && c == 0xE0 && c1 < 0xA0) valid = false;
            // 0xED 0xA0 0x80 would be U+D800, the first surrogate.
            if (length == 3 && c == 0xED && c1 >= 0xA0) valid = false;
            if (length == 4 && c == 0xF0 && c1 < 0x90) valid = false;
            // 0xF4 0x90 0x80 0x80 would be U+110000, one past the last code point. Leads 0xF5 to
            // 0xF7 pass the length test above and are refused here.
            if (length == 4 && (c > 0xF4 || (c == 0xF4 && c1 >= 0x90))) valid = false;
        }
        if (!valid) {
            out += kReplacement;
            // Only one byte is skipped, so a valid character right after a broken lead is kept.
            // 0xE2 0x82 followed by "A" gives two replacements and then "A".
            ++i;
            continue;
        }
        out.append(bytes.substr(i, length));
        i += length;
    }
    return out;
}

}  // namespace

expected<FindWorkflowsRequest, std::string> FindWorkflowsRequest::decode(const Json& value) {
    auto owner = decode_member<std::string>(value, "owner");
    if (!owner) return unexpected(owner.error());
    auto repository = decode_member<std::string>(value, "repository");
    if (!repository) return unexpected(repository.error());
    return FindWorkflowsRequest{std::move(*owner), std::move(*repository)};
}

expected<FileRequest, std::string> FileRequest::decode(const Json& value) {
    auto owner = decode_member<std::string>(value, "owner");
    if (!owner) return unexpected(owner.error());
    auto repository = decode_member<std::string>(value, "repository");
    if (!repository) return unexpected(repository.error());
    auto file_path = decode_member<std::string>(value, "file_path");
    if (!file_path) return unexpected(file_path.error());
    return FileRequest{std::move(*owner), std::move(*repository), std::move(*file_path)};
}

expected<RunWorkflowRequest, std::string> RunWorkflowRequest::decode(const Json& value) {
    RunWorkflowRequest request;
    auto owner = decode_member<std::string>(value, "owner");
    if (!owner) return unexpected(owner.error());
    auto repository = decode_member<std::string>(value, "repository");
    if (!repository) return unexpected(repository.error());
    auto workflow_id = decode_member<std::uint64_t>(value, "workflow_id");
    if (!workflow_id) return unexpected(workflow_id.error());
    auto branch = decode_member<std::string>(value, "branch");
    if (!branch) return unexpected(branch.error());
    auto variables = decode_member<std::optional<Json>>(value, "variables");
    if (!variables) return unexpected(variables.error());
    // Workflow inputs are named, so a list or a plain value is refused here. An empty optional
    // passes and later leaves `inputs` out of the body.
    if (*variables && !(*variables)->is_object()) return unexpected(invalid_type(**variables, "a map"));
    return RunWorkflowRequest{std::move(*owner), std::move(*repository), *workflow_id, std::move(*branch),
                              std::move(*variables)};
}

// Builds a new object from the listed fields instead of passing the answer through, so other
// fields are dropped. One bad workflow fails the whole list, and total_count is copied as
// received, not compared with the length of the array.
expected<Json, std::string> decode_workflows(const Json& value) {
    if (!value.is_object()) return unexpected(invalid_type(value, "a map"));
    auto total_count = decode_member<std::uint64_t>(value, "total_count");
    if (!total_count) return unexpected(total_count.error());
    auto workflows = value.find("workflows");
    if (workflows == value.end()) return unexpected(std::string("missing field `workflows`"));
    if (!workflows->is_array()) return unexpected(invalid_type(*workflows, "a sequence"));
    Json out = Json::object();
    out["total_count"] = *total_count;
    out["workflows"] = Json::array();
    for (const auto& workflow : *workflows) {
        if (!workflow.is_object()) return unexpected(invalid_type(workflow, "a map"));
        Json record = Json::object();
        auto id = decode_member<std::uint64_t>(workflow, "id");
        if (!id) return unexpected(id.error());
        record["id"] = *id;
        for (const char* key : {"node_id", "name", "path", "state", "created_at", "updated_at", "url", "html_url",
                                "badge_url"}) {
            auto text = decode_member<std::string>(workflow, key);
            if (!text) return unexpected(text.error());
            record[key] = std::move(*text);
        }
        out["workflows"].push_back(std::move(record));
    }
    return out;
}

// The branch goes out as `ref`. `inputs` is left out altogether when no variables were given, not
// sent as null.
Json dispatch_body(const RunWorkflowRequest& request) {
    Json body = Json::object();
    body["ref"] = request.branch;
    if (request.variables) body["inputs"] = *request.variables;
    return body;
}

// Gives a path without a leading slash: "octo" and "demo" become "repos/octo/demo". Both names
// must be non-empty.
expected<std::string, GithubError> repository_path(std::string_view owner, std::string_view repository) {
    for (auto name : {owner, repository})
        if (name.empty() || is_dot_segment(name))
            return unexpected(GithubError::transport("invalid repository name `" + std::string(name) + "`"));
    return "repos/" + http::percent_encode(owner) + "/" + http::percent_encode(repository);
}

// Encodes each segment by itself so that the slashes between them stay separators. Empty segments
// are kept, so "a//b" retains both slashes and an empty path gives an empty result. A name such as
// "..." is allowed.
expected<std::string, GithubError> encode_file_path(std::string_view file_path) {
    std::string out;
    std::size_t start = 0;
    while (true) {
        const auto end = file_path.find('/', start);
        const auto segment = file_path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (is_dot_segment(segment))
            return unexpected(GithubError::transport("invalid file path `" + std::string(file_path) +
                                                     "`: \".\" and \"..\" segments are not allowed"));
        out += http::percent_encode(segment);
        if (end == std::string_view::npos) break;
        out += '/';
        start = end + 1;
    }
    return out;
}

// Returns the body as UTF-8. Without a charset, or with UTF-8 named, no converter is opened. The
// error result is left for iconv failures other than bad input bytes.
expected<std::string, std::string> decode_text(std::string_view body, std::optional<std::string_view> content_type) {
    auto charset = content_type ? charset_of(*content_type) : std::nullopt;
    if (!charset || lower(*charset) == "utf-8" || lower(*charset) == "utf8") return utf8_lossy(body);

    iconv_t converter = ::iconv_open("UTF-8", charset->c_str());
    // A charset iconv does not know is read as UTF-8, the default of the web.
    if (converter == reinterpret_cast<iconv_t>(-1)) return utf8_lossy(body);
    // Closes the converter on every way out, including the error return below. This relies on
    // iconv_t being a pointer to void.
    std::unique_ptr<void, int (*)(iconv_t)> closer(converter, ::iconv_close);

    std::string out;
    // iconv takes a pointer to non-const characters and moves it along, so it works on a copy.
    std::string input(body);
    char* in = input.data();
    std::size_t in_left = input.size();
    char buffer[4096];
    while (in_left > 0) {
        char* out_ptr = buffer;
        std::size_t out_left = sizeof buffer;
        const std::size_t result = ::iconv(converter, &in, &in_left, &out_ptr, &out_left);
        // Output is kept before the result is looked at, because a call that fails may already
        // have converted the text in front of the failure.
        out.append(buffer, sizeof buffer - out_left);
        if (result != static_cast<std::size_t>(-1)) continue;
        // The 4096-byte buffer is full. iconv has moved `in` and `in_left` past what it converted,
        // so the next round goes on from there with an empty buffer.
        if (errno == E2BIG) continue;
        if (errno == EILSEQ || errno == EINVAL) {
            // An invalid or incomplete sequence: one replacement character, then on.
            out += kReplacement;
            // Stepping over one byte guarantees progress; without it the same byte would fail
            // again without end.
            ++in;
            --in_left;
            ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        return unexpected("failed to decode the response body as " + *charset);
    }
    char* out_ptr = buffer;
    std::size_t out_left = sizeof buffer;
    ::iconv(converter, nullptr, nullptr, &out_ptr, &out_left);  // flush any shift state
    out.append(buffer, sizeof buffer - out_left);
    return out;
}

}  // namespace revlane::github
