#pragma once
// What a page asks of the shell, decoded from the bridge's JSON text. Every member is
// read through the checked decoder: a message of the wrong shape becomes an error
// text for the page's reply, never an exception inside WebKit's callback.
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "revlane/base/expected.hpp"
#include "revlane/base/json.hpp"

namespace revlane {

// A call of a named backend operation from a page; the shell fills in who called.
struct PageCall {
    std::string name;
    Json args = Json::object();
    std::string window;    // label of the calling window
    std::string page_url;  // the calling page
};

// Receives the reply as compact JSON text, from whichever thread finished the call.
using PageReply = std::function<void(bool ok, std::string json)>;

struct PageOpenUrl {
    std::string url;
};
struct PageHideWindow {};

using PageMessage = std::variant<PageCall, PageOpenUrl, PageHideWindow>;

// Decodes one bridge message; the error is the reply text for the page.
expected<PageMessage, std::string> decode_page_message(const std::string& text);

}  // namespace revlane
