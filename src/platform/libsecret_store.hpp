#pragma once
// The token in the Secret Service (gnome-keyring, KWallet, KeePassXC) through libsecret.
// Calls block on D-Bus (and on an unlock prompt when the keyring is locked), so they
// are made from worker threads, or at start-up before any window exists.
#include <memory>

#include "platform/credential_store.hpp"

namespace revlane {

class LibsecretStore final : public CredentialStore {
public:
    static expected<std::unique_ptr<LibsecretStore>, VaultError> create();

    expected<std::optional<std::string>, VaultError> read_token() override;
    expected<std::optional<std::string>, VaultError> read_token_without_prompt() override;
    expected<void, VaultError> store_token(const std::string& token) override;
    expected<void, VaultError> delete_token() override;

private:
    LibsecretStore() = default;
};

}  // namespace revlane
