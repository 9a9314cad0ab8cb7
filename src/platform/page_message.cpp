/*
 * Decodes a page's JSON message into one of the PageMessage alternatives, chosen by its "kind"
 * member. A bad shape, a missing member or an unknown kind returns error text instead.
 */
#include "platform/page_message.hpp"

#include "revlane/base/decode.hpp"

namespace revlane {
namespace {

std::string invalid(std::string_view member, const std::string& why) {
    return "invalid bridge message: `" + std::string(member) + "`: " + why;
}

}  // namespace

expected<PageMessage, std::string> decode_page_message(const std::string& text) {
    auto message = parse_json(text);
    if (!message || !message->is_object()) return unexpected(std::string("invalid bridge message"));
    auto kind = decode_member<std::string>(*message, "kind");
    if (!kind) return unexpected(invalid("kind", kind.error()));

    if (*kind == "invoke") {
        auto name = decode_member<std::string>(*message, "name");
        if (!name) return unexpected(invalid("name", name.error()));
        PageCall call;
        call.name = std::move(*name);
        // "args" is optional and taken unchecked, whatever its JSON type; without it the call
        // keeps its default empty object. The window and page URL are left empty here for the
        // shell to fill in.
        if (auto args = message->find("args"); args != message->end()) call.args = *args;
        return call;
    }
    if (*kind == "open_url") {
        auto url = decode_member<std::string>(*message, "url");
        if (!url) return unexpected(invalid("url", url.error()));
        return PageOpenUrl{std::move(*url)};
    }
    if (*kind == "hide_window") return PageHideWindow{};
    return unexpected("unknown bridge message `" + *kind + "`");
}

}  // namespace revlane
