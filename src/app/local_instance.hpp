#pragma once
// Single instance without a session bus. GApplication then makes every launch a
// primary instance, so a lock file decides instead, and a Unix socket beside it
// carries a second launch's arguments to the running instance.
#include <gio/gio.h>

#include <filesystem>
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
    // launch's arguments to `handler` on the main thread. When another instance holds
    // the lock, sends it `arguments` instead.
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

    int m_lock_fd;
    std::filesystem::path m_socket_path;
    ArgumentsHandler m_handler;
    GSocketService* m_service = nullptr;
};

// The arguments of a launch as the socket carries them (a JSON array of strings).
std::string encode_arguments(const std::vector<std::string>& arguments);
expected<std::vector<std::string>, std::string> decode_arguments(const std::string& text);

}  // namespace revlane
