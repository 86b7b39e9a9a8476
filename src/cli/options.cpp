/*
 * Parses command-line flags against a fixed, name-ordered table of option specs, and builds the
 * usage text from the same table. Each OptionSpec pairs a name, type and help line with two
 * functions. One renders the default from a default-constructed Options. The other writes the
 * parsed text into the Options being built. parseOptions reads the arguments left to right and
 * finds each flag with findSpec. It takes the value after "=" or from the next argument. It
 * returns the filled Options, the help text, or a malformed outcome with the message followed by
 * the usage.
 */
#include "cli/options.h"

#include <charconv>
#include <functional>
#include <optional>

#include "base/quote.h"

namespace corvane {
namespace {

struct OptionSpec {
  const char* name;
  const char* type;  // "string" or "int", as the usage text shows it
  const char* help;
  std::function<std::string(const Options&)> defaultText;  // quoted for texts; empty = none
  std::function<bool(Options&, const std::string&)> set;
};

// Renders a string field's default through quote, or as nothing when the field is empty, so empty
// defaults print no "(default ...)" clause.
std::function<std::string(const Options&)> textDefault(std::string Options::*field) {
  return [field](const Options& o) { return (o.*field).empty() ? std::string() : quote(o.*field); };
}

// Accepts any text, including an empty one, so this setter never reports failure.
std::function<bool(Options&, const std::string&)> setText(std::string Options::*field) {
  return [field](Options& o, const std::string& v) {
    o.*field = v;
    return true;
  };
}

// Whole decimal integers with an optional sign; prefixes 0x, 0o and 0b are accepted too.
std::optional<int64_t> parseInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() > 2 && text[0] == '0') {
    // OR-ing 0x20 lowercases an ASCII letter, so 0X, 0O and 0B count too. "0" and "07" keep base
    // 10: the size must exceed 2 and the second character must be a prefix letter.
    char p = static_cast<char>(text[1] | 0x20);
    base = p == 'x' ? 16 : p == 'o' ? 8 : p == 'b' ? 2 : 10;
    if (base != 10) text.remove_prefix(2);
  }
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // The end check refuses trailing text: for "80x", from_chars stops after 80 and the value is
  // rejected. An empty text fails, and so does a bare prefix such as "0x". A second sign fails
  // too, because from_chars takes no sign for an unsigned value.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // A negative value may reach INT64_MAX + 1 so that INT64_MIN parses. Anything larger, or
  // anything above INT64_MAX when positive, gives nullopt.
  if (magnitude > (negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX))) return std::nullopt;
  // Negation is done in unsigned arithmetic, so a magnitude of INT64_MAX + 1 comes out as
  // INT64_MIN.
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

// In name order, as the usage text lists them.
const std::vector<OptionSpec>& optionSpecs() {
  // Built once, on first use. findSpec hands out pointers into this vector, which is never changed
  // afterwards.
  static const std::vector<OptionSpec> specs = {
      {"at", "string", "daily scheduled backup time HH:mm", textDefault(&Options::at), setText(&Options::at)},
      {"config", "string", "configuration file", textDefault(&Options::config), setText(&Options::config)},
      {"job", "string", "job name (blank = all jobs)", textDefault(&Options::job), setText(&Options::job)},
      {"log", "string", "append JSON event log to this file", textDefault(&Options::log), setText(&Options::log)},
      {"port", "int", "local interface port",
       [](const Options& o) { return std::to_string(o.port); },
       [](Options& o, const std::string& v) {
         auto n = parseInteger(v);
         // On a parse error the port keeps its earlier value, and the false return makes
         // parseOptions report the flag.
         if (n) o.port = *n;
         return n.has_value();
       }},
      {"snapshot", "string", "snapshot folder for verify/restore", textDefault(&Options::snapshot),
       setText(&Options::snapshot)},
      {"target", "string", "new, empty restore folder", textDefault(&Options::target), setText(&Options::target)},
  };
  return specs;
}

std::string usage(const std::string& command) {
  // Defaults come from a fresh Options, not from parsed values, so the text is the same whatever
  // arguments were given.
  Options defaults;
  std::string text = "Usage of " + command + ":\n";
  for (const OptionSpec& spec : optionSpecs()) {
    text += std::string("  -") + spec.name + " " + spec.type + "\n    \t" + spec.help;
    if (std::string d = spec.defaultText(defaults); !d.empty()) text += " (default " + d + ")";
    text += "\n";
  }
  return text;
}

// Linear search with exact, case-sensitive comparison; returns null for an unknown name.
const OptionSpec* findSpec(std::string_view name) {
  for (const OptionSpec& spec : optionSpecs()) {
    if (name == spec.name) return &spec;
  }
  return nullptr;
}

ParsedOptions malformed(const std::string& command, const std::string& message) {
  return {ParsedOptions::Outcome::malformed, {}, message + "\n" + usage(command)};
}

}  // namespace

ParsedOptions parseOptions(const std::string& command, const std::vector<std::string>& arguments) {
  ParsedOptions parsed;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    // An argument shorter than two characters, such as "-", or one that does not start with a dash
    // ends option parsing. The remaining arguments are left unread.
    if (arg.size() < 2 || arg[0] != '-') break;
    size_t dashes = arg[1] == '-' ? 2 : 1;
    if (dashes == 2 && arg.size() == 2) break;  // "--" ends the options
    std::string name = arg.substr(dashes);
    // Rejects three or more dashes ("---x" leaves the name "-x") and a flag with no name before
    // "=".
    if (name.empty() || name[0] == '-' || name[0] == '=') return malformed(command, "bad flag syntax: " + arg);
    std::optional<std::string> value;
    // Only the first "=" splits, so "-job=a=b" sets job to "a=b", and "-job=" sets it to empty.
    if (size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    const OptionSpec* spec = findSpec(name);
    if (spec == nullptr) {
      // Help is offered only for names missing from the table, so a spec named h or help would
      // take precedence.
      if (name == "h" || name == "help") return {ParsedOptions::Outcome::help, {}, usage(command)};
      return malformed(command, "flag provided but not defined: -" + name);
    }
    if (!value) {
      if (i + 1 >= arguments.size()) return malformed(command, "flag needs an argument: -" + name);
      // The next argument is taken as the value even when it begins with a dash, so "-job -port"
      // sets job to "-port".
      value = arguments[++i];
    }
    // A flag given twice is set twice, and the last value wins.
    if (!spec->set(parsed.options, *value)) {
      return malformed(command, "invalid value " + quote(*value) + " for flag -" + name + ": parse error");
    }
  }
  return parsed;
}

}  // namespace corvane
