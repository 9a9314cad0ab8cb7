#pragma once
// The stored token when the keyring could not give it at start-up: a read that
// answered after its bound, or a locked keyring. A token that turns up later signs
// the user in then, as a sign-in does; until the keyring answers, it is read again
// now and then and at each show, and never taken for empty.
#include <atomic>
#include <memory>

#include "core/sign_in.hpp"
#include "core/vault.hpp"

namespace revlane {

struct AppState;

// How often an unavailable keyring is looked at again (without a prompt).
inline constexpr std::chrono::seconds kKeyringRetryPeriod{5};
inline constexpr const char* kKeyringRetryJob = "keyring_retry";

class StoredTokenWatch {
public:
    ~StoredTokenWatch() { stop_late_read(); }

    // The keyring could not tell whether it holds a token.
    bool unavailable() const { return m_unavailable.load(); }
    void set_unavailable(bool unavailable) { m_unavailable.store(unavailable); }
    // The keyring has answered; true for the one caller that takes the answer.
    bool settle() { return m_unavailable.exchange(false); }
    void keep_late_read(std::shared_ptr<LateTokenRead> late) { m_late = std::move(late); }
    const std::shared_ptr<LateTokenRead>& late_read() const { return m_late; }
    // No late answer is taken after this returns.
    void stop_late_read() {
        if (m_late) m_late->cancel();
    }
    // True for the one caller that may start a read now.
    bool begin_read() { return !m_reading.exchange(true); }
    void end_read() { m_reading.store(false); }

private:
    std::atomic<bool> m_unavailable{false};
    std::atomic<bool> m_reading{false};
    std::shared_ptr<LateTokenRead> m_late;
};

// Takes the answer of a read made after start-up. A token signs the user in (the
// token installed, "AuthMessage" ok, then `signed_in` for the windows) unless one is
// held by then; an empty answer ends the watch; an error keeps the keyring unavailable.
void take_stored_token(AppState& state, TokenRead read, const AfterSignIn& signed_in);

// Starts the watch of an unavailable keyring: a late answer (kept in the watch) is
// taken when it comes; a keyring that could not be read (or whose late answer is an
// error) is read again every kKeyringRetryPeriod until it answers. Does nothing when
// the keyring was available.
void watch_unavailable_keyring(AppState& state, AfterSignIn signed_in);

// GitHub refused `rejected` (HTTP 401): it is not used again. The client drops it
// (unless another token replaced it meanwhile) and so does the keyring when it still
// holds it: a revoked or expired token never becomes valid again, and every later
// start would only send the dead credential and fail the same way. Then `signed_out`
// runs with the reason, to ask the user to sign in again.
void drop_rejected_token(AppState& state, const std::string& rejected, std::string reason,
                         std::function<void(AppState&, std::string)> signed_out);

// When the keyring is unavailable and no token is held, reads it again at once on a
// worker (the show of a window is such a moment). One read at a time.
void read_stored_token_again(AppState& state, AfterSignIn signed_in);

}  // namespace revlane
