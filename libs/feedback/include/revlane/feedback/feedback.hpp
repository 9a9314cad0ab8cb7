#pragma once
// Sends a user's feedback to the feedback service as one JSON POST.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

#include "revlane/base/decode.hpp"
#include "revlane/base/expected.hpp"
#include "revlane/base/json.hpp"

namespace revlane::feedback {

enum class FeedbackKind { Bug, FeatureRequest, Other };

struct NewFeedback {
    std::string email;  // may be empty: it is still sent
    FeedbackKind kind = FeedbackKind::Other;
    std::string body;

    static expected<NewFeedback, std::string> decode(const Json& value);
    Json to_json() const;  // keys email, kind, body in this order
};

// Why a submission failed: a text (transport failure, or an error body that is not
// JSON), or the service's own JSON error value, unchanged.
struct FeedbackError {
    std::variant<std::string, Json> value;
};

using FeedbackResult = expected<void, FeedbackError>;

}  // namespace revlane::feedback

namespace revlane::http {
class Client;
}

namespace revlane::feedback {

// The feedback sender. It shares nothing with the GitHub client: its own event
// thread (started on the first submission) and no connection kept between calls.
class FeedbackClient {
public:
    FeedbackClient();
    ~FeedbackClient();  // stops its event thread; a submission still in flight gets no answer
    FeedbackClient(const FeedbackClient&) = delete;
    FeedbackClient& operator=(const FeedbackClient&) = delete;

    // POSTs `feedback` to `{service_url}/api/feedback` on a connection of its own, as
    // a client made for that one request would. `done` runs once, on the event thread.
    void submit(const std::string& service_url, const NewFeedback& feedback, std::function<void(FeedbackResult)> done);
    // Stops the event thread: no completion runs after this returns.
    void shutdown();

private:
    std::mutex m_mutex;
    bool m_stopped = false;
    std::unique_ptr<http::Client> m_http;
};

}  // namespace revlane::feedback
