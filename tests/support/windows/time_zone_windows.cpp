/*
 * On Windows the zone never switches: the constructor only records why, so available() is false.
 */
#include "support/time_zone.h"

namespace corvane::testing {

LocalZone::LocalZone(const std::string& zone)
    : reason_("the Windows build takes its local zone from the system and cannot switch to " + zone +
              " inside a running test") {}

LocalZone::~LocalZone() = default;

}  // namespace corvane::testing
