// The job configuration: the document, its reading and validation, and the two path rules
// that other subsystems reuse (containment and exclusion).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/paths.h"

namespace corvane {

struct Job {
  std::string Name;
  std::string Source;
  std::vector<std::string> Sources;
  std::string Destination;
  std::optional<std::vector<std::string>> Exclude;  // absent and empty differ in the job hash
  int64_t Keep = 0;
  bool Watch = false;
  int64_t QuietMinutes = 0;
  int64_t KeepDays = 0;

  // `Sources` when it has elements, else the one element `Source`.
  std::vector<std::string> effectiveSources() const;
  // The repository folder: the destination joined with the name.
  std::string repository(PathFlavour flavour) const;
};

struct Config {
  std::vector<Job> Jobs;
};

// The job as JSON in declared order (the form the job hash is taken over).
Json jobToJSON(const Job& job);

// Decodes a configuration document; unknown keys are refused. On failure `config` holds what
// was decoded before it.
Status decodeConfig(std::string_view text, Config& config);

// Reads, decodes and validates the configuration file. The jobs come back together with the
// error in every case (empty after a read failure).
struct ConfigResult {
  std::vector<Job> jobs;
  std::optional<Error> error;
};
ConfigResult readConfig(const std::string& path);

// The first rule that the job list breaks, with its message.
Status validateConfig(const std::vector<Job>& jobs, PathFlavour flavour);

// True when one of the job's patterns matches the entry's name or its whole relative path
// (elements joined by the flavour's separator).
bool excluded(PathFlavour flavour, std::string_view relativePath, const Job& job);

}  // namespace corvane
