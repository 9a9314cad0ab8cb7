#pragma once
// An asynchronous HTTP client. Requests are handed to one event thread that drives
// libcurl's multi interface; completions are delivered on that thread, so they must
// be short (decode, reply) and never block.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "revlane/base/expected.hpp"

namespace revlane::http {

struct Header {
    std::string name;
    std::string value;
    // Credentials: never written to a log by this client.
    bool sensitive = false;
};

enum class Method { Get, Post };

// How long a whole request may take, from the moment it is handed over to its last
// byte. A response that keeps trickling in is cut at its deadline, however steadily
// it moves.
struct Deadline {
    std::chrono::milliseconds base{std::chrono::seconds(60)};
    // More time for each MiB that has arrived: a transfer that keeps up at least one
    // MiB per this long on average is never cut, however large, while a trickle is.
    std::chrono::milliseconds per_mebibyte{0};
};

struct Request {
    Method method = Method::Get;
    std::string url;
    std::vector<Header> headers;
    std::optional<std::string> body;
    // Neither reuse a pooled connection nor leave this one in the pool, as a client
    // made for this one request would.
    bool fresh_connection = false;
    // When set, a success (2xx) body is handed over chunk by chunk as it arrives,
    // with the length the server announced if any, instead of being kept in
    // Response::body; returning false ends the transfer with an error. Runs on the
    // event thread. Such a body is not bound by ClientOptions::max_body_bytes.
    std::function<bool(std::string_view chunk, std::optional<std::uint64_t> total)> on_body_chunk;
    // Unset: the client's ClientOptions::deadline.
    std::optional<Deadline> deadline;

    // The method, address and headers for diagnostics, with the values of sensitive
    // headers replaced by "<sensitive>". The only form in which a request may be logged.
    std::string describe() const;
};

struct Response {
    long status = 0;
    // Header lines of the final response in the order received; names as sent.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (compared without regard to case).
    std::optional<std::string_view> header(std::string_view name) const;
};

using Completion = std::function<void(expected<Response, std::string>)>;

struct ClientOptions {
    // A connection that makes no progress (while connecting, or no byte moving for
    // this long during the transfer) is abandoned. A slow but moving transfer is not.
    std::chrono::seconds stall_timeout{60};
    // No request lasts longer than its deadline, moving or not.
    Deadline deadline;
    // A larger body ends the transfer with an error instead of growing without end.
    std::size_t max_body_bytes = 64u * 1024u * 1024u;
    // A client that follows none hands a redirect back as the response.
    bool follow_redirects = true;
};

// True when `value` can be sent as a header value: no CR, LF, NUL or other control
// byte besides tab.
bool is_valid_header_value(std::string_view value);

// Percent-encodes every byte but the unreserved ones (letters, digits, "-._~"), so the
// text stands as one path segment.
std::string percent_encode(std::string_view text);

class Client {
public:
    explicit Client(ClientOptions options = {});
    ~Client();  // stops, as stop() does

    // Ends the event thread; transfers still in flight are dropped unanswered, and a
    // request made afterwards fails at once. Called from the event thread itself it
    // only asks the thread to end.
    void stop();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Queues the request and returns at once. `done` runs exactly once, on the event
    // thread (or, for a request that cannot be built, on the calling thread).
    void perform(Request request, Completion done);

    // Number of transfers currently in flight, for tests and benchmarks.
    std::size_t in_flight() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace revlane::http
