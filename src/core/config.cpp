/*
 * Decodes the JSON configuration into Job records and checks the jobs against naming, range, path
 * and pattern rules. It also decides whether a relative path is excluded by a job's patterns.
 * decodeConfig binds each Job field to a JsonRecord through jobRecord and refuses unknown keys.
 * readConfig chains reading, decoding and validation, and returns the jobs together with the first
 * error. validateConfig checks the jobs in order and stops at the first broken rule, carrying
 * lower-cased names forward so later jobs can be checked for duplicates. jobToJSON fixes the
 * member order that the job hash is taken over.
 */
#include "core/config.h"

#include <set>

#include "base/unicode.h"
#include "core/pattern.h"
#include "platform/file_system.h"

namespace corvane {
namespace {

// The tests repeat these messages verbatim and compare them exactly.
constexpr std::string_view kBadName =
    "Tên tác vụ không hợp lệ hoặc bị trùng. Dùng chữ không dấu, số, dấu gạch ngang/gạch dưới, "
    "tối đa 64 ký tự.";
constexpr std::string_view kBadRanges =
    "Quiet period must be 1–60 minutes; daily retention must be 0–3650 days";
constexpr std::string_view kBadDestination =
    "Nguồn và đích phải là đường dẫn đầy đủ (ví dụ D:\\DuLieu hoặc \\\\NAS\\Share); số bản giữ lại "
    "phải từ 1 trở lên.";
constexpr std::string_view kBadSource = "Source must be an absolute local or UNC folder path";
constexpr std::string_view kSourceOverlapsDestination =
    "Thư mục nguồn và đích không được trùng hoặc nằm trong nhau.";
constexpr std::string_view kSourcesOverlap = "Selected source folders must not overlap";

bool isAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// "^[A-Za-z0-9][A-Za-z0-9_-]{0,63}$"
bool isJobName(std::string_view name) {
  if (name.empty() || name.size() > 64 || !isAsciiAlnum(name[0])) return false;
  for (char c : name) {
    if (!isAsciiAlnum(c) && c != '_' && c != '-') return false;
  }
  return true;
}

// Two paths overlap when either lies inside the other, so both equal paths and nested ones count.
bool overlap(PathFlavour flavour, std::string_view a, std::string_view b) {
  return inside(flavour, a, b) || inside(flavour, b, a);
}

// `seenNames` holds the lower-cased names of the jobs before this one.
Status validateJob(const Job& job, const std::set<std::string>& seenNames, PathFlavour flavour) {
  // Duplicates are compared lower-cased, so "server01" after "Server01" is refused.
  if (!isJobName(job.Name) || seenNames.contains(toLower(job.Name))) return fail(std::string(kBadName));
  if (job.QuietMinutes < 0 || job.QuietMinutes > 60 || job.KeepDays < 0 || job.KeepDays > 3650) {
    return fail(std::string(kBadRanges));
  }
  if (!isAbsolutePath(flavour, job.Destination) || job.Keep < 1) {
    return fail(std::string(kBadDestination));
  }
  // A non-empty Sources list replaces Source entirely, so Source is not checked in that case.
  std::vector<std::string> sources = job.effectiveSources();
  for (size_t i = 0; i < sources.size(); ++i) {
    if (!isAbsolutePath(flavour, sources[i])) return fail(std::string(kBadSource));
    if (overlap(flavour, sources[i], job.Destination)) {
      return fail(std::string(kSourceOverlapsDestination));
    }
    // Comparing each source only with the ones before it checks every pair exactly once.
    for (size_t j = 0; j < i; ++j) {
      if (overlap(flavour, sources[i], sources[j])) return fail(std::string(kSourcesOverlap));
    }
  }
  // Each pattern is matched once against a placeholder name only to surface syntax errors; the
  // match result itself is ignored. An absent list checks nothing.
  for (const std::string& pattern : job.Exclude.value_or(std::vector<std::string>{})) {
    if (auto r = matchPattern(pattern, "test", pathSeparator(flavour)); !r) return fail(r.error());
  }
  return ok();
}

// Binds each JSON key to a field of the given job, so that decoding the record fills that job.
JsonRecord jobRecord(Job& job) {
  JsonRecord record("Job");
  record.field("name", job.Name)
      .field("source", job.Source)
      .field("sources", job.Sources)
      .field("destination", job.Destination)
      .field("exclude", job.Exclude)
      .field("keep", job.Keep)
      .field("watch", job.Watch)
      .field("quietMinutes", job.QuietMinutes)
      .field("keepDays", job.KeepDays);
  return record;
}

}  // namespace

std::vector<std::string> Job::effectiveSources() const {
  if (!Sources.empty()) return Sources;
  return {Source};
}

std::string Job::repository(PathFlavour flavour) const { return joinPath(flavour, Destination, Name); }

Json jobToJSON(const Job& job) {
  Json out = Json::object();
  out.add("name", job.Name).add("source", job.Source);
  if (!job.Sources.empty()) out.add("sources", Json(job.Sources));
  // Exclude is always written through Json of the optional, so an absent list and an empty one
  // produce different output and therefore different hashes.
  out.add("destination", job.Destination).add("exclude", Json(job.Exclude)).add("keep", job.Keep);
  // The last three members go through addUnlessEmpty. Name, source, destination, exclude and keep
  // are always written, and sources only when it has elements.
  out.addUnlessEmpty("watch", job.Watch)
      .addUnlessEmpty("quietMinutes", job.QuietMinutes)
      .addUnlessEmpty("keepDays", job.KeepDays);
  return out;
}

Status decodeConfig(std::string_view text, Config& config) {
  auto document = parseJSON(text);
  if (!document) return fail(document.error());
  JsonRecord record("Config");
  record.field("jobs", [&config](const Json& value) -> Status {
    // The list is cleared first, so a decode of this key starts from no jobs; a null value leaves
    // it empty.
    config.Jobs.clear();
    if (value.isNull()) return ok();
    if (value.type() != Json::Type::array) return fail(jsonTypeError(value, "[]Job", "jobs"));
    for (const Json& item : value.items()) {
      // Each job is appended before it is decoded, so when an item fails, its partly decoded job
      // stays in the list.
      config.Jobs.emplace_back();
      if (Status s = jobRecord(config.Jobs.back()).decode(item, JsonRecord::UnknownKeys::refuse); !s) {
        return s;
      }
    }
    return ok();
  });
  return record.decode(*document, JsonRecord::UnknownKeys::refuse);
}

ConfigResult readConfig(const std::string& path) {
  auto text = hostFileSystem().readFile(path);
  if (!text) return {{}, text.error()};
  Config config;
  // After a decode failure, the jobs decoded so far are still returned alongside the error.
  if (Status decoded = decodeConfig(*text, config); !decoded) return {config.Jobs, decoded.error()};
  Status valid = validateConfig(config.Jobs, hostFlavour());
  return {config.Jobs, valid ? std::nullopt : std::optional<Error>(valid.error())};
}

Status validateConfig(const std::vector<Job>& jobs, PathFlavour flavour) {
  std::set<std::string> seenNames;
  for (const Job& job : jobs) {
    if (Status s = validateJob(job, seenNames, flavour); !s) return s;
    seenNames.insert(toLower(job.Name));
  }
  return ok();
}

bool excluded(PathFlavour flavour, std::string_view relativePath, const Job& job) {
  if (!job.Exclude) return false;
  char separator = pathSeparator(flavour);
  // The entry name is the part after the last separator of the flavour; with no separator the
  // whole path is the name. For example, "x\Cache" gives "Cache" on Windows.
  size_t cut = relativePath.rfind(separator);
  std::string_view name = cut == std::string_view::npos ? relativePath : relativePath.substr(cut + 1);
  for (const std::string& pattern : *job.Exclude) {
    auto byName = matchPattern(pattern, name, separator);
    auto byPath = matchPattern(pattern, relativePath, separator);
    // A pattern whose match returns an error counts as no match and does not stop the check.
    if ((byName && *byName) || (byPath && *byPath)) return true;
  }
  return false;
}

}  // namespace corvane
