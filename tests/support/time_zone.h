// Runs a test in a chosen local zone: the POSIX build follows TZ, which this sets for the
// object's lifetime and then puts back. The Windows build takes its zone from the system and
// cannot switch inside a running test; there `available()` is false and `reason()` says why.
#pragma once

#include <optional>
#include <string>

namespace corvane::testing {

class LocalZone {
 public:
  // `zone` is a tz database name such as "Europe/Berlin".
  explicit LocalZone(const std::string& zone);
  ~LocalZone();
  LocalZone(const LocalZone&) = delete;
  LocalZone& operator=(const LocalZone&) = delete;

  bool available() const { return reason_.empty(); }
  const std::string& reason() const { return reason_; }

 private:
  std::optional<std::string> previous_;
  std::string reason_;
};

}  // namespace corvane::testing
