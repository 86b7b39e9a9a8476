/*
 * Derives SHA-256 hex identifiers: the key from the name alone, and the hash from the compact
 * jobToJSON form, so any setting change alters the hash.
 */
#include "core/job_identity.h"

#include "platform/sha256.h"

namespace corvane {

std::string jobKey(const Job& job) { return sha256Hex(job.Name); }

std::string jobHash(const Job& job) { return sha256Hex(formatJSON(jobToJSON(job), JsonStyle::compact)); }

// Uses the last element after the volume and any trailing separators, falling back to "source" for
// a bare root. It appends eight digest characters of the cleaned path.
std::string sourceLabel(PathFlavour flavour, std::string_view source) {
  std::string cleaned = cleanPath(flavour, source);
  std::string_view rest = std::string_view(cleaned).substr(volumeName(flavour, cleaned).size());
  while (!rest.empty() && isSeparator(flavour, rest.back())) rest.remove_suffix(1);
  size_t cut = rest.find_last_of(flavour == PathFlavour::windows ? "\\/" : "/");
  std::string element(cut == std::string_view::npos ? rest : rest.substr(cut + 1));
  if (element.empty() || element == ".") element = "source";
  for (char& c : element) {
    if (c == '/' || c == '\\' || c == ':') c = '_';
  }
  return element + "-" + sha256Hex(cleaned).substr(0, 8);
}

}  // namespace corvane
