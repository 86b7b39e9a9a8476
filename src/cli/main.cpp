// The process entry: reads the command and its options, sets up the event writer, runs the
// command and turns its result into the exit status (0, 1, or 2 for a malformed command line).
#include <cstdio>

#include "cli/commands.h"
#include "cli/options.h"
#include "core/events.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace corvane {
namespace {

// "2006/01/02 15:04:05 " in local time, the prefix of messages written before events can be.
std::string localStamp() {
  CivilTime c = nowLocal().civil();
  char text[32];
  std::snprintf(text, sizeof text, "%04lld/%02d/%02d %02d:%02d:%02d ", static_cast<long long>(c.year), c.month,
                c.day, c.hour, c.minute, c.second);
  return text;
}

const Command* findCommand(const std::string& name) {
  for (const Command& command : commands()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

int run(const std::vector<std::string>& args) {
  std::string name = args.size() < 2 ? "gui" : args[1];
  std::vector<std::string> rest;
  if (args.size() > 2) rest.assign(args.begin() + 2, args.end());
  ParsedOptions parsed = parseOptions(name, rest);
  if (parsed.outcome != ParsedOptions::Outcome::ok) {
    writeStderr(parsed.text);
    return parsed.outcome == ParsedOptions::Outcome::help ? 0 : 2;
  }
  const Options& options = parsed.options;
  if (!options.log.empty()) {
    auto log = hostFileSystem().openAppend(options.log, 0600);
    if (!log) {
      writeStderr(localStamp() + log.error().message() + "\n");
      return 1;
    }
    setEventLog(std::move(*log));
  }
  const Command* command = findCommand(name);
  Status result = command ? command->run(options) : Status(fail("unknown command"));
  if (!result) {
    event("error", "", result.error());
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  corvane::prepareConsole();
  int status = corvane::run(corvane::programArguments(argc, argv));
  corvane::setEventLog(nullptr);
  return status;
}
