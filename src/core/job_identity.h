// Names derived from a job: its key (from the name alone), its settings hash, and the label of
// one source inside a multi-source snapshot.
#pragma once

#include <string>
#include <string_view>

#include "base/paths.h"
#include "core/config.h"

namespace corvane {

std::string jobKey(const Job& job);
std::string jobHash(const Job& job);
std::string sourceLabel(PathFlavour flavour, std::string_view source);

}  // namespace corvane
