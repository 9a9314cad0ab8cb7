#pragma once
// Single instance without a session bus. GApplication then makes every launch a
// primary instance, so a lock file decides instead, and a Unix socket beside it
// carries a second launch's arguments to the running instance.
#include <gio/gio.h>

#include <filesystem>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "revlane/base/expected.hpp"

namespace revlane {

class LocalInstance {
public:
    using ArgumentsHandler = std::function<void(std::vector<std::string> arguments)>;

    enum class Outcome { Primary, Forwarded };
    struct Claim {
        Outcome outcome;
        std::unique_ptr<LocalInstance> instance;  // set for Primary
    };

    // Takes the lock in `directory` and listens on the socket, handing every later
    // launch's arguments to `handler` on the main thread, once per launch however often
    // it was sent. When another instance holds the lock, sends it `arguments` instead;
    // an argument list too long for one message is refused before anything is sent.
    static expected<Claim, std::string> claim(const std::filesystem::path& directory,
                                              const std::vector<std::string>& arguments, ArgumentsHandler handler);
    ~LocalInstance();
    LocalInstance(const LocalInstance&) = delete;
    LocalInstance& operator=(const LocalInstance&) = delete;

private:
    LocalInstance(int lock_fd, std::filesystem::path socket_path, ArgumentsHandler handler)
        : m_lock_fd(lock_fd), m_socket_path(std::move(socket_path)), m_handler(std::move(handler)) {}
    expected<void, std::string> listen();
    static gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self);

    // True the first time a launch identifier is seen.
    bool first_delivery(const std::string& launch_id);

    int m_lock_fd;
    std::filesystem::path m_socket_path;
    ArgumentsHandler m_handler;
    std::deque<std::string> m_seen_launches;  // the latest identifiers, oldest first
    GSocketService* m_service = nullptr;
};

// One launch as the socket carries it: {"launch": identifier, "arguments": [strings]}.
// A launch that is sent again (its confirmation was lost) keeps its identifier.
struct Launch {
    std::string id;
    std::vector<std::string> arguments;
    bool operator==(const Launch&) const = default;
};
std::string encode_launch(const Launch& launch);
expected<Launch, std::string> decode_launch(const std::string& text);

// Hands one launch to the instance listening in `directory` and waits for its
// confirmation; a launch too long for one message is refused at once.
expected<void, std::string> forward_launch(const std::filesystem::path& directory, const Launch& launch);

}  // namespace revlane
