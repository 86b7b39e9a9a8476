// Command lines that Windows programs split back into exactly the arguments given.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// `argument` quoted by the rules of CommandLineToArgvW and the C runtime: quotes around an
// argument that is empty or holds a blank, tab, line break or quote; a quote escaped with a
// backslash; backslashes doubled before a quote and before the closing quote.
std::string quoteArgument(std::string_view argument);
// The whole command line: the program always quoted (the first element knows no escapes, so
// a program containing a quote cannot be written), then each argument. Nothing when the
// program or an argument cannot be passed (a quote in the program, a NUL anywhere).
std::optional<std::string> buildCommandLine(std::string_view program, const std::vector<std::string>& arguments);

}  // namespace corvane
