#pragma once
// The headless host: the app's state, start-up and commands behind a JSON-lines
// protocol on standard input and output, with windows kept as in-memory records.
#include <iosfwd>

namespace revlane::headless {

// Serves lines from `in` until end of input and every call in flight has answered.
int run(std::istream& in, std::ostream& out);

}  // namespace revlane::headless
