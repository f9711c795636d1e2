#pragma once

#include <string>
#include <string_view>

// Texts handed to the file manager must be valid UTF-8.
namespace Utf8Text {

// The bytes with every invalid UTF-8 sequence replaced by U+FFFD.
std::string Valid(std::string_view bytes);

// A one-line label: valid UTF-8, with control characters (line feeds, tabs ...) replaced by U+FFFD.
std::string Label(std::string_view bytes);

} // namespace Utf8Text
