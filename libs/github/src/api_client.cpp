#include "revlane/github/api_client.hpp"

namespace revlane::github {

ApiClient::ApiClient(std::optional<std::string> token) : m_token(std::move(token)) {}

void ApiClient::set_token(std::string token) {
    std::lock_guard lock(m_token_mutex);
    m_token = std::move(token);
}

bool ApiClient::has_token() const {
    std::lock_guard lock(m_token_mutex);
    return m_token.has_value();
}

std::optional<std::string> ApiClient::current_token() const {
    std::lock_guard lock(m_token_mutex);
    return m_token;
}

}  // namespace revlane::github
