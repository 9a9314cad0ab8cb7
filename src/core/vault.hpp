#pragma once
// Reading the stored token at start-up without letting a slow, locked or absent
// keyring hold the first window back, and taking the answer that comes after that.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/credential_store.hpp"

namespace revlane {

using TokenRead = expected<std::optional<std::string>, VaultError>;

// The answer of a read that outlived its bound. Whoever takes it over attaches a
// handler; the handler runs once, on the reading thread when the answer comes later
// than the attachment, or at once when it came before.
class LateTokenRead {
public:
    using Handler = std::function<void(TokenRead)>;

    // From the reading thread.
    void deliver(TokenRead read);
    void on_arrival(Handler handler);
    // No handler runs after this returns (one running now has ended).
    void cancel();

private:
    std::mutex m_mutex;
    std::optional<TokenRead> m_read;
    Handler m_handler;
    bool m_cancelled = false;
};

struct StartupToken {
    std::optional<std::string> token;
    // Why the store could not be read (as opposed to holding no token), when it could not.
    std::optional<std::string> unavailable;
    // Set when the read was still running at the bound: its answer arrives through it.
    std::shared_ptr<LateTokenRead> late;
};

// Runs `read` on a thread of its own and waits at most `bound` for it. A read still
// running then goes on; its answer is handed to `late`. It must touch nothing that can
// go away before the process ends (the Secret Service store holds no state of its own).
StartupToken read_token_bounded(std::function<TokenRead()> read, std::chrono::milliseconds bound);

}  // namespace revlane
