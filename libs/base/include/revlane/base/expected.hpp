#pragma once
// One result type for the whole project: tl::expected has the monadic operations
// (and_then, transform, or_else) that g++ 12's std::expected lacks.
#include <tl/expected.hpp>

namespace revlane {
using tl::expected;
using tl::unexpected;
}  // namespace revlane
