/*
 * Defines and checks the snapshot folder names of a repository, turns them into UTC times and
 * back, lists the folders that count as finished snapshots, and maps manifest-recorded paths under
 * a root. isSnapshotName checks only the shape of a name, and parseSnapshotName adds calendar
 * checks on top of it. snapshots reuses the same shape check, keeps only plain folders whose
 * manifest status can be read, and sorts the result. safePath works on strings alone, then asks
 * inside to confirm the joined path stays under the root.
 */
#include "repository/layout.h"

#include <algorithm>
#include <cstdio>

namespace corvane {
namespace {

// Positions of the fixed characters after the prefix: YYYYMMDD T hhmmss . nnnnnnnnn Z.
constexpr size_t kStampLength = 8 + 1 + 6 + 1 + 9 + 1;

bool allDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The caller must pass only ASCII digits, which isSnapshotName has already checked. At most nine
// digits are ever read, so the value cannot overflow.
int64_t number(std::string_view digits) {
  int64_t value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// A date is real when it survives the trip through the day count unchanged.
bool realDate(int64_t year, int month, int day) {
  // The range test rejects plainly bad values early. The round trip then rejects dates such as 31
  // April, which fit the range but are not real days.
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  int64_t y;
  int m, d;
  civilFromDays(daysFromCivil(year, month, day), y, m, d);
  return y == year && m == month && d == day;
}

Result<std::string> unsafeManifestPath() { return fail("unsafe manifest path"); }
Result<std::string> unsafeComponent() { return fail("unsafe path component"); }

bool componentAllowed(PathFlavour flavour, std::string_view component) {
  if (component.empty()) return false;
  if (flavour == PathFlavour::windows) {
    return component.back() != '.' && component.back() != ' ';
  }
  return component != "." && component != "..";
}

}  // namespace

bool isSnapshotName(std::string_view name) {
  // The exact length check comes first, so the fixed index reads below never go past the end of
  // the name.
  if (name.size() != kSnapshotPrefix.size() + kStampLength || !name.starts_with(kSnapshotPrefix)) {
    return false;
  }
  std::string_view stamp = name.substr(kSnapshotPrefix.size());
  // Only the shape is checked here, so a name such as month 13 still passes. The calendar check
  // lives in parseSnapshotName.
  return allDigits(stamp.substr(0, 8)) && stamp[8] == 'T' && allDigits(stamp.substr(9, 6)) &&
         stamp[15] == '.' && allDigits(stamp.substr(16, 9)) && stamp[25] == 'Z';
}

std::string formatSnapshotName(const Time& t) {
  CivilTime c = t.utc().civil();
  char stamp[64];
  // The %09d field keeps the fraction at nine digits, for example 12345678 ns becomes 012345678.
  // This keeps every name the same width.
  std::snprintf(stamp, sizeof stamp, "%04lld%02d%02dT%02d%02d%02d.%09dZ",
                static_cast<long long>(c.year), c.month, c.day, c.hour, c.minute, c.second,
                static_cast<int>(c.nanos));
  return std::string(kSnapshotPrefix) + stamp;
}

std::optional<Time> parseSnapshotName(std::string_view name) {
  if (!isSnapshotName(name)) return std::nullopt;
  std::string_view s = name.substr(kSnapshotPrefix.size());
  CivilTime c;
  c.year = number(s.substr(0, 4));
  c.month = static_cast<int>(number(s.substr(4, 2)));
  c.day = static_cast<int>(number(s.substr(6, 2)));
  c.hour = static_cast<int>(number(s.substr(9, 2)));
  c.minute = static_cast<int>(number(s.substr(11, 2)));
  c.second = static_cast<int>(number(s.substr(13, 2)));
  c.nanos = static_cast<int32_t>(number(s.substr(16, 9)));
  // Nanoseconds need no range test because nine digits can never exceed 999999999.
  if (!realDate(c.year, c.month, c.day) || c.hour > 23 || c.minute > 59 || c.second > 59) {
    return std::nullopt;
  }
  // An offset of 0 is used because the name always holds UTC time.
  return Time::fromCivil(c, 0);
}

Result<std::vector<std::string>> snapshots(FileSystem& fs, const std::string& repository) {
  auto entries = fs.readDir(repository);
  if (!entries) return fail(entries.error());
  PathFlavour flavour = hostFlavour();
  std::vector<std::string> names;
  for (const DirEntry& entry : *entries) {
    // Links, junctions, plain files and non-matching names are skipped before any status call is
    // made for them.
    if (!isPlainFolder(entry.info) || !isSnapshotName(entry.name)) continue;
    std::string folder = joinPath(flavour, repository, entry.name);
    auto manifest = fs.status(joinPath(flavour, folder, kManifestFileName));
    if (!manifest) {
      // Only a missing manifest means "no snapshot": a snapshot hidden by a passing failure
      // would lose its chunks to collection and shift retention's positions.
      if (manifest.error().kind() == ErrorKind::notFound) continue;
      return fail(manifest.error());
    }
    names.push_back(entry.name);
  }
  // A plain string sort is also a time sort here, because every kept name has the same prefix and
  // fixed-width zero-padded fields.
  std::sort(names.begin(), names.end());
  return names;
}

Result<std::string> safePath(PathFlavour flavour, std::string_view root, std::string_view recorded) {
  // A leading '/' would make the path absolute. A NUL would cut the name short at the platform
  // call.
  if (recorded.empty() || recorded.front() == '/' || recorded.find('\0') != recorded.npos) {
    return unsafeManifestPath();
  }
  if (flavour == PathFlavour::windows && recorded.find_first_of(":\\") != recorded.npos) {
    return unsafeManifestPath();
  }
  std::string native;
  size_t start = 0;
  for (;;) {
    // When no slash is left, slash is npos, so slash - start is huge and substr takes the rest of
    // the string. An empty piece from "a//b" or "a/" is refused by componentAllowed.
    size_t slash = recorded.find('/', start);
    std::string_view component = recorded.substr(start, slash - start);
    if (!componentAllowed(flavour, component)) return unsafeComponent();
    if (!native.empty()) native += pathSeparator(flavour);
    native += component;
    if (slash == recorded.npos) break;
    start = slash + 1;
  }
  std::string joined = joinPath(flavour, root, native);
  // This final containment check stays even though every component was already checked.
  if (!inside(flavour, root, joined)) return fail("path escapes root");
  return joined;
}

}  // namespace corvane
