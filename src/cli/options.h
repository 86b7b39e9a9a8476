// The command-line options and their parser: the name after one or two dashes, the value as
// the next argument or after "="; parsing stops at the first argument that is not an option.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

struct Options {
  std::string config = "config.json";
  std::string job;
  std::string snapshot;
  std::string target;
  std::string log;
  int64_t port = 8787;
  std::string at = "01:00";
};

struct ParsedOptions {
  enum class Outcome { ok, help, malformed };
  Outcome outcome = Outcome::ok;
  Options options;
  // For help: the usage text; when malformed: the parser's message, a line break, the usage.
  std::string text;
};

// Parses the arguments that follow `command`.
ParsedOptions parseOptions(const std::string& command, const std::vector<std::string>& arguments);

}  // namespace corvane
