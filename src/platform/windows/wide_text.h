// UTF-8 inside the program, UTF-16 at every Win32 call.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// The UTF-16 form of `text`; nothing when it is not valid UTF-8.
std::optional<std::wstring> toWide(std::string_view text);
// The UTF-8 form of `text`; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::wstring_view text);

}  // namespace corvane
