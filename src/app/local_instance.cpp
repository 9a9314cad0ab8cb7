/*
 * Lets one process per directory be the running instance and passes later launches to it. Whoever
 * gets the file lock listens on the socket; whoever doesn't sends its arguments there as JSON,
 * closes its sending side and waits for "ok". On the receiving side, GLib callbacks gather the
 * bytes until the stream ends, decode and confirm them, then call the handler. A sender that gets
 * no confirmation tries again with the same identifier, and the receiver remembers recent
 * identifiers so that a repeat is confirmed but not acted on twice.
 */
#include "app/local_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "revlane/base/decode.hpp"
#include "revlane/base/json.hpp"
#include "revlane/base/log.hpp"

namespace revlane {
namespace {

// An exclusive limit on both ends: 65535 bytes pass, 65536 are refused.
constexpr std::size_t kMaxMessage = 64 * 1024;
// Launch identifiers remembered against repeated deliveries.
constexpr std::size_t kRememberedLaunches = 64;

// One round trip to the running instance: the arguments, then its "ok".
expected<void, std::string> send_arguments(const std::filesystem::path& socket_path, const std::string& message) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating zero, so one that fills `sun_path` exactly is
    // refused too instead of being cut to a different path.
    if (socket_path.native().size() >= sizeof address.sun_path) return unexpected(std::string("socket path too long"));
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return unexpected(std::string(std::strerror(errno)));
    auto fail = [fd](const char* what) {
        // The text is built before `close`, which may overwrite `errno`.
        std::string text = std::string(what) + ": " + std::strerror(errno);
        ::close(fd);
        return unexpected(text);
    };
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return fail("connect");
    std::size_t done = 0;
    while (done < message.size()) {
        // MSG_NOSIGNAL turns a peer that has gone into an error return; otherwise SIGPIPE could
        // end this process. `send` may take only part of the message, hence the loop.
        ssize_t n = ::send(fd, message.data() + done, message.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return fail("send");
        done += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    std::string answer;
    char buffer[64];
    pollfd wait{fd, POLLIN, 0};
    // The shutdown above is what marks the end of the message: the receiver answers only after
    // seeing it. Each wait lasts up to 5 seconds, and a timeout, a read error or end of stream
    // leaves the loop with whatever has arrived.
    while (::poll(&wait, 1, 5000) > 0) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (answer != "ok") return unexpected(std::string("the running instance did not confirm"));
    return {};
}

// State of one connection between asynchronous reads. It is allocated in `on_incoming`, passed
// along as the callback's data, and deleted by the `on_read` call that doesn't ask for more.
struct Incoming {
    GSocketConnection* connection;
    std::function<void(Launch)> deliver;
    std::string data;
    bool too_long = false;
};

void read_more(Incoming* incoming);

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    auto* incoming = static_cast<Incoming*>(data);
    g_autoptr(GError) error = nullptr;
    g_autoptr(GBytes) bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    const gsize size = bytes ? g_bytes_get_size(bytes) : 0;
    // Checked before appending, so `data` stays below the limit: with 61440 bytes held, a chunk of
    // 4096 makes 65536 and ends the reading. Null bytes mean a failed read, zero bytes the end of
    // the stream.
    if (bytes && size > 0 && incoming->data.size() + size >= kMaxMessage) incoming->too_long = true;
    if (bytes && size > 0 && !incoming->too_long) {
        incoming->data.append(static_cast<const char*>(g_bytes_get_data(bytes, nullptr)), size);
        return read_more(incoming);
    }
    expected<Launch, std::string> launch =
        error ? expected<Launch, std::string>(unexpected(std::string(error->message)))
        : incoming->too_long ? expected<Launch, std::string>(unexpected(std::string("longer than a launch may be")))
                             : decode_launch(incoming->data);
    if (launch) {
        GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(incoming->connection));
        // Confirms receipt, not the outcome, and comes before the handler runs, so a slow handler
        // doesn't keep the sender waiting. A failed write is ignored because the sender will
        // repeat the launch.
        g_output_stream_write_all(out, "ok", 2, nullptr, nullptr, nullptr);
    } else {
        log::get(log::lib)->error("Single Instance -> unreadable launch arguments: {}", launch.error());
    }
    g_io_stream_close(G_IO_STREAM(incoming->connection), nullptr, nullptr);
    g_object_unref(incoming->connection);
    // Moved out because `incoming` owns the callback; the connection and its state are gone by the
    // time the handler runs.
    auto deliver = std::move(incoming->deliver);
    delete incoming;
    if (launch) deliver(std::move(*launch));
}

void read_more(Incoming* incoming) {
    GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(incoming->connection));
    g_input_stream_read_bytes_async(in, 4096, G_PRIORITY_DEFAULT, nullptr, &on_read, incoming);
}

}  // namespace

std::string encode_launch(const Launch& launch) {
    return to_compact(Json{{"launch", launch.id}, {"arguments", launch.arguments}});
}

expected<Launch, std::string> decode_launch(const std::string& text) {
    auto parsed = parse_json(text);
    if (!parsed) return unexpected(parsed.error());
    auto id = decode_member<std::string>(*parsed, "launch");
    if (!id) return unexpected("`launch`: " + id.error());
    // `first_delivery` tells launches apart by this text alone, so separate launches with empty
    // identifiers would pass for repeats of one.
    if (id->empty()) return unexpected(std::string("`launch`: empty"));
    auto arguments = decode_member<std::vector<std::string>>(*parsed, "arguments");
    if (!arguments) return unexpected("`arguments`: " + arguments.error());
    return Launch{std::move(*id), std::move(*arguments)};
}

expected<void, std::string> forward_launch(const std::filesystem::path& directory, const Launch& launch) {
    const auto socket_path = directory / "revlane.sock";
    const std::string message = encode_launch(launch);
    // The receiver would refuse such a message on every attempt, so it is turned down before the
    // retries begin.
    if (message.size() >= kMaxMessage)
        return unexpected("the launch arguments are too long to hand to the running instance (" +
                          std::to_string(message.size()) + " bytes, at most " + std::to_string(kMaxMessage - 1) + ")");
    // The running instance binds its socket right after taking the lock; give a
    // starting one a moment. A repeated send carries the same launch identifier, so
    // the running instance acts on it once.
    std::string last_error;
    // When connecting fails at once, the 60 pauses of 50 ms give the other instance about 3
    // seconds to start listening. An attempt that connects but gets no answer adds its own wait.
    for (int attempt = 0; attempt < 60; ++attempt) {
        auto sent = send_arguments(socket_path, message);
        if (sent) return {};
        last_error = sent.error();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return unexpected("the running instance did not answer on " + socket_path.string() + ": " + last_error);
}

expected<LocalInstance::Claim, std::string> LocalInstance::claim(const std::filesystem::path& directory,
                                                                 const std::vector<std::string>& arguments,
                                                                 ArgumentsHandler handler) {
    std::error_code ec;
    // The error code is not examined; a directory that couldn't be created shows up as a failure
    // to open the lock file.
    std::filesystem::create_directories(directory, ec);
    const auto lock_path = directory / "revlane.lock";
    const auto socket_path = directory / "revlane.sock";
    int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return unexpected("unable to open " + lock_path.string() + ": " + std::strerror(errno));
    // The kernel drops the lock when the descriptor closes, even after a crash, so a leftover lock
    // file blocks nobody and is never deleted. O_CLOEXEC keeps programs started from here from
    // inheriting the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // The instance owns the descriptor from here on: if listening fails, its destructor closes
        // it and so releases the lock.
        std::unique_ptr<LocalInstance> instance(new LocalInstance(fd, socket_path, std::move(handler)));
        if (auto listening = instance->listen(); !listening) return unexpected(listening.error());
        return Claim{Outcome::Primary, std::move(instance)};
    }
    ::close(fd);
    g_autofree gchar* id = g_uuid_string_random();
    if (auto forwarded = forward_launch(directory, Launch{id, arguments}); !forwarded)
        return unexpected(forwarded.error());
    return Claim{Outcome::Forwarded, nullptr};
}

bool LocalInstance::first_delivery(const std::string& launch_id) {
    if (std::find(m_seen_launches.begin(), m_seen_launches.end(), launch_id) != m_seen_launches.end()) return false;
    m_seen_launches.push_back(launch_id);
    // With 64 identifiers held, a 65th pushes out the oldest, and a repeat of that one would count
    // as new.
    if (m_seen_launches.size() > kRememberedLaunches) m_seen_launches.pop_front();
    return true;
}

expected<void, std::string> LocalInstance::listen() {
    // We hold the lock, so a socket file left here belongs to an instance that is gone.
    ::unlink(m_socket_path.c_str());
    m_service = g_socket_service_new();
    g_autoptr(GSocketAddress) address = g_unix_socket_address_new(m_socket_path.c_str());
    g_autoptr(GError) error = nullptr;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(m_service), address, G_SOCKET_TYPE_STREAM,
                                       G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error))
        return unexpected("unable to listen on " + m_socket_path.string() + ": " + error->message);
    g_signal_connect(m_service, "incoming", G_CALLBACK(&LocalInstance::on_incoming), this);
    g_socket_service_start(m_service);
    return {};
}

gboolean LocalInstance::on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
    auto* instance = static_cast<LocalInstance*>(self);
    auto deliver = [instance](Launch launch) {
        // A launch whose confirmation went astray comes again; it runs once.
        if (!instance->first_delivery(launch.id))
            return log::get(log::lib)->debug("Single Instance -> launch {} was delivered before", launch.id);
        // A copy, so the callable outlives the call even if the handler destroys this instance.
        auto handler = instance->m_handler;
        handler(std::move(launch.arguments));
    };
    // The extra reference keeps the connection open after this signal handler returns; `on_read`
    // releases it.
    read_more(new Incoming{G_SOCKET_CONNECTION(g_object_ref(connection)), std::move(deliver)});
    return TRUE;
}

// The lock is released last. Were it released before the unlink, a new instance could take it and
// bind its socket, and this one would then delete that socket file.
LocalInstance::~LocalInstance() {
    if (m_service) {
        g_socket_service_stop(m_service);
        g_socket_listener_close(G_SOCKET_LISTENER(m_service));
        g_object_unref(m_service);
        ::unlink(m_socket_path.c_str());
    }
    ::close(m_lock_fd);
}

}  // namespace revlane
