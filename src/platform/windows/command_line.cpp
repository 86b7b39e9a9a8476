/*
 * Builds a Windows command line from a program and arguments. quoteArgument escapes one argument
 * so that a split by CommandLineToArgvW rules gives it back unchanged. buildCommandLine refuses
 * input that cannot survive that split, then quotes the program and joins the arguments with
 * single blanks.
 */
#include "platform/windows/command_line.h"

namespace corvane {

std::string quoteArgument(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(argument);
  }
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes stay literal before other characters; before a quote, n of them become 2n+1,
    // e.g. two then a quote give five.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    quoted += c;
    backslashes = 0;
  }
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

std::optional<std::string> buildCommandLine(std::string_view program, const std::vector<std::string>& arguments) {
  if (program.find_first_of(std::string_view("\"\0", 2)) != std::string_view::npos) return std::nullopt;
  std::string line(1, '"');
  line += program;
  line += '"';
  for (const std::string& argument : arguments) {
    if (argument.find('\0') != std::string::npos) return std::nullopt;
    line += ' ';
    line += quoteArgument(argument);
  }
  return line;
}

}  // namespace corvane
