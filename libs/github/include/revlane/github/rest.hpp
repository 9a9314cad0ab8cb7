#pragma once
// The REST side of the GitHub client: the argument records of the workflow commands,
// the decoded workflow list, and the helpers that build paths and read file text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "revlane/base/decode.hpp"
#include "revlane/github/types.hpp"

namespace revlane::github {

struct FindWorkflowsRequest {
    std::string owner;
    std::string repository;

    static expected<FindWorkflowsRequest, std::string> decode(const Json& value);
};

struct FileRequest {
    std::string owner;
    std::string repository;
    std::string file_path;

    static expected<FileRequest, std::string> decode(const Json& value);
};

struct RunWorkflowRequest {
    std::string owner;
    std::string repository;
    std::uint64_t workflow_id = 0;
    std::string branch;
    std::optional<Json> variables;  // an object of input values, or absent

    static expected<RunWorkflowRequest, std::string> decode(const Json& value);
};

// A file of a repository read as text.
struct FileContents {
    std::string text;
    ResponseMetadata metadata;
};

// Checks a workflow list response and returns it with the record keys in order.
expected<Json, std::string> decode_workflows(const Json& value);

// The body of a workflow dispatch: "ref" and, when variables are given, "inputs".
Json dispatch_body(const RunWorkflowRequest& request);

// "repos/{owner}/{repository}" with each name percent-encoded as one path segment.
// Names that are empty, "." or ".." are refused: they would change the path.
expected<std::string, GithubError> repository_path(std::string_view owner, std::string_view repository);

// A path inside a repository, each segment percent-encoded and the "/" separators
// kept; "." and ".." segments are refused.
expected<std::string, GithubError> encode_file_path(std::string_view file_path);

std::string percent_encode_segment(std::string_view segment);

// The body as UTF-8 text, converted from the charset named by `content_type`
// (UTF-8 when none is named or the name is unknown). Bytes that do not decode
// become U+FFFD.
expected<std::string, std::string> decode_text(std::string_view body, std::optional<std::string_view> content_type);

}  // namespace revlane::github
