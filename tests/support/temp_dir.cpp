/*
 * Makes one randomly named folder per test under the host's temporary root and offers joining,
 * writing, reading and folder creation inside it, while the destructor removes the folder with
 * everything in it. Host file system errors become non-fatal test failures, so each method still
 * returns a path or an empty string and the test keeps running.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/random.h"

namespace corvane::testing {
namespace {

// An empty variable falls back to a fixed folder, so the root is never an empty or relative path.
std::string tempRoot() {
  PathFlavour f = hostFlavour();
  if (f == PathFlavour::windows) {
    std::string tmp = environmentVariable("TEMP");
    return tmp.empty() ? std::string("C:\\Windows\\Temp") : tmp;
  }
  std::string tmp = environmentVariable("TMPDIR");
  return tmp.empty() ? std::string("/tmp") : tmp;
}

// Records a failure without stopping the test; on error the caller gets an empty string.
std::string expectOk(Result<std::string> r) {
  if (!r) ADD_FAILURE() << r.error().message();
  return r ? *r : std::string();
}

}  // namespace

TempDir::TempDir() {
  FileSystem& fs = hostFileSystem();
  std::string root = expectOk(fs.absolute(tempRoot()));
  // Twelve random decimal digits make a clash with another test's folder unlikely.
  path_ = joinPath(hostFlavour(), root, "corvane-test-" + randomDecimal(12));
  Status made = fs.makeDirAll(path_, 0700);
  if (!made) ADD_FAILURE() << made.error().message();
}

// The result is discarded because a destructor has no way to report it.
TempDir::~TempDir() { (void)hostFileSystem().removeAll(path_); }

std::string TempDir::at(std::string_view relative) const {
  std::string rel(relative);
  if (hostFlavour() == PathFlavour::windows) {
    for (char& c : rel) if (c == '/') c = '\\';
  }
  return joinPath(hostFlavour(), path_, rel);
}

std::string TempDir::write(std::string_view relative, std::string_view content) const {
  FileSystem& fs = hostFileSystem();
  std::string full = at(relative);
  Status made = fs.makeDirAll(parentPath(hostFlavour(), full), 0700);
  if (!made) ADD_FAILURE() << made.error().message();
  (void)fs.remove(full);
  auto file = fs.createExclusive(full, 0600);
  if (!file) {
    ADD_FAILURE() << file.error().message();
    return full;
  }
  Status w = (*file)->write(std::as_bytes(std::span(content.data(), content.size())));
  if (!w) ADD_FAILURE() << w.error().message();
  Status c = (*file)->close();
  if (!c) ADD_FAILURE() << c.error().message();
  return full;
}

std::string TempDir::read(std::string_view relative) const {
  auto content = hostFileSystem().readFile(at(relative));
  if (!content) ADD_FAILURE() << content.error().message();
  return content ? *content : std::string();
}

std::string TempDir::mkdir(std::string_view relative) const {
  std::string full = at(relative);
  Status made = hostFileSystem().makeDirAll(full, 0700);
  if (!made) ADD_FAILURE() << made.error().message();
  return full;
}

}  // namespace corvane::testing
