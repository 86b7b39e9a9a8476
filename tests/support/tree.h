// Whole folder trees for tests: read with contents and file times, compared, copied.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace corvane::testing {

struct TreeItem {
  std::string path;  // relative, in the host flavour
  bool directory = false;
  std::string content;
  int64_t modified = 0;  // files only; folder times are not restored
  friend bool operator==(const TreeItem&, const TreeItem&) = default;
};
// How a test failure shows an item: its path, kind, size and time, never its bytes.
void PrintTo(const TreeItem& item, std::ostream* out);

// Every folder and file below `root`, depth first, each folder's items in byte order of their
// names.
std::vector<TreeItem> readTree(const std::string& root);
// Empty when both trees hold the same items, else the first difference, named by its path
// (contents are never printed).
std::string treeDifference(const std::vector<TreeItem>& want, const std::vector<TreeItem>& got);
// Copies every folder and file below `from` into `to`, which is made when missing.
void copyTree(const std::string& from, const std::string& to);

}  // namespace corvane::testing
