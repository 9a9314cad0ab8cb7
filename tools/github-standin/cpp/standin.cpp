/*
 * Runs a Python server as a child process and drives it over HTTP on the loopback address. The
 * constructor forks the server and reads the port it prints on a pipe; base_url() and the requests
 * built on it depend on that port. The control methods go through control(), which makes one
 * blocking request with a new curl handle and parses the JSON answer. The destructor asks the
 * server to end, then forces it.
 */
#include "standin.hpp"

#include <curl/curl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace revlane::testing {
namespace {

// libcurl may deliver one response in several pieces, so each is appended. Returning any other
// count than the bytes received would abort the transfer.
std::size_t append(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

}  // namespace

Standin::Standin() {
    // Requests to the stand-in never go through a proxy the environment may name.
    for (const char* variable : {"no_proxy", "NO_PROXY"}) {
        const char* current = std::getenv(variable);
        std::string value = current && *current ? std::string(current) + ",127.0.0.1" : "127.0.0.1";
        ::setenv(variable, value.c_str(), 1);
    }
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    m_pid = ::fork();
    if (m_pid < 0) throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        // A test process that dies without cleaning up takes the server with it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(out[1], STDOUT_FILENO);
        // Nothing else of the test's goes with it: a server outliving a test process
        // that holds one of its pipes (a death test's status pipe) would keep the
        // reader waiting for the end of it.
        ::close_range(3, ~0U, 0);
        // Debian's interpreter: the one first on PATH may be another build.
        ::execl("/usr/bin/python3", "python3", REVLANE_STANDIN_SCRIPT, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The port line may arrive in pieces. Polling for 100 ms at a time lets the deadline be
    // checked while the server is silent, and a child that exits early ends the loop through end
    // of file.
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd fd{out[0], POLLIN, 0};
        if (::poll(&fd, 1, 100) <= 0) continue;
        char buffer[64];
        auto n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    // stoi stops at the newline, so "8123\n" gives 8123. Empty or non-numeric output throws and
    // becomes port 0, which takes the failure path below.
    try {
        m_port = std::stoi(line);
    } catch (...) {
        m_port = 0;
    }
    // The destructor does not run when a constructor throws, so the child is killed and reaped
    // here.
    if (m_port <= 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        throw std::runtime_error("the stand-in did not report its port");
    }
}

Standin::~Standin() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    // Fifty tries 20 ms apart give the server about a second to end by itself before SIGKILL.
    for (int i = 0; i < 50; ++i) {
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
}

Json Standin::control(std::string_view method, std::string_view action, const std::string& body) {
    CURL* easy = curl_easy_init();
    if (!easy) throw std::runtime_error("curl_easy_init failed");
    const std::string url = base_url() + "/__standin/" + std::string(action);
    std::string response;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, 10L);
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    if (method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // libcurl keeps only the pointer, so `body` must stay alive until the transfer is done.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    CURLcode code = curl_easy_perform(easy);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    // Only a failed transfer throws here; an HTTP error status with a JSON body is returned like
    // any other answer.
    if (code != CURLE_OK) throw std::runtime_error(std::string("stand-in control: ") + curl_easy_strerror(code));
    auto parsed = parse_json(response);
    if (!parsed) throw std::runtime_error("stand-in control answered " + response);
    return *parsed;
}

void Standin::script(const Json& answer) { control("POST", "script", answer.dump()); }
Json Standin::requests() { return control("GET", "requests"); }
std::size_t Standin::requests_for(std::string_view operation) {
    std::size_t count = 0;
    for (const auto& request : requests())
        if (request.value("operationName", "") == operation) ++count;
    return count;
}

Json Standin::stats() { return control("GET", "stats"); }
void Standin::reset() { control("POST", "reset", "{}"); }
Json Standin::oauth() { return control("GET", "oauth"); }

void Standin::serve_releases(const std::string& directory) {
    control("POST", "releases", to_compact(Json{{"directory", directory}}));
}

}  // namespace revlane::testing
