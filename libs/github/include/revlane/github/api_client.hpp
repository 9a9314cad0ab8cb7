#pragma once
// The one authenticated client for GitHub. It holds the current access token (and,
// once fetched, the signed-in user's profile), each behind its own lock.
#include <mutex>
#include <optional>
#include <string>

namespace revlane::github {

class ApiClient {
public:
    explicit ApiClient(std::optional<std::string> token = std::nullopt);

    void set_token(std::string token);
    bool has_token() const;
    std::optional<std::string> current_token() const;

private:
    mutable std::mutex m_token_mutex;
    std::optional<std::string> m_token;
};

}  // namespace revlane::github
