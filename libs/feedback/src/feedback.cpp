/*
 * Turns feedback into JSON and back, and posts it over an HTTP client created by the first
 * submission. The mutex guards only that client's pointer and the stopped flag; sending and
 * stopping happen outside it. The completion sorts each answer into success, a text or the
 * service's JSON error.
 */
#include "revlane/feedback/feedback.hpp"

#include <memory>

#include "revlane/http/http_client.hpp"

namespace revlane::feedback {
namespace {

// These names must match the ones decode accepts.
std::string_view kind_name(FeedbackKind kind) {
    switch (kind) {
        case FeedbackKind::Bug: return "bug";
        case FeedbackKind::FeatureRequest: return "feature_request";
        case FeedbackKind::Other: break;
    }
    return "other";
}

}  // namespace

// The first bad member in the order email, kind, body gives the error; all three must be present,
// though email may be empty.
expected<NewFeedback, std::string> NewFeedback::decode(const Json& value) {
    auto email = decode_member<std::string>(value, "email");
    if (!email) return unexpected(email.error());
    auto kind = decode_member<std::string>(value, "kind");
    if (!kind) return unexpected(kind.error());
    auto body = decode_member<std::string>(value, "body");
    if (!body) return unexpected(body.error());
    NewFeedback feedback{std::move(*email), FeedbackKind::Other, std::move(*body)};
    if (*kind == "bug")
        feedback.kind = FeedbackKind::Bug;
    else if (*kind == "feature_request")
        feedback.kind = FeedbackKind::FeatureRequest;
    else if (*kind != "other")
        return unexpected("unknown variant `" + *kind + "`, expected one of `bug`, `feature_request`, `other`");
    return feedback;
}

Json NewFeedback::to_json() const {
    Json out = Json::object();
    out["email"] = email;
    out["kind"] = kind_name(kind);
    out["body"] = body;
    return out;
}

// Defined here because deleting m_http needs the complete http::Client, which the header only
// declares.
FeedbackClient::FeedbackClient() = default;
FeedbackClient::~FeedbackClient() = default;

void FeedbackClient::shutdown() {
    http::Client* transport = nullptr;
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock, so a submit that comes later cannot create a client that nobody
        // stops.
        m_stopped = true;
        transport = m_http.get();
    }
    // Outside the lock: a completion still running may submit again.
    if (transport) transport->stop();
}

void FeedbackClient::submit(const std::string& service_url, const NewFeedback& feedback,
                            std::function<void(FeedbackResult)> done) {
    http::Client* transport = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (!m_http && !m_stopped) m_http = std::make_unique<http::Client>();
        transport = m_http.get();
    }
    if (!transport) return done(unexpected(FeedbackError{std::string("the HTTP client has stopped")}));
    std::string base = service_url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    http::Request request;
    request.method = http::Method::Post;
    request.url = base + "/api/feedback";
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = to_compact(feedback.to_json());
    request.fresh_connection = true;
    // Captures only `done`, so service_url and feedback need not outlive the call to submit.
    transport->perform(std::move(request), [done = std::move(done)](expected<http::Response, std::string> response) {
        if (!response) return done(unexpected(FeedbackError{std::move(response.error())}));
        if (response->status >= 200 && response->status <= 299) return done({});
        // The status is not passed on: a 400 whose body is the JSON string "slow down" gives that
        // JSON value, while an HTML page gives the parser's error text.
        auto body = parse_json(response->body);
        if (!body) return done(unexpected(FeedbackError{std::move(body.error())}));
        done(unexpected(FeedbackError{std::move(*body)}));
    });
}

}  // namespace revlane::feedback
