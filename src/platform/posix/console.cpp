// Standard streams, arguments and environment on POSIX, where all of them are bytes already.
#include "platform/console.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/posix/fd_file.h"

namespace corvane {

bool writeStderr(std::string_view text) {
  return writeAll(STDERR_FILENO, std::as_bytes(std::span(text.data(), text.size()))) == 0;
}

bool writeStdout(std::string_view text) {
  return writeAll(STDOUT_FILENO, std::as_bytes(std::span(text.data(), text.size()))) == 0;
}

std::vector<std::string> programArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

std::string environmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value == nullptr ? std::string() : std::string(value);
}

void prepareConsole() {}

}  // namespace corvane
