#pragma once
// KDE Plasma's shortcut service (kglobalaccel) keeps each key as a Qt key code: the
// modifiers' bits or-ed with the key's code.
#include <optional>

#include "window/shortcut.hpp"

namespace revlane {

// The combination as kglobalaccel stores it ("cmd+G" is Meta|Key_G); none for a key
// that has no Qt code.
std::optional<int> qt_key_code(const Shortcut& shortcut);

}  // namespace revlane
