/*
 * Builds one open, mergeable pull request as JSON, with fixed values for everything but id,
 * repository, title and URL.
 */
#pragma once
// A pull-request node as GitHub's search returns it, for scripted stand-in answers.
#include <string>

#include "revlane/base/json.hpp"

namespace revlane::testing {

inline Json pull_request_node(const std::string& id, const std::string& repository, const std::string& title,
                              const std::string& url) {
    // A braced list of pairs that each start with a string becomes a JSON object. The number is 7
    // in every node, so tests with several nodes must tell them apart by the arguments. The url is
    // taken as given and is not derived from repository; the caller keeps the two in agreement.
    return {{"__typename", "PullRequest"},
            {"id", id},
            {"number", 7},
            {"title", title},
            {"url", url},
            {"isDraft", false},
            {"isInMergeQueue", false},
            {"mergeable", "MERGEABLE"},
            {"state", "OPEN"},
            {"reviewDecision", nullptr},
            {"totalCommentsCount", 0},
            {"statusCheckRollup", nullptr},
            {"autoMergeRequest", nullptr},
            {"author", nullptr},
            {"repository",
             {{"owner", {{"__typename", "Organization"}, {"login", "lumen-works"}}},
              {"name", repository},
              {"url", "https://github.com/lumen-works/" + repository}}},
            {"baseRefName", "main"},
            {"headRefName", "topic"},
            {"createdAt", "2026-12-14T16:02:51Z"},
            {"mergedAt", nullptr}};
}

}  // namespace revlane::testing
