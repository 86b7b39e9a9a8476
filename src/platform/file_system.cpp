// The portable helpers of FileSystem, built only on its virtual operations so that a test
// double sees every call they make.
#include "platform/file_system.h"

#include <algorithm>

namespace corvane {

// Reads 64 KiB at a time until read returns 0. A read error drops what was read, and the close
// result is ignored.
Result<std::string> FileSystem::readFile(const std::string& path) {
  auto file = openRead(path);
  if (!file) return fail(file.error());
  std::string content;
  std::vector<std::byte> buffer(1 << 16);
  for (;;) {
    auto n = (*file)->read(buffer);
    if (!n) return fail(n.error());
    if (*n == 0) break;
    content.append(reinterpret_cast<const char*>(buffer.data()), *n);
  }
  (void)(*file)->close();
  return content;
}

// Gathers every entry first and then sorts bytewise by name, so uppercase names precede lowercase
// ones whatever order the listing gives.
Result<std::vector<DirEntry>> FileSystem::readDir(const std::string& path) {
  auto reader = openDir(path);
  if (!reader) return fail(reader.error());
  std::vector<DirEntry> entries;
  for (;;) {
    auto entry = (*reader)->next();
    if (!entry) return fail(entry.error());
    if (!*entry) break;
    entries.push_back(std::move(**entry));
  }
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

// Creates the parent first, recursing until it reaches a root, ".", or a parent equal to the
// cleaned path; "a/b/c" makes "a", then "a/b", then "a/b/c". An alreadyExists counts as success
// when a folder stands there now, for example one made concurrently.
Status FileSystem::makeDirAll(const std::string& path, int mode) {
  PathFlavour flavour = hostFlavour();
  auto existing = status(path);
  if (existing) {
    if (existing->isDirectory()) return ok();
    return fail(Error("mkdir " + path + ": not a directory", ErrorKind::notDirectory));
  }
  std::string parent = parentPath(flavour, path);
  if (parent != path && parent != "." && parent != cleanPath(flavour, path)) {
    if (Status s = makeDirAll(parent, mode); !s) return s;
  }
  Status made = makeDir(path, mode);
  if (!made && made.error().kind() == ErrorKind::alreadyExists) {
    auto now = status(path);
    if (now && now->isDirectory()) return ok();
  }
  return made;
}

// linkStatus keeps a link from being descended into. A path already gone, before or during the
// walk, counts as removed.
Status FileSystem::removeAll(const std::string& path) {
  auto info = linkStatus(path);
  if (!info) return info.error().kind() == ErrorKind::notFound ? ok() : Status(fail(info.error()));
  if (info->isDirectory()) {
    auto entries = readDir(path);
    if (!entries) return fail(entries.error());
    for (const DirEntry& e : *entries) {
      if (Status s = removeAll(joinPath(hostFlavour(), path, e.name)); !s) return s;
    }
  }
  Status removed = remove(path);
  if (!removed && removed.error().kind() == ErrorKind::notFound) return ok();
  return removed;
}

}  // namespace corvane
