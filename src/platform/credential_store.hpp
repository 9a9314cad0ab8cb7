#pragma once
// The credential store that keeps the access token: one entry, service "revlane", account "token".
#include <optional>
#include <string>

#include "revlane/base/expected.hpp"

namespace revlane {

struct VaultError {
    std::string message;
    const std::string& text() const { return message; }
};

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // The stored token; nullopt when no item exists. A locked item may bring up the
    // desktop's unlock prompt; one that stays locked is an error, never "no item".
    virtual expected<std::optional<std::string>, VaultError> read_token() = 0;
    // The same without any prompt, for reads nobody asked for (a locked keyring
    // looked at again until it opens).
    virtual expected<std::optional<std::string>, VaultError> read_token_without_prompt() { return read_token(); }
    // Creates or replaces the item.
    virtual expected<void, VaultError> store_token(const std::string& token) = 0;
    // Fails when no item was there to delete.
    virtual expected<void, VaultError> delete_token() = 0;
};

}  // namespace revlane
