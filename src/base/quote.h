// Double-quoted text in the style of Go's %q: printable runes stay as they are, the usual
// escapes (\a \b \f \n \r \t \v \\ \"), \xHH for an invalid byte and for the other ASCII control
// characters, and \uHHHH or \UHHHHHHHH for other unprintable runes.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

std::string quote(std::string_view text);

}  // namespace corvane
