#pragma once
// The pull requests already seen in a review-requested list, by node id, with the
// last record received for each. Filled by the palette's review-requested listing
// and by the review-request monitor, which announces only pull requests not in it.
// It grows while one account is signed in; a change of account empties it, since what
// one account was asked to review says nothing about another's.
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "revlane/base/json.hpp"

namespace revlane {

class SeenPullRequests {
public:
    // Stores every pull-request record (objects with an `id`) under its id, in order,
    // and returns those whose id was not stored before.
    std::vector<Json> record(const std::vector<Json>& pull_requests) {
        std::vector<Json> first_seen;
        std::lock_guard lock(m_mutex);
        for (const auto& pull_request : pull_requests) {
            auto id = pull_request.find("id");
            if (id == pull_request.end() || !id->is_string()) continue;
            auto [it, inserted] = m_by_id.insert_or_assign(id->get<std::string>(), pull_request);
            if (inserted) first_seen.push_back(it->second);
        }
        return first_seen;
    }

    void clear() {
        std::lock_guard lock(m_mutex);
        m_by_id.clear();
    }

    bool contains(const std::string& id) const {
        std::lock_guard lock(m_mutex);
        return m_by_id.contains(id);
    }
    std::optional<Json> get(const std::string& id) const {
        std::lock_guard lock(m_mutex);
        auto it = m_by_id.find(id);
        if (it == m_by_id.end()) return std::nullopt;
        return it->second;
    }
    std::size_t size() const {
        std::lock_guard lock(m_mutex);
        return m_by_id.size();
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, Json> m_by_id;
};

// The pull requests among the `nodes` of a search result's `data` (null items and
// other kinds left out), in result order.
inline std::vector<Json> pull_requests_of_search(const Json& data) {
    std::vector<Json> out;
    if (!data.is_object()) return out;
    auto search = data.find("search");
    if (search == data.end() || !search->is_object()) return out;
    auto nodes = search->find("nodes");
    if (nodes == search->end() || !nodes->is_array()) return out;
    for (const auto& node : *nodes) {
        if (!node.is_object()) continue;
        auto kind = node.find("__typename");
        if (kind != node.end() && *kind == "PullRequest") out.push_back(node);
    }
    return out;
}

}  // namespace revlane
