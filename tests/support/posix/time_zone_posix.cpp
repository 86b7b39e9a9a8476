/*
 * Sets TZ and calls tzset so local-time conversions use the zone, then restores or unsets TZ on
 * destruction.
 */
#include <stdlib.h>
#include <time.h>

#include "support/time_zone.h"

namespace corvane::testing {

LocalZone::LocalZone(const std::string& zone) {
  if (const char* old = ::getenv("TZ")) previous_ = old;
  ::setenv("TZ", zone.c_str(), 1);
  ::tzset();
}

LocalZone::~LocalZone() {
  if (previous_) {
    ::setenv("TZ", previous_->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

}  // namespace corvane::testing
