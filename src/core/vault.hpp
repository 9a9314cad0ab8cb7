#pragma once
// Reading the stored token at start-up without letting a slow, locked or absent
// keyring hold the first window back.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/credential_store.hpp"

namespace revlane {

struct StartupToken {
    std::optional<std::string> token;
    // Why the store could not be read (as opposed to holding no token), when it could not.
    std::optional<std::string> unavailable;
};

// Runs `read` on a thread of its own and waits at most `bound` for it. A read still
// running then is abandoned: it must touch nothing that can go away before the
// process ends (the Secret Service store holds no state of its own).
StartupToken read_token_bounded(std::function<expected<std::optional<std::string>, VaultError>()> read,
                                std::chrono::milliseconds bound);

}  // namespace revlane
