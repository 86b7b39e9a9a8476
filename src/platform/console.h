// The process's standard streams and arguments, as UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Writes all of `text` in one call; false when it could not.
bool writeStderr(std::string_view text);
bool writeStdout(std::string_view text);
// The program arguments as UTF-8 (on Windows taken from the wide command line), own name first.
std::vector<std::string> programArguments(int argc, char** argv);
// An environment variable, empty when unset.
std::string environmentVariable(const std::string& name);
// Sets up the console for UTF-8 output where that takes a step.
void prepareConsole();

}  // namespace corvane
