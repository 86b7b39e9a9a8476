/*
 * Reads a folder tree into a flat list of TreeItem records, compares two such lists and copies
 * trees, all through the host file system. readTree walks depth first through collect, so a
 * folder's entry comes just before its contents, and treeDifference compares lists position by
 * position in that order. Read failures end the current helper through gtest assertions.
 */
#include "support/tree.h"

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace corvane::testing {
namespace {

void collect(const std::string& root, const std::string& relative, std::vector<TreeItem>& out) {
  FileSystem& fs = hostFileSystem();
  PathFlavour f = hostFlavour();
  auto entries = fs.readDir(relative.empty() ? root : joinPath(f, root, relative));
  // ASSERT_TRUE returns only from this call, so an unreadable folder ends this level while the
  // recursive callers go on.
  ASSERT_TRUE(entries) << entries.error().message();
  for (const DirEntry& e : *entries) {
    // Relative paths use the host separator, so "a" and "b" give "a\b" on Windows and "a/b"
    // elsewhere.
    std::string rel = relative.empty() ? e.name : relative + pathSeparator(f) + e.name;
    if (e.info.isDirectory()) {
      // Folders get no content and time zero, so folder times never make two trees differ.
      out.push_back({rel, true, "", 0});
      collect(root, rel, out);
      continue;
    }
    auto content = fs.readFile(joinPath(f, root, rel));
    ASSERT_TRUE(content) << content.error().message();
    out.push_back({rel, false, std::move(*content), e.info.modifiedNanos});
  }
}

std::string describe(const TreeItem& item) {
  if (item.directory) return "folder " + item.path;
  return "file " + item.path + " (" + std::to_string(item.content.size()) + " bytes, modified " +
         std::to_string(item.modified) + ")";
}

}  // namespace

void PrintTo(const TreeItem& item, std::ostream* out) { *out << describe(item); }

std::vector<TreeItem> readTree(const std::string& root) {
  std::vector<TreeItem> items;
  collect(root, "", items);
  return items;
}

std::string treeDifference(const std::vector<TreeItem>& want, const std::vector<TreeItem>& got) {
  // Runs to the longer length so an extra item at the end of either list is reported.
  for (size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    if (i >= got.size()) return "missing " + describe(want[i]);
    if (i >= want.size()) return "unexpected " + describe(got[i]);
    if (want[i] == got[i]) continue;
    // Differing bytes under the same path are named without printing them; a time-only difference
    // falls through to the general message.
    if (want[i].path == got[i].path && want[i].content != got[i].content) {
      return "different bytes in " + want[i].path;
    }
    return "want " + describe(want[i]) + ", got " + describe(got[i]);
  }
  return "";
}

void copyTree(const std::string& from, const std::string& to) {
  FileSystem& fs = hostFileSystem();
  PathFlavour f = hostFlavour();
  ASSERT_TRUE(fs.makeDirAll(to, 0700));
  auto entries = fs.readDir(from);
  ASSERT_TRUE(entries) << entries.error().message();
  for (const DirEntry& e : *entries) {
    std::string source = joinPath(f, from, e.name);
    std::string target = joinPath(f, to, e.name);
    if (e.info.isDirectory()) {
      copyTree(source, target);
      continue;
    }
    auto content = fs.readFile(source);
    ASSERT_TRUE(content) << content.error().message();
    // An exclusive create fails when the target exists, so copying onto a same-named file stops
    // with a failure.
    auto file = fs.createExclusive(target, 0600);
    ASSERT_TRUE(file) << file.error().message();
    ASSERT_TRUE((*file)->write(std::as_bytes(std::span(content->data(), content->size()))));
    ASSERT_TRUE((*file)->close());
  }
}

}  // namespace corvane::testing
