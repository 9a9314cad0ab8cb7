/*
 * Holds at most one token in an optional behind a mutex, so calls from several threads take turns.
 */
#pragma once
// A credential store kept in memory, for tests that are not about the keyring.
#include <mutex>

#include "platform/credential_store.hpp"

namespace revlane::testing {

class MemoryCredentialStore final : public CredentialStore {
public:
    explicit MemoryCredentialStore(std::optional<std::string> token = std::nullopt) : m_token(std::move(token)) {}

    expected<std::optional<std::string>, VaultError> read_token() override {
        // No token is a successful read of an empty optional, not an error.
        std::lock_guard lock(m_mutex);
        return m_token;
    }
    expected<void, VaultError> store_token(const std::string& token) override {
        std::lock_guard lock(m_mutex);
        m_token = token;
        return {};
    }
    expected<void, VaultError> delete_token() override {
        std::lock_guard lock(m_mutex);
        // Deleting, unlike reading, fails when nothing is stored, so a second delete in a row
        // returns this error.
        if (!m_token) return unexpected(VaultError{"No matching entry found in secure storage"});
        m_token.reset();
        return {};
    }

private:
    std::mutex m_mutex;
    std::optional<std::string> m_token;
};

}  // namespace revlane::testing
