/*
 * Carries out HTTP requests on one event thread per client, using libcurl's multi interface.
 * perform() checks the headers, packs everything a request needs into a Transfer, queues it and
 * wakes the thread. The thread's loop moves queued transfers into the active map, lets libcurl
 * drive them through the header and body callbacks, and passes each one that ended or ran past its
 * deadline to finish(), which calls the completion. The mutex guards only the queue and the stop
 * flag; the active map belongs to the event thread until that thread has been joined.
 */
#include "revlane/http/http_client.hpp"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "revlane/http/url.hpp"

namespace revlane::http {
namespace {

// Folds ASCII letters only, so the result does not depend on the process locale.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Line ends are trimmed only at the back, because libcurl hands over header lines with their CR LF
// still attached.
std::string_view trim_ows(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// Setting bit 0x20 turns 'A' (0x41) into 'a' (0x61), so one range test covers both cases. Blank,
// colon, CR and LF are not token characters, so a name that passes cannot end its header line
// early.
bool is_token_char(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(char(c)) != std::string_view::npos;
}

// Clients may be created on several threads, while libcurl's global setup should run once, before
// the first handle is made.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using Clock = std::chrono::steady_clock;

// Everything one request needs while it is under way. libcurl holds raw pointers to this object,
// its error buffer, its header list and its body, so it lives on the heap and only the unique_ptr
// to it moves, from perform() to the queue to the active map.
struct Transfer {
    CURL* easy = nullptr;
    bool follows_redirects = false;
    long current_status = 0;  // of the response whose headers are arriving
    // Set by on_header just before it aborts the transfer, and read by finish() to explain the
    // abort; body_too_large and chunk_refused work the same way for on_body.
    std::optional<std::string> refused_redirect;
    Clock::time_point started;
    Deadline deadline;
    std::uint64_t received = 0;
    curl_slist* header_list = nullptr;
    std::optional<std::string> request_body;  // libcurl reads it in place
    Response response;
    Completion done;
    std::size_t max_body_bytes = 0;
    bool body_too_large = false;
    std::function<bool(std::string_view, std::optional<std::uint64_t>)> on_body_chunk;
    bool chunk_refused = false;
    char error_buffer[CURL_ERROR_SIZE] = {};

    // The handle goes first because it still refers to the header list. It must already have been
    // removed from the multi handle.
    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (header_list) curl_slist_free_all(header_list);
    }

    // When the transfer is cut: its base time, plus the time the bytes that arrived
    // earned. What a server announces plays no part: a wrong length earns nothing.
    Clock::time_point due() const {
        constexpr double kMebibyte = 1024.0 * 1024.0;
        // Computed in floating point so that part of a MiB counts too: with a base of 60 s and
        // 1000 ms per MiB, 1.5 MiB received moves the deadline to 61.5 s after the start.
        const auto earned = std::chrono::duration_cast<Clock::duration>(deadline.per_mebibyte *
                                                                        (static_cast<double>(received) / kMebibyte));
        return started + deadline.base + earned;
    }
};

// Sockets that a restart by exec must not hand over to the new program.
curl_socket_t open_socket(void*, curlsocktype, curl_sockaddr* address) {
    // Setting the flag at creation leaves no gap in which another thread could fork and exec with
    // the socket open. A failure returns -1, which libcurl knows as CURL_SOCKET_BAD.
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// Must return the full length to go on; a smaller number makes libcurl end the transfer with a
// write error. Bytes are counted before anything else, so they earn time whether they are streamed
// or stored.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    transfer->received += length;
    if (transfer->on_body_chunk) {
        long status = 0;
        curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
        // Any other status falls through to the buffer below, so the text of an error answer
        // reaches the completion in Response::body and not the chunk handler.
        if (status >= 200 && status < 300) {
            // libcurl reports -1 when the length is unknown, which becomes an empty total.
            curl_off_t announced = -1;
            curl_easy_getinfo(transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
            std::optional<std::uint64_t> total;
            if (announced >= 0) total = static_cast<std::uint64_t>(announced);
            if (!transfer->on_body_chunk(std::string_view(data, length), total)) {
                transfer->chunk_refused = true;
                return 0;
            }
            return length;
        }
    }
    // Tested before appending, so the buffer never exceeds the limit: with a limit of 100 and 90
    // bytes held, a chunk of 10 still fits and one of 11 ends the transfer.
    if (transfer->response.body.size() + length > transfer->max_body_bytes) {
        transfer->body_too_large = true;
        return 0;  // makes libcurl end the transfer with a write error
    }
    transfer->response.body.append(data, length);
    return length;
}

// Where a redirect from the transfer's current address to `location` leads, as
// "scheme://host", when it may be followed: an https address, or plain http on this
// machine (the tests' local servers). Anything else is refused (its "scheme://host" is
// the error), so that no redirect carries a request, or its answer, in the clear.
expected<void, std::string> check_redirect(CURL* easy, std::string_view location) {
    char* current = nullptr;
    // The effective URL is that of the latest hop, so in a chain of redirects a relative Location
    // is resolved against the address that sent it.
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &current);
    auto target = current ? resolve_location(current, location) : std::nullopt;
    if (!target) return unexpected(std::string("an address that cannot be read"));
    if (target->scheme == "https" || (target->scheme == "http" && is_loopback_host(target->host))) return {};
    return unexpected(target->scheme + "://" + target->host);
}

// libcurl calls this once for each header line, including status lines and the blank line that
// ends a block.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    std::string_view line(data, length);
    // A status line starts a new response (after "100 Continue" or a redirect):
    // only the headers of the final one count.
    if (line.starts_with("HTTP/")) {
        transfer->response.headers.clear();
        // "HTTP/1.1 302 Found", "HTTP/2 302"
        transfer->current_status = 0;
        // In "HTTP/1.1 302 Found" the text after the first blank is "302 Found", and its first
        // three characters give 302. If there is no number the status stays 0, which is outside
        // the redirect range tested below.
        if (auto space = line.find(' '); space != std::string_view::npos) {
            auto code = trim_ows(line.substr(space + 1)).substr(0, 3);
            std::from_chars(code.data(), code.data() + code.size(), transfer->current_status);
        }
        return length;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return length;
    const auto name = line.substr(0, colon);
    const auto value = trim_ows(line.substr(colon + 1));
    // Checked as the address arrives, before libcurl can follow it.
    if (transfer->follows_redirects && transfer->current_status >= 300 && transfer->current_status < 400 &&
        iequals(name, "location")) {
        // The reason is kept in the transfer because libcurl itself will report no more than a
        // write error.
        if (auto allowed = check_redirect(transfer->easy, value); !allowed) {
            transfer->refused_redirect = allowed.error();
            return 0;  // makes libcurl end the transfer with a write error
        }
    }
    transfer->response.headers.emplace_back(std::string(name), std::string(value));
    return length;
}

}  // namespace

std::optional<std::string_view> Response::header(std::string_view name) const {
    // The returned view points into this response and is valid only as long as its headers are
    // unchanged.
    for (const auto& [key, value] : headers)
        if (iequals(key, name)) return std::string_view(value);
    return std::nullopt;
}

std::string Request::describe() const {
    std::string text = (method == Method::Post ? "POST " : "GET ") + url;
    // Masking goes by the header's own flag and not by its name, so whoever builds the request has
    // to set it. The body is left out.
    for (const auto& header : headers)
        text += "\n" + header.name + ": " + (header.sensitive ? std::string("<sensitive>") : header.value);
    return text;
}

std::string percent_encode(std::string_view text) {
    // The handle argument is ignored by the libcurl we build against.
    char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    if (!escaped) return {};
    std::string out(escaped);
    curl_free(escaped);
    return out;
}

bool is_valid_header_value(std::string_view value) {
    // With unsigned bytes, values from 0x80 up pass; as signed chars they would be negative and be
    // refused as control bytes.
    for (unsigned char c : value)
        if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
    return true;
}

// State shared between the callers and the event thread. The mutex covers queued and stopping;
// active is used without it, by the event thread and, once that is joined, by the destructor.
struct Client::Impl {
    ClientOptions options;
    CURLM* multi = nullptr;
    std::mutex mutex;
    std::vector<std::unique_ptr<Transfer>> queued;
    bool stopping = false;
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> active;
    // Counts queued and active transfers alike: raised when a request is queued and lowered just
    // before its completion is called.
    std::atomic<std::size_t> in_flight{0};
    std::thread thread;

    void run();
    void finish(CURL* easy, CURLcode code, std::optional<std::string> error = std::nullopt);
    // Ends every transfer past its deadline; returns how long until the next one falls due.
    std::optional<Clock::duration> cut_overdue();
};

std::optional<Clock::duration> Client::Impl::cut_overdue() {
    const auto now = Clock::now();
    std::optional<Clock::duration> next;
    // Collected first and ended afterwards, because finish() removes entries from the map being
    // walked.
    std::vector<CURL*> overdue;
    for (const auto& [easy, transfer] : active) {
        const auto left = transfer->due() - now;
        if (left <= Clock::duration::zero())
            overdue.push_back(easy);
        else if (!next || left < *next)
            next = left;
    }
    for (CURL* easy : overdue) {
        // This reference dies inside finish(); the message that uses it is complete by then, since
        // arguments are evaluated before the call.
        const auto& transfer = *active.at(easy);
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - transfer.started);
        // Worded as libcurl words its own timeout.
        finish(easy, CURLE_OPERATION_TIMEDOUT,
               "Timeout was reached: Operation timed out after " + std::to_string(elapsed.count()) +
                   " milliseconds with " + std::to_string(transfer.received) + " bytes received");
    }
    return next;
}

void Client::Impl::run() {
    while (true) {
        std::vector<std::unique_ptr<Transfer>> incoming;
        {
            std::lock_guard lock(mutex);
            // Leaves queued and active transfers where they are; the destructor releases them
            // without calling their completions.
            if (stopping) return;
            // Taking the whole queue in one swap keeps the lock short and lets completions run
            // without it, so a completion may itself call perform().
            incoming.swap(queued);
        }
        for (auto& transfer : incoming) {
            CURL* easy = transfer->easy;
            if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
                // The completion is taken out before the transfer is destroyed, so that it can
                // still be called afterwards.
                auto done = std::move(transfer->done);
                transfer.reset();
                --in_flight;
                done(unexpected(std::string("failed to start the request")));
                continue;
            }
            active.emplace(easy, std::move(transfer));
        }
        int running = 0;
        // on_header and on_body run inside this call, on this thread.
        curl_multi_perform(multi, &running);
        int left = 0;
        // The message's fields are read before finish() removes the handle, as libcurl no longer
        // guarantees the message after that.
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE) finish(message->easy_handle, message->data.result);
        }
        const auto next_due = cut_overdue();
        // Idle, the thread sleeps until a request or the stop wakes it: a tray app that
        // waits all day must not be woken every second for nothing.
        int wait_ms = active.empty() ? std::numeric_limits<int>::max() : 1000;
        if (next_due) {
            // Rounded up because 0.4 ms cut down to 0 would make the loop spin until the deadline.
            // With a transfer active the result lies between 1 and 1000: 250.3 ms left waits 251
            // ms, and 5 s left waits 1000 ms.
            const auto until = std::chrono::ceil<std::chrono::milliseconds>(*next_due).count();
            wait_ms = static_cast<int>(std::clamp<std::int64_t>(until, 1, wait_ms));
        }
        // A wakeup sent before this call makes it return at once, so a request queued since the
        // swap above is not left waiting.
        curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr);
    }
}

void Client::Impl::finish(CURL* easy, CURLcode code, std::optional<std::string> error) {
    // libcurl wants the handle out of the multi handle before it is cleaned up, which happens when
    // the transfer is destroyed below.
    curl_multi_remove_handle(multi, easy);
    auto node = active.extract(easy);
    // A handle that is no longer in the map has had its completion, so nothing is called or
    // counted twice.
    if (node.empty()) return;
    std::unique_ptr<Transfer> transfer = std::move(node.mapped());
    --in_flight;
    auto done = std::move(transfer->done);
    expected<Response, std::string> result = unexpected(std::string());
    // The order of the cases matters: a deadline brings its own text, and the reasons recorded by
    // the callbacks come before libcurl's general message, which would only speak of a failed
    // write.
    if (error) {
        result = unexpected(std::move(*error));
    } else if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        transfer->response.status = status;
        result = std::move(transfer->response);
    } else if (transfer->refused_redirect) {
        result = unexpected("refused a redirect to " + *transfer->refused_redirect +
                            ": only https addresses are followed");
    } else if (transfer->chunk_refused) {
        result = unexpected(std::string("the body was refused while it arrived"));
    } else if (transfer->body_too_large) {
        result = unexpected("response body exceeds " + std::to_string(transfer->max_body_bytes) + " bytes");
    } else {
        std::string text = curl_easy_strerror(code);
        // The view points into the transfer, so its text is copied into the result before the
        // transfer is destroyed.
        std::string_view detail(transfer->error_buffer);
        detail = trim_ows(detail);
        if (!detail.empty()) text += ": " + std::string(detail);
        result = unexpected(std::move(text));
    }
    // Destroying the transfer first also releases its on_body_chunk and whatever that captured,
    // before the completion learns that the request is over.
    transfer.reset();
    try {
        done(std::move(result));
    } catch (...) {
        // A completion that throws must not end the thread that drives every transfer.
    }
}

Client::Client(ClientOptions options) : m_impl(std::make_unique<Impl>()) {
    global_init();
    m_impl->options = options;
    m_impl->multi = curl_multi_init();
    // Started last, because the thread reads the options and the multi handle at once. It captures
    // the Impl, whose address is fixed.
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->run(); });
}

// Belongs on a thread other than the event thread, since only there does stop() join; after the
// join the maps can be touched without the lock. Active handles are taken out of the multi handle,
// then freed, and the multi handle goes last, in the order libcurl asks for.
Client::~Client() {
    stop();
    for (auto& [easy, transfer] : m_impl->active) curl_multi_remove_handle(m_impl->multi, easy);
    m_impl->active.clear();
    m_impl->queued.clear();
    curl_multi_cleanup(m_impl->multi);
}

void Client::stop() {
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopping = true;
    }
    // Needed because an idle thread sleeps with practically no time limit and would not look at
    // the flag.
    curl_multi_wakeup(m_impl->multi);
    // Calling stop() again is harmless, as a joined thread is no longer joinable. On the event
    // thread the join is left out, because a thread cannot wait for itself.
    if (m_impl->thread.joinable() && m_impl->thread.get_id() != std::this_thread::get_id()) m_impl->thread.join();
}

std::size_t Client::in_flight() const { return m_impl->in_flight.load(); }

// Each early return calls the completion directly on the calling thread; once the request is
// queued, it runs on the event thread.
void Client::perform(Request request, Completion done) {
    for (const auto& header : request.headers) {
        bool name_ok = !header.name.empty();
        for (unsigned char c : header.name) name_ok = name_ok && is_token_char(c);
        // The value itself is never part of the text: it may be a credential.
        if (!name_ok) return done(unexpected("invalid header name `" + header.name + "`"));
        if (!is_valid_header_value(header.value))
            return done(unexpected("invalid value for header `" + header.name + "`"));
    }

    auto transfer = std::make_unique<Transfer>();
    transfer->easy = curl_easy_init();
    if (!transfer->easy) return done(unexpected(std::string("failed to create a request")));
    transfer->max_body_bytes = m_impl->options.max_body_bytes;
    transfer->request_body = std::move(request.body);
    // From here on the completion belongs to the transfer, and the refusal at the end has to take
    // it back out.
    transfer->done = std::move(done);
    transfer->on_body_chunk = std::move(request.on_body_chunk);
    transfer->deadline = request.deadline.value_or(m_impl->options.deadline);
    transfer->follows_redirects = m_impl->options.follow_redirects;
    // Set before queueing, so time spent waiting in the queue counts against the deadline.
    transfer->started = Clock::now();

    CURL* easy = transfer->easy;
    const long stall = static_cast<long>(m_impl->options.stall_timeout.count());
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    // Keeps libcurl from using signals for its timeouts, which does not work in a program with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Plain http stays allowed for the redirects to this machine that on_header lets through.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, m_impl->options.follow_redirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, stall);
    // Together with the next option: a transfer averaging less than 1 byte per second for the
    // whole stall time is given up.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, stall);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, open_socket);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error_buffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    if (request.fresh_connection) {
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    }

    for (const auto& header : request.headers) {
        const std::string line = header.name + ": " + header.value;
        // libcurl's list copies the line, so the temporary string may go.
        transfer->header_list = curl_slist_append(transfer->header_list, line.c_str());
    }
    // No "Expect: 100-continue" round trip before larger bodies.
    transfer->header_list = curl_slist_append(transfer->header_list, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->header_list);

    if (request.method == Method::Post) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // A POST without a body gets an empty one, since libcurl would otherwise try to read the
        // data through its read callback. The string must be the one inside the transfer because
        // libcurl does not copy it.
        const std::string& body = transfer->request_body ? *transfer->request_body : (transfer->request_body = "").value();
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
        // An explicit size lets the body contain NUL bytes, where libcurl would otherwise stop
        // measuring.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }

    {
        // The flag is tested under the same lock that stop() sets it with, so a request is either
        // queued before the stop or refused below.
        std::lock_guard lock(m_impl->mutex);
        if (!m_impl->stopping) {
            ++m_impl->in_flight;
            m_impl->queued.push_back(std::move(transfer));
        }
    }
    // Still set only when the request was not queued, as moving it away leaves a null pointer. The
    // refusal runs outside the lock, so the completion may call the client again.
    if (transfer) {
        auto refused = std::move(transfer->done);
        transfer.reset();
        return refused(unexpected(std::string("the HTTP client has stopped")));
    }
    curl_multi_wakeup(m_impl->multi);
}

}  // namespace revlane::http
