// A fresh folder for one test, removed with everything in it at the end.
#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace corvane::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // `relative` (with "/" separators) joined under the folder, in the host flavour.
  std::string at(std::string_view relative) const;
  // Writes a file (creating its folders) and returns its full path.
  std::string write(std::string_view relative, std::string_view content) const;
  std::string read(std::string_view relative) const;
  std::string mkdir(std::string_view relative) const;

 private:
  std::string path_;
};

}  // namespace corvane::testing
