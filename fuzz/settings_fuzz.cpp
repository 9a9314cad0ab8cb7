// The settings file: read at start-up from a file anyone with the user's rights may
// have edited. A file that reads must write back to the same record.
#include "core/settings.hpp"
#include "fuzz_input.hpp"

using namespace revlane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::as_text(data, size);
    auto settings = Settings::parse(text);
    if (settings) {
        const std::string written = settings->to_file_text();
        auto again = Settings::parse(written);
        fuzz::require(again.has_value(), "the written settings file reads back");
        fuzz::require(*again == *settings, "the written settings file reads back unchanged");
    }
    // The same text as the member of an update_setting call.
    if (auto json = parse_json(text)) {
        if (auto change = SettingChanged::decode(*json)) {
            Settings applied;
            change->apply_to(applied);
            auto decoded_again = SettingChanged::decode(change->to_json());
            fuzz::require(decoded_again.has_value(), "a decoded change decodes again from its JSON");
            (void)to_compact(applied.to_json());
        }
    }
    return 0;
}
