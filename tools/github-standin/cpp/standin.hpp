#pragma once
// Starts the local GitHub stand-in for a test or benchmark and talks to its control
// API. The server runs as a child process and is stopped, by its process id, when
// this object goes away.
#include <sys/types.h>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "revlane/base/json.hpp"

namespace revlane::testing {

class Standin {
public:
    // Starts the server and waits for its port; throws std::runtime_error on failure.
    Standin();
    ~Standin();
    Standin(const Standin&) = delete;
    Standin& operator=(const Standin&) = delete;

    int port() const { return m_port; }
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    std::string graphql_url() const { return base_url() + "/graphql"; }
    std::string rest_url() const { return base_url() + "/"; }
    // The variables that point the program's GitHub client here.
    std::map<std::string, std::string> github_environment() const {
        return {{"REVLANE_GRAPHQL_URL", graphql_url()}, {"REVLANE_REST_URL", rest_url()}};
    }

    // Queues a scripted answer (an object, or an array of them).
    void script(const Json& answer);
    // Every request received, oldest first, with method, path, headers and body.
    Json requests();
    // How many GraphQL requests of this operation came.
    std::size_t requests_for(std::string_view operation);
    // {"connections": N, "requests": N, "scripts_pending": N}
    Json stats();
    void reset();
    // Serves the files of `directory` under releases_url().
    void serve_releases(const std::string& directory);
    std::string releases_url() const { return base_url() + "/releases/"; }
    // The OAuth application ("client_id", "client_secret"), the "authorizations" asked
    // for and the tokens "issued".
    Json oauth();

private:
    Json control(std::string_view method, std::string_view action, const std::string& body = {});

    pid_t m_pid = -1;
    int m_port = 0;
};

}  // namespace revlane::testing
