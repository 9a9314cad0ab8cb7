#pragma once
// Small helpers shared by the fuzz targets.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace revlane::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Splits the input at each "\n--\n": the targets that read several texts take them
// from one input this way, and seeds stay readable.
inline std::vector<std::string_view> sections(std::string_view text) {
    std::vector<std::string_view> out;
    constexpr std::string_view kSeparator = "\n--\n";
    while (true) {
        const auto at = text.find(kSeparator);
        out.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return out;
        text.remove_prefix(at + kSeparator.size());
    }
}

// A broken invariant is a finding: abort so the fuzzer keeps the input.
inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

}  // namespace revlane::fuzz
